// The motion queries of the camera view: how much of a region of the grid is moving.
#include "capture/webcam_view.h"

namespace RZ {

namespace {

// The visible part of a mask placed at (column, row): mask columns [m0, m1), rows [n0, n1).
struct Clip {
  int32_t m0, m1, n0, n1;
  int32_t Area() const { return (m1 - m0) * (n1 - n0); }
};

// False when nothing of the mask lies on the grid or the mask is empty. A mask 5 wide keeps
// columns 2..4 at column -2, and columns 0..1 at column 40. The first test also rejects far
// negative positions before they are negated, and the 64-bit sizes keep the sums from overflowing.
bool ClipMask(const CMotionMask& mask, int32_t column, int32_t row, Clip& clip) {
  const int64_t w = mask.width(), h = mask.height();
  if (column >= kGridColumns || column + w <= 0 || row >= kGridRows || row + h <= 0) return false;
  clip.m0 = column < 0 ? -column : 0;
  clip.m1 = static_cast<int32_t>(w < kGridColumns - int64_t{column} ? w : kGridColumns - int64_t{column});
  clip.n0 = row < 0 ? -row : 0;
  clip.n1 = static_cast<int32_t>(h < kGridRows - int64_t{row} ? h : kGridRows - int64_t{row});
  return clip.m1 > clip.m0 && clip.n1 > clip.n0;
}

}  // namespace

// The mask is a full 42 x 32 map, moved right and down by positive shifts; parts pushed off the
// grid do not count. The final factor is 1 / 1344, so the result is a share of the whole grid, not
// of the mask: 336 matching cells give 0.25.
float CWebcamView::GetGridMaskMotion(const uint8_t* mask, int32_t columnShift, int32_t rowShift) const {
  if (!IsMotionValid() || mask == nullptr || !HasBuffers()) return 0.0f;
  if (columnShift >= kGridColumns || columnShift <= -kGridColumns || rowShift >= kGridRows || rowShift <= -kGridRows)
    return 0.0f;
  const int32_t i0 = columnShift > 0 ? columnShift : 0;
  const int32_t i1 = columnShift < 0 ? kGridColumns + columnShift : kGridColumns;
  const int32_t j0 = rowShift > 0 ? rowShift : 0;
  const int32_t j1 = rowShift < 0 ? kGridRows + rowShift : kGridRows;
  int32_t count = 0;
  for (int32_t j = j0; j < j1; ++j)
    for (int32_t i = i0; i < i1; ++i)
      if (m_grid[j * kGridColumns + i] != 0 && mask[(j - rowShift) * kGridColumns + (i - columnShift)] != 0) ++count;
  return static_cast<float>(count) * 0.00074404763f;
}

// Divides by the visible rectangle, unset mask cells included: a 3 x 3 mask with 5 set cells, all
// moving, gives 5 / 9, not 1.
float CWebcamView::GetMaskMotion(const CMotionMask* mask, int32_t column, int32_t row) const {
  if (!IsMotionValid() || mask == nullptr || mask->bits() == nullptr || !HasBuffers()) return 0.0f;
  Clip clip;
  if (!ClipMask(*mask, column, row, clip)) return 0.0f;
  const int32_t area = clip.Area();
  if (area == 0) return 0.0f;
  int32_t count = 0;
  for (int32_t n = clip.n0; n < clip.n1; ++n)
    for (int32_t m = clip.m0; m < clip.m1; ++m)
      if (mask->At(m, n) && m_grid[(row + n) * kGridColumns + (column + m)] != 0) ++count;
  return static_cast<float>(count) / static_cast<float>(area);
}

float CWebcamView::GetRectMotion(int32_t column0, int32_t row0, int32_t column1, int32_t row1) const {
  if (!IsMotionValid() || !HasBuffers()) return 0.0f;
  // Tested before the clamping, which would otherwise pull a rectangle wholly off the grid onto
  // its edge. Both corners are inclusive, so (0, 0) to (1, 1) is 4 cells.
  if (column0 > kGridColumns - 1 || row0 > kGridRows - 1 || column1 < 0 || row1 < 0) return 0.0f;
  if (column0 < 0) column0 = 0;
  if (row0 < 0) row0 = 0;
  if (column1 > kGridColumns - 1) column1 = kGridColumns - 1;
  if (row1 > kGridRows - 1) row1 = kGridRows - 1;
  if (column1 < column0 || row1 < row0) return 0.0f;
  int32_t count = 0;
  for (int32_t r = row0; r <= row1; ++r)
    for (int32_t c = column0; c <= column1; ++c) count += m_grid[r * kGridColumns + c] != 0 ? 1 : 0;
  return static_cast<float>(count) / static_cast<float>((column1 - column0 + 1) * (row1 - row0 + 1));
}

void CWebcamView::GetLabelMotion(const uint8_t* labelMap, float* values, int32_t count) {
  if (values == nullptr || count <= 0) return;
  if (count > 256) count = 256;  // the label scratch holds 256 counts
  // Cleared before the other checks so that an early return still leaves zeros. Slots from 256 on
  // are not written.
  for (int32_t l = 0; l < count; ++l) values[l] = 0.0f;
  if (!IsMotionValid() || labelMap == nullptr || !HasBuffers()) return;
  for (int32_t l = 0; l < count; ++l) m_labelScratch[l] = 0.0f;
  for (int32_t i = 0; i < kGridCells; ++i) {
    const int32_t label = labelMap[i];
    if (label >= count) continue;  // a label the caller has no slot for
    m_labelScratch[label] += 1.0f;
    if (m_grid[i] != 0) values[label] += 1.0f;
  }
  // Each label is divided by its own cell count, so 2 moving cells out of 5 give 0.4; a label
  // absent from the map gives 0 instead of dividing by zero.
  for (int32_t l = 0; l < count; ++l) values[l] = m_labelScratch[l] > 0.0f ? values[l] / m_labelScratch[l] : 0.0f;
}

CVector2 CWebcamView::GetPushDirection(const CMotionMask* mask, int32_t column, int32_t row) const {
  CVector2 result;
  if (!IsMotionValid() || mask == nullptr || mask->bits() == nullptr || !HasBuffers()) return result;
  Clip clip;
  if (!ClipMask(*mask, column, row, clip) || clip.Area() == 0) return result;
  // The centre is that of the whole mask, even when part of it lies off the grid: 5 wide at column
  // 10 gives 12.5. Cells are measured from their top-left corner, so only even sizes can have a
  // cell at distance 0.
  const float cx = static_cast<float>(column) + static_cast<float>(mask->width()) * 0.5f;
  const float cy = static_cast<float>(row) + static_cast<float>(mask->height()) * 0.5f;
  for (int32_t n = clip.n0; n < clip.n1; ++n) {
    for (int32_t m = clip.m0; m < clip.m1; ++m) {
      const int32_t gc = column + m, gr = row + n;
      if (!mask->At(m, n) || m_grid[gr * kGridColumns + gc] == 0) continue;
      // From the cell towards the centre; a cell on the centre gives (0, 0).
      result = CVector2(cx - static_cast<float>(gc), cy - static_cast<float>(gr));
      result.Normalize();
    }
  }
  return result;
}

}  // namespace RZ
