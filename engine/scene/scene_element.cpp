/*
 * Reads scene elements from records and runs them tick by tick as a graph that passes objects
 * along. Read fills an element, and ResolveLinks must then turn ids into pointers before RunTick
 * can follow links. RunTick starts a waiting element once its input slots are full, calls Update
 * until it reports finished, and hands each object with its target to the element its link names.
 * Choice elements pick those links at run time, while setup and command elements do their work in
 * a single Update. The time within the current tick is global state.
 */
#include "engine/scene/scene_element.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/foundation/random.h"
#include "engine/foundation/tags.h"
#include "engine/scene/camera_path.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_command.h"

namespace RZ {

namespace {
int32_t g_SceneTickTime = 0;
float g_SceneTickFraction = 0.0f;

float Clamp01(float v) {
  if (!(v > 0.0f)) return 0.0f;  // NaN too
  return v > 1.0f ? 1.0f : v;
}

// Truncates a float to an index in [0, n - 1]; NaN gives 0.
int32_t ToIndex(float v, int32_t n) {
  if (!(v > 0.0f)) return 0;
  // Tested before the cast, because casting a float too large for int32_t is undefined. With n =
  // 4, 2.9 gives 2 and 3.7 gives 3.
  if (v >= static_cast<float>(n - 1)) return n - 1;
  return static_cast<int32_t>(v);
}
}  // namespace

void SetSceneTickTime(int32_t ms) {
  g_SceneTickTime = std::clamp(ms, 0, 100);
  g_SceneTickFraction = static_cast<float>(g_SceneTickTime) * 0.01f;
}
int32_t GetSceneTickTime() { return g_SceneTickTime; }
float GetSceneTickFraction() { return g_SceneTickFraction; }

// --- base element -------------------------------------------------------------------------

bool CSceneElement::Read(const CRecordView& record, uint32_t fileVersion) {
  const uint32_t descriptor = GetDescriptorSize(fileVersion);
  if (record.Size() < descriptor) return false;
  m_Id = record.I32(8);
  m_TargetMode = record.I32(12);
  m_TargetPosition = CVector3(record.F32(16), record.F32(20), record.F32(24));
  m_TargetHeading = record.F32(28);
  const uint8_t slots = record.U8(32);
  const uint8_t b33 = record.U8(33);
  const uint8_t b34 = record.U8(34);
  m_EndTick = record.I32(44);
  m_StopDelay = record.I32(48);
  m_TrackMask = record.U32(52);
  m_Reserved = record.U32(56);
  // This assignment replaces the whole flag word, so the single flags can only be added after it.
  // The slot count sits in bits 16 to 23.
  m_Flags = static_cast<uint32_t>(slots) << 16;
  if (b33 & 1) m_Flags |= kElemAttach;
  if (b33 & 4) m_Flags |= kElemFinishAtEndTick;
  if (b34 & 1) m_Flags |= kElemGlide;
  // The zeros are placeholders: the list sizes carry the two counts, at most 255 each, to
  // ReadLinksAndStops, which replaces the contents.
  m_StartStopIds.assign(record.U32(36) & 0xFF, 0);
  m_FinishStopIds.assign(record.U32(40) & 0xFF, 0);
  ReadLinksAndStops(record, descriptor);
  return true;
}

// Reads what follows the fixed part: a 12-byte link for each slot, then start stop ids and finish
// stop ids of 4 bytes each. With a descriptor of 60, two slots and one start id, the links lie at
// 60 and 72, the start id at 84 and the finish ids from 88.
void CSceneElement::ReadLinksAndStops(const CRecordView& record, uint32_t descriptorSize) {
  const uint32_t slots = GetSlotCount();
  m_Links.assign(slots, CSceneLink{});
  m_Inputs.assign(slots, nullptr);
  size_t at = descriptorSize;
  for (auto& link : m_Links) {
    if (record.Has(at, 12)) {
      link.targetId = record.I32(at);
      link.slot = record.I32(at + 4);
      link.blend = record.I32(at + 8);
    }
    // Advances even past a link that did not fit, so later offsets stay where the layout puts
    // them; such a link keeps its default values.
    at += 12;
  }
  // Stop ids that do not fit the record are dropped.
  const size_t startCount = m_StartStopIds.size();
  const size_t finishCount = m_FinishStopIds.size();
  m_StartStopIds.clear();
  m_FinishStopIds.clear();
  for (size_t i = 0; i < startCount; ++i, at += 4)
    if (record.Has(at, 4)) m_StartStopIds.push_back(record.I32(at));
  for (size_t i = 0; i < finishCount; ++i, at += 4)
    if (record.Has(at, 4)) m_FinishStopIds.push_back(record.I32(at));
  // Takes the counts from the lists rather than the record, since ids may have been dropped. Start
  // stops use the low byte, finish stops the next one.
  m_Flags = (m_Flags & ~0xFFFFu) | static_cast<uint32_t>(m_StartStopIds.size()) |
            (static_cast<uint32_t>(m_FinishStopIds.size()) << 8);
}

uint32_t CSceneElement::GetDescriptorSize(uint32_t) const { return 60; }

// Looks elements up by id, so the elements referred to must already be in the scene. The id -1
// means no link. StopElements skips null entries in the stop lists.
void CSceneElement::ResolveLinks() {
  for (auto& link : m_Links) link.target = link.targetId == -1 ? nullptr : m_Scene->FindElement(link.targetId);
  m_StartStops.clear();
  m_FinishStops.clear();
  for (int32_t id : m_StartStopIds) m_StartStops.push_back(m_Scene->FindElement(id));
  for (int32_t id : m_FinishStopIds) m_FinishStops.push_back(m_Scene->FindElement(id));
}

// The first target wins: once m_TargetMode is not 0, later ones are refused with false. GetTarget
// reports a target for mode 1 and mode 2 alike.
bool CSceneElement::SetTarget(uint8_t, const CVector3& position, float heading, int modeFlag, int) {
  if (m_TargetMode != 0) return false;
  m_TargetPosition = position;
  m_TargetHeading = heading;
  m_TargetMode = modeFlag != 0 ? 2 : 1;
  return true;
}

void CSceneElement::AttachObject(CPropElement* object, uint8_t slot) {
  if (slot >= GetSlotCount()) return;
  m_Inputs[slot] = object;
  if (object == nullptr) return;
  object->AddDone(m_TrackMask);
  // Passing null when kElemAttach is not set also removes an attachment left from before.
  if (ISceneObject* o = object->GetObject())
    o->SetControllerAttachment((m_Flags & kElemAttach) ? m_Scene->GetMainObject() : nullptr);
  object->ResetMovers();
}

bool CSceneElement::GetTarget(uint8_t, CVector3& position, float& heading, int32_t) const {
  position = m_TargetPosition;
  heading = m_TargetHeading;
  return m_TargetMode != 0;
}

// Each Activate counts as 100 ms and the time within the tick is added, so a presence of 3 and a
// tick time of 40 give 340. The 64-bit sum is capped, so a long run cannot overflow.
int32_t CSceneElement::GetTime() const {
  if (m_State == kWaiting) return 0;
  const int64_t t = static_cast<int64_t>(m_Presence) * 100 + g_SceneTickTime;
  return static_cast<int32_t>(std::clamp<int64_t>(t, 0, INT32_MAX));
}

// An m_EndTick of -1 sets no limit, so such an element runs until it is asked to finish. The
// request is cleared as it is answered, so it does not end the next run too.
int32_t CSceneElement::Update() {
  if (m_EndTick != -1 && m_RunningTicks >= m_EndTick) return kFinished;
  if (m_Flags & kElemFinishRequest) {
    m_Flags &= ~kElemFinishRequest;
    return kFinished;
  }
  return kRunning;
}

const CSceneLink* CSceneElement::GetOutcomeLink(int32_t, int32_t i) const {
  return (i >= 0 && static_cast<size_t>(i) < m_Links.size()) ? &m_Links[static_cast<size_t>(i)] : nullptr;
}

// Keeps the element active while at least one slot holds an object; with every slot empty it
// returns false and is not pushed again. Each success advances the time that GetTime reports.
bool CSceneElement::Activate() {
  m_Flags &= ~kElemOnActiveList;
  for (CPropElement* p : m_Inputs) {
    if (p != nullptr) {
      m_Scene->PushActive(this);
      ++m_Presence;
      return true;
    }
  }
  return false;
}

void CSceneElement::StopElements(const std::vector<CSceneElement*>& list) {
  for (CSceneElement* e : list) {
    if (e == nullptr || e->m_State != kRunning) continue;
    // A stop without delay is a request, not a state change: the element is made active again so
    // that its own RunTick ends it and hands on its objects.
    if (e->m_StopDelay == 0) {
      e->RequestFinish();
      m_Scene->PushActive(e);
    } else if (e->m_StopDelay > 0) {
      m_Scene->AddCountdown(e->m_StopDelay, e);
    }
    // A negative delay never reaches its stop.
  }
}

// Goes from waiting to running to finished and back to waiting. The stages are separate tests, so
// an element that finishes at its first Update starts, ends and hands on its objects within one
// call.
void CSceneElement::RunTick() {
  if (m_State == kWaiting) {
    Restart();
    // All slots must be filled before the run starts. Until then the element stays waiting, and
    // the return skips the tick count at the end.
    for (CPropElement* p : m_Inputs)
      if (p == nullptr) return;
    ++m_RunCount;
    m_State = kRunning;
    m_Presence = 0;
    StopElements(m_StartStops);
  }
  if (m_State == kRunning) m_State = Update();
  if (m_State == kFinished) {
    const size_t slots = m_Inputs.size();
    for (size_t j = 0; j < slots; ++j) {
      CPropElement* p = m_Inputs[j];
      if (p == nullptr) continue;
      const CSceneLink link = j < m_Links.size() ? m_Links[j] : CSceneLink{};
      ISceneObject* object = p->GetObject();
      // Detach before the next element's AttachObject runs, since that call may set an attachment
      // of its own.
      if (object != nullptr) object->SetControllerAttachment(nullptr);
      if (link.target != nullptr) {
        const uint8_t s = FoldSlot(link.slot);
        link.target->AttachObject(p, s);
        const bool facing = (p->GetRole() == 2 || p->GetRole() == 3) && p->GetFaceTarget() != nullptr;
        if (object != nullptr && link.blend > 0 && !facing) object->StartBlend(link.blend);
        m_Inputs[j] = nullptr;
        p->SetCurrentElement(link.target, s);
        CVector3 position;
        float heading = 0.0f;
        // The target travels with the object. A receiver that already has one may refuse it, as
        // the base SetTarget does.
        if (GetTarget(static_cast<uint8_t>(j), position, heading, kHandOverTime))
          link.target->SetTarget(s, position, heading, 1, 0);
        m_Scene->PushActive(link.target);
      } else {
        p->SetCurrentElement(nullptr, kNoSlot);
        m_Inputs[j] = nullptr;
      }
    }
    m_State = kWaiting;
    StopElements(m_FinishStops);
  }
  ++m_RunningTicks;
}

// --- sequence and path animation records ----------------------------------------------------

bool CSequenceElement::Read(const CRecordView& record, uint32_t fileVersion) {
  if (!CSceneElement::Read(record, fileVersion)) return false;
  m_SequenceName = record.I32(60);
  m_ChannelIndex = record.I32(64);
  m_EndingTrack = record.I32(68);
  return true;
}

int32_t CSequenceElement::Update() {
  // No animation loaded: the element finishes at its first update.
  m_EntryIndex = 0;
  m_Flags &= ~kElemFinishRequest;
  return kFinished;
}

bool CAnimElement::Read(const CRecordView& record, uint32_t fileVersion) {
  if (!CSceneElement::Read(record, fileVersion)) return false;
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m_Curve.m[r][c] = record.F32(60 + 12 * r + 4 * c);
  m_Length = record.F32(108);
  m_AnimationName = record.I32(112);
  m_AnimFlags = record.U8(116);
  return true;
}

void CAnimElement::Restart() {
  CSceneElement::Restart();
  m_Progress = 0.0f;
  m_PrevProgress = 0.0f;
}

int32_t CAnimElement::Update() {
  // Without an animation the speed is 0: only a path of (almost) no length is ever done.
  m_PrevProgress = m_Progress;
  m_Progress += m_Speed * 0.1f;
  // The test uses the progress before this step. With a length of 0.25 and a speed of 1 it sees 0,
  // 0.1, 0.2 and then 0.3, so the fourth update finishes.
  if (!std::isfinite(m_Length) || m_PrevProgress >= m_Length - 0.001f) return kFinished;
  return kRunning;
}

// --- choice --------------------------------------------------------------------------------

bool CChoiceElement::Read(const CRecordView& record, uint32_t fileVersion) {
  // Read here from the record itself, because the base Read may drop ids that do not fit and the
  // size check below needs the full counts.
  const uint32_t startCount = record.U32(36) & 0xFF;
  const uint32_t finishCount = record.U32(40) & 0xFF;
  if (!CSceneElement::Read(record, fileVersion)) return false;
  m_ChannelIndex = record.I32(60);
  m_OutcomeCount = record.U8(64);
  const uint8_t flags = record.U8(65);
  m_ChannelA = (flags & 1) ? record.I32(68) : -1;
  m_ChannelB = (flags & 1) ? record.I32(72) : -1;
  const uint64_t slots = GetSlotCount();
  const uint64_t own = 76 + 12 * slots + 4ull * (startCount + finishCount);
  const uint64_t tail = static_cast<uint64_t>(m_OutcomeCount) * (12 * slots + 4);
  if (own + tail > record.Size()) m_OutcomeCount = 0;  // the outcomes do not fit: keep the own links
  const size_t n = static_cast<size_t>(m_OutcomeCount);
  // The outcome data is found from the end of the record: weights last, link sets just before
  // them. With 200 bytes, 2 slots and 3 outcomes the weights start at 188 and the links at 188 -
  // 72 = 116.
  const size_t weightsAt = record.Size() - 4 * n;
  const size_t setsAt = weightsAt - n * 12 * slots;
  m_Outcomes.assign(n * slots, CSceneLink{});
  for (size_t k = 0; k < n * slots; ++k) {
    const size_t at = setsAt + 12 * k;
    m_Outcomes[k].targetId = record.I32(at);
    m_Outcomes[k].slot = record.I32(at + 4);
    m_Outcomes[k].blend = record.I32(at + 8);
  }
  m_Weights.resize(n);
  for (size_t i = 0; i < n; ++i) m_Weights[i] = record.F32(weightsAt + 4 * i);
  m_SlotTargets.assign(slots, CSlotTarget{});
  return true;
}

void CChoiceElement::ResolveLinks() {
  CSceneElement::ResolveLinks();
  for (auto& link : m_Outcomes) link.target = link.targetId == -1 ? nullptr : m_Scene->FindElement(link.targetId);
  // At most one rule applies, as the channel name can equal only one of the three words.
  // ChooseOutcome then uses the rule in place of the channel's value.
  m_RuleFlags = 0;
  if (const char* name = m_Scene->GetName(m_ChannelIndex)) {
    if (std::strcmp(name, "ai_no_3d_obj") == 0) m_RuleFlags = 1u << 0;
    if (std::strcmp(name, "ai_set_variance") == 0) m_RuleFlags = 1u << 1;
    if (std::strcmp(name, "ai_linked_no_3d_obj") == 0) m_RuleFlags = 1u << 2;
  }
}

const CSceneLink* CChoiceElement::GetOutcomeLink(int32_t outcome, int32_t i) const {
  const int32_t slots = GetSlotCount();
  if (outcome < 0 || outcome >= m_OutcomeCount || i < 0 || i >= slots) return nullptr;
  // Outcomes are stored row by row, one row of slot links each: with 2 slots, link 1 of outcome 1
  // is entry 3.
  return &m_Outcomes[static_cast<size_t>(outcome * slots + i)];
}

// Keeps one target for each slot, and the first one set stays. Slot 0 also fills an empty base
// target, which GetTarget uses for slots without their own.
bool CChoiceElement::SetTarget(uint8_t slot, const CVector3& position, float heading, int modeFlag, int extra) {
  if (slot >= m_SlotTargets.size()) return false;
  CSlotTarget& t = m_SlotTargets[slot];
  if (t.set) return false;
  t.set = true;
  t.position = position;
  t.heading = heading;
  if (slot == 0 && m_TargetMode == 0) CSceneElement::SetTarget(slot, position, heading, modeFlag, extra);
  return true;
}

bool CChoiceElement::GetTarget(uint8_t slot, CVector3& position, float& heading, int32_t time) const {
  if (slot < m_SlotTargets.size() && m_SlotTargets[slot].set) {
    position = m_SlotTargets[slot].position;
    heading = m_SlotTargets[slot].heading;
    return true;
  }
  return CSceneElement::GetTarget(slot, position, heading, time);
}

// Works out a share between 0 and 1 and scales it to an index: 0.5 with 4 outcomes gives outcome
// 2. Channel indexes -1 to -4 replace that result with their own choice. Returns -1 when there are
// no outcomes.
int32_t CChoiceElement::ChooseOutcome() {
  const int32_t n = m_OutcomeCount;
  if (n <= 0) return -1;
  CPropElement* first = GetInput(0);
  ISceneObject* firstObject = first ? first->GetObject() : nullptr;
  float a = 0.0f;
  if (m_RuleFlags & (1u << 1)) {
    ISceneObject* main = m_Scene->GetMainObject();
    if (main != nullptr && main->HasMesh()) {
      const char* text = main->GetMeshPropertyText();
      float v = 1.0f, m = 2.0f;
      if (text != nullptr && std::strstr(text, "[variance:") != nullptr && !ReadTagFloat(text, "[variance", &v))
        v = 1.0f;
      if (text != nullptr && std::strstr(text, "[count variance:") != nullptr &&
          !ReadTagFloat(text, "count variance", &m))
        m = 2.0f;
      // Puts variant v of m in the middle of its share of the range, away from the borders: v = 2
      // and m = 4 give 3 / 8 = 0.375, which is outcome 1 of 4. A v above m gives 0.
      a = (m > 0.0f && v <= m) ? Clamp01(((v - 1.0f) * 2.0f + 1.0f) / (2.0f * m)) : 0.0f;
    }
  } else if (m_RuleFlags & (1u << 0)) {
    // A share of 1 selects the last outcome, because ToIndex caps it at n - 1; 0 selects the
    // first.
    a = (first != nullptr && firstObject == nullptr) ? 1.0f : 0.0f;
  } else if (!(m_RuleFlags & (1u << 2))) {
    a = Clamp01(m_Scene->GetChannelValue(m_ChannelIndex));
  } else {
    a = (firstObject != nullptr && !firstObject->HasIncomingLinks()) ? 1.0f : 0.0f;
  }
  int32_t c = ToIndex(a * static_cast<float>(n), n);
  switch (m_ChannelIndex) {
    case -1:
      c = m_Scene->WeightedPick(m_Scene->Random(0.0f, 1.0f), m_Weights.data(), n);
      break;
    case -2: {
      const float va = m_Scene->GetVariable(m_Scene->GetName(m_ChannelA));
      const float vb = m_Scene->GetVariable(m_Scene->GetName(m_ChannelB));
      // Outcome 0 means B is greater, 1 equal, 2 everything else. With only two outcomes the final
      // clamp turns 2 into 1.
      c = vb > va ? 0 : (vb == va ? 1 : 2);
      break;
    }
    case -3:
      c = 0;
      break;
    case -4: {
      float type = 0.0f;
      const char* text = firstObject ? firstObject->GetMeshPropertyText() : nullptr;
      c = (text != nullptr && ReadTagFloat(text, "proptype", &type)) ? ToIndex(std::trunc(type), n) : 0;
      break;
    }
    default:
      break;
  }
  return std::clamp(c, 0, n - 1);
}

int32_t CChoiceElement::Update() {
  m_Flags &= ~kElemFinishRequest;
  const int32_t c = ChooseOutcome();
  m_LastOutcome = c;
  // RunTick hands on objects through m_Links, so the chosen outcome's links overwrite them.
  // Without an outcome the element's own links stay.
  if (c >= 0) {
    const size_t slots = GetSlotCount();
    for (size_t i = 0; i < slots; ++i) m_Links[i] = m_Outcomes[static_cast<size_t>(c) * slots + i];
  }
  return kFinished;
}

// --- setup ---------------------------------------------------------------------------------

bool CSetupElement::Read(const CRecordView& record, uint32_t fileVersion) {
  if (!CSceneElement::Read(record, fileVersion)) return false;
  m_SetActive = record.U8(60);
  m_ActiveValue = record.U8(61);
  m_Property1 = {record.I32(64), record.I32(68), record.I32(72)};
  m_Property2 = {record.I32(76), record.I32(80), record.I32(84)};
  m_Channel = record.U16(88);
  m_Operation = record.U16(90);
  m_Operand = record.F32(92);
  m_LookAtTarget = record.I32(96);
  m_LookAtDuration = record.I32(100);
  m_LookAtPosition = CVector3(record.F32(104), record.F32(108), record.F32(112));
  m_LookAtFlags = record.U8(116);
  m_LookAtDelay = record.U16(118);
  m_CarrierHigh = record.U32(120);
  m_CarrierLow = record.U32(124);
  m_CarrierSwitch = record.U8(128);
  return true;
}

// In mode 1 attach and detach are mere switches, on unless -1, that set or clear the face target,
// and detach wins because it acts last. In other modes they are indexes of set objects to link or
// unlink.
void CSetupElement::ApplyProperty(const CPropertyRecord& property, CPropElement* target) {
  if (target == nullptr) return;
  if (property.mode != 1) {
    const int32_t count = m_Scene->GetSetObjectCount();
    if (property.attach >= 0 && property.attach < count) target->Link(true, m_Scene->GetSetObject(property.attach));
    if (property.detach >= 0 && property.detach < count) target->Link(false, m_Scene->GetSetObject(property.detach));
    return;
  }
  const uint32_t riderFlag =
      target->GetRole() == 11 ? kSceneDollyRider : (target->GetRole() == 10 ? kSceneCraneRider : 0);
  if (property.attach != -1) {
    CScene* top = m_Scene->GetTopScene();
    if (top->GetSetObjectCount() > 0) {
      target->SetFaceTarget(top->GetSetObject(0)->GetObject());
      if (riderFlag) m_Scene->SetSceneFlag(riderFlag, true);
    }
  }
  if (property.detach != -1) {
    target->SetFaceTarget(nullptr);
    target->SetTurnReference(kTurnReferenceMarker);
    if (riderFlag) m_Scene->SetSceneFlag(riderFlag, false);
  }
}

// The order matters where steps touch the same state: the second property is applied after the
// first and after the active flag, so its effect stands.
int32_t CSetupElement::Update() {
  m_Flags &= ~kElemFinishRequest;
  CPropElement* s = GetInput(0);
  ApplyProperty(m_Property1, s);
  if (m_SetActive != 0 && s != nullptr) s->SetFlag(kPropActive, m_ActiveValue != 0);
  ApplyProperty(m_Property2, s);
  if (m_CarrierSwitch != 0 && s != nullptr) {
    ISceneObject* o = s->GetRole() == 15 ? m_Scene->GetMainObject() : s->GetObject();
    if (o != nullptr) o->SetCarrierMask(m_CarrierLow, m_CarrierHigh);
  }
  if (m_Channel < m_Scene->GetChannelCount() && m_Operation <= 2) {
    CSceneVariable& channel = m_Scene->Channel(m_Channel);
    // Operation 0 sets the operand, 1 adds it and 2 draws a random number up to it, or up to 1
    // when it is 0. Adding 0.5 to 0.75 gives 1.25, stored as 1.
    float v = m_Operand;
    if (m_Operation == 1) v = channel.value + m_Operand;
    if (m_Operation == 2) v = RandomFloat(0.0f, m_Operand == 0.0f ? 1.0f : m_Operand);
    v = Clamp01(v);
    channel.value = v;
    // Children and the parent hear of it by name; a channel without a name is heard by none.
    if (const char* name = m_Scene->GetName(m_Channel)) {
      for (int32_t i = 0; i < m_Scene->GetChildCount(); ++i) m_Scene->GetChild(i)->SetVariable(name, v);
      if (CScene* parent = m_Scene->GetParent()) parent->SetVariable(name, v);
    }
  }
  if (s != nullptr && s->GetObject() != nullptr && s->GetObject()->HasController()) {
    CSceneCommand look;
    look.name = kLookAtNameIndex;
    look.argument = -1;
    look.delay = m_LookAtDelay;
    // Naming this element lets RunLookAt find the look-at fields by id when it is given no source
    // pointer.
    look.lookAtElement = m_Id;
    RunOrQueueCommand(look, m_Scene, s->GetObject(), this);
  }
  return kFinished;
}

// --- shot ----------------------------------------------------------------------------------

bool CShotElement::Read(const CRecordView& record, uint32_t fileVersion) {
  if (!CSceneElement::Read(record, fileVersion)) return false;
  // Version 16 and below keep 8 camera parameters instead of 10: everything after comes 8 bytes
  // earlier. Below version 19 the follow block overlaps the links; it is read as it stands.
  const size_t base = fileVersion > 16 ? 100 : 92;
  m_ShotFlags = record.U8(base);
  m_Blend = record.U16(base + 2);
  if (m_ShotFlags & (1u << 2)) {
    m_FollowId = record.I32(base + 4, -1);
    m_FollowOffset = CVector3(record.F32(base + 8), record.F32(base + 12), record.F32(base + 16));
    m_CameraPathName = record.I32(base + 20, -1);
  }
  return true;
}

void CShotElement::ResolveLinks() {
  CSceneElement::ResolveLinks();
  m_HasPath = false;
  if (m_CameraPathName == 0) return;  // name 0 is never a camera path
  const char* name = m_Scene->GetName(m_CameraPathName);
  if (name == nullptr) return;
  CCameraPath path;
  if (LoadCameraPath(name, &path)) {
    m_HasPath = true;
    m_PathDuration = path.duration;
  }
}

// Anything but a camera is stored as null, so it leaves the slot empty and the shot cannot start.
void CShotElement::AttachObject(CPropElement* object, uint8_t slot) {
  CSceneElement::AttachObject((object != nullptr && object->IsCamera()) ? object : nullptr, slot);
}

int32_t CShotElement::Update() {
  CPropElement* camera = GetInput(0);
  if (camera == nullptr || camera->GetRole() != 7) {
    m_Flags &= ~kElemFinishRequest;
    return kFinished;
  }
  // With flag bit 4 the shot ends once its camera path is over: a duration of 250 is passed at 2
  // ticks and 51 ms. The request precedes the base Update, which can then answer it in this call.
  if (m_HasPath && (m_ShotFlags & (1u << 4)) &&
      static_cast<int64_t>(m_PathDuration) < static_cast<int64_t>(m_RunningTicks) * 100 + GetSceneTickTime())
    RequestFinish();
  return CSceneElement::Update();
}

// --- command -------------------------------------------------------------------------------

bool CCommandElement::Read(const CRecordView& record, uint32_t fileVersion) {
  if (!CSceneElement::Read(record, fileVersion)) return false;
  m_PhaseRateTarget = record.F32(60);
  m_DampingTime = record.F32(64);
  m_CommandFlags = record.U8(68);
  auto readCommand = [&](size_t at) {
    return CSceneCommand{record.I32(at), record.I32(at + 4), record.I32(at + 8), record.I32(at + 12),
                         record.I32(at + 16)};
  };
  size_t at = 72;
  if (m_CommandFlags & (1u << 1)) {
    m_First = readCommand(at);
    at += 20;
  }
  // The second command lies at 92 if the first is present and at 72 if not.
  if (m_CommandFlags & (1u << 3)) m_Second = readCommand(at);
  return true;
}

int32_t CCommandElement::Update() {
  m_Flags &= ~kElemFinishRequest;
  if (m_CommandFlags & 1u) {
    const float duration = std::isfinite(m_DampingTime) ? m_DampingTime : 0.0f;
    const float target = std::isfinite(m_PhaseRateTarget) ? m_PhaseRateTarget : 0.0f;
    m_Scene->GetPhaseRateMover().Start(target, 0.0f, duration);
  }
  CPropElement* s = GetInput(0);
  ISceneObject* object = s ? s->GetObject() : nullptr;
  // An argument index of 0 suppresses the first command. The second has no such test; if the scene
  // has no name for it, RunSceneCommand returns without effect.
  if (m_First.argument != 0) RunOrQueueCommand(m_First, m_Scene, object);
  RunOrQueueCommand(m_Second, m_Scene, object);
  return kFinished;
}

// --- factory -------------------------------------------------------------------------------

CSceneItem* CreateSceneItem(uint32_t kind, const CRecordView& record, uint32_t fileVersion) {
  CSceneItem* item = nullptr;
  switch (kind) {
    case kKindPlain:
      item = new CSceneElement;
      break;
    case kKindSequence:
      item = new CSequenceElement;
      break;
    case kKindAnim:
      item = new CAnimElement;
      break;
    case kKindChoice:
      item = new CChoiceElement;
      break;
    case kKindSetup:
      item = new CSetupElement;
      break;
    case kKindProp:
      item = new CPropElement;
      break;
    case kKindActor:
      item = new CActorElement;
      break;
    case kKindShot:
      item = new CShotElement;
      break;
    case kKindCamera:
      item = new CCameraElement;
      break;
    case kKindCommand:
      item = new CCommandElement;
      break;
    default:
      return nullptr;
  }
  // A record that its element refuses leaves nothing behind: the item is deleted and the caller
  // gets null, as for an unknown kind. On success the caller receives an object made with new.
  if (!item->Read(record, fileVersion)) {
    delete item;
    return nullptr;
  }
  return item;
}

}  // namespace RZ
