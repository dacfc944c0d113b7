/*
 * Turns the QIM_ environment variables into a CTestSwitches and an input script's text into a list
 * of events. ReadTestSwitches fills an object of the caller's, and GetTestSwitches returns what
 * SetTestSwitches stored, so reading alone changes nothing for the rest of the program. The
 * parsers are strict: the first bad value or line stops them with false and a message. ParseInt
 * does the number and range checks for all of them.
 */
#include "game/shell/test_switches.h"

#include <charconv>
#include <cstdlib>

#include "platform/window/messages.h"

namespace {

CTestSwitches g_switches;

bool ParseInt(std::string_view text, int64_t lo, int64_t hi, int64_t* out) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\r')) text.remove_suffix(1);
  int64_t v = 0;
  // Takes a minus sign but no plus sign, and fails on empty text. The end test below refuses
  // leftovers such as "12x", and the output is written only on success.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

// A variable set to an empty string counts as not set.
const char* Env(const char* name) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != 0 ? v : nullptr;
}

// The words are views into the line, so they last only as long as its text does.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    // Blanks at the end of the line stop here without adding an empty word.
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

}  // namespace

// Single frames become ranges of one: "1,10,20-30" gives (1,1), (10,10) and (20,30). Empty text
// fails, and so does an empty item as in "1,,2", but a comma at the very end is accepted.
bool ParseFrameList(std::string_view text, std::vector<std::pair<int64_t, int64_t>>* ranges) {
  ranges->clear();
  constexpr int64_t kMax = int64_t{1} << 40;
  while (!text.empty()) {
    const size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    const size_t dash = item.find('-');
    int64_t a = 0, b = 0;
    if (dash == std::string_view::npos) {
      if (!ParseInt(item, 1, kMax, &a)) return false;
      // For a range, the start is the lower limit when the end is parsed, so "30-20" fails and a
      // <= b holds for each stored pair.
      b = a;
    } else if (!ParseInt(item.substr(0, dash), 1, kMax, &a) || !ParseInt(item.substr(dash + 1), a, kMax, &b)) {
      return false;
    }
    ranges->emplace_back(a, b);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return !ranges->empty();
}

bool IsDumpFrame(const CTestSwitches& s, int64_t frame) {
  if (s.frameDumpDir.empty()) return false;
  // A dump folder without a list of frames saves frames 30, 60, 90 and so on.
  if (s.frameDumpAt.empty()) return frame % 30 == 0;
  for (const auto& [a, b] : s.frameDumpAt)
    if (frame >= a && frame <= b) return true;
  return false;
}

// Starts from the defaults, so unset variables keep them. After a failure the object still holds
// the switches read before the bad one.
bool ReadTestSwitches(CTestSwitches* s, std::string* error) {
  *s = CTestSwitches();
  int64_t v = 0;
  if (const char* e = Env("QIM_FIXED_STEP_MS")) {
    if (!ParseInt(e, 1, 200, &v)) {
      *error = "QIM_FIXED_STEP_MS must be a number of milliseconds from 1 to 200";
      return false;
    }
    s->fixedStepMs = static_cast<int32_t>(v);
  }
  if (const char* e = Env("QIM_QUIT_AFTER_FRAMES")) {
    if (!ParseInt(e, 1, int64_t{1} << 40, &v)) {
      *error = "QIM_QUIT_AFTER_FRAMES must be a positive number";
      return false;
    }
    s->quitAfterFrames = v;
  }
  if (const char* e = Env("QIM_FRAME_DUMP")) s->frameDumpDir = e;
  if (const char* e = Env("QIM_FRAME_DUMP_AT")) {
    if (!ParseFrameList(e, &s->frameDumpAt)) {
      *error = "QIM_FRAME_DUMP_AT must be a list of frames such as 1,10,20-30";
      return false;
    }
  }
  // Any value other than exactly "0" turns the switch on, even "no".
  if (const char* e = Env("QIM_WINDOWED")) s->windowed = std::string_view(e) != "0";
  if (const char* e = Env("QIM_SKIP_INTRO")) s->skipIntro = std::string_view(e) != "0";
  if (const char* e = Env("QIM_INPUT_SCRIPT")) s->inputScript = e;
  if (const char* e = Env("QIM_CAMERA_SCRIPT")) s->cameraScript = e;
  return true;
}

const CTestSwitches& GetTestSwitches() { return g_switches; }
void SetTestSwitches(const CTestSwitches& switches) { g_switches = switches; }

uint32_t VirtualKeyFromName(std::string_view name) {
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'A' && c <= 'Z') return static_cast<uint32_t>(c);
    // The virtual key codes of letters are the capital ASCII letters, so 'a' and 'A' give the same
    // key.
    if (c >= 'a' && c <= 'z') return static_cast<uint32_t>(c - 'a' + 'A');
    if (c >= '0' && c <= '9') return static_cast<uint32_t>(c);
  }
  // A lone "F" was taken as a letter above. "F5" gives VK_F1 + 4, while "F13" is out of range and
  // ends as unknown.
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'F') {
    int64_t n = 0;
    if (ParseInt(name.substr(1), 1, 12, &n)) return VK_F1 + static_cast<uint32_t>(n - 1);
  }
  static constexpr struct {
    const char* name;
    uint32_t vk;
  } kNames[] = {{"Escape", VK_ESCAPE},  {"Return", VK_RETURN}, {"Space", VK_SPACE}, {"Tab", VK_TAB},
                {"Backspace", VK_BACK}, {"Left", VK_LEFT},     {"Right", VK_RIGHT}, {"Up", VK_UP},
                {"Down", VK_DOWN},      {"Alt", VK_MENU},      {"Shift", VK_SHIFT}, {"Ctrl", VK_CONTROL}};
  // These names are compared with case, so "escape" is not found.
  for (const auto& k : kNames)
    if (name == k.name) return k.vk;
  // Zero stands for an unknown name, and ParseInputScript reports it as an error.
  return 0;
}

// For example, "at 10 click left" gives frame 10, button 1 and kClick. Events keep the order of
// the text and are not sorted by frame. On failure the list still holds the events of the lines
// before the bad one.
bool ParseInputScript(std::string_view text, std::vector<CInputEvent>* events, int32_t* badLine, std::string* error) {
  events->clear();
  int32_t number = 0;
  size_t at = 0;
  // The last line moves the position to one past the size, which ends the loop even without a
  // final newline.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    // Blank and comment lines count too, so the number in an error matches the line in an editor.
    ++number;
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (const size_t hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    const std::vector<std::string_view> w = Words(line);
    if (w.empty()) continue;
    // Returns false itself, so each error below can report and leave in one statement.
    auto fail = [&](const std::string& why) {
      *badLine = number;
      *error = why;
      return false;
    };
    CInputEvent e;
    // The word count is tested first, since the later tests and op read w[0] to w[2].
    if (w.size() < 3 || w[0] != "at" || !ParseInt(w[1], 1, int64_t{1} << 40, &e.frame))
      return fail("a line reads 'at FRAME what ...'");
    const std::string_view op = w[2];
    int64_t v = 0;
    if (op == "move") {
      if (w.size() != 5) return fail("'move' takes X and Y");
      // The limits are those of a signed 16-bit number, the size of each coordinate in a mouse
      // message.
      if (!ParseInt(w[3], -32768, 32767, &v)) return fail("bad X");
      e.x = static_cast<int32_t>(v);
      if (!ParseInt(w[4], -32768, 32767, &v)) return fail("bad Y");
      e.y = static_cast<int32_t>(v);
      e.kind = CInputEvent::Kind::kMove;
    } else if (op == "down" || op == "up" || op == "click") {
      if (w.size() != 4) return fail("'" + std::string(op) + "' takes left, middle or right");
      if (w[3] == "left") {
        e.button = 1;
      } else if (w[3] == "middle") {
        e.button = 2;
      } else if (w[3] == "right") {
        e.button = 3;
      } else {
        return fail("unknown button '" + std::string(w[3]) + "'");
      }
      e.kind = op == "down" ? CInputEvent::Kind::kButtonDown
                            : (op == "up" ? CInputEvent::Kind::kButtonUp : CInputEvent::Kind::kClick);
    } else if (op == "key" || op == "keydown" || op == "keyup") {
      // Split from the next test only to give a missing name its own message.
      if (w.size() < 4) return fail("'" + std::string(op) + "' takes a key name");
      if (w.size() != 4) return fail("'" + std::string(op) + "' takes one key name");
      e.key = VirtualKeyFromName(w[3]);
      if (e.key == 0) return fail("unknown key '" + std::string(w[3]) + "'");
      e.kind = op == "key" ? CInputEvent::Kind::kKey
                           : (op == "keydown" ? CInputEvent::Kind::kKeyDown : CInputEvent::Kind::kKeyUp);
    } else if (op == "close") {
      if (w.size() != 3) return fail("'close' takes nothing");
      e.kind = CInputEvent::Kind::kClose;
    } else {
      return fail("unknown input '" + std::string(op) + "'");
    }
    events->push_back(e);
  }
  return true;
}
