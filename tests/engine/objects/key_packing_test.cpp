/*
 * Checks the run coding of 16-bit animation channels and what is built on it. A channel starts
 * with its run-bit word; after that, a word with that bit set is a run header followed by the
 * repeated value, and any other word is a literal. The tests climb from the header arithmetic
 * through single channels, hand-made or coded by the fixture writer, to whole tracks read one
 * after another from an image. Decoded tracks then become packed keys and a translation table, and
 * a key's angle words become a packed quaternion. Reading has to succeed before anything is
 * decoded.
 */
#include "engine/objects/key_packing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/fixtures/anm_writer.h"

namespace RZ {
namespace {

// Returns n values prefilled with 0xABCD, so a slot the decoder skipped stands out. After a failed
// read nothing is decoded and the filler comes back, which is why callers look at ok first. The
// position is reported in bytes, in either case.
std::vector<uint16_t> DecodeChannel(const std::string& bytes, uint32_t n, bool* ok, size_t* consumed = nullptr) {
  qim::ByteReader r(bytes.data(), bytes.size());
  CAnimChannel c;
  *ok = c.Read(r, n);
  if (consumed != nullptr) *consumed = r.pos();
  std::vector<uint16_t> out(n, 0xABCD);
  if (*ok) c.Decode(out.data(), n, 1);
  return out;
}

// The first word is the run bit and must be present; the rest are passed on as raw items,
// uninterpreted. This allows streams such as a run of zero or a header without its value.
std::string Words(std::initializer_list<uint16_t> words) {
  qimtest::AnmChannel c;
  auto it = words.begin();
  c.runBit = *it++;
  c.rawItems = std::vector<uint16_t>(it, words.end());
  return qimtest::EncodeAnmChannel(c);
}

// The run bit is cut out of the header and the bits above it close the gap, leaving 15 bits of
// count. With run bit 0x0001, header 0x0007 drops its lowest bit and becomes 3.
TEST(KeyPackingTest, RunCountTakesOutTheRunBit) {
  struct Case {
    uint16_t header, runBit;
    uint32_t count;
  };
  const Case cases[] = {
      {0x8005, 0x8000, 5}, {0xFFFF, 0x8000, 0x7FFF},
      {0x0103, 0x0100, 3}, {0x0303, 0x0100, 0x103},  // bit 9 moves down to bit 8
      {0x0007, 0x0001, 3}, {0x0100, 0x0100, 0},      // the run bit alone: no values
  };
  for (const Case& c : cases) EXPECT_EQ(CAnimChannel::RunCount(c.header, c.runBit), c.count) << std::hex << c.header;
}

// The consumed size counts bytes and includes the run-bit word. In the cut run, header 0x8009
// announces nine values but four are wanted: the three words up to 42 are read, 6 bytes, and 99 is
// left alone. Rows that fail have neither their values nor their size compared.
TEST(KeyPackingTest, ChannelDecodingTable) {
  struct Case {
    const char* what;
    std::string bytes;
    uint32_t n;
    bool ok;
    std::vector<uint16_t> values;
    size_t consumed;
  };
  const Case cases[] = {
      {"run bit 0: every word a literal", Words({0, 0x8001, 0xFFFF, 7}), 3, true, {0x8001, 0xFFFF, 7}, 8},
      {"a run of one carries a value with the run bit", Words({0x8000, 0x8001, 0x9000, 5}), 2, true, {0x9000, 5}, 8},
      {"a run longer than the values wanted is cut", Words({0x8000, 0x8009, 42, 99}), 4, true, {42, 42, 42, 42}, 6},
      {"runs and literals mixed", Words({0x0100, 1, 0x0102, 300, 2}), 4, true, {1, 300, 300, 2}, 10},
      {"a run of zero codes nothing and moves on", Words({0x8000, 0x8000, 1, 3}), 1, true, {3}, 8},
      {"items cut short", Words({0x8000, 1, 2}), 3, false, {}, 0},
      {"a run header without its value", Words({0x8000, 1, 0x8004}), 3, false, {}, 0},
      {"no run-bit word", std::string(1, '\0'), 1, false, {}, 0},
      {"zero values read only the run-bit word", Words({0x8000}), 0, true, {}, 2},
  };
  for (const Case& c : cases) {
    bool ok = false;
    size_t consumed = 0;
    std::vector<uint16_t> got = DecodeChannel(c.bytes, c.n, &ok, &consumed);
    EXPECT_EQ(ok, c.ok) << c.what;
    if (c.ok) {
      EXPECT_EQ(got, c.values) << c.what;
      EXPECT_EQ(consumed, c.consumed) << c.what;
    }
  }
}

TEST(KeyPackingTest, WriterCodedChannelsDecodeToTheirValues) {
  for (uint16_t runBit : {uint16_t{0}, uint16_t{0x8000}, uint16_t{0x0400}, uint16_t{1}}) {
    qimtest::AnmChannel c;
    c.runBit = runBit;
    // Blocks of seven equal values give the writer runs to code. From i = 238 on the values are
    // 33,218 and more, so they carry bit 15 and cannot stand as literals when that is the run bit.
    for (int i = 0; i < 300; ++i) c.values.push_back(static_cast<uint16_t>((i / 7) * 977 % 65536));
    if (runBit == 0) {
      // Without runs every value must be free to stand as a literal.
    } else {
      // 0xFFFF contains whichever run bit is in use, so it can be coded only as a run; 40,000 of
      // them need at least two.
      c.values.insert(c.values.end(), 40000, 0xFFFF);  // runs beyond 32,767 are split
    }
    const std::string bytes = qimtest::EncodeAnmChannel(c);
    bool ok = false;
    size_t consumed = 0;
    const auto got = DecodeChannel(bytes, static_cast<uint32_t>(c.values.size()), &ok, &consumed);
    ASSERT_TRUE(ok) << runBit;
    EXPECT_EQ(got, c.values) << runBit;
    EXPECT_EQ(consumed, bytes.size());
  }
}

// A track with a constant translation has no translation channels; the next track starts after
// its 12 float bytes, aligned to 4.
TEST(KeyPackingTest, ConstantTrackThenCodedTrackStayAligned) {
  qimtest::AnmFile file;
  file.frameCount = 3;
  qimtest::AnmPart part;
  part.frameCount = 3;
  part.tracks.resize(2);
  for (int c = 0; c < 3; ++c) part.tracks[0].angles[c].values = {1, 2, 3};  // 3 literals: odd length
  part.tracks[0].constant = true;
  part.tracks[0].constantTranslation[0] = 1.0f;
  part.tracks[0].constantTranslation[1] = -2.5f;
  part.tracks[0].constantTranslation[2] = 9.0f;
  for (int c = 0; c < 3; ++c) {
    part.tracks[1].angles[c].runBit = 0x8000;
    part.tracks[1].angles[c].values = {7, 7, 7};
    part.tracks[1].translations[c].values = {uint16_t(10 + c), uint16_t(20 + c), uint16_t(30 + c)};
  }
  file.parts.push_back(part);
  const qimtest::AnmImage image = qimtest::WriteAnm(file);
  ASSERT_EQ(image.trackOffsets.size(), 2u);
  // Both tracks are read with one reader and in file order, because the second starts where the
  // first one leaves the position.
  qim::ByteReader r(image.bytes.data(), image.bytes.size());
  ASSERT_TRUE(r.Seek(image.trackOffsets[0]));
  CAnimTrack a, b;
  ASSERT_TRUE(a.Read(r, 3));
  EXPECT_EQ(r.pos(), image.trackOffsets[1]);
  ASSERT_TRUE(b.Read(r, 3));
  EXPECT_EQ(r.pos() % 4, 0u);
  EXPECT_TRUE(a.constant);
  EXPECT_FALSE(b.constant);
  EXPECT_EQ(a.constantTranslation[1], -2.5f);

  CAnimKey keys[3];
  // In a key, words 0 to 2 are the translation and 3 to 5 the angles. The constant translation is
  // repeated in each key, packed with the scale of 10; PackScaled takes the reciprocal 0.1, while
  // UnpackScaled takes the scale itself.
  a.DecodeKeys(keys, 3, 10.0f);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(keys[j].w[3], j + 1);
    EXPECT_EQ(keys[j].w[0], PackScaled(1.0f, 0.1f));
    EXPECT_EQ(keys[j].w[1], PackScaled(-2.5f, 0.1f));
  }
  b.DecodeKeys(keys, 3, 10.0f);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(keys[j].w[4], 7);
    for (int c = 0; c < 3; ++c) EXPECT_EQ(keys[j].w[c], 10 * (j + 1) + c);
  }

  const CAnimTrack tracks[2] = {a, b};
  const CTrackTranslations table = PackTrackTranslations(tracks, 2, 3, 10.0f);
  // That is 3 words for the constant track plus 3 x 3 for the coded one, 12 in all. The constant
  // track answers frame 2 with the same triple as frame 0.
  EXPECT_EQ(table.WordCount(), 3u * (1 + 3));  // one constant triple, three per-frame ones
  EXPECT_TRUE(table.GetEntry(0).constant);
  EXPECT_EQ(table.GetPacked(0, 2), table.GetPacked(0, 0));
  EXPECT_NEAR(table.Get(0, 1, 10.0f).z, 9.0f, 1e-3f);
  EXPECT_EQ(table.GetPacked(1, 2)[1], 31);
  EXPECT_FLOAT_EQ(table.Get(1, 0, 10.0f).x, UnpackScaled(10, 10.0f));
}

TEST(KeyPackingTest, TrackCutShortFails) {
  qimtest::AnmFile file;
  qimtest::AnmPart part;
  part.frameCount = 2;
  part.tracks.resize(1);
  for (int c = 0; c < 3; ++c) {
    part.tracks[0].angles[c].values = {1, 2};
    part.tracks[0].translations[c].values = {3, 4};
  }
  file.parts.push_back(part);
  const qimtest::AnmImage image = qimtest::WriteAnm(file);
  const size_t start = image.trackOffsets[0];
  const size_t full = image.bytes.size() - start;
  // The track's data ends 2 bytes before its closing padding; a file may end inside that padding.
  for (size_t cut = 0; cut < full; ++cut) {
    qim::ByteReader r(image.bytes.data() + start, cut);
    CAnimTrack t;
    EXPECT_EQ(t.Read(r, 2), cut >= full - 2) << cut;
  }
}

// Packed components map -1..1 onto 0..65534, so the identity (0, 0, 0, 1) becomes 32767 three
// times and then 65534.
TEST(KeyPackingTest, KeyRotationOfZeroAnglesIsIdentity) {
  CAnimKey key = {{0, 0, 0, qimtest::AnmAngleWord(0.0f), qimtest::AnmAngleWord(0.0f), qimtest::AnmAngleWord(0.0f)}};
  CPackedQuat p;
  PackKeyRotation(p, key);
  EXPECT_NEAR(p.x, 32767, 1);
  EXPECT_NEAR(p.y, 32767, 1);
  EXPECT_NEAR(p.z, 32767, 1);
  EXPECT_NEAR(p.w, 65534, 1);
  // A quarter turn about z through the angle words agrees with the matrix built from the angles.
  key.w[5] = qimtest::AnmAngleWord(1.5707964f);
  PackKeyRotation(p, key);
  // The rotations are compared as matrices, since a quaternion and its negative stand for the same
  // turn. The tolerance leaves room for the rounding to 16 bits.
  CQuaternion q;
  q.SetPacked(p);
  CMatrix43 m, want;
  m.SetRotationQuat(q);
  want.SetRotationEuler(UnpackAngle(key.w[3]), UnpackAngle(key.w[4]), UnpackAngle(key.w[5]));
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], want.m[r][c], 2e-4f);
  }
}

}  // namespace
}  // namespace RZ
