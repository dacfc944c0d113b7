// Set objects: the things on a film set that travel through the timeline (props, actors and the
// camera). Each holds at most one 3-D object, enters its first element when activated, and stands
// where its current element says.
#pragma once

#include <cstdint>
#include <string>

#include "engine/foundation/damped_value.h"
#include "engine/foundation/ref_counted.h"
#include "engine/foundation/vector.h"
#include "engine/scene/scene_item.h"
#include "engine/scene/scene_object.h"

namespace RZ {

class CAnimation;
class CSceneElement;
class CScene;

// Set-object flag bits.
constexpr uint32_t kPropInitialFlags = 0x0941FFFFu;
constexpr uint32_t kPropActive = 1u << 16;
constexpr uint32_t kPropOwnsObject = 1u << 17;
constexpr uint32_t kPropTurning = 1u << 20;
constexpr uint32_t kPropActivated = 1u << 21;
constexpr uint32_t kPropPlacementPending = 1u << 22;
constexpr uint32_t kPropEquipment = 1u << 23;
constexpr uint32_t kPropSetUp = 1u << 25;
constexpr uint32_t kPropScaleIn = 1u << 27;
constexpr uint32_t kPropDollyPlatform = 1u << 28;
constexpr uint32_t kPropDolly = 1u << 29;
constexpr uint32_t kPropWeatherMachine = 1u << 30;
constexpr uint32_t kPropCrew = 1u << 31;

// Frame flag bits.
constexpr uint8_t kFrameAboveGround = 1u << 0;
constexpr uint8_t kFrameGlobalAltitude = 1u << 4;

// Marker of the turn reference heading: the next tick takes the object's yaw.
constexpr float kTurnReferenceMarker = -1000.0f;

// Where set objects get their 3-D objects from: by default objects of the objects floor showing
// their mesh; tests set a factory of their own.
class ISceneObjectFactory {
 public:
  virtual ~ISceneObjectFactory() = default;
  virtual TRef<ISceneObject> CreateObject(const char* meshName) = 0;
};
void SetSceneObjectFactory(ISceneObjectFactory* factory);
ISceneObjectFactory* GetSceneObjectFactory();
// The factory used when none is set: objects of the objects floor showing shared meshes.
ISceneObjectFactory* DefaultSceneObjectFactory();

// The mesh a set object asks for: its record's name, or the defaults by role and kind; empty for
// no mesh (a name longer than 31 characters).
std::string GetActorMeshName(const char* name, bool actorFlag);

// The turn class for a heading difference d (radians) toward a face target: -1 within 5 degrees,
// else the nearest of -45, -22, -10 degrees (classes 0, 1, 2) or +10, +22, +45 (3, 4, 5), a
// tie between 22 and 45 going to 45 and a tie with 10 to the other; and each class's angle.
int32_t ChooseTurnClass(float d);
float TurnClassAngle(int32_t turnClass);

// The scale-in factor at scene age t ms: an overshooting rise from about 0.109 to exactly 1 at 2 s.
float ScaleInFactor(int32_t ageMs);

class CPropElement : public CSceneItem {
 public:
  CPropElement() { m_Kind = kKindProp; }
  ~CPropElement() override = default;

  bool IsTimelineElement() const override { return false; }
  void ResolveLinks() override;
  bool Read(const CRecordView& record, uint32_t fileVersion) override;

  virtual bool IsActor() const { return false; }
  virtual bool IsCamera() const { return false; }
  virtual bool IsProp() const { return true; }
  virtual void Tick();
  virtual void UpdateFrame();
  virtual void SetupByMeshName(ISceneObject* given);

  // Enters the first element at the entry slot (once).
  void Activate();
  void SetCurrentElement(CSceneElement* element, uint8_t slot);
  // Lets the 3-D object go.
  void Release();
  // Links (or unlinks) the other set object's 3-D object to this one's.
  void Link(bool attach, CPropElement* other);
  // Placement movers back to their sentinels (whenever the object enters an element).
  void ResetMovers() { m_HeightMoverValue = -11111.0f; }

  void SetScene(CScene* scene) { m_Scene = scene; }
  CScene* GetScene() const { return m_Scene; }
  void SetIndex(int32_t index) { m_Index = index; }
  int32_t GetIndex() const { return m_Index; }
  int32_t GetId() const { return m_Id; }
  int32_t GetRole() const { return m_Role; }
  int32_t GetMeshName() const { return m_MeshName; }
  int32_t GetFirstElementId() const { return m_FirstElementId; }
  CSceneElement* GetFirstElement() const { return m_FirstElement; }
  CSceneElement* GetCurrentElement() const { return m_CurrentElement; }
  uint8_t GetCurrentSlot() const { return static_cast<uint8_t>(m_Flags); }
  uint8_t GetEntrySlot() const { return static_cast<uint8_t>(m_Flags >> 8); }
  uint32_t GetFlags() const { return m_Flags; }
  void SetFlag(uint32_t bits, bool on) { m_Flags = on ? (m_Flags | bits) : (m_Flags & ~bits); }
  uint8_t GetRecordFlags() const { return m_RecordFlags; }
  uint8_t GetFrameFlags() const { return m_FrameFlags; }
  void SetFrameFlag(uint8_t bits, bool on) {
    m_FrameFlags = on ? static_cast<uint8_t>(m_FrameFlags | bits) : static_cast<uint8_t>(m_FrameFlags & ~bits);
  }
  uint32_t GetTrackMask() const { return m_TrackMask; }
  uint32_t GetDoneMask() const { return m_DoneMask; }
  void AddDone(uint32_t mask) { m_DoneMask |= mask; }
  void ClearDone(uint32_t mask) { m_DoneMask &= ~mask; }
  const float* GetTransform() const { return m_Transform; }
  uint8_t GetKeptByte() const { return m_KeptByte; }
  const uint32_t* GetReservedBlock() const { return m_ReservedBlock; }
  ISceneObject* GetObject() const { return m_Object.Get(); }
  ISceneObject* GetFaceTarget() const { return m_FaceTarget.Get(); }
  void SetFaceTarget(ISceneObject* target) { m_FaceTarget = target; }
  float GetTurnReference() const { return m_TurnReference; }
  void SetTurnReference(float heading) { m_TurnReference = heading; }
  float GetTurnTimer() const { return m_TurnTimer; }
  bool IsTurning() const { return (m_Flags & kPropTurning) != 0; }
  int32_t GetTurnTicks() const { return m_TurnTicks; }
  int32_t GetTurnClass() const { return m_TurnClass; }
  float GetTurnAngle() const { return m_TurnAngle; }
  int32_t GetTurnLength() const { return m_TurnLength; }
  float GetTurnStartYaw() const { return m_TurnStartYaw; }
  float GetScaleIn() const { return m_ScaleIn; }
  // Stands the object in for a role-15 set object's borrowed main object, or hands one over.
  void TakeObject(ISceneObject* object, bool owned);

 protected:
  int32_t m_Id = -1;
  int32_t m_Role = 0;
  int32_t m_Index = 0;
  int32_t m_MeshName = -1;
  int32_t m_FirstElementId = -1;
  CSceneElement* m_FirstElement = nullptr;
  CSceneElement* m_CurrentElement = nullptr;
  TRef<ISceneObject> m_FaceTarget;
  float m_TurnTimer = 0.0f;
  float m_TurnReference = 0.0f;
  // The turn in place toward the face target: ticks into it, the yaw it started from, its class,
  // length in ticks and angle (without a turn animation), and the turn animation it plays.
  int32_t m_TurnTicks = 0;
  float m_TurnStartYaw = 0.0f;
  int32_t m_TurnClass = -1;
  int32_t m_TurnLength = 10;
  float m_TurnAngle = 0.0f;
  const CAnimation* m_TurnAnimation = nullptr;
  // The height mover of the actors' height easing (ms), and whether it holds a value.
  CDampedValue m_HeightMover;
  TRef<ISceneObject> m_Object;
  CScene* m_Scene = nullptr;
  uint32_t m_Flags = kPropInitialFlags;
  uint8_t m_RecordFlags = 0;
  uint8_t m_FrameFlags = 0;
  float m_HeightMoverValue = -11111.0f;
  uint32_t m_ReservedBlock[4] = {};
  uint32_t m_TrackMask = 0;
  uint32_t m_DoneMask = 0;
  float m_Transform[6] = {};
  uint8_t m_KeptByte = 0;
  float m_ScaleIn = 1.0f;
  float m_PlacedScale = 1.0f;  // the scale the object was last placed with
};

class CActorElement : public CPropElement {
 public:
  CActorElement() { m_Kind = kKindActor; }
  bool IsActor() const override { return true; }
  // The prop's tick, then the turn in place toward the face target: a turn of the nearest class
  // starts when the target lies 5 degrees or more aside, and ends after its length in ticks.
  void Tick() override;
  // Stands where its element says (gliding between the element's two places when it asks),
  // eases its heading from the turn reference, and draws itself only as a role-4 actor (the
  // others are drawn through their links to the scene's main object).
  void UpdateFrame() override;
  bool IsProp() const override { return m_Role == 4; }

 private:
  // The frame step on the object shown (its own, or the borrowed main object of a proxy).
  void StepFrame();
};

// The camera set object: no 3-D object, no tick and no frame step; shots take it, tracks wait
// for it.
class CCameraElement : public CPropElement {
 public:
  CCameraElement() { m_Kind = kKindCamera; }
  bool IsCamera() const override { return true; }
  void Tick() override {}
  void UpdateFrame() override {}
  void SetupByMeshName(ISceneObject*) override {}
};

}  // namespace RZ
