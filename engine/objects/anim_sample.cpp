/*
 * Poses bone tracks from one animation part at a given time. SampleAnimation chooses the part and
 * hands it to SampleAnimPart, which finds the two frames around the time, interpolates between
 * them and then pulls the result towards the frozen source pose, if there is one.
 */
#include "engine/objects/anim_sample.h"

#include <algorithm>

#include "engine/objects/animation.h"
#include "engine/objects/object.h"

namespace RZ {

int SampleAnimPart(CAnimPart& part, const CAnimSampleRequest& request) {
  const CAnimFrame* frames = part.PrepareKeys();
  if (frames == nullptr || part.FrameCount() <= 0 || request.output == nullptr) return -1;
  const CFramePair pair = part.GetFramePair(request.time);
  const int a = std::clamp(pair.a, 0, part.FrameCount() - 1);
  const int b = std::clamp(pair.b, 0, part.FrameCount() - 1);
  const float f = pair.fraction;
  const CAnimFrame& fa = frames[a];
  const CAnimFrame& fb = frames[b];
  const uint8_t* mask = BoneMask(request.mask);
  const uint8_t* sourceMask = BoneMask(request.sourceMask);
  const CAnimFrame* source = request.source;
  // The share of the source pose that is left: a weight of 0.25 gives 0.75, so a track moves three
  // quarters of the way to the source.
  const float back = 1.0f - request.weight;
  const uint32_t tracks = std::min<uint32_t>(part.TrackCount(), kPoseMatrixCount);
  for (uint32_t i = 0; i < tracks; ++i) {
    if (mask[i] == 0) continue;
    CQuaternion q = fa.Rotation(i);
    CVector3 p = fa.Translation(i);
    // At the end of a part the pair is the last frame and frame 0 with fraction 0, so frame b must
    // not be mixed in here.
    if (f != 0.0f) {
      const CQuaternion qb = fb.Rotation(i);
      q.Slerp(q, qb, f);
      p = p + (fb.Translation(i) - p) * f;
    }
    // A source record of another track layout covers only its own tracks.
    if (source != nullptr && i < source->trackCount && (f == 0.0f || sourceMask[i] != 0)) {
      const CQuaternion s = source->Rotation(i);
      const CVector3 ps = source->Translation(i);
      q.Slerp(q, s, back);
      p = p + (ps - p) * back;
    }
    CMatrix43& out = request.output[i];
    out.SetRotationQuat(q);
    out.SetTranslation(p);
    // Scale is not interpolated, so it applies only to an exact, unblended frame. It multiplies
    // the three rotation rows and leaves the translation row alone.
    if (source == nullptr && f == 0.0f && part.HasScale()) {
      const float* scale = part.Scale(i, static_cast<uint32_t>(a));
      for (int c = 0; c < 3; ++c) {
        out.m[0][c] *= scale[0];
        out.m[1][c] *= scale[1];
        out.m[2][c] *= scale[2];
      }
    }
  }
  return a;
}

void SampleAnimation(CAnimation& animation, const CAnimSampleRequest& request) {
  const int count = animation.PartCount();
  if (count == 0) return;
  // A negative index also selects the last part.
  const int index = request.part >= count || request.part < 0 ? count - 1 : request.part;
  SampleAnimPart(*animation.GetPart(index), request);
}

}  // namespace RZ
