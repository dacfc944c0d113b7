// The coded bone keys of ".anm" parts: run-length coded 16-bit channels, the tracks made of
// them (three Euler angle channels and a translation, coded or constant), their decoding into
// per-frame keys, and the pose-ready form the controller samples: one packed quaternion per bone
// and frame, and one table of packed translations per part.
//
// Reading is bounds-checked: a channel whose items would run past the bytes present, or a track
// cut short, fails the read and the animation is not loaded.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/vector.h"
#include "engine/objects/quaternion.h"
#include "platform/fs/byte_reader.h"

namespace RZ {

// The key of one bone in one frame: words 0-2 translation x, y, z (scaled quantisation with the
// part's range), words 3-5 the three Euler angles (angle quantisation) of SetRotationEuler.
struct CAnimKey {
  uint16_t w[6];
};

// One run-length coded sequence of 16-bit values. An item is a literal (a word without the run
// bit: the value itself) or a run (a header word with the run bit, then the value repeated
// RunCount(header) times). A run bit of 0 means every word is a literal.
struct CAnimChannel {
  uint16_t runBit = 0;
  std::vector<uint16_t> words;  // exactly the items that code the channel's values

  // The repeat count of a run header: the run bit taken out, the bits above it moved down one.
  static uint32_t RunCount(uint16_t header, uint16_t runBit) {
    const uint32_t h = header, rb = runBit;
    return ((h & (rb - 1u)) | ((h >> 1) & ~(rb - 1u))) & 0xFFFFu;
  }
  // The byte length (2 per literal, 4 per run) of the items at `items` that code n values, within
  // `available` bytes; false when they run past them. A run longer than the values still wanted
  // ends the walk (it is cut to them when decoded).
  static bool GetEncodedSize(const uint8_t* items, size_t available, uint16_t runBit, uint32_t n, size_t& bytes);
  // Reads the run-bit word and the items coding n values, advancing the reader past them.
  bool Read(qim::ByteReader& reader, uint32_t n);
  // Writes n values to dest, dest + strideWords, ...; the channel holds them (Read succeeded).
  void Decode(uint16_t* dest, uint32_t n, size_t strideWords) const;
};

// The coded keys of one bone of one part.
struct CAnimTrack {
  CAnimChannel angles[3];        // key words 3, 4, 5
  CAnimChannel translations[3];  // key words 0, 1, 2, unless the translation is constant
  float constantTranslation[3] = {0.0f, 0.0f, 0.0f};
  bool constant = false;

  // Reads one track of n frames from a 4-byte aligned position (measured from the start of the
  // file image); the position ends 4-byte aligned. False when the bytes run out.
  bool Read(qim::ByteReader& reader, uint32_t n);
  // Every frame's key, keys[0..n-1].
  void DecodeKeys(CAnimKey* keys, uint32_t n, float range) const;
};

// The rotation of a key as a packed quaternion (Euler angles to matrix to quaternion to words).
void PackKeyRotation(CPackedQuat& out, const CAnimKey& key);

// The pose-ready translations of one part: per track one constant packed triple, or one triple
// per frame.
class CTrackTranslations {
 public:
  struct Entry {
    uint32_t offset = 0;  // index of the track's first triple in the word table (3 words each)
    bool constant = true;
  };

  uint32_t TrackCount() const { return static_cast<uint32_t>(m_Entries.size()); }
  uint32_t FrameCount() const { return m_FrameCount; }
  const Entry& GetEntry(uint32_t track) const { return m_Entries[track]; }
  // The three packed words of a track in a frame (track < TrackCount, frame < FrameCount).
  const uint16_t* GetPacked(uint32_t track, uint32_t frame) const {
    const Entry& e = m_Entries[track];
    return &m_Words[3u * (e.offset + (e.constant ? 0u : frame))];
  }
  // The track's translation in a frame, decoded with range R.
  CVector3 Get(uint32_t track, uint32_t frame, float range) const {
    const uint16_t* p = GetPacked(track, frame);
    return {UnpackScaled(p[0], range), UnpackScaled(p[1], range), UnpackScaled(p[2], range)};
  }
  size_t WordCount() const { return m_Words.size(); }

 private:
  friend CTrackTranslations PackTrackTranslations(const CAnimTrack* tracks, uint32_t count, uint32_t n, float range);
  std::vector<Entry> m_Entries;
  std::vector<uint16_t> m_Words;
  uint32_t m_FrameCount = 0;
};

// The translation table of all tracks of a part of n frames.
CTrackTranslations PackTrackTranslations(const CAnimTrack* tracks, uint32_t count, uint32_t n, float range);

}  // namespace RZ
