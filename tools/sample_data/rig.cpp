/*
 * Holds a fixed two-legged skeleton in its rest pose and computes from it skin weights, posed bone
 * matrices and quantised animation tracks. The bone table is built on first use and then shared
 * read-only, indexed by bone number. A Pose goes through PoseLocal to parent-relative matrices;
 * ClipToAnm samples those over a clip, while PoseWorld chains them down the hierarchy so that
 * PoseVertices can deform a mesh. Matrices act on row vectors, so the leftmost factor of a product
 * applies first.
 */
#include "tools/sample_data/rig.h"

#include <algorithm>
#include <cmath>

namespace qimdata {

namespace {

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};

// Expects a pure rotation in the upper three rows and ignores the translation row. The branches
// choose a component of at least about one half to divide by, which keeps s at 2 or more; a single
// formula would divide by almost zero for turns near 180 degrees.
Quat ToQuat(const Mat43& m) {
  // Row-vector rotation: the transpose of the column form.
  const float m00 = m.m[0][0], m11 = m.m[1][1], m22 = m.m[2][2];
  Quat q;
  const float tr = m00 + m11 + m22;
  if (tr > 0) {
    const float s = std::sqrt(tr + 1.0f) * 2;
    q.w = 0.25f * s;
    q.x = (m.m[1][2] - m.m[2][1]) / s;
    q.y = (m.m[2][0] - m.m[0][2]) / s;
    q.z = (m.m[0][1] - m.m[1][0]) / s;
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q.w = (m.m[1][2] - m.m[2][1]) / s;
    q.x = 0.25f * s;
    q.y = (m.m[1][0] + m.m[0][1]) / s;
    q.z = (m.m[2][0] + m.m[0][2]) / s;
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q.w = (m.m[2][0] - m.m[0][2]) / s;
    q.x = (m.m[1][0] + m.m[0][1]) / s;
    q.y = 0.25f * s;
    q.z = (m.m[2][1] + m.m[1][2]) / s;
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q.w = (m.m[0][1] - m.m[1][0]) / s;
    q.x = (m.m[2][0] + m.m[0][2]) / s;
    q.y = (m.m[2][1] + m.m[1][2]) / s;
    q.z = 0.25f * s;
  }
  return q;
}

// Normalises first, so callers may pass a quaternion of any length except zero.
Mat43 FromQuat(Quat q) {
  const float l = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  q.x /= l, q.y /= l, q.z /= l, q.w /= l;
  Mat43 m;
  m.m[0][0] = 1 - 2 * (q.y * q.y + q.z * q.z);
  m.m[0][1] = 2 * (q.x * q.y + q.z * q.w);
  m.m[0][2] = 2 * (q.x * q.z - q.y * q.w);
  m.m[1][0] = 2 * (q.x * q.y - q.z * q.w);
  m.m[1][1] = 1 - 2 * (q.x * q.x + q.z * q.z);
  m.m[1][2] = 2 * (q.y * q.z + q.x * q.w);
  m.m[2][0] = 2 * (q.x * q.z + q.y * q.w);
  m.m[2][1] = 2 * (q.y * q.z - q.x * q.w);
  m.m[2][2] = 1 - 2 * (q.x * q.x + q.y * q.y);
  return m;
}

// For the head's frame in BuildRig the trace is 0, so ToQuat takes its last branch and gives w =
// 0.5, a 120 degree turn. Adding 1 makes w 1.5, which normalises to 0.866, the cosine of 30
// degrees: a 60 degree turn about the same axis.
Mat43 HalfRotation(const Mat43& r) {
  Quat q = ToQuat(r);
  // Half the angle: normalise (q + identity).
  q.w += 1.0f;
  return FromQuat(q);
}

Mat43 RotationOf(const Mat43& m) {
  Mat43 r = m;
  r.SetRow(3, {0, 0, 0});
  return r;
}
// Copies only the 3x3 part. For a pure rotation the transpose is the inverse, which is how
// PoseLocal uses it.
Mat43 Transposed(const Mat43& m) {
  Mat43 t;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) t.m[r][c] = m.m[c][r];
  return t;
}

Vec3 Mirror(Vec3 v) { return {v.x, -v.y, v.z}; }

// Joints and tails are rest-pose positions in model space, not offsets from the parent: z is up, x
// forward and the left side has positive y.
std::vector<RigBone> BuildRig() {
  std::vector<RigBone> b(kBoneCount);
  // Gives the bone an unrotated bind frame at its joint. The rotated frames further down overwrite
  // it, so they have to come after the bone's set call.
  const auto set = [&](int i, const char* name, int parent, Vec3 joint, Vec3 tail) {
    b[static_cast<size_t>(i)] = {name, parent, joint, tail, Translation(joint)};
  };
  set(kRoot, "root", -1, {0, 0, 0}, {0, 0, 0.9f});
  set(kPelvis, "pelvis", kRoot, {0, 0, 0.96f}, {0, 0, 1.06f});
  set(kSpine, "spine", kPelvis, {0, 0, 1.06f}, {0, 0, 1.26f});
  set(kChest, "chest", kSpine, {0, 0, 1.26f}, {0, 0, 1.47f});
  set(kNeck, "neck", kChest, {0.012f, 0, 1.50f}, {0.0363f, 0, 1.6381f});
  struct Side {
    int clavicle, upper, fore, hand, fingers, thumb, prop;
    const char* names[7];
    float sign;
  };
  const Side sides[2] = {
      {kClavicleL,
       kUpperArmL,
       kForearmL,
       kHandL,
       kFingersL,
       kThumbL,
       kPropL,
       {"clavicle_l", "upper_arm_l", "forearm_l", "hand_l", "fingers_l", "thumb_l", "prop_l"},
       1.0f},
      {kClavicleR,
       kUpperArmR,
       kForearmR,
       kHandR,
       kFingersR,
       kThumbR,
       kPropR,
       {"clavicle_r", "upper_arm_r", "forearm_r", "hand_r", "fingers_r", "thumb_r", "prop_r"},
       -1.0f},
  };
  for (const Side& s : sides) {
    // Mirrors the left side's numbers by the sign of y: the upper arm's joint at y = 0.20 becomes
    // -0.20 on the right.
    const auto p = [&](float x, float y, float z) { return Vec3{x, y * s.sign, z}; };
    set(s.clavicle, s.names[0], kChest, p(0, 0.04f, 1.44f), p(0, 0.20f, 1.43f));
    set(s.upper, s.names[1], s.clavicle, p(0, 0.20f, 1.43f), p(0, 0.235f, 1.16f));
    set(s.fore, s.names[2], s.upper, p(0, 0.235f, 1.16f), p(0.03f, 0.255f, 0.92f));
    set(s.hand, s.names[3], s.fore, p(0.03f, 0.255f, 0.92f), p(0.04f, 0.265f, 0.85f));
    set(s.fingers, s.names[4], s.hand, p(0.04f, 0.265f, 0.85f), p(0.05f, 0.265f, 0.77f));
    set(s.thumb, s.names[5], s.hand, p(0.07f, 0.245f, 0.89f), p(0.10f, 0.245f, 0.84f));
    set(s.prop, s.names[6], s.hand, p(0.05f, 0.26f, 0.83f), p(0.05f, 0.26f, 0.80f));
  }
  set(kBowTie, "bow_tie", kChest, {0.115f, 0, 1.455f}, {0.13f, 0, 1.455f});
  set(kBelly, "belly", kSpine, {0.09f, 0, 1.12f}, {0.12f, 0, 1.12f});
  const int legs[2][4] = {{kHipL, kKneeL, kAnkleL, kFootL}, {kHipR, kKneeR, kAnkleR, kFootR}};
  const char* legNames[2][4] = {{"thigh_l", "shin_l", "ankle_l", "toes_l"}, {"thigh_r", "shin_r", "ankle_r", "toes_r"}};
  for (int side = 0; side < 2; ++side) {
    const float sg = side == 0 ? 1.0f : -1.0f;
    set(legs[side][0], legNames[side][0], kPelvis, {0, 0.10f * sg, 0.93f}, {0.02f, 0.11f * sg, 0.51f});
    set(legs[side][1], legNames[side][1], legs[side][0], {0.02f, 0.11f * sg, 0.51f}, {0, 0.11f * sg, 0.10f});
    set(legs[side][2], legNames[side][2], legs[side][1], {0, 0.11f * sg, 0.10f}, {0.12f, 0.11f * sg, 0.035f});
    set(legs[side][3], legNames[side][3], legs[side][2], {0.12f, 0.11f * sg, 0.035f}, {0.21f, 0.11f * sg, 0.03f});
  }
  set(kHead, "head", kNeck, {0.0363f, 0, 1.6381f}, {0.03f, 0, 1.84f});
  // The head's frame: its first axis up, its second backwards (the layout the hat is placed by).
  Mat43 head;
  head.SetRow(0, {0, 0, 1});
  head.SetRow(1, {-1, 0, 0});
  head.SetRow(2, {0, -1, 0});
  head.SetRow(3, {0.0363f, 0, 1.6381f});
  b[kHead].bind = head;
  // The spine, chest and neck share the head's frame (first axis up the body, second backwards):
  // the look-at turns them by a share of the head's own angles, which only turns the body about
  // its upright when their axes are the head's. The pelvis and the bones hung from the chest and
  // spine turn half way, so that no link is a quarter turn about the second axis (where three
  // angles lose one).
  const Mat43 upright = RotationOf(head), half = HalfRotation(upright);
  for (int i : {kSpine, kChest, kNeck}) {
    b[static_cast<size_t>(i)].bind = upright;
    // The shared rotation carries no translation, so the joint has to be put back or the bone
    // would sit at the origin.
    b[static_cast<size_t>(i)].bind.SetRow(3, b[static_cast<size_t>(i)].joint);
  }
  for (int i : {kPelvis, kBelly, kBowTie, kClavicleL, kClavicleR}) {
    b[static_cast<size_t>(i)].bind = half;
    b[static_cast<size_t>(i)].bind.SetRow(3, b[static_cast<size_t>(i)].joint);
  }
  (void)Mirror;
  return b;
}

// Distance from p to the segment, not to the infinite line: t is clamped to the ends. For a
// segment from the origin to z = 0.9, the point (0.3, 0, 1.3) is measured from the top end, giving
// 0.5. A segment of zero length counts as the point a.
float SegmentDistance(Vec3 p, Vec3 a, Vec3 b) {
  const Vec3 d = b - a;
  const float l2 = Dot(d, d);
  const float t = l2 > 0 ? std::clamp(Dot(p - a, d) / l2, 0.0f, 1.0f) : 0.0f;
  return Length(p - (a + d * t));
}

}  // namespace

const std::vector<RigBone>& Rig() {
  static const std::vector<RigBone> rig = BuildRig();
  return rig;
}

// Keeps the table's order, because the parent numbers and the bone numbers in vertex skins are
// indices into this list.
std::vector<qimtest::MshBone> RigMshBones() {
  std::vector<qimtest::MshBone> out;
  for (const RigBone& b : Rig()) out.push_back({b.name, b.parent, b.bind.ToMsh()});
  return out;
}

// The returned function owns its copy of the bone list, so it may outlive the caller's. The list
// must hold at least one bone, and softness must be above zero if a point can lie on a bone's
// segment, since the weight divides by the distance plus softness. A larger softness spreads the
// blend more widely.
SkinFn SegmentSkin(std::vector<int> bones, float softness) {
  return [bones = std::move(bones), softness](Vec3 p) {
    Skin s;
    if (bones.size() == 1) {
      s.bones[0] = static_cast<uint8_t>(bones[0]);
      return s;
    }
    std::vector<std::pair<float, int>> w;
    for (int b : bones) {
      const RigBone& rb = Rig()[static_cast<size_t>(b)];
      const float d = SegmentDistance(p, rb.joint, rb.tail) + softness;
      // The fourth power makes the nearer bone dominate quickly. Distances of 0.01 and 0.03 with a
      // softness of 0.01 become 0.02 and 0.04, a ratio of 16 to 1, so the weights are about 0.94
      // and 0.06.
      w.push_back({1.0f / (d * d * d * d), b});
    }
    std::sort(w.begin(), w.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    // Only the two nearest bones count, and their weights are scaled to sum to 1.
    const float total = w[0].first + w[1].first;
    const float w0 = w[0].first / total;
    s.bones[0] = static_cast<uint8_t>(w[0].second);
    // The cut is reached when the second bone's softened distance is about 2.4 times the first's.
    // The weights then keep Skin's defaults, as in the single-bone case.
    if (w0 > 0.97f) return s;  // rigid: transformed by one bone
    s.bones[1] = static_cast<uint8_t>(w[1].second);
    s.weights[0] = w0;
    s.weights[1] = 1.0f - w0;
    return s;
  };
}

// Interpolates linearly without clamping t; 0 gives a and 1 gives b. Angles are not wrapped: a yaw
// going from 3 to -3 radians passes through 0, not the short way through pi.
Pose Blend(const Pose& a, const Pose& b, float t) {
  Pose p;
  for (int i = 0; i < kBoneCount; ++i) p.euler[i] = a.euler[i] + (b.euler[i] - a.euler[i]) * t;
  p.pelvis = a.pelvis + (b.pelvis - a.pelvis) * t;
  p.root = a.root + (b.root - a.root) * t;
  p.yaw = a.yaw + (b.yaw - a.yaw) * t;
  return p;
}

std::array<Mat43, kBoneCount> PoseLocal(const Pose& p) {
  std::array<Mat43, kBoneCount> local;
  const std::vector<RigBone>& rig = Rig();
  for (int i = 0; i < kBoneCount; ++i) {
    const RigBone& b = rig[static_cast<size_t>(i)];
    const Vec3 e = p.euler[static_cast<size_t>(i)];
    const Mat43 d = Euler(e.x, e.y, e.z);
    if (b.parent < 0) {
      // The root turns by its own angles, then by the yaw, and is moved last, so p.root is in
      // world axes and is not turned by the yaw.
      local[i] = d * RotZ(p.yaw) * Translation(b.joint + p.root);
      continue;
    }
    // The bone's rest placement relative to its parent, from the two model-space bind frames.
    const Mat43 rest = b.bind * Inverse(rig[static_cast<size_t>(b.parent)].bind);
    const Mat43 rb = RotationOf(b.bind);
    // Carries the turn from model axes into the bone's own, so a pose's angles mean the same
    // directions whatever the bind frame. The turn comes before rest and has no translation, so
    // the joint keeps its offset from the parent.
    local[i] = rb * d * Transposed(rb) * rest;
    // The shift is in the root's axes and therefore follows the yaw. The pelvis rests 0.96 above
    // the root, so a z shift of -0.1 puts it at 0.86.
    if (i == kPelvis) local[i].SetRow(3, local[i].Row(3) + p.pelvis);
  }
  return local;
}

std::array<Mat43, kBoneCount> PoseWorld(const Pose& p) {
  std::array<Mat43, kBoneCount> local = PoseLocal(p), world;
  for (int i = 0; i < kBoneCount; ++i) {
    const int parent = Rig()[static_cast<size_t>(i)].parent;
    // Reads the parent's finished world matrix, so a parent must have a lower bone number than its
    // children.
    world[i] = parent < 0 ? local[i] : local[i] * world[static_cast<size_t>(parent)];
  }
  return world;
}

// The clip needs at least one frame, since frame 0 is the reference for the translations, and the
// count must fit 16 bits. If maxError is not null it receives the largest difference in a rotation
// matrix entry after the round trip through angle words; translations are not measured.
qimtest::AnmFile ClipToAnm(const Clip& clip, float* maxError) {
  qimtest::AnmFile file;
  file.version = 12;
  file.frameCount = static_cast<uint16_t>(clip.frames);
  qimtest::AnmPart part;
  part.frameCount = clip.frames;
  part.range = 10.0f;
  part.rootMotion[0] = clip.rootMotion.x;
  part.rootMotion[1] = clip.rootMotion.y;
  part.rootMotion[2] = clip.rootMotion.z;
  part.turn = clip.turn;
  part.tracks.resize(kBoneCount);
  for (int i = 0; i < kBoneCount; ++i) {
    const int parent = Rig()[static_cast<size_t>(i)].parent;
    // 255 marks a bone without a parent, as the field is a single unsigned byte.
    part.parents.push_back(static_cast<uint8_t>(parent < 0 ? 255 : parent));
  }
  std::vector<std::array<Mat43, kBoneCount>> frames;
  for (int j = 0; j < clip.frames; ++j) {
    // Samples both ends of the clip: 31 frames step by 1/30 from 0 to 1. A single frame takes t =
    // 0, avoiding a division by zero.
    const float t = clip.frames > 1 ? static_cast<float>(j) / static_cast<float>(clip.frames - 1) : 0.0f;
    frames.push_back(PoseLocal(clip.pose(t)));
  }
  float worst = 0;
  for (int i = 0; i < kBoneCount; ++i) {
    qimtest::AnmTrack& track = part.tracks[static_cast<size_t>(i)];
    // A translation that stays within 0.00001 of frame 0 on all axes is stored once instead of per
    // frame.
    bool constant = true;
    for (int j = 1; j < clip.frames && constant; ++j)
      for (int c = 0; c < 3; ++c)
        if (std::fabs(frames[static_cast<size_t>(j)][i].m[3][c] - frames[0][i].m[3][c]) > 1e-5f) constant = false;
    track.constant = constant;
    for (int c = 0; c < 3; ++c) {
      track.angles[c].runBit = 0x8000;
      track.translations[c].runBit = 0x8000;
      track.constantTranslation[c] = frames[0][i].m[3][c];
    }
    for (int j = 0; j < clip.frames; ++j) {
      const Mat43& m = frames[static_cast<size_t>(j)][i];
      const Vec3 a = EulerAngles(m);
      const float angles[3] = {a.x, a.y, a.z};
      float back[3];
      for (int c = 0; c < 3; ++c) {
        const uint16_t w = qimtest::AnmAngleWord(angles[c]);
        track.angles[c].values.push_back(w);
        // Turns the stored word back into radians to measure the loss. One step is pi/32768, about
        // 0.0001 radians, and word 32768 comes back as about -0.00005.
        back[c] = static_cast<float>(((w - 0.5) / 32768.0 - 1.0) * 3.14159265358979);
        // The scale of 10 has to match part.range above.
        if (!constant) track.translations[c].values.push_back(qimtest::AnmScaledWord(m.m[3][c], 10.0f));
      }
      const Mat43 r = Euler(back[0], back[1], back[2]);
      for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::fabs(r.m[row][c] - m.m[row][c]));
    }
  }
  if (maxError != nullptr) *maxError = worst;
  file.parts.push_back(std::move(part));
  return file;
}

std::vector<Vertex> PoseVertices(const std::vector<Vertex>& vertices, const Pose& p) {
  const std::array<Mat43, kBoneCount> world = PoseWorld(p);
  std::array<Mat43, kBoneCount> skin;
  // Undoes the bind frame, then applies the posed one, taking a rest-pose point straight to its
  // posed place.
  for (int i = 0; i < kBoneCount; ++i) skin[i] = Inverse(Rig()[static_cast<size_t>(i)].bind) * world[i];
  std::vector<Vertex> out = vertices;
  for (Vertex& v : out) {
    Vec3 q{0, 0, 0};
    for (int k = 0; k < 4; ++k)
      if (v.skin.weights[k] > 0) q = q + skin[v.skin.bones[k]].Point(v.p) * v.skin.weights[k];
    // The normal follows the first bone alone, which SegmentSkin makes the nearest one.
    v.n = skin[v.skin.bones[0]].Vector(v.n);
    v.p = q;
  }
  return out;
}

}  // namespace qimdata
