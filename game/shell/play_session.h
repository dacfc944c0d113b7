// The play screen the main menu's PLAY opens: the game-choice carousel and, once a game is
// chosen, that game (one at a time) until it finishes, with the music handed over between the
// menu music and the game's own. A free-flying camera runs beside them. Also the camera
// frame-rate check made once after the opening intro.
#pragma once

#include <cstdint>

// Returns when the carousel is left (EXIT and its fade), on the window's quit message or on the
// quit flag. A game still running then is deleted.
void PlaySession();

// The frame rate below which the camera messages are shown.
inline constexpr float kVeryLowFps = 14.0f;
inline constexpr float kLowFps = 20.0f;
// The camera message code for an average frame rate: 3, 4 or 0 (none).
int32_t CameraFpsMessage(float fps);
// With a capture handle: the message for its average frame rate, the volume index put back after.
void CheckWebcamFps();

namespace play_testing {
// Frames the play loop ran, games it built and games it deleted, since the start.
struct CPlayCounts {
  int64_t frames = 0;
  int32_t gamesBuilt = 0;
  int32_t gamesDeleted = 0;
};
const CPlayCounts& Counts();
}  // namespace play_testing
