// The presenter's clips. Angles in a pose are rotations in the model's axes about each joint:
// about x a limb on the left (+y) side rises outwards with a positive angle (the right side with
// a negative one); about y a hanging limb swings backwards with a positive angle and the body
// leans forwards; about z the body turns to its left.
#include "tools/sample_data/animations.h"

#include <cmath>
#include <utility>

namespace qimdata {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kTwoPi = 2 * kPi;
float Deg(float d) { return d * kPi / 180.0f; }
float Smooth(float t) { return t * t * (3 - 2 * t); }

void Add(Pose& p, int bone, float xDeg, float yDeg, float zDeg) {
  p.euler[static_cast<size_t>(bone)] = p.euler[static_cast<size_t>(bone)] + Vec3{Deg(xDeg), Deg(yDeg), Deg(zDeg)};
}

// Arms: raise sideways, swing (negative: forwards), turn about the vertical (positive: the
// forwards-bent forearm turns outwards); elbow bend (forwards). Applied in that order.
void LeftArm(Pose& p, float raise, float swing, float twist, float elbow) {
  Add(p, kUpperArmL, raise, swing, twist);
  Add(p, kForearmL, 0, -elbow, 0);
}
void RightArm(Pose& p, float raise, float swing, float twist, float elbow) {
  Add(p, kUpperArmR, -raise, swing, -twist);
  Add(p, kForearmR, 0, -elbow, 0);
}
// Legs: swing (negative: forwards), knee bend, foot.
void LeftLeg(Pose& p, float swing, float knee, float foot) {
  Add(p, kHipL, 0, swing, 0);
  Add(p, kKneeL, 0, knee, 0);
  Add(p, kAnkleL, 0, foot, 0);
}
void RightLeg(Pose& p, float swing, float knee, float foot) {
  Add(p, kHipR, 0, swing, 0);
  Add(p, kKneeR, 0, knee, 0);
  Add(p, kAnkleR, 0, foot, 0);
}

// Keys at times in [0, 1] eased between (smoothstep); the clip holds the last key after it.
std::function<Pose(float)> Keys(std::vector<std::pair<float, Pose>> keys) {
  return [keys = std::move(keys)](float t) {
    if (t <= keys.front().first) return keys.front().second;
    for (size_t i = 1; i < keys.size(); ++i)
      if (t <= keys[i].first) {
        const float a = keys[i - 1].first, b = keys[i].first;
        return Blend(keys[i - 1].second, keys[i].second, Smooth((t - a) / (b - a)));
      }
    return keys.back().second;
  };
}

Pose Relaxed() {
  Pose p;
  LeftArm(p, 9, -4, 0, 14);
  RightArm(p, 9, -4, 0, 14);
  Add(p, kFingersL, 0, -12, 0);
  Add(p, kFingersR, 0, -12, 0);
  return p;
}

// The stride of a walk or run at phase t (0..1 a full cycle of two steps).
Pose Stride(float t, float legSwing, float knee, float armSwing, float lean, float bounce) {
  Pose p = Relaxed();
  const float s = std::sin(kTwoPi * t), c = std::cos(kTwoPi * t);
  LeftLeg(p, -legSwing * s, knee * std::max(0.0f, c) + 6, 4 * s);
  RightLeg(p, legSwing * s, knee * std::max(0.0f, -c) + 6, -4 * s);
  LeftArm(p, 0, armSwing * s, 0, 30 + armSwing * 0.6f);
  RightArm(p, 0, -armSwing * s, 0, 30 + armSwing * 0.6f);
  Add(p, kSpine, 0, lean * 0.5f, 5 * s);
  Add(p, kChest, 0, lean * 0.5f, -9 * s);
  Add(p, kHead, 0, -lean * 0.6f, 3 * s);
  p.pelvis = {0, 0, -0.02f - bounce * std::fabs(std::sin(kTwoPi * t))};
  return p;
}

Pose Reach(bool left, bool high, float lean) {
  Pose p = Relaxed();
  const float raise = high ? 140 : 58, swing = high ? -10 : -35;
  if (left) {
    LeftArm(p, raise, swing, 0, 8);
    RightArm(p, 0, -10, 0, 30);
  } else {
    RightArm(p, raise, swing, 0, 8);
    LeftArm(p, 0, -10, 0, 30);
  }
  const float side = left ? 1.0f : -1.0f;
  // The body leans towards the reach: a positive angle about x tilts the top to the right.
  Add(p, kSpine, -side * lean, high ? -3 : 6, 0);
  Add(p, kChest, -side * lean, high ? -3 : 8, side * 8);
  Add(p, kHead, side * 6, high ? -12 : 10, side * 10);
  if (!high) {
    LeftLeg(p, -8, 16, -8);
    RightLeg(p, -8, 16, -8);
    p.pelvis = {-0.02f, 0, -0.05f};
  } else {
    p.pelvis = {0, 0, 0.02f};
    LeftLeg(p, 0, 0, -10);
    RightLeg(p, 0, 0, -10);
  }
  return p;
}

// A press of an arrow: the right hand pushes towards a direction (up, down, left, right of the
// screen as the camera sees the presenter facing it).
Pose Press(int direction, float amount) {
  Pose p = Relaxed();
  // direction 0 up, 1 down, 2 the presenter's left, 3 its right.
  const float a = amount;
  switch (direction) {
    case 0:
      RightArm(p, 40 + 40 * a, -70 - 40 * a, 0, 30 - 20 * a);
      Add(p, kHead, 0, -10 * a, 0);
      break;
    case 1:
      RightArm(p, 25, -45 - 15 * a, 0, 20 + 10 * a);
      Add(p, kSpine, 0, 10 * a, 0);
      Add(p, kHead, 0, 12 * a, 0);
      break;
    case 2:
      RightArm(p, 10, -70 - 10 * a, -70 * a, 20);
      Add(p, kChest, 0, 0, 12 * a);
      break;
    default:
      RightArm(p, 60 + 30 * a, -50, 0, 15);
      Add(p, kChest, 0, 0, -12 * a);
      break;
  }
  LeftArm(p, 15, 0, 0, 40);
  return p;
}

std::vector<AnimationInfo> Build() {
  std::vector<AnimationInfo> v;
  const auto loop = [&](const char* name, int frames, std::function<Pose(float)> f, const char* user,
                        Vec3 rootMotion = {0, 0, 0}) {
    v.push_back({{name, frames, std::move(f), rootMotion, 0}, true, user});
  };
  const auto once = [&](const char* name, int frames, std::function<Pose(float)> f, const char* user,
                        Vec3 rootMotion = {0, 0, 0}) {
    v.push_back({{name, frames, std::move(f), rootMotion, 0}, false, user});
  };

  loop(
      "idle_male.anm", 31,
      [](float t) {
        Pose p = Relaxed();
        const float b = std::sin(kTwoPi * t), b2 = std::sin(2 * kTwoPi * t);
        Add(p, kChest, 0, 1.5f * b, 0);
        Add(p, kBelly, 0, 0, 0);
        Add(p, kHead, 1.5f * b2, -1.5f * b, 8 * std::sin(kTwoPi * t + 0.6f));
        LeftArm(p, 2 * b, 2 * b2, 0, 3 * b);
        RightArm(p, 2 * b, -2 * b2, 0, -3 * b);
        Add(p, kBowTie, 4 * b2, 0, 0);
        p.pelvis = {0, 0.01f * std::sin(kTwoPi * t), -0.004f * (1 - std::cos(2 * kTwoPi * t))};
        Add(p, kPelvis, -1.5f * std::sin(kTwoPi * t), 0, 0);
        return p;
      },
      "every scene: the presenter standing; RunningMan runner before and after the race");

  loop(
      "lean_wall.anm", 41,
      [](float t) {
        // Leaning back on its right side against the intro room's wall, one foot crossed over.
        Pose p;
        const float b = std::sin(kTwoPi * t);
        Add(p, kPelvis, 6, 0, 0);
        Add(p, kSpine, 3, -4, 0);
        Add(p, kChest, 2, -3 + 1.5f * b, 0);
        Add(p, kHead, -8, -4, 18 * std::sin(kTwoPi * t));
        p.pelvis = {0, -0.04f, -0.01f};
        // Arms folded in front of the chest, the left forearm over the right, each hand at the
        // other arm.
        LeftArm(p, 30, -34, -87, 67);
        RightArm(p, 29, -25, -93, 71);
        LeftLeg(p, -6, 10, 0);
        RightLeg(p, 4, 4, 0);
        Add(p, kHipL, -8, 0, 0);
        Add(p, kAnkleL, 0, 8 + 3 * b, 0);
        return p;
      },
      "intro: the presenter waiting by the TV");

  loop(
      "flap_arms.anm", 11,
      [](float t) {
        Pose p = Relaxed();
        const float f = 0.5f - 0.5f * std::cos(kTwoPi * t);
        LeftArm(p, 15 + 85 * f, -6, 0, 10);
        RightArm(p, 15 + 85 * f, -6, 0, 10);
        Add(p, kHead, 0, -4 * f, 0);
        p.pelvis = {0, 0, 0.03f * f};
        LeftLeg(p, 0, 0, -8 * f);
        RightLeg(p, 0, 0, -8 * f);
        return p;
      },
      "tutorial: the presenter flapping its arms");

  // The race: ramp into the sprint, the sprint cycle, the slow-down. Speeds (root motion per
  // second) 3.5, 7 and 2.5 units.
  once("run_action_sprint_in2.anm", 11,
       [](float t) {
         return Blend(Relaxed(), Stride(t * 0.5f, 30, 50, 40, 14, 0.04f), Smooth(std::min(1.0f, t * 1.6f)));
       },
       "RunningMan: the start of the sprint", {3.5f, 0, 0});
  loop("run_action_sprint.anm", 9, [](float t) { return Stride(t, 45, 85, 60, 18, 0.06f); }, "RunningMan: the sprint",
       {6.3f, 0, 0});
  once("run_action_sprint_out.anm", 15,
       [](float t) { return Blend(Stride(t * 1.5f, 35, 60, 45, 14, 0.05f), Relaxed(), Smooth(t)); },
       "RunningMan: slowing down after the finish", {3.5f, 0, 0});
  loop("walk.anm", 13, [](float t) { return Stride(t, 22, 30, 18, 3, 0.015f); }, "scenes: walking", {1.56f, 0, 0});
  loop("run.anm", 9, [](float t) { return Stride(t, 35, 70, 45, 12, 0.04f); }, "scenes: running", {3.2f, 0, 0});

  loop(
      "wave.anm", 17,
      [](float t) {
        Pose p = Relaxed();
        const float s = std::sin(2 * kTwoPi * t);
        RightArm(p, 0, -100, 80, 65 + 18 * s);
        Add(p, kHandR, 0, 0, 0);
        Add(p, kChest, -3, 0, -5);
        Add(p, kHead, 5, 0, -6 + 3 * s);
        return p;
      },
      "scenes: the presenter waving to the player");

  {
    Pose point = Relaxed();
    RightArm(point, 30, -75, 0, 6);
    Add(point, kFingersR, 0, 12, 0);
    Add(point, kChest, 0, 0, -10);
    Add(point, kHead, 0, 0, -6);
    once("point.anm", 16, Keys({{0.0f, Relaxed()}, {0.35f, point}, {1.0f, point}}),
         "scenes: the presenter pointing at the player");
  }
  loop(
      "cheer.anm", 15,
      [](float t) {
        Pose p;
        const float s = std::sin(kTwoPi * t), up = std::fabs(std::sin(kTwoPi * t));
        LeftArm(p, 150 + 10 * s, -10, 0, 20);
        RightArm(p, 150 + 10 * s, -10, 0, 20);
        Add(p, kHead, 0, -12, 0);
        p.pelvis = {0, 0, 0.08f * up - 0.03f};
        LeftLeg(p, -10 * (1 - up), 25 * (1 - up), -20 * up);
        RightLeg(p, -10 * (1 - up), 25 * (1 - up), -20 * up);
        return p;
      },
      "scenes: a win");
  {
    Pose sad = Relaxed();
    LeftArm(sad, 4, 4, 0, 6);
    RightArm(sad, 4, 4, 0, 6);
    Add(sad, kSpine, 0, 10, 0);
    Add(sad, kChest, 0, 12, 0);
    Add(sad, kClavicleL, -8, 0, 0);
    Add(sad, kClavicleR, 8, 0, 0);
    Add(sad, kHead, 0, 30, 0);
    sad.pelvis = {0, 0, -0.02f};
    Pose shake = sad;
    Add(shake, kHead, 0, 0, 14);
    Pose shake2 = sad;
    Add(shake2, kHead, 0, 0, -14);
    once("disappointed.anm", 25,
         Keys({{0.0f, Relaxed()}, {0.3f, sad}, {0.5f, shake}, {0.7f, shake2}, {0.85f, sad}, {1.0f, sad}}),
         "scenes: a miss");
  }
  loop(
      "lean_left.anm", 21,
      [](float t) {
        Pose p = Relaxed();
        const float f = 0.5f - 0.5f * std::cos(kTwoPi * t);
        Add(p, kSpine, -10 * f, 0, 0);
        Add(p, kChest, -12 * f, 0, 0);
        LeftArm(p, 20 * f, 0, 0, 0);
        p.pelvis = {0, -0.04f * f, 0};
        return p;
      },
      "scenes: leaning to its left");
  loop(
      "lean_right.anm", 21,
      [](float t) {
        Pose p = Relaxed();
        const float f = 0.5f - 0.5f * std::cos(kTwoPi * t);
        Add(p, kSpine, 10 * f, 0, 0);
        Add(p, kChest, 12 * f, 0, 0);
        RightArm(p, 20 * f, 0, 0, 0);
        p.pelvis = {0, 0.04f * f, 0};
        return p;
      },
      "scenes: leaning to its right");

  // Reaching the four corners of a game's picture and back: YellowVsRed pieces, SoapBubble
  // gifts, BubblesMaze bubbles.
  const char* corners[4] = {"reach_high_l.anm", "reach_high_r.anm", "reach_low_l.anm", "reach_low_r.anm"};
  for (int i = 0; i < 4; ++i) {
    const Pose r = Reach(i % 2 == 0, i < 2, 12);
    once(corners[i], 16, Keys({{0.0f, Relaxed()}, {0.4f, r}, {0.6f, r}, {1.0f, Relaxed()}}),
         "game scenes: reaching a corner of the picture");
  }
  // CleanScreen: wiping the screen in circles.
  loop(
      "wipe.anm", 13,
      [](float t) {
        Pose p = Relaxed();
        const float s = std::sin(kTwoPi * t), c = std::cos(kTwoPi * t);
        RightArm(p, 55 + 25 * s, -60 + 20 * c, -30, 40 + 20 * s);
        LeftArm(p, 55 - 25 * s, -60 - 20 * c, -30, 40 - 20 * s);
        Add(p, kChest, 4 * s, 0, 8 * c);
        Add(p, kHead, 0, 0, 6 * c);
        return p;
      },
      "CleanScreen scene: wiping the snow off");
  // BubblesMaze: swatting a bubble on one side.
  for (int side = 0; side < 2; ++side) {
    Pose up = Relaxed(), hit = Relaxed();
    if (side == 0) {
      LeftArm(up, 120, 20, 0, 60);
      LeftArm(hit, 70, -30, 0, 5);
    } else {
      RightArm(up, 120, 20, 0, 60);
      RightArm(hit, 70, -30, 0, 5);
    }
    Add(hit, kChest, side == 0 ? -8 : 8, 6, side == 0 ? 10 : -10);
    once(side == 0 ? "swat_l.anm" : "swat_r.anm", 12,
         Keys({{0.0f, Relaxed()}, {0.35f, up}, {0.55f, hit}, {1.0f, Relaxed()}}),
         "BubblesMaze scene: swatting a bubble");
  }
  // Taquin: pressing the four arrows.
  const char* presses[4] = {"press_up.anm", "press_down.anm", "press_left.anm", "press_right.anm"};
  for (int d = 0; d < 4; ++d)
    once(
        presses[d], 11, [d](float t) { return Press(d, std::sin(kPi * t)); }, "Taquin scene: pressing an arrow");
  // Baballe: a kick and a header.
  {
    Pose back = Relaxed(), kick = Relaxed();
    LeftArm(back, 30, 0, 0, 20);
    RightArm(back, 30, 0, 0, 20);
    LeftArm(kick, 30, 10, 0, 20);
    RightArm(kick, 30, -20, 0, 20);
    RightLeg(back, 35, 70, 10);
    RightLeg(kick, -60, 5, -10);
    LeftLeg(kick, 0, 10, 0);
    Add(kick, kSpine, 0, -8, 0);
    once("kick.anm", 12, Keys({{0.0f, Relaxed()}, {0.35f, back}, {0.55f, kick}, {1.0f, Relaxed()}}),
         "Baballe scene: kicking the ball");
    Pose duck = Relaxed(), header = Relaxed();
    LeftLeg(duck, -10, 25, -10);
    RightLeg(duck, -10, 25, -10);
    duck.pelvis = {0, 0, -0.07f};
    Add(duck, kSpine, 0, 10, 0);
    Add(duck, kHead, 0, 15, 0);
    header.pelvis = {0, 0, 0.06f};
    Add(header, kHead, 0, -25, 0);
    LeftArm(header, 40, 0, 0, 30);
    RightArm(header, 40, 0, 0, 30);
    once("header.anm", 12, Keys({{0.0f, Relaxed()}, {0.4f, duck}, {0.6f, header}, {1.0f, Relaxed()}}),
         "Baballe scene: heading the ball");
  }
  // Memory: showing the cards, thinking.
  loop(
      "think.anm", 31,
      [](float t) {
        Pose p = Relaxed();
        const float s = std::sin(kTwoPi * t);
        // The right hand under the chin, its elbow resting on the left forearm folded across the
        // belly; both clear of the jacket.
        RightArm(p, 20, -34, -63, 102);
        Add(p, kHandR, 0, -6, 0);
        LeftArm(p, 16, -15, -87, 57);
        Add(p, kHead, 4 + 3 * s, 6, 12 * s);
        return p;
      },
      "Memory scene: the presenter thinking");
  once(
      "show.anm", 16,
      [](float t) {
        Pose p = Relaxed();
        const float f = std::sin(kPi * t);
        LeftArm(p, 20 + 45 * f, -40 * f, 40 * f, 30);
        RightArm(p, 20 + 45 * f, -40 * f, 40 * f, 30);
        Add(p, kHead, 0, -6 * f, 0);
        return p;
      },
      "Memory, Asteroid scenes: presenting the cards");
  // Asteroid: ducking from a meteor.
  {
    Pose duck = Relaxed();
    LeftArm(duck, 100, -60, 0, 120);
    RightArm(duck, 100, -60, 0, 120);
    LeftLeg(duck, -25, 50, -25);
    RightLeg(duck, -25, 50, -25);
    duck.pelvis = {-0.03f, 0, -0.16f};
    Add(duck, kSpine, 0, 18, 0);
    Add(duck, kHead, 0, 20, 0);
    once("duck.anm", 14, Keys({{0.0f, Relaxed()}, {0.3f, duck}, {0.7f, duck}, {1.0f, Relaxed()}}),
         "Asteroid scene: ducking");
  }
  // SoapBubble: catching a gift.
  {
    Pose arms = Relaxed();
    LeftArm(arms, 40, -80, 0, 30);
    RightArm(arms, 40, -80, 0, 30);
    Add(arms, kHead, 0, -8, 0);
    arms.pelvis = {0, 0, 0.02f};
    once("catch.anm", 14, Keys({{0.0f, Relaxed()}, {0.4f, arms}, {0.65f, arms}, {1.0f, Relaxed()}}),
         "SoapBubble scene: catching a gift");
  }
  return v;
}

}  // namespace

Pose StandingPose() { return Relaxed(); }

const std::vector<AnimationInfo>& CharacterAnimations() {
  static const std::vector<AnimationInfo> all = Build();
  return all;
}

}  // namespace qimdata
