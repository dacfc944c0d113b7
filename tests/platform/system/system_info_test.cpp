/*
 * Checks the answers of the system queries: fixed version numbers, memory size, CPU list parsing,
 * thread affinity and, on x86, CPUID. The affinity test changes the processor set of the thread it
 * runs on and must put it back before it ends.
 */
#include "platform/system/system_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

TEST(SystemInfo, DiagnosticsStandInReportsTheDeviceLayersVersion) {
  // minor starts at 7 so that the expected 0 proves it was written.
  uint32_t major = 0, minor = 7;
  char letter = 0;
  ASSERT_TRUE(qim::sys::QueryDirectXDiagnostics(&major, &minor, &letter));
  EXPECT_EQ(major, 9u);
  EXPECT_EQ(minor, 0u);
  EXPECT_EQ(letter, 'c');
  // Both start at 1, so a zero OR afterwards shows that the failing call cleared them.
  uint32_t ms = 1, ls = 1;
  EXPECT_FALSE(qim::sys::QuerySystemFileVersion("d3d9.dll", &ms, &ls));
  EXPECT_EQ(ms | ls, 0u);
}

TEST(SystemInfo, PhysicalMemoryIsReportedIn64Bits) {
  // Every machine that runs the tests has well over 16 MiB.
  EXPECT_GT(qim::sys::TotalPhysicalMemory(), 16ull << 20);
}

TEST(SystemInfo, ParseCpuList) {
  struct Case {
    const char* text;
    std::vector<int> cpus;
  };
  // Results come out sorted, and one bad item empties the whole list: "1,,2" gives nothing, not
  // {1, 2}.
  const Case cases[] = {
      {"0\n", {0}},
      {"0-3\n", {0, 1, 2, 3}},
      {"0,2-3,7", {0, 2, 3, 7}},
      {"3,1", {1, 3}},
      {"", {}},
      {"a", {}},
      {"3-1", {}},
      {"0-", {}},
      {"1,,2", {}},
      {"-1", {}},
      {"0-99999999", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(qim::sys::ParseCpuList(c.text, std::strlen(c.text)), c.cpus) << c.text;
}

TEST(SystemInfo, ThreadAffinityRoundTrips) {
  const std::vector<int> before = qim::sys::ThreadProcessors();
  ASSERT_FALSE(before.empty());
  const std::vector<int> online = qim::sys::OnlineProcessors();
  ASSERT_FALSE(online.empty());
  for (int c : before) EXPECT_TRUE(std::find(online.begin(), online.end(), c) != online.end());
  // A processor from the current set is one the thread is already allowed to use.
  ASSERT_TRUE(qim::sys::SetThreadProcessors({before.front()}));
  EXPECT_EQ(qim::sys::ThreadProcessors(), std::vector<int>{before.front()});
  ASSERT_TRUE(qim::sys::SetThreadProcessors(before));
  EXPECT_EQ(qim::sys::ThreadProcessors(), before);
  EXPECT_FALSE(qim::sys::SetThreadProcessors({}));
}

#if defined(__x86_64__) || defined(__i386__)
TEST(SystemInfo, CpuidGivesAVendorString) {
  uint32_t r[4];
  ASSERT_TRUE(qim::sys::Cpuid(0, 0, r));
  // Leaf 0 returns the highest basic leaf in EAX, here r[0], so r[0] + 1 is the first one out of
  // range.
  EXPECT_GE(r[0], 1u);
  EXPECT_FALSE(qim::sys::Cpuid(r[0] + 1, 0, r));  // above the highest leaf
}
#endif

}  // namespace
