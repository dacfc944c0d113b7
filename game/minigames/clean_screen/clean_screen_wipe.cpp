/*
 * Turns camera motion into wiped texels: one function hands out the difference image for new
 * frames only, one picks the allowed rectangle, and WipeLayer thins the layer there. All three are
 * stateless; the caller owns the layer and sums the counts.
 */
#include "game/minigames/clean_screen/clean_screen_wipe.h"

#include <algorithm>

#include "capture/webcam_view.h"

const uint8_t* GetNewDifferenceImage(const RZ::CWebcamView* view) {
  if (view == nullptr || !view->HasBuffers() || !view->IsMotionValid()) return nullptr;
  return view->GetDifference();
}

CWipeRect GetWipeZoneRect(int32_t level, int32_t zone, int32_t w, int32_t h) {
  // Halves share this border without overlap because end bounds are excluded; a width of 641
  // splits into 320 and 321.
  const int32_t hw = w / 2;
  const int32_t hh = h / 2;
  CWipeRect whole{0, 0, w, h};
  if (level == 1) {
    switch (zone & 3) {
      case 0:
        // Rectangles are in difference-image order, so these lower rows wipe the first texel rows.
        return {0, hh, w, h};
      case 1:
        return {0, 0, hw, h};
      case 2:
        return {0, 0, w, hh};
      default:
        return {hw, 0, w, h};
    }
  }
  if (level == 2) {
    switch (zone & 3) {
      case 0:
        return {hw, hh, w, h};
      case 1:
        return {0, hh, hw, h};
      case 2:
        return {0, 0, hw, hh};
      default:
        return {hw, 0, w, hh};
    }
  }
  return whole;
}

int32_t WipeLayer(const uint8_t* difference, int32_t w, int32_t h, const CWipeRect& rect, uint8_t* layer) {
  if (difference == nullptr || layer == nullptr || w <= 0 || h <= 0) return 0;
  const int32_t c0 = std::max(rect.column0, 0);
  const int32_t c1 = std::min(rect.column1, w);
  const int32_t r0 = std::max(rect.row0, 0);
  const int32_t r1 = std::min(rect.row1, h);
  // Texel (w - 1 - c, h - 1 - r) is byte w*h - 1 - (r*w + c): the picture turned both ways.
  const int64_t last = static_cast<int64_t>(w) * h - 1;
  int32_t counted = 0;
  for (int32_t r = r0; r < r1; ++r) {
    const uint8_t* d = difference + static_cast<int64_t>(r) * w;
    uint8_t* t = layer + (last - static_cast<int64_t>(r) * w);
    // Branch-free, so the compiler can run the row in vector registers.
    for (int32_t c = c0; c < c1; ++c) {
      const uint8_t a = *(t - c);
      const uint8_t moving = d[c] > kWipeThreshold ? 1 : 0;
      // Starting from 255, twenty steps of 12 reach exactly 15; the twenty-first counts the texel
      // and leaves 3, the next leaves 0.
      counted += moving & (a == kWipeCountedAlpha ? 1 : 0);
      const uint8_t thinned = a > kWipeStep ? static_cast<uint8_t>(a - kWipeStep) : 0;
      *(t - c) = moving != 0 ? thinned : a;
    }
  }
  return counted;
}
