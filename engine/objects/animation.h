// Skeletal animations as loaded from ".anm" files: CAnimation with its parts (CAnimPart), the
// placements of parts 1 and later relative to part 0, and named locator tracks; the one-time
// preparation of a part's coded keys into pose-ready frame records; and the mapping of a time in
// milliseconds to a pair of frames.
//
// An animation is shared by name through the animation cache (animation_cache.h) and reference
// counted under the animation lock: AddRef and Release may be called from either posing thread.
// (Not an atomic count: the cache's lookup with its AddRef and the last Release with its unlinking
// happen under the one lock, so a lookup never hands out an animation on its way out.)
// A part is made pose-ready once (PrepareKeys); from then on its frame records are read-only and
// may be sampled from both threads.
//
// File layout (little-endian, offsets from the start of the file image after any "zcmp"
// unpacking; padding is measured from that start):
//   header: i32 version (>= 11), u8 part count P, u8 locator count L, u16 frame count F,
//           48-byte matrix (unused); from version 12 u8 flags (bit 0 random parts by weight,
//           bit 1 thirty frames per second) and 3 ignored bytes
//   (P - 1) x 48-byte part transforms when P >= 2; P parts; padding to 4; L locators
//   part: i32 frame count N (low 15 bits), u16 track count T (low 8 bits), u8 group (unused),
//         u8 flags (bit 0 range follows, bit 1 weight follows, bit 2 scale track follows),
//         4 floats root motion x, y, z and turn, [f32 weight], [f32 range], T parent bytes,
//         padding, T tracks (key_packing.h), padding, [T x N x 3 floats of scale, track-major]
//   locator: 32-byte name, u8 flags1 (bit 1: range follows), u8 flags2, 2 ignored bytes,
//            [f32 range], F x 12-byte packed transform records
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/foundation/matrix.h"
#include "engine/foundation/vector.h"
#include "engine/objects/key_packing.h"
#include "engine/objects/quaternion.h"

namespace RZ {

// Animation flag bits (header flags; bit 0 copied from the file, bit 1 the frame rate).
enum AnimationFlags : uint32_t {
  kAnimRandomParts = 0x1,
  kAnimThirtyFps = 0x2,
};

// Part flag bits of the file.
enum AnimPartFileFlags : uint8_t {
  kAnimPartHasRange = 0x1,
  kAnimPartHasWeight = 0x2,
  kAnimPartHasScale = 0x4,
};

// Placement of a part after the first relative to part 0.
struct CAnimPartTransform {
  CVector3 translation{0.0f, 0.0f, 0.0f};
  float heading = 0.0f;  // radians, in [-pi, pi]
};

// Locator flag bits.
enum AnimLocatorFlags : uint32_t {
  kLocatorSecondFlagsMask = 0xFF,  // the file's second flag byte
  kLocatorVariantMask = 0xF00,     // a variant number (bits 2-5 of the first flag byte)
  kLocatorVariantShift = 8,
  kLocatorSelectVariant = 0x1000,  // bit 6 of the first flag byte: pick the variant by prop index
  kLocatorFirstBit0 = 0x2000,      // bit 0 of the first flag byte
};

// A named per-frame transform, such as a point where a prop is held.
class CAnimLocator {
 public:
  const char* Name() const { return m_Name; }
  uint32_t Flags() const { return m_Flags; }
  float Range() const { return m_Range; }
  uint32_t RecordCount() const { return static_cast<uint32_t>(m_Records.size() / 6); }
  // The six packed words of record j (position x, y, z, angle x, y, z); j < RecordCount.
  const uint16_t* Record(uint32_t j) const { return &m_Records[6u * j]; }
  // The transform between records a and b at fraction f: rotations slerped, translations
  // interpolated linearly. Out-of-range records are clamped; no records give the identity.
  void Sample(int a, int b, float f, CMatrix43& out) const;

 private:
  friend class CAnimationReader;
  char m_Name[32] = "UNKNOWN";
  uint32_t m_Flags = 0;
  float m_Range = 10.0f;
  std::vector<uint16_t> m_Records;
};

// The pose-ready record of one frame of a part: the rotation of every track and the part's
// translation table. Valid while its animation is held.
class CAnimFrame {
 public:
  int32_t index = 0;  // the frame
  float range = 10.0f;
  const CTrackTranslations* translations = nullptr;
  const CPackedQuat* rotations = nullptr;  // trackCount entries
  uint32_t trackCount = 0;

  CQuaternion Rotation(uint32_t track) const {
    CQuaternion q;
    q.SetPacked(rotations[track]);
    return q;
  }
  CVector3 Translation(uint32_t track) const { return translations->Get(track, static_cast<uint32_t>(index), range); }
};

// The frame pair of a time: frames a and b (b follows a, wrapping to 0) and the fraction between.
struct CFramePair {
  int a = 0;
  int b = 0;
  float fraction = 0.0f;
};

// The frame pair for time t over n frames played in d milliseconds. Never divides by zero: d <= 0
// or n <= 1 gives (0, 0, 0); a negative time counts as 0; times past d wrap.
CFramePair ComputeFramePair(int32_t t, int n, int32_t d);
// Keys of a clip of n frames: n, or (n - 1) / 3 + 1 at thirty frames per second.
inline int KeyCountForFrames(int n, bool thirtyFps) { return thirtyFps ? (n - 1) / 3 + 1 : n; }

// One clip of an animation: a set of bone tracks over a number of frames.
class CAnimPart {
 public:
  int FrameCount() const { return m_FrameCount; }
  bool IsThirtyFps() const { return m_ThirtyFps; }
  uint32_t TrackCount() const { return m_TrackCount; }
  // Keys as for GetAnimKeyCount, from the part's frame count and frame rate.
  int KeyCount() const { return KeyCountForFrames(m_FrameCount, m_ThirtyFps); }
  // Root motion length over the part's duration in seconds (keys x 0.1); 0 for a part of no keys.
  float Speed() const { return m_Speed; }
  float Range() const { return m_Range; }
  float Weight() const { return m_Weight; }
  const CVector3& RootMotion() const { return m_RootMotion; }
  float Turn() const { return m_Turn; }
  // Parent track of each track, parents first; 255 for a root. A file's parent that does not come
  // before its child is read as a root.
  const uint8_t* ParentMap() const { return m_Parents.data(); }
  uint8_t Parent(uint32_t track) const { return m_Parents[track]; }
  bool HasScale() const { return !m_Scale.empty(); }
  // Scale x, y, z of a track in a frame (HasScale; track < TrackCount, frame < FrameCount).
  const float* Scale(uint32_t track, uint32_t frame) const {
    return &m_Scale[3u * (static_cast<size_t>(track) * static_cast<uint32_t>(m_FrameCount) + frame)];
  }

  // Frames a, b and the fraction for time t in ms over the part's own frames.
  CFramePair GetFramePair(int32_t t) const;

  // Builds the frame records once (thread-safe; later calls only read a flag). Returns the
  // records, or null when the part has neither records nor tracks (no frames or no tracks).
  const CAnimFrame* PrepareKeys();
  bool IsPrepared() const { return m_Prepared.load(std::memory_order_acquire); }
  // After PrepareKeys: frame record j (j < FrameCount), and the translations.
  const CAnimFrame* Frames() const { return IsPrepared() && !m_Frames.empty() ? m_Frames.data() : nullptr; }
  const CTrackTranslations& Translations() const { return m_Translations; }

  // Before PrepareKeys: the coded tracks (freed by it).
  const std::vector<CAnimTrack>& Tracks() const { return m_Tracks; }

  // The pose at frames a, b and fraction f without a cross-fade source, after PrepareKeys: for
  // each track in `mask` (a 256-byte table, 1 = written; null = all), the rotation slerped and
  // the translation interpolated into out[track]. An exact frame (f = 0) applies the scale track
  // when there is one. Nothing is written for a part that is not prepared or has no frames.
  void SampleFrames(int a, int b, float f, CMatrix43* out, const uint8_t* mask = nullptr) const;

 private:
  friend class CAnimationReader;
  int m_FrameCount = 0;  // 15 bits
  bool m_ThirtyFps = false;
  uint32_t m_TrackCount = 0;  // 8 bits
  float m_Speed = 0.0f;
  float m_Range = 10.0f;
  float m_Weight = 1.0f;
  CVector3 m_RootMotion{0.0f, 0.0f, 0.0f};
  float m_Turn = 0.0f;
  std::vector<CAnimTrack> m_Tracks;
  std::vector<CAnimFrame> m_Frames;
  std::vector<CPackedQuat> m_Rotations;  // frame-major: FrameCount x TrackCount
  CTrackTranslations m_Translations;
  std::vector<float> m_Scale;
  std::vector<uint8_t> m_Parents;
  std::atomic<bool> m_Prepared{false};
};

// A loaded animation. Shared by name and never copied; hold it with TRef<CAnimation> or
// AddRef/Release.
class CAnimation {
 public:
  CAnimation();
  CAnimation(const CAnimation&) = delete;
  CAnimation& operator=(const CAnimation&) = delete;

  // Adds one reference under the animation lock.
  void AddRef() const;
  // Drops one reference under the animation lock; the last one unlinks the animation from the
  // cache's list and frees it.
  void Release() const;
  int32_t GetRefCount() const;

  // The cache key: the file's base name without folders or extension, lower-cased.
  const char* Name() const { return m_Name.c_str(); }
  int FrameCount() const { return m_FrameCount; }
  uint32_t Flags() const { return m_Flags; }
  bool HasRandomParts() const { return (m_Flags & kAnimRandomParts) != 0; }
  bool IsThirtyFps() const { return (m_Flags & kAnimThirtyFps) != 0; }
  int Version() const { return m_Version; }

  int PartCount() const { return static_cast<int>(m_Parts.size()); }
  // Part i, or null outside 0..PartCount-1. With random parts the parts are ordered heaviest
  // first and their weights scaled to 100 in total (each at least 1).
  CAnimPart* GetPart(int i) const {
    return i >= 0 && i < PartCount() ? m_Parts[static_cast<size_t>(i)].get() : nullptr;
  }
  // Placement of part i (1..PartCount-1) relative to part 0; i = 0 or out of range gives none.
  const CAnimPartTransform* GetPartTransform(int i) const {
    return i >= 1 && i < PartCount() && static_cast<size_t>(i - 1) < m_PartTransforms.size()
               ? &m_PartTransforms[static_cast<size_t>(i - 1)]
               : nullptr;
  }

  int LocatorCount() const { return static_cast<int>(m_Locators.size()); }
  const CAnimLocator* GetLocator(int i) const {
    return i >= 0 && i < LocatorCount() ? &m_Locators[static_cast<size_t>(i)] : nullptr;
  }
  // The first locator at or after `from` whose name equals `name` exactly; -1 when none.
  int FindLocator(const char* name, int from = 0) const;

  // Frames a, b and the fraction for time t over the animation's frames, with the length
  // GetAnimLengthMs (never below 100 ms).
  CFramePair GetFramePair(int32_t t) const;
  // The record of the later frame of the pair at time t of part `part` (0..PartCount-1, else
  // part 0), making the part pose-ready first; null when the animation has no parts or the part
  // has no records.
  const CAnimFrame* GetFrameRecord(int32_t t, int part);

 private:
  friend class CAnimationReader;
  friend class CAnimationCacheAccess;
  ~CAnimation();

  std::string m_Name;
  mutable int32_t m_RefCount = 0;  // under the animation lock
  bool m_Listed = false;           // in the cache's list (under the animation lock)
  CAnimation* m_Next = nullptr;    // the cache's list
  int m_Version = 0;
  int m_FrameCount = 0;
  uint32_t m_Flags = 0;
  std::vector<CAnimPartTransform> m_PartTransforms;
  std::vector<CAnimLocator> m_Locators;
  std::vector<std::unique_ptr<CAnimPart>> m_Parts;
};

// Keys of an animation: F, or (F - 1) / 3 + 1 at thirty frames per second; 0 for null.
int GetAnimKeyCount(const CAnimation* animation);
// (keys - 1) x 100 ms, at least 100.
int32_t GetAnimLengthMs(const CAnimation* animation);

// The largest number of keys (frames x tracks over all parts) an animation may hold: the
// pose-ready form takes 14 bytes a key, so a small file claiming run-length coded giants cannot
// make the game allocate gigabytes. 2^21 keys is far above any animation of the game.
inline constexpr uint64_t kMaxAnimationKeys = uint64_t{1} << 21;
// The largest unpacked "zcmp" image an animation file may claim.
inline constexpr uint32_t kMaxAnimationImageBytes = 64u << 20;

// Reads an animation from a whole file image (a "zcmp" wrapper is unpacked first), parsing it
// completely before anything is published. The result has one reference for the caller and is in
// no cache; null when the image is short, overruns, has a version below 11 or too many keys. The
// reason of a failure goes to *error (static text) when given. `name` becomes the animation's
// name as it stands.
CAnimation* ParseAnimation(const uint8_t* data, size_t size, const char* name = "", const char** error = nullptr);

}  // namespace RZ
