// The opening and the closing sequence of the program. The opening first shows the splash screens
// (once per run), then a small film: a television drops into a room, bounces, and shows the live
// camera picture while four texts follow one another. The closing shows the same room with the
// presenter leaning on the wall, two texts and the credits. Both can be skipped once the camera is
// ready; the opening ends by itself 14.9 s after the film starts, the closing after 11 s.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/small_string.h"
#include "engine/foundation/vector.h"
#include "game/shell/screen_fader.h"

namespace RZ {
class CAnimation;
class CTextureRecord;
class Object;
}  // namespace RZ
class CSound;

// 1 + sin(20 x + pi) x 0.9 / (5 x + 1)^2, with x capped at 3: the television's squash.
float BounceScale(float x);
// True when there is no capture, else once the capture has counted more than 5 frame-rate windows.
bool IsCameraReady();

class CIntro {
 public:
  enum EMode { kModeEnd = 0, kModeStart = 1 };
  static constexpr float kDropSeconds = 2.4f;
  static constexpr float kDropHeight = 80.0f;
  static constexpr float kBounceSeconds = 3.5f;
  static constexpr float kFadeSeconds = 4.0f;
  static constexpr float kSplashSeconds = 5.0f;

  // The state of the film at a time.
  struct CScriptState {
    CVector3 offset{0.0f, 0.0f, 0.0f};
    CVector3 scale{1.0f, 1.0f, 1.0f};
    float angle = 1.5707964f;
    int32_t screenAlpha = 255;
    const char* text = "INTRO_M1";
  };

  explicit CIntro(int32_t mode);
  ~CIntro();
  CIntro(const CIntro&) = delete;
  CIntro& operator=(const CIntro&) = delete;

  // The loop: the splash screens first (once per run), then the film until it ends or is left.
  void Run();
  void ShowSplashes();
  void ShowSplash(const char* name);
  // The film at t seconds; raises the end-reached, bump-allowed and credits flags on the way.
  CScriptState Script(float t);
  void DrawTexts(const char* text);

  bool EndReached() const { return m_EndReached != 0; }
  bool InCredits() const { return m_Credits != 0; }
  bool BumpAllowed() const { return m_BumpAllowed != 0; }
  float Elapsed() const { return m_Elapsed; }

 private:
  // One frame of the film (drawing and presenting).
  void DrawFilm(float dt);

  int32_t m_Mode;
  RZ::Object* m_Television = nullptr;
  RZ::Object* m_Room = nullptr;
  RZ::Object* m_Presenter = nullptr;
  RZ::CAnimation* m_Lean = nullptr;
  std::unique_ptr<CScreenFader> m_Fader;
  float m_Elapsed = 0.0f;
  uint8_t m_Leaving = 0;
  uint8_t m_EndReached = 0;
  uint8_t m_Credits = 0;
  RZ::CTextureRecord* m_White = nullptr;
  RZ::CTextureRecord* m_Backdrop = nullptr;
  RZ::CTextureRecord* m_Logo = nullptr;
  std::unique_ptr<CSound> m_Bump;
  uint8_t m_BumpPlayed = 0;
  uint8_t m_BumpAllowed = 0;
};

// The credits line: the program's name and maker.
const CSmallWString& IntroCreditsLine();

namespace intro_testing {
// Makes the splash screens pending again (as at load).
void ResetSplashPending();
bool IsSplashPending();
}  // namespace intro_testing
