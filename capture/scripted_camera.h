// The scripted camera: a capture backend of its own that stands in for the real cameras in
// headless and end-to-end runs. It lists one device and, once running, delivers one frame per
// camera period of the engine clock, on the main thread, when the program pumps it
// (PumpScriptedCamera): with a fixed-step clock a run is then the same frame by frame.
//
// The script is text, one statement per line ('#' starts a comment):
//   size W H                        picture size (default 352 x 288)
//   fps N                           frames per second of the camera (default 30, 1..120)
//   background still [GREY]         a flat grey picture (default 128)
//   background noise [SEED]         a fixed random picture
//   background gradient             a left-to-right grey ramp
//   name TEXT                       the device name (default "Scripted camera")
//   cells T0 T1 C0 R0 C1 R1         from T0 ms until T1 ms (clock time, T1 excluded) the player
//                                   moves over grid cells C0..C1 x R0..R1 (inclusive; column 0 at
//                                   the left of the mirrored picture, row 0 at the top)
//   rect T0 T1 X0 Y0 X1 Y1          the same over a rectangle of picture pixels as the player sees
//                                   them (mirrored, upright; X1 and Y1 excluded)
// Movement flickers the covered pixels between dark and light at every frame, so every frame of
// a span differs from the one before it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/video/capture_backend.h"

namespace RZ {

struct CCameraScript {
  enum class Background { kStill, kNoise, kGradient };
  struct Span {
    int64_t fromMs = 0;
    int64_t untilMs = 0;
    bool cells = true;  // grid cells, else picture pixels
    int32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  };
  int32_t width = 352;
  int32_t height = 288;
  int32_t fps = 30;
  Background background = Background::kStill;
  int32_t grey = 128;
  uint32_t seed = 1;
  std::u16string name = u"Scripted camera";
  std::vector<Span> spans;
};

// Parses a script. On a bad line: false, *badLine := its number (1-based) and *error := why.
bool ParseCameraScript(std::string_view text, CCameraScript* script, int32_t* badLine, std::string* error);
// Reads and parses a script file; *error then holds "FILE:LINE: why" (or why the file failed).
bool LoadCameraScript(const char* path, CCameraScript* script, std::string* error);

// Frame number `index` of the script (taken at index x 1000 / fps ms): tight, bottom-up BGR rows.
void RenderCameraScriptFrame(const CCameraScript& script, int64_t index, std::vector<uint8_t>* pixels);

// The backend over a script.
std::unique_ptr<qim::video::ICaptureBackend> CreateScriptedCaptureBackend(const CCameraScript& script);

// Makes every capture object of the process use the script (through the capture backend factory).
void InstallScriptedCamera(const CCameraScript& script);
// Delivers every frame due at nowMs (engine clock) of the running scripted camera, if any. Main
// thread; called once per pump of the window messages.
void PumpScriptedCamera(int32_t nowMs);
// The frames delivered so far by the running scripted camera.
int64_t ScriptedCameraFrames();

}  // namespace RZ
