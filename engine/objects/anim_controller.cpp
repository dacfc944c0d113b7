/*
 * Turns the animation a controller plays into bone matrices for skinning, with blending, a masked
 * second layer, a head and body turn towards a look target, and feet kept above the ground. Play
 * and StartBlend choose what is sampled and SetTime moves the clock. Pose then samples
 * parent-relative matrices, chains them into model space, corrects the feet and applies the
 * inverse bind matrices, in that order, because each step needs the space the previous one leaves.
 * Posing may run on the worker thread, so a look that ends there leaves its target in a
 * mutex-guarded list for the main thread. Locator lookup and the list of self-animating objects
 * build on the same controllers.
 */
#include "engine/objects/anim_controller.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/foundation/frame_clock.h"
#include "engine/foundation/plane.h"
#include "engine/foundation/random.h"
#include "engine/objects/anim_sample.h"
#include "engine/objects/animation.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/objects/skeleton.h"
#include "engine/render/drawable.h"

namespace RZ {
namespace {

constexpr int kSharedBoneMatrixCount = 256;
// The fallback array of GetCurrentBoneMatrices, shared by all objects without a pose buffer of
// their own, so its contents belong to whoever wrote them last.
CMatrix43 g_SharedBones[kSharedBoneMatrixCount];

// Look targets whose look ended while posing: released on the main thread.
std::mutex g_EndedLooksMutex;
// Each entry carries the reference the controller held in m_LookAt.target: EndLook moves it here
// with the count unchanged, and ReleaseEndedLookTargets gives it back.
std::vector<Object*> g_EndedLookTargets;

// Each entry owns one reference, so a count of 1 tells UpdateAnimatedObjects that nothing but the
// list holds the object.
std::vector<Object*> g_AnimatedObjects;

// The upper bound is applied first: an animation without parts gives last = -1 and ends at 0, not
// at -1. That 0 is no valid part, so callers test PartCount before they use it.
int ClampPart(const CAnimation* animation, int part) {
  const int last = animation->PartCount() - 1;
  if (part > last) part = last;
  return part < 0 ? 0 : part;
}

}  // namespace

CMatrix43* SharedBoneMatrices() { return g_SharedBones; }

// Walks the running sum of the weights until it passes r. With weights 30, 50, 20 and r = 45 the
// sums are 30 and 80, so part 1 is chosen. The result is -1 when the weights add up to no more
// than r, and SetTime then keeps the part it has.
int PickRandomPart(const CAnimation& animation, float r) {
  float sum = 0.0f;
  for (int k = 0; k < animation.PartCount(); ++k) {
    sum += animation.GetPart(k)->Weight();
    if (sum > r) return k;
  }
  return -1;
}

// Angles are radians, and the limits are 175 and 185 degrees. A look crossing the back goes the
// short way: current 3.1 with target -3.1 gives 3.183, a step of 0.083 and not of 6.2. Once
// current is past 185 degrees the target is returned as it is, so the stored angle cannot wind up
// turn after turn.
float UnwrapLookAngle(float current, float target) {
  if (current > 3.0543263f && target < -3.0543263f && current < 3.2288592f) return target + 6.2831853f;
  if (current < -3.0543263f && target > 3.0543263f && current > -3.2288592f) return target - 6.2831853f;
  return target;
}

void ResetBoneMatrices() {
  for (CMatrix43& m : g_SharedBones) m.SetIdentity();
}

// An object's own buffer counts only while kObjPosed is set. ReleaseEntry in the batch code clears
// both the flag and the buffer pointer after drawing, and from then on the shared array is
// returned.
CMatrix43* GetCurrentBoneMatrices() {
  Object* current = GetCurrentObject();
  if (current != nullptr && current->HasFlag(kObjPosed)) {
    CAnimController* controller = current->FindAnimController();
    if (controller != nullptr && controller->m_BoneBuffer != nullptr) return controller->m_BoneBuffer;
  }
  return g_SharedBones;
}

void ReleaseEndedLookTargets() {
  std::vector<Object*> targets;
  {
    std::lock_guard<std::mutex> lock(g_EndedLooksMutex);
    // The lock covers only the swap. Release may destroy an object, so it runs after the mutex is
    // free, and a posing thread in EndLook waits no longer than the swap takes.
    targets.swap(g_EndedLookTargets);
  }
  for (Object* target : targets) target->Release();
}

// No reference is taken on the owner here. The tracked points start at zero because ApplyLookAt
// reads a head point with x and z of 0 as not known yet.
CAnimController::CAnimController(Object* owner) : m_Owner(owner) {
  for (CVector3& p : m_TrackedPoints) p = {0.0f, 0.0f, 0.0f};
  for (CVector3& p : m_TrackedPointsBefore) p = {0.0f, 0.0f, 0.0f};
}

CAnimController::~CAnimController() {
  // The controller holds one reference on its animation whatever started it (the object clears
  // its mesh-animation flag before deleting the controller).
  if (m_Animation != nullptr) m_Animation->Release();
  if (m_BlendAnimation != nullptr) m_BlendAnimation->Release();
  m_SecondLayer.reset();
  if (m_Attachment != nullptr) m_Attachment->Release();
  if (m_LookAt.target != nullptr) m_LookAt.target->Release();
}

// m_Flags holds two part numbers: the one set through SetPartIndex, and the one SetTime draws for
// animations with random parts. The animation decides which of them counts.
int CAnimController::GetPartIndex() const {
  if (m_Animation != nullptr && m_Animation->HasRandomParts()) {
    return static_cast<int>((m_Flags & kCtlRandomPartMask) >> kCtlRandomPartShift);
  }
  return static_cast<int>((m_Flags & kCtlPartMask) >> kCtlPartShift);
}

// The number has four bits, so it is clamped to 0..15 to keep it out of the neighbouring flags.
// The randomly drawn number is left alone, so this does not change the part of an animation with
// random parts.
void CAnimController::SetPartIndex(int part) {
  if (part < 0) part = 0;
  if (part > 15) part = 15;
  m_Flags = (m_Flags & ~kCtlPartMask) | (static_cast<uint32_t>(part) << kCtlPartShift);
}

// A mask out of range becomes mask 0 and is not clamped to the nearest one.
void CAnimController::SetMaskIndex(int mask) {
  if (mask < 0 || mask >= kBoneMaskCount) mask = 0;
  m_Flags = (m_Flags & ~kCtlMaskIndexMask) | static_cast<uint32_t>(mask);
}

// Made on first use. Its mere existence makes the base layer sample through its own mask, so call
// RemoveSecondLayer when it is no longer needed. kCtlLayered makes the new layer use its mask too.
CAnimController* CAnimController::GetSecondLayer() {
  if (!m_SecondLayer) {
    m_SecondLayer = std::make_unique<CAnimController>(m_Owner);
    m_SecondLayer->m_Flags |= kCtlLayered;
  }
  return m_SecondLayer.get();
}

void CAnimController::RemoveSecondLayer() { m_SecondLayer.reset(); }

// Here `part` names the part of the outgoing animation that a blend starts from, with -1 for the
// stored number; the part that will play comes from GetPartIndex. False means nothing changed: the
// animation is already playing, or a stop was asked for while the owner's mesh animation runs.
// m_Time is not reset, so the new animation goes on from the current time.
bool CAnimController::Play(CAnimation* animation, int part) {
  if (part == -1) part = static_cast<int>((m_Flags & kCtlPartMask) >> kCtlPartShift);
  if (animation == nullptr && m_Owner != nullptr && m_Owner->HasFlag(kObjMeshAnimationStarted)) return false;
  if (animation == m_Animation) return false;
  if (animation == nullptr) {
    m_BlendState = 0;
  } else if (m_Animation != nullptr && m_Owner != nullptr &&
             (m_Owner->m_Scene == nullptr || (m_Flags & kCtlSceneStart) == 0) && animation->PartCount() > 0 &&
             m_Animation->PartCount() > 0) {
    const CAnimPart* next = animation->GetPart(ClampPart(animation, GetPartIndex()));
    const CAnimPart* now = m_Animation->GetPart(ClampPart(m_Animation, part));
    // StartBlend without a source reads m_Animation and m_Time, so it has to run before
    // m_Animation is replaced below. Parts with different track counts switch without a blend.
    if (next->TrackCount() == now->TrackCount()) StartBlend(200.0f, part, nullptr);
  }
  // While this flag is set and the owner is in a scene, Play switches without a blend. So the
  // first animation started in a scene blends from what ran before, and the following ones cut.
  if (animation != nullptr && m_Owner != nullptr && m_Owner->m_Scene != nullptr) {
    m_Flags |= kCtlSceneStart;
  } else {
    m_Flags &= ~kCtlSceneStart;
  }
  if (animation != nullptr) animation->AddRef();
  if (m_Animation != nullptr) m_Animation->Release();
  m_Animation = animation;
  if (animation == nullptr) return true;

  const int i = GetPartIndex();
  const int n = animation->HasRandomParts() ? 1 : animation->PartCount();
  // A part number left from the previous animation may not exist in this one. Number 5 with a
  // three-part animation becomes 2, in both fields; an animation with random parts counts as one
  // part here and falls back to 0.
  if (i >= n) {
    const uint32_t last = static_cast<uint32_t>(std::clamp(n - 1, 0, 15));
    m_Flags =
        (m_Flags & ~(kCtlPartMask | kCtlRandomPartMask)) | (last << kCtlPartShift) | (last << kCtlRandomPartShift);
  }
  const CMeshRecord* mesh = m_Owner != nullptr ? m_Owner->GetPartMesh(0) : nullptr;
  const CSkeleton* skeleton = mesh != nullptr ? mesh->m_Skeleton.Get() : nullptr;
  const CAnimPart* chosen =
      animation->PartCount() > 0 ? animation->GetPart(ClampPart(animation, GetPartIndex())) : nullptr;
  if (skeleton != nullptr && chosen != nullptr && static_cast<int>(chosen->TrackCount()) != skeleton->BoneCount()) {
    // An animation that does not fit the skeleton is not kept (also for a mesh's own animation).
    m_Animation->Release();
    // The call still returns true, with nothing playing. A blend begun above is switched off too,
    // and its reference stays in m_BlendAnimation until the next StartBlend or the destructor.
    m_Animation = nullptr;
    m_BlendState = 0;
  }
  return true;
}

// Keeps one frame as the starting pose of a blend, taken from `source` (its time, animation and
// mask) or from this controller. With part -1 the number is this controller's, even when a source
// is given. A blend already running is replaced.
void CAnimController::StartBlend(float durationMs, int part, const CAnimController* source) {
  const int32_t time = source != nullptr ? source->m_Time : m_Time;
  const int mask = source != nullptr ? source->MaskIndex() : 0;
  CAnimation* animation = source != nullptr ? source->m_Animation : m_Animation;
  // Refusing durations of 0 or less also protects the division by m_BlendDuration in SampleBlend.
  if (animation == nullptr || durationMs <= 0.0f) return;
  if (part == -1) part = static_cast<int>((m_Flags & kCtlPartMask) >> kCtlPartShift);
  const CAnimFrame* record = animation->GetFrameRecord(time, part);
  // Taken before the old reference is dropped, since both can be the same animation. It is held as
  // long as m_BlendSource points to a frame record obtained from that animation.
  animation->AddRef();
  if (m_BlendAnimation != nullptr) m_BlendAnimation->Release();
  m_BlendAnimation = animation;
  m_BlendSource = record;
  m_BlendElapsed = 0.0f;
  m_BlendSourceMask = mask;
  m_BlendDuration = durationMs;
  m_BlendState = 1;
}

// Time wraps at the animation's length, and a new time below the old one counts as a new round,
// which draws the next random part. With a length of 1000, going from 980 to 1030 stores 30, and
// 30 < 980 triggers the draw. Setting the time back by hand does the same.
void CAnimController::SetTime(int32_t timeMs) {
  if (m_Animation != nullptr) timeMs %= GetAnimLengthMs(m_Animation);
  m_PreviousTime = m_Time;
  m_Time = timeMs;
  if (m_Time >= m_PreviousTime || m_Animation == nullptr || !m_Animation->HasRandomParts()) return;
  const int picked = PickRandomPart(*m_Animation, RandomFloat(0.0f, 100.0f));
  const int parts = m_Animation->PartCount();
  if (picked >= 0) {
    // Part numbers are kept in four bits: parts past 15 cannot be chosen.
    const int chosen = std::min(picked, 15);
    m_Flags = (m_Flags & ~kCtlRandomPartMask) | (static_cast<uint32_t>(chosen) << kCtlRandomPartShift);
    return;
  }
  // No part was drawn, so the current number stays unless this animation has too few parts for it;
  // then the last part is taken.
  const int current = static_cast<int>((m_Flags & kCtlRandomPartMask) >> kCtlRandomPartShift);
  if (current >= parts && parts > 0) {
    const int last = std::min(parts - 1, 15);
    m_Flags = (m_Flags & ~kCtlRandomPartMask) | (static_cast<uint32_t>(last) << kCtlRandomPartShift);
  }
}

// The new reference is taken first, so setting the same drawable again cannot free it. The flag
// follows the pointer, and PlaceFeet tests both.
void CAnimController::SetAttachment(CDrawable* ground) {
  if (ground != nullptr) ground->AddRef();
  if (m_Attachment != nullptr) m_Attachment->Release();
  m_Attachment = ground;
  if (ground != nullptr) {
    m_Flags |= kCtlAttachment;
  } else {
    m_Flags &= ~kCtlAttachment;
  }
}

void CAnimController::NoteSubmitted() {
  m_SubmittedFrame = static_cast<int32_t>(FrameCounter());
  SnapshotTrackedPoints();
}

// Pose rewrites m_TrackedPoints, possibly on the worker, while another character's look asks for
// this one's previous point. The copy made at submission keeps that answer independent of the
// order in which objects are posed.
void CAnimController::SnapshotTrackedPoints() {
  for (int i = 0; i < 5; ++i) m_TrackedPointsBefore[i] = m_TrackedPoints[i];
}

// AddToAnimBatch calls this while gathering objects, before their batch is handed to the two
// threads. All parts of all layers are prepared, not just the current one, as objects in both
// halves may share an animation.
void CAnimController::PrepareParts() {
  for (CAnimController* c = this; c != nullptr; c = c->m_SecondLayer.get()) {
    if (c->m_Animation == nullptr) continue;
    for (int k = 0; k < c->m_Animation->PartCount(); ++k) c->m_Animation->GetPart(k)->PrepareKeys();
  }
}

// Samples at the controller's current time. `out` is left untouched when the result is false.
bool CAnimController::SampleLocator(const CAnimLocator* locator, CMatrix43& out) const {
  if (m_Animation == nullptr || locator == nullptr) return false;
  const CFramePair pair = m_Animation->GetFramePair(m_Time);
  locator->Sample(pair.a, pair.b, pair.fraction, out);
  return true;
}

// In a scene, blends and looks advance with the scene's own clock.
int32_t CAnimController::FrameMs() const {
  if (m_Owner != nullptr && m_Owner->m_Scene != nullptr) return m_Owner->m_Scene->FrameDeltaMs();
  return FrameDtMs();
}

// ---------------------------------------------------------------------------------------------
// Sampling and posing

bool CAnimController::SampleLayer(CMatrix43* out) {
  // The result is parent-relative, and Pose chains it afterwards.
  if (m_Animation == nullptr || out == nullptr) return false;
  CAnimSampleRequest request;
  request.part = GetPartIndex();
  request.time = m_Time;
  request.output = out;
  if (m_SecondLayer || (m_Flags & kCtlLayered) != 0) {
    request.mask = MaskIndex();
    SampleAnimation(*m_Animation, request);
    // The second layer samples into the same array after this one, so its result stands where both
    // write a bone. It runs on its own time and may be in a blend of its own.
    if (m_SecondLayer) {
      if (m_SecondLayer->m_BlendState == 1) {
        m_SecondLayer->SampleBlend(out);
      } else {
        m_SecondLayer->SampleLayer(out);
      }
    }
  } else {
    SampleAnimation(*m_Animation, request);
  }
  return true;
}

bool CAnimController::SampleBlend(CMatrix43* out) {
  if (m_Animation == nullptr || m_BlendSource == nullptr || out == nullptr) {
    // Clearing the state lets the next Pose go through SampleLayer.
    m_BlendState = 0;
    return false;
  }
  // The weight is read before the time advances, so the first frame has weight 0. A 200 ms blend
  // at 16 ms a frame uses 0, 0.08, 0.16 and so on up to 0.96 on the 13th call, which then reaches
  // 208 ms and ends the blend.
  const float w = std::clamp(m_BlendElapsed / m_BlendDuration, 0.0f, 1.0f);
  m_BlendElapsed += static_cast<float>(FrameMs());
  CAnimSampleRequest request;
  request.part = GetPartIndex();
  request.time = m_Time;
  request.output = out;
  request.source = m_BlendSource;
  request.weight = w;
  request.sourceMask = m_BlendSourceMask;
  if (m_SecondLayer || (m_Flags & kCtlLayered) != 0) request.mask = MaskIndex();
  SampleAnimation(*m_Animation, request);
  if (m_SecondLayer) {
    if (m_SecondLayer->m_BlendState == 1) {
      m_SecondLayer->SampleBlend(out);
    } else {
      m_SecondLayer->SampleLayer(out);
    }
  }
  if (m_BlendElapsed >= m_BlendDuration) {
    m_BlendState = 0;
    if (m_BlendAnimation != nullptr) m_BlendAnimation->Release();
    m_BlendAnimation = nullptr;
    m_BlendSource = nullptr;
  }
  return true;
}

// Fills `out` with one skinning matrix per bone. False means no usable pose was made: no owner,
// buffer, mesh, skeleton or animation, or too many bones.
bool CAnimController::Pose(CMatrix43* out) {
  if (m_Owner == nullptr) return false;
  // A second call while the object is posed answers from its state and touches nothing. This
  // matters because sampling advances the blend and the look by a frame each time.
  if (m_Owner->HasFlag(kObjPosed)) return (m_Owner->m_State & kStatePoseApplied) != 0;
  m_PoseOutput = out;
  const CMeshRecord* mesh = m_Owner->GetPartMesh(0);
  const CSkeleton* skeleton = mesh != nullptr ? mesh->m_Skeleton.Get() : nullptr;
  if (out == nullptr || mesh == nullptr || m_Animation == nullptr || skeleton == nullptr ||
      m_Animation->PartCount() == 0) {
    return false;
  }
  // A pose slice holds 65 matrices: a larger skeleton is never posed, so it cannot overwrite the
  // slices of its neighbours.
  const int bones = skeleton->BoneCount();
  if (bones > kPoseMatrixCount) return false;
  const bool sampled = m_BlendState == 1 ? SampleBlend(out) : SampleLayer(out);
  const CAnimPart* part =
      m_Animation != nullptr ? m_Animation->GetPart(ClampPart(m_Animation, GetPartIndex())) : nullptr;
  const int tracks = part != nullptr ? std::min(static_cast<int>(part->TrackCount()), bones) : 0;
  if ((m_Flags & kCtlLayered) == 0 && part != nullptr) {
    // ApplyLookAt does the chaining itself, since its turns have to be inserted between parent and
    // child. It addresses bones 0 to 29, hence the minimum of 30 tracks.
    if (IsLooking() && tracks >= 30) {
      ApplyLookAt(out);
    } else {
      const uint8_t* parents = part->ParentMap();
      for (int i = 0; i < tracks; ++i) {
        const uint8_t p = parents[i];
        // Parents come before their children, so out[p] is already in model space here. 255 marks
        // a bone without a parent.
        if (p != 255 && p < i) out[i].Multiply(out[p]);
      }
    }
  }
  // Has to come before the inverse bind step: until then a matrix's translation is the position of
  // its joint, which the leg solution depends on.
  PlaceFeet(out);
  for (int i = 0; i < tracks; ++i) out[i].PreMultiply(skeleton->m_Bones[static_cast<size_t>(i)].m_InverseBind);
  if (sampled && skeleton->Has30Bones() && tracks >= 30) {
    m_Flags |= kCtlTrackedValid;
    static constexpr int kBones[4] = {0, 8, 3, 29};
    static constexpr int kPoints[4] = {0, 4, 3, 1};
    // The bind matrix cancels the inverse bind applied above and gives back the joint's
    // model-space frame, which is then taken to world space. Bone 29 is the head and goes to point
    // 1, the one ApplyLookAt asks for when another character is the target.
    for (int k = 0; k < 4; ++k) {
      const int bone = kBones[k];
      CMatrix43 model = CMatrix43::Product(skeleton->m_Bones[static_cast<size_t>(bone)].m_Bind, out[bone]);
      CVector3 p = model.Translation();
      m_Owner->World().TransformPoint(p);
      m_TrackedPoints[kPoints[k]] = p;
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// Look-at

void CAnimController::SetLookTarget(const CVector3* position, int32_t durationMs, bool wholeBody, Object* target) {
  // Starts, redirects or ends a look. A character cannot look at itself: its own pointer counts as
  // no target, and without a position the look then ends. The old target is released directly, so
  // this belongs on the main thread and not inside posing.
  if (m_Owner == nullptr || !m_Owner->IsThirtyBoneCharacter()) return;
  if (target == m_Owner) target = nullptr;
  if (m_LookAt.target != nullptr) {
    m_LookAt.target->Release();
    m_LookAt.target = nullptr;
  }
  ReleaseEndedLookTargets();
  if (position != nullptr || target != nullptr) {
    // A look that is already active keeps its angles and weight, so a new target turns the head
    // onwards from where it is and does not snap it back to the front.
    if ((m_LookAt.flags & kLookActive) == 0) {
      for (CDampedValue& a : m_LookAt.angles) a.Reset(0.0f);
      m_LookAt.weight = 0.0f;
    }
    if (position != nullptr) m_LookAt.position = *position;
    if (target != nullptr) {
      target->AddRef();
      m_LookAt.target = target;
      // Far from any real height, so the first ApplyLookAt exceeds its 0.2 tolerance and takes
      // over the target's height at once.
      m_LookAt.trackedHeight = 100000.0f;
    }
    // The look gets a generator of its own, so posing on the worker draws no numbers from the
    // shared one.
    m_LookAt.random.seed = NextRandom();
    m_LookAt.duration = m_LookAt.remaining = std::max(durationMs, 0);
    m_LookAt.flags = (m_LookAt.flags & ~kLookWholeBody) | (wholeBody ? kLookWholeBody : 0u) | kLookActive;
    // In a scene the time left is worked out from the scene clock and this start, not by counting
    // frames down.
    if (m_Owner->m_Scene != nullptr) {
      m_LookAt.flags |= kLookSceneTimed;
      m_LookAt.sceneStart = m_Owner->m_Scene->SceneTimeMs();
    } else {
      m_LookAt.flags &= ~kLookSceneTimed;
    }
  } else {
    m_LookAt.flags &= ~kLookActive;
    for (CDampedValue& a : m_LookAt.angles) a.Reset(0.0f);
  }
}

// Ends a look from inside posing: the target's reference waits for the main thread.
void CAnimController::EndLook() {
  m_LookAt.flags &= ~kLookActive;
  for (CDampedValue& a : m_LookAt.angles) a.Reset(0.0f);
  if (m_LookAt.target != nullptr) {
    std::lock_guard<std::mutex> lock(g_EndedLooksMutex);
    g_EndedLookTargets.push_back(m_LookAt.target);
    m_LookAt.target = nullptr;
  }
}

// Takes parent-relative matrices and leaves them chained in model space, with the look turned in.
// The body uses the angles reached last frame; this frame's angles are found afterwards from the
// resulting head and applied to the head alone.
void CAnimController::ApplyLookAt(CMatrix43* pose) {
  CAnimLookAt& look = m_LookAt;
  const bool sceneTimed = (look.flags & kLookSceneTimed) != 0;
  const int32_t f = FrameMs();
  int32_t r = look.remaining;
  if (sceneTimed) {
    // When the owner has left the scene, no time remains and the look ends in this call.
    r = m_Owner->m_Scene != nullptr
            ? std::max<int32_t>(0, look.sceneStart + look.duration - m_Owner->m_Scene->SceneTimeMs())
            : 0;
  }
  look.remaining = std::max<int32_t>(0, look.remaining - f);
  // The last 200 ms set the weight straight from the time left, so 100 ms gives 0.5. Before that
  // it grows by 0.005 per ms, reaching 1 after 200 ms.
  if (r < 200) {
    look.weight = static_cast<float>(r) * 0.005f;
  } else if (look.weight < 1.0f) {
    look.weight += static_cast<float>(f) * 0.005f;
    if (look.weight >= 1.0f) look.weight = 1.0f;
  }
  const float w = std::clamp(look.weight, 0.0f, 1.0f);
  const bool whole = (look.flags & kLookWholeBody) != 0;
  // At full weight a whole-body look puts 0.2 of the angles on each of bones 2, 3 and 4; otherwise
  // bone 4 alone takes 0.5.
  const float m = w * (whole ? 0.2f : 0.5f);
  CMatrix43 body;
  body.SetRotationEuler(look.angles[0].Value() * m, look.angles[1].Value() * m, look.angles[2].Value() * m);

  const CAnimPart* part = m_Animation->GetPart(ClampPart(m_Animation, GetPartIndex()));
  const uint8_t* parents = part->ParentMap();
  // The body's share turns the spine, chest (whole-body looks) and neck; the plain chain, without
  // it, gives the head's own animated frame N, from which the head takes its own turn below (so
  // the head does not inherit the body's share on top of its own).
  CMatrix43 plain[30];
  for (int i = 0; i < 30; ++i) {
    const uint8_t p = parents[i];
    plain[i] = pose[i];
    if (p != 255 && p < i) {
      plain[i].Multiply(plain[p]);
      pose[i].Multiply(pose[p]);
    }
    // The turn comes after the bone is chained and before its children are, so they inherit it.
    // `plain` stays without it.
    if (whole && (i == 2 || i == 3)) pose[i].PreMultiplyRotation(body);
    if (i == 4) pose[4].PreMultiplyRotation(body);
  }
  const CMatrix43& n = plain[29];

  // The head stays on the turned neck and takes N's rotation as the look's weight grows.
  CMatrix43& head = pose[29];
  // Only the rotation is replaced; the translation row stays, which keeps the head attached to the
  // turned neck.
  if (w < 1.0f) {
    CQuaternion own, toward, mixed;
    own.SetFromRotation(head);
    toward.SetFromRotation(n);
    mixed.Slerp(own, toward, w);
    head.SetRotationQuat(mixed);
  } else {
    for (int r = 0; r < 3; ++r) head.SetRow(r, n.Row(r));
  }

  CVector3 t = look.position;
  const CAnimController* other = look.target != nullptr ? look.target->FindAnimController() : nullptr;
  if (other != nullptr) {
    t = other->PreviousTrackedPoint(1);
    if (t.x == 0.0f && t.z == 0.0f) t = look.target->Position() + CVector3(0.0f, 0.0f, 1.6f);
    // The height is held until it is off by more than 0.2, so small bobbing of the target causes
    // no nodding. With 1.60 held, 1.75 is ignored and 1.85 is taken.
    if (std::fabs(t.z - look.trackedHeight) > 0.2f) look.trackedHeight = t.z;
    t.z = look.trackedHeight;
  }
  m_Owner->InverseWorld().TransformPoint(t);
  CVector3 axis = head.Row(0);
  NormalizeVector(axis);
  const CVector3 eye = head.Translation() + axis * 0.085f;
  // d points from the target back to the eye, not towards the target. `up` is the vertical with
  // its part along d removed, which makes it perpendicular to d.
  CVector3 d = eye - t;
  NormalizeVector(d);
  CVector3 up = CVector3(0.0f, 0.0f, 1.0f) - d * d.z;
  NormalizeVector(up);
  const CVector3 side = CrossProduct(up, d);
  CMatrix43 frame;
  frame.SetRow(0, up);
  frame.SetRow(1, d);
  frame.SetRow(2, side);
  frame.SetTranslation(head.Translation());
  CMatrix43 inverseHead(CMatrix43::kUninitialised);
  inverseHead.SetInverse(head);
  // Multiplying by the inverse head expresses the wanted frame relative to the head, so the angles
  // are the turn still missing from the animated pose.
  const CVector3 angles = CMatrix43::Product(frame, inverseHead).GetEulerAngles();
  const float target[3] = {angles.x, angles.y, angles.z};
  for (int k = 0; k < 3; ++k) {
    const float a = UnwrapLookAngle(look.angles[k].Value(), target[k]);
    // Restarted each frame because target and head both move. Each axis draws its own duration of
    // 250 to 550 ms, so the axes do not move in lockstep.
    look.angles[k].Start(a, 0.0f, look.random.Range(250.0f, 550.0f));
    look.angles[k].Update(static_cast<float>(f));
  }
  // Copied before the turn because it receives the whole angles, while the drawn head gets 0.8 of
  // them: 0.5 rad at full weight turns the head by 0.4 and this matrix by 0.5.
  m_LookAtMatrix = head;
  const float a0 = look.angles[0].Value(), a1 = look.angles[1].Value(), a2 = look.angles[2].Value();
  CMatrix43 turn;
  const float hw = 0.8f * w;
  turn.SetRotationEuler(a0 * hw, a1 * hw, a2 * hw);
  head.PreMultiplyRotation(turn);
  turn.SetRotationEuler(a0 * w, a1 * w, a2 * w);
  m_LookAtMatrix.PreMultiplyRotation(turn);
  // Comes last, since EndLook resets the angles. With r = 0 the weight is 0 as well, so the look
  // ends without a jump.
  if (r == 0) EndLook();
}

// ---------------------------------------------------------------------------------------------
// Foot placement

namespace {

CVector3 Unit(CVector3 v) {
  NormalizeVector(v);
  return v;
}

// Places the knee at k (model space) and turns the hip and knee bones to the new knee.
void OrientLeg(CMatrix43& hip, CMatrix43& knee, const CVector3& h, const CVector3& k, const CVector3& a) {
  // The knee's x axis runs along the shin to the ankle, and z is the normal of the leg's plane,
  // the axis the knee bends about.
  const CVector3 kneeX = Unit(a - k);
  const CVector3 kneeZ = Unit(CrossProduct(kneeX, Unit(k - h)));
  const CVector3 kneeY = Unit(CrossProduct(kneeZ, kneeX));
  knee.SetRow(0, kneeX);
  knee.SetRow(1, kneeY);
  knee.SetRow(2, kneeZ);
  knee.SetTranslation(k);
  const CVector3 hipX = Unit(k - h);
  // The hip's previous y row fixes the roll of the thigh, so it is read before the rows are
  // overwritten.
  const CVector3 hipZ = Unit(CrossProduct(hipX, hip.Row(1)));
  const CVector3 hipY = Unit(CrossProduct(hipZ, hipX));
  hip.SetRow(0, hipX);
  hip.SetRow(1, hipY);
  hip.SetRow(2, hipZ);
}

}  // namespace

// Lifts feet that are below the ground and bends the leg to suit, with the hip joint staying where
// it is. Expects model-space joint matrices.
void CAnimController::PlaceFeet(CMatrix43* pose) {
  if ((m_Flags & kCtlAttachment) == 0 || m_Attachment == nullptr) return;
  if (pose == nullptr) pose = GetCurrentBoneMatrices();
  const CMeshRecord* mesh = m_Owner->GetPartMesh(0);
  const CSkeleton* skeleton = mesh != nullptr ? mesh->m_Skeleton.Get() : nullptr;
  // The second leg starts at bone 25 and uses up to 25 + 3 = 28, hence at least 29 bones.
  if (skeleton == nullptr || skeleton->BoneCount() < 29) return;
  static constexpr int kLegs[2] = {21, 25};
  for (int leg : kLegs) {
    CMatrix43& hip = pose[leg];
    CMatrix43& knee = pose[leg + 1];
    CMatrix43& ankle = pose[leg + 2];
    CMatrix43& foot = pose[leg + 3];
    CVector3 footWorld = foot.Translation();
    m_Owner->World().TransformPoint(footWorld);
    const float g = 0.0f;  // every ground attachment is the plane z = 0
    if (!(g > footWorld.z)) continue;
    // The cap limits the correction: a foot at z = -0.7 is raised by 0.55 and stays 0.15 below the
    // plane.
    const float lift = std::min(g - footWorld.z, 0.55f);
    const CVector3 h = hip.Translation();
    CVector3 k = knee.Translation();
    CVector3 a = ankle.Translation();
    // Both lengths are measured before the lift. Afterwards the knee has moved against the fixed
    // hip, and the thigh would come out with a wrong length.
    const float upper = VectorLength(h - k);
    const float lower = VectorLength(a - k);
    foot.m[3][2] += lift;
    ankle.m[3][2] += lift;
    knee.m[3][2] += lift;
    a.z += lift;
    k.z += lift;

    CMatrix43 frame;
    // A frame at the hip with x towards the lifted ankle and the knee in its xy plane, which
    // reduces finding the knee to a flat problem.
    const CVector3 x = Unit(a - h);
    const CVector3 z = Unit(CrossProduct(x, Unit(k - h)));
    const CVector3 y = CrossProduct(z, x);
    frame.SetRow(0, x);
    frame.SetRow(1, y);
    frame.SetRow(2, z);
    frame.SetTranslation(h);
    CMatrix43 inverse(CMatrix43::kUninitialised);
    inverse.SetInverse(frame);
    CVector3 local = a;
    inverse.TransformPoint(local);

    // The knee lies where a circle of the thigh's length around the hip meets one of the shin's
    // length around the ankle. With both at 0.5 and the ankle 0.6 away, that is 0.3 along the line
    // and 0.4 to either side.
    CCircleIntersection circles;
    circles.a = upper;
    circles.b = lower;
    circles.c = local.x;
    circles.Solve();
    if (!circles.found) {
      knee.m[3][2] += lift;
      continue;
    }
    CVector3 solved = circles.first;
    frame.TransformPoint(solved);
    OrientLeg(hip, knee, h, solved, a);
    // The two solutions bend the knee in opposite directions. A hip y row pointing towards the
    // ankle rejects the first one.
    if (DotProduct(hip.Row(1), a - h) > 0.0f) {
      solved = circles.second;
      frame.TransformPoint(solved);
      OrientLeg(hip, knee, h, solved, a);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Locator carriers

namespace {

// The carrier's locator for the pivot name, with the variant choice of the current object.
const CAnimLocator* FindCarriedLocator(const CAnimation& animation, const char* name) {
  // The first locator of that name is the fallback. If it allows variants and the current object
  // (not the carrier) has a nonzero number in bits 24 to 27 of m_HideWord, a later locator with
  // that variant number is preferred.
  const int first = animation.FindLocator(name);
  if (first < 0) return nullptr;
  const CAnimLocator* locator = animation.GetLocator(first);
  const Object* current = GetCurrentObject();
  const uint32_t prop = current != nullptr ? (current->m_HideWord >> 24) & 0xFu : 0u;
  if ((locator->Flags() & kLocatorSelectVariant) != 0 && prop != 0) {
    for (int i = animation.FindLocator(name, first + 1); i >= 0; i = animation.FindLocator(name, i + 1)) {
      const CAnimLocator* variant = animation.GetLocator(i);
      if (((variant->Flags() & kLocatorVariantMask) >> kLocatorVariantShift) == prop) return variant;
    }
  }
  return locator;
}

Object* TryCarrier(Object* object, CMatrix43& out, bool all, int bit, const char* name) {
  if (object == nullptr) return nullptr;
  // The range test comes before the shift, because shifting a 64-bit value by a negative count or
  // by 64 and more is undefined.
  if (!all && (bit < 0 || bit > 63 || ((object->m_CarrierMask >> bit) & 1u) == 0)) return nullptr;
  const CAnimController* controller = object->FindAnimController();
  if (controller == nullptr || controller->GetAnimation() == nullptr) return nullptr;
  const CAnimLocator* locator = FindCarriedLocator(*controller->GetAnimation(), name);
  if (locator == nullptr || !controller->SampleLocator(locator, out)) return nullptr;
  // Returned without an added reference; `out` holds the sampled locator.
  return object;
}

}  // namespace

Object* FindLocatorCarrier(const CObjectLink* links, CMatrix43& out, bool all, int bit, int pivotIndex,
                           const CMeshRecord* mesh) {
  // A sub-object without a pivot has no locator.
  if (mesh == nullptr || pivotIndex < 0 || static_cast<size_t>(pivotIndex) >= mesh->m_Pivots.size()) return nullptr;
  const char* name = mesh->m_Pivots[static_cast<size_t>(pivotIndex)].m_Name;
  // Without links the current object may carry the locator itself, if it or the mesh is flagged
  // for that. With links, the first one in list order that succeeds wins.
  if (links == nullptr) {
    Object* current = GetCurrentObject();
    if (current == nullptr || (!current->HasFlag(kObjLocatorCarrier) && (mesh->m_Flags & kMeshAutoCarrier) == 0)) {
      return nullptr;
    }
    return TryCarrier(current, out, all, bit, name);
  }
  for (const CObjectLink* link = links; link != nullptr; link = link->next) {
    if (Object* carrier = TryCarrier(link->object, out, all, bit, name)) return carrier;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// The animated-object list

void AddAnimatedObject(Object* object) {
  // Objects without a controller, and meshes without a variant set, are passed over silently and
  // no reference is taken.
  if (object == nullptr || object->FindAnimController() == nullptr) return;
  const CMeshRecord* mesh = object->GetPartMesh(0);
  if (mesh == nullptr || !mesh->m_VariantSet) return;
  object->AddRef();
  g_AnimatedObjects.push_back(object);
}

void UpdateAnimatedObjects() {
  ReleaseEndedLookTargets();
  // Runs backwards so that erasing an entry does not shift those still to be visited.
  for (size_t i = g_AnimatedObjects.size(); i-- > 0;) {
    Object* object = g_AnimatedObjects[i];
    if (object->RefCount() == 1) {
      // The entry leaves the list before Release, which destroys the object as this is the last
      // reference.
      g_AnimatedObjects.erase(g_AnimatedObjects.begin() + static_cast<std::ptrdiff_t>(i));
      object->Release();
      continue;
    }
    CAnimController* controller = object->FindAnimController();
    if (controller == nullptr) continue;
    const int32_t t = controller->Time();
    controller->SetTime(t + FrameDtMs());
    // A smaller time means the animation has wrapped: with a length of 1000, 990 + 16 is stored as
    // 6. That is the moment to choose the next mesh animation.
    if (controller->Time() < t) object->PlayRandomMeshAnimation();
  }
}

void ClearAnimatedObjects() { ReleaseAnimatedObjects(); }

void ReleaseAnimatedObjects() {
  std::vector<Object*> objects;
  // The list is emptied before the first Release, so code run by an object's destruction finds no
  // entry for an object already let go.
  objects.swap(g_AnimatedObjects);
  for (Object* object : objects) object->Release();
  ReleaseEndedLookTargets();
}

int AnimatedObjectCount() { return static_cast<int>(g_AnimatedObjects.size()); }

}  // namespace RZ
