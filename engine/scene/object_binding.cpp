#include "engine/scene/object_binding.h"

#include <cmath>
#include <unordered_map>

#include "engine/foundation/frame_clock.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/scene/scene.h"

namespace RZ {

namespace {
// Object -> its body; a body removes itself when its last reference goes.
std::unordered_map<Object*, CSceneObjectBody*>& Bodies() {
  static std::unordered_map<Object*, CSceneObjectBody*> bodies;
  return bodies;
}

float Wrap01(float x) {
  if (!std::isfinite(x)) return 0.0f;
  float f = x - std::trunc(x);
  if (f < 0.0f) f += 1.0f;
  return f;
}

CScene* Tag(const void* tag) { return static_cast<CScene*>(const_cast<void*>(tag)); }
}  // namespace

TRef<ISceneObject> CSceneObjectBody::Of(Object* object) {
  if (object == nullptr) return TRef<ISceneObject>();
  auto it = Bodies().find(object);
  if (it != Bodies().end()) return TRef<ISceneObject>(it->second);
  return TRef<ISceneObject>(new CSceneObjectBody(object));
}

Object* CSceneObjectBody::ObjectOf(const ISceneObject* body) {
  if (body == nullptr) return nullptr;
  for (const auto& [object, b] : Bodies())
    if (b == body) return object;
  return nullptr;
}

CSceneObjectBody::CSceneObjectBody(Object* object) : m_Object(object) {
  m_Object->AddRef();
  Bodies()[object] = this;
}

CSceneObjectBody::~CSceneObjectBody() {
  Bodies().erase(m_Object);
  m_Object->Release();
}

void CSceneObjectBody::SetMatrix(const CMatrix43& world) { m_Object->SetMatrix(world); }
void CSceneObjectBody::SetPosition(const CVector3& position, float heading, float scale) {
  m_Object->SetPosition(position, heading, scale);
}
CVector3 CSceneObjectBody::GetPosition() const { return m_Object->Position(); }
float CSceneObjectBody::GetYaw() const { return m_Object->m_Yaw; }
CMatrix43 CSceneObjectBody::GetWorldMatrix() const { return m_Object->World(); }
void CSceneObjectBody::SetGroundAltitude(float altitude) { m_Object->m_GroundAltitude = altitude; }
void CSceneObjectBody::SetPhase(float u, float v) {
  m_Object->m_Phase[0] = Wrap01(u);
  m_Object->m_Phase[1] = Wrap01(v);
}
void CSceneObjectBody::SetHideBit(int bit, bool hidden) { m_Object->SetHideBit(bit, hidden); }
void CSceneObjectBody::SetPropIndex(int index) {
  m_Object->m_HideWord = (m_Object->m_HideWord & ~0x0F000000u) | (static_cast<uint32_t>(index & 15) << 24);
}
void CSceneObjectBody::SetCarrierMask(uint32_t low, uint32_t high) {
  m_Object->m_CarrierMask = static_cast<uint64_t>(low) | (static_cast<uint64_t>(high) << 32);
}
void CSceneObjectBody::SetCastsShadow(bool casts) { m_Object->SetCastsShadow(casts); }
void CSceneObjectBody::SetProjectedTexture(bool on) { m_Object->SetFlag(kObjProjectedTexture, on); }
void CSceneObjectBody::ClearStateBit(int bit) { m_Object->m_State &= ~(1u << (bit & 31)); }
void CSceneObjectBody::Submit() { m_Object->Submit(true); }

void CSceneObjectBody::LinkTo(ISceneObject* target, const void* tag) {
  LinkObjects(m_Object, ObjectOf(target), Tag(tag));
}
void CSceneObjectBody::UnlinkFrom(ISceneObject* target, const void* tag) {
  UnlinkObjects(m_Object, ObjectOf(target), Tag(tag));
}
void CSceneObjectBody::RemoveLinksTagged(const void* tag) { UnlinkObjectsByTag(m_Object, Tag(tag)); }
bool CSceneObjectBody::HasIncomingLinks() const { return m_Object->m_Incoming != nullptr; }

bool CSceneObjectBody::HasController() const { return m_Object->FindAnimController() != nullptr; }
void CSceneObjectBody::SetControllerAttachment(ISceneObject* mainObject) {
  if (CAnimController* c = m_Object->FindAnimController()) c->SetAttachment(ObjectOf(mainObject));
}
void CSceneObjectBody::StartBlend(int32_t ms) {
  if (CAnimController* c = m_Object->FindAnimController()) c->StartBlend(static_cast<float>(ms), -1, nullptr);
}
void CSceneObjectBody::SetLookTarget(const CVector3* position, int32_t durationMs, int mode, ISceneObject* object) {
  if (CAnimController* c = m_Object->FindAnimController())
    c->SetLookTarget(position, durationMs, mode != 0, ObjectOf(object));
}

void CSceneObjectBody::PlayAnimation(const CAnimation* animation, int slot) {
  CAnimController* c = m_Object->FindAnimController();
  if (c == nullptr || animation == nullptr) return;
  c->SetPartIndex(slot & 0xF);
  // The controller holds its own reference on what it plays.
  if (c->Play(const_cast<CAnimation*>(animation), c->GetPartIndex())) c->SetTime(0);
}

void CSceneObjectBody::SetAnimationTime(int32_t ms) {
  if (CAnimController* c = m_Object->FindAnimController()) c->SetTime(ms);
}

void CSceneObjectBody::PlayTurnAnimation(const CAnimation* animation) {
  CAnimController* c = m_Object->FindAnimController();
  if (c == nullptr || animation == nullptr) return;
  CAnimController* turn = c->GetSecondLayer();
  turn->Play(const_cast<CAnimation*>(animation), -1);
  turn->SetTime(0);
  turn->SetMaskIndex(1);
  c->SetMaskIndex(turn->MaskIndex() + 1);
}

void CSceneObjectBody::SetTurnAnimationTime(int32_t ms) {
  // Only called while a turn animation plays, so the second layer is there.
  if (CAnimController* c = m_Object->FindAnimController()) c->GetSecondLayer()->SetTime(ms);
}

void CSceneObjectBody::StopTurnAnimation() {
  if (CAnimController* c = m_Object->FindAnimController()) {
    c->RemoveSecondLayer();
    c->SetMaskIndex(0);
  }
}

const CAnimation* CSceneObjectBody::GetPlayingAnimation() const {
  const CAnimController* c = m_Object->FindAnimController();
  return c != nullptr ? c->GetAnimation() : nullptr;
}

void CSceneObjectBody::ReplayAnimation(const CAnimation* animation) {
  if (CAnimController* c = m_Object->FindAnimController()) c->Play(const_cast<CAnimation*>(animation), -1);
}

void CSceneObjectBody::EnsureController() {
  if (m_Object->FindAnimController() != nullptr) return;
  const CMeshRecord* mesh = m_Object->GetPartMesh(0);
  if (mesh != nullptr && mesh->m_Skeleton) m_Object->GetAnimController();
}

void CSceneObjectBody::PassNextVisibilityTest(bool withLinks) {
  m_Object->SetFlag(kObjPassNextVisibility, true);
  if (!withLinks) return;
  for (CObjectLink* link = m_Object->m_Outgoing; link != nullptr; link = link->next)
    if (link->object != nullptr) link->object->SetFlag(kObjPassNextVisibility, true);
}

uint32_t CSceneObjectBody::GetHideWord() const { return m_Object->m_HideWord; }

bool CSceneObjectBody::WasDrawnLastFrame() const {
  return m_Object->m_LastDrawnFrame >= static_cast<int32_t>(FrameCounter()) - 1;
}

bool CSceneObjectBody::MeshFollowsTargets() const {
  const CMeshRecord* mesh = m_Object->GetPartMesh(0);
  return mesh != nullptr && (mesh->m_Skeleton || (mesh->m_Flags & kMeshAutoCarrier) != 0);
}

bool CSceneObjectBody::HasMesh() const { return m_Object->GetPartMesh(0) != nullptr; }
const char* CSceneObjectBody::GetMeshPropertyText() const {
  CMeshRecord* mesh = m_Object->GetPartMesh(0);
  return mesh != nullptr ? mesh->m_Properties.c_str() : nullptr;
}

void CSceneObjectBody::ResetForRelease(const void* sceneTag) {
  m_Object->m_CarrierMask = ~uint64_t{0};
  m_Object->m_GroundAltitude = 0.0f;
  m_Object->SetFlag(kObjSceneHeld, false);
  m_Object->SetProjector(nullptr);
  m_Object->m_State = (m_Object->m_State & ~0xFF8u) | 0x1000u;  // state bits 3..11 cleared, 12 set
  UnlinkObjectsByTag(m_Object, Tag(sceneTag));
  m_Object->m_Scene = nullptr;
  if (CAnimController* c = m_Object->FindAnimController()) {
    c->SetPartIndex(0);
    c->SetAttachment(nullptr);
    c->RemoveSecondLayer();
    c->SetTime(0);
  }
}

TRef<ISceneObject> CMeshObjectFactory::CreateObject(const char* meshName) {
  Object* object = Object::Create();
  if (object == nullptr) return TRef<ISceneObject>();
  object->GetAnimController();
  TRef<CMeshRecord> mesh = GetMesh(meshName, true);
  object->SetMesh(mesh.Get());
  TRef<ISceneObject> body = CSceneObjectBody::Of(object);
  object->Release();  // the body holds the object now
  return body;
}

ISceneObjectFactory* DefaultSceneObjectFactory() {
  static CMeshObjectFactory factory;
  return &factory;
}

void CScene::BindObject(int32_t role, int32_t n, Object* object) {
  BindObject(role, n, CSceneObjectBody::Of(object).Get());
}

void CScene::Place(const CVector3& position, float heading, Object* mainObject) {
  Place(position, heading, CSceneObjectBody::Of(mainObject).Get());
}

}  // namespace RZ
