/*
 * Checks three sources of random numbers: the Mersenne Twister class, the global functions with
 * their integer and float ranges, and the small linear congruential CRandom. The twister is
 * compared word by word with the standard engine, which OracleFor loads with the same start state.
 * The global functions share one sequence, so the order of calls decides which word each of them
 * gets, and SeedRandom rewinds it.
 */
#include "engine/foundation/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// The standard library's engine loaded with the same initial state is an independent oracle for
// the recurrence and the tempering.
std::mt19937 OracleFor(uint32_t seed) {
  std::ostringstream text;
  // Setting the low bit makes the start value odd, and odd times odd stays odd modulo 2^32, so no
  // state word becomes zero. It also makes 4356 and 4357 the same seed.
  uint32_t x = seed | 1u;
  for (int k = 0; k < 624; ++k) {
    text << x << ' ';
    x *= 69069u;
  }
  text << 624;  // index: the next draw reloads
  std::mt19937 oracle;
  std::istringstream in(text.str());
  in >> oracle;
  return oracle;
}

TEST(MersenneTwister, PublishedOutputsForSeed4357) {
  CMersenneTwister mt;
  mt.Seed(4357);
  const uint32_t expected[] = {3510405877u, 4290933890u, 2191955339u, 564929546u, 152112058u};
  for (uint32_t e : expected) EXPECT_EQ(mt.Next(), e);
}

TEST(MersenneTwister, MatchesOracleAcrossReloads) {
  for (uint32_t seed : {4357u, 1u, 0xDEADBEEFu}) {
    CMersenneTwister mt;
    mt.Seed(seed);
    std::mt19937 oracle = OracleFor(seed);
    // 1300 draws span three blocks of 624 words, so the state is reloaded in the middle of the run
    // at draws 624 and 1248.
    for (int i = 0; i < 1300; ++i) ASSERT_EQ(mt.Next(), oracle()) << "seed " << seed << " i " << i;
  }
}

TEST(MersenneTwister, UnseededDrawsAsSeed4357AndEvenSeedsFold) {
  CMersenneTwister unseeded, seeded, even;
  seeded.Seed(4357);
  even.Seed(4356);
  for (int i = 0; i < 700; ++i) {
    uint32_t w = seeded.Next();
    EXPECT_EQ(unseeded.Next(), w);
    EXPECT_EQ(even.Next(), w);
  }
}

TEST(MersenneTwister, ReseedRestartsTheSequence) {
  CMersenneTwister mt;
  mt.Seed(99);
  std::vector<uint32_t> first;
  for (int i = 0; i < 10; ++i) first.push_back(mt.Next());
  mt.Seed(99);
  for (uint32_t w : first) EXPECT_EQ(mt.Next(), w);
}

TEST(MersenneTwister, TwoThreadsShareOneSequence) {
  // With the lock, two threads together draw exactly the words of one sequence, none twice.
  constexpr int kPerThread = 20000;
  CMersenneTwister mt;
  mt.Seed(12345);
  std::vector<uint32_t> a, b;
  // Reserving up front keeps reallocation out of the loops. Each vector is filled by one thread
  // and read only after both joins.
  a.reserve(kPerThread);
  b.reserve(kPerThread);
  std::thread ta([&] {
    for (int i = 0; i < kPerThread; ++i) a.push_back(mt.Next());
  });
  std::thread tb([&] {
    for (int i = 0; i < kPerThread; ++i) b.push_back(mt.Next());
  });
  ta.join();
  tb.join();
  std::vector<uint32_t> all = a;
  all.insert(all.end(), b.begin(), b.end());
  std::mt19937 oracle = OracleFor(12345);
  std::vector<uint32_t> expected(2 * kPerThread);
  for (uint32_t& w : expected) w = oracle();
  // Which thread gets which word depends on scheduling, so both sides are sorted and compared as
  // sets with duplicates. A word drawn twice or lost would still differ.
  std::sort(all.begin(), all.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(all, expected);
}

TEST(GlobalRandom, SeededSequenceAndRanges) {
  SeedRandom(4357);
  EXPECT_EQ(NextRandom(), 3510405877u);
  // Rewinds the sequence, so RandomInt below sees the first word again: 10 + 7 = 17.
  SeedRandom(4357);
  // a + word mod (b - a)
  EXPECT_EQ(RandomInt(10, 20), 10u + 3510405877u % 10u);
  EXPECT_EQ(RandomInt(5, 5), 5u);
  EXPECT_EQ(NextRandom(), 4290933890u);  // RandomInt(5, 5) drew nothing
  for (int i = 0; i < 100; ++i) EXPECT_EQ(RandomInt(0, 1), 0u);
  for (int i = 0; i < 1000; ++i) {
    uint32_t v = RandomInt(3, 9);
    EXPECT_GE(v, 3u);
    EXPECT_LT(v, 9u);
    float f = RandomFloat(-2.0f, 5.0f);
    EXPECT_GE(f, -2.0f);
    EXPECT_LT(f, 5.0f);
  }
}

TEST(GlobalRandom, RandomFloatStaysBelowTheTop) {
  struct Case {
    uint32_t word;
    float x, y;
  };
  // Near 2^32 floats are 256 apart, so 0xFFFFFFFF and even the halfway value 0xFFFFFF80 round up
  // to 2^32. A plain division by 2^32 would then give exactly 1 and reach the excluded end y. The
  // last case runs downwards, where y is the lower end and still excluded.
  const Case cases[] = {{0xFFFFFFFFu, 0.0f, 1.0f},  {0xFFFFFF80u, 0.0f, 1.0f},   {0xFFFFFFFFu, 0.0f, 100.0f},
                        {0xFFFFFFFFu, -1.0f, 1.0f}, {0xFFFFFFFFu, 10.0f, 11.0f}, {0xFFFFFFFFu, 5.0f, 1.0f}};
  for (const Case& c : cases) {
    float f = RandomFloatFromWord(c.word, c.x, c.y);
    EXPECT_NE(f, c.y) << c.word << " " << c.x << " " << c.y;
    if (c.x < c.y) {
      EXPECT_LT(f, c.y);
      EXPECT_GE(f, c.x);
    } else {
      EXPECT_GT(f, c.y);
    }
  }
  EXPECT_EQ(RandomFloatFromWord(0, 2.0f, 3.0f), 2.0f);
  EXPECT_EQ(RandomFloatFromWord(0x80000000u, 0.0f, 1.0f), 0.5f);
  EXPECT_EQ(RandomFloatFromWord(0xFFFFFFFFu, 4.0f, 4.0f), 4.0f);
  // An index from [0, 10) never reaches 10.
  EXPECT_LT(static_cast<int>(RandomFloatFromWord(0xFFFFFFFFu, 0.0f, 10.0f)), 10);
}

TEST(CRandom, LinearCongruentialSteps) {
  CRandom r(0);
  float f = r.Next();
  // The state advances before the value is taken from it, so from seed 0 the first step leaves
  // just the increment.
  EXPECT_EQ(r.seed, 1013904223u);
  EXPECT_EQ(f, static_cast<float>((1013904223u >> 6) & 0x7FFFFFu) * 1.1920930e-07f);
  r.Next();
  EXPECT_EQ(r.seed, 1013904223u * 1664525u + 1013904223u);
  for (int i = 0; i < 10000; ++i) {
    float v = r.Next();
    EXPECT_GE(v, 0.0f);
    // The upper end is included here. The factor is stored as 2^-23 * (1 + 2^-23), so the largest
    // product is 1 - 2^-46, which rounds to 1.
    EXPECT_LE(v, 1.0f);
  }
  // The top 23-bit value gives 1 once stored as a float.
  EXPECT_EQ(static_cast<float>(0x7FFFFFu) * 1.1920930e-07f, 1.0f);
  CRandom a(77), b(77);
  // Range uses exactly one draw; the second generator with the same seed supplies that draw for
  // comparison.
  EXPECT_EQ(a.Range(10.0f, 20.0f), 10.0f + b.Next() * 10.0f);
}

}  // namespace
