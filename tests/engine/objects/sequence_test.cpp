/*
 * Checks how sequence files become three weighted item lists, first from bytes in memory and then
 * by name from disk. The in-memory tests build a file with WriteSequence, in some cases damage it,
 * and pass it to ParseSequence with a stub loader, so no animation has to exist. The disk tests
 * run in a temporary working directory and go through LoadSequence and the shared animation cache,
 * which lets them count references as well. That cache outlives a single test, so the fixture
 * empties it before and after each one.
 */
#include "engine/objects/sequence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "engine/foundation/file_cache.h"
#include "engine/foundation/raw_file_cache.h"
#include "engine/objects/animation_cache.h"
#include "tests/fixtures/anm_writer.h"
#include "tests/fixtures/sequence_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace RZ {
namespace {

// Makes unique_ptr release through CSequence::Delete instead of a plain delete expression.
struct SeqDeleter {
  void operator()(CSequence* s) const { CSequence::Delete(s); }
};
using SeqPtr = std::unique_ptr<CSequence, SeqDeleter>;

std::vector<float> Weights(const std::vector<CSequenceItem>& items) {
  std::vector<float> out;
  for (const auto& i : items) out.push_back(i.weight);
  return out;
}

// Parses with a loader that counts its calls and loads nothing.
SeqPtr ParseCounting(const std::string& bytes, bool normalise, std::vector<std::string>* names = nullptr) {
  return SeqPtr(ParseSequence(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), normalise,
                              [names](const char* n) -> CAnimation* {
                                // push_back copies the text into a std::string, so the list does
                                // not depend on how long the parser keeps n valid.
                                if (names != nullptr) names->push_back(n);
                                return nullptr;
                              }));
}

// The main weights 1, 1, 2 add up to 4, so their shares are exact in float and EXPECT_EQ can
// compare them. The blend length 250 differs from the 100 expected for versions 1 and 2, which
// shows whether the field was taken from the file.
qimtest::SequenceFile ThreeLists(int version) {
  qimtest::SequenceFile f;
  f.version = version;
  f.mode = 2;
  f.blendLength = 250;
  f.main = {{"idle.anm", 1.0f}, {"wave.anm", 1.0f}, {"jump.anm", 2.0f}};
  f.interjection = {{"nod.anm", 3.0f}};
  f.third = {{"x1.anm"}, {"x2.anm"}};
  return f;
}

TEST(SequenceTest, VersionsAndLayout) {
  struct Case {
    int version;
    size_t header;
    int32_t blend;
  };
  for (const Case& c : {Case{1, 20, 100}, Case{2, 20, 100}, Case{3, 24, 250}}) {
    std::vector<std::string> names;
    const std::string bytes = qimtest::WriteSequence(ThreeLists(c.version));
    SeqPtr s = ParseCounting(bytes, false, &names);
    ASSERT_NE(s, nullptr) << c.version;
    EXPECT_EQ(s->mode, 2);
    EXPECT_EQ(s->blendLength, c.blend) << c.version;
    // The loader sees each name once, in the order main, interjection, third.
    EXPECT_EQ(names, (std::vector<std::string>{"idle.anm", "wave.anm", "jump.anm", "nod.anm", "x1.anm", "x2.anm"}));
    EXPECT_EQ(Weights(s->main), (std::vector<float>{1, 1, 2})) << c.version;
    EXPECT_EQ(Weights(s->interjection), (std::vector<float>{3}));
    // The fixture sets no weights for this list, and the items come out with 1 each.
    EXPECT_EQ(Weights(s->third), (std::vector<float>{1, 1}));
    for (const auto& item : s->main) EXPECT_FALSE(item.animation);
  }
  // Version 1 has no padding: its weights sit unaligned right after the names.
  const std::string v1 = qimtest::WriteSequence(ThreeLists(1));
  const std::string v2 = qimtest::WriteSequence(ThreeLists(2));
  // The 4 * 4 bytes are the three main weights and the one interjection weight. A 20-byte header
  // and 49 bytes of terminated names put the first weight at offset 69, and 69 % 4 is 1.
  EXPECT_NE((v1.size() - 4 * 4) % 4, 0u);  // header and names end unaligned
  EXPECT_EQ(v2.size() % 4, 0u);
}

TEST(SequenceTest, NormalisedWeightsAreCumulativeShares) {
  SeqPtr s = ParseCounting(qimtest::WriteSequence(ThreeLists(3)), true);
  ASSERT_NE(s, nullptr);
  // Each value is the running sum over the total: 1/4, 2/4, 4/4.
  EXPECT_EQ(Weights(s->main), (std::vector<float>{0.25f, 0.5f, 1.0f}));
  EXPECT_EQ(Weights(s->interjection), (std::vector<float>{1.0f}));
  EXPECT_EQ(Weights(s->third), (std::vector<float>{0.5f, 1.0f}));
}

TEST(SequenceTest, NormaliseTable) {
  struct Case {
    std::vector<float> in, out;
  };
  // Equal shares are (i + 1) / n, so two items give 0.5 and 1. One NaN weight makes the whole sum
  // NaN, which falls back just as a sum of 0 does.
  const Case cases[] = {
      {{1, 1, 2}, {0.25f, 0.5f, 1.0f}},
      {{0, 0, 0, 0}, {0.25f, 0.5f, 0.75f, 1.0f}},  // no usable sum: equal shares
      {{5}, {1.0f}},
      {{-1, 1}, {0.5f, 1.0f}},  // a sum of 0
      {{std::nanf(""), 1}, {0.5f, 1.0f}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    std::vector<CSequenceItem> items(c.in.size());
    for (size_t i = 0; i < items.size(); ++i) items[i].weight = c.in[i];
    NormalizeSequenceWeights(items.data(), items.size());
    EXPECT_EQ(Weights(items), c.out);
  }
}

TEST(SequenceTest, DamagedFilesGiveNull) {
  struct Case {
    const char* what;
    std::function<std::string()> bytes;
  };
  const Case cases[] = {
      {"negative count",
       [] {
         auto f = ThreeLists(3);
         f.countFields[1] = -1;
         return qimtest::WriteSequence(f);
       }},
      {"huge count",
       [] {
         auto f = ThreeLists(3);
         f.countFields[0] = 0x7FFFFFFF;
         return qimtest::WriteSequence(f);
       }},
      {"counts summing past 32 bits",
       [] {
         auto f = ThreeLists(3);
         // The three counts add up to 6442450896, above the unsigned 32-bit limit of 4294967295.
         f.countFields[0] = f.countFields[1] = f.countFields[2] = 0x7FFFFFF0;
         return qimtest::WriteSequence(f);
       }},
      {"unterminated last name",
       [] {
         qimtest::SequenceFile f;
         f.version = 1;
         f.third = {{"tail.anm"}};
         // In version 1 a lone name in the third list has neither padding nor weights after it, so
         // the last byte is its terminator.
         std::string b = qimtest::WriteSequence(f);
         b.pop_back();
         return b;
       }},
      {"more names than bytes",
       [] {
         auto f = ThreeLists(3);
         f.countFields[2] = 100;
         return qimtest::WriteSequence(f);
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCounting(c.bytes(), true), nullptr) << c.what;
  // Every cut short of the whole file fails.
  const std::string whole = qimtest::WriteSequence(ThreeLists(3));
  // The uncut file must parse first, otherwise the loop below would pass for some other reason
  // than the cut.
  ASSERT_NE(ParseCounting(whole, true), nullptr);
  for (size_t cut = 0; cut < whole.size(); ++cut) EXPECT_EQ(ParseCounting(whole.substr(0, cut), true), nullptr) << cut;
}

class SequenceLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownAnimations();
    testing::SetAnimationFolder(kAnimationFolder);
    ResetRawFileCache();
  }
  void TearDown() override {
    ShutdownAnimations();
    ClearRawFileCache();
    // Sequences held by a test body are destroyed before TearDown runs, so a count above 0 here
    // means a reference was leaked.
    EXPECT_EQ(testing::LoadedAnimationCount(), 0);
  }
  qimtest::TempDir dir_;
  // Must stay declared after dir_, whose path it needs. Both exist before SetUp runs, so relative
  // paths already resolve inside the temporary directory.
  qimtest::ScopedChdir cd_{dir_.path()};
};

TEST_F(SequenceLoadTest, AnmNameIsAOneItemSequence) {
  dir_.WriteFile("Data/Animations/Walk.anm", qimtest::WriteAnm(qimtest::SyntheticAnm(2, 3)).bytes);
  // Neither the extension check nor the file lookup may depend on case: all three spellings reach
  // Walk.anm.
  for (const char* name : {"Walk.anm", "walk.ANM", "WALK.Anm"}) {
    SeqPtr s(LoadSequence(name, true));
    ASSERT_NE(s, nullptr) << name;
    EXPECT_EQ(s->mode, 0);
    EXPECT_EQ(s->blendLength, 100);
    ASSERT_EQ(s->main.size(), 1u);
    EXPECT_EQ(s->main[0].weight, 1.0f);
    EXPECT_TRUE(s->main[0].animation);
    EXPECT_TRUE(s->interjection.empty());
    EXPECT_TRUE(s->third.empty());
  }
  // A missing animation still gives the one item, without an animation.
  SeqPtr none(LoadSequence("nothing.anm", true));
  ASSERT_NE(none, nullptr);
  EXPECT_FALSE(none->main[0].animation);
}

TEST_F(SequenceLoadTest, FileSequenceLoadsItsAnimationsAndReleasesThem) {
  dir_.WriteFile("Data/Animations/idle.anm", qimtest::WriteAnm(qimtest::SyntheticAnm(2, 3)).bytes);
  dir_.WriteFile("Data/Animations/wave.anm", qimtest::WriteAnm(qimtest::SyntheticAnm(2, 4)).bytes);
  qimtest::SequenceFile f;
  f.main = {{"idle.anm", 1.0f}, {"wave.anm", 1.0f}, {"idle.anm", 2.0f}};
  f.third = {{"gone.anm"}};
  dir_.WriteFile("Data/Animations/Sequences/greet.seq", qimtest::WriteSequence(f));
  // Held as a raw pointer because the test calls Delete itself and then looks at the counts.
  CSequence* s = LoadSequence("greet.seq", true);
  ASSERT_NE(s, nullptr);
  CAnimation* idle = s->main[0].animation.Get();
  ASSERT_NE(idle, nullptr);
  // Both items naming idle.anm share one animation object rather than loading it twice.
  EXPECT_EQ(s->main[2].animation.Get(), idle);
  EXPECT_FALSE(s->third[0].animation);  // did not load
  EXPECT_EQ(idle->GetRefCount(), 3);    // two items and the ring
  EXPECT_EQ(Weights(s->main), (std::vector<float>{0.25f, 0.5f, 1.0f}));
  CSequence::Delete(s);
  // Reading idle after the delete is valid only because the ring still holds the last reference.
  EXPECT_EQ(idle->GetRefCount(), 1);  // each item released once
  CSequence::Delete(nullptr);
  // Unlike a missing .anm name, which still yields a one-item sequence, a missing sequence file
  // gives null.
  EXPECT_EQ(LoadSequence("missing.seq", true), nullptr);
}

}  // namespace
}  // namespace RZ
