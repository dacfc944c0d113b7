/*
 * Keeps one running time and turns it into the word shown on the screen. The update adds to the
 * time and raises the two flags, while the draw reads only the time, so both follow one value. A
 * new count needs a reset first, because time and flags otherwise keep their last values.
 */
#include "game/shell/countdown.h"

#include "capture/capture_renderer.h"
#include "capture/webcam_view.h"
#include "engine/foundation/text/text_table.h"

namespace {
CCountdownState g_countdown;
}

const CCountdownState& GetCountdown() { return g_countdown; }

void ResetCountdown() { g_countdown = CCountdownState(); }

void UpdateCountdown(float dt) {
  g_countdown.elapsed += dt;
  if (g_countdown.elapsed > 3.0f) g_countdown.go = true;
  if (g_countdown.elapsed > 4.0f) g_countdown.over = true;
}

void DrawCountdown() {
  RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
  RZ::CWebcamView* view = RZ::GetWebcamView();
  if (renderer == nullptr) return;
  RZ::CTextStyle* style = view != nullptr ? view->GetLargeTextStyle() : nullptr;
  const float w = static_cast<float>(renderer->ScreenWidth());
  const float h = static_cast<float>(renderer->ScreenHeight());
  const float t = g_countdown.elapsed;
  CSmallWString text;
  uint32_t colour;
  // Each limit belongs to the later step: at exactly 1.0 s the text is already "2".
  if (t < 1.0f) {
    text = CSmallWString(u"3");
    colour = 0xFFFF0000u;
  } else if (t < 2.0f) {
    text = CSmallWString(u"2");
    colour = 0xFFFF8000u;
  } else if (t < 3.0f) {
    text = CSmallWString(u"1");
    colour = 0xFFFFFF00u;
  } else {
    text = GetText("GO");
    colour = 0xFF00FF00u;
  }
  const float top = 0.5f * h - 0.06f * h;
  // The band is 12% of the height: on 600 lines it runs from 264 to 336.
  renderer->FitTextToBox(style, 0.0f, top, w, 0.5f * h + 0.06f * h, text.Text());
  renderer->DrawText(style, text.Text(), colour, 0.0f, top);
  renderer->EndFit();
}
