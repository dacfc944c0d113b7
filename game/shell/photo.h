#pragma once
// Photos: after a countdown the screen, game picture included, is saved as a JPEG file in the
// player's documents folder ("Qim\Images\"), named after the local time. Also the countdown panel
// and the hint line the picture toys draw, and the removal of a folder tree.

#include <cstdint>
#include <ctime>

#include "engine/foundation/small_string.h"

class CMiniGame;

// What a photo shows: the game's own picture, drawn inside an open frame.
using PhotoDrawFunction = void (*)(CMiniGame* game);

// Plays the camera sound, shows one white frame, then draws the game's picture five times (the
// last stays in the back buffer), copies the back buffer and saves it as a JPEG photo. Blocks
// the main thread about 0.6 s. A failed save is not reported.
void TakeScreenshot(PhotoDrawFunction draw, CMiniGame* game);

// The documents folder + "\Qim\Images\", created when missing.
CSmallWString GetPhotoFolder();
// "Date(d_m_y)Time(h_m_s).jpg": day, month 1..12, year - 2000, hour, minute, second.
CSmallWString PhotoFileName(const std::tm& local);

// The camera-lens overlay and the whole seconds left (trunc(seconds + 1)).
void DrawPhotoPanel(float seconds);
// The "ABOUT_PHOTO" text along the bottom of the screen.
void DrawPhotoHint();

// Deletes every file and sub-folder below the folder, deepest first, then the folder itself.
// Symbolic links are removed, never followed.
void DeleteFolderTree(const char* path);
void DeleteFolderTreeW(const char16_t* path);

namespace photo_testing {
// The local time photos are named after (null: the clock's) and the waits (off for tests).
void SetPhotoTime(const std::tm* local);
void SetPhotoWaits(bool wait);
}  // namespace photo_testing
