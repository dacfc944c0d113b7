/*
 * Tests a point against a rectangle after sorting its edges on each axis.
 */
#include "engine/foundation/rect.h"

bool CRect::Contains(float x, float y) const {
  float left = x1 < x2 ? x1 : x2;
  float right = x1 < x2 ? x2 : x1;
  float top = y1 < y2 ? y1 : y2;
  float bottom = y1 < y2 ? y2 : y1;
  return x >= left && x <= right && y >= top && y <= bottom;
}
