/*
 * Checks a millisecond timer that counts from the first InitTimer and takes its nanoseconds from a
 * replaceable source: a manual clock, a function or the system clock. The base and the source are
 * global, so the fixture resets both when a test ends. A test picks its source before InitTimer,
 * because the base is read from it there.
 */
#include "engine/foundation/clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

class ClockTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetTimer(); }
  void TearDown() override {
    ResetTimer();
    SetClockSource(nullptr);
  }
};

TEST_F(ClockTest, ZeroBeforeInit) {
  SetManualClock(123456789);
  EXPECT_EQ(GetTimeMs(), 0);
}

TEST_F(ClockTest, WholeMillisecondsTruncated) {
  SetManualClock(5'000'000'000);  // the base need not be 0
  InitTimer();
  struct Step {
    int64_t advanceNs;
    int32_t ms;
  };
  // Advances add up and the remainder is dropped: 999,999 ns is 0 ms, 1,000,000 is 1, 999,999,999
  // is 999 and 1,500,000,000 is 1500.
  const Step steps[] = {{0, 0},
                        {999'999, 0},
                        {1, 1},
                        {998'999'999, 999},    // 999.999999 ms
                        {500'000'001, 1500}};  // 1.5 s after start
  for (const Step& s : steps) {
    AdvanceManualClock(s.advanceNs);
    EXPECT_EQ(GetTimeMs(), s.ms);
  }
}

TEST_F(ClockTest, SecondInitKeepsTheBase) {
  SetManualClock(0);
  InitTimer();
  AdvanceManualClock(2'000'000'000);
  InitTimer();
  // Taking a new base in the second call would give 0 here.
  EXPECT_EQ(GetTimeMs(), 2000);
}

TEST_F(ClockTest, KeepsMillisecondResolutionAfterDaysOfPlay) {
  // 40 hours in, a single millisecond still shows.
  SetManualClock(0);
  InitTimer();
  const int64_t fortyHoursNs = 40LL * 3600 * 1000 * 1000 * 1000;
  AdvanceManualClock(fortyHoursNs);
  int32_t t0 = GetTimeMs();
  EXPECT_EQ(t0, 144'000'000);
  AdvanceManualClock(1'000'000);
  EXPECT_EQ(GetTimeMs() - t0, 1);
  // Past 24.8 days the 32-bit count wraps, and differences still come out right.
  AdvanceManualClock(25LL * 24 * 3600 * 1000 * 1000 * 1000);
  int32_t before = GetTimeMs();
  AdvanceManualClock(16'000'000);
  // The total is 2,304,000,001 ms, above the int32_t limit of 2,147,483,647, so the count is
  // negative. Subtracting as uint32_t works modulo 2^32 and avoids signed overflow.
  EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(GetTimeMs()) - static_cast<uint32_t>(before)), 16);
}

std::atomic<int64_t> g_customNs{0};
int64_t CustomSource() { return g_customNs.load(); }

TEST_F(ClockTest, CustomSource) {
  g_customNs = 100;
  SetClockSource(&CustomSource);
  InitTimer();
  g_customNs = 100 + 42'000'000;
  EXPECT_EQ(GetTimeMs(), 42);
}

TEST_F(ClockTest, SystemClockAdvancesAndIsSafeFromManyThreads) {
  SetClockSource(nullptr);
  std::vector<std::thread> threads;
  std::atomic<bool> bad{false};
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      // The threads race to set the base; if a later call moved it, another thread could see time
      // run backwards.
      InitTimer();
      int32_t last = 0;
      for (int k = 0; k < 2000; ++k) {
        int32_t now = GetTimeMs();
        if (now < last) bad = true;
        last = now;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(bad);
  EXPECT_GE(GetTimeMs(), 0);
}

}  // namespace
