/*
 * Reads a level's bytes into a grid of cells and does the arithmetic that places, selects and
 * hit-tests its bubbles. Reading goes from the path to a checked length, a buffer and then the
 * parser. The other functions keep no state: a scroll gives a row range and a vertical offset, a
 * screen centre gives a box in the camera picture, and the box is then searched for motion.
 */
#include "game/minigames/bubbles_maze/bubble_level.h"

#include <algorithm>
#include <cstdio>

#include "engine/foundation/files.h"
#include "engine/foundation/log.h"

// Refused input gives a grid of 0 rows. Otherwise only whole rows are copied: 40 bytes give 2 rows
// and 34 cells, and fewer than 17 bytes give none.
CBubbleGrid ParseBubbleLevel(const uint8_t* bytes, int64_t size) {
  CBubbleGrid grid;
  if (bytes == nullptr || size <= 0 || size > kBubbleLevelMaxBytes) return grid;
  grid.rows = static_cast<int32_t>(size / kBubbleColumns);
  grid.cells.assign(bytes, bytes + static_cast<int64_t>(grid.rows) * kBubbleColumns);
  return grid;
}

std::string BubbleLevelPath(int32_t level) {
  char path[64];
  std::snprintf(path, sizeof path, "Data\\Bubbles\\level_%d.raw", static_cast<int>(std::clamp(level, 0, 2) + 1));
  return path;
}

CBubbleGrid ReadBubbleLevel(int32_t level) {
  const std::string path = BubbleLevelPath(level);
  const int64_t length = GetFileLength(path.c_str());
  if (length <= 0) {
    QIM_LOG("bubbles", "%s: missing or empty, the level has no rows", path.c_str());
    return CBubbleGrid();
  }
  // Tested before the buffer is allocated; the limit also keeps the casts to int32_t below within
  // range.
  if (length > kBubbleLevelMaxBytes) {
    QIM_LOG("bubbles", "%s: %lld bytes, more than a level can hold; no rows", path.c_str(),
            static_cast<long long>(length));
    return CBubbleGrid();
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(length));
  int32_t read = ReadWholeFile(path.c_str(), bytes.data(), static_cast<int32_t>(length));
  // After a short read only the bytes read are parsed, and a negative result counts as 0.
  read = std::clamp(read, 0, static_cast<int32_t>(length));
  return ParseBubbleLevel(bytes.data(), read);
}

float BubbleScrollSpeed(int32_t level) { return level == 1 ? 2.0f : level >= 2 ? 2.4f : 1.6f; }

// With 100 rows at scroll 20, first is 78 and last is 91; their centres lie 1.5 cells above the
// screen's top and 11.5 below it. At scroll -3 both clamp to row 99.
CBubbleRows VisibleBubbleRows(int32_t rows, float scroll) {
  CBubbleRows visible;
  if (rows <= 0) return visible;  // no row: nothing to clamp into
  const int32_t first = std::clamp(rows - static_cast<int32_t>(scroll) - 2, 0, rows - 1);
  const int32_t last = std::clamp(first + 13, 0, rows - 1);
  visible.first = first;
  visible.count = last - first + 1;
  return visible;
}

CVector2 BubbleCellCentre(int32_t row, int32_t column, float cellSize) {
  const float shift = (row & 1) != 0 ? 0.5f : 0.0f;
  return CVector2((static_cast<float>(column) - 0.25f + shift) * cellSize, (static_cast<float>(row) + 0.5f) * cellSize);
}

float BubbleScrollOffset(int32_t rows, float scroll, float cellSize) {
  return -(static_cast<float>(rows) - scroll) * cellSize;
}

CBubbleTouchBox BubbleTouchBox(float cx, float cy, float screenW, float screenH, int32_t w, int32_t h) {
  CBubbleTouchBox box;
  if (w <= 0 || h <= 0 || !(screenW > 0.0f) || !(screenH > 0.0f)) return box;
  // Measured from the opposite edge because of the mirroring: cx = 320 on a screen 1280 wide gives
  // x = 240 in a picture 320 wide, and the box then spans columns 228 to 252.
  const float x = (screenW - cx) * static_cast<float>(w) / screenW;
  const float y = (screenH - cy) * static_cast<float>(h) / screenH;
  // Far outside the picture: no box (and no float to int overflow).
  if (!(x > -1.0e6f && x < 1.0e6f && y > -1.0e6f && y < 1.0e6f)) return box;
  const int32_t p = static_cast<int32_t>(x + 0.5f);
  const int32_t q = static_cast<int32_t>(y + 0.5f);
  const int32_t s = static_cast<int32_t>(kBubbleHalfSize * static_cast<float>(w));
  box.left = p - s;
  box.right = p + s;
  box.top = q - s;
  box.bottom = q + s;
  if (box.right < 0 || box.bottom < 0 || box.left >= w || box.top >= h) return box;
  box.left = std::max(box.left, 0);
  box.right = std::min(box.right, w - 1);
  box.top = std::max(box.top, 0);
  box.bottom = std::min(box.bottom, h - 1);
  box.inside = true;
  return box;
}

int32_t BubbleTouchNeeded(int32_t w) {
  const int32_t s = static_cast<int32_t>(kBubbleHalfSize * static_cast<float>(w));
  const float side = static_cast<float>(2 * s);
  // At least one pixel, so that a tiny picture never touches without motion.
  return std::max(1, static_cast<int32_t>(side * side * 0.09f + 0.5f));
}

bool IsBubbleBoxTouched(const uint8_t* difference, int32_t w, const CBubbleTouchBox& box, int32_t needed) {
  if (difference == nullptr || !box.inside) return false;
  int32_t count = 0;
  for (int32_t r = box.top; r <= box.bottom; ++r) {
    const uint8_t* row = difference + static_cast<int64_t>(r) * w;
    for (int32_t c = box.left; c <= box.right; ++c) {
      // Stops at the pixel that reaches the need. Where the picture's edge cuts a 25 x 25 box to 2
      // columns, its 50 pixels can't reach the 52 needed, so that bubble can't be touched yet.
      if (row[c] > kBubbleMotionThreshold && ++count >= needed) return true;
    }
  }
  return false;
}
