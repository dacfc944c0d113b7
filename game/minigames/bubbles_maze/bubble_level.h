#pragma once
// BubblesMaze's rules that need no game object: the level file, the staggered cell layout, the
// rows worth looking at, the scroll speeds and the touch test on the camera's difference image.
//
// A level file is a plain run of rows of 17 bytes, row 0 first (0 red, 1 blue, 2 empty). The
// rows scroll down the screen, so the file's last row enters first.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/vector.h"

inline constexpr int32_t kBubbleColumns = 17;
// A bigger level file is refused: about 61,000 rows, far beyond any level that can be played.
inline constexpr int64_t kBubbleLevelMaxBytes = int64_t{1} << 20;

// Cell values: the first three are the file's; the game turns touched cells into the other two.
enum EBubbleCell : uint8_t {
  kBubbleRed = 0,
  kBubbleBlue = 1,
  kBubbleEmpty = 2,
  kBubbleTouchedRed = 3,  // drawn faded at half size, never hit again
  kBubblePopped = 4,      // and above: not drawn
};

inline constexpr float kBubbleStartScroll = -3.0f;
// The game ends once the scroll passes the row count plus this.
inline constexpr float kBubbleEndScroll = 12.0f;
inline constexpr float kBubbleHalfSize = 0.0390625f;   // of the screen width
inline constexpr uint8_t kBubbleMotionThreshold = 12;  // difference bytes above it move

// The level's cells, rows x 17 bytes, row 0 first.
struct CBubbleGrid {
  std::vector<uint8_t> cells;
  int32_t rows = 0;

  uint8_t& At(int32_t row, int32_t column) { return cells[static_cast<size_t>(row) * kBubbleColumns + column]; }
  uint8_t At(int32_t row, int32_t column) const { return cells[static_cast<size_t>(row) * kBubbleColumns + column]; }
};

// The grid of a level file's bytes: length / 17 rows, a trailing remainder ignored.
CBubbleGrid ParseBubbleLevel(const uint8_t* bytes, int64_t size);
// "Data\Bubbles\level_<level + 1>.raw" (disk first, then the archives). A missing, empty or
// oversized file gives no rows.
std::string BubbleLevelPath(int32_t level);
CBubbleGrid ReadBubbleLevel(int32_t level);

// Rows per second: 1.6, 2.0, 2.4 for levels 0, 1, 2.
float BubbleScrollSpeed(int32_t level);

// The rows drawn and tested at a scroll: from just above the screen's top to just below its
// bottom, at most 14. `count` is 0 when there is no row.
struct CBubbleRows {
  int32_t first = 0;
  int32_t count = 0;
};
CBubbleRows VisibleBubbleRows(int32_t rows, float scroll);

// The screen centre of a cell before scrolling, with cell size c = W / 16: odd rows sit half a
// cell to the right.
CVector2 BubbleCellCentre(int32_t row, int32_t column, float cellSize);
// The vertical translation of the grid at a scroll: -(rows - scroll) x c.
float BubbleScrollOffset(int32_t rows, float scroll, float cellSize);

// The picture box tested for a bubble whose centre is at (cx, cy) on a W x H screen, over a
// w x h camera picture mirrored both ways against the screen. `inside` is false when the box
// lies wholly outside the picture; otherwise its edges (inclusive) are cut to the picture.
struct CBubbleTouchBox {
  bool inside = false;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};
CBubbleTouchBox BubbleTouchBox(float cx, float cy, float screenW, float screenH, int32_t w, int32_t h);
// The moving pixels a box needs on a picture w pixels wide: trunc((2s)^2 x 0.09 + 0.5) with the
// half side s = trunc(0.0390625 w) (52 at w = 320). It does not shrink where a box is cut.
int32_t BubbleTouchNeeded(int32_t w);
// True once `needed` difference bytes above 12 are found in the box (scanned row by row).
bool IsBubbleBoxTouched(const uint8_t* difference, int32_t w, const CBubbleTouchBox& box, int32_t needed);
