/*
 * Moves one damped value between clear and black and draws it as the alpha of a full-screen quad.
 */
#include "game/shell/screen_fader.h"

#include "capture/capture_renderer.h"

CScreenFader::CScreenFader() {
  m_Fade.Reset(0.0f);
  m_Fade.Reset(255.0f);
  Start(true);
}

void CScreenFader::Start(bool fadeIn) {
  m_FadingIn = fadeIn ? 1 : 0;
  m_Fade.MoveTo(fadeIn ? 0.0f : 255.0f, kFadeSeconds);
}

void CScreenFader::Update(float dt) { m_Fade.Update(dt); }

bool CScreenFader::IsBusy() const {
  // Whole numbers are compared, so 254.6 on the way to 255 is still busy, while 0.4 on the way to
  // 0 is not.
  return static_cast<int32_t>(m_Fade.Value()) != static_cast<int32_t>(m_Fade.Target());
}

void CScreenFader::Draw() const {
  const int32_t a = static_cast<int32_t>(m_Fade.Value());
  if (a == 0) return;
  RZ::CCaptureQuad q;
  q.shadingType = 1;
  q.colour = static_cast<uint32_t>(a & 0xFF) << 24;
  q.x0 = 0.0f;
  q.y0 = 0.0f;
  q.x1 = static_cast<float>(RZ::CaptureScreenWidth());
  q.y1 = static_cast<float>(RZ::CaptureScreenHeight());
  RZ::CaptureDrawQuad(q);
}
