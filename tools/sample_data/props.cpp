// The props and sets: the intro's television and room, the tutorial's hand and webcam, the
// games' pieces (heart, skull, ball, sun), RunningMan's track tile and flag. Props that a game
// looks at through a camera at -y face -y; all stand on or are centred at their origin as the
// game places them.
#include <algorithm>
#include <cmath>
#include <string>

#include "tests/fixtures/anm_writer.h"
#include "tests/fixtures/msh_writer.h"
#include "tools/sample_data/canvas.h"
#include "tools/sample_data/characters.h"
#include "tools/sample_data/data_folder.h"
#include "tools/sample_data/model.h"

namespace qimdata {

namespace {

constexpr float kPi = 3.14159265358979f;

Mat43 At(Vec3 p) { return Translation(p); }
Mat43 Ellipsoid(Vec3 radii, Vec3 centre) { return Scaling(radii) * Translation(centre); }
// A frame whose local x, y, z are the world's x, z, -y: outlines drawn in x/z, extruded along -y
// (towards a camera at -y).
Mat43 FacingMinusY(Vec3 origin) {
  Mat43 m;
  m.SetRow(0, {1, 0, 0});
  m.SetRow(1, {0, 0, 1});
  m.SetRow(2, {0, -1, 0});
  m.SetRow(3, origin);
  return m;
}

std::vector<std::array<float, 2>> HeartOutline(float size) {
  // Star-shaped about its centroid; the dip at the top is kept shallow.
  std::vector<std::array<float, 2>> out;
  for (int i = 0; i < 32; ++i) {
    const float t = 2 * kPi * i / 32.0f;
    const float x = 16 * std::pow(std::sin(t), 3.0f);
    const float y = 13 * std::cos(t) - 5 * std::cos(2 * t) - 2 * std::cos(3 * t) - std::cos(4 * t);
    out.push_back({x * size / 34.0f, y * size / 34.0f});
  }
  // Counter-clockwise: the parametric heart runs clockwise from the top.
  std::reverse(out.begin(), out.end());
  return out;
}

CModel Heart(float size) {
  CModel m;
  // Two layers: a red body and a lighter highlight in front.
  m.Extrude(Paint(kPalRed, FacingMinusY({0, size * 0.12f, 0})), HeartOutline(size), -size * 0.12f, size * 0.12f);
  m.Sphere(Paint(kPalPink,
                 Ellipsoid({size * 0.09f, size * 0.02f, size * 0.07f}, {-size * 0.2f, -size * 0.13f, size * 0.12f})),
           4, 8);
  return m;
}

CModel Skull(float size) {
  CModel m;
  const float r = size * 0.5f;
  m.Sphere(Paint(kPalCream, Ellipsoid({r * 0.95f, r * 0.85f, r * 0.9f}, {0, 0, r * 0.12f})), 8, 12);
  m.Box(Paint(kPalCream, At({0, -r * 0.1f, -r * 0.62f})), {r * 0.5f, r * 0.5f, r * 0.28f}, r * 0.18f, 2);
  for (float sx : {-1.0f, 1.0f})
    m.Sphere(Paint(kPalBlack, Ellipsoid({r * 0.25f, r * 0.14f, r * 0.28f}, {sx * r * 0.36f, -r * 0.74f, r * 0.1f})), 5,
             8);
  m.Sphere(Paint(kPalBlack, Ellipsoid({r * 0.09f, r * 0.1f, r * 0.12f}, {0, -r * 0.82f, -r * 0.2f})), 4, 6);
  for (int i = -2; i <= 2; ++i)
    m.Box(Paint(kPalGreyDark, At({i * r * 0.17f, -r * 0.6f, -r * 0.68f})), {r * 0.02f, r * 0.03f, r * 0.12f});
  return m;
}

CModel Ball(float radius) {
  CModel m;
  m.Sphere(Paint(kPalWhite, Ellipsoid({radius, radius, radius}, {0, 0, 0})), 10, 16);
  // Twelve dark patches at the corners of an icosahedron.
  const float g = (1 + std::sqrt(5.0f)) / 2;
  const Vec3 dirs[12] = {{-1, g, 0},  {1, g, 0},  {-1, -g, 0}, {1, -g, 0}, {0, -1, g},  {0, 1, g},
                         {0, -1, -g}, {0, 1, -g}, {g, 0, -1},  {g, 0, 1},  {-g, 0, -1}, {-g, 0, 1}};
  for (const Vec3& d : dirs) {
    const Vec3 n = Normalized(d);
    Mat43 f = Frame(n, std::fabs(n.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0}, n * (radius * 0.93f));
    m.Sphere(Paint(kPalBlack, Scaling({radius * 0.12f, radius * 0.36f, radius * 0.36f}) * f), 4, 5);
  }
  return m;
}

CModel Sun(float radius) {
  CModel m;
  // A round face with rays, facing -y.
  m.Sphere(Paint(kPalYellow, Ellipsoid({radius, radius * 0.45f, radius}, {0, 0, 0})), 10, 16);
  for (int i = 0; i < 12; ++i) {
    const float a = 2 * kPi * i / 12.0f;
    const float c = std::cos(a), s = std::sin(a);
    const std::vector<std::array<float, 2>> ray = {
        {c * radius * 1.05f - s * radius * 0.2f, s * radius * 1.05f + c * radius * 0.2f},
        {c * radius * 1.05f + s * radius * 0.2f, s * radius * 1.05f - c * radius * 0.2f},
        {c * radius * 1.6f, s * radius * 1.6f}};
    std::vector<std::array<float, 2>> ccw = ray;
    m.Extrude(Paint(kPalOrange, FacingMinusY({0, 0, 0})), ccw, -radius * 0.12f, radius * 0.12f);
  }
  for (float sx : {-1.0f, 1.0f}) {
    m.Sphere(Paint(kPalBlack, Ellipsoid({radius * 0.09f, radius * 0.05f, radius * 0.14f},
                                        {sx * radius * 0.33f, -radius * 0.42f, radius * 0.2f})),
             4, 8);
    m.Sphere(Paint(kPalCoral, Ellipsoid({radius * 0.14f, radius * 0.04f, radius * 0.08f},
                                        {sx * radius * 0.55f, -radius * 0.38f, -radius * 0.15f})),
             4, 8);
  }
  // The smile.
  for (int i = 0; i < 8; ++i) {
    const float a0 = kPi * (1.2f + 0.6f * i / 8.0f), a1 = kPi * (1.2f + 0.6f * (i + 1) / 8.0f);
    const float r0 = radius * 0.42f, r1 = radius * 0.52f;
    const std::vector<std::array<float, 2>> piece = {{r1 * std::cos(a0), r1 * std::sin(a0)},
                                                     {r1 * std::cos(a1), r1 * std::sin(a1)},
                                                     {r0 * std::cos(a1), r0 * std::sin(a1)},
                                                     {r0 * std::cos(a0), r0 * std::sin(a0)}};
    m.Extrude(Paint(kPalBrownDark, FacingMinusY({0, -radius * 0.38f, 0})), piece, 0.0f, radius * 0.06f);
  }
  return m;
}

CModel Hand() {
  // A white glove pointing along -x, palm towards -y, about 0.2 long.
  CModel m;
  m.Sphere(Paint(kPalWhite, Ellipsoid({0.05f, 0.03f, 0.045f}, {0.02f, 0, 0})), 8, 12);
  m.Capsule(Paint(kPalWhite, Mat43()), {-0.02f, 0, 0.02f}, {-0.11f, 0, 0.022f}, 0.016f, 8, 2);
  for (int i = 0; i < 3; ++i)
    m.Capsule(Paint(kPalWhite, Mat43()), {-0.015f, 0.004f, 0.002f - i * 0.018f}, {-0.035f, -0.012f, -i * 0.018f},
              0.014f, 8, 2);
  m.Capsule(Paint(kPalWhite, Mat43()), {0.0f, -0.02f, -0.005f}, {-0.03f, -0.032f, -0.03f}, 0.013f, 6, 2);
  m.Cylinder(Paint(kPalWhite, RotY(kPi / 2) * At({0.075f, 0, 0})), 0.046f, -0.015f, 0.015f, 12, true);
  m.Cylinder(Paint(kPalTeal, RotY(kPi / 2) * At({0.1f, 0, 0})), 0.04f, -0.02f, 0.02f, 12, true);
  return m;
}

CModel Webcam() {
  // A round little camera facing -y with a lens and a light, about 0.25 wide.
  CModel m;
  m.Box(Paint(kPalGreyDark, At({0, 0, 0.30f})), {0.13f, 0.07f, 0.075f}, 0.05f, 3);
  m.Cylinder(Paint(kPalBlack, RotX(kPi / 2) * At({0, -0.07f, 0.30f})), 0.052f, -0.012f, 0.012f, 16, true);
  m.Cylinder(Paint(kPalScreen, RotX(kPi / 2) * At({0, -0.083f, 0.30f})), 0.035f, -0.004f, 0.004f, 16, true);
  m.Sphere(Paint(kPalSky, Ellipsoid({0.012f, 0.006f, 0.012f}, {0.012f, -0.088f, 0.312f})), 4, 6);
  m.Sphere(Paint(kPalGreen, Ellipsoid({0.01f, 0.006f, 0.01f}, {0.095f, -0.072f, 0.335f})), 4, 6);
  m.Cylinder(Paint(kPalGrey, At({0, 0, 0})), 0.018f, 0.19f, 0.23f, 10, true);
  return m;
}

CModel WebcamStand() {
  CModel m;
  m.Lathe(
      Paint(kPalGrey, Mat43()),
      {{0.0f, 0.0f}, {0.16f, 0.0f}, {0.17f, 0.015f}, {0.14f, 0.035f}, {0.03f, 0.045f}, {0.025f, 0.19f}, {0.0f, 0.195f}},
      18);
  return m;
}

CModel RaceSquare(bool lines) {
  CModel m;
  if (!lines) {
    // The border slab tops out just below the inner plate, so the two tops never fight for depth.
    m.Box(Paint(kPalNavyDark, At({0, 0, -0.26f})), {5.0f, 5.0f, 0.25f});
    m.Box(Paint(kPalNavy, At({0, 0, -0.02f})), {4.8f, 4.2f, 0.02f});
    return m;
  }
  // Lane lines and a glowing edge just above the top.
  for (int i = -1; i <= 1; i += 2) m.Box(Paint(kPalTeal, At({0, 4.45f * i, 0.005f})), {5.0f, 0.12f, 0.005f});
  m.Box(Paint(kPalWhite, At({0, 0, 0.004f})), {1.6f, 0.06f, 0.004f});
  return m;
}

CModel RaceFlag() {
  // A pole with a chequered flag flying along +x; both sides of the cloth are modelled.
  CModel m;
  m.Cylinder(Paint(kPalSilver, Mat43()), 0.06f, 0.0f, 4.0f, 10, true);
  m.Sphere(Paint(kPalGold, Ellipsoid({0.1f, 0.1f, 0.1f}, {0, 0, 4.05f})), 5, 8);
  const int cols = 6, rows = 4;
  const float w = 2.4f, h = 1.4f, top = 3.9f;
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < cols; ++c) {
      const int colour = (r + c) % 2 == 0 ? kPalBlack : kPalWhite;
      const float x0 = 0.06f + w * c / cols, x1 = 0.06f + w * (c + 1) / cols;
      const float z1 = top - h * r / rows, z0 = top - h * (r + 1) / rows;
      const auto wave = [&](float x) { return 0.08f * std::sin(x * 2.2f); };
      const CModel::Style s = Paint(colour, Mat43());
      m.Quad(s, {x0, wave(x0), z0}, {x1, wave(x1), z0}, {x1, wave(x1), z1}, {x0, wave(x0), z1});
      m.Quad(s, {x1, wave(x1), z0}, {x0, wave(x0), z0}, {x0, wave(x0), z1}, {x1, wave(x1), z1});
    }
  return m;
}

CModel Tv() {
  // A friendly old television on four legs, its screen towards -y (the intro turns it to the
  // camera), about 1.8 wide.
  CModel m;
  m.Box(Paint(kPalOrange, At({0, 0, 1.2f})), {0.9f, 0.45f, 0.68f}, 0.16f, 3);
  m.Box(Paint(kPalCream, At({0, -0.43f, 1.2f})), {0.72f, 0.05f, 0.54f}, 0.06f, 2);
  for (float sx : {-1.0f, 1.0f})
    for (float sy : {-1.0f, 1.0f})
      m.Capsule(Paint(kPalBrownDark, Mat43()), {0.7f * sx, 0.3f * sy, 0.58f}, {0.78f * sx, 0.36f * sy, 0.04f}, 0.04f, 8,
                2);
  for (float sx : {-1.0f, 1.0f}) {
    m.Capsule(Paint(kPalSilver, Mat43()), {0.1f * sx, 0, 1.86f}, {0.55f * sx, 0.05f, 2.55f}, 0.018f, 6, 1);
    m.Sphere(Paint(kPalCoral, Ellipsoid({0.05f, 0.05f, 0.05f}, {0.56f * sx, 0.05f, 2.57f})), 4, 8);
  }
  m.Sphere(Paint(kPalGreyDark, Ellipsoid({0.16f, 0.1f, 0.1f}, {0, 0, 1.86f})), 4, 8);
  // Knobs under the screen.
  for (int i = 0; i < 3; ++i)
    m.Cylinder(Paint(i == 1 ? kPalTeal : kPalYellow, RotX(kPi / 2) * At({-0.3f + 0.3f * i, -0.47f, 0.6f})), 0.05f,
               -0.03f, 0.03f, 10, true);
  return m;
}

CModel TvScreen() {
  CModel m;
  CModel::Style s = Paint(kPalWhite, Mat43());
  s.spread = true;
  s.u0 = 0, s.v0 = 0, s.u1 = 1, s.v1 = 1;
  // The picture's top row at the top, its first column on the left as the camera sees it.
  m.Quad(s, {-0.64f, -0.485f, 0.74f}, {0.64f, -0.485f, 0.74f}, {0.64f, -0.485f, 1.66f}, {-0.64f, -0.485f, 1.66f});
  return m;
}

CModel IntroRoom(int part) {
  // A living room around the origin: a wooden floor, a back wall and a side wall (the intro's
  // camera looks from +x, -y towards -x, +y), a rug under the TV, a plant and a sofa.
  CModel m;
  if (part == 0) {
    // The floor and the rug lie just below the ground plane, where the projected shadows' ground
    // quads are drawn, so that the shadows show on them.
    m.Box(Paint(kPalFloor, At({0.5f, -1.0f, -0.07f})), {5.0f, 5.0f, 0.05f});
    for (int i = -4; i <= 5; ++i) m.Box(Paint(kPalWood, At({i * 1.0f - 0.5f, -1.0f, -0.019f})), {0.02f, 5.0f, 0.001f});
    m.Lathe(Paint(kPalCoral, At({0, 0, -0.02f})), {{0.0f, 0.0f}, {1.6f, 0.0f}, {1.62f, 0.012f}, {0.0f, 0.014f}}, 28);
    m.Lathe(Paint(kPalYellow, At({0, 0, -0.02f})), {{0.0f, 0.014f}, {1.1f, 0.014f}, {1.1f, 0.016f}, {0.0f, 0.017f}},
            28);
    return m;
  }
  if (part == 1) {
    m.Box(Paint(kPalWall, At({-3.0f, -1.0f, 1.6f})), {0.1f, 5.0f, 1.6f});
    m.Box(Paint(kPalWall, At({0.5f, 2.5f, 1.6f})), {3.5f, 0.1f, 1.6f});
    m.Box(Paint(kPalBrown, At({-2.88f, -1.0f, 0.08f})), {0.03f, 5.0f, 0.08f});
    m.Box(Paint(kPalBrown, At({0.5f, 2.38f, 0.08f})), {3.5f, 0.03f, 0.08f});
    // A window on the back wall.
    m.Box(Paint(kPalSky, At({-2.88f, 0.8f, 1.9f})), {0.02f, 0.7f, 0.55f});
    m.Box(Paint(kPalWhite, At({-2.87f, 0.8f, 1.9f})), {0.02f, 0.03f, 0.55f});
    m.Box(Paint(kPalWhite, At({-2.87f, 0.8f, 1.9f})), {0.02f, 0.7f, 0.03f});
    return m;
  }
  // Furniture: a plant in a pot and a sofa by the side wall.
  m.Lathe(Paint(kPalCoral, At({-2.2f, 1.8f, 0})), {{0.0f, 0.0f}, {0.2f, 0.0f}, {0.26f, 0.4f}, {0.0f, 0.4f}}, 14);
  for (int i = 0; i < 5; ++i) {
    const float a = 2 * kPi * i / 5;
    m.Sphere(Paint(i % 2 ? kPalGreen : kPalGreenDark,
                   Ellipsoid({0.16f, 0.16f, 0.34f}, {-2.2f + 0.14f * std::cos(a), 1.8f + 0.14f * std::sin(a), 0.75f})),
             5, 8);
  }
  m.Box(Paint(kPalPurple, At({1.8f, 1.9f, 0.25f})), {1.1f, 0.4f, 0.22f}, 0.1f, 2);
  m.Box(Paint(kPalPurple, At({1.8f, 2.2f, 0.65f})), {1.1f, 0.12f, 0.35f}, 0.1f, 2);
  for (float sx : {-1.0f, 1.0f})
    m.Box(Paint(kPalPurple, At({1.8f + sx * 1.05f, 1.9f, 0.45f})), {0.12f, 0.4f, 0.22f}, 0.08f, 2);
  return m;
}

std::vector<uint32_t> TestCard() {
  // A test card for the TV screen's own texture (the intro replaces it by the live picture).
  CCanvas c(256, 256);
  const uint32_t bars[7] = {0xFAFAF5, 0xFFD166, 0x2EC4B6, 0x06D6A0, 0x8E6CCF, 0xEF476F, 0x1F3A68};
  for (int i = 0; i < 7; ++i) {
    c.Colour(bars[i]);
    cairo_rectangle(c.cr(), i * 256.0 / 7, 0, 256.0 / 7 + 1, 256);
    cairo_fill(c.cr());
  }
  c.Circle(128, 128, 70);
  c.FillStroke(0x14213D, 1.0, 0xFAFAF5, 6);
  c.Text("Qim", 128, 128, 48, true, 0xFFD166);
  return c.Pixels();
}

// A rock for the scenes' flying meteors: a lumpy sphere.
CModel Meteor(float radius) {
  CModel m;
  m.Sphere(Paint(kPalGreyDark, Ellipsoid({radius, radius * 0.85f, radius * 0.9f}, {0, 0, 0})), 6, 9);
  for (int i = 0; i < 6; ++i) {
    const float a = 2 * kPi * i / 6, b = 0.6f * std::sin(i * 2.1f);
    const Vec3 d{std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)};
    m.Sphere(Paint(i % 2 ? kPalGrey : kPalBrownDark,
                   Ellipsoid({radius * 0.35f, radius * 0.35f, radius * 0.3f}, d * (radius * 0.8f))),
             4, 6);
  }
  return m;
}

// A scene prop that moves: one skinned bone (its own skeleton), so that the scene places it at
// its elements' targets.
qimtest::MshFileDesc MovingProp(const CModel& m, uint32_t skeletonId) {
  qimtest::MshFileDesc d = StaticMesh({&m});
  for (qimtest::MshGroup& g : d.subObjects[0].groups) {
    g.skin.assign(g.vertices.size(), qimtest::MshSkin{});
    g.influence = 0;
  }
  d.skeletonId = skeletonId;
  d.bones = {{"root", -1, qimtest::MshIdentity()}};
  return d;
}

// A one-bone clip: the prop turns about z (and bobs) while its root motion carries it.
qimtest::AnmFile PropClip(int frames, float spins, float bob, Vec3 rootMotion) {
  qimtest::AnmFile file;
  file.version = 12;
  file.frameCount = static_cast<uint16_t>(frames);
  qimtest::AnmPart part;
  part.frameCount = frames;
  part.range = 10.0f;
  part.rootMotion[0] = rootMotion.x, part.rootMotion[1] = rootMotion.y, part.rootMotion[2] = rootMotion.z;
  part.parents = {255};
  qimtest::AnmTrack t;
  for (int c = 0; c < 3; ++c) t.angles[c].runBit = t.translations[c].runBit = 0x8000;
  t.constant = bob == 0.0f;
  for (int j = 0; j < frames; ++j) {
    const float f = static_cast<float>(j) / static_cast<float>(frames - 1);
    float a = 2 * kPi * spins * f;
    while (a >= kPi) a -= 2 * kPi;
    t.angles[0].values.push_back(qimtest::AnmAngleWord(0.3f * std::sin(2 * kPi * f)));
    t.angles[1].values.push_back(qimtest::AnmAngleWord(0));
    t.angles[2].values.push_back(qimtest::AnmAngleWord(a));
    if (!t.constant) {
      t.translations[0].values.push_back(qimtest::AnmScaledWord(0, 10));
      t.translations[1].values.push_back(qimtest::AnmScaledWord(0, 10));
      t.translations[2].values.push_back(qimtest::AnmScaledWord(bob * std::fabs(std::sin(2 * kPi * f)), 10));
    }
  }
  part.tracks.push_back(t);
  file.parts.push_back(std::move(part));
  return file;
}

struct PropMesh {
  const char* name;
  std::vector<CModel> models;
  const char* user;
};

}  // namespace

bool WriteProps(CDataFolder& out) {
  const std::string& previewFolder = MeshPreviewFolder();
  std::vector<PropMesh> props;
  props.push_back({"heart.msh", {Heart(0.03f)}, "YellowVsRed pieces; Baballe bonus"});
  props.push_back({"skull.msh", {Skull(0.03f)}, "YellowVsRed pieces; Baballe bonus"});
  props.push_back({"foot.msh", {Ball(0.019f)}, "Baballe ball"});
  props.push_back({"sun.msh", {Sun(0.16f)}, "SoapBubble gifts"});
  props.push_back({"hand.msh", {Hand()}, "tutorial pointer hand"});
  props.push_back({"webcam.msh", {Webcam()}, "tutorial page 1 webcam"});
  props.push_back({"support_webcam.msh", {WebcamStand()}, "tutorial page 1 webcam stand"});
  props.push_back({"race_square.msh", {RaceSquare(false), RaceSquare(true)}, "RunningMan track tile"});
  props.push_back({"race_flag.msh", {RaceFlag()}, "RunningMan finish flag"});
  props.push_back({"tv.msh", {Tv()}, "intro television"});
  props.push_back({"intro_world.msh", {IntroRoom(0), IntroRoom(1), IntroRoom(2)}, "intro room"});
  bool ok = true;
  for (const PropMesh& p : props) {
    std::vector<const CModel*> models;
    for (const CModel& m : p.models) models.push_back(&m);
    qimtest::MshFileDesc desc = StaticMesh(models);
    // The tutorial's stand receives the webcam's projected shadow on its own faces.
    if (p.name == std::string("support_webcam.msh")) {
      for (qimtest::MshSubObject& sub : desc.subObjects) {
        for (qimtest::MshGroup& g : sub.groups) g.g |= 0x80;
      }
    }
    ok = out.Write(std::string("Data\\Meshes\\") + p.name, qimtest::WriteMshFile(desc), p.user) && ok;
    if (!previewFolder.empty()) {
      std::vector<Vertex> v;
      std::vector<uint16_t> t;
      for (const CModel& m : p.models) {
        const uint16_t base = static_cast<uint16_t>(v.size());
        v.insert(v.end(), m.Vertices().begin(), m.Vertices().end());
        for (uint16_t i : m.Triangles()) t.push_back(static_cast<uint16_t>(base + i));
      }
      std::string file = p.name;
      RenderPreview(previewFolder + "/" + file.substr(0, file.size() - 4) + ".png", v, t);
    }
  }
  // Moving scene props and their one-bone clips.
  {
    // The Baballe film's ball only carries the game's own panel ball (drawn at its place, about
    // 0.095 across at the scene's scale), so it is kept smaller and stays hidden inside it.
    const CModel meteor = Meteor(0.3f), ball = Ball(0.06f);
    ok = out.Write("Data\\Meshes\\scene_meteor.msh", qimtest::WriteMshFile(MovingProp(meteor, 0x51494D32)),
                   "Asteroid scene: the flying meteors") &&
         ok;
    ok = out.Write("Data\\Meshes\\scene_ball.msh", qimtest::WriteMshFile(MovingProp(ball, 0x51494D33)),
                   "Baballe scene: the panel ball") &&
         ok;
    ok = out.Write("Data\\Animations\\prop_drift.anm", qimtest::WriteAnm(PropClip(31, 1, 0, {6, 0, 0})).bytes,
                   "scene props: drifting along a path, turning") &&
         ok;
    ok = out.Write("Data\\Animations\\prop_bounce.anm", qimtest::WriteAnm(PropClip(11, 0.5f, 0.4f, {2, 0, 0})).bytes,
                   "scene props: bouncing along a path") &&
         ok;
    if (!previewFolder.empty())
      RenderPreview(previewFolder + "/scene_meteor.png", meteor.Vertices(), meteor.Triangles());
  }
  // The TV screen: one quad on its own texture, so that the intro can swap in the live picture.
  {
    const CModel screen = TvScreen();
    qimtest::MshFileDesc d = StaticMesh({&screen});
    d.textures = {"tv_screen.dds"};
    ok = out.Write("Data\\Meshes\\tv_screen.msh", qimtest::WriteMshFile(d), "intro television screen") && ok;
    ok = out.Write("Data\\Textures\\tv_screen.dds", ToDds(TestCard(), 256, 256, Store::kDxt1),
                   "intro television screen (before the live picture)") &&
         ok;
  }
  return ok;
}

}  // namespace qimdata
