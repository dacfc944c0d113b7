// The camera-frame pixels that count into one cell of the 42 x 32 motion grid: the inverse of the
// grid's pixel-to-cell mapping, for producers of synthetic frames (the scripted camera of headless
// runs, the synthetic camera of the tests) that must "move" over a chosen cell.
//
// A frame column x lies in the cell whose centre is nearest: round(x / (width / 42)) in single
// precision (halves to even), the last cell taking the rest; rows likewise with height / 32. The
// grid is seen as the player sees the picture: column 0 at the left of the mirrored picture (the
// frame's right edge), row 0 at the top (the last stored row, frames being bottom-up).
#pragma once

#include <cmath>
#include <cstdint>

#include "capture/motion_grid.h"

namespace RZ {

// The grid column (unmirrored, 0..41) a frame column falls in.
inline int32_t FrameColumnToCell(int32_t x, int32_t width) {
  const float cellWidth = static_cast<float>(width) * 0.023809524f;
  const float reciprocal = 1.0f / cellWidth;
  const long c = std::lrintf(static_cast<float>(x) * reciprocal);
  return c > kGridColumns - 1 ? kGridColumns - 1 : static_cast<int32_t>(c);
}

// The grid row (counted from the first stored row, 0..31) a stored frame row falls in.
inline int32_t FrameRowToCell(int32_t y, int32_t height) {
  const float cellHeight = static_cast<float>(height) * 0.03125f;
  const long r = std::lrintf(static_cast<float>(y) / cellHeight);
  return r > kGridRows - 1 ? kGridRows - 1 : static_cast<int32_t>(r);
}

// The frame columns [first, end) that count into grid column gridColumn (as the player sees it).
// Empty (first == end == 0) for a column outside the grid.
inline void GridColumnPixels(int32_t gridColumn, int32_t width, int32_t& first, int32_t& end) {
  const int32_t want = kGridColumns - 1 - gridColumn;
  first = end = 0;
  bool found = false;
  for (int32_t x = 0; x < width; ++x) {
    if (FrameColumnToCell(x, width) != want) continue;
    if (!found) first = x;
    found = true;
    end = x + 1;
  }
}

// The stored rows [first, end) that count into grid row gridRow (row 0 at the top).
inline void GridRowPixels(int32_t gridRow, int32_t height, int32_t& first, int32_t& end) {
  const int32_t want = kGridRows - 1 - gridRow;
  first = end = 0;
  bool found = false;
  for (int32_t y = 0; y < height; ++y) {
    if (FrameRowToCell(y, height) != want) continue;
    if (!found) first = y;
    found = true;
    end = y + 1;
  }
}

}  // namespace RZ
