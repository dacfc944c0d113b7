/*
 * Reads run-length coded bone keys and turns them into full per-frame keys or a compact table of
 * translations. CAnimTrack::Read takes the channels in file order; each is measured first and then
 * copied, so decoding needs no reader any more. A track must have been read before DecodeKeys or
 * PackTrackTranslations uses it. Both hand Decode a stride, so that each channel fills one
 * component of interleaved records. Both also divide by the range, which therefore must not be 0.
 */
#include "engine/objects/key_packing.h"

#include <algorithm>

#include "engine/foundation/matrix.h"

namespace RZ {

namespace {

// The position moved up to the next multiple of 4 from the start of the image; a file that ends
// inside the padding leaves the position at its end (the next read then fails if it needs bytes).
void AlignReader(qim::ByteReader& reader) {
  // Position 5 moves to 8, while 8 stays where it is.
  const size_t aligned = (reader.pos() + 3u) & ~size_t{3};
  reader.Seek(std::min(aligned, reader.size()));
}

}  // namespace

bool CAnimChannel::GetEncodedSize(const uint8_t* items, size_t available, uint16_t runBit, uint32_t n, size_t& bytes) {
  size_t pos = 0;
  uint32_t wanted = n;
  while (wanted > 0) {
    // pos never passes available, so the subtraction cannot wrap. With run bit 0x8000 and n = 5, a
    // header 0x8003, its value and two literals take 4 + 2 + 2 = 8 bytes.
    if (available - pos < 2) return false;
    const uint16_t h = qim::LoadLE<uint16_t>(items + pos);
    if ((h & runBit) != 0) {
      if (available - pos < 4) return false;
      pos += 4;
      wanted -= std::min(RunCount(h, runBit), wanted);
    } else {
      pos += 2;
      --wanted;
    }
  }
  bytes = pos;
  return true;
}

bool CAnimChannel::Read(qim::ByteReader& reader, uint32_t n) {
  words.clear();
  runBit = 0;
  if (!reader.U16(runBit)) return false;
  size_t bytes = 0;
  if (!GetEncodedSize(reader.data() + reader.pos(), reader.remaining(), runBit, n, bytes)) return false;
  const uint8_t* p = reader.Take(bytes);
  if (p == nullptr) return false;
  words.resize(bytes / 2);
  for (size_t i = 0; i < words.size(); ++i) words[i] = qim::LoadLE<uint16_t>(p + 2 * i);
  return true;
}

void CAnimChannel::Decode(uint16_t* dest, uint32_t n, size_t strideWords) const {
  size_t i = 0;
  uint32_t k = 0;  // values written
  const size_t count = words.size();
  while (k < n && i < count) {
    const uint16_t h = words[i];
    if ((h & runBit) != 0) {
      if (i + 1 >= count) break;
      const uint16_t v = words[i + 1];
      i += 2;
      // The run is cut to the values still wanted, so a header that counts too far cannot write
      // past the n-th one.
      const uint32_t end = k + std::min(RunCount(h, runBit), n - k);
      for (; k < end; ++k) dest[k * strideWords] = v;
    } else {
      ++i;
      dest[k++ * strideWords] = h;
    }
  }
  // A channel that was read codes all its n values; zeros stand in should it not.
  for (; k < n; ++k) dest[k * strideWords] = 0;
}

bool CAnimTrack::Read(qim::ByteReader& reader, uint32_t n) {
  uint32_t flags = 0;
  if (!reader.U32(flags)) return false;
  constant = (flags & 1u) != 0;
  for (CAnimChannel& c : angles) {
    if (!c.Read(reader, n)) return false;
  }
  // Channels are whole 16-bit words and can end halfway through a 4-byte unit, so the padding is
  // skipped before the translation.
  AlignReader(reader);
  if (constant) {
    for (float& v : constantTranslation) {
      if (!reader.F32(v)) return false;
    }
    // Channels left from an earlier read are emptied, so a constant track holds no old keys.
    for (CAnimChannel& c : translations) c = CAnimChannel();
  } else {
    for (CAnimChannel& c : translations) {
      if (!c.Read(reader, n)) return false;
    }
  }
  AlignReader(reader);
  return true;
}

void CAnimTrack::DecodeKeys(CAnimKey* keys, uint32_t n, float range) const {
  if (n == 0) return;
  // The stride of 6 is the number of words in a key, so each channel lands in the same word of
  // successive keys.
  for (int c = 0; c < 3; ++c) angles[c].Decode(&keys[0].w[3 + c], n, 6);
  if (constant) {
    const float inverse = 1.0f / range;
    const uint16_t t[3] = {PackScaled(constantTranslation[0], inverse), PackScaled(constantTranslation[1], inverse),
                           PackScaled(constantTranslation[2], inverse)};
    for (uint32_t j = 0; j < n; ++j) {
      keys[j].w[0] = t[0];
      keys[j].w[1] = t[1];
      keys[j].w[2] = t[2];
    }
  } else {
    for (int c = 0; c < 3; ++c) translations[c].Decode(&keys[0].w[c], n, 6);
  }
}

void PackKeyRotation(CPackedQuat& out, const CAnimKey& key) {
  CMatrix43 m;
  m.SetRotationEuler(UnpackAngle(key.w[3]), UnpackAngle(key.w[4]), UnpackAngle(key.w[5]));
  CQuaternion q;
  q.SetFromRotation(m);
  out.Pack(q);
}

CTrackTranslations PackTrackTranslations(const CAnimTrack* tracks, uint32_t count, uint32_t n, float range) {
  CTrackTranslations out;
  out.m_FrameCount = n;
  out.m_Entries.resize(count);
  size_t triples = 0;
  // The table is sized before it is filled, so it never grows while pointers into it are in use. A
  // constant, a 10-frame and another constant track get offsets 0, 1 and 11, 12 triples in all.
  for (uint32_t i = 0; i < count; ++i) triples += tracks[i].constant ? 1u : n;
  out.m_Words.assign(3 * triples, 0);
  const float inverse = 1.0f / range;
  uint32_t next = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const CAnimTrack& t = tracks[i];
    CTrackTranslations::Entry& e = out.m_Entries[i];
    e.offset = next;
    e.constant = t.constant;
    uint16_t* w = out.m_Words.data() + 3u * static_cast<size_t>(next);
    if (t.constant) {
      for (int c = 0; c < 3; ++c) w[c] = PackScaled(t.constantTranslation[c], inverse);
      next += 1;
    } else if (n > 0) {
      for (int c = 0; c < 3; ++c) t.translations[c].Decode(w + c, n, 3);
      next += n;
    }
  }
  return out;
}

}  // namespace RZ
