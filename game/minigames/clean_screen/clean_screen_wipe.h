#pragma once
// The covering layer of CleanScreen and its wipe: one alpha byte per texel (255 = covered),
// thinned where the camera's difference image moves. Also the one rule by which every game that
// reads the difference image itself sees it: only on updates that brought a new camera frame.

#include <cstdint>

namespace RZ {
class CWebcamView;
}

// The difference image of the frame the view took in this update, or null when the update
// brought no new frame (the image then still holds the last frame's bytes, which were already
// counted). Games that read the difference image directly go through this, so a wave wipes or
// touches once per camera frame whatever the display rate.
const uint8_t* GetNewDifferenceImage(const RZ::CWebcamView* view);

// A rectangle of difference-image pixels, end bounds excluded.
struct CWipeRect {
  int32_t column0 = 0;
  int32_t row0 = 0;
  int32_t column1 = 0;
  int32_t row1 = 0;
};

inline constexpr uint8_t kWipeThreshold = 12;  // difference bytes above it move the layer
inline constexpr uint8_t kWipeStep = 12;
inline constexpr uint8_t kWipeCountedAlpha = 15;  // the step from 15 counts the texel as wiped

// The wipe zone of a level (0 whole picture, 1 halves, 2 quarters) on a w x h picture.
CWipeRect GetWipeZoneRect(int32_t level, int32_t zone, int32_t width, int32_t height);

// For every pixel (c, r) of the rectangle whose difference byte is above 12, the layer texel
// (w - 1 - c, h - 1 - r) loses 12 of its alpha (not below 0); returns the texels that stepped
// down from exactly 15, each counted once in its life. `layer` holds w x h bytes, texel row 0
// first.
int32_t WipeLayer(const uint8_t* difference, int32_t width, int32_t height, const CWipeRect& rect, uint8_t* layer);
