// The characters: the presenter "Pip" (a round-headed show host in a teal jacket, orange bow
// tie and white gloves), its hat, and the low shadow body every character casts; with the
// presenter's animations and the shared palette texture.
#include <cmath>
#include <cstdio>
#include <string>

#include "tests/fixtures/inf_writer.h"
#include "tests/fixtures/msh_writer.h"
#include "tools/sample_data/animations.h"
#include "tools/sample_data/canvas.h"
#include "tools/sample_data/characters.h"
#include "tools/sample_data/data_folder.h"
#include "tools/sample_data/model.h"
#include "tools/sample_data/rig.h"

namespace qimdata {

namespace {

constexpr float kPi = 3.14159265358979f;

Mat43 At(Vec3 p) { return Translation(p); }
// The left factor applies first, so the sphere is stretched about its own centre and then moved;
// with the factors the other way round, the offset would be scaled too.
Mat43 Ellipsoid(Vec3 radii, Vec3 centre) { return Scaling(radii) * Translation(centre); }

// The colours of a character's limbs.
struct Outfit {
  // The defaults dress the presenter and the shadow body, which call Arm and Leg without an
  // outfit. The field order matters, because the other figures fill the struct by position.
  int sleeve = kPalTeal, glove = kPalWhite, trousers = kPalNavy, shoes = kPalBrownDark;
};

// Limbs of one side (sign +1 left, -1 right).
void Arm(CModel& m, float sg, bool detail, const Outfit& o = {}) {
  // Coordinates are written for the left side and mirrored by flipping y, so a point given with y
  // = 0.19 lands at -0.19 on the right. The bones must be picked with the same sign, or the limb
  // would follow the other side's motion.
  const auto P = [&](float x, float y, float z) { return Vec3{x, y * sg, z}; };
  const int up = sg > 0 ? kUpperArmL : kUpperArmR;
  const int fore = sg > 0 ? kForearmL : kForearmR, hand = sg > 0 ? kHandL : kHandR;
  const int fingers = sg > 0 ? kFingersL : kFingersR, thumb = sg > 0 ? kThumbL : kThumbR;
  const int seg = detail ? 10 : 6;
  m.Sphere(Paint(o.sleeve, Ellipsoid({0.062f, 0.062f, 0.062f}, P(0, 0.19f, 1.425f)), RigidSkin(up)), detail ? 6 : 4,
           seg);
  // The upper arm stops at z = 1.17 and the forearm starts at 1.16. The radii, 0.052 and 0.045,
  // are far larger than that gap, so the two pieces overlap at the elbow.
  m.Capsule(Paint(o.sleeve, Mat43(), SegmentSkin({up, fore})), P(0, 0.20f, 1.42f), P(0, 0.235f, 1.17f), 0.052f, seg, 2);
  m.Capsule(Paint(o.sleeve, Mat43(), SegmentSkin({up, fore, hand})), P(0, 0.235f, 1.16f), P(0.028f, 0.252f, 0.95f),
            0.045f, seg, 2);
  if (!detail) {
    // The low-detail hand is one ellipsoid tied to the hand bone alone, so finger and thumb motion
    // doesn't show on it.
    m.Sphere(Paint(o.glove, Ellipsoid({0.04f, 0.03f, 0.06f}, P(0.04f, 0.26f, 0.86f)), RigidSkin(hand)), 4, 6);
    return;
  }
  // Cuff and glove.
  m.Cylinder(Paint(o.glove, Frame(P(0.03f, 0.02f, -0.24f), {1, 0, 0}, P(0.026f, 0.25f, 0.955f)), RigidSkin(fore)),
             0.048f, -0.02f, 0.02f, seg, false);
  m.Sphere(Paint(o.glove, Ellipsoid({0.038f, 0.026f, 0.045f}, P(0.038f, 0.258f, 0.885f)),
                 SegmentSkin({fore, hand, fingers})),
           6, 10);
  // The fingers are one capsule, like a mitten, so they bend as a whole; the thumb is a separate
  // piece on its own bone.
  m.Capsule(Paint(o.glove, Mat43(), SegmentSkin({hand, fingers})), P(0.042f, 0.262f, 0.855f), P(0.05f, 0.264f, 0.785f),
            0.024f, 8, 2);
  m.Capsule(Paint(o.glove, Mat43(), RigidSkin(thumb)), P(0.065f, 0.245f, 0.89f), P(0.095f, 0.243f, 0.85f), 0.014f, 6,
            2);
}

void Leg(CModel& m, float sg, bool detail, const Outfit& o = {}) {
  const auto P = [&](float x, float y, float z) { return Vec3{x, y * sg, z}; };
  const int hip = sg > 0 ? kHipL : kHipR, knee = sg > 0 ? kKneeL : kKneeR;
  const int ankle = sg > 0 ? kAnkleL : kAnkleR, foot = sg > 0 ? kFootL : kFootR;
  const int seg = detail ? 10 : 6;
  // The pelvis is among the thigh's bones because the top of the piece, at 0.92 + 0.068 = 0.988,
  // reaches into the hips.
  m.Capsule(Paint(o.trousers, Mat43(), SegmentSkin({kPelvis, hip, knee})), P(0, 0.095f, 0.92f), P(0.02f, 0.11f, 0.52f),
            0.068f, seg, 2);
  m.Capsule(Paint(o.trousers, Mat43(), SegmentSkin({hip, knee, ankle})), P(0.02f, 0.11f, 0.50f), P(0, 0.11f, 0.14f),
            0.056f, seg, 2);
  m.Box(Paint(o.shoes, At(P(0.065f, 0.11f, 0.05f)), SegmentSkin({ankle, foot})), {0.125f, 0.058f, 0.045f},
        detail ? 0.038f : 0.03f, detail ? 2 : 1);
}

// A round friendly head with big eyes, a button nose and a smile, on the head bone.
void Head(CModel& m, int hair) {
  // Each piece of the head is tied rigidly to this one bone, so eyes, brows and mouth keep their
  // places on the skull whatever the pose.
  const SkinFn head = RigidSkin(kHead);
  m.Sphere(Paint(kPalSkin, Ellipsoid({0.13f, 0.125f, 0.135f}, {0.03f, 0, 1.74f}), head), 10, 16);
  // Hair: a cap at the back and the top.
  m.Sphere(Paint(hair, Ellipsoid({0.125f, 0.13f, 0.12f}, {0.0f, 0, 1.778f}), head), 8, 14);
  for (float sg : {1.0f, -1.0f}) {
    // White, pupil and glint are stacked forwards so that each shows in front of the last: their
    // front ends lie at x = 0.166, 0.176 and 0.1795. Moving one means checking the other two.
    m.Sphere(Paint(kPalWhite, Ellipsoid({0.024f, 0.03f, 0.038f}, {0.142f, 0.05f * sg, 1.762f}), head), 6, 10);
    m.Sphere(Paint(kPalBlack, Ellipsoid({0.013f, 0.017f, 0.021f}, {0.163f, 0.048f * sg, 1.760f}), head), 4, 8);
    m.Sphere(Paint(kPalWhite, Ellipsoid({0.004f, 0.006f, 0.006f}, {0.1755f, 0.043f * sg, 1.768f}), head), 3, 6);
    // The tilt takes the sign of the side, so the brows lean in mirror image. It comes before the
    // move and so turns the brow about its own centre.
    m.Box(Paint(kPalBrownDark, RotX(-0.18f * sg) * At({0.148f, 0.052f * sg, 1.818f}), head), {0.012f, 0.022f, 0.006f},
          0.005f, 1);
    // Ears.
    m.Sphere(Paint(kPalSkinShade, Ellipsoid({0.024f, 0.016f, 0.034f}, {0.025f, 0.125f * sg, 1.735f}), head), 5, 8);
    // Cheeks.
    m.Sphere(Paint(kPalPink, Ellipsoid({0.01f, 0.024f, 0.015f}, {0.142f, 0.076f * sg, 1.714f}), head), 4, 8);
  }
  m.Sphere(Paint(kPalSkinShade, Ellipsoid({0.026f, 0.022f, 0.022f}, {0.163f, 0, 1.728f}), head), 5, 8);
  // The smile: an arc extruded a little from the face.
  std::vector<std::array<float, 2>> smile;
  // The angle runs from 1.15 to 1.85 pi, through the bottom of an ellipse. The ends lie at height
  // -0.03 * 0.454 + 0.018 = 0.004 and the middle, at 1.5 pi, at -0.012, so the corners of the
  // mouth turn up.
  for (int i = 0; i <= 8; ++i) {
    const float a = kPi * (1.15f + 0.7f * i / 8.0f);
    smile.push_back({0.04f * std::cos(a), 0.03f * std::sin(a) + 0.018f});
  }
  // The inner arc is walked backwards, so its points carry on from where the outer arc ended.
  for (int i = 8; i >= 0; --i) {
    const float a = kPi * (1.15f + 0.7f * i / 8.0f);
    smile.push_back({0.034f * std::cos(a), 0.022f * std::sin(a) + 0.018f});
  }
  {
    // The outline lies in the face's plane (y across, z up), extruded along x.
    Mat43 face;
    // The rows swap the axes in a cycle, which is a rotation and not a mirroring, so the extruded
    // faces aren't turned inside out.
    face.SetRow(0, {0, 1, 0});
    face.SetRow(1, {0, 0, 1});
    face.SetRow(2, {1, 0, 0});
    // The smile starts just inside the head and ends outside it. At this height the skull's
    // surface is at about x = 0.153 in the middle, and the extrusion runs from 0.147 to 0.159.
    face.SetRow(3, {0.147f, 0, 1.695f});
    CModel::Style s = Paint(kPalCoral, face, head);
    // The crescent is extruded quad by quad (each piece convex).
    for (int i = 0; i < 8; ++i) {
      const std::vector<std::array<float, 2>> piece = {smile[static_cast<size_t>(i)], smile[static_cast<size_t>(i + 1)],
                                                       smile[static_cast<size_t>(16 - i - 1)],
                                                       smile[static_cast<size_t>(16 - i)]};
      m.Extrude(s, piece, 0.0f, 0.012f);
    }
  }
}

CModel BuildHeroModel() {
  CModel m;
  Head(m, kPalBrownDark);
  // Neck, body and jacket.
  m.Capsule(Paint(kPalSkin, Mat43(), SegmentSkin({kChest, kNeck, kHead})), {0.012f, 0, 1.47f}, {0.03f, 0, 1.62f}, 0.05f,
            10, 2);
  m.Box(Paint(kPalTeal, At({0, 0, 1.28f}), SegmentSkin({kPelvis, kSpine, kChest})), {0.12f, 0.18f, 0.21f}, 0.09f, 3);
  m.Box(Paint(kPalWhite, At({0.09f, 0, 1.39f}), SegmentSkin({kSpine, kChest})), {0.04f, 0.055f, 0.09f}, 0.03f, 2);
  // The buttons go down the front from z = 1.24 through 1.165 to 1.09; the lowest is near the
  // waist, which is why the pelvis is among the bones.
  for (int i = 0; i < 3; ++i)
    m.Sphere(Paint(kPalGold, Ellipsoid({0.012f, 0.012f, 0.012f}, {0.122f, 0, 1.24f - 0.075f * i}),
                   SegmentSkin({kSpine, kChest, kPelvis})),
             4, 8);
  {
    // The axes are those of the smile: an outline's first coordinate goes across, its second goes
    // up, and the extrusion comes forward along x.
    Mat43 side;
    side.SetRow(0, {0, 1, 0});
    side.SetRow(1, {0, 0, 1});
    side.SetRow(2, {1, 0, 0});
    for (float sg : {1.0f, -1.0f}) {
      side.SetRow(3, {0.123f, 0, 1.455f});
      const std::vector<std::array<float, 2>> wing = {
          {0.0f, 0.0f}, {0.05f * sg, -0.028f}, {0.058f * sg, 0.0f}, {0.05f * sg, 0.028f}};
      std::vector<std::array<float, 2>> ccw = wing;
      // Mirroring the wing reverses the direction its outline turns. Swapping the second and
      // fourth points restores it: for sg = -1 the order becomes (0, 0), (-0.05, 0.028), (-0.058,
      // 0), (-0.05, -0.028), counter-clockwise like the left wing.
      if (sg < 0) std::swap(ccw[1], ccw[3]);
      m.Extrude(Paint(kPalOrange, side, RigidSkin(kBowTie)), ccw, 0.0f, 0.022f);
    }
    // The knot covers the point where the wings meet. It reaches x = 0.153, a little in front of
    // the wings' 0.145.
    m.Sphere(Paint(kPalOrange, Ellipsoid({0.016f, 0.018f, 0.016f}, {0.137f, 0, 1.455f}), RigidSkin(kBowTie)), 4, 8);
  }
  // Trousers.
  m.Box(Paint(kPalNavy, At({0, 0, 0.98f}), SegmentSkin({kPelvis, kHipL, kHipR, kSpine})), {0.105f, 0.165f, 0.095f},
        0.07f, 2);
  for (float sg : {1.0f, -1.0f}) {
    Arm(m, sg, true);
    Leg(m, sg, true);
  }
  return m;
}

// Built from the same limbs as the other figures but at low detail, with one capsule for the whole
// trunk, and skinned to the same bones so that it can follow a character's pose.
CModel BuildShadowModel() {
  CModel m;
  m.Sphere(Paint(kPalBlack, Ellipsoid({0.11f, 0.11f, 0.12f}, {0.03f, 0, 1.74f}), RigidSkin(kHead)), 4, 8);
  m.Capsule(Paint(kPalBlack, Mat43(), SegmentSkin({kPelvis, kSpine, kChest})), {0, 0, 1.02f}, {0, 0, 1.42f}, 0.15f, 8,
            1);
  for (float sg : {1.0f, -1.0f}) {
    Arm(m, sg, false);
    Leg(m, sg, false);
  }
  return m;
}

// The scenes' stand-in figure: a wooden artist's mannequin with ball joints and an egg head.
CModel BuildWoodenModel() {
  CModel m;
  // One colour for all four parts makes the limbs plain wood; the contrast comes from the brown
  // neck, waist and joint balls.
  const Outfit wood{kPalWood, kPalWood, kPalWood, kPalWood};
  m.Sphere(Paint(kPalWood, Ellipsoid({0.1f, 0.095f, 0.13f}, {0.03f, 0, 1.74f}), RigidSkin(kHead)), 8, 12);
  m.Capsule(Paint(kPalBrown, Mat43(), SegmentSkin({kChest, kNeck, kHead})), {0.012f, 0, 1.47f}, {0.03f, 0, 1.62f},
            0.035f, 8, 2);
  m.Box(Paint(kPalWood, At({0, 0, 1.33f}), SegmentSkin({kSpine, kChest})), {0.1f, 0.16f, 0.13f}, 0.09f, 2);
  m.Sphere(Paint(kPalBrown, Ellipsoid({0.08f, 0.08f, 0.08f}, {0, 0, 1.14f}), SegmentSkin({kPelvis, kSpine})), 6, 10);
  m.Box(Paint(kPalWood, At({0, 0, 0.99f}), SegmentSkin({kPelvis, kHipL, kHipR})), {0.09f, 0.15f, 0.08f}, 0.07f, 2);
  for (float sg : {1.0f, -1.0f}) {
    Arm(m, sg, false, wood);
    Leg(m, sg, false, wood);
    // Takes a left-side position and mirrors it, as P does in Arm and Leg. It doesn't mirror the
    // bones, so the caller has to choose them by side.
    const auto joint = [&](Vec3 p, std::vector<int> bones) {
      m.Sphere(Paint(kPalBrown, Ellipsoid({0.05f, 0.05f, 0.05f}, {p.x, p.y * sg, p.z}), SegmentSkin(std::move(bones))),
               5, 8);
    };
    joint({0, 0.235f, 1.16f}, {sg > 0 ? kUpperArmL : kUpperArmR, sg > 0 ? kForearmL : kForearmR});
    joint({0.02f, 0.11f, 0.51f}, {sg > 0 ? kHipL : kHipR, sg > 0 ? kKneeL : kKneeR});
  }
  return m;
}

// The scenes' second figure: a cheerful deckhand in a white shirt, a coral scarf, navy
// trousers and a yellow cap.
CModel BuildDeckhandModel() {
  CModel m;
  Head(m, kPalOrange);
  // The second colour is the glove's, so giving it the skin colour leaves the deckhand with bare
  // hands.
  const Outfit o{kPalWhite, kPalSkin, kPalNavy, kPalBlack};
  // The profile starts and ends at radius 0, which closes the turned shape at both ends.
  m.Lathe(Paint(kPalYellow, RotY(-0.1f) * At({0.02f, 0, 1.8f}), RigidSkin(kHead)),
          {{0.0f, 0.0f}, {0.125f, 0.0f}, {0.128f, 0.03f}, {0.11f, 0.07f}, {0.0f, 0.085f}}, 16);
  m.Box(Paint(kPalYellow, At({0.15f, 0, 1.805f}), RigidSkin(kHead)), {0.06f, 0.08f, 0.008f}, 0.006f, 1);
  m.Capsule(Paint(kPalSkin, Mat43(), SegmentSkin({kChest, kNeck, kHead})), {0.012f, 0, 1.47f}, {0.03f, 0, 1.62f}, 0.05f,
            10, 2);
  m.Lathe(Paint(kPalCoral, At({0.01f, 0, 1.47f}), SegmentSkin({kChest, kNeck})),
          {{0.0f, -0.03f}, {0.085f, -0.03f}, {0.095f, 0.0f}, {0.08f, 0.03f}, {0.0f, 0.03f}}, 14);
  m.Box(Paint(kPalWhite, At({0, 0, 1.28f}), SegmentSkin({kPelvis, kSpine, kChest})), {0.12f, 0.175f, 0.2f}, 0.09f, 3);
  // The stripes sit at z = 1.16, 1.26 and 1.36. They are 0.003 larger than the shirt in x and y,
  // so they stand out from the cloth and don't share a surface with it.
  for (int i = 0; i < 3; ++i)
    m.Box(Paint(kPalNavy, At({0, 0, 1.16f + 0.1f * i}), SegmentSkin({kPelvis, kSpine, kChest})),
          {0.123f, 0.178f, 0.012f}, 0.01f, 1);
  m.Box(Paint(kPalNavy, At({0, 0, 0.98f}), SegmentSkin({kPelvis, kHipL, kHipR, kSpine})), {0.105f, 0.165f, 0.095f},
        0.07f, 2);
  for (float sg : {1.0f, -1.0f}) {
    Arm(m, sg, true, o);
    Leg(m, sg, true, o);
  }
  return m;
}

CModel BuildHatModel() {
  // A round yellow hat with a coral band, sitting on the head in the bind pose.
  CModel m;
  // The same position is written as the "hat" point in PresenterPoints, so change both together.
  // The vertices stay in the head's bind-pose place, not around the origin, and the preview's head
  // transform relies on that.
  const Vec3 c{0.022f, 0, 1.838f};
  const Mat43 place = RotY(-0.08f) * At(c);
  m.Lathe(Paint(kPalYellow, place),
          {{0.0f, -0.012f}, {0.18f, -0.012f}, {0.192f, 0.0f}, {0.18f, 0.012f}, {0.115f, 0.014f}, {0.0f, 0.014f}}, 20);
  // The band is an open strip. Its lower edge, at height 0, is hidden inside the brim, whose top
  // is at about 0.014.
  m.Lathe(Paint(kPalCoral, place), {{0.112f, 0.0f}, {0.114f, 0.05f}}, 20);
  // The crown starts at height 0.049, just below the band's upper edge at 0.05, and at a smaller
  // radius, 0.11 against 0.114, so no gap opens between them.
  m.Lathe(Paint(kPalYellow, place), {{0.11f, 0.049f}, {0.108f, 0.11f}, {0.098f, 0.13f}, {0.0f, 0.136f}}, 20);
  return m;
}

// Packs a whole figure into one group with one palette material. The skeleton id and bone table
// come from the shared rig, whose bone indices the skins above use, so the figures all have the
// same skeleton.
qimtest::MshFileDesc SkinnedMesh(const CModel& m) {
  qimtest::MshFileDesc d;
  d.textures = {kPaletteTexture};
  d.materials = {qimtest::MshMaterial::Textured(0)};
  qimtest::MshSubObject s;
  s.groups.push_back(m.ToGroup(0, true, 2));
  d.subObjects.push_back(s);
  d.skeletonId = kRigSkeletonId;
  d.bones = RigMshBones();
  return d;
}

// The presenter's attachment points in its bind pose: the head, the eye point it looks from,
// the hat's seat, the hands' holding points, the feet and the chest.
std::string PresenterPoints() {
  std::vector<qimtest::InfPoint> points;
  const auto add = [&](const char* name, const Mat43& m) {
    qimtest::InfPoint p;
    p.name = name;
    const qimtest::MshMatrix mm = m.ToMsh();
    std::copy(mm.begin(), mm.end(), p.matrix.begin());
    points.push_back(p);
  };
  const std::vector<RigBone>& rig = Rig();
  add("head", rig[kHead].bind);
  // This point and the hat's are fixed numbers, unlike the others, which are read from the rig.
  // The eye point lies midway between the eyes, at their height and just in front of the whites,
  // so it must be moved by hand if the face changes.
  add("look_at", Translation({0.172f, 0, 1.762f}));
  add("hat", Translation({0.022f, 0, 1.838f}));
  add("hand_l", rig[kPropL].bind);
  add("hand_r", rig[kPropR].bind);
  add("foot_l", rig[kFootL].bind);
  add("foot_r", rig[kFootR].bind);
  add("chest", rig[kChest].bind);
  return qimtest::WriteInfFile({qimtest::InfChunk(12, qimtest::InfNamedPointsPayload(points))});
}

}  // namespace

qimtest::MshFileDesc StaticMesh(const std::vector<const CModel*>& models) {
  qimtest::MshFileDesc d;
  d.textures = {kPaletteTexture};
  d.materials = {qimtest::MshMaterial::Textured(0)};
  qimtest::MshSubObject s;
  // Each pointer is dereferenced, so none may be null. An empty list gives a sub-object without
  // groups.
  for (const CModel* m : models) s.groups.push_back(m->ToGroup(0, false));
  d.subObjects.push_back(s);
  return d;
}

namespace {
// Empty means that no pictures are drawn. It has to be set before the writers run, since
// WriteCharacters reads it on each call.
std::string g_meshPreviewFolder;
}

void SetMeshPreviewFolder(const std::string& pngFolder) { g_meshPreviewFolder = pngFolder; }
const std::string& MeshPreviewFolder() { return g_meshPreviewFolder; }

bool WriteCharacters(CDataFolder& out) {
  const std::string& previewFolder = g_meshPreviewFolder;
  bool ok = out.Write(std::string("Data\\Textures\\") + kPaletteTexture, ToDds(PalettePixels(), 256, 256, Store::kArgb),
                      "characters and props: their colours");
  const CModel hero = BuildHeroModel(), shadow = BuildShadowModel(), hat = BuildHatModel();
  // The write stands before "&& ok" so that it still runs after an earlier failure; the other way
  // round, the first failure would skip the files that follow.
  ok = out.Write("Data\\Meshes\\hero.msh", qimtest::WriteMshFile(SkinnedMesh(hero))) && ok;
  ok = out.Write("Data\\Meshes\\shadowman.msh", qimtest::WriteMshFile(SkinnedMesh(shadow))) && ok;
  const CModel wooden = BuildWoodenModel(), deckhand = BuildDeckhandModel();
  ok = out.Write("Data\\Meshes\\woodenman.msh", qimtest::WriteMshFile(SkinnedMesh(wooden)),
                 "scenes: the figure of an actor without a mesh name") &&
       ok;
  ok = out.Write("Data\\Meshes\\marine.msh", qimtest::WriteMshFile(SkinnedMesh(deckhand)),
                 "scenes: the figure of a prop or actor named without a mesh file") &&
       ok;
  ok = out.Write("Data\\Meshes\\hat.msh", qimtest::WriteMshFile(StaticMesh({&hat}))) && ok;
  ok = out.Write("Data\\Meshes\\ExtraInfo\\hero.inf", PresenterPoints(), "the presenter: its attachment points") && ok;
  for (const AnimationInfo& a : CharacterAnimations()) {
    float error = 0;
    const qimtest::AnmFile file = ClipToAnm(a.clip, &error);
    // A clip whose error is over the limit is still written, but the step reports failure.
    if (error > 0.002f) {
      std::fprintf(stderr, "qim-sample-data: %s: keys off their poses by %g\n", a.clip.name.c_str(), error);
      ok = false;
    }
    ok = out.Write("Data\\Animations\\" + a.clip.name, qimtest::WriteAnm(file).bytes, a.user) && ok;
  }
  if (!previewFolder.empty()) {
    // The presenter in its main poses, with the hat, from the front and its right.
    for (const char* name : {"bind", "idle_male.anm", "wave.anm", "cheer.anm", "run_action_sprint.anm",
                             "reach_high_l.anm", "lean_wall.anm", "disappointed.anm"}) {
      // Stays at its default when no clip has the name, which is how "bind" gets its picture.
      Pose pose;
      float t = 0.5f;
      for (const AnimationInfo& a : CharacterAnimations())
        if (a.clip.name == name) {
          pose = a.clip.pose(a.loops ? 0.25f : t);
        }
      std::vector<Vertex> v = PoseVertices(hero.Vertices(), pose);
      std::vector<uint16_t> tri = hero.Triangles();
      // The hat follows the head.
      const Mat43 headMove = Inverse(Rig()[kHead].bind) * PoseWorld(pose)[kHead];
      // The hat's vertices are appended to the body's, so its indices are shifted by the body's
      // count: with 3000 body vertices, triangle 0, 1, 2 becomes 3000, 3001, 3002. Indices are 16
      // bits wide, so both together must fit in 65536 vertices.
      const uint16_t base = static_cast<uint16_t>(v.size());
      for (Vertex h : hat.Vertices()) {
        h.p = headMove.Point(h.p);
        h.n = headMove.Vector(h.n);
        v.push_back(h);
      }
      for (uint16_t i : hat.Triangles()) tri.push_back(static_cast<uint16_t>(base + i));
      std::string file = name;
      // "wave.anm" gives "hero_wave.png". "bind" has no dot, so find returns npos and substr keeps
      // the whole name.
      file = file.substr(0, file.find('.'));
      RenderPreview(previewFolder + "/hero_" + file + ".png", v, tri);
    }
    RenderPreview(previewFolder + "/shadowman.png", shadow.Vertices(), shadow.Triangles());
    RenderPreview(previewFolder + "/woodenman.png", PoseVertices(wooden.Vertices(), StandingPose()),
                  wooden.Triangles());
    RenderPreview(previewFolder + "/marine.png", PoseVertices(deckhand.Vertices(), StandingPose()),
                  deckhand.Triangles());
  }
  return ok;
}

}  // namespace qimdata
