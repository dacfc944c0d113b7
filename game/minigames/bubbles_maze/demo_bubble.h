#pragma once
// The bubbles that fall in front of the presenter on BubblesMaze's panel: four red ones and the
// blue one he reaches for. The blue one tells the scene where to reach through its channels.

#include <cstdint>

namespace RZ {
class CScene;
class CTextureRecord;
}  // namespace RZ

class CDemoBubble {
 public:
  enum EKind : int32_t { kRed = 0, kBlue = 1 };

  // Blue, at a random x, just above the viewport.
  CDemoBubble();

  // Falls a quarter of the viewport a second and starts again above it; the blue one writes
  // "ai_touch" = 1 and "ai_pos" (1 right of the middle, else 0) into the scene once per fall, as
  // it passes a quarter of the height.
  void Update(float dt, RZ::CScene* scene);
  // Into the current camera viewport; the blue one is gone once the presenter has caught it.
  void Draw(RZ::CTextureRecord* blue, RZ::CTextureRecord* red) const;

  int32_t kind = kBlue;
  float x = 0.0f;  // fraction of the viewport width
  float y = 0.0f;  // fraction of the viewport height, falling
  bool touched = false;
};
