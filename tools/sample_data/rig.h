// The characters' rig: a humanoid skeleton of 30 bones in the layout the engine's 30-bone
// characters use (0 root; 2-4 spine and neck; 29 head; 21-24 and 25-28 the two legs, hip, knee,
// ankle, foot; 8 the left hand), its bind matrices, the skinning of a model to it, poses and
// their conversion to ".anm" tracks.
//
// A pose gives every bone a rotation in the model's axes about its joint (as if its parents were
// at rest), plus a lift and sway of the pelvis; the tracks are the parent-relative matrices that
// the engine chains back to the bind matrices.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/anm_writer.h"
#include "tests/fixtures/msh_writer.h"
#include "tools/sample_data/model.h"

namespace qimdata {

inline constexpr int kBoneCount = 30;
enum Bone : int {
  kRoot = 0,
  kPelvis = 1,
  kSpine = 2,
  kChest = 3,
  kNeck = 4,
  kClavicleL = 5,
  kUpperArmL = 6,
  kForearmL = 7,
  kHandL = 8,
  kClavicleR = 9,
  kUpperArmR = 10,
  kForearmR = 11,
  kHandR = 12,
  kFingersL = 13,
  kThumbL = 14,
  kFingersR = 15,
  kThumbR = 16,
  kPropL = 17,  // a held prop's point in the left hand
  kPropR = 18,
  kBowTie = 19,
  kBelly = 20,
  kHipL = 21,
  kKneeL = 22,
  kAnkleL = 23,
  kFootL = 24,
  kHipR = 25,
  kKneeR = 26,
  kAnkleR = 27,
  kFootR = 28,
  kHead = 29,
};

struct RigBone {
  const char* name;
  int parent;
  Vec3 joint;  // model-space joint position
  Vec3 tail;   // where the bone ends (its segment for skinning)
  Mat43 bind;  // model-space bind matrix (rotation and the joint)
};
// The 30 bones, parents first.
const std::vector<RigBone>& Rig();
// The skeleton block of a mesh.
std::vector<qimtest::MshBone> RigMshBones();
inline constexpr uint32_t kRigSkeletonId = 0x51494D31;  // "1MIQ": shared by every character

// Weights from the distances to the segments of the given bones (the nearest two, smoothly).
SkinFn SegmentSkin(std::vector<int> bones, float softness = 0.04f);

// A pose: a rotation of each bone in model axes about its joint, and the pelvis offset.
struct Pose {
  std::array<Vec3, kBoneCount> euler{};  // radians: about x (roll), y (pitch), z (yaw)
  Vec3 pelvis{0, 0, 0};                  // offset of the pelvis (and all above it)
  Vec3 root{0, 0, 0};                    // offset of the whole body (in-place clips keep it 0)
  float yaw = 0;                         // turn of the whole body about z
};
Pose Blend(const Pose& a, const Pose& b, float t);

// The model-space matrices of a pose (one per bone) and the parent-relative ones the file keeps.
std::array<Mat43, kBoneCount> PoseWorld(const Pose& p);
std::array<Mat43, kBoneCount> PoseLocal(const Pose& p);

// A clip written as keys: `frames` keys 100 ms apart sampled from `pose(t)` with t in [0, 1]
// (for a loop pose(0) must equal pose(1)); root motion and turn over the whole clip.
struct Clip {
  std::string name;
  int frames = 20;
  std::function<Pose(float)> pose;
  Vec3 rootMotion{0, 0, 0};
  float turn = 0;
};
// The ".anm" description of a clip (30 tracks); the largest error of the quantised angles'
// rotations against the pose goes to *maxError when given.
qimtest::AnmFile ClipToAnm(const Clip& clip, float* maxError = nullptr);

// Skinned vertices posed (for previews): position by the weighted bones.
std::vector<Vertex> PoseVertices(const std::vector<Vertex>& vertices, const Pose& p);

}  // namespace qimdata
