/*
 * Checks shared ownership through TRef and the logging macros for failures and assertions. An
 * object starts with a count of zero, a TRef raises it, and the release that brings it back to
 * zero deletes the object, which the probe class records in a global counter. The log test swaps
 * in a sink that stores the last message, and removes it at the end.
 */
#include "engine/foundation/ref_counted.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "engine/foundation/log.h"

namespace {

int g_Deleted = 0;

class CProbe : public RZ::CRefCounted {
 protected:
  // The protected destructor keeps callers from deleting a probe directly, so it can go away only
  // through its reference count.
  ~CProbe() override { ++g_Deleted; }
};

TEST(RefCounted, LastHolderDeletesAndMovesDoNotCount) {
  g_Deleted = 0;
  {
    RZ::TRef<CProbe> a(new CProbe);
    EXPECT_EQ(a->GetRefCount(), 1);
    RZ::TRef<CProbe> b = a;
    EXPECT_EQ(a->GetRefCount(), 2);
    // A move passes the reference on and empties the source, so the count stays at 2.
    RZ::TRef<CProbe> c = std::move(b);
    EXPECT_FALSE(b);
    EXPECT_EQ(a->GetRefCount(), 2);
    c = a;  // same object: the count stays
    EXPECT_EQ(a->GetRefCount(), 2);
    a = a;  // self-assignment keeps the object alive
    EXPECT_EQ(c->GetRefCount(), 2);
    // c now holds the last reference, and the end of the block deletes the object.
    a.Reset();
    EXPECT_EQ(g_Deleted, 0);
  }
  EXPECT_EQ(g_Deleted, 1);
}

TEST(RefCounted, AdoptAndDetachHandOverOneReference) {
  g_Deleted = 0;
  CProbe* raw = new CProbe;
  // Adopt takes over a reference that already exists without adding one, so it has to be created
  // by hand first.
  raw->AddRef();
  RZ::TRef<CProbe> held = RZ::TRef<CProbe>::Adopt(raw);
  EXPECT_EQ(raw->GetRefCount(), 1);
  CProbe* back = held.Detach();
  EXPECT_EQ(back, raw);
  // Detach gave the reference back without dropping it, so this call must release it or the probe
  // would leak.
  EXPECT_EQ(back->Release(), 0);
  EXPECT_EQ(g_Deleted, 1);
}

TEST(RefCounted, HoldersOnTwoThreadsDeleteOnce) {
  g_Deleted = 0;
  {
    RZ::TRef<CProbe> shared(new CProbe);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      // Capturing by value gives each thread its own holder, while the copies in the loop raise
      // and lower the common count concurrently.
      threads.emplace_back([shared] {
        for (int i = 0; i < 10000; ++i) {
          RZ::TRef<CProbe> copy = shared;
          (void)copy;
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(shared->GetRefCount(), 1);
  }
  EXPECT_EQ(g_Deleted, 1);
}

std::string g_Logged;
void Capture(const char* channel, const char* message) { g_Logged = std::string(channel) + "|" + message; }

int ParseOrFail(int value) {
  // On failure the macro logs the message and returns -1 from this function, so the line below is
  // not reached.
  QIM_FAIL_IF(value < 0, "probe", -1, "negative value %d", value);
  return value * 2;
}

TEST(Log, FailIfLogsOnItsChannelAndReturnsTheResult) {
  RZ::testing::SetLogSink(&Capture);
  g_Logged.clear();
  EXPECT_EQ(ParseOrFail(4), 8);
  EXPECT_TRUE(g_Logged.empty());
  EXPECT_EQ(ParseOrFail(-3), -1);
  EXPECT_EQ(g_Logged, "probe|negative value -3");
  RZ::testing::SetLogSink(nullptr);
}

#if defined(QIM_DEBUG)
// The expected text is a regular expression, hence the escaped plus signs.
TEST(LogDeathTest, AssertStopsWithTheConditionText) { EXPECT_DEATH(QIM_ASSERT(1 + 1 == 3), "1 \\+ 1 == 3"); }
#endif

}  // namespace
