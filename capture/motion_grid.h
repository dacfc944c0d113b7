// The motion grid's pixel passes: 42 x 32 cells gathered from the changed pixels of a frame.
//
// A frame of width x height pixels is divided into cells by rounding each pixel's position to
// the nearest cell centre: column c = round(x * (1 / cw)), row r = round(y / ch) in single
// precision, with cw = width / 42 and ch = height / 32, exact halves to even, and the last index
// capped at 41 and 31. The per-size tables hold those cells so the passes do no float work.
//
// The grid is the frame turned in both directions: frame cell (c, r) counts into grid index
// 1343 - (r * 42 + c). For bottom-up frames grid row 0 is the top of the picture, and the grid is
// mirrored left to right as the picture is shown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RZ {

inline constexpr int32_t kGridColumns = 42;
inline constexpr int32_t kGridRows = 32;
inline constexpr int32_t kGridCells = kGridColumns * kGridRows;

// A grey value change above this counts as motion; below it the picture's alpha is cleared.
inline constexpr int32_t kMotionThreshold = 12;

class CMotionGridLayout {
 public:
  // Builds the tables for a frame size; false (and an empty layout) for sizes outside 1..4096.
  bool Build(int32_t width, int32_t height);

  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  // A cell is active when more than this many of its pixels changed.
  int32_t threshold() const { return m_threshold; }
  int32_t ColumnOf(int32_t x) const { return m_columnCell[x]; }
  int32_t RowOf(int32_t y) const { return m_rowCell[y]; }
  // Frame columns [ColumnStart(c), ColumnStart(c + 1)) belong to cell column c; likewise rows.
  int32_t ColumnStart(int32_t c) const { return m_columnStart[c]; }
  int32_t RowStart(int32_t r) const { return m_rowStart[r]; }

 private:
  int32_t m_width = 0;
  int32_t m_height = 0;
  int32_t m_threshold = 0;
  std::vector<uint8_t> m_columnCell;
  std::vector<uint8_t> m_rowCell;
  int32_t m_columnStart[kGridColumns + 1] = {};
  int32_t m_rowStart[kGridRows + 1] = {};
};

// The cell threshold for a frame size: a quarter of the rounded nominal cell area.
int32_t MotionCellThreshold(int32_t width, int32_t height);

// Grey value of one pixel: (blue + green + red) / 3 in integer division.
inline int32_t GreyOf(uint32_t b, uint32_t g, uint32_t r) {
  // Exact for every sum up to 765: the multiply-shift is the integer division by 3.
  return static_cast<int32_t>(((b + g + r) * 21846u) >> 16);
}

// Converts a 24-bit frame (blue, green, red; tight rows) into the grey image and, when `picture`
// is not null, into 32-bit colours with alpha 255 (0xAARRGGBB: bytes B, G, R, A in memory),
// rows without gaps. When `texture` is not null each colour row is also written to texture row
// r at texture + r * pitch.
void ConvertCameraFrame(const uint8_t* bgr, int32_t width, int32_t height, uint32_t* picture, uint8_t* texture,
                        ptrdiff_t pitch, int32_t* grey);

// Rebuilds the difference image, the picture's alpha and the grid from two grey images:
// difference = |cur - prev|; alpha cleared where it is below 12; each cell counts the pixels
// above 12 and becomes 1 when the count is above the layout's threshold, else 0.
// `columnCounts` is scratch of layout.width() uint16 values.
void BuildMotionGrid(const CMotionGridLayout& layout, const int32_t* cur, const int32_t* prev, uint8_t* difference,
                     uint32_t* picture, int32_t* grid, uint16_t* columnCounts);

// The pixel passes' instruction sets: the plain loops (the reference), SSE2/SSSE3, AVX2. The best
// one the processor has is chosen at start; every level gives the same bytes.
enum class MotionSimd { kPlain, kSse, kAvx2 };
// The best level this processor runs.
MotionSimd BestMotionSimd();
// Limits the passes to a level (a level the processor lacks gives the best it has); for tests
// and benchmarks that compare the levels.
void SetMotionSimdLevel(MotionSimd level);
MotionSimd GetMotionSimdLevel();
// False: the plain loops; true: the best level.
void SetMotionSimdEnabled(bool enabled);

}  // namespace RZ
