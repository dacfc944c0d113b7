// The films: one ".flm" per game panel scene plus the substitute scene, written through the scene
// writer. Each has the presenter's slot (an actor of role 0 that the game binds its presenter
// to), a timeline of sequences that play the presenter's clips, and the channel handshakes the
// game reads and writes (choices on the game's channels, setups that raise the film's own).
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "tests/fixtures/flm_writer.h"
#include "tools/sample_data/scenes.h"

namespace qimdata {

namespace {

using qimtest::FlmElement;
using qimtest::FlmLink;

constexpr int32_t kPresenterId = 100;
constexpr int32_t kCameraId = 300;
constexpr int32_t kShotWide = 900, kShotClose = 901;

// A film being written: channels first (channel i is named by name i), then the other names.
class CFilm {
 public:
  explicit CFilm(std::vector<std::string> channels) : m_channels(static_cast<int>(channels.size())) {
    m_scene.names = std::move(channels);
    m_scene.channelKeys.resize(m_scene.names.size());
  }

  int32_t Name(const std::string& n) {
    for (size_t i = 0; i < m_scene.names.size(); ++i)
      if (m_scene.names[i] == n) return static_cast<int32_t>(i);
    m_scene.names.push_back(n);
    return static_cast<int32_t>(m_scene.names.size() - 1);
  }
  int32_t Channel(const std::string& n) const {
    for (int i = 0; i < m_channels; ++i)
      if (m_scene.names[static_cast<size_t>(i)] == n) return i;
    return -1;
  }

  // The presenter's slot: entering element `first` at slot 0.
  void Presenter(int32_t first) {
    qimtest::FlmSetObject s;
    s.kind = 6;
    s.id = kPresenterId;
    s.role = 0;
    s.firstElement = first;
    m_setObjects.push_back(qimtest::EncodeSetObject(s));
  }
  // The film's camera (role 7): it walks the shots, which time the film (the game draws every
  // scene through its own fixed camera).
  void Camera(int32_t first) {
    qimtest::FlmSetObject s;
    s.kind = 8;
    s.id = kCameraId;
    s.role = 7;
    s.firstElement = first;
    m_setObjects.push_back(qimtest::EncodeSetObject(s));
  }
  // A camera shot of `ticks` ticks handing the camera on to `next`.
  void Shot(int32_t id, int32_t ticks, int32_t next) {
    FlmElement e;
    e.kind = 7;
    e.id = id;
    e.endTick = ticks;
    e.links = {{next, 0, 0}};
    qimtest::FlmShot shot;
    shot.blend = 500;
    e.kindPart = qimtest::ShotPart(shot, 19, nullptr);
    m_elements.push_back(qimtest::EncodeElement(e));
  }
  // A wide and a close shot, taking turns, on the film's camera.
  void Shots() {
    Shot(kShotWide, 60, kShotClose);
    Shot(kShotClose, 40, kShotWide);
    Camera(kShotWide);
  }
  // A moving prop (its own 3-D object from `mesh`), entering element `first`.
  void Prop(int32_t id, const std::string& mesh, int32_t first) {
    qimtest::FlmSetObject s;
    s.kind = 5;
    s.id = id;
    s.role = 20;
    s.firstElement = first;
    s.mesh = Name(mesh);
    m_setObjects.push_back(qimtest::EncodeSetObject(s));
  }

  // A sequence playing `anim`: with endTick -1 it loops for ever; otherwise it finishes at the
  // end of the clip once endTick ticks have run (or exactly at endTick with `cut`).
  void Sequence(int32_t id, const std::string& anim, int32_t endTick, int32_t next, bool placed = false,
                bool cut = false) {
    FlmElement e;
    e.kind = 1;
    e.id = id;
    e.targetMode = placed ? 1 : 0;
    e.endTick = endTick;
    e.flags33 = cut ? 4 : 0;
    e.links = {{next, 0, 200}};
    e.kindPart = qimtest::SequencePart(Name(anim), 0, -1);
    m_elements.push_back(qimtest::EncodeElement(e));
  }
  // A choice on a channel: outcome i (the value's share of the outcomes) goes to next[i].
  void Choice(int32_t id, const std::string& channel, const std::vector<int32_t>& next) {
    FlmElement e;
    e.kind = 3;
    e.id = id;
    e.links = {{next[0], 0, 200}};
    e.kindPart = qimtest::ChoicePart(Channel(channel), static_cast<uint8_t>(next.size()));
    std::vector<std::vector<FlmLink>> outcomes;
    std::vector<float> weights;
    for (size_t i = 0; i < next.size(); ++i) {
      outcomes.push_back({{next[i], 0, 200}});
      weights.push_back(static_cast<float>(i + 1) / static_cast<float>(next.size()));
    }
    e.tail = qimtest::ChoiceTail(outcomes, weights);
    m_elements.push_back(qimtest::EncodeElement(e));
  }
  // A setup that sets a channel to a value (kept exactly) and hands on at once.
  void Set(int32_t id, const std::string& channel, float value, int32_t next) {
    FlmElement e;
    e.kind = 4;
    e.id = id;
    e.links = {{next, 0, 0}};
    qimtest::FlmSetup s;
    s.channel = static_cast<uint16_t>(Channel(channel));
    s.operation = 0;
    s.operand = value;
    e.kindPart = qimtest::SetupPart(s);
    m_elements.push_back(qimtest::EncodeElement(e));
  }
  // A path along a straight line from a to b (a cubic with its inner points on the line),
  // walked at the speed of the clip's root motion.
  void Path(int32_t id, const std::string& anim, const std::array<float, 3>& a, const std::array<float, 3>& b,
            int32_t next) {
    FlmElement e;
    e.kind = 2;
    e.id = id;
    e.targetMode = 1;  // the walker stands on the path, and before it starts, at its start
    for (int c = 0; c < 3; ++c) e.target[c] = a[static_cast<size_t>(c)];
    e.links = {{next, 0, 0}};
    std::array<float, 12> cp{};
    float len2 = 0;
    for (int c = 0; c < 3; ++c) {
      const float d = b[static_cast<size_t>(c)] - a[static_cast<size_t>(c)];
      len2 += d * d;
      for (int k = 0; k < 4; ++k)
        cp[static_cast<size_t>(k * 3 + c)] = a[static_cast<size_t>(c)] + d * static_cast<float>(k) / 3.0f;
    }
    e.kindPart = qimtest::AnimPart(cp, std::sqrt(len2), Name(anim), 0);
    m_elements.push_back(qimtest::EncodeElement(e));
  }

  // A scene command (such as "above_ground") on the set object that enters, handing it on at once.
  void Command(int32_t id, const std::string& command, int32_t next) {
    FlmElement e;
    e.kind = 9;
    e.id = id;
    e.links = {{next, 0, 0}};
    qimtest::FlmCommand c;
    c.name = Name(command);
    e.kindPart = qimtest::CommandPart(0.0f, 0.0f, 2, &c, nullptr);
    m_elements.push_back(qimtest::EncodeElement(e));
  }

  std::string Bytes() {
    m_scene.records = m_elements;
    m_scene.records.insert(m_scene.records.end(), m_setObjects.begin(), m_setObjects.end());
    m_scene.elementCount = static_cast<int>(m_elements.size());
    m_scene.setObjectCount = static_cast<int>(m_setObjects.size());
    return qimtest::BuildFlm(m_scene).bytes;
  }

 private:
  int m_channels;
  qimtest::FlmScene m_scene;
  std::vector<std::string> m_elements, m_setObjects;
};

// The presenter standing still, for ever: the film every missing one is replaced by.
std::string DoNothing() {
  CFilm f({});
  f.Sequence(1, "idle_male.anm", -1, -1, true);
  f.Presenter(1);
  return f.Bytes();
}

// Idle, then a clip, then idle again, for ever.
std::string Loop(const std::vector<std::pair<std::string, int32_t>>& clips) {
  CFilm f({});
  const int32_t n = static_cast<int32_t>(clips.size());
  for (int32_t i = 0; i < n; ++i)
    f.Sequence(i + 1, clips[static_cast<size_t>(i)].first, clips[static_cast<size_t>(i)].second, (i + 1) % n + 1,
               i == 0, i == 0);  // the idle is cut at its end tick, the acts play out
  f.Presenter(1);
  f.Shots();
  return f.Bytes();
}

// YellowVsRed: the demo pieces by ai_state (0 hidden, 0.1 to 0.4 the four heart pairs); the
// presenter reaches each pair's corner in turn.
std::string YellowVsRed() {
  CFilm f({"ai_state"});
  f.Sequence(1, "idle_male.anm", 20, 10, true, true);
  const char* reach[4] = {"reach_high_l.anm", "reach_high_r.anm", "reach_low_l.anm", "reach_low_r.anm"};
  for (int i = 0; i < 4; ++i) {
    const int32_t base = 10 + 10 * i;
    f.Set(base, "ai_state", 0.1f * static_cast<float>(i + 1) + 0.001f, base + 1);
    f.Sequence(base + 1, reach[i], 1, base + 2);
    f.Sequence(base + 2, "idle_male.anm", 8, i < 3 ? base + 10 : 50, false, true);
  }
  f.Set(50, "ai_state", 0.0f, 1);
  f.Presenter(1);
  f.Shots();
  return f.Bytes();
}

// BubblesMaze: the game raises ai_touch with ai_pos the bubble's side; the presenter swats it
// and lowers ai_touch.
std::string BubbleMaze() {
  CFilm f({"ai_touch", "ai_pos"});
  f.Sequence(1, "idle_male.anm", 3, 2, true, true);
  f.Choice(2, "ai_touch", {1, 3});
  f.Choice(3, "ai_pos", {4, 5});
  f.Sequence(4, "swat_r.anm", 1, 6);
  f.Sequence(5, "swat_l.anm", 1, 6);
  f.Set(6, "ai_touch", 0.0f, 1);
  f.Presenter(1);
  f.Shots();
  return f.Bytes();
}

// SoapBubble: the game writes ai_pos (0, 0.3, 0.6, 1.0: the gift's place); the presenter reaches
// it and raises ai_touched.
std::string SoapBubble() {
  CFilm f({"ai_pos", "ai_touched"});
  f.Sequence(1, "idle_male.anm", 12, 2, true, true);
  f.Choice(2, "ai_pos", {3, 4, 5, 6});
  const char* reach[4] = {"reach_low_l.anm", "reach_high_l.anm", "reach_high_r.anm", "reach_low_r.anm"};
  for (int i = 0; i < 4; ++i) f.Sequence(3 + i, reach[i], 1, 7);
  f.Set(7, "ai_touched", 1.0f, 8);
  f.Sequence(8, "catch.anm", 1, 1);
  f.Presenter(1);
  f.Shots();
  return f.Bytes();
}

// Memory: the film shows three fruits (ai_fruit0..2, each exactly 0, 0.3, 0.6 or 1.0) with
// ai_is_displaying up, hides them all ("?" in every slot), lets the presenter think, and has him
// recall them one by one (ai_fruit_k_vis up as he points), round after round.
std::string Memory() {
  CFilm f({"ai_fruit0", "ai_fruit1", "ai_fruit2", "ai_fruit_0_vis", "ai_fruit_1_vis", "ai_fruit_2_vis",
           "ai_is_displaying"});
  const float rounds[3][3] = {{0.3f, 0.6f, 1.0f}, {0.0f, 1.0f, 0.3f}, {0.6f, 0.0f, 0.6f}};
  f.Sequence(1, "idle_male.anm", 10, 10, true, true);
  for (int r = 0; r < 3; ++r) {
    const int32_t b = 10 + 30 * r;
    for (int k = 0; k < 3; ++k) f.Set(b + k, "ai_fruit" + std::to_string(k), rounds[r][k], b + k + 1);
    f.Set(b + 3, "ai_is_displaying", 1.0f, b + 4);
    f.Sequence(b + 4, "show.anm", 1, b + 5);
    f.Sequence(b + 5, "idle_male.anm", 15, b + 6, false, true);
    for (int k = 0; k < 3; ++k) f.Set(b + 6 + k, "ai_fruit_" + std::to_string(k) + "_vis", 0.0f, b + 7 + k);
    f.Set(b + 9, "ai_is_displaying", 0.0f, b + 10);
    f.Sequence(b + 10, "think.anm", 20, b + 11, false, true);
    for (int k = 0; k < 3; ++k) {
      f.Sequence(b + 11 + 2 * k, "point.anm", 1, b + 12 + 2 * k);
      f.Set(b + 12 + 2 * k, "ai_fruit_" + std::to_string(k) + "_vis", 1.0f, b + 13 + 2 * k);
    }
    f.Sequence(b + 17, "cheer.anm", 1, r < 2 ? b + 30 : 1);
  }
  f.Presenter(1);
  f.Shots();
  return f.Bytes();
}

// Taquin: the film raises ai_next_move; the game moves and answers with ai_arrow; the presenter
// presses that arrow.
std::string Taquin() {
  CFilm f({"ai_next_move", "ai_arrow"});
  f.Sequence(1, "idle_male.anm", 6, 2, true, true);
  f.Set(2, "ai_next_move", 1.0f, 3);
  f.Sequence(3, "idle_male.anm", 3, 4, false, true);  // the game answers in its next update
  // ai_arrow 0.0, 0.3, 0.6 and 1.0 name the arrows of move types 3, 0, 2 and 1: the tile right
  // of the gap slides left, the one left of it slides right, the one below slides up, the one
  // above slides down.
  f.Choice(4, "ai_arrow", {5, 6, 7, 8});
  const char* press[4] = {"press_left.anm", "press_right.anm", "press_up.anm", "press_down.anm"};
  for (int i = 0; i < 4; ++i) f.Sequence(5 + i, press[i], 1, 1);
  f.Presenter(1);
  f.Shots();
  return f.Bytes();
}

// Asteroid: four meteors (set objects 1 to 4) fly to and fro behind the presenter, who ducks
// now and then.
std::string Asteroid() {
  CFilm f({});
  f.Sequence(1, "idle_male.anm", 25, 2, true, true);
  f.Sequence(2, "duck.anm", 1, 3);
  f.Sequence(3, "show.anm", 1, 1);
  f.Presenter(1);
  const float heights[4] = {2.4f, 1.9f, 2.8f, 1.5f};
  for (int m = 0; m < 4; ++m) {
    const int32_t a = 100 + 10 * m, b = a + 1;
    const float x = -2.0f - 0.5f * static_cast<float>(m), y = 2.2f + 0.3f * static_cast<float>(m);
    f.Path(a, "prop_drift.anm", {x, -y, heights[m]}, {x, y, heights[m] - 0.3f}, b);
    f.Path(b, "prop_drift.anm", {x, y, heights[m] - 0.3f}, {x, -y, heights[m]}, a);
    // Flying: the meteors keep the heights of their paths.
    f.Command(a - 1, "above_ground", a);
    f.Prop(200 + m, "scene_meteor.msh", a - 1);
  }
  f.Shots();
  return f.Bytes();
}

// Baballe: the ball (set object 1) bounces to and fro in front of the presenter, who kicks and
// heads it.
std::string Baballe() {
  CFilm f({});
  f.Sequence(1, "idle_male.anm", 10, 2, true, true);
  f.Sequence(2, "kick.anm", 1, 3);
  f.Sequence(3, "idle_male.anm", 8, 4, false, true);
  f.Sequence(4, "header.anm", 1, 1);
  f.Presenter(1);
  f.Path(100, "prop_bounce.anm", {0.6f, -1.2f, 0.8f}, {0.6f, 1.2f, 0.8f}, 101);
  f.Path(101, "prop_bounce.anm", {0.6f, 1.2f, 0.8f}, {0.6f, -1.2f, 0.8f}, 100);
  f.Command(99, "above_ground", 100);  // the ball keeps the height of its path
  f.Prop(200, "scene_ball.msh", 99);
  f.Shots();
  return f.Bytes();
}

}  // namespace

bool WriteScenes(CDataFolder& out) {
  struct Film {
    const char* name;
    std::string bytes;
    const char* user;
  };
  const Film films[] = {
      {"ai_donothing.flm", DoNothing(), "every game: the scene that replaces a missing one"},
      {"YellowVsRed.flm", YellowVsRed(), "YellowVsRed panel scene"},
      {"CleanScreen.flm", Loop({{"idle_male.anm", 10}, {"wipe.anm", 40}}), "CleanScreen panel scene"},
      {"RunningMan.flm", Loop({{"idle_male.anm", 10}, {"flap_arms.anm", 30}, {"cheer.anm", 14}}),
       "RunningMan panel scene"},
      {"BubbleMaze.flm", BubbleMaze(), "BubblesMaze panel scene"},
      {"asteroid.flm", Asteroid(), "Asteroid panel scene"},
      {"soap_bubble.flm", SoapBubble(), "SoapBubble panel scene"},
      {"Memory.flm", Memory(), "Memory panel scene"},
      {"Taquin.flm", Taquin(), "Taquin panel scene"},
      {"baballe.flm", Baballe(), "Baballe panel scene"},
  };
  bool ok = true;
  for (const Film& f : films) ok = out.Write(std::string("Data\\Scene\\") + f.name, f.bytes, f.user) && ok;
  return ok;
}

}  // namespace qimdata
