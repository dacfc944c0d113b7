// The play path's screen as it stands before the menus and the games: the camera picture with the
// game panel's EXIT key, the pointer and the fader. EXIT at full charge, Esc, the window's close
// or the quit flag leave it.
#pragma once

namespace RZ {
class CWebcamView;
}

// Runs the screen's loop until it is left. Returns the frames it drew.
long RunPlayShell(RZ::CWebcamView& view);
