#include "capture/motion_grid.h"

#include <cmath>
#include <cstring>

#include "platform/video/frame_sink.h"

namespace RZ {

namespace {

constexpr bool GreyDivisionIsExact() {
  for (uint32_t s = 0; s <= 765; ++s)
    if (((s * 21846u) >> 16) != s / 3) return false;
  return true;
}
static_assert(GreyDivisionIsExact(), "grey multiply-shift must equal the division by 3");

float CellWidth(int32_t width) { return static_cast<float>(width) * 0.023809524f; }
float CellHeight(int32_t height) { return static_cast<float>(height) * 0.03125f; }

}  // namespace

int32_t MotionCellThreshold(int32_t width, int32_t height) {
  const float cw = CellWidth(width);
  const float ch = CellHeight(height);
  const int32_t rh = static_cast<int32_t>(ch + 0.5f);
  const int32_t rw = static_cast<int32_t>(cw + 0.5f);
  return static_cast<int32_t>(static_cast<float>(rh * rw) * 0.25f + 0.5f);
}

bool CMotionGridLayout::Build(int32_t width, int32_t height) {
  m_width = m_height = m_threshold = 0;
  m_columnCell.clear();
  m_rowCell.clear();
  if (width <= 0 || height <= 0 || width > qim::video::kMaxFrameSide ||
      height > qim::video::kMaxFrameSide)
    return false;
  const float cw = CellWidth(width);
  const float ch = CellHeight(height);
  const float inv = 1.0f / cw;
  m_columnCell.resize(width);
  m_rowCell.resize(height);
  for (int32_t x = 0; x < width; ++x) {
    const long c = std::lrintf(static_cast<float>(x) * inv);
    m_columnCell[x] = static_cast<uint8_t>(c >= kGridColumns - 1 ? kGridColumns - 1 : c);
  }
  for (int32_t y = 0; y < height; ++y) {
    const long r = std::lrintf(static_cast<float>(y) / ch);
    m_rowCell[y] = static_cast<uint8_t>(r >= kGridRows - 1 ? kGridRows - 1 : r);
  }
  // Both mappings grow with the position, so each cell is one run of columns or rows.
  for (int32_t c = 0, x = 0; c <= kGridColumns; ++c) {
    while (x < width && m_columnCell[x] < c) ++x;
    m_columnStart[c] = x;
  }
  m_columnStart[kGridColumns] = width;
  for (int32_t r = 0, y = 0; r <= kGridRows; ++r) {
    while (y < height && m_rowCell[y] < r) ++y;
    m_rowStart[r] = y;
  }
  m_rowStart[kGridRows] = height;
  m_width = width;
  m_height = height;
  m_threshold = MotionCellThreshold(width, height);
  return true;
}

void ConvertCameraFrame(const uint8_t* bgr, int32_t width, int32_t height, uint32_t* picture,
                        uint8_t* texture, ptrdiff_t pitch, int32_t* grey) {
  const size_t w = static_cast<size_t>(width);
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = bgr + static_cast<size_t>(y) * w * 3;
    int32_t* greyRow = grey + static_cast<size_t>(y) * w;
    if (picture != nullptr) {
      uint32_t* pic = picture + static_cast<size_t>(y) * w;
      for (size_t x = 0; x < w; ++x) {
        const uint32_t b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
        pic[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
        greyRow[x] = GreyOf(b, g, r);
      }
      if (texture != nullptr) std::memcpy(texture + y * pitch, pic, w * 4);
    } else {
      for (size_t x = 0; x < w; ++x) greyRow[x] = GreyOf(src[3 * x], src[3 * x + 1], src[3 * x + 2]);
    }
  }
}

void BuildMotionGrid(const CMotionGridLayout& layout, const int32_t* cur, const int32_t* prev,
                     uint8_t* difference, uint32_t* picture, int32_t* grid, uint16_t* columnCounts) {
  const int32_t width = layout.width();
  const size_t w = static_cast<size_t>(width);
  const int32_t threshold = layout.threshold();
  std::memset(grid, 0, sizeof(int32_t) * kGridCells);
  for (int32_t r = 0; r < kGridRows; ++r) {
    const int32_t y0 = layout.RowStart(r), y1 = layout.RowStart(r + 1);
    if (y0 == y1) continue;
    std::memset(columnCounts, 0, sizeof(uint16_t) * w);
    for (int32_t y = y0; y < y1; ++y) {
      const size_t base = static_cast<size_t>(y) * w;
      const int32_t* c = cur + base;
      const int32_t* p = prev + base;
      uint8_t* d = difference + base;
      uint32_t* pic = picture + base;
      for (size_t x = 0; x < w; ++x) {
        const int32_t delta = c[x] - p[x];
        const int32_t ad = delta < 0 ? -delta : delta;
        d[x] = static_cast<uint8_t>(ad);
        pic[x] &= ad < kMotionThreshold ? 0x00FFFFFFu : 0xFFFFFFFFu;
        columnCounts[x] = static_cast<uint16_t>(columnCounts[x] + (ad > kMotionThreshold ? 1 : 0));
      }
    }
    // Frame cell (c, r) is grid index 1343 - (r * 42 + c).
    int32_t* gridRow = grid + (kGridCells - 1) - r * kGridColumns;
    for (int32_t cc = 0; cc < kGridColumns; ++cc) {
      int32_t sum = 0;
      for (int32_t x = layout.ColumnStart(cc), x1 = layout.ColumnStart(cc + 1); x < x1; ++x)
        sum += columnCounts[x];
      gridRow[-cc] = sum > threshold ? 1 : 0;
    }
  }
}

}  // namespace RZ
