/*
 * Builds animation sequences from a name or from a file image. LoadSequence turns an ".anm" name
 * into a one-item sequence and passes other files to ParseSequence. During parsing a unique_ptr
 * owns the sequence, so an early return frees it; on success ownership goes to the caller, who
 * ends it with CSequence::Delete.
 */
#include "engine/objects/sequence.h"

#include <cmath>
#include <cstring>
#include <string>

#include "engine/foundation/files.h"
#include "engine/foundation/raw_file_cache.h"
#include "engine/foundation/to_lower_ascii.h"
#include "engine/objects/animation_cache.h"
#include "platform/fs/byte_reader.h"

namespace RZ {

void NormalizeSequenceWeights(CSequenceItem* items, size_t count) {
  if (items == nullptr || count == 0) return;
  float sum = 0.0f;
  for (size_t i = 0; i < count; ++i) sum += items[i].weight;
  // Written as a negated comparison so that a NaN sum also takes this path.
  if (!(sum > 0.0f) || !std::isfinite(sum)) {
    // No usable weights: equal shares, so a picker still finds every item.
    for (size_t i = 0; i < count; ++i) items[i].weight = static_cast<float>(i + 1) / static_cast<float>(count);
    return;
  }
  const float inverse = 1.0f / sum;
  for (size_t i = 0; i < count; ++i) items[i].weight *= inverse;
  // Works in place from the front, since the item before already holds its running sum. Weights 1,
  // 1, 2 become 0.25, 0.25, 0.5 and then 0.25, 0.5, 1.
  for (size_t k = 1; k < count; ++k) items[k].weight = items[k - 1].weight + items[k].weight;
}

namespace {

void NormaliseAll(CSequence& s) {
  NormalizeSequenceWeights(s.interjection.data(), s.interjection.size());
  NormalizeSequenceWeights(s.main.data(), s.main.size());
  NormalizeSequenceWeights(s.third.data(), s.third.size());
}

}  // namespace

CSequence* ParseSequence(const uint8_t* data, size_t size, bool normalise, const SequenceAnimationLoader& load) {
  if (data == nullptr) return nullptr;
  qim::ByteReader r(data, size);
  int32_t version = 0, mode = 0, counts[3] = {0, 0, 0}, blend = 100;
  if (!r.I32(version) || !r.I32(mode) || !r.I32(counts[0]) || !r.I32(counts[1]) || !r.I32(counts[2])) return nullptr;
  if (version >= 3 && !r.I32(blend)) return nullptr;
  // Every name takes at least its terminator, every weight four bytes: counts beyond that cannot
  // be right, whatever the names turn out to be.
  int64_t names = 0;
  for (int32_t c : counts) {
    if (c < 0) return nullptr;
    names += c;
  }
  // Only the first two lists have weights in the file. Counts 2, 1, 1 need at least 4 + 4 * 3 = 16
  // bytes. The sums are 64-bit so large counts cannot overflow, and the test precedes the
  // resizing, so a damaged count cannot ask for a huge allocation.
  const int64_t weights = static_cast<int64_t>(counts[0]) + counts[1];
  if (names + 4 * weights > static_cast<int64_t>(r.remaining())) return nullptr;

  auto sequence = std::make_unique<CSequence>();
  sequence->mode = mode;
  sequence->blendLength = blend;
  std::vector<CSequenceItem>* lists[3] = {&sequence->main, &sequence->interjection, &sequence->third};
  for (int l = 0; l < 3; ++l) {
    lists[l]->resize(static_cast<size_t>(counts[l]));
    for (CSequenceItem& item : *lists[l]) {
      const uint8_t* start = r.data() + r.pos();
      const void* end = std::memchr(start, 0, r.remaining());
      if (end == nullptr) return nullptr;
      const size_t length = static_cast<size_t>(static_cast<const uint8_t*>(end) - start);
      const std::string name(reinterpret_cast<const char*>(start), length);
      r.Skip(length + 1);
      // Adopt takes over the reference the loader returns. With an empty loader the names are
      // still read past, but the items stay without animations.
      if (load) item.animation = TRef<CAnimation>::Adopt(load(name.c_str()));
    }
  }
  if (version >= 2) {
    // Rounds up to a multiple of 4: 21 becomes 24, and 24 stays. The offset counts from the start
    // of data, which must therefore be the start of the file.
    const size_t aligned = (r.pos() + 3u) & ~size_t{3};
    if (!r.Seek(aligned)) return nullptr;
  }
  for (int l = 0; l < 2; ++l) {
    for (CSequenceItem& item : *lists[l]) {
      if (!r.F32(item.weight)) return nullptr;
    }
  }
  for (CSequenceItem& item : sequence->third) item.weight = 1.0f;
  // The third list is included, so its equal weights become equal steps: four items end at 0.25,
  // 0.5, 0.75 and 1.
  if (normalise) NormaliseAll(*sequence);
  return sequence.release();
}

CSequence* LoadSequence(const char* name, bool normalise) {
  if (name == nullptr) return nullptr;
  char ext[256] = {};
  // Longer names skip the split, which keeps the extension within its buffer; they are then looked
  // up as sequence files.
  if (std::strlen(name) < 255) {
    SplitFileName(name, nullptr, ext);
    ToLowerAscii(ext);
  }
  if (std::strcmp(ext, ".anm") == 0) {
    auto sequence = std::make_unique<CSequence>();
    sequence->main.resize(1);
    sequence->main[0].weight = 1.0f;
    // A failed load still yields a sequence, with one item whose animation is null.
    sequence->main[0].animation = TRef<CAnimation>::Adopt(LoadAnimation(name));
    if (normalise) NormaliseAll(*sequence);
    return sequence.release();
  }
  const std::string path = std::string(kSequenceFolder) + "\\" + name;
  int32_t size = 0;
  const uint8_t* data = GetFileData(path.c_str(), &size);
  if (data == nullptr || size <= 0) return nullptr;
  // The names are copied while parsing, so the sequence keeps no pointer into the file data.
  return ParseSequence(data, static_cast<size_t>(size), normalise, [](const char* n) { return LoadAnimation(n); });
}

}  // namespace RZ
