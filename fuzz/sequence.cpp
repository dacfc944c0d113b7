// Reads an animation sequence file from the given bytes, with and without normalising its
// weights. Names resolve to nothing (no file is read); every third name to one small shared
// animation, so items holding references are made and freed too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/objects/animation.h"
#include "engine/objects/sequence.h"

namespace {

// A version-11 animation of no parts: a 56-byte header.
RZ::CAnimation* Shared() {
  static RZ::CAnimation* shared = [] {
    uint8_t header[56] = {11};
    return RZ::ParseAnimation(header, sizeof header, "shared");
  }();
  return shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  int calls = 0;
  const RZ::SequenceAnimationLoader load = [&calls](const char*) -> RZ::CAnimation* {
    if (++calls % 3 != 0) return nullptr;
    Shared()->AddRef();
    return Shared();
  };
  for (bool normalise : {false, true}) {
    RZ::CSequence* s = RZ::ParseSequence(data, size, normalise, load);
    if (s == nullptr) continue;
    RZ::CSequence::Delete(s);
  }
  if (Shared()->GetRefCount() != 1) std::abort();
  return 0;
}
