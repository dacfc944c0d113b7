#pragma once
// The per-pixel routines of the picture filters. Each is a plain function over buffers: pictures
// are 32-bit pixels (bytes blue, green, red, alpha from the low byte), row-major, width x height;
// a destination texture is addressed through its first row and its pitch in bytes, which may be
// wider than four bytes a pixel. None of them touches a texture or the device, so they are
// tested and measured on their own.

#include <cstdint>
#include <vector>

#include "engine/foundation/vector.h"

// The edge threshold the outline filters use.
inline constexpr int32_t kOutlineEdgeThreshold = 15;
// A difference byte above this makes a trail pixel opaque again.
inline constexpr int32_t kTrailDifferenceThreshold = 15;

// Overlay blend of one byte: base a, blend b.
constexpr uint8_t OverlayByte(uint32_t a, uint32_t b) {
  return static_cast<uint8_t>(a < 128 ? (b * a) >> 7 : 255 - (((255 - b) * (255 - a)) >> 7));
}
// Overlay of two colours per colour byte; the base's alpha is kept.
uint32_t OverlayColour(uint32_t base, uint32_t blend);

// In-place 2 x 2 box averages over a byte image, alternating direction: pass 0, 2, ... runs from
// the bottom-right corner up and averages each byte with its left, upper and upper-left
// neighbours; pass 1, 3, ... runs from the top-left down with the right, lower and lower-right
// neighbours. A null buffer does nothing.
void BlurBytes2x2(uint8_t* bytes, int32_t width, int32_t height, int32_t passes);

// The edge image of a region of the picture: grey bytes and edge bytes (255 where the grey
// step to the lower or the right neighbour exceeds the threshold).
class CEdgeImage {
 public:
  // Region [x0, x1) x [y0, y1) of a picture of the given size; buffers zeroed; threshold 12.
  void Init(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t pictureWidth, int32_t pictureHeight);
  // Copies the picture and rebuilds grey and edge bytes. The last column and row of edges stay 0.
  void Update(const uint32_t* picture);

  int32_t m_X0 = 0, m_X1 = 0, m_Y0 = 0, m_Y1 = 0;
  int32_t m_PictureWidth = 0, m_PictureHeight = 0;
  int32_t m_Width = 0, m_Height = 0;
  int32_t m_Threshold = 12;
  std::vector<uint8_t> m_Grey;
  std::vector<uint8_t> m_Edges;
  std::vector<uint32_t> m_Picture;
};

// Outline texels from edge bytes: mode 0 dark lines on white, 1 white on black, 2 black lines
// whose alpha is the edge (drawn over the camera picture).
void WriteOutlineTexels(const uint8_t* edges, int32_t width, int32_t height, int32_t mode, uint8_t* bits,
                        int32_t pitch);

// The trail alpha loses `decay` units a frame: trunc(510 x dt).
int32_t TrailDecay(float dt);
// One frame of the trail filters: each texel's alpha decays, its colour becomes the camera pixel
// (or its negative), and where `difference` (null: no new camera frame) is above the threshold
// the texel is opaque again.
void WriteTrailTexels(const uint32_t* picture, const uint8_t* difference, int32_t width, int32_t height, bool negative,
                      int32_t decay, uint8_t* bits, int32_t pitch);
// One in-place 2 x 2 average pass over the alpha bytes of a texture, in scan order.
void AverageAlpha2x2(uint8_t* bits, int32_t pitch, int32_t width, int32_t height);
// Alpha byte of every texel := 0.
void ClearAlpha(uint8_t* bits, int32_t pitch, int32_t width, int32_t height);

// Mosaic: for each picture pixel, the index of the camera pixel at the grid point of the nearest
// of the 3 x 3 candidate seeds (0 shows black). `seeds` holds n x n points, row i, column j at
// [i * n + j]. With `borders`, cell borders and the picture's frame are set to 0.
void BuildCrystalMap(int32_t width, int32_t height, int32_t n, const CVector2* seeds, bool borders, int32_t* map);
// The n x n seed grid with jitter drawn from the engine's generator.
std::vector<CVector2> DrawCrystalSeeds(int32_t n);
void WriteCrystalTexels(const uint32_t* picture, const int32_t* map, int32_t width, int32_t height, uint8_t* bits,
                        int32_t pitch);

// The 42 x 32 motion grid as white (active) and black texels in the top-left corner (clamped to
// the texture's size).
void WriteGridTexels(const int32_t* grid, int32_t width, int32_t height, uint8_t* bits, int32_t pitch);
// Grey texels 2 x |current - previous|, saturating at 255.
void WriteGreyDifferenceTexels(const int32_t* current, const int32_t* previous, int32_t width, int32_t height,
                               uint8_t* bits, int32_t pitch);

// Hard contrast: every colour byte through the overlay of itself, three times (one table).
void WriteContrastTexels(const uint32_t* picture, int32_t width, int32_t height, uint8_t* bits, int32_t pitch);

// Pencil sketch of a picture, in place: edges darkened and flat areas brightened. `scratch`
// holds the float images between calls (resized as needed).
struct CSketchScratch {
  std::vector<float> image;
  std::vector<float> sums;
};
void SketchPicture(uint32_t* pixels, int32_t width, int32_t height, CSketchScratch& scratch);
// 3 x 3 box blur of the interior (the border keeps its values); `sums` is scratch of w x h.
void BoxBlur3x3(float* image, float* sums, int32_t width, int32_t height);
// Stretches the interior's value range to 0..1 (lo = 1.3 min, range = 0.7 max - lo). Where the
// range is empty or not a normal number (a flat picture) every value becomes 0.
void StretchContrast(float* image, int32_t width, int32_t height);

// Plain copy of a picture into texture rows.
void CopyPictureToTexels(const uint32_t* picture, int32_t width, int32_t height, uint8_t* bits, int32_t pitch);
