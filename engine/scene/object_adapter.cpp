#include "engine/scene/object_adapter.h"

#include <cmath>

#include "engine/objects/anim_controller.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"

namespace RZ {

namespace {

float WrapPhase(float value) {
  if (!std::isfinite(value)) return 0.0f;
  const float wrapped = value - std::floor(value);
  return wrapped >= 1.0f ? 0.0f : wrapped;
}

}  // namespace

CObjectAdapter::CObjectAdapter(Object* object) : m_Object(object) {
  if (m_Object != nullptr) m_Object->AddRef();
}

CObjectAdapter::~CObjectAdapter() {
  if (m_Object != nullptr) m_Object->Release();
}

Object* CObjectAdapter::EngineObjectOf(const ISceneObject* object) {
  const auto* adapter = dynamic_cast<const CObjectAdapter*>(object);
  return adapter != nullptr ? adapter->m_Object : nullptr;
}

void CObjectAdapter::SetMatrix(const CMatrix43& world) {
  if (m_Object != nullptr) m_Object->SetMatrix(world);
}

void CObjectAdapter::SetPosition(const CVector3& position, float heading, float scale) {
  if (m_Object != nullptr) m_Object->SetPosition(position, heading, scale);
}

CVector3 CObjectAdapter::GetPosition() const { return m_Object != nullptr ? m_Object->Position() : CVector3(0, 0, 0); }

float CObjectAdapter::GetYaw() const { return m_Object != nullptr ? m_Object->m_Yaw : 0.0f; }

CMatrix43 CObjectAdapter::GetWorldMatrix() const {
  if (m_Object != nullptr) return m_Object->World();
  CMatrix43 identity;
  identity.SetIdentity();
  return identity;
}

void CObjectAdapter::SetGroundAltitude(float altitude) {
  if (m_Object != nullptr) m_Object->m_GroundAltitude = altitude;
}

void CObjectAdapter::SetPhase(float u, float v) {
  if (m_Object == nullptr) return;
  m_Object->m_Phase[0] = WrapPhase(u);
  m_Object->m_Phase[1] = WrapPhase(v);
}

void CObjectAdapter::SetHideBit(int bit, bool hidden) {
  if (m_Object != nullptr) m_Object->SetHideBit(bit, hidden);
}

void CObjectAdapter::SetPropIndex(int index) {
  if (m_Object == nullptr) return;
  m_Object->m_HideWord = (m_Object->m_HideWord & ~0x0F000000u) | ((static_cast<uint32_t>(index) & 0xFu) << 24);
}

void CObjectAdapter::SetCarrierMask(uint32_t low, uint32_t high) {
  if (m_Object != nullptr) m_Object->m_CarrierMask = (static_cast<uint64_t>(high) << 32) | low;
}

void CObjectAdapter::SetCastsShadow(bool casts) {
  if (m_Object != nullptr) m_Object->SetCastsShadow(casts);
}

void CObjectAdapter::SetProjectedTexture(bool on) {
  if (m_Object != nullptr) m_Object->SetFlag(kObjProjectedTexture, on);
}

void CObjectAdapter::ClearStateBit(int bit) {
  if (m_Object != nullptr && bit >= 0 && bit < 32) m_Object->m_State &= ~(1u << bit);
}

void CObjectAdapter::Submit() {
  if (m_Object != nullptr) m_Object->Submit(true);
}

void CObjectAdapter::LinkTo(ISceneObject* target, const void* tag) {
  Object* to = EngineObjectOf(target);
  if (m_Object == nullptr || to == nullptr || to == m_Object) return;
  LinkObjects(m_Object, to, static_cast<CScene*>(const_cast<void*>(tag)));
}

void CObjectAdapter::UnlinkFrom(ISceneObject* target, const void* tag) {
  Object* to = EngineObjectOf(target);
  if (m_Object == nullptr || to == nullptr) return;
  UnlinkObjects(m_Object, to, static_cast<CScene*>(const_cast<void*>(tag)));
}

void CObjectAdapter::RemoveLinksTagged(const void* tag) {
  if (m_Object != nullptr) UnlinkObjectsByTag(m_Object, static_cast<CScene*>(const_cast<void*>(tag)));
}

bool CObjectAdapter::HasIncomingLinks() const { return m_Object != nullptr && m_Object->m_Incoming != nullptr; }

bool CObjectAdapter::HasController() const { return m_Object != nullptr && m_Object->FindAnimController() != nullptr; }

void CObjectAdapter::SetControllerAttachment(ISceneObject* mainObject) {
  if (m_Object == nullptr) return;
  if (CAnimController* controller = m_Object->FindAnimController())
    controller->SetAttachment(EngineObjectOf(mainObject));
}

void CObjectAdapter::StartBlend(int32_t ms) {
  if (m_Object == nullptr) return;
  if (CAnimController* controller = m_Object->FindAnimController())
    controller->StartBlend(static_cast<float>(ms), -1, nullptr);
}

void CObjectAdapter::SetLookTarget(const CVector3* position, int32_t durationMs, int mode, ISceneObject* object) {
  if (m_Object == nullptr) return;
  if (CAnimController* controller = m_Object->FindAnimController())
    controller->SetLookTarget(position, durationMs, mode != 0, EngineObjectOf(object));
}

bool CObjectAdapter::HasMesh() const { return m_Object != nullptr && m_Object->GetPartMesh(0) != nullptr; }

const char* CObjectAdapter::GetMeshPropertyText() const {
  if (m_Object == nullptr) return nullptr;
  CMeshRecord* mesh = m_Object->GetPartMesh(0);
  return mesh != nullptr ? mesh->m_Properties.c_str() : nullptr;
}

void CObjectAdapter::ResetForRelease(const void* sceneTag) {
  if (m_Object == nullptr) return;
  m_Object->m_CarrierMask = ~uint64_t{0};
  m_Object->m_GroundAltitude = 0.0f;
  m_Object->SetProjector(nullptr);
  UnlinkObjectsByTag(m_Object, static_cast<CScene*>(const_cast<void*>(sceneTag)));
}

TRef<ISceneObject> CObjectFactory::CreateObject(const char* meshName) {
  Object* object = Object::Create();
  if (object == nullptr) return {};
  object->GetAnimController();
  if (meshName != nullptr && meshName[0] != '\0') {
    TRef<CMeshRecord> mesh = GetMesh(meshName, true);
    if (mesh) object->SetMesh(mesh.Get());
  }
  TRef<ISceneObject> adapter(new CObjectAdapter(object));
  object->Release();  // the adapter holds the object now
  return adapter;
}

CObjectFactory& ObjectFactory() {
  static CObjectFactory factory;
  return factory;
}

}  // namespace RZ
