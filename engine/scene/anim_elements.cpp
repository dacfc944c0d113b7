// The two timeline elements that make characters move: sequences (an animation sequence played
// in order, by weighted chance or by a channel, with interjections) and path animations (a walk
// along a cubic Bezier curve at the animation's stride, handing the phase on to the next walk).
#include <algorithm>
#include <cmath>

#include "engine/foundation/angle.h"
#include "engine/foundation/curve.h"
#include "engine/foundation/random.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/animation.h"
#include "engine/objects/animation_cache.h"
#include "engine/objects/object.h"
#include "engine/objects/sequence.h"
#include "engine/scene/object_binding.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"

namespace RZ {

namespace {

// Frames of an animation in 100 ms ticks: its key count (10 frames a second, or every third frame
// of a 30 frames-a-second animation); 0 for none.
int32_t TickFrames(const CAnimation* animation) { return GetAnimKeyCount(animation); }

// The animation the controller of a set object's object plays (null when none), with its time.
const CAnimation* ControllerAnimation(const CPropElement* setObject, int32_t* timeMs) {
  // The time is written only when an animation is found, so callers that read it set it to 0
  // beforehand.
  if (setObject == nullptr) return nullptr;
  Object* object = CSceneObjectBody::ObjectOf(setObject->GetObject());
  if (object == nullptr) return nullptr;
  CAnimController* controller = object->FindAnimController();
  if (controller == nullptr || controller->GetAnimation() == nullptr) return nullptr;
  if (timeMs != nullptr) *timeMs = controller->Time();
  return controller->GetAnimation();
}

// The first i whose cumulative weight reaches r; the last entry when none does.
int32_t PickWeighted(const std::vector<CSequenceItem>& items, float r) {
  // With weights 0.25, 0.75 and 1.0, r = 0.5 gives entry 1 and r = 0.25 still gives entry 0, since
  // equality counts. An empty list gives -1.
  if (items.empty()) return -1;
  for (size_t i = 0; i < items.size(); ++i)
    if (r <= items[i].weight) return static_cast<int32_t>(i);
  return static_cast<int32_t>(items.size()) - 1;
}

const CAnimation* AnimationOf(const std::vector<CSequenceItem>& items, int32_t i) {
  // The pickers return -1 for an empty list; turning it into null here spares their callers a test
  // of their own.
  if (i < 0 || static_cast<size_t>(i) >= items.size()) return nullptr;
  return items[static_cast<size_t>(i)].animation.Get();
}

}  // namespace

// --- sequence ------------------------------------------------------------------------------

CSequenceElement::CSequenceElement() { m_Kind = kKindSequence; }

// The element owns its sequence. m_Current is a plain pointer to an animation listed in it and
// carries no ownership.
CSequenceElement::~CSequenceElement() { CSequence::Delete(m_Sequence); }

bool CSequenceElement::Read(const CRecordView& record, uint32_t fileVersion) {
  if (!CSceneElement::Read(record, fileVersion)) return false;
  // This is an index into the scene's name table, not the name itself; ResolveLinks turns it into
  // a loaded sequence.
  m_SequenceName = record.I32(60);
  m_ChannelIndex = record.I32(64);
  m_EndingTrack = record.I32(68);
  return true;
}

void CSequenceElement::ResolveLinks() {
  CSceneElement::ResolveLinks();
  CSequence::Delete(m_Sequence);
  m_Sequence = nullptr;
  const char* name = m_Scene != nullptr ? m_Scene->GetName(m_SequenceName) : nullptr;
  if (name != nullptr && name[0] != '\0') m_Sequence = LoadSequence(name, true);
  PickFirst();
}

// CActorElement::Tick passes its turn class, 0 to 5, as the index, so the order of the third list
// decides which turn clip plays. A null answer makes the actor turn by a fixed angle instead.
const CAnimation* CSequenceElement::GetAnimationAt(int32_t i) const {
  return m_Sequence != nullptr ? AnimationOf(m_Sequence->third, i) : nullptr;
}

// Needs a loaded sequence; callers test m_Sequence first.
const CAnimation* CSequenceElement::WeightedMain(float r) const {
  return AnimationOf(m_Sequence->main, PickWeighted(m_Sequence->main, r));
}

void CSequenceElement::PickFirst() {
  if (m_Sequence == nullptr) return;
  switch (m_Sequence->mode) {
    case 0:
      m_Current = AnimationOf(m_Sequence->main, 0);
      break;
    case 1: {
      // A non-AI scene starts the same way on every load.
      float r = 0.0f;
      if (m_Scene != nullptr && m_Scene->IsAi()) {
        r = m_Scene->Random(0.0f, 1.0f);
      } else {
        CRandom random(static_cast<uint32_t>(m_Id));
        r = random.Range(0.0f, 1.0f);
      }
      m_Current = WeightedMain(r);
      break;
    }
    case 2:
    case 3: {
      const float value = m_Scene != nullptr ? m_Scene->GetChannelValue(m_ChannelIndex) : 0.0f;
      m_Current = AnimationOf(m_Sequence->main,
                              PickByChannel(static_cast<int32_t>(m_Sequence->main.size()), value, m_Sequence->mode));
      break;
    }
    default:
      m_Current = nullptr;
      break;
  }
}

int32_t CSequenceElement::PickByChannel(int32_t n, float value, int32_t mode) {
  // The draw comes before the mode test, so mode 3 also calls the scene's Random although it then
  // discards the jitter. Reordering these lines would change the number of draws.
  float jitter = m_Scene != nullptr ? m_Scene->Random(-0.2f, 0.2f) : 0.0f;
  if (mode == 3) jitter = 0.0f;
  if (!std::isfinite(value)) value = 0.0f;
  float d = value + jitter;
  // A jitter that leaves the range 0 to 1 is mirrored rather than cut off: value 0.95 with jitter
  // 0.1 gives 1.05, so 0.85 is used. This keeps picks from piling up on the first and last
  // entries.
  if (d < 0.0f || d > 1.0f) d = value - jitter;
  d = std::clamp(d, 0.0f, 1.0f);
  if (n <= 0) return -1;
  // Splits 0 to 1 into n equal bands: with n = 4, 0.6 gives 2.4 and so entry 2. Exactly 1.0 would
  // give 4, which the clamp brings back to 3.
  return std::clamp(static_cast<int32_t>(std::floor(d * static_cast<float>(n))), 0, n - 1);
}

const CAnimation* CSequenceElement::PickInterjection() {
  // After three interjections in a row this returns null, and Advance then resets the run and
  // plays a main clip.
  if (m_InterjectionRun >= 3 || m_Sequence == nullptr || m_Sequence->interjection.empty()) return nullptr;
  // Draws below 30 out of 100 give no interjection, so roughly seven in ten attempts go on to the
  // weighted pick.
  if (m_Scene == nullptr || m_Scene->Random(0.0f, 100.0f) < 30.0f) return nullptr;
  return AnimationOf(m_Sequence->interjection, PickWeighted(m_Sequence->interjection, m_Scene->Random(0.0f, 1.0f)));
}

void CSequenceElement::BlendInputs(int32_t ms) {
  if (ms == 0) return;
  for (uint8_t slot = 0; slot < GetSlotCount(); ++slot) {
    CPropElement* input = GetInput(slot);
    if (input == nullptr || input->GetObject() == nullptr) continue;
    // Roles 2 and 3 with a face target are left out of the blend; they are among the roles whose
    // yaw CActorElement steers itself.
    if ((input->GetRole() == 2 || input->GetRole() == 3) && input->GetFaceTarget() != nullptr) continue;
    input->GetObject()->StartBlend(ms);
  }
}

int32_t CSequenceElement::Advance(int32_t result) {
  // The presence count restarts for the next clip; without this Update would advance again on the
  // following tick.
  m_Presence = 0;
  if (m_Sequence == nullptr) return kFinished;
  const int32_t blend = m_Sequence->blendLength;
  const int32_t mainCount = static_cast<int32_t>(m_Sequence->main.size());
  const bool endReached = m_EndTick != -1 && m_RunningTicks >= m_EndTick;
  if (m_Sequence->mode == 0) {
    ++m_EntryIndex;
    // In mode 0 the end tick is looked at only after the last entry. If it falls in the second of
    // three clips, the third still plays, unless kElemFinishAtEndTick makes Update raise a finish
    // request.
    if (m_EntryIndex < mainCount) {
      m_Current = AnimationOf(m_Sequence->main, m_EntryIndex);
      BlendInputs(blend);
      return result;
    }
    m_EntryIndex = 0;
    m_Current = AnimationOf(m_Sequence->main, 0);
    // Without an end tick the list loops from its first entry until a finish request arrives.
    if (m_EndTick == -1) {
      if (m_Flags & kElemFinishRequest) {
        m_Flags &= ~kElemFinishRequest;
        return kFinished;
      }
      BlendInputs(blend);
      return result;
    }
    if (endReached || (m_Flags & kElemFinishRequest)) {
      m_Flags &= ~kElemFinishRequest;
      return kFinished;
    }
    return result;
  }
  m_EntryIndex = 0;
  if (endReached || (m_Flags & kElemFinishRequest)) {
    m_Flags &= ~kElemFinishRequest;
    // The weighted draw is made anew on finishing, so m_Current already holds a fresh opening clip
    // should the element run again.
    if (m_Sequence->mode == 1 && m_Scene != nullptr) m_Current = WeightedMain(m_Scene->Random(0.0f, 1.0f));
    return kFinished;
  }
  if (const CAnimation* interjection = PickInterjection()) {
    m_Current = interjection;
    ++m_InterjectionRun;
  } else {
    // A main clip breaks the run, which allows up to three interjections again.
    m_InterjectionRun = 0;
    if (m_Sequence->mode == 1) {
      m_Current = WeightedMain(m_Scene != nullptr ? m_Scene->Random(0.0f, 1.0f) : 0.0f);
    } else {
      const float value = m_Scene != nullptr ? m_Scene->GetChannelValue(m_ChannelIndex) : 0.0f;
      m_Current = AnimationOf(m_Sequence->main, PickByChannel(mainCount, value, m_Sequence->mode));
    }
  }
  BlendInputs(blend);
  return result;
}

int32_t CSequenceElement::Update() {
  if (m_Current == nullptr) {
    m_EntryIndex = 0;
    m_Flags &= ~kElemFinishRequest;
    return kFinished;
  }
  int32_t result = kRunning;
  // A clip of N keys spans N - 1 ticks: with 11 keys the next clip is chosen once the presence
  // count reaches 10, one second in.
  if (m_Presence >= TickFrames(m_Current) - 1) result = Advance(kRunning);
  // Only a scene nested in a parent and not ticking on its own watches the ending track; when that
  // parent track is done, this element is asked to finish.
  if (m_Scene != nullptr && m_Scene->GetParent() != nullptr && !(m_Scene->GetFlags() & kSceneOwnTick) &&
      m_EndingTrack != -1) {
    CScene* parent = m_Scene->GetParent();
    const int32_t track = parent->FindTrack(m_Scene->GetName(m_EndingTrack));
    if (track >= 0 && parent->IsTrackDone(track)) m_Flags |= kElemFinishRequest;
  }
  if (m_EndTick != -1 && m_RunningTicks == m_EndTick && (m_Flags & kElemFinishAtEndTick)) m_Flags |= kElemFinishRequest;
  // A request ends the element in this same tick, even in the middle of a clip. It is cleared here
  // so that it can't end a later run.
  if (m_Flags & kElemFinishRequest) {
    m_Flags &= ~kElemFinishRequest;
    return kFinished;
  }
  return result;
}

void CSequenceElement::AttachObject(CPropElement* object, uint8_t slot) {
  CSceneElement::AttachObject(object, slot);
  // Every attach picks the opening clip again, so in mode 1 of an AI scene attaching a second
  // object can change the clip chosen for the first.
  PickFirst();
}

bool CSequenceElement::SetTarget(uint8_t slot, const CVector3& position, float heading, int modeFlag, int extra) {
  // An element that already has a target mode keeps its place and reports the refusal with false.
  if (m_TargetMode != 0) return false;
  const int32_t slots = GetSlotCount();
  const int32_t a = std::min<int32_t>(slot, std::max(slots - 1, 0));
  const CAnimPartTransform* part = (a > 0 && m_Current != nullptr) ? m_Current->GetPartTransform(a) : nullptr;
  if (part == nullptr) return CSceneElement::SetTarget(slot, position, heading, modeFlag, extra);
  // The given place is part a's: the group origin is that place composed with the inverse of
  // the part's placement relative to part 0.
  CMatrix43 partPlace;
  partPlace.SetRotationZ(part->heading);
  partPlace.SetTranslation(part->translation);
  CMatrix43 inverse;
  inverse.SetInverse(partPlace);
  CMatrix43 place;
  place.SetRotationZ(heading);
  place.SetTranslation(position);
  // GetTarget applies the opposite step. With part 1 at (1, 0, 0) from part 0 and both headings 0,
  // placing that part at (5, 2, 0) stores the origin (4, 2, 0).
  const CMatrix43 origin = CMatrix43::Product(inverse, place);
  return CSceneElement::SetTarget(slot, origin.Translation(), WrapAngle(HeadingAngle(origin.Row(0))), modeFlag, extra);
}

bool CSequenceElement::GetTarget(uint8_t slot, CVector3& position, float& heading, int32_t time) const {
  position = m_TargetPosition;
  heading = m_TargetHeading;
  if (m_Current == nullptr) return true;
  const int32_t parts = std::max(m_Current->PartCount(), 1);
  // Clips with random parts give no slot a placement of its own, so every slot falls back to part
  // 0, as does a slot beyond the part count.
  const int32_t usable = m_Current->HasRandomParts() ? 1 : parts;
  int32_t c = slot;
  if (c < 0 || c >= usable) c = 0;
  if (c > 0) {
    if (const CAnimPartTransform* part = m_Current->GetPartTransform(c)) {
      CVector3 offset = part->translation;
      const float cs = std::cos(m_TargetHeading), sn = std::sin(m_TargetHeading);
      position = CVector3(m_TargetPosition.x + offset.x * cs - offset.y * sn,
                          m_TargetPosition.y + offset.x * sn + offset.y * cs, m_TargetPosition.z + offset.z);
      heading = WrapAngle(m_TargetHeading + part->heading);
    }
  }
  // Root motion of the clip so far (a one-frame clip has none to spread).
  if (const CAnimPart* part = m_Current->GetPart(std::min(c, parts - 1))) {
    // With 11 keys the span is 1000 ms, so time 250 gives u = 0.25: a quarter of the root motion
    // and a quarter of the turn.
    const int32_t span = (TickFrames(m_Current) - 1) * 100;
    const float u = span > 0 ? std::clamp(static_cast<float>(time) / static_cast<float>(span), 0.0f, 1.0f) : 0.0f;
    const CVector3 motion = part->RootMotion();
    const float cs = std::cos(heading), sn = std::sin(heading);
    position.x += u * (motion.x * cs - motion.y * sn);
    position.y += u * (motion.x * sn + motion.y * cs);
    position.z += u * motion.z;
    // The turn is added last because the motion above is expressed along the heading at the start
    // of the clip.
    heading = WrapAngle(heading + LerpAngle(0.0f, part->Turn(), u).Value());
  }
  // Position and heading are filled in either way; the result only tells whether a target mode is
  // set.
  return m_TargetMode != 0;
}

// --- path animation ------------------------------------------------------------------------

CAnimElement::CAnimElement() { m_Kind = kKindAnim; }

CAnimElement::~CAnimElement() {
  if (m_Animation != nullptr) m_Animation->Release();
}

bool CAnimElement::Read(const CRecordView& record, uint32_t fileVersion) {
  if (!CSceneElement::Read(record, fileVersion)) return false;
  // Twelve floats fill offsets 60 to 107, row by row: row 2, column 1 is at 60 + 24 + 4 = 88. The
  // length follows directly at 108.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) m_Curve.m[r][c] = record.F32(60 + 12 * r + 4 * c);
  m_Length = record.F32(108);
  m_AnimationName = record.I32(112);
  m_AnimFlags = record.U8(116);
  return true;
}

void CAnimElement::ResolveLinks() {
  CSceneElement::ResolveLinks();
  if (m_Animation != nullptr) m_Animation->Release();
  m_Animation = nullptr;
  const char* name = m_Scene != nullptr ? m_Scene->GetName(m_AnimationName) : nullptr;
  if (name != nullptr && name[0] != '\0') m_Animation = LoadAnimation(name);
  // Must follow the load, since the speed is derived from the new animation.
  Prepare();
}

void CAnimElement::Prepare() {
  m_Speed = 0.0f;
  m_ArcTable.reset();
  if (m_Animation == nullptr || m_Animation->GetPart(0) == nullptr) return;
  const float length = std::isfinite(m_Length) ? m_Length : 0.0f;
  if (m_AnimFlags & 1) {
    // With this flag one play of the clip covers the whole length: length 3 over 1500 ms gives a
    // speed of 2 per second.
    m_Speed = length * 1000.0f / static_cast<float>(GetAnimLengthMs(m_Animation));
  } else {
    const float stride = m_Animation->GetPart(0)->Speed();
    if (stride > 0.0f && std::isfinite(stride)) {
      // The walking time rounded to tenths of a second.
      const double tenths = static_cast<double>(length) / stride * 10.0 + 0.5;
      const int64_t n = tenths > 0.0 && tenths < 1e9 ? static_cast<int64_t>(tenths) : 0;
      // Whole tenths match Update's 0.1-second steps, so the walk ends on a tick. Length 3 at
      // stride 1.4 takes 2.14 s, rounded to 2.1 s, and the speed becomes about 1.43.
      if (n > 0) m_Speed = length / (static_cast<float>(n) * 0.1f);
    }
  }
  // A division by a zero clip length ends up here as infinity or NaN and becomes 0.
  if (!std::isfinite(m_Speed)) m_Speed = 0.0f;
  m_ArcTable = BuildArcLengthTable(m_Curve);
}

void CAnimElement::Restart() {
  CSceneElement::Restart();
  // Both values are reset together, because GetTime and GetCurveParameter interpolate between
  // them; a stale one would show the old place for a tick. m_TimeOffset isn't touched here.
  m_Progress = 0.0f;
  m_PrevProgress = 0.0f;
}

void CAnimElement::AttachObject(CPropElement* object, uint8_t slot) {
  CSceneElement::AttachObject(object, slot);
  int32_t time = 0;
  // An object already playing this same clip goes on from its current time, so its steps don't
  // jump at the change of element.
  if (m_Animation != nullptr && ControllerAnimation(object, &time) == m_Animation) m_TimeOffset = time;
}

const CAnimation* CAnimElement::HeldAnimation(int32_t* timeMs) const {
  return ControllerAnimation(GetInput(0), timeMs);
}

void CAnimElement::SetProgress(float fraction) {
  if (!std::isfinite(fraction)) fraction = 0.0f;
  m_TimeOffset = static_cast<int32_t>(static_cast<float>(TickFrames(m_Animation)) * fraction * 100.0f);
}

int32_t CAnimElement::GetTime() const {
  if (m_AnimFlags & 1) {
    const int32_t base = CSceneElement::GetTime();
    const CAnimation* playing = HeldAnimation(nullptr);
    if (playing == nullptr) return base;
    // Caps the time 1 ms before the last key: 11 keys put that key at 1000 ms, so the limit is
    // 999.
    return std::min(base, TickFrames(playing) * 100 - 101);
  }
  if (m_Speed <= 0.0f) return m_TimeOffset;
  const float tick = static_cast<float>(GetSceneTickTime());
  // Converts distance walked into clip time, so the steps keep pace with the ground. At speed 1.5,
  // going from 3.0 to 3.15 with the tick half over gives (75 + 3000) / 1.5 = 2050 ms, plus the
  // offset.
  const double t =
      (static_cast<double>(m_Progress - m_PrevProgress) * tick * 10.0 + static_cast<double>(m_PrevProgress) * 1000.0) /
          m_Speed +
      m_TimeOffset;
  // Clamping comes first because casting an out-of-range double to an integer is undefined.
  return static_cast<int32_t>(std::clamp(t, -2147483648.0, 2147483647.0));
}

float CAnimElement::GetCurveParameter() const {
  if (m_AnimFlags & 1) {
    int32_t time = 0;
    if (const CAnimation* playing = HeldAnimation(&time))
      return static_cast<float>(time) / static_cast<float>(GetAnimLengthMs(playing));
  }
  if (!m_ArcTable) return 0.0f;
  const float s = m_PrevProgress + (m_Progress - m_PrevProgress) * static_cast<float>(GetSceneTickTime()) * 0.01f;
  // Equal steps of a Bezier parameter don't cover equal distances; going through arc length keeps
  // the walker's speed even along the curve.
  return ArcLengthToParameter(m_ArcTable.get(), s);
}

bool CAnimElement::GetTarget(uint8_t slot, CVector3& position, float& heading, int32_t time) const {
  if (time == 0) return CSceneElement::GetTarget(slot, position, heading, time);
  // Apart from 0 and kHandOverTime the time argument isn't used for the place: the parameter comes
  // from the element's live progress, and a hand-over asks for the curve's end.
  const float p = time == kHandOverTime ? 1.0f : GetCurveParameter();
  // Written as a negated comparison so that a NaN parameter also falls back to the start place.
  if (!(p >= 0.001f)) return CSceneElement::GetTarget(slot, position, heading, time);
  const float q = std::min(p, 1.0f);
  const CVector3 p0 = m_Curve.Row(0);
  const CVector3 p3 = m_Curve.Row(3);
  if (m_AnimFlags & 1)
    position = CVector3(p0.x + (p3.x - p0.x) * q, p0.y + (p3.y - p0.y) * q, p0.z + (p3.z - p0.z) * q);
  else
    position = BezierPoint(m_Curve, q);
  // The direction is taken from two curve points 0.001 to either side, held within 0 to 1 at the
  // ends. The straight-line case also faces along the curve, not along its line.
  const CVector3 ahead = BezierPoint(m_Curve, std::min(q + 0.001f, 1.0f));
  const CVector3 behind = BezierPoint(m_Curve, std::max(q - 0.001f, 0.0f));
  const CVector3 tangent(ahead.x - behind.x, ahead.y - behind.y, ahead.z - behind.z);
  if (tangent.x != 0.0f || tangent.y != 0.0f)
    heading = WrapAngle(HeadingAngle(tangent));
  else
    heading = m_TargetHeading;
  return m_TargetMode != 0;
}

int32_t CAnimElement::Update() {
  // The old progress is saved before the step, so that frames within the tick can interpolate
  // between the two.
  m_PrevProgress = m_Progress;
  m_Progress += m_Speed * 0.1f;
  bool done = false;
  int32_t playingTime = 0;
  const CAnimation* playing = (m_AnimFlags & 1) ? HeldAnimation(&playingTime) : nullptr;
  if (playing != nullptr) {
    done = GetAnimLengthMs(playing) < GetTime();
  } else if (!std::isfinite(m_Length) || !(m_Speed > 0.0f)) {
    // A walk that cannot move (no animation, no stride, a broken length) ends at once instead of
    // holding the film for good.
    done = true;
  } else {
    // Testing the previous progress lets the last stretch be shown before the walk ends: length
    // 3.0 at speed 1.5 is reached on the 20th update and finishes on the 21st. The 0.001 absorbs
    // rounding in the summed steps.
    done = m_PrevProgress >= m_Length - 0.001f;
  }
  if (!done) return kRunning;
  // Hand the animation's phase on to the next walk.
  if (!m_Links.empty() && m_Links[0].target != nullptr && m_Links[0].target->IsAnimElement()) {
    auto* next = static_cast<CAnimElement*>(m_Links[0].target);
    const int32_t t = GetTime();
    // The same clip can carry on at the exact time; a different clip may have another length, so
    // only the fraction played is passed on.
    if (next->m_Animation == m_Animation) {
      next->m_TimeOffset = t;
    } else {
      const int32_t f = TickFrames(m_Animation);
      float fraction = 0.0f;
      if (f > 1) {
        const int64_t period = static_cast<int64_t>(f) * 100;
        // Rounding down keeps the remainder non-negative even for negative times. With 11 keys, t
        // = 2500 leaves 300 ms and a fraction of 0.3, which a next clip of 21 keys turns into
        // about 630 ms.
        const int64_t into = t - (static_cast<int64_t>(std::floor(static_cast<double>(t) / period)) * period);
        fraction = std::clamp(static_cast<float>(static_cast<double>(into) * 0.01 / (f - 1)), 0.0f, 1.0f);
      }
      next->SetProgress(fraction);
    }
  }
  return kFinished;
}

}  // namespace RZ
