// A scored game's surroundings for the tests: a camera view fed by the synthetic camera on the
// virtual clock, a documents folder of the test's own for the walls of fame, the 5 x 5 disc mask,
// Escape through the real input snapshot, and a player that moves over grid cells by flickering
// them dark and light on every frame over a still grey picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "capture/motion_mask.h"
#include "engine/foundation/input.h"
#include "engine/foundation/random.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/score_file.h"
#include "platform/window/messages.h"
#include "tests/capture/capture_rig.h"
#include "tests/support/temp_dir.h"

namespace qimtest {

// The disc of "sphere_5.raw": a 5 x 5 square without its corners.
inline bool DiscMaskReader(const std::string& path, std::vector<uint8_t>& bytes) {
  if (path.find("sphere_5.raw") == std::string::npos) return false;
  bytes.assign(25, 1);
  bytes[0] = bytes[4] = bytes[20] = bytes[24] = 0;
  return true;
}

struct GridBox {
  int32_t column0, row0, column1, row1;  // inclusive grid cells
};

class GameRig {
 public:
  GameRig() : capture(320, 240) {
    RZ::SetMaskFileReader(&DiscMaskReader);
    SeedRandom(7);
    input_testing::ResetInput();
    ResetKeyboardState();
    capture.camera.FillGrey(128);
  }
  ~GameRig() {
    RZ::SetMaskFileReader(nullptr);
    input_testing::ResetInput();
    ResetKeyboardState();
  }

  RZ::CWebcamView* view() { return capture.view.get(); }

  // Paints the next camera frame: still grey, the boxes flickering; then delivers it 33 ms after
  // the last one. The game's Update takes it.
  void Frame(const std::vector<GridBox>& moving) {
    capture.camera.FillGrey(128);
    const uint8_t grey = (frames_ & 1) != 0 ? 200 : 40;
    for (const GridBox& b : moving) capture.camera.LightCells(b.column0, b.row0, b.column1, b.row1, grey);
    ++frames_;
    capture.now += 33;
    capture.camera.DeliverAt(capture.now);
  }
  // Paints a picture-pixel rectangle (as delivered: x, stored row) flickering instead.
  void PixelFrame(int32_t x0, int32_t row0, int32_t x1, int32_t row1) {
    capture.camera.FillGrey(128);
    const uint8_t grey = (frames_ & 1) != 0 ? 200 : 40;
    for (int32_t r = row0; r < row1; ++r)
      for (int32_t x = x0; x < x1; ++x) capture.camera.SetGrey(x, r, grey);
    ++frames_;
    capture.now += 33;
    capture.camera.DeliverAt(capture.now);
  }

  // Escape goes down before the next poll and up after it.
  static void PressEscape() {
    KeyboardMessage(WM_KEYDOWN, 27, 0);
    PollInput();
  }
  // A key seen since the last poll is still reported by the next one, so two polls clear it.
  static void ReleaseKeys() {
    KeyboardMessage(WM_KEYUP, 27, 0);
    PollInput();
    PollInput();
  }

  std::string ScoresPath(const std::string& game, const char* level = "Basic") const {
    return "Qim/Scores/" + game + "/" + level + "/Scores.bin";
  }
  bool HasScores(const std::string& game, const char* level = "Basic") const {
    return FileExists(documents.Join(ScoresPath(game, level)));
  }
  std::string ScoresBytes(const std::string& game, const char* level = "Basic") const {
    return documents.ReadFile(ScoresPath(game, level));
  }
  static bool FileExists(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return false;
    std::fclose(f);
    return true;
  }
  // The little-endian int32 at a byte offset of a file's bytes.
  static int32_t Int32At(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(k)]);
    return static_cast<int32_t>(v);
  }

  TempDir documents;
  ScopedEnv env{"QIM_DOCUMENTS_DIR", documents.path().c_str()};
  CaptureRig capture;

 private:
  int64_t frames_ = 0;
};

}  // namespace qimtest
