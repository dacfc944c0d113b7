// Timeline elements: the base element with its links, input slots and stop lists, the per-tick
// run with its hand-over, and the kinds that finish at once or time a shot (choice, setup,
// command, shot). Sequences and path animations read their records here too.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/matrix.h"
#include "engine/foundation/vector.h"
#include "engine/scene/scene_item.h"

class CAnimation;

namespace RZ {

class CPropElement;
class CScene;
class CSceneElement;

// Slots are 8-bit with 255 = none; any value read from a file outside 0..254 folds to none.
constexpr uint8_t kNoSlot = 255;
inline uint8_t FoldSlot(int32_t slot) { return (slot < 0 || slot >= 255) ? kNoSlot : static_cast<uint8_t>(slot); }

// Time handed to GetTarget for the place at the hand-over.
constexpr int32_t kHandOverTime = 900000;

struct CSceneLink {
  int32_t targetId = -1;  // as read; -1 none
  CSceneElement* target = nullptr;
  int32_t slot = -1;    // input slot of the target, as read
  int32_t blend = 120;  // cross-fade length in ms
};

// A scene command record: name index, argument name index, delay in ticks, look-at element id.
struct CSceneCommand {
  int32_t name = -1;
  int32_t argument = -1;
  int32_t delay = 0;
  int32_t lookAtElement = 0;
  int32_t reserved = 0;
};

enum EElementState : int32_t { kWaiting = 0, kRunning = 1, kFinished = 2 };

// Element flag bits.
constexpr uint32_t kElemFinishRequest = 1u << 24;
constexpr uint32_t kElemOnActiveList = 1u << 25;
constexpr uint32_t kElemAttach = 1u << 26;
constexpr uint32_t kElemGlide = 1u << 27;
constexpr uint32_t kElemFinishAtEndTick = 1u << 29;

class CSceneElement : public CSceneItem {
 public:
  CSceneElement() { m_Kind = kKindPlain; }
  ~CSceneElement() override = default;

  bool IsTimelineElement() const override { return true; }
  void ResolveLinks() override;
  bool Read(const CRecordView& record, uint32_t fileVersion) override;

  // The size of the kind's fixed part; the links begin there.
  virtual uint32_t GetDescriptorSize(uint32_t fileVersion) const;
  virtual bool SetTarget(uint8_t slot, const CVector3& position, float heading, int modeFlag, int extra);
  virtual void AttachObject(CPropElement* object, uint8_t slot);
  virtual bool GetTarget(uint8_t slot, CVector3& position, float& heading, int32_t time) const;
  virtual int32_t GetTime() const;
  virtual const CAnimation* GetAnimation() const { return nullptr; }
  virtual int32_t Update();
  virtual void Restart() { m_RunningTicks = 0; }
  virtual int32_t GetOutcomeCount() const { return 1; }
  virtual const CSceneLink* GetOutcomeLink(int32_t outcome, int32_t i) const;
  virtual bool IsAnimElement() const { return false; }
  virtual void SetProgress(float) {}
  virtual const CAnimation* GetAnimationAt(int32_t) const { return nullptr; }
  virtual bool IsShot() const { return false; }
  virtual bool IsChoice() const { return false; }

  // One run in the current tick (from the scene's active list).
  void RunTick();
  // The tick scan: true (and presence + 1) when any slot holds a set object.
  bool Activate();
  // Stops every listed element that is running, at once or through a countdown node.
  void StopElements(const std::vector<CSceneElement*>& list);
  void RequestFinish() { m_Flags |= kElemFinishRequest; }

  // Access.
  void SetScene(CScene* scene) { m_Scene = scene; }
  CScene* GetScene() const { return m_Scene; }
  int32_t GetId() const { return m_Id; }
  int32_t GetState() const { return m_State; }
  uint32_t GetFlags() const { return m_Flags; }
  void SetFlags(uint32_t flags) { m_Flags = flags; }
  uint8_t GetSlotCount() const { return static_cast<uint8_t>(m_Flags >> 16); }
  CPropElement* GetInput(uint8_t slot) const { return slot < m_Inputs.size() ? m_Inputs[slot] : nullptr; }
  void ClearInput(uint8_t slot) {
    if (slot < m_Inputs.size()) m_Inputs[slot] = nullptr;
  }
  const std::vector<CSceneLink>& GetLinks() const { return m_Links; }
  const std::vector<int32_t>& GetStartStopIds() const { return m_StartStopIds; }
  const std::vector<int32_t>& GetFinishStopIds() const { return m_FinishStopIds; }
  const std::vector<CSceneElement*>& GetStartStops() const { return m_StartStops; }
  const std::vector<CSceneElement*>& GetFinishStops() const { return m_FinishStops; }
  int32_t GetTargetMode() const { return m_TargetMode; }
  const CVector3& GetTargetPosition() const { return m_TargetPosition; }
  float GetTargetHeading() const { return m_TargetHeading; }
  int32_t GetEndTick() const { return m_EndTick; }
  int32_t GetStopDelay() const { return m_StopDelay; }
  uint32_t GetTrackMask() const { return m_TrackMask; }
  uint32_t GetReserved() const { return m_Reserved; }
  int32_t GetPresence() const { return m_Presence; }
  int32_t GetRunningTicks() const { return m_RunningTicks; }
  int32_t GetRunCount() const { return m_RunCount; }

  // The intrusive active list.
  CSceneElement* m_NextActive = nullptr;

 protected:
  // Reads the links and both stop lists at the descriptor size.
  void ReadLinksAndStops(const CRecordView& record, uint32_t descriptorSize);
  uint32_t LinkBytes() const { return 12u * GetSlotCount(); }
  uint32_t StopBytes() const { return 4u * static_cast<uint32_t>(m_StartStopIds.size() + m_FinishStopIds.size()); }

  int32_t m_Id = -1;
  int32_t m_TargetMode = 0;
  CVector3 m_TargetPosition;
  float m_TargetHeading = 0.0f;
  CScene* m_Scene = nullptr;
  int32_t m_State = kWaiting;
  std::vector<CSceneLink> m_Links;
  std::vector<CPropElement*> m_Inputs;
  std::vector<int32_t> m_StartStopIds;
  std::vector<int32_t> m_FinishStopIds;
  std::vector<CSceneElement*> m_StartStops;
  std::vector<CSceneElement*> m_FinishStops;
  int32_t m_EndTick = -1;
  int32_t m_Presence = 0;
  int32_t m_RunningTicks = 0;
  uint32_t m_Flags = 0;
  int32_t m_StopDelay = 0;
  uint32_t m_TrackMask = 0;
  int32_t m_RunCount = 0;
  uint32_t m_Reserved = 0;
};

// Kind 1: plays an animation sequence. Its record is read here; without an animation system it
// has no current animation and finishes at its first update.
class CSequenceElement : public CSceneElement {
 public:
  CSequenceElement() { m_Kind = kKindSequence; }
  bool Read(const CRecordView& record, uint32_t fileVersion) override;
  uint32_t GetDescriptorSize(uint32_t) const override { return 72; }
  int32_t Update() override;
  int32_t GetSequenceName() const { return m_SequenceName; }
  int32_t GetChannelIndex() const { return m_ChannelIndex; }
  int32_t GetEndingTrack() const { return m_EndingTrack; }

 private:
  int32_t m_SequenceName = -1;
  int32_t m_ChannelIndex = 0;
  int32_t m_EndingTrack = -1;
  int32_t m_EntryIndex = 0;
};

// Kind 2: walks its objects along a cubic Bezier curve.
class CAnimElement : public CSceneElement {
 public:
  CAnimElement() { m_Kind = kKindAnim; }
  bool Read(const CRecordView& record, uint32_t fileVersion) override;
  uint32_t GetDescriptorSize(uint32_t) const override { return 120; }
  bool IsAnimElement() const override { return true; }
  void Restart() override;
  int32_t Update() override;
  const CMatrix43& GetCurve() const { return m_Curve; }
  float GetLength() const { return m_Length; }
  int32_t GetAnimationName() const { return m_AnimationName; }
  uint8_t GetAnimFlags() const { return m_AnimFlags; }

 private:
  CMatrix43 m_Curve;  // P0..P3 in rows X, Y, Z, T
  float m_Length = 0.0f;
  int32_t m_AnimationName = -1;
  uint8_t m_AnimFlags = 0;
  float m_Speed = 0.0f;
  float m_Progress = 0.0f;
  float m_PrevProgress = 0.0f;
};

// Kind 3: turns a channel value (or a rule) into one of n outcomes.
class CChoiceElement : public CSceneElement {
 public:
  CChoiceElement() { m_Kind = kKindChoice; }
  bool Read(const CRecordView& record, uint32_t fileVersion) override;
  void ResolveLinks() override;
  uint32_t GetDescriptorSize(uint32_t) const override { return 76; }
  bool SetTarget(uint8_t slot, const CVector3& position, float heading, int modeFlag, int extra) override;
  bool GetTarget(uint8_t slot, CVector3& position, float& heading, int32_t time) const override;
  int32_t Update() override;
  int32_t GetOutcomeCount() const override { return m_OutcomeCount; }
  const CSceneLink* GetOutcomeLink(int32_t outcome, int32_t i) const override;
  bool IsChoice() const override { return true; }

  // The outcome the rules give now (0..n-1), without handing over.
  int32_t ChooseOutcome();
  int32_t GetChannelIndex() const { return m_ChannelIndex; }
  int32_t GetChannelA() const { return m_ChannelA; }
  int32_t GetChannelB() const { return m_ChannelB; }
  uint32_t GetRuleFlags() const { return m_RuleFlags; }
  const std::vector<float>& GetWeights() const { return m_Weights; }
  int32_t GetLastOutcome() const { return m_LastOutcome; }

 private:
  struct CSlotTarget {
    bool set = false;
    CVector3 position;
    float heading = 0.0f;
  };
  int32_t m_ChannelIndex = 0;
  int32_t m_OutcomeCount = 0;
  int32_t m_ChannelA = -1;
  int32_t m_ChannelB = -1;
  uint32_t m_RuleFlags = 0;
  std::vector<CSceneLink> m_Outcomes;  // n sets of (slots) links
  std::vector<float> m_Weights;
  std::vector<CSlotTarget> m_SlotTargets;
  int32_t m_LastOutcome = -1;
};

// Kind 4: sets up the set object in slot 0 (links, facing, active flag, carrier mask), a channel
// and a look-at, and finishes at once.
class CSetupElement : public CSceneElement {
 public:
  struct CPropertyRecord {
    int32_t mode = 0;
    int32_t attach = -1;
    int32_t detach = -1;
  };
  CSetupElement() { m_Kind = kKindSetup; }
  bool Read(const CRecordView& record, uint32_t fileVersion) override;
  uint32_t GetDescriptorSize(uint32_t) const override { return 132; }
  int32_t Update() override;

  uint8_t m_SetActive = 0;
  uint8_t m_ActiveValue = 0;
  CPropertyRecord m_Property1;
  CPropertyRecord m_Property2;
  uint16_t m_Channel = 0;
  uint16_t m_Operation = 0;
  float m_Operand = 0.0f;
  int32_t m_LookAtTarget = 0;
  int32_t m_LookAtDuration = 0;
  CVector3 m_LookAtPosition;
  uint8_t m_LookAtFlags = 0;
  uint16_t m_LookAtDelay = 0;
  uint32_t m_CarrierHigh = 0;
  uint32_t m_CarrierLow = 0;
  uint8_t m_CarrierSwitch = 0;

 private:
  void ApplyProperty(const CPropertyRecord& property, CPropElement* target);
};

// Kind 7: a camera shot; takes only camera set objects and may be timed by a camera path.
class CShotElement : public CSceneElement {
 public:
  CShotElement() { m_Kind = kKindShot; }
  bool Read(const CRecordView& record, uint32_t fileVersion) override;
  void ResolveLinks() override;
  uint32_t GetDescriptorSize(uint32_t fileVersion) const override { return fileVersion < 19 ? 104 : 124; }
  void AttachObject(CPropElement* object, uint8_t slot) override;
  int32_t Update() override;
  bool IsShot() const override { return true; }

  uint8_t GetShotFlags() const { return m_ShotFlags; }
  uint16_t GetBlend() const { return m_Blend; }
  int32_t GetFollowId() const { return m_FollowId; }
  const CVector3& GetFollowOffset() const { return m_FollowOffset; }
  int32_t GetCameraPathName() const { return m_CameraPathName; }
  bool HasCameraPath() const { return m_HasPath; }
  int32_t GetPathDuration() const { return m_PathDuration; }

 private:
  uint8_t m_ShotFlags = 0;
  uint16_t m_Blend = 0;
  int32_t m_FollowId = -1;
  CVector3 m_FollowOffset;
  int32_t m_CameraPathName = -1;
  bool m_HasPath = false;
  int32_t m_PathDuration = 0;
};

// Kind 9: steers the scene's phase rate and runs up to two scene commands, finishing at once.
class CCommandElement : public CSceneElement {
 public:
  CCommandElement() { m_Kind = kKindCommand; }
  bool Read(const CRecordView& record, uint32_t fileVersion) override;
  uint32_t GetDescriptorSize(uint32_t) const override { return 112; }
  int32_t Update() override;

  float m_PhaseRateTarget = 0.0f;
  float m_DampingTime = 0.0f;
  uint8_t m_CommandFlags = 0;
  CSceneCommand m_First;
  CSceneCommand m_Second;
};

// The scene tick time (ms within the current tick, 0..100) and the tick fraction (time × 0.01).
void SetSceneTickTime(int32_t ms);
int32_t GetSceneTickTime();
float GetSceneTickFraction();

}  // namespace RZ
