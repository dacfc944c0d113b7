/*
 * Converts corner pairs into the stored centre, half extents and radius.
 */
#include "engine/objects/bounding_box.h"

#include <algorithm>

namespace RZ {

// Corners (0, 0, 0) and (2, 4, 4) give centre and half extents (1, 2, 2) and radius 3.
void CBoundingBox::SetMinMax(const CVector3& lo, const CVector3& hi) {
  m_Centre = (lo + hi) * 0.5f;
  m_HalfExtents = (hi - lo) * 0.5f;
  m_Radius = VectorLength(m_HalfExtents);
}

void CBoundingBox::Merge(const CBoundingBox& other) {
  const CVector3 a = Min(), b = Max(), c = other.Min(), d = other.Max();
  SetMinMax({std::min(a.x, c.x), std::min(a.y, c.y), std::min(a.z, c.z)},
            {std::max(b.x, d.x), std::max(b.y, d.y), std::max(b.z, d.z)});
}

}  // namespace RZ
