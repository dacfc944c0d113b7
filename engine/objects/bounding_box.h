// CBoundingBox: an axis-aligned box (centre and half extents) with the radius of a sphere around
// its centre. Meshes keep one per sub-object and one for the whole record, in mesh space; objects
// keep the union of their part meshes' boxes.
#pragma once

#include "engine/foundation/vector.h"

namespace RZ {

struct CBoundingBox {
  CVector3 m_Centre{0.0f, 0.0f, 0.0f};
  CVector3 m_HalfExtents{0.0f, 0.0f, 0.0f};
  float m_Radius = 0.0f;  // the length of the half extents, or less when the vertices allow

  CVector3 Min() const { return m_Centre - m_HalfExtents; }
  CVector3 Max() const { return m_Centre + m_HalfExtents; }
  // The box from its corners; the radius becomes the length of the half extents.
  void SetMinMax(const CVector3& lo, const CVector3& hi);
  // The union of this box and another; the radius becomes the length of the new half extents.
  void Merge(const CBoundingBox& other);
};

}  // namespace RZ
