// A screen rectangle of four floats: one corner, then the opposite corner.
#pragma once

struct CRect {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;

  CRect() = default;
  CRect(float x1_, float y1_, float x2_, float y2_) : x1(x1_), y1(y1_), x2(x2_), y2(y2_) {}

  float Width() const { return x2 - x1; }
  float Height() const { return y2 - y1; }
  // True when (x, y) lies within the rectangle, edges included, whichever corner comes first.
  bool Contains(float x, float y) const;
  bool operator==(const CRect& o) const { return x1 == o.x1 && y1 == o.y1 && x2 == o.x2 && y2 == o.y2; }
};
