// The small 2-D pieces every screen and game shares: the interface resources loaded once, the
// nine-slice panel frame, the two-line game message, the score bar with its time gauge, the
// mapping into the small camera area, the mouse pointer with its fade, the blinking mouse hint,
// the overlay pass of every frame, the texture flip of a quad and the error beep.
//
// Everything is drawn through the capture layer's renderer side (capture/capture_hooks.h), so a
// recording renderer shows the layout as numbers in tests. Main thread only.
#pragma once

#include <cstdint>

#include "capture/capture_renderer.h"
#include "engine/foundation/small_string.h"
#include "engine/foundation/vector.h"

class CSound;
namespace RZ {
class CTextureProjector;
}  // namespace RZ

// The shared interface textures, by their role.
enum UiTexture {
  kUiGradient,
  kUiSquareButton,
  kUiSquareButtonHole,
  kUiSquareButtonFrame,
  kUiSquareButtonHoleHighlit,
  kUiSquareButtonFrameHighlit,
  kUiCameraLens,
  kUiMouse,
  kUiTimeBorder,
  kUiKeyAlpha,
  kUiMousePointer,
  kUiTextureCount
};
inline constexpr const char* kUiTextureNames[kUiTextureCount] = {"gradiant.dds",
                                                                 "square_button.dds",
                                                                 "square_button_hole.dds",
                                                                 "square_button_frame.dds",
                                                                 "square_button_hole_h.dds",
                                                                 "square_button_frame_h.dds",
                                                                 "camera_lens.dds",
                                                                 "mouse.dds",
                                                                 "time_border.dds",
                                                                 "key_alpha.dds",
                                                                 "mouse_ptr.dds"};

enum UiSound { kUiSoundCamera, kUiSoundMainExit, kUiSoundEndGame, kUiSoundCount };
inline constexpr const char* kUiSoundNames[kUiSoundCount] = {"snd_camera.wav", "snd_main_exit.wav", "snd_end_game.wav"};

// Loads the table in its order, hides the pointer and fills the two picture lists ("Cleaner\",
// "Puzzle\"); FreeSharedUiResources releases it all.
void LoadSharedUiResources();
void FreeSharedUiResources();
bool SharedUiResourcesLoaded();
RZ::CTextureRecord* GetUiTexture(UiTexture which);
CSound* GetUiSound(UiSound which);
// The shared shadow projector ("shadmap.dds"); null while the engine renderer is not the one drawing.
RZ::CTextureProjector* GetShadowProjector();

// A nine-slice frame from c0 to c1 (pixels), corner size in 1024-wide units, style 0..5 (3 and
// unknown styles draw untextured), alpha 0..255. The float is kept for the callers' shape.
void DrawPanelFrame(const CVector2& c0, const CVector2& c1, float unused, float size, int32_t style, int32_t alpha);

// The game message: line 1 := the key's text; line 2 := the text of key + "1", shown unless it
// is empty or one blank.
void SetGameMessage(const char* key);
const CSmallWString& GetGameMessageLine(int32_t line);
// One line (0 or 1) of the game message := a text (the result texts of the wall of fame).
void SetGameMessageLine(int32_t line, const CSmallWString& text);
bool IsGameMessageSecondLineShown();
void DrawGameMessage();

// The score bar at the bottom (or top) of the screen; the fraction is clamped into 0..1.
void DrawScoreBar(int32_t score, float timeFraction, bool atBottom);

CVector2 MapToCameraArea(const CVector2& point);
void MapPointToCameraArea(CVector2& point);
// Half a turn of the texture rectangle.
void FlipQuadUV(RZ::CCaptureQuad& quad);

// Volume index 5 and a new "snd_wrong.wav" at full volume (kept until shutdown).
void PlayErrorBeep();
// Frees the beeps made so far (before the audio system stops).
void FreeErrorBeeps();

// The mouse pointer: shown or hidden with a 1 s fade that is never interrupted.
void ShowPointer(bool show);
void UpdatePointerFade(float dt);
float GetPointerFade();
bool IsPointerHidden();
void DrawPointer();
// The blinking mouse hint of the mouse-driven screens.
void DrawMouseHint(float dt);
// A frame pass of its own with the pointer and the battery gauge.
void DrawFrameOverlay();

namespace hud_testing {
// The message, pointer and blink state back to their start (resources untouched).
void ResetHud();
}  // namespace hud_testing

// The strip of grass along the bottom of the screen in two games' play: 80 tufts of the 4 x 4
// tuft picture `grass`, placed and sized alike on every frame (1024 x 768 reference screen).
void DrawGrassTufts(RZ::CTextureRecord* grass);
