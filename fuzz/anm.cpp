// Reads an ".anm" animation from the given bytes (plain or "zcmp"-wrapped) and, when it loads,
// uses every part of it the way posing does: keys made pose-ready, frame pairs over a range of
// times, poses sampled, locators sampled, frame records fetched.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/objects/animation.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RZ::CAnimation* a = RZ::ParseAnimation(data, size, "fuzz");
  if (a == nullptr) return 0;
  static const int32_t kTimes[] = {-1000, 0, 33, 100, 1234, 99999, 2147483647};
  std::vector<RZ::CMatrix43> pose;
  for (int p = 0; p < a->PartCount(); ++p) {
    RZ::CAnimPart* part = a->GetPart(p);
    const RZ::CAnimFrame* frames = part->PrepareKeys();
    if (frames != nullptr && frames[0].trackCount != part->TrackCount()) std::abort();
    pose.assign(part->TrackCount() + 1, RZ::CMatrix43());
    for (int32_t t : kTimes) {
      const RZ::CFramePair pair = part->GetFramePair(t);
      if (pair.a < 0 || pair.b < 0 ||
          (part->FrameCount() > 0 && (pair.a >= part->FrameCount() || pair.b >= part->FrameCount()))) {
        std::abort();
      }
      part->SampleFrames(pair.a, pair.b, pair.fraction, pose.data());
      if (frames != nullptr) {
        const RZ::CAnimFrame& f = frames[pair.a];
        for (uint32_t i = 0; i < f.trackCount; ++i) (void)f.Translation(i);
      }
    }
  }
  for (int32_t t : kTimes) {
    const RZ::CFramePair pair = a->GetFramePair(t);
    for (int l = 0; l < a->LocatorCount(); ++l) {
      RZ::CMatrix43 m;
      a->GetLocator(l)->Sample(pair.a, pair.b, pair.fraction, m);
    }
    a->GetFrameRecord(t, static_cast<int>(t & 7));
  }
  a->Release();
  return 0;
}
