/*
 * Reads animation files and turns times into poses. Parsing checks sizes as it goes and leaves
 * each part's tracks in their file form. PrepareKeys decodes them on first use into packed
 * translations, packed rotations and one record per frame, under the animation lock, and then
 * drops the file form. Sampling maps a time to two frames and a fraction, then interpolates.
 * SampleFrames does not prepare a part itself, so PrepareKeys must have run before it.
 */
#include "engine/objects/animation.h"

#include <algorithm>
#include <cstring>

#include "engine/foundation/angle.h"
#include "engine/foundation/zcmp.h"
#include "engine/objects/animation_cache.h"
#include "platform/fs/byte_reader.h"

namespace RZ {

static_assert(sizeof(CAnimKey) == 12, "keys are decoded with a stride of six words");

// Spreads n frames evenly over d milliseconds. With n = 11 and d = 1000, t = 250 gives x = 2.5:
// frames 2 and 3, fraction 0.5. Times past d wrap, so 1250 gives the same pair, but t = d itself
// does not: it gives frame 10 with fraction 0, which keeps the last frame reachable. Negative
// times count as 0.
CFramePair ComputeFramePair(int32_t t, int n, int32_t d) {
  CFramePair pair;
  if (n <= 1 || d <= 0) return pair;
  if (t < 0) t = 0;
  if (t > d) t -= (t / d) * d;
  // The product is taken in 64 bits because frames times milliseconds can exceed 32.
  const float x = static_cast<float>(static_cast<int64_t>(n - 1) * t) / static_cast<float>(d);
  int a = static_cast<int>(x);
  if (a >= n - 1) {
    pair.a = n - 1;
    pair.b = 0;
    pair.fraction = 0.0f;
    return pair;
  }
  if (a < 0) a = 0;
  pair.a = a;
  pair.b = a + 1 == n ? 0 : a + 1;
  pair.fraction = x - static_cast<float>(a);
  return pair;
}

// ----------------------------------------------------------------------------------------------
// Locators

void CAnimLocator::Sample(int a, int b, float f, CMatrix43& out) const {
  const int n = static_cast<int>(RecordCount());
  if (n == 0) {
    out.SetIdentity();
    return;
  }
  a = std::clamp(a, 0, n - 1);
  b = std::clamp(b, 0, n - 1);
  CMatrix43 ma(CMatrix43::kUninitialised), mb(CMatrix43::kUninitialised);
  ma.SetPacked(Record(static_cast<uint32_t>(a)), m_Range);
  mb.SetPacked(Record(static_cast<uint32_t>(b)), m_Range);
  // Rotations are interpolated as quaternions, since a linear mix of two rotation matrices is in
  // general no longer a rotation. Translations are mixed linearly.
  CQuaternion qa, qb, q;
  qa.SetFromRotation(ma);
  qb.SetFromRotation(mb);
  q.Slerp(qa, qb, f);
  out.SetRotationQuat(q);
  const float g = 1.0f - f;
  out.SetTranslation(
      {g * ma.m[3][0] + f * mb.m[3][0], g * ma.m[3][1] + f * mb.m[3][1], g * ma.m[3][2] + f * mb.m[3][2]});
}

// ----------------------------------------------------------------------------------------------
// Parts

CFramePair CAnimPart::GetFramePair(int32_t t) const {
  // Keys are 100 ms apart, so 11 keys last 1000 ms. The frames are spread over that time whatever
  // their number.
  return ComputeFramePair(t, m_FrameCount, static_cast<int32_t>(KeyCount() - 1) * 100);
}

const CAnimFrame* CAnimPart::PrepareKeys() {
  if (IsPrepared()) return Frames();
  std::lock_guard<std::recursive_mutex> lock(AnimationLock());
  // Another thread may have decoded the part while this one waited for the lock.
  if (IsPrepared()) return Frames();
  const uint32_t n = static_cast<uint32_t>(m_FrameCount);
  const uint32_t t = m_TrackCount;
  if (n > 0 && t > 0 && m_Tracks.size() == t) {
    m_Translations = PackTrackTranslations(m_Tracks.data(), t, n, m_Range);
    // Rotations are stored frame by frame although tracks are decoded one at a time, so a frame's
    // rotations lie together. With 20 tracks, track 5 of frame 2 is entry 45.
    m_Rotations.assign(static_cast<size_t>(n) * t, CPackedQuat());
    std::vector<CAnimKey> keys(n);
    for (uint32_t i = 0; i < t; ++i) {
      m_Tracks[i].DecodeKeys(keys.data(), n, m_Range);
      for (uint32_t j = 0; j < n; ++j) PackKeyRotation(m_Rotations[static_cast<size_t>(j) * t + i], keys[j]);
    }
    m_Frames.resize(n);
    for (uint32_t j = 0; j < n; ++j) {
      CAnimFrame& frame = m_Frames[j];
      frame.index = static_cast<int32_t>(j);
      frame.range = m_Range;
      // The records point into this part's own members. The part must therefore stay at its
      // address, and m_Rotations must not be resized after this.
      frame.translations = &m_Translations;
      frame.rotations = &m_Rotations[static_cast<size_t>(j) * t];
      frame.trackCount = t;
    }
  }
  std::vector<CAnimTrack>().swap(m_Tracks);
  // Set last, with release order, so the decoded data is published before the flag. A part without
  // frames or tracks is marked too and is not tried again.
  m_Prepared.store(true, std::memory_order_release);
  return Frames();
}

// Writes nothing when the part is not prepared; a null mask means every track. Scale is applied
// only on an exact frame, as it is not interpolated.
void CAnimPart::SampleFrames(int a, int b, float f, CMatrix43* out, const uint8_t* mask) const {
  if (!IsPrepared() || m_Frames.empty() || out == nullptr) return;
  const int n = m_FrameCount;
  a = std::clamp(a, 0, n - 1);
  b = std::clamp(b, 0, n - 1);
  const uint32_t tracks = m_TrackCount;
  const CPackedQuat* ra = &m_Rotations[static_cast<size_t>(a) * tracks];
  const CPackedQuat* rb = &m_Rotations[static_cast<size_t>(b) * tracks];
  const float range = m_Range;
  const bool exact = f == 0.0f;
  for (uint32_t i = 0; i < tracks; ++i) {
    if (mask != nullptr && mask[i] == 0) continue;
    CQuaternion q;
    q.SetPacked(ra[i]);
    CMatrix43& m = out[i];
    const uint16_t* pa = m_Translations.GetPacked(i, static_cast<uint32_t>(a));
    if (exact) {
      m.SetRotationQuat(q);
      m.m[3][0] = UnpackScaled(pa[0], range);
      m.m[3][1] = UnpackScaled(pa[1], range);
      m.m[3][2] = UnpackScaled(pa[2], range);
      if (!m_Scale.empty()) {
        const float* s = Scale(i, static_cast<uint32_t>(a));
        for (int r = 0; r < 3; ++r) {
          for (int c = 0; c < 3; ++c) m.m[r][c] *= s[r];
        }
      }
    } else {
      CQuaternion qb;
      qb.SetPacked(rb[i]);
      q.Slerp(q, qb, f);
      m.SetRotationQuat(q);
      const uint16_t* pb = m_Translations.GetPacked(i, static_cast<uint32_t>(b));
      for (int c = 0; c < 3; ++c) {
        const float va = UnpackScaled(pa[c], range);
        const float vb = UnpackScaled(pb[c], range);
        m.m[3][c] = va + (vb - va) * f;
      }
    }
  }
}

// ----------------------------------------------------------------------------------------------
// Animations

CAnimation::CAnimation() = default;
CAnimation::~CAnimation() = default;

// Returns the first match at or after `from`, so passing the last result plus one finds the next
// locator of the same name.
int CAnimation::FindLocator(const char* name, int from) const {
  if (name == nullptr) return -1;
  for (int i = std::max(from, 0); i < LocatorCount(); ++i) {
    if (std::strcmp(m_Locators[static_cast<size_t>(i)].Name(), name) == 0) return i;
  }
  return -1;
}

CFramePair CAnimation::GetFramePair(int32_t t) const {
  return ComputeFramePair(t, m_FrameCount, GetAnimLengthMs(this));
}

// Returns the later frame of the pair, not the nearest: in a part of 11 frames lasting 1000 ms,
// 250 ms gives frame 3 and 1000 ms gives frame 0. An unknown part falls back to the first. The
// record belongs to the part, so the caller must keep the animation alive while using it.
const CAnimFrame* CAnimation::GetFrameRecord(int32_t t, int part) {
  if (m_Parts.empty()) return nullptr;
  CAnimPart* p = GetPart(part);
  if (p == nullptr) p = m_Parts[0].get();
  const CAnimFrame* frames = p->PrepareKeys();
  if (frames == nullptr) return nullptr;
  return &frames[p->GetFramePair(t).b];
}

int GetAnimKeyCount(const CAnimation* animation) {
  if (animation == nullptr) return 0;
  return KeyCountForFrames(animation->FrameCount(), animation->IsThirtyFps());
}

// The floor of 100 ms covers animations with one key or none, and null: 0 keys would give -100.
// Callers can thus divide by the length.
int32_t GetAnimLengthMs(const CAnimation* animation) {
  const int32_t length = static_cast<int32_t>(GetAnimKeyCount(animation) - 1) * 100;
  return std::max<int32_t>(length, 100);
}

// ----------------------------------------------------------------------------------------------
// Reading

class CAnimationReader {
 public:
  static CAnimation* Parse(const uint8_t* data, size_t size, const char* name, const char** error);

 private:
  static bool ReadPart(qim::ByteReader& r, CAnimPart& part, bool thirtyFps, uint64_t& keys, const char** error);
  static bool ReadLocator(qim::ByteReader& r, CAnimLocator& locator, uint32_t frames);
  static void NormaliseRandomWeights(CAnimation& animation);
};

namespace {

// Rounds the position up to a multiple of four, so 13 becomes 16. It stops at the end of the data,
// so missing padding is no error in itself.
void AlignReader(qim::ByteReader& r) {
  const size_t aligned = (r.pos() + 3u) & ~size_t{3};
  r.Seek(std::min(aligned, r.size()));
}

bool Fail(const char** error, const char* why) {
  if (error != nullptr) *error = why;
  return false;
}

}  // namespace

bool CAnimationReader::ReadPart(qim::ByteReader& r, CAnimPart& part, bool thirtyFps, uint64_t& keys,
                                const char** error) {
  int32_t frames = 0;
  uint16_t tracks = 0;
  uint8_t group = 0, flags = 0;
  float motion[4];
  if (!r.I32(frames) || !r.U16(tracks) || !r.U8(group) || !r.U8(flags)) return Fail(error, "part header cut short");
  for (float& v : motion) {
    if (!r.F32(v)) return Fail(error, "part header cut short");
  }
  // Masking keeps the count between 0 and 32767 and never negative. Tracks are limited to 255,
  // which leaves 255 free in the parent map to mean no parent.
  part.m_FrameCount = frames & 0x7FFF;
  part.m_TrackCount = tracks & 0xFFu;
  part.m_ThirtyFps = thirtyFps;
  part.m_RootMotion = {motion[0], motion[1], motion[2]};
  part.m_Turn = motion[3];
  if ((flags & kAnimPartHasWeight) != 0 && !r.F32(part.m_Weight)) return Fail(error, "part weight cut short");
  if ((flags & kAnimPartHasRange) != 0 && !r.F32(part.m_Range)) return Fail(error, "part range cut short");
  const int keyCount = part.KeyCount();
  // Distance per second, at 0.1 s a key: a motion of length 2 over 10 keys gives a speed of 2.
  part.m_Speed = keyCount > 0 ? VectorLength(part.m_RootMotion) / (static_cast<float>(keyCount) * 0.1f) : 0.0f;

  const uint32_t n = static_cast<uint32_t>(part.m_FrameCount);
  const uint32_t t = part.m_TrackCount;
  // The total runs over all parts of the file and is checked before this part's tracks are
  // allocated.
  keys += static_cast<uint64_t>(n) * t;
  if (keys > kMaxAnimationKeys) return Fail(error, "too many keys");

  const uint8_t* parents = r.Take(t);
  if (parents == nullptr) return Fail(error, "parent map cut short");
  part.m_Parents.assign(parents, parents + t);
  // Parents come first: any other parent would be chained before it is ready.
  for (uint32_t i = 0; i < t; ++i) {
    if (part.m_Parents[i] != 255 && part.m_Parents[i] >= i) part.m_Parents[i] = 255;
  }
  AlignReader(r);
  part.m_Tracks.resize(t);
  for (uint32_t i = 0; i < t; ++i) {
    if (!part.m_Tracks[i].Read(r, n)) return Fail(error, "track overruns the file");
  }
  AlignReader(r);
  if ((flags & kAnimPartHasScale) != 0) {
    const uint64_t floats = uint64_t{3} * t * n;
    // Checked before the resize, so a short file cannot cause a large allocation and the reads
    // below need no check.
    if (floats * 4 > r.remaining()) return Fail(error, "scale track cut short");
    part.m_Scale.resize(static_cast<size_t>(floats));
    for (float& v : part.m_Scale) r.F32(v);
  }
  return true;
}

bool CAnimationReader::ReadLocator(qim::ByteReader& r, CAnimLocator& locator, uint32_t frames) {
  std::string_view name;
  uint8_t first = 0, second = 0;
  if (!r.FixedString(32, name) || !r.U8(first) || !r.U8(second) || !r.Skip(2)) return false;
  const size_t length = std::min<size_t>(name.size(), 31);
  std::memcpy(locator.m_Name, name.data(), length);
  locator.m_Name[length] = 0;
  // The second byte fills bits 0 to 7, bits 2 to 6 of the first go to bits 8 to 12, and its bit 0
  // to bit 13. A first byte of 0x05 thus adds 0x2100. Its bit 1 is not kept: it only says that a
  // range follows.
  locator.m_Flags =
      second | (static_cast<uint32_t>((first >> 2) & 0x1F) << 8) | (static_cast<uint32_t>(first & 1) << 13);
  if ((first & 0x2) != 0 && !r.F32(locator.m_Range)) return false;
  // Six 16-bit words per frame, counted with the animation's frame count and not a part's.
  const uint64_t bytes = uint64_t{12} * frames;
  if (bytes > r.remaining()) return false;
  locator.m_Records.resize(size_t{6} * frames);
  for (uint16_t& w : locator.m_Records) r.U16(w);
  return true;
}

// Scales the weights towards a sum of 100: weights 1 and 3 become 25 and 75, then are sorted to 75
// and 25. A total below 1 counts as 1, so a single 0.5 becomes 50 and the sum stays short of 100.
// The negated comparisons also catch NaN. Sorting moves the part pointers, so part indexes can
// differ from the file order.
void CAnimationReader::NormaliseRandomWeights(CAnimation& animation) {
  auto& parts = animation.m_Parts;
  float total = 0.0f;
  for (const auto& p : parts) total += p->m_Weight;
  if (!(total >= 1.0f)) total = 1.0f;
  const float scale = 100.0f / total;
  for (auto& p : parts) {
    p->m_Weight *= scale;
    if (!(p->m_Weight >= 1.0f)) p->m_Weight = 1.0f;
  }
  // Heaviest first; equal weights keep their file order.
  for (size_t end = parts.size(); end > 1; --end) {
    for (size_t i = 0; i + 1 < end; ++i) {
      if (parts[i]->m_Weight < parts[i + 1]->m_Weight) std::swap(parts[i], parts[i + 1]);
    }
  }
}

CAnimation* CAnimationReader::Parse(const uint8_t* data, size_t size, const char* name, const char** error) {
  if (data == nullptr || size == 0) {
    Fail(error, "empty file");
    return nullptr;
  }
  // Declared outside the block below because the reader uses this buffer until parsing ends.
  std::unique_ptr<uint8_t[]> unpacked;
  if (HasZcmpMagic(data, size)) {
    uint32_t claimed = 0;
    qim::ByteReader header(data, size);
    // The size the block claims is checked before any unpacking is done.
    if (!header.PeekAt(8, claimed) || claimed > kMaxAnimationImageBytes) {
      Fail(error, "bad compressed block");
      return nullptr;
    }
    uint32_t unpackedSize = 0;
    unpacked = UnpackZcmpBlock(data + 4, size - 4, &unpackedSize);
    if (unpacked == nullptr) {
      Fail(error, "bad compressed block");
      return nullptr;
    }
    data = unpacked.get();
    size = unpackedSize;
  }
  qim::ByteReader r(data, size);
  int32_t version = 0;
  uint8_t partCount = 0, locatorCount = 0, fileFlags = 0;
  uint16_t frameCount = 0;
  if (!r.I32(version) || !r.U8(partCount) || !r.U8(locatorCount) || !r.U16(frameCount) || !r.Skip(48)) {
    Fail(error, "header cut short");
    return nullptr;
  }
  if (version < 11) {
    Fail(error, "WRONG ANIM FILE FORMAT");
    return nullptr;
  }
  if (version >= 12 && (!r.U8(fileFlags) || !r.Skip(3))) {
    Fail(error, "header cut short");
    return nullptr;
  }
  // Held by a plain pointer until parsed whole; Release frees a half-read one.
  CAnimation* animation = new CAnimation();
  animation->m_RefCount = 1;
  animation->m_Name = name != nullptr ? name : "";
  animation->m_Version = version;
  animation->m_FrameCount = frameCount;
  // Other flag bits are dropped. Files of version 11 have no flag byte, so both flags are off for
  // them.
  animation->m_Flags = fileFlags & (kAnimRandomParts | kAnimThirtyFps);
  auto fail = [&](const char* why) -> CAnimation* {
    Fail(error, why);
    animation->Release();
    return nullptr;
  };

  if (partCount >= 2) {
    // One transform fewer than there are parts, so a file with one part stores none.
    animation->m_PartTransforms.resize(partCount - 1u);
    for (CAnimPartTransform& t : animation->m_PartTransforms) {
      float m[12];
      for (float& v : m) {
        if (!r.F32(v)) return fail("part transforms cut short");
      }
      t.translation = {m[9], m[10], m[11]};
      t.heading = WrapAngle(HeadingAngle(CVector2(m[0], m[1])));
    }
  }
  uint64_t keys = 0;
  const bool thirtyFps = animation->IsThirtyFps();
  animation->m_Parts.reserve(partCount);
  for (unsigned i = 0; i < partCount; ++i) {
    animation->m_Parts.push_back(std::make_unique<CAnimPart>());
    const char* why = "part cut short";
    if (!ReadPart(r, *animation->m_Parts.back(), thirtyFps, keys, &why)) return fail(why);
  }
  AlignReader(r);
  animation->m_Locators.resize(locatorCount);
  for (CAnimLocator& locator : animation->m_Locators) {
    if (!ReadLocator(r, locator, frameCount)) return fail("locator cut short");
  }
  if (animation->HasRandomParts()) NormaliseRandomWeights(*animation);
  return animation;
}

CAnimation* ParseAnimation(const uint8_t* data, size_t size, const char* name, const char** error) {
  return CAnimationReader::Parse(data, size, name, error);
}

}  // namespace RZ
