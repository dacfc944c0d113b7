// The pose of one animation part at a time, for the mesh viewer and the drawing benchmarks: the
// part's tracks sampled at the frame pair of t, chained to their parents (a parent at or after
// its child, or past the tracks, counts as a root), then taken relative to the bind pose (inverse
// bind x pose), as skinning wants them. False (nothing written) when the part does not fit the
// skeleton.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/matrix.h"
#include "engine/objects/animation.h"
#include "engine/objects/skeleton.h"

namespace meshview {

inline bool PosePart(RZ::CAnimPart& part, const RZ::CSkeleton& skeleton, int32_t t, std::vector<RZ::CMatrix43>& out) {
  const uint32_t n = part.TrackCount();
  if (n == 0 || n != static_cast<uint32_t>(skeleton.BoneCount()) || part.PrepareKeys() == nullptr) return false;
  out.assign(n, RZ::CMatrix43());
  const RZ::CFramePair pair = part.GetFramePair(t);
  part.SampleFrames(pair.a, pair.b, pair.fraction, out.data());
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t p = part.Parent(i);
    if (p != 255 && p < i) out[i].Multiply(out[p]);
  }
  for (uint32_t i = 0; i < n; ++i) out[i].PreMultiply(skeleton.m_Bones[i].m_InverseBind);
  return true;
}

}  // namespace meshview
