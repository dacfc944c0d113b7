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
// last stays in the back buffer), copies the back buffer and saves it as a JPEG photo (a second
// photo of the same second gets " (2)" and so on, none is overwritten). The photo-taken flag is
// raised once the file is in place. Blocks the main thread about 0.6 s. A failed save is not
// reported to the player.
void TakeScreenshot(PhotoDrawFunction draw, CMiniGame* game);

// The documents folder + "\Qim\Images\", created when missing; empty without a documents folder.
CSmallWString GetPhotoFolder();
// "Date(d_m_y)Time(h_m_s).jpg": day, month 1..12, year - 2000, hour, minute, second.
CSmallWString PhotoFileName(const std::tm& local);

// The camera-lens overlay and the whole seconds left (trunc(seconds + 1)).
void DrawPhotoPanel(float seconds);
// The "ABOUT_PHOTO" text along the bottom of the screen.
void DrawPhotoHint();

// Deletes every file and sub-folder below the folder, deepest first, then the folder itself.
// Symbolic links are removed, never followed. Refused (false, nothing touched) for an empty path,
// a path that is not a real folder (a link to one included), the root, the home folder, and
// anything not strictly inside the documents folder. True when the tree was deleted.
bool DeleteFolderTree(const char* path);
bool DeleteFolderTreeW(const char16_t* path);

namespace photo_testing {
// The local time photos are named after (null: the clock's) and the waits (off for tests).
void SetPhotoTime(const std::tm* local);
void SetPhotoWaits(bool wait);
}  // namespace photo_testing
