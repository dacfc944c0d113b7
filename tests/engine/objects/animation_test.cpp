/*
 * Round-trip and damage tests for the animation loader: each test fills an in-memory description,
 * has the fixture writer turn it into file bytes, and gives those bytes to the parser through
 * Parse. The parsed object is then compared with the description, or with frame pairs and matrices
 * worked out separately. Several tests share RichFile, so a changed value there also moves the
 * expected numbers in the sampling, locator and damage tests. Playback is checked in the order it
 * depends on: time to frame pair, coded tracks to prepared frames, then frames to matrices. The
 * last tests cover truncated and damaged input, an oversized key count and two threads preparing
 * one part.
 */
#include "engine/objects/animation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/angle.h"
#include "tests/fixtures/anm_writer.h"
#include "tests/fixtures/pak_writer.h"

namespace RZ {
namespace {

// Gives back the single reference a freshly parsed animation holds (RoundTripOfEveryField checks
// that the count is 1), so the object is released rather than deleted.
struct AnimDeleter {
  void operator()(CAnimation* a) const {
    if (a != nullptr) a->Release();
  }
};
using AnimPtr = std::unique_ptr<CAnimation, AnimDeleter>;

// A failed parse gives an empty pointer and, if why is passed, a reason text. The bytes are often
// a temporary that dies at the end of the calling statement, so the tests rely on the animation
// keeping no pointer into them.
AnimPtr Parse(const std::string& bytes, const char** why = nullptr) {
  return AnimPtr(ParseAnimation(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), "test", why));
}

// The run bit goes to the writer as given: RichFile passes 0 for its translations, while angle
// channels keep the default 0x8000.
qimtest::AnmChannel Channel(std::vector<uint16_t> values, uint16_t runBit = 0x8000) {
  qimtest::AnmChannel c;
  c.runBit = runBit;
  c.values = std::move(values);
  return c;
}

// A two-part animation touching every optional field: part transforms, weight, range, scale,
// a constant and a coded translation, locators with and without a range.
qimtest::AnmFile RichFile() {
  qimtest::AnmFile f;
  f.version = 12;
  f.frameCount = 3;
  f.flags = 0;
  // Three axis rows followed by the translation. The first row (0, 1, 0) is what the loader must
  // turn into a heading of half pi, and 4, 5, 6 must come back as the translation.
  std::array<float, 12> placement = {0, 1, 0, -1, 0, 0, 0, 0, 1, 4.0f, 5.0f, 6.0f};  // x axis along +y
  // One placement for two parts: the first part has none, so this entry belongs to part 1.
  f.partTransforms.push_back(placement);
  for (int p = 0; p < 2; ++p) {
    qimtest::AnmPart part;
    part.frameCount = 3;
    part.group = 7;
    part.rootMotion[0] = 3.0f;
    part.rootMotion[1] = 4.0f;
    part.turn = 0.5f;
    // Only part 1 sets a weight and a range, which leaves part 0 to show the defaults of 1 and 10.
    if (p == 1) {
      part.weight = 2.5f;
      part.range = 4.0f;
    }
    // 255 marks a root; track 1 hangs from track 0, which comes before it as the loader demands.
    part.parents = {255, 0};
    part.tracks.resize(2);
    for (int t = 0; t < 2; ++t) {
      for (int c = 0; c < 3; ++c) {
        // The three values are the frames of one axis: 0.1 * c, then 0.2 * t, then -0.3, so axes
        // differ in frame 0 and tracks differ in frame 1.
        part.tracks[t].angles[c] =
            Channel({qimtest::AnmAngleWord(0.1f * c), qimtest::AnmAngleWord(0.2f * t), qimtest::AnmAngleWord(-0.3f)});
      }
    }
    // Track 0 has one translation for all its frames in place of three channels; only its z is
    // set.
    part.tracks[0].constant = true;
    part.tracks[0].constantTranslation[2] = 1.25f;
    // The last frame differs by axis (30000, 30001, 30002), so a mix-up of x, y and z shows when
    // frames 1 and 2 are blended.
    for (int c = 0; c < 3; ++c) part.tracks[1].translations[c] = Channel({1000, 2000, uint16_t(30000 + c)}, 0);
    if (p == 1) {
      // 18 factors, for 2 tracks of 3 frames with 3 axes each, stored track by track. They rise by
      // 0.5 from 1.0, so each has its own value: track 1, frame 2, z is index 17, or 9.5.
      for (int i = 0; i < 2 * 3 * 3; ++i) part.scale.push_back(1.0f + 0.5f * static_cast<float>(i));
    }
    f.parts.push_back(part);
  }
  qimtest::AnmLocator hand;
  hand.name = "loc_hand";
  hand.flags1 = 0x01 | (5 << 2) | 0x40;  // bit 0, variant 5, variant selection
  hand.flags2 = 0x9A;
  hand.range = 2.0f;
  for (int j = 0; j < 3; ++j) {
    // A record is six words, three for the position and three for the angles. The first word moves
    // by 1000 a frame: 32767, 33767, 34767.
    for (uint16_t w : {uint16_t(32767 + 1000 * j), uint16_t(32767), uint16_t(40000), qimtest::AnmAngleWord(0),
                       qimtest::AnmAngleWord(0), qimtest::AnmAngleWord(0.5f * j)}) {
      hand.records.push_back(w);
    }
  }
  qimtest::AnmLocator full;
  full.name = std::string(32, 'n');  // no terminator: the name is cut at 31 characters
  // Three frames of six equal words. No range is set here, so the test expects the default of 10.
  full.records.assign(3 * 6, 32767);
  f.locators = {hand, full};
  return f;
}

// Parts are checked in one loop, with part 1 expecting its own values and part 0 the defaults.
TEST(AnimationTest, RoundTripOfEveryField) {
  const qimtest::AnmFile file = RichFile();
  AnimPtr a = Parse(qimtest::WriteAnm(file).bytes);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Version(), 12);
  EXPECT_EQ(a->FrameCount(), 3);
  EXPECT_EQ(a->Flags(), 0u);
  EXPECT_EQ(a->GetRefCount(), 1);
  ASSERT_EQ(a->PartCount(), 2);
  const CAnimPartTransform* t = a->GetPartTransform(1);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->translation.x, 4.0f);
  EXPECT_EQ(t->translation.z, 6.0f);
  EXPECT_NEAR(t->heading, kHalfPi, 1e-6f);
  // Null covers both a part without a placement and an index past the last part.
  EXPECT_EQ(a->GetPartTransform(0), nullptr);
  EXPECT_EQ(a->GetPartTransform(2), nullptr);

  for (int p = 0; p < 2; ++p) {
    const CAnimPart* part = a->GetPart(p);
    const qimtest::AnmPart& want = file.parts[static_cast<size_t>(p)];
    EXPECT_EQ(part->FrameCount(), 3);
    EXPECT_EQ(part->TrackCount(), 2u);
    EXPECT_EQ(part->Weight(), p == 1 ? 2.5f : 1.0f);
    EXPECT_EQ(part->Range(), p == 1 ? 4.0f : 10.0f);
    EXPECT_EQ(part->RootMotion().y, 4.0f);
    EXPECT_EQ(part->Turn(), 0.5f);
    EXPECT_FLOAT_EQ(part->Speed(), 5.0f / 0.3f);  // |(3, 4, 0)| over 3 keys of 0.1 s
    EXPECT_EQ(part->Parent(0), 255);
    EXPECT_EQ(part->Parent(1), 0);
    EXPECT_EQ(part->HasScale(), p == 1);
    if (p == 1) {
      // The first argument is the track and the second the frame, as the stride of 3 frames in the
      // expected index shows.
      EXPECT_EQ(part->Scale(1, 2)[2], want.scale[(1 * 3 + 2) * 3 + 2]);
    }
    ASSERT_EQ(part->Tracks().size(), 2u);
    for (int tr = 0; tr < 2; ++tr) {
      CAnimKey keys[3];
      // The range is needed even though coded words come back unchanged: a constant translation is
      // stored as a float and has to be packed against the range to become a key word.
      part->Tracks()[tr].DecodeKeys(keys, 3, part->Range());
      for (int j = 0; j < 3; ++j) {
        // Words 0 to 2 of a key are the translation and words 3 to 5 the angles.
        for (int c = 0; c < 3; ++c) EXPECT_EQ(keys[j].w[3 + c], want.tracks[tr].angles[c].values[j]);
        if (tr == 1) {
          for (int c = 0; c < 3; ++c) EXPECT_EQ(keys[j].w[c], want.tracks[tr].translations[c].values[j]);
        } else {
          EXPECT_EQ(keys[j].w[2], PackScaled(1.25f, 1.0f / part->Range()));
        }
      }
    }
  }

  ASSERT_EQ(a->LocatorCount(), 2);
  const CAnimLocator* hand = a->GetLocator(0);
  EXPECT_STREQ(hand->Name(), "loc_hand");
  // The second flag byte stays in the low 8 bits, while the variant moves from bit 2 of the first
  // byte up to bit 8, so 5 becomes 0x500. The two remaining bits of the first byte turn into named
  // flags.
  EXPECT_EQ(hand->Flags(), 0x9Au | (5u << 8) | kLocatorSelectVariant | kLocatorFirstBit0);
  EXPECT_EQ(hand->Range(), 2.0f);
  ASSERT_EQ(hand->RecordCount(), 3u);
  EXPECT_EQ(hand->Record(2)[0], 32767 + 2000);
  const CAnimLocator* full = a->GetLocator(1);
  EXPECT_EQ(std::string(full->Name()), std::string(31, 'n'));
  EXPECT_EQ(full->Range(), 10.0f);
  EXPECT_EQ(full->Flags(), 0u);
  EXPECT_EQ(a->FindLocator("loc_hand"), 0);
  EXPECT_EQ(a->FindLocator("loc_hand", 1), -1);
  EXPECT_EQ(a->FindLocator("nothing"), -1);
}

TEST(AnimationTest, CompressedFileReadsLikeThePlainOne) {
  const std::string plain = qimtest::WriteAnm(RichFile()).bytes;
  AnimPtr a = Parse(plain);
  AnimPtr z = Parse(qimtest::ZcmpFile(plain));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z->PartCount(), a->PartCount());
  EXPECT_EQ(z->GetPart(1)->Range(), 4.0f);
  EXPECT_EQ(z->GetLocator(0)->Record(1)[0], a->GetLocator(0)->Record(1)[0]);
  // A damaged block gives null, as does a block claiming a giant image.
  std::string bad = qimtest::ZcmpFile(plain);
  // Two kinds of damage at once: a changed byte in the middle and three bytes missing at the end.
  bad[bad.size() / 2] ^= 0x55;
  bad.resize(bad.size() - 3);
  EXPECT_EQ(Parse(bad), nullptr);
  std::string giant = qimtest::ZcmpFile(plain, true);
  // 200 << 20 is 209,715,200 bytes, written over the four bytes at offset 8. The packed data
  // itself stays intact, so the claimed size alone has to cause the refusal.
  const uint32_t claim = 200u << 20;
  std::memcpy(&giant[8], &claim, 4);
  EXPECT_EQ(Parse(giant), nullptr);
}

TEST(AnimationTest, HeaderVersionsAndFrameRates) {
  qimtest::AnmFile f;
  f.version = 11;
  f.flags = 3;  // not written before version 12
  f.frameCount = 31;
  std::string v11 = qimtest::WriteAnm(f).bytes;
  // A version 11 file without parts is 56 bytes; version 12 adds the four bytes of flags and makes
  // it 60.
  EXPECT_EQ(v11.size(), 56u);
  AnimPtr a = Parse(v11);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->Flags(), 0u);
  EXPECT_EQ(a->PartCount(), 0);
  // Without the thirty-fps flag each frame is a key and keys are 100 ms apart: 31 keys have 30
  // gaps, or 3000 ms.
  EXPECT_EQ(GetAnimKeyCount(a.get()), 31);
  EXPECT_EQ(GetAnimLengthMs(a.get()), 3000);
  // No parts: it loads, but there is no frame record to pose from.
  EXPECT_EQ(a->GetFrameRecord(0, 0), nullptr);

  f.version = 12;
  std::string v12 = qimtest::WriteAnm(f).bytes;
  EXPECT_EQ(v12.size(), 60u);
  a = Parse(v12);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->HasRandomParts());
  EXPECT_TRUE(a->IsThirtyFps());
  // Flags 3 sets both the random and the thirty-fps bit. Three frames now make one key step, so 31
  // frames give 30 / 3 + 1 = 11 keys, and 10 gaps of 100 ms give 1000 ms.
  EXPECT_EQ(GetAnimKeyCount(a.get()), 11);
  EXPECT_EQ(GetAnimLengthMs(a.get()), 1000);

  // One frame has no gap and zero frames have no key at all, yet the length stays at 100 ms, so a
  // caller may divide by it.
  f.frameCount = 1;
  a = Parse(qimtest::WriteAnm(f).bytes);
  EXPECT_EQ(GetAnimLengthMs(a.get()), 100);
  f.frameCount = 0;
  a = Parse(qimtest::WriteAnm(f).bytes);
  EXPECT_EQ(GetAnimLengthMs(a.get()), 100);
  EXPECT_EQ(GetAnimKeyCount(nullptr), 0);

  f.version = 10;
  const char* why = "";
  EXPECT_EQ(Parse(qimtest::WriteAnm(f).bytes, &why), nullptr);
  EXPECT_STREQ(why, "WRONG ANIM FILE FORMAT");
}

// Sorting and scaling happen at load, so with the random flag a part's index need not be its place
// in the file.
TEST(AnimationTest, RandomPartWeightsScaleToOneHundredHeaviestFirst) {
  qimtest::AnmFile f;
  f.flags = 1;
  f.frameCount = 2;
  // The sum is 4, so 3 becomes 75 and 1 becomes 25. The part with weight 0 comes out as 1, not 0,
  // and is not counted in the scaling.
  const float weights[] = {1.0f, 3.0f, 0.0f};
  for (int i = 0; i < 3; ++i) {
    qimtest::AnmPart part;
    part.frameCount = 2;
    part.weight = weights[i];
    part.turn = static_cast<float>(i);  // tells the parts apart
    f.parts.push_back(part);
  }
  // One placement for each part after the first.
  f.partTransforms.resize(2);
  AnimPtr a = Parse(qimtest::WriteAnm(f).bytes);
  ASSERT_NE(a, nullptr);
  ASSERT_EQ(a->PartCount(), 3);
  EXPECT_FLOAT_EQ(a->GetPart(0)->Weight(), 75.0f);
  EXPECT_FLOAT_EQ(a->GetPart(1)->Weight(), 25.0f);
  EXPECT_FLOAT_EQ(a->GetPart(2)->Weight(), 1.0f);
  EXPECT_EQ(a->GetPart(0)->Turn(), 1.0f);
  EXPECT_EQ(a->GetPart(1)->Turn(), 0.0f);
  EXPECT_EQ(a->GetPart(2)->Turn(), 2.0f);

  // Equal weights keep their file order; without the random flag nothing changes.
  for (auto& p : f.parts) p.weight = 2.0f;
  a = Parse(qimtest::WriteAnm(f).bytes);
  EXPECT_EQ(a->GetPart(0)->Turn(), 0.0f);
  EXPECT_EQ(a->GetPart(2)->Turn(), 2.0f);
  // With the flag off, the heaviest part stays last and keeps its raw weight of 9.
  f.flags = 0;
  f.parts[2].weight = 9.0f;
  a = Parse(qimtest::WriteAnm(f).bytes);
  EXPECT_EQ(a->GetPart(2)->Weight(), 9.0f);
  EXPECT_EQ(a->GetPart(2)->Turn(), 2.0f);
}

// The columns are time, frame count and length in ms, then the expected pair and fraction.
TEST(AnimationTest, FramePairTable) {
  struct Case {
    const char* what;
    int32_t t;
    int n;
    int32_t d;
    int a, b;
    float f;
  };
  // The position is t * (n - 1) / d after wrapping: 250 * 10 / 1000 is 2.5, so frames 2 and 3 at
  // one half. A time equal to the length is not wrapped, unlike 2000, which lands on frame 0. The
  // huge time leaves 647 ms, or position 6.47.
  const Case cases[] = {
      {"inside", 250, 11, 1000, 2, 3, 0.5f},
      {"2500 wraps to 500", 2500, 11, 1000, 5, 6, 0.0f},
      {"2000 wraps to 0", 2000, 11, 1000, 0, 1, 0.0f},
      {"t = D is the last frame, b wraps", 1000, 11, 1000, 10, 0, 0.0f},
      {"negative time counts as 0", -300, 11, 1000, 0, 1, 0.0f},
      {"one frame", 500, 1, 0, 0, 0, 0.0f},
      {"no frames", 500, 0, -100, 0, 0, 0.0f},
      {"zero length", 500, 3, 0, 0, 0, 0.0f},
      {"thirty fps: 31 frames over 1000 ms", 150, 31, 1000, 4, 5, 0.5f},
      {"huge time", 2147483647, 11, 1000, 6, 7, 0.47f},
  };
  for (const Case& c : cases) {
    const CFramePair p = ComputeFramePair(c.t, c.n, c.d);
    EXPECT_EQ(p.a, c.a) << c.what;
    EXPECT_EQ(p.b, c.b) << c.what;
    EXPECT_NEAR(p.fraction, c.f, 1e-4f) << c.what;
  }
}

TEST(AnimationTest, ShortThirtyFpsPartsNeverDivideByZero) {
  qimtest::AnmFile f;
  f.flags = 2;
  for (int n : {0, 1, 2, 3, 4}) {
    f.frameCount = static_cast<uint16_t>(n);
    // A new part replaces the old one each round, so no channel of the previous frame count is
    // carried over.
    f.parts.assign(1, qimtest::AnmPart());
    f.parts[0].frameCount = n;
    f.parts[0].tracks.resize(1);
    for (int c = 0; c < 3; ++c) {
      f.parts[0].tracks[0].angles[c] = Channel(std::vector<uint16_t>(static_cast<size_t>(n), 1234));
      f.parts[0].tracks[0].translations[c] = Channel(std::vector<uint16_t>(static_cast<size_t>(n), 32767));
    }
    AnimPtr a = Parse(qimtest::WriteAnm(f).bytes);
    ASSERT_NE(a, nullptr) << n;
    CAnimPart* part = a->GetPart(0);
    for (int32_t t : {-50, 0, 33, 100, 5000}) {
      const CFramePair p = part->GetFramePair(t);
      EXPECT_GE(p.a, 0);
      // With no frames the indices must still be 0, hence the bound of at least 1.
      EXPECT_LT(p.a, std::max(n, 1));
      EXPECT_LT(p.b, std::max(n, 1));
      const CFramePair q = a->GetFramePair(t);
      EXPECT_GE(q.a, 0);
      EXPECT_LT(q.a, std::max(n, 1));
    }
    const CAnimFrame* record = a->GetFrameRecord(700, 0);
    EXPECT_EQ(record == nullptr, n == 0) << n;
    CMatrix43 out[1];
    // Run for its own sake, also with zero frames; the matrix is not checked.
    part->SampleFrames(0, 0, 0.0f, out);
    if (n == 4) {
      EXPECT_EQ(part->GetFramePair(100).a, 3);  // K = 2, D = 100
    }
  }
}

// Follows one part from coded tracks to prepared frames and then through SampleFrames, both on a
// frame and between two.
TEST(AnimationTest, PreparedPartSamplesItsKeys) {
  const qimtest::AnmFile file = RichFile();
  AnimPtr a = Parse(qimtest::WriteAnm(file).bytes);
  ASSERT_NE(a, nullptr);
  CAnimPart* part = a->GetPart(1);
  const CAnimFrame* frames = part->PrepareKeys();
  ASSERT_NE(frames, nullptr);
  EXPECT_TRUE(part->IsPrepared());
  EXPECT_TRUE(part->Tracks().empty());  // the coded tracks are gone
  // Preparing again hands back the same frames; it could not decode a second time, as the coded
  // tracks are gone.
  EXPECT_EQ(part->PrepareKeys(), frames);
  EXPECT_EQ(frames[2].index, 2);
  EXPECT_EQ(frames[2].trackCount, 2u);
  EXPECT_EQ(frames[2].range, 4.0f);

  // Frame 1, track 1: the rotation of its Euler words, the translation of its words, scaled.
  CMatrix43 euler;
  euler.SetRotationEuler(0.2f * 0, 0.2f, -0.3f);
  const float angles[3] = {UnpackAngle(file.parts[1].tracks[1].angles[0].values[1]),
                           UnpackAngle(file.parts[1].tracks[1].angles[1].values[1]),
                           UnpackAngle(file.parts[1].tracks[1].angles[2].values[1])};
  euler.SetRotationEuler(angles[0], angles[1], angles[2]);
  CMatrix43 out[2];
  // A fraction of 0 samples frame 1 alone. This is the case in which the part's scale is applied.
  part->SampleFrames(1, 2, 0.0f, out);
  const float* s = part->Scale(1, 1);
  for (int r = 0; r < 3; ++r) {
    // Each row is multiplied by its own factor, here 7, 7.5 and 8, and the tolerance grows with
    // it. The translation row below is compared without any scale.
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out[1].m[r][c], euler.m[r][c] * s[r], 3e-4f * s[r]) << r << c;
  }
  EXPECT_FLOAT_EQ(out[1].m[3][0], UnpackScaled(2000, 4.0f));
  EXPECT_FLOAT_EQ(frames[1].Translation(1).x, UnpackScaled(2000, 4.0f));
  // The constant 1.25 has been through a 16-bit word, hence the wide tolerance.
  EXPECT_NEAR(out[0].m[3][2], 1.25f, 1e-3f);

  // Between frames: no scale, rotations slerped, translations interpolated.
  part->SampleFrames(1, 2, 0.5f, out);
  EXPECT_NEAR(out[1].m[3][1], 0.5f * (UnpackScaled(2000, 4.0f) + UnpackScaled(30001, 4.0f)), 1e-6f);
  EXPECT_NEAR(out[1].m[3][0], 0.5f * (UnpackScaled(2000, 4.0f) + UnpackScaled(30000, 4.0f)), 1e-6f);
  CQuaternion qa = frames[1].Rotation(1), qb = frames[2].Rotation(1), q;
  q.Slerp(qa, qb, 0.5f);
  CMatrix43 want;
  want.SetRotationQuat(q);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(out[1].m[r][c], want.m[r][c]);
  }

  // A mask leaves the other tracks as they were.
  uint8_t mask[256] = {};
  mask[0] = 1;
  CMatrix43 masked[2];
  // A scale of 7 marks the matrix that the mask should leave alone; only track 0 is selected.
  masked[1].SetScale(7, 7, 7);
  part->SampleFrames(0, 1, 0.25f, masked, mask);
  EXPECT_EQ(masked[1].m[0][0], 7.0f);
  EXPECT_NE(masked[0].m[3][2], 0.0f);

  // The record of a time is the later frame of its pair; a bad part index means part 0.
  EXPECT_EQ(a->GetFrameRecord(150, 1), &frames[2]);
  // 150 ms is position 1.5, the pair 1 and 2, so the later frame is 2. Part 9 does not exist, and
  // the same frame of part 0 is returned.
  const CAnimFrame* fallback = a->GetFrameRecord(150, 9);
  EXPECT_EQ(fallback, &a->GetPart(0)->Frames()[2]);
}

TEST(AnimationTest, LocatorSamplesItsRecords) {
  AnimPtr a = Parse(qimtest::WriteAnm(RichFile()).bytes);
  ASSERT_NE(a, nullptr);
  const CAnimLocator* hand = a->GetLocator(0);
  CMatrix43 out, want;
  hand->Sample(2, 0, 0.0f, out);
  want.SetPacked(hand->Record(2), 2.0f);
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(out.m[r][c], want.m[r][c], 1e-5f);
  }
  // Halfway between two records the translation is the plain average of both.
  hand->Sample(0, 1, 0.5f, out);
  CMatrix43 m0, m1;
  m0.SetPacked(hand->Record(0), 2.0f);
  m1.SetPacked(hand->Record(1), 2.0f);
  EXPECT_FLOAT_EQ(out.m[3][0], 0.5f * m0.m[3][0] + 0.5f * m1.m[3][0]);
  // Records out of range are clamped; none at all give the identity.
  hand->Sample(-4, 99, 0.0f, out);
  want.SetPacked(hand->Record(0), 2.0f);
  EXPECT_NEAR(out.m[3][0], want.m[3][0], 1e-6f);
  CAnimLocator empty;
  // Filled with something other than the identity first, so that the final check proves Sample
  // wrote to it.
  out.SetScale(3, 3, 3);
  empty.Sample(0, 1, 0.5f, out);
  EXPECT_EQ(out, CMatrix43());
}

// A parent is kept only if its index is lower than the track's own; otherwise the track gets 255
// and becomes a root.
TEST(AnimationTest, ParentsThatDoNotComeFirstBecomeRoots) {
  qimtest::AnmFile f;
  f.frameCount = 1;
  qimtest::AnmPart part;
  part.frameCount = 1;
  part.tracks.resize(4);
  for (auto& t : part.tracks) {
    for (int c = 0; c < 3; ++c) {
      t.angles[c] = Channel({1});
      t.translations[c] = Channel({2});
    }
  }
  part.parents = {0, 0, 3, 200};  // self, fine, a later track, beyond the tracks
  f.parts.push_back(part);
  AnimPtr a = Parse(qimtest::WriteAnm(f).bytes);
  ASSERT_NE(a, nullptr);
  const CAnimPart* p = a->GetPart(0);
  EXPECT_EQ(p->Parent(0), 255);
  EXPECT_EQ(p->Parent(1), 0);
  EXPECT_EQ(p->Parent(2), 255);
  EXPECT_EQ(p->Parent(3), 255);
}

// The data holds exactly one track of two frames, so loading succeeds only if both fields are
// masked before they are used as counts.
TEST(AnimationTest, FieldHighBitsAreDropped) {
  qimtest::AnmFile f;
  f.frameCount = 2;
  qimtest::AnmPart part;
  part.frameCount = 0x7FFF0002;  // the low 15 bits: 2 frames
  part.tracks.resize(1);
  for (int c = 0; c < 3; ++c) {
    part.tracks[0].angles[c] = Channel({1, 1});
    part.tracks[0].translations[c] = Channel({2, 2});
  }
  part.trackCountField = 0x0101;  // the low 8 bits: 1 track
  f.parts.push_back(part);
  AnimPtr a = Parse(qimtest::WriteAnm(f).bytes);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->GetPart(0)->FrameCount(), 2);
  EXPECT_EQ(a->GetPart(0)->TrackCount(), 1u);
}

// Every prefix of a valid file short of its last padding fails cleanly; the whole file loads.
TEST(AnimationTest, EveryTruncationGivesNull) {
  qimtest::AnmFile file = RichFile();
  file.locators.pop_back();
  const std::string bytes = qimtest::WriteAnm(file).bytes;
  ASSERT_NE(Parse(bytes), nullptr);
  // The loop starts at 0, so empty input is covered too.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    EXPECT_EQ(Parse(bytes.substr(0, cut)), nullptr) << cut;
  }
}

TEST(AnimationTest, DamagedFileTable) {
  struct Case {
    const char* what;
    std::function<void(qimtest::AnmFile&)> damage;
  };
  // The count fields change what the file claims while its data stays as RichFile made it, so the
  // parser runs out of bytes or of coded values.
  const Case cases[] = {
      {"more parts than written", [](qimtest::AnmFile& f) { f.partCountField = 3; }},
      {"more locators than written", [](qimtest::AnmFile& f) { f.locatorCountField = 5; }},
      {"more tracks than written", [](qimtest::AnmFile& f) { f.parts[0].trackCountField = 40; }},
      {"more frames than the channels code",
       [](qimtest::AnmFile& f) {
         f.parts[0].frameCount = 30000;
         f.frameCount = 3;
       }},
      {"locator records for more frames", [](qimtest::AnmFile& f) { f.frameCount = 9; }},
      {"a channel's run without its value",
       [](qimtest::AnmFile& f) {
         f.parts[1].tracks[1].translations[2].rawItems = std::vector<uint16_t>{0x8003};
         // Scales and locators would follow the channel and could supply the missing word. Without
         // them the file ends where the run's value should be.
         f.parts[1].scale.clear();
         f.locators.clear();
       }},
  };
  for (const Case& c : cases) {
    // Each case damages a fresh copy, so the cases do not add up.
    qimtest::AnmFile file = RichFile();
    c.damage(file);
    // Starts empty, so the last check proves that the parser gave a reason.
    const char* why = "";
    EXPECT_EQ(Parse(qimtest::WriteAnm(file).bytes, &why), nullptr) << c.what;
    EXPECT_STRNE(why, "") << c.what;
  }
}

TEST(AnimationTest, RunLengthGiantsAreRefused) {
  // A few hundred bytes of runs claiming 255 tracks of 32,767 frames in each of 3 parts.
  qimtest::AnmFile f;
  f.frameCount = 1;
  for (int p = 0; p < 3; ++p) {
    qimtest::AnmPart part;
    part.frameCount = 32767;
    part.tracks.resize(255);
    for (auto& t : part.tracks) {
      t.constant = true;
      // One repeated value lets a channel be coded as a run. Unpacked, the angles alone would be 3
      // * 255 * 32767 * 3 = 75,200,265 words.
      for (int c = 0; c < 3; ++c) t.angles[c] = Channel(std::vector<uint16_t>(32767, 5));
    }
    f.parts.push_back(std::move(part));
  }
  f.partTransforms.resize(2);
  const std::string bytes = qimtest::WriteAnm(f).bytes;
  EXPECT_LT(bytes.size(), 40000u);
  const char* why = "";
  EXPECT_EQ(Parse(bytes, &why), nullptr);
  EXPECT_STREQ(why, "too many keys");
}

TEST(AnimationTest, PreparingFromTwoThreadsBuildsOnce) {
  const qimtest::AnmFile file = qimtest::SyntheticAnm(30, 120);
  AnimPtr a = Parse(qimtest::WriteAnm(file).bytes);
  ASSERT_NE(a, nullptr);
  CAnimPart* part = a->GetPart(0);
  const CAnimFrame* seen[2] = {};
  // Both threads may find the part unprepared and must still end up with the same frames. Each
  // writes its own slot of the array.
  std::thread other([&] { seen[1] = part->PrepareKeys(); });
  seen[0] = part->PrepareKeys();
  // The join has to come before seen[1] is read.
  other.join();
  EXPECT_NE(seen[0], nullptr);
  EXPECT_EQ(seen[0], seen[1]);
}

}  // namespace
}  // namespace RZ
