/*
 * Runs file requests through their whole life: a request joins the global list when it is built,
 * reads its file in LoadNow, calls OnLoaded and is then deleted. Since the request is gone once
 * LoadNow returns, a recording subclass copies what it saw into a Seen owned by the test body.
 * Further tests cover buffers handed in or taken away, copying between requests, and destroying
 * the list while requests are still pending. The list is global, so the fixture destroys it after
 * each of its tests.
 */
#include "engine/foundation/async_entry.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "tests/support/temp_dir.h"

namespace {

// What a request saw when it completed, kept beyond its deletion.
struct Seen {
  bool called = false;
  bool deleted = false;
  int32_t read = -1;
  // Starts at 9, which no test expects, so a flag that was never copied cannot pass for 0 or 1.
  uint8_t done = 9, fromDisk = 9;
  std::string data;
  std::unique_ptr<uint8_t[]> taken;
};

class Recorder : public RZ::AsyncEntry {
 public:
  explicit Recorder(Seen* s, bool take = false) : m_Seen(s), m_Take(take) {}
  // Writes through the raw pointer, so the Seen has to outlive the request.
  ~Recorder() override { m_Seen->deleted = true; }
  void OnLoaded() override {
    m_Seen->called = true;
    m_Seen->read = m_BytesRead;
    m_Seen->done = m_Done;
    m_Seen->fromDisk = m_FromDisk;
    // With nothing read the text stays empty, and the check for a positive count keeps the cast to
    // size_t from turning a negative one into a huge length.
    if (GetBuffer() && m_BytesRead > 0)
      m_Seen->data.assign(reinterpret_cast<const char*>(GetBuffer()), static_cast<size_t>(m_BytesRead));
    // Comes after the bytes were copied out, and moves ownership to the Seen so that they survive
    // the deletion of the request.
    if (m_Take) m_Seen->taken = TakeBuffer();
  }

 private:
  Seen* m_Seen;
  bool m_Take;
};

class AsyncEntryTest : public ::testing::Test {
 protected:
  // Runs after the locals of the test body are gone. A Recorder still listed here would write to a
  // dead Seen, so tests must finish their requests themselves.
  void TearDown() override { RZ::DestroyAsyncList(); }
  qimtest::TempDir dir_;
};

TEST_F(AsyncEntryTest, LoadNowReadsCompletesAndDeletes) {
  const std::string path = dir_.WriteFile("a.bin", "hello world");
  struct Case {
    int32_t wanted;
    int32_t read;
    uint8_t done;
    const char* data;
  };
  const Case cases[] = {
      {11, 11, 1, "hello world"}, {5, 5, 1, "hello"}, {20, 11, 0, "hello world"},  // the file is shorter than wanted
  };
  for (const Case& c : cases) {
    Seen seen;
    // LoadNow ends by deleting the request, so it must come from new, and r is dangling after that
    // call.
    auto* r = new Recorder(&seen);
    r->m_Path = CSmallString(path.c_str());
    r->m_BytesWanted = c.wanted;
    EXPECT_EQ(RZ::GetAsyncList().Count(), 1);
    r->LoadNow();
    EXPECT_TRUE(seen.called);
    EXPECT_TRUE(seen.deleted);
    EXPECT_EQ(seen.read, c.read) << c.wanted;
    EXPECT_EQ(seen.done, c.done) << c.wanted;
    EXPECT_EQ(seen.fromDisk, 1);
    EXPECT_EQ(seen.data, c.data);
    EXPECT_TRUE(RZ::GetAsyncList().IsEmpty());
  }
}

TEST_F(AsyncEntryTest, NothingToReadStillCallsTheHandler) {
  struct Case {
    const char* path;
    int32_t wanted;
  };
  // The last case wants 0 bytes and gets 0, yet done stays 0: an empty read does not count as
  // complete.
  const Case cases[] = {{"", 10}, {"/nonexistent/qim/file.bin", 10}, {"x", 0}};
  for (const Case& c : cases) {
    Seen seen;
    auto* r = new Recorder(&seen);
    r->m_Path = CSmallString(c.path);
    r->m_BytesWanted = c.wanted;
    r->LoadNow();
    EXPECT_TRUE(seen.called);
    EXPECT_EQ(seen.done, 0) << c.path;
    EXPECT_EQ(seen.read, 0) << c.path;
  }
}

TEST_F(AsyncEntryTest, AHandlerMayKeepTheBuffer) {
  const std::string path = dir_.WriteFile("b.bin", "abc");
  Seen seen;
  auto* r = new Recorder(&seen, true);
  r->m_Path = CSmallString(path.c_str());
  r->m_BytesWanted = 3;
  r->LoadNow();
  ASSERT_TRUE(seen.taken);
  EXPECT_EQ(std::memcmp(seen.taken.get(), "abc", 3), 0);
}

TEST_F(AsyncEntryTest, AProvidedBufferIsNeverOverrun) {
  const std::string path = dir_.WriteFile("c.bin", "0123456789");
  Seen seen;
  auto* r = new Recorder(&seen);
  r->m_Path = CSmallString(path.c_str());
  r->m_BytesWanted = 10;
  // The 4-byte buffer caps the read below the 10 bytes wanted, so done is 0.
  r->ProvideBuffer(std::unique_ptr<uint8_t[]>(new uint8_t[4]), 4);
  r->LoadNow();
  EXPECT_EQ(seen.read, 4);
  EXPECT_EQ(seen.done, 0);
  EXPECT_EQ(seen.data, "0123");
}

TEST_F(AsyncEntryTest, CopyRequestSizesByTheOtherRequest) {
  // Declared before the requests and so destroyed after them. Neither request is loaded, so the
  // unique_ptrs still own them.
  Seen s1, s2;
  auto small = std::make_unique<Recorder>(&s1);
  auto large = std::make_unique<Recorder>(&s2);
  small->m_BytesWanted = 4;
  large->m_BytesWanted = 1000;
  large->ProvideBuffer(std::unique_ptr<uint8_t[]>(new uint8_t[1000]), 1000);
  std::memset(large->GetBuffer(), 'x', 1000);
  large->m_BytesRead = 1000;
  small->CopyRequest(*large);  // copying a larger request into a smaller one must not overflow
  EXPECT_EQ(small->m_BytesWanted, 1000);
  EXPECT_EQ(small->m_BytesRead, 1000);
  // The new buffer has 64 bytes beyond the 1000 wanted, and the first byte after the data is 0.
  EXPECT_EQ(small->GetBufferSize(), 1064);
  EXPECT_EQ(small->GetBuffer()[999], 'x');
  EXPECT_EQ(small->GetBuffer()[1000], 0);
  // A bytes-read count beyond the other's buffer copies only what the buffer holds.
  large->m_BytesRead = 5000;
  small->CopyRequest(*large);
  EXPECT_EQ(small->GetBuffer()[999], 'x');
}

TEST_F(AsyncEntryTest, DestroyAsyncListDeletesPendingRequests) {
  Seen a, b;
  new Recorder(&a);
  new Recorder(&b);
  EXPECT_EQ(RZ::GetAsyncList().Count(), 2);
  RZ::ProcessAsyncRequests();  // nothing to complete
  EXPECT_FALSE(a.called);
  // Pending requests are deleted without a call to their handler.
  RZ::DestroyAsyncList();
  EXPECT_TRUE(a.deleted);
  EXPECT_TRUE(b.deleted);
  EXPECT_FALSE(a.called);
  EXPECT_TRUE(RZ::GetAsyncList().IsEmpty());  // a new list on the next use
}

TEST(AsyncLoading, SwitchIsKeptAndChangesNothing) {
  EXPECT_FALSE(RZ::IsAsyncLoading());
  RZ::SetAsyncLoading(true);
  EXPECT_TRUE(RZ::IsAsyncLoading());
  RZ::SetAsyncLoading(false);
  EXPECT_FALSE(RZ::IsAsyncLoading());
}

}  // namespace
