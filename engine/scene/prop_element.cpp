#include "engine/scene/prop_element.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/to_lower_ascii.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"

namespace RZ {

namespace {
ISceneObjectFactory* g_ObjectFactory = nullptr;

bool NameIs(const char* name, const char* what) { return name != nullptr && std::strcmp(name, what) == 0; }
}  // namespace

void SetSceneObjectFactory(ISceneObjectFactory* factory) { g_ObjectFactory = factory; }
ISceneObjectFactory* GetSceneObjectFactory() { return g_ObjectFactory; }

std::string GetActorMeshName(const char* name, bool actorFlag) {
  if (name == nullptr || name[0] == 0) return actorFlag ? "marine.msh" : "woodenman.msh";
  const size_t len = std::strlen(name);
  if (len > 31) return std::string();
  std::string lower(name);
  for (auto& c : lower) c = LowerAscii(c);
  if (len < 4 || lower.compare(len - 4, 4, ".msh") != 0) return actorFlag ? "marine.msh" : "woodenman.msh";
  return lower;
}

float ScaleInFactor(int32_t ageMs) {
  float e = static_cast<float>(ageMs) * 0.0005f;
  if (e < 0.01f) e = 0.01f;
  if (e > 1.0f) return 1.0f;
  float sum = 0.0f;
  for (int k = 1; k <= 9; k += 2)
    sum += std::sin(e * static_cast<float>(k) * 3.14159265f * 0.5f) / static_cast<float>(k);
  return e + 1.2732395f * (1.0f - e) * sum;
}

bool CPropElement::Read(const CRecordView& record, uint32_t) {
  const uint8_t flags = record.U8(32);
  const uint32_t minimum = 40 + ((flags & 2) ? 24 : 0) + ((flags & 16) ? 16 : 0);
  if (record.Size() < minimum) return false;
  m_Id = record.I32(8);
  m_Role = record.I32(12);
  m_Flags = (kPropInitialFlags & ~0xFF00u) | ((record.U32(16) & 0xFFu) << 8);
  m_FirstElementId = record.I32(20);
  m_MeshName = record.I32(24);
  m_TrackMask = record.U32(28);
  m_RecordFlags = flags;
  size_t at = 36;
  if (flags & 2) {
    for (int i = 0; i < 6; ++i) m_Transform[i] = record.F32(36 + 4 * i);
    at = 60;
  }
  m_KeptByte = record.U8(at);
  at += 4;
  if (flags & 16)
    for (int i = 0; i < 4; ++i) m_ReservedBlock[i] = record.U32(at + 4 * i);
  return true;
}

void CPropElement::ResolveLinks() {
  m_FirstElement = m_FirstElementId == -1 ? nullptr : m_Scene->FindElement(m_FirstElementId);
}

void CPropElement::SetCurrentElement(CSceneElement* element, uint8_t slot) {
  m_CurrentElement = element;
  m_Flags = (m_Flags & ~0xFFu) | (element ? slot : kNoSlot);
  if (element != nullptr) element->AttachObject(this, slot);
}

void CPropElement::Activate() {
  if (!(m_Flags & kPropActivated)) {
    m_Flags |= kPropActivated;
    if (m_FirstElement != nullptr)
      SetCurrentElement(m_FirstElement, GetEntrySlot());
    else
      SetCurrentElement(nullptr, kNoSlot);
  }
}

void CPropElement::TakeObject(ISceneObject* object, bool owned) {
  m_Object = object;
  SetFlag(kPropOwnsObject, owned && object != nullptr);
}

void CPropElement::Release() {
  if (m_Object) {
    m_Object->ResetForRelease(m_Scene);
    m_Scene->SetDrawable(m_Index, nullptr);
  }
  m_Object.Reset();
  SetFlag(kPropOwnsObject, false);
}

void CPropElement::Link(bool attach, CPropElement* other) {
  if (other == nullptr || !m_Object || other->GetObject() == nullptr) return;
  if (attach)
    other->GetObject()->LinkTo(m_Object.Get(), m_Scene);
  else
    other->GetObject()->UnlinkFrom(m_Object.Get(), m_Scene);
}

void CPropElement::SetupByMeshName(ISceneObject* given) {
  if (m_Role == 15) return;
  const char* name = m_Scene->GetName(m_MeshName);
  Release();
  bool skip = m_Role == 14;
  if (NameIs(name, "megaphone") || NameIs(name, "camera_tripod") || NameIs(name, "clapperboard") ||
      NameIs(name, "crew_weather_machine") || NameIs(name, "director_chair") || NameIs(name, "director_monitor"))
    m_Flags |= kPropCrew | kPropEquipment;
  const bool dolly = (m_Scene->GetCreationFlags() & kCreationDolly) != 0;
  const bool crane = (m_Scene->GetCreationFlags() & kCreationCrane) != 0;
  if (NameIs(name, "camera_dolly")) {
    m_Flags |= kPropDolly | kPropEquipment;
    skip = skip || !dolly;
  }
  if (NameIs(name, "camera_dolly_platform")) {
    m_Flags |= kPropDollyPlatform | kPropEquipment;
    skip = skip || !dolly;
  }
  if (NameIs(name, "camera_crane") || NameIs(name, "camera_crane_platform")) {
    m_Flags |= kPropEquipment;
    skip = skip || !crane;
  }
  if (NameIs(name, "crew_weather_machine")) {
    m_Flags |= kPropWeatherMachine;
    skip = true;
  }
  if (given != nullptr) {
    TakeObject(given, false);
  } else if (!skip) {
    std::string mesh;
    if (m_MeshName == -1 && IsProp())
      mesh = "Marine.msh";
    else if (m_Role == 8)
      mesh = "p_dog_v00.msh";
    else if (m_Role == 9)
      mesh = "p_horse_v00.msh";
    else if (m_Role == 16)
      mesh = "p_cow_v00.msh";
    else if (name == nullptr && !IsProp())
      mesh = "woodenman.msh";
    else
      mesh = GetActorMeshName(name, IsProp());
    ISceneObjectFactory* factory = g_ObjectFactory != nullptr ? g_ObjectFactory : DefaultSceneObjectFactory();
    if (!mesh.empty() && factory != nullptr) {
      TRef<ISceneObject> made = factory->CreateObject(mesh.c_str());
      if (made) {
        made->SetProjectedTexture(true);
        made->SetCastsShadow(true);
        TakeObject(made.Get(), true);
      }
    }
  }
  m_Scene->SetDrawable(m_Index, m_Object.Get());
  m_Flags |= kPropSetUp;
}

void CPropElement::Tick() {
  if (m_Role == 14) return;
  if (m_TurnReference == kTurnReferenceMarker && m_Object) {
    m_TurnReference = m_Object->GetYaw();
    m_TurnTimer = 200.0f;
  }
  // A proxy of the scene's main object shows that object for the tick.
  const bool borrows = m_Role == 15;
  if (borrows) {
    m_Object = m_Scene->GetMainObject();
    if (m_Object) m_Object->EnsureController();
  }
  // Props (and the proxy) play the animation of the element they are in.
  if (((IsProp() && m_Object) || borrows) && m_CurrentElement != nullptr && m_Object) {
    if (const CAnimation* animation = m_CurrentElement->GetAnimation())
      m_Object->PlayAnimation(animation, GetCurrentSlot());
  }
  if (borrows) m_Object.Reset();
}

void CPropElement::UpdateFrame() {
  if (!m_Object || !(m_Flags & kPropActive) || m_Role == 14) return;
  if (m_Flags & kPropPlacementPending) {
    m_Flags &= ~kPropPlacementPending;
    CMatrix43 world;
    world.SetRotationEuler(m_Transform[3], m_Transform[4], m_Transform[5]);
    world.SetTranslation(CVector3(m_Transform[0], m_Transform[1], m_Transform[2]));
    world.Multiply(m_Scene->GetPlacement());
    m_Object->SetMatrix(world);
  }
  if (!m_Object->HasMesh()) return;
  bool placed = false;
  if (m_Object->HasController() && m_Object->MeshFollowsTargets() && m_CurrentElement != nullptr) {
    CVector3 position;
    float heading = 0.0f;
    const int32_t time = m_CurrentElement->GetTime();
    if (m_CurrentElement->GetAnimation() != nullptr) m_Object->SetAnimationTime(time);
    if (m_CurrentElement->GetTarget(GetCurrentSlot(), position, heading, time)) {
      const bool above = (m_FrameFlags & kFrameAboveGround) != 0;
      m_Scene->PlaceTarget(position, heading, above, this);
      m_Object->SetGroundAltitude(position.z);
      m_PlacedScale = above ? 1.3f : 1.0f;
      m_Object->SetPosition(position, heading, m_PlacedScale);
      placed = true;
    }
  }
  // A trailer shows its props only while the main object shows one of its parts, and stands
  // them on the ground.
  if (m_Scene->GetOptions() & kOptionTrailer) {
    if (ISceneObject* main = m_Scene->GetMainObject()) {
      if ((main->GetHideWord() & 0x00FF0000u) == 0) return;
      CMatrix43 world = m_Object->GetWorldMatrix();
      CVector3 t = world.Translation();
      t.z = 0.0f;
      world.SetTranslation(t);
      m_Object->SetMatrix(world);
    }
  }
  if (m_Flags & kPropScaleIn) {
    // The prop grows up out of the ground over the film's first two seconds (its height axis
    // scaled by the factor), set again whenever the factor changes or the prop was placed anew.
    const int64_t age = static_cast<int64_t>(GetSceneTickTime()) + static_cast<int64_t>(m_Scene->GetTickCount()) * 100;
    const float factor = ScaleInFactor(static_cast<int32_t>(std::clamp<int64_t>(age, 0, 1000000)));
    if (factor != m_ScaleIn || (placed && factor != 1.0f)) {
      CMatrix43 world = m_Object->GetWorldMatrix();
      world.NormalizeAxes();
      world.SetRow(0, world.Row(0) * m_PlacedScale);
      world.SetRow(1, world.Row(1) * m_PlacedScale);
      world.SetRow(2, world.Row(2) * (factor * m_PlacedScale));
      m_Object->SetMatrix(world);
      m_ScaleIn = factor;
    }
  }
  if (m_Flags & kPropDollyPlatform) {
    // The platform rides with the dolly, turned as the dolly or, while a rider rides, as the rider.
    float yaw = 0.0f;
    const CVector3 place = m_Scene->GetDollyPlace(&yaw);
    if (m_Scene->GetFlags() & kSceneDollyRider) {
      for (int32_t i = 0; i < m_Scene->GetSetObjectCount(); ++i) {
        CPropElement* rider = m_Scene->GetSetObject(i);
        if (rider != nullptr && rider->GetRole() == 11 && rider->GetObject() != nullptr) {
          yaw = rider->GetObject()->GetYaw();
          break;
        }
      }
    }
    m_Object->SetPosition(place, yaw, 1.0f);
  }
  if ((m_Scene->GetFlags() & kSceneOwnTick) && IsProp() && !m_Object->HasIncomingLinks()) return;
  m_Object->Submit();
}

}  // namespace RZ
