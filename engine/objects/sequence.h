// Animation sequences: which animations an actor plays one after another. A sequence has a mode,
// a blend length and three weighted lists (main, interjection, third); the scene's sequence
// element picks from them by comparing a random number with the lists' cumulative shares.
//
// Sequence files live in "Data\Animations\Sequences" (little-endian):
//   i32 version, i32 mode, i32 nA, i32 nB, i32 nC, from version 3 i32 blend length (ms);
//   nA + nB + nC zero-terminated names (main list, then interjection, then third);
//   from version 2 padding to 4 from the file start; nA then nB float weights.
// The third list has no weights in the file (1.0 each). A name ending ".anm" (any case) stands
// for a sequence of that one animation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/foundation/ref_counted.h"
#include "engine/objects/animation.h"

namespace RZ {

inline constexpr const char* kSequenceFolder = "Data\\Animations\\Sequences";

struct CSequenceItem {
  float weight = 1.0f;
  TRef<CAnimation> animation;  // null when the name did not load
};

class CSequence {
 public:
  int32_t mode = 0;
  int32_t blendLength = 100;  // ms
  std::vector<CSequenceItem> main;
  std::vector<CSequenceItem> interjection;
  std::vector<CSequenceItem> third;

  // Releases every animation of the three lists and frees the sequence; null does nothing.
  static void Delete(CSequence* sequence) { delete sequence; }
};

// Weights to cumulative shares: each divided by the sum, then running sums, so the last of a
// non-empty list is 1.0. A sum that is not above 0 (or not finite) gives equal shares
// (k + 1) / n. An empty list is left alone.
void NormalizeSequenceWeights(CSequenceItem* items, size_t count);

// Resolves an animation name to an animation with one reference for the caller (or null).
using SequenceAnimationLoader = std::function<CAnimation*(const char* name)>;

// A sequence from a whole file image, names resolved through `load`; null when the image is
// short, a count is negative or beyond the bytes present, or a name lacks its terminator.
CSequence* ParseSequence(const uint8_t* data, size_t size, bool normalise, const SequenceAnimationLoader& load);

// A new sequence, or null when the file is missing or damaged. Names are loaded with
// LoadAnimation; a name that does not load leaves an item without an animation.
CSequence* LoadSequence(const char* name, bool normalise = true);

}  // namespace RZ
