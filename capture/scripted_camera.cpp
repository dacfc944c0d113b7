/*
 * Plays a text script as if it were a camera. Parsing turns the text into a CCameraScript, and
 * InstallScriptedCamera keeps a copy and registers a factory that builds a backend from it. Once
 * that backend has been connected to a sink and run, each PumpScriptedCamera call renders the
 * frames that have come due and delivers them to the sink. A frame depends only on the script and
 * its index, so a replay gives the same pixels.
 */
#include "capture/scripted_camera.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <mutex>

#include "capture/grid_pixels.h"
#include "capture/webcam_capture.h"
#include "engine/foundation/log.h"
#include "platform/fs/utf.h"

namespace RZ {

namespace {

// ---- parsing ---------------------------------------------------------------------------------

std::vector<std::string_view> Words(std::string_view line) {
  // The words are views into the line and last only as long as its text. A carriage return counts
  // as a blank, so CRLF scripts parse too.
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && line[j] != ' ' && line[j] != '\t' && line[j] != '\r') ++j;
    words.push_back(line.substr(i, j - i));
    i = j;
  }
  return words;
}

bool Number(std::string_view word, int64_t lo, int64_t hi, int64_t* out) {
  int64_t v = 0;
  // The whole word must be used up, so "12x" fails, as does "+5", because from_chars takes no plus
  // sign. Values too large for int64 are reported through ec.
  const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
  if (ec != std::errc() || end != word.data() + word.size() || v < lo || v > hi) return false;
  *out = v;
  return true;
}

bool ParseLine(std::string_view line, CCameraScript* s, std::string* error) {
  // The comment is cut off before anything else, so a name cannot contain '#' either.
  const size_t hash = line.find('#');
  if (hash != std::string_view::npos) line = line.substr(0, hash);
  const std::vector<std::string_view> w = Words(line);
  if (w.empty()) return true;
  const std::string_view op = w[0];
  int64_t v[6] = {};
  // Checks the word count first, then each value against its inclusive limits; limits beyond count
  // are never read.
  auto numbers = [&](size_t count, const int64_t(&lo)[6], const int64_t(&hi)[6]) {
    if (w.size() != count + 1) {
      *error = "'" + std::string(op) + "' takes " + std::to_string(count) + " numbers";
      return false;
    }
    for (size_t i = 0; i < count; ++i) {
      if (!Number(w[i + 1], lo[i], hi[i], &v[i])) {
        *error = "bad number '" + std::string(w[i + 1]) + "'";
        return false;
      }
    }
    return true;
  };
  constexpr int64_t kTime = int64_t{1} << 40;
  if (op == "size") {
    if (!numbers(2, {8, 8}, {qim::video::kMaxFrameSide, qim::video::kMaxFrameSide})) return false;
    s->width = static_cast<int32_t>(v[0]);
    s->height = static_cast<int32_t>(v[1]);
    return true;
  }
  if (op == "fps") {
    if (!numbers(1, {1}, {120})) return false;
    s->fps = static_cast<int32_t>(v[0]);
    return true;
  }
  if (op == "name") {
    // Takes the raw rest of the line, not the words, so blanks inside the name survive. The first
    // match is the statement word itself, as only blanks can precede it.
    const size_t at = line.find("name") + 4;
    std::string_view rest = line.substr(at);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t')) rest.remove_prefix(1);
    while (!rest.empty() && (rest.back() == ' ' || rest.back() == '\t' || rest.back() == '\r')) rest.remove_suffix(1);
    s->name = qim::Utf8ToUtf16(rest);
    return true;
  }
  if (op == "background") {
    if (w.size() < 2) {
      *error = "'background' needs still, noise or gradient";
      return false;
    }
    if (w[1] == "still") {
      s->background = CCameraScript::Background::kStill;
      // Without a number the grey set so far stays in force.
      if (w.size() == 3) {
        if (!Number(w[2], 0, 255, &v[0])) {
          *error = "bad grey '" + std::string(w[2]) + "'";
          return false;
        }
        s->grey = static_cast<int32_t>(v[0]);
      } else if (w.size() > 3) {
        *error = "'background still' takes at most one number";
        return false;
      }
      return true;
    }
    if (w[1] == "noise") {
      s->background = CCameraScript::Background::kNoise;
      if (w.size() == 3) {
        if (!Number(w[2], 0, 0xFFFFFFFF, &v[0])) {
          *error = "bad seed '" + std::string(w[2]) + "'";
          return false;
        }
        s->seed = static_cast<uint32_t>(v[0]);
      } else if (w.size() > 3) {
        *error = "'background noise' takes at most one number";
        return false;
      }
      return true;
    }
    if (w[1] == "gradient" && w.size() == 2) {
      s->background = CCameraScript::Background::kGradient;
      return true;
    }
    *error = "unknown background '" + std::string(w[1]) + "'";
    return false;
  }
  if (op == "cells" || op == "rect") {
    const bool cells = op == "cells";
    const int64_t maxX = cells ? kGridColumns - 1 : qim::video::kMaxFrameSide;
    const int64_t maxY = cells ? kGridRows - 1 : qim::video::kMaxFrameSide;
    // The second corner of "cells" is an inclusive cell index, at most 41 and 31. For "rect" it is
    // exclusive, so equal corners draw nothing; so does a span whose end equals its start.
    if (!numbers(6, {0, 0, 0, 0, 0, 0}, {kTime, kTime, maxX, maxY, maxX, maxY})) return false;
    if (v[1] < v[0]) {
      *error = "the span ends before it starts";
      return false;
    }
    if (v[4] < v[2] || v[5] < v[3]) {
      *error = "the area's second corner lies before its first";
      return false;
    }
    CCameraScript::Span span;
    span.fromMs = v[0];
    span.untilMs = v[1];
    span.cells = cells;
    span.x0 = static_cast<int32_t>(v[2]);
    span.y0 = static_cast<int32_t>(v[3]);
    span.x1 = static_cast<int32_t>(v[4]);
    span.y1 = static_cast<int32_t>(v[5]);
    s->spans.push_back(span);
    return true;
  }
  *error = "unknown statement '" + std::string(op) + "'";
  return false;
}

// ---- the running camera ------------------------------------------------------------------------

class CScriptedBackend;
// Not owned: Run sets it, and Stop, also called by the destructor, clears it before the object
// goes away.
CScriptedBackend* g_running = nullptr;  // main thread only
CCameraScript g_installed;

class CScriptedBackend final : public qim::video::ICaptureBackend, public qim::video::IStreamConfig {
 public:
  explicit CScriptedBackend(const CCameraScript& script) : m_script(script) {}
  ~CScriptedBackend() override { Stop(); }

  bool BuildGraph() override { return true; }
  bool ListDevices(size_t max, std::vector<std::u16string>* names) override {
    names->clear();
    if (max > 0) names->push_back(m_script.name);
    return true;
  }
  bool SelectDevice(size_t index) override { return index == 0; }
  qim::video::IStreamConfig* StreamConfig() override { return this; }
  bool Connect(qim::video::FrameSink* sink) override {
    // The sink is kept only after it has accepted the script's size; Run fails without one.
    if (sink == nullptr || !sink->SetFormat(m_script.width, m_script.height)) return false;
    m_sink = sink;
    return true;
  }
  qim::video::StartOutcome Run() override {
    if (m_sink == nullptr) return qim::video::StartOutcome::kFailed;
    g_running = this;
    // Makes the next Pump start at the frame due then, not at frame 0.
    m_next = -1;
    return qim::video::StartOutcome::kRunning;
  }
  void Stop() override {
    // The comparison keeps a backend that stops late from unhooking another one that has run
    // since.
    if (g_running == this) g_running = nullptr;
    m_sink = nullptr;
  }

  // The script's size is the only one the camera has.
  bool GetFormat(qim::video::CaptureFormat* format) override {
    format->width = m_script.width;
    format->height = m_script.height;
    format->fps = static_cast<float>(m_script.fps);
    return true;
  }
  bool SetFormat(int32_t width, int32_t height, float) override {
    return width == m_script.width && height == m_script.height;
  }

  void Pump(int32_t nowMs) {
    if (m_sink == nullptr || nowMs < 0) return;
    // Frame k is due at k x 1000 / fps ms; the first delivery is the frame due last.
    const int64_t due = static_cast<int64_t>(nowMs) * m_script.fps / 1000;
    if (m_next < 0) m_next = due;
    // After a long pause, skip to the last few frames rather than flood the store.
    if (due - m_next > 8) m_next = due - 8;
    // Delivers at most nine frames per call. At 30 fps, after a pump at 1000 ms and the next at
    // 2000 ms, m_next jumps from 31 to 52 and frames 52..60 go out. If the time steps back,
    // nothing is sent until it catches up.
    for (; m_next <= due; ++m_next) {
      RenderCameraScriptFrame(m_script, m_next, &m_pixels);
      m_sink->DeliverTightFrame(m_pixels.data(), m_pixels.size(), m_script.width, m_script.height);
      ++m_delivered;
    }
  }
  int64_t delivered() const { return m_delivered; }

 private:
  CCameraScript m_script;
  qim::video::FrameSink* m_sink = nullptr;
  int64_t m_next = -1;
  int64_t m_delivered = 0;
  std::vector<uint8_t> m_pixels;
};

// Reads g_installed when the camera is opened, and the backend copies it, so a later install does
// not change a backend that already exists.
std::unique_ptr<qim::video::ICaptureBackend> InstalledBackend() { return CreateScriptedCaptureBackend(g_installed); }

}  // namespace

bool ParseCameraScript(std::string_view text, CCameraScript* script, int32_t* badLine, std::string* error) {
  // Statements fill this local copy, so a bad line leaves the caller's script untouched.
  CCameraScript s;
  int32_t number = 0;
  size_t at = 0;
  // With <=, empty text still counts as one blank line, and a final newline adds another; blank
  // lines are accepted.
  while (at <= text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    std::string why;
    if (!ParseLine(text.substr(at, end - at), &s, &why)) {
      if (badLine != nullptr) *badLine = number;
      if (error != nullptr) *error = why;
      return false;
    }
    at = end + 1;
  }
  *script = s;
  return true;
}

bool LoadCameraScript(const char* path, CCameraScript* script, std::string* error) {
  std::FILE* f = std::fopen(path, "rb");
  if (f == nullptr) {
    *error = std::string(path) + ": cannot be opened";
    return false;
  }
  std::string text;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) {
    text.append(buffer, n);
    // Checked after each block, so the text never grows more than 4096 bytes past the limit.
    if (text.size() > (size_t{1} << 20)) {
      std::fclose(f);
      *error = std::string(path) + ": larger than 1 MiB";
      return false;
    }
  }
  std::fclose(f);
  int32_t line = 0;
  std::string why;
  if (!ParseCameraScript(text, script, &line, &why)) {
    *error = std::string(path) + ":" + std::to_string(line) + ": " + why;
    return false;
  }
  return true;
}

void RenderCameraScriptFrame(const CCameraScript& s, int64_t index, std::vector<uint8_t>* pixels) {
  const int32_t w = s.width, h = s.height;
  pixels->resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 3);
  uint8_t* p = pixels->data();
  switch (s.background) {
    case CCameraScript::Background::kStill:
      std::fill(pixels->begin(), pixels->end(), static_cast<uint8_t>(s.grey));
      break;
    case CCameraScript::Background::kNoise: {
      // A xorshift state of 0 would stay 0 for ever, so seed 0 acts as 1. The generator restarts
      // for each frame, which keeps the noise identical from frame to frame and free of motion.
      uint32_t x = s.seed != 0 ? s.seed : 1;
      for (size_t i = 0; i < pixels->size(); i += 3) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        // The grey lies in 64..191.
        const uint8_t g = static_cast<uint8_t>(64 + (x >> 24) % 128);
        p[i] = p[i + 1] = p[i + 2] = g;
      }
      break;
    }
    case CCameraScript::Background::kGradient:
      for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
          // Runs from 0 in the first column to 255 in the last; the test avoids dividing by zero
          // at width 1.
          const uint8_t g = static_cast<uint8_t>(w > 1 ? x * 255 / (w - 1) : 0);
          uint8_t* px = p + (static_cast<size_t>(y) * w + x) * 3;
          px[0] = px[1] = px[2] = g;
        }
      break;
  }
  const int64_t t = index * 1000 / s.fps;
  // Odd and even frames differ by 205, far above kMotionThreshold, so a span's pixels change with
  // each successive frame. Overlapping spans write the same level, so their order does not matter.
  const uint8_t level = (index & 1) != 0 ? 230 : 25;
  for (const CCameraScript::Span& span : s.spans) {
    if (t < span.fromMs || t >= span.untilMs) continue;
    int32_t x0, x1, y0, y1;  // frame columns and stored rows, [first, end)
    if (span.cells) {
      int32_t a, b;
      // The grid is mirrored, so the higher cell column gives the first frame column and the lower
      // one the end; rows work alike. a and b take the bounds that are not needed.
      GridColumnPixels(span.x1, w, x0, b);
      GridColumnPixels(span.x0, w, a, x1);
      GridRowPixels(span.y1, h, y0, b);
      GridRowPixels(span.y0, h, a, y1);
    } else {
      // Seen mirrored and upright: picture column X is frame column w - 1 - X, row Y stored row h - 1 - Y.
      x0 = std::max(0, w - std::min(span.x1, w));
      // At width 640, picture columns 0..100 become frame columns 540..640. Corners beyond the
      // frame are clipped, and an area wholly outside comes out empty.
      x1 = std::max(0, w - span.x0);
      y0 = std::max(0, h - std::min(span.y1, h));
      y1 = std::max(0, h - span.y0);
    }
    for (int32_t y = y0; y < y1; ++y)
      for (int32_t x = x0; x < x1; ++x) {
        uint8_t* px = p + (static_cast<size_t>(y) * w + x) * 3;
        px[0] = px[1] = px[2] = level;
      }
  }
}

std::unique_ptr<qim::video::ICaptureBackend> CreateScriptedCaptureBackend(const CCameraScript& script) {
  return std::make_unique<CScriptedBackend>(script);
}

void InstallScriptedCamera(const CCameraScript& script) {
  g_installed = script;
  SetCaptureBackendFactory(&InstalledBackend);
}

void PumpScriptedCamera(int32_t nowMs) {
  // Does nothing until a backend runs, so it may be called before the camera is opened.
  if (g_running != nullptr) g_running->Pump(nowMs);
}

// Drops to 0 once the camera stops, but a backend that is run again carries on its old count.
int64_t ScriptedCameraFrames() { return g_running != nullptr ? g_running->delivered() : 0; }

}  // namespace RZ
