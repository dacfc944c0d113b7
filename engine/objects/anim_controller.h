// CAnimController: the animation player of one RZ::Object. It holds the current animation and
// part, the time, an optional 200 ms cross-fade from a frozen source pose, an optional second
// layer over a complementary set of bones, the head look-at and foot placement, and a ground
// attachment. Once per frame, when the object is drawn or batched, it poses the skeleton: samples
// the part at its time into one matrix per bone, chains the bones to their parents, places the
// feet and turns the result into skinning matrices with the skeleton's inverse bind matrices.
//
// Play, SetTime, StartBlend, SetLookTarget and the animated-object list run on the main thread;
// Pose runs on the main thread or on the posing worker, never on both for one object in a frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/damped_value.h"
#include "engine/foundation/matrix.h"
#include "engine/foundation/random.h"
#include "engine/foundation/vector.h"

namespace RZ {

class CAnimation;
class CAnimFrame;
class CAnimLocator;
class CDrawable;
class Object;

// Controller flag bits.
enum AnimControllerFlags : uint32_t {
  kCtlMaskIndexMask = 0xF,
  kCtlPartShift = 4,
  kCtlPartMask = 0xF0,
  kCtlRandomPartShift = 8,
  kCtlRandomPartMask = 0xF00,
  kCtlLayered = 0x1000,
  kCtlTrackedValid = 0x2000,
  kCtlAttachment = 0x4000,
  kCtlSceneStart = 0x8000,
  kCtlTurnInPlace = 0x100000,
};

// Look-at flag bits.
enum AnimLookAtFlags : uint32_t {
  kLookActive = 0x1,
  kLookWholeBody = 0x2,
  kLookSceneTimed = 0x4,
};

struct CAnimLookAt {
  uint32_t flags = 0;
  CVector3 position{0.0f, 0.0f, 0.0f};
  float trackedHeight = 10000.0f;
  Object* target = nullptr;  // one reference
  int32_t duration = 0;
  int32_t remaining = 0;
  int32_t sceneStart = 0;
  float weight = 0.0f;
  CDampedValue angles[3];
  // The durations of the angles' moves: drawn from a generator of the look's own, seeded from the
  // engine's generator when the look starts (on the main thread), so the posing threads never
  // share a generator and a pose does not depend on which thread made it.
  CRandom random;
};

// The number of bone masks and their tables (1 = track included).
constexpr int kBoneMaskCount = 7;
const uint8_t* BoneMask(int index);

// One sampling of one animation part.
struct CAnimSampleRequest {
  int part = 0;
  int32_t time = 0;
  CMatrix43* output = nullptr;
  const CAnimFrame* source = nullptr;
  float weight = 1.0f;
  int mask = 0;
  int sourceMask = 0;
};

class alignas(64) CAnimController {
 public:
  explicit CAnimController(Object* owner);
  ~CAnimController();
  CAnimController(const CAnimController&) = delete;
  CAnimController& operator=(const CAnimController&) = delete;

  // True when the animation changed. part -1 keeps the current part index.
  bool Play(CAnimation* animation, int part = -1);
  void StartBlend(float durationMs, int part, const CAnimController* source);
  void SetTime(int32_t timeMs);
  void SetLookTarget(const CVector3* position, int32_t durationMs, bool wholeBody, Object* target);
  void SetAttachment(CDrawable* ground);
  int GetPartIndex() const;
  // Fills out (one matrix per bone) with the skinning matrices; false when nothing was posed.
  bool Pose(CMatrix43* out);
  bool SampleLocator(const CAnimLocator* locator, CMatrix43& out) const;
  void NoteSubmitted();

  // Layering: the second layer samples the tracks of the complementary mask over this one.
  CAnimController* GetSecondLayer();
  void RemoveSecondLayer();
  void SetMaskIndex(int mask);
  int MaskIndex() const { return static_cast<int>(m_Flags & kCtlMaskIndexMask); }
  void SetPartIndex(int part);

  CAnimation* GetAnimation() const { return m_Animation; }
  int32_t Time() const { return m_Time; }
  int32_t PreviousTime() const { return m_PreviousTime; }
  bool IsBlending() const { return m_BlendState != 0; }
  const CVector3& TrackedPoint(int i) const { return m_TrackedPoints[i]; }
  // The tracked points as they stood before this frame's posing began (what other characters'
  // looks read, so no thread reads a point another thread is writing).
  const CVector3& PreviousTrackedPoint(int i) const { return m_TrackedPointsBefore[i]; }
  bool TrackedPointsValid() const { return (m_Flags & kCtlTrackedValid) != 0; }
  void SnapshotTrackedPoints();
  bool IsLooking() const { return (m_LookAt.flags & kLookActive) != 0; }
  const CAnimLookAt& LookAt() const { return m_LookAt; }
  const CMatrix43& LookAtMatrix() const { return m_LookAtMatrix; }
  // Every part of the current animation (and the second layer's) made pose-ready.
  void PrepareParts();

  uint32_t m_Flags = 0;
  Object* m_Owner = nullptr;
  int32_t m_SubmittedFrame = -1;
  // The owner's current skinning matrices (read by GetCurrentBoneMatrices).
  CMatrix43* m_BoneBuffer = nullptr;

 private:
  friend struct CAnimControllerAccess;
  bool SampleLayer(CMatrix43* out);
  bool SampleBlend(CMatrix43* out);
  void ApplyLookAt(CMatrix43* pose);
  void PlaceFeet(CMatrix43* pose);
  int32_t FrameMs() const;
  void EndLook();

  CAnimation* m_Animation = nullptr;  // one reference
  int32_t m_Time = 0;
  int32_t m_PreviousTime = 0;
  const CAnimFrame* m_BlendSource = nullptr;
  CAnimation* m_BlendAnimation = nullptr;  // keeps the source record alive
  float m_BlendDuration = 0.0f;
  float m_BlendElapsed = 0.0f;
  int m_BlendSourceMask = 0;
  uint32_t m_BlendState = 0;
  CVector3 m_TrackedPoints[5];
  CVector3 m_TrackedPointsBefore[5];
  std::unique_ptr<CAnimController> m_SecondLayer;
  CDrawable* m_Attachment = nullptr;  // one reference
  CMatrix43* m_PoseOutput = nullptr;
  CMatrix43 m_LookAtMatrix;
  CAnimLookAt m_LookAt;
};

class CMeshRecord;
struct CObjectLink;

// The object that carries the locator for sub-object `pivotIndex` of `mesh` (the mesh being
// drawn for the current object): walks the objects of the links (without links, the current
// object itself when it carries locators, object flag 0x200000, or the mesh asks for it, mesh flag
// 0x20000000); an object qualifies with `all` or with bit `bit` of its carrier mask. Its current
// animation's first locator named as the pivot is sampled into out (a locator asking for a
// variant takes the later one of the current object's prop index, when there is one). Null when
// nothing matched or sampling failed.
Object* FindLocatorCarrier(const CObjectLink* links, CMatrix43& out, bool all, int bit, int pivotIndex,
                           const CMeshRecord* mesh);

// The skinning matrices of the calling thread's current object when it is posed this frame,
// else the shared table (which unposed drawing also poses into: never assume it is identity).
CMatrix43* GetCurrentBoneMatrices();
// The shared table of 256 matrices, all set to identity.
void ResetBoneMatrices();
CMatrix43* SharedBoneMatrices();

// The part a random-part animation plays for a draw r in [0, 100): the first whose running sum
// of weights (heaviest first) exceeds r; -1 when none does.
int PickRandomPart(const CAnimation& animation, float r);
// A look angle's new target seen from its current value: near +-pi the target is taken on the
// same side, so the head turns the short way across the seam.
float UnwrapLookAngle(float current, float target);

// Looks that ended while posing leave their target's reference here; the main thread drops them
// after the batches (a target's last reference must never go on the worker).
void ReleaseEndedLookTargets();

// The animated-object list: objects that play their mesh's random animations on their own.
void AddAnimatedObject(Object* object);
void UpdateAnimatedObjects();
void ClearAnimatedObjects();
void ReleaseAnimatedObjects();
int AnimatedObjectCount();

}  // namespace RZ
