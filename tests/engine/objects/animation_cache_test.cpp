/*
 * Loads animations by file name and checks how long they stay in memory. A name is reduced to its
 * lower-case base name, and a load first looks among the animations already loaded, so one that is
 * still held is shared without reading its file. Each fresh load also enters a ring that holds one
 * reference of its own and pushes out the oldest entry when full. An animation is freed when its
 * last reference goes, whether that was the ring's or a caller's. The ring and the table of loaded
 * animations are process-wide, so each test starts and ends with a shutdown.
 */
#include "engine/objects/animation_cache.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "engine/foundation/file_cache.h"
#include "engine/foundation/ref_counted.h"
#include "tests/fixtures/anm_writer.h"
#include "tests/fixtures/pak_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace RZ {
namespace {

std::string SmallAnm(int frames = 4, int bones = 3) {
  return qimtest::WriteAnm(qimtest::SyntheticAnm(bones, frames)).bytes;
}

class AnimationCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ShutdownAnimations();
    testing::SetAnimationFolder(kAnimationFolder);
    SetCacheBudgetBytes(3145728);
  }
  void TearDown() override {
    // Local holders in the test body are gone by now, so once the ring is emptied the count of
    // loaded animations must be 0.
    ShutdownAnimations();
    EXPECT_EQ(testing::LoadedAnimationCount(), 0) << "an animation outlived its holders";
  }
  std::string Write(const std::string& rel, const std::string& bytes) { return dir_.WriteFile(rel, bytes); }

  qimtest::TempDir dir_;
  qimtest::ScopedChdir cd_{dir_.path()};
};

TEST_F(AnimationCacheTest, SameNameInAnyCaseOrFolderIsOneAnimation) {
  const std::string path = Write("Data/Animations/Walk.anm", SmallAnm());
  CAnimation* a = LoadAnimation("Walk.anm");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->Name(), "walk");
  EXPECT_EQ(a->GetRefCount(), 2);  // the caller's and the ring's
  EXPECT_EQ(testing::RingEntry(0), a);
  EXPECT_EQ(testing::RingNextIndex(), 1);
  // Drops the cached file bytes and, with the file deleted below, leaves the loaded animation as
  // the only possible source for the second load.
  ClearFileCache();
  ASSERT_EQ(unlink(path.c_str()), 0);  // a second load reads no file
  CAnimation* b = LoadAnimation("other\\folder\\WALK.ANM");
  EXPECT_EQ(b, a);
  EXPECT_EQ(a->GetRefCount(), 3);
  EXPECT_EQ(testing::RingNextIndex(), 1);  // a hit does not enter the ring
  EXPECT_EQ(testing::LoadedAnimationCount(), 1);
  a->Release();
  b->Release();
  // Only the ring's reference is left, and it is what keeps the pointer valid for this check.
  EXPECT_EQ(a->GetRefCount(), 1);
}

TEST_F(AnimationCacheTest, RingKeepsTheFiftyMostRecent) {
  // Writes a0 to a51, two files more than the ring of 50 can hold.
  for (int i = 0; i <= kAnimationRingSize + 1; ++i)
    Write("Data/Animations/a" + std::to_string(i) + ".anm", SmallAnm(2, 1));
  CAnimation* first = LoadAnimation("a0.anm");
  ASSERT_NE(first, nullptr);
  first->Release();  // only the ring holds it now
  TRef<CAnimation> held = TRef<CAnimation>::Adopt(LoadAnimation("a1.anm"));
  ASSERT_TRUE(held);
  // a0 and a1 took the first two places, so loading a2 to a49 fills the ring exactly and pushes
  // nothing out.
  for (int i = 2; i < kAnimationRingSize; ++i) {
    CAnimation* x = LoadAnimation(("a" + std::to_string(i) + ".anm").c_str());
    ASSERT_NE(x, nullptr);
    x->Release();
  }
  EXPECT_NE(testing::FindLoadedAnimation("a0"), nullptr);  // still in the ring
  EXPECT_EQ(testing::LoadedAnimationCount(), kAnimationRingSize);
  // The 51st load pushes a0 out of the ring: nobody holds it, so it goes.
  CAnimation* x = LoadAnimation("a50.anm");
  ASSERT_NE(x, nullptr);
  x->Release();
  EXPECT_EQ(testing::FindLoadedAnimation("a0"), nullptr);
  // The 52nd pushes a1 out, but its holder keeps it.
  x = LoadAnimation("a51.anm");
  x->Release();
  EXPECT_EQ(testing::FindLoadedAnimation("a1"), held.Get());
  EXPECT_EQ(held->GetRefCount(), 1);
  // 52 loads in a ring of 50 leave the next index at 2: a50 replaced a0 in place 0 and a51
  // replaced a1 in place 1.
  EXPECT_EQ(testing::RingNextIndex(), 2);
  // Loading a0 again reads it afresh.
  CAnimation* again = LoadAnimation("a0.anm");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->GetRefCount(), 2);
  again->Release();
}

TEST_F(AnimationCacheTest, PathsOfNames) {
  EXPECT_EQ(AnimationPath("walk.anm"), "Data\\Animations\\walk.anm");
  EXPECT_EQ(AnimationPath("aa_tree_v00.anm"), "Data\\Animations\\AutoAnimated\\aa_tree_v00.anm");
  EXPECT_EQ(AnimationPath("AA_tree.anm"), "Data\\Animations\\AA_tree.anm");  // the prefix is case-sensitive
  EXPECT_EQ(AnimationPath("C:\\anims\\x.anm"), "C:\\anims\\x.anm");
  testing::SetAnimationFolder("");
  EXPECT_EQ(AnimationPath("sub\\walk.anm"), "sub\\walk.anm");
  // The folder is a shared setting, and the load below needs it to find the file.
  testing::SetAnimationFolder(kAnimationFolder);

  Write("Data/Animations/AutoAnimated/aa_tree_v00.anm", SmallAnm());
  TRef<CAnimation> tree = TRef<CAnimation>::Adopt(LoadAnimation("aa_tree_v00.anm"));
  EXPECT_TRUE(tree);
}

TEST_F(AnimationCacheTest, BadFilesGiveNullAndLeaveNothingBehind) {
  Write("Data/Animations/empty.anm", "");
  Write("Data/Animations/old.anm", [] {
    qimtest::AnmFile f = qimtest::SyntheticAnm(2, 2);
    f.version = 10;
    return qimtest::WriteAnm(f).bytes;
  }());
  // Half a file still starts with a valid header, so the loader has to notice that the data ends
  // too early.
  std::string cut = SmallAnm(8, 4);
  cut.resize(cut.size() / 2);
  Write("Data/Animations/cut.anm", cut);
  for (const char* name : {"missing.anm", "empty.anm", "old.anm", "cut.anm", "", "\\"}) {
    EXPECT_EQ(LoadAnimation(name), nullptr) << name;
  }
  EXPECT_EQ(LoadAnimation(nullptr), nullptr);
  EXPECT_EQ(testing::LoadedAnimationCount(), 0);
  // A failed load takes no place in the ring, so bad names cannot push out good animations.
  EXPECT_EQ(testing::RingNextIndex(), 0);
}

TEST_F(AnimationCacheTest, CompressedFileLoadsThroughTheCache) {
  Write("Data/Animations/packed.anm", qimtest::ZcmpFile(SmallAnm(6, 5)));
  TRef<CAnimation> packed = TRef<CAnimation>::Adopt(LoadAnimation("packed.anm"));
  ASSERT_TRUE(packed);
  // The frame and track counts are those passed to SmallAnm, which shows that the content came
  // through decompression intact.
  EXPECT_EQ(packed->FrameCount(), 6);
  EXPECT_EQ(packed->GetPart(0)->TrackCount(), 5u);
  EXPECT_NE(packed->GetFrameRecord(250, 0), nullptr);
}

TEST_F(AnimationCacheTest, ShutdownEmptiesTheRing) {
  Write("Data/Animations/walk.anm", SmallAnm());
  TRef<CAnimation> walk = TRef<CAnimation>::Adopt(LoadAnimation("walk.anm"));
  ASSERT_TRUE(walk);
  ShutdownAnimations();
  EXPECT_EQ(testing::RingEntry(0), nullptr);
  EXPECT_EQ(walk->GetRefCount(), 1);  // the holder's reference stays
  // Shutdown drops only the ring's references. An animation held elsewhere stays loaded until its
  // holder lets go.
  EXPECT_EQ(testing::LoadedAnimationCount(), 1);
  walk.Reset();
  EXPECT_EQ(testing::LoadedAnimationCount(), 0);
}

// A posing worker drops references while the main thread loads and the ring pushes animations
// out: every count changes under the one lock, so nothing is freed twice or used after its end.
TEST_F(AnimationCacheTest, ReleasesOnAWorkerRaceNothing) {
  // More files than the ring holds, loaded in the same order each round: before a name comes round
  // again, 79 others have passed, so the ring has already dropped it.
  constexpr int kFiles = 80;
  for (int i = 0; i < kFiles; ++i) Write("Data/Animations/r" + std::to_string(i) + ".anm", SmallAnm(3, 2));
  std::vector<CAnimation*> handed;
  // Guards only the list of handed pointers; the reference counts have to be protected by the
  // engine itself.
  std::mutex handedLock;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    for (;;) {
      CAnimation* a = nullptr;
      {
        std::lock_guard<std::mutex> lock(handedLock);
        // The worker stops only when the list is empty and done is set, so every reference handed
        // over is released.
        if (handed.empty() && done.load()) return;
        if (!handed.empty()) {
          a = handed.back();
          handed.pop_back();
        }
      }
      if (a != nullptr) {
        // Uses the animation while the main thread may be pushing it out of the ring; the handed
        // reference alone keeps it alive until the Release below.
        a->GetPart(0)->PrepareKeys();
        a->Release();
      } else {
        std::this_thread::yield();
      }
    }
  });
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < kFiles; ++i) {
      CAnimation* a = LoadAnimation(("r" + std::to_string(i) + ".anm").c_str());
      ASSERT_NE(a, nullptr);
      // The pair cancels out, but it changes the count on this thread while the worker may be
      // releasing other animations.
      a->AddRef();
      a->Release();
      std::lock_guard<std::mutex> lock(handedLock);
      // Passes the caller's reference to the worker. From here on this thread must not touch the
      // pointer, as the worker may release it at once.
      handed.push_back(a);
    }
  }
  {
    std::lock_guard<std::mutex> lock(handedLock);
    done = true;
  }
  worker.join();
  // After the join all handed references are gone, so just the ring's 50 animations remain. A lost
  // release would leave more, and a double one fewer or a crash.
  EXPECT_EQ(testing::LoadedAnimationCount(), kAnimationRingSize);
}

}  // namespace
}  // namespace RZ
