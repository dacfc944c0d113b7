// The camera message every camera problem goes through, as a modal screen: the message of the
// code's text key (lines "<key>_0".."<key>_5", or the key itself) in a panel, and one button:
// "EXIT" in red for codes 1 and 2, "OK" in white for 3 and 4 (3 also turns the message red).
// The error beep sounds first; the volume index it forced is put back after 0.7 s. Esc, Return,
// a click or the window's close leave. With QIM_HEADLESS=1 the text is also printed on stderr.
#pragma once

#include <cstdint>

inline constexpr int32_t kCameraMessageNoCamera = 1;
inline constexpr int32_t kCameraMessageTaken = 2;
inline constexpr int32_t kCameraMessageVeryLowFps = 3;
inline constexpr int32_t kCameraMessageLowFps = 4;

// The text key of a code ("ERR_NO_CAMERA", ...); null outside 1..4.
const char* CameraMessageKey(int32_t code);
void ShowCameraMessage(int32_t code);
