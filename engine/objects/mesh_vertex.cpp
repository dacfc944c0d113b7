/*
 * Turns the 16-bit words of packed vertices into floats, positions and texture coordinates by
 * interpolating within the group's range and normals by mapping onto -1 to 1.
 */
#include "engine/objects/mesh_vertex.h"

namespace RZ {
namespace {

inline float Scale(float lo, float hi, uint16_t q) { return lo + (hi - lo) * (static_cast<float>(q) * kPackedScale); }
// No word gives exactly 0: 32767 gives about -0.000015 and 32768 about 0.000015, so an
// axis-aligned normal comes out very slightly tilted.
inline float Unit(uint16_t q) { return static_cast<float>(q) * kPackedScale * 2.0f - 1.0f; }

}  // namespace

void DecodePackedVertex(const CPackedVertex& packed, const CPackedVertexRange& range, CMeshVertex& out) {
  out.x = Scale(range.minPosition[0], range.maxPosition[0], packed.q[0]);
  out.y = Scale(range.minPosition[1], range.maxPosition[1], packed.q[1]);
  out.z = Scale(range.minPosition[2], range.maxPosition[2], packed.q[2]);
  out.nx = Unit(packed.q[3]);
  out.ny = Unit(packed.q[4]);
  out.nz = Unit(packed.q[5]);
  out.u = Scale(range.minUV[0], range.maxUV[0], packed.q[6]);
  out.v = Scale(range.minUV[1], range.maxUV[1], packed.q[7]);
}

CSecondCoords DecodePackedSecondCoords(uint16_t qu, uint16_t qv, const CPackedVertexRange& range) {
  return {Scale(range.minUV2[0], range.maxUV2[0], qu), Scale(range.minUV2[1], range.maxUV2[1], qv)};
}

}  // namespace RZ
