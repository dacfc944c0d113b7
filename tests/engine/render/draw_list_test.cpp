/*
 * Checks the order, lifetime and movement of drawables through the frame's draw lists 0 to 4, and
 * the separate sorting of items into depth buckets. Probes are added to a list, RenderDrawLists
 * sorts and draws the lists in rising order, and each draw appends its name and list number to
 * g_Drawn, so a frame is compared as a list of strings. A list holds one reference to each member
 * and gives it up once the frame has drawn it. Lists and log are global, so the fixture clears
 * them around each test.
 */
#include "engine/render/draw_list.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "engine/render/object_services.h"

namespace {

std::vector<std::string> g_Drawn;
int g_Deleted = 0;

// A drawable that logs its draws ("name" or "name@list") and its deletion.
class Probe : public RZ::CDrawable {
 public:
  // Any object flag also makes the probe count as an object, so most callers need to pass only the
  // flags.
  Probe(std::string name, float depth, uint32_t objectFlags = 0, bool object = false)
      : name_(std::move(name)), depth_(depth), flags_(objectFlags), object_(object || objectFlags != 0) {}
  float GetDepth() override { return depth_; }
  void Draw() override {
    g_Drawn.push_back(name_ + "@" + std::to_string(RZ::CurrentDrawList()));
    if (onDraw) onDraw(this);
  }
  bool IsObject() override { return object_; }
  uint32_t ObjectFlags() override { return flags_; }
  void DrawShadowReceiver() override { g_Drawn.push_back(name_ + "@r" + std::to_string(RZ::CurrentDrawList())); }
  // Called at the end of Draw, so a test can change the lists while they are being run. As a plain
  // function pointer it can't capture anything and reaches a second probe through other.
  void (*onDraw)(Probe*) = nullptr;
  Probe* other = nullptr;

 protected:
  // Protected, so a probe can only end through Release and the count of deletions follows the
  // references.
  ~Probe() override { ++g_Deleted; }

 private:
  std::string name_;
  float depth_;
  uint32_t flags_;
  bool object_;
};

class DrawListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::ClearDrawLists();
    g_Drawn.clear();
    g_Deleted = 0;
  }
  void TearDown() override {
    // The lists give up their references first, which leaves the Release below as the last one for
    // a probe still listed.
    RZ::ClearDrawLists();
    for (Probe* p : made_) p->Release();
    // Some tests install services that live on their own stack; the pointer must not outlast them.
    RZ::SetObjectServices(nullptr);
  }
  // The fixture keeps the maker's reference, so the probe can still be inspected after its draw.
  // Tests about the last reference use new directly.
  Probe* Make(const std::string& name, float depth, uint32_t flags = 0) {
    made_.push_back(new Probe(name, depth, flags));
    return made_.back();
  }
  std::vector<Probe*> made_;
};

struct OrderCase {
  const char* name;
  int list;
  std::vector<float> depths;  // in insertion order; drawable i is named "i"
  std::vector<std::string> drawn;
};

TEST_F(DrawListTest, DrawOrderByListAndDepth) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // List 0 draws the nearest first and list 4 the farthest first: depths 5, 1, 3 give 1, 2, 0 in
  // the one and 0, 2, 1 in the other. Equal depths come out in reverse order of adding in both.
  const OrderCase cases[] = {
      {"near to far", 0, {5, 1, 3}, {"1@0", "2@0", "0@0"}},
      {"equal depths: the later-added first", 0, {2, 2, 2}, {"2@0", "1@0", "0@0"}},
      {"far to near in list 4", 4, {5, 1, 3}, {"0@4", "2@4", "1@4"}},
      {"ties in list 4: the later-added first", 4, {1, 1}, {"1@4", "0@4"}},
      {"a single drawable", 0, {7}, {"0@0"}},
      {"keys closer than the high byte", 0, {10.0f, 10.0001f, 10.0002f}, {"0@0", "1@0", "2@0"}},
      {"a NaN depth is drawn, with key 0", 0, {3, nan, 1}, {"1@0", "2@0", "0@0"}},
      {"a NaN depth first", 0, {nan, 2, 1}, {"0@0", "2@0", "1@0"}},
  };
  for (const OrderCase& c : cases) {
    g_Drawn.clear();
    for (size_t i = 0; i < c.depths.size(); ++i) RZ::AddToDrawList(Make(std::to_string(i), c.depths[i]), c.list);
    RZ::RenderDrawLists(0);
    EXPECT_EQ(g_Drawn, c.drawn) << c.name;
    // A run must leave each list empty, or the next case would draw leftovers.
    for (int l = 0; l < RZ::kDrawListCount; ++l) EXPECT_EQ(RZ::GetDrawList(l).head, nullptr) << c.name;
    for (Probe* p : made_) p->Release();
    made_.clear();
  }
  EXPECT_EQ(RZ::CurrentDrawList(), -1);
}

TEST_F(DrawListTest, SortKeysOfASingleItemAndAnEmptyRange) {
  Probe* p = Make("a", 4.0f);
  RZ::AddToDrawList(p, 0);
  RZ::SortDrawList(0);
  // A lone item gets the middle key. The sort must therefore use a wider range than 4 to 4, for
  // which DepthSortKey would give 0.
  EXPECT_NEAR(p->m_SortKey, 32767, 1);
  // The key is the depth's place in the range, scaled to 65535 and cut off: 0.5 in 0 to 1 gives
  // 32767.5, so 32767. Depths outside are clamped, -5 to 0 and 9 to 65535. An empty or infinite
  // range gives 0, and so does a depth that is NaN or infinite.
  struct KeyCase {
    float depth, lo, hi;
    uint16_t key;
  } keys[] = {
      {0.0f, 0.0f, 1.0f, 0},          {1.0f, 0.0f, 1.0f, 65535}, {0.5f, 0.0f, 1.0f, 32767},
      {-5.0f, 0.0f, 1.0f, 0},         {9.0f, 0.0f, 1.0f, 65535}, {1.0f, 1.0f, 1.0f, 0},
      {std::nanf(""), 0.0f, 1.0f, 0}, {INFINITY, 0.0f, 1.0f, 0}, {1.0f, -INFINITY, INFINITY, 0},
      {2e38f, -3e38f, 3e38f, 0},  // the range overflows to infinity
  };
  for (const KeyCase& k : keys) EXPECT_EQ(RZ::DepthSortKey(k.depth, k.lo, k.hi), k.key) << k.depth << " in " << k.lo;
}

TEST_F(DrawListTest, EachMembershipHoldsOneReferenceForOneFrame) {
  Probe* p = new Probe("p", 1.0f);
  RZ::AddToDrawList(p, 0);
  RZ::AddToDrawList(p, 3);  // already listed: nothing
  // One reference from new and one from list 0; the refused second add must not take a third.
  EXPECT_EQ(p->RefCount(), 2);
  p->Release();  // the maker lets go; the list keeps it alive until drawn
  EXPECT_EQ(g_Deleted, 0);
  RZ::RenderDrawLists(0);
  EXPECT_EQ(g_Drawn, std::vector<std::string>{"p@0"});
  EXPECT_EQ(g_Deleted, 1);

  Probe* q = Make("q", 1.0f);
  RZ::AddToDrawList(q, 9);  // outside 0..4: list 0
  EXPECT_EQ(RZ::GetDrawList(0).head, q);
  RZ::RemoveFromDrawLists(q);
  EXPECT_FALSE(q->IsListed());
  // Removal hands back the list's reference and leaves only the maker's.
  EXPECT_EQ(q->RefCount(), 1);
  RZ::AddToDrawList(nullptr, 0);
  RZ::RenderDrawLists(0);
  // The null add and the removed q leave nothing to draw, so the log still holds only the earlier
  // draw of p.
  EXPECT_EQ(g_Drawn.size(), 1u);
}

// Kept outside the class because it is read after the object is gone.
bool g_DeletingSeen = false;

class Watched : public RZ::CDrawable {
 public:
  float GetDepth() override { return 1.0f; }
  void Draw() override {}

 protected:
  ~Watched() override { g_DeletingSeen = RZ::IsDeletingDrawable(); }
};

TEST_F(DrawListTest, AReleaseThatGoesTooFarTakesTheDyingDrawableOutOfItsList) {
  Probe* before = Make("before", 1.0f);
  auto* w = new Watched;
  Probe* after = Make("after", 2.0f);
  RZ::AddToDrawList(before, 0);
  RZ::AddToDrawList(w, 0);
  RZ::AddToDrawList(after, 0);
  g_DeletingSeen = false;
  w->Release();
  // The count goes from 2, the maker's and the list's, to 0. The destruction must unlink the
  // drawable from between its neighbours, or the run below would follow a pointer into freed
  // memory.
  w->Release();  // one more than it was given: deleted while listed
  EXPECT_TRUE(g_DeletingSeen);
  EXPECT_FALSE(RZ::IsDeletingDrawable());
  RZ::RenderDrawLists(0);
  EXPECT_EQ(g_Drawn, (std::vector<std::string>{"before@0", "after@0"}));
}

TEST_F(DrawListTest, RunningTheListsTwiceDrawsEachDrawableOnce) {
  RZ::AddToDrawList(Make("a", 1.0f), 0);
  RZ::AddToDrawList(Make("b", 1.0f), 4);
  RZ::RenderDrawLists(0);
  // The first run emptied the lists, so this one adds nothing to the log.
  RZ::RenderDrawLists(0);
  EXPECT_EQ(g_Drawn, (std::vector<std::string>{"a@0", "b@4"}));
  RZ::AddToDrawList(Make("c", 1.0f), 1);
  RZ::RenderDrawLists(0);
  EXPECT_EQ(g_Drawn.back(), "c@1");
}

TEST_F(DrawListTest, OutlinedObjectsMoveToList2) {
  // List 0: drawn only in list 2. List 1: drawn there, and again in list 2 while somebody else
  // holds it.
  Probe* opaque = Make("opaque", 2.0f, RZ::kObjectFlagOutlined);
  Probe* plain = Make("plain", 1.0f);
  Probe* animated = Make("animated", 3.0f, RZ::kObjectFlagOutlined);
  Probe* lonely = new Probe("lonely", 4.0f, RZ::kObjectFlagOutlined);
  RZ::AddToDrawList(opaque, 0);
  RZ::AddToDrawList(plain, 0);
  RZ::AddToDrawList(animated, 1);
  RZ::AddToDrawList(lonely, 1);
  // After its draw in list 1 nobody else holds this probe, so it is deleted there instead of
  // moving on; animated, which the fixture also holds, is drawn a second time.
  lonely->Release();  // held by the list alone
  RZ::RenderDrawLists(0);
  EXPECT_EQ(g_Drawn, (std::vector<std::string>{"plain@0", "animated@1", "lonely@1", "opaque@2", "animated@2"}));
  EXPECT_EQ(opaque->RefCount(), 1);
  EXPECT_EQ(animated->RefCount(), 1);
  // The mark of the move must be gone after the frame, ready for the next one.
  EXPECT_EQ(animated->m_Flags & RZ::CDrawable::kMoved, 0);
  EXPECT_EQ(g_Deleted, 1);
}

TEST_F(DrawListTest, AReceiverAddedWhileList1DrawsIsDrawnTheSameFrame) {
  Probe* receiver = Make("receiver", 1.0f);
  Probe* mover = Make("mover", 1.0f);
  mover->other = receiver;
  // List 3 comes after list 1 in the same run, so the receiver is still drawn in this frame.
  mover->onDraw = [](Probe* self) { RZ::AddToDrawList(self->other, 3); };
  RZ::AddToDrawList(mover, 1);
  struct Shadows final : RZ::CNullObjectServices {
    // Must run once list 3 is current but before its receivers are drawn, when the log holds only
    // the mover.
    void DrawShadows() override { before3 = RZ::CurrentDrawList() == 3 && g_Drawn.size() == 1; }
    bool before3 = false;
  } objects;
  RZ::SetObjectServices(&objects);
  RZ::RenderDrawLists(0);
  EXPECT_EQ(g_Drawn, (std::vector<std::string>{"mover@1", "receiver@r3"}));
  EXPECT_TRUE(objects.before3);
}

TEST_F(DrawListTest, List1HandsObjectsToThePosingWorkerWhenItRuns) {
  struct Worker final : RZ::CNullObjectServices {
    bool IsAnimWorkerRunning() override { return true; }
    void ClearAnimBatches() override { log.push_back("clear"); }
    void AddToAnimBatch(RZ::CDrawable* d) override {
      log.push_back(RZ::IsDrawingAnimatedList() ? "add" : "add outside list 1");
      d->AddRef();  // the batch's own reference, dropped when the batch is drawn
      d->Release();
    }
    void FlushAnimBatches() override { log.push_back("flush"); }
    std::vector<std::string> log;
  } objects;
  RZ::SetObjectServices(&objects);
  RZ::AddToDrawList(Make("x", 1.0f), 1);
  RZ::AddToDrawList(Make("y", 2.0f), 1);
  RZ::RenderDrawLists(0);
  // Clearing comes before the first add and flushing after the last. The objects go to the batch
  // instead of being drawn, so g_Drawn stays empty.
  EXPECT_EQ(objects.log, (std::vector<std::string>{"clear", "add", "add", "flush"}));
  EXPECT_TRUE(g_Drawn.empty());
  EXPECT_FALSE(RZ::IsDrawingAnimatedList());
}

TEST(DepthBuckets, LargestKeysInBucketZeroAndGrowthKeepsItems) {
  // Frees storage an earlier test may have left, so that the capacity checked below comes from
  // this test's own growth.
  RZ::FreeDepthBuckets();
  RZ::ResetDepthBuckets();
  int items[1025];
  // Keys run from 0 to 1024, so the last item belongs alone at the largest end, bucket 0, and the
  // first in bucket 1023. The test compares only the items' addresses.
  for (int i = 0; i < 1025; ++i) RZ::AddToDepthBuckets(&items[i], static_cast<float>(i));
  EXPECT_EQ(RZ::DepthItemCount(), 1025);
  EXPECT_EQ(RZ::DepthItemCapacity(), 1536);
  RZ::FillDepthBuckets();
  ASSERT_NE(RZ::DepthBucketHead(0), nullptr);
  EXPECT_EQ(RZ::DepthBucketHead(0)->item, &items[1024]);
  ASSERT_NE(RZ::DepthBucketHead(1023), nullptr);
  EXPECT_EQ(RZ::DepthBucketHead(1023)->item, &items[0]);
  // Walks each chain to show that growing the storage neither lost an item nor linked one twice.
  int seen = 0;
  for (int b = 0; b < RZ::kDepthBucketCount; ++b) {
    for (const RZ::CDepthItem* it = RZ::DepthBucketHead(b); it != nullptr; it = it->next) ++seen;
  }
  EXPECT_EQ(seen, 1025);

  RZ::ResetDepthBuckets();
  // A reset empties the buckets but keeps the storage; only FreeDepthBuckets gives it back.
  EXPECT_EQ(RZ::DepthItemCapacity(), 1536);  // reused from frame to frame
  EXPECT_EQ(RZ::DepthBucketHead(0), nullptr);
  RZ::FreeDepthBuckets();
}

TEST(DepthBuckets, SingleItemEqualKeysAndNaNShareTheLastBucket) {
  // Buckets run against the key: 1 in 0 to 1 gives 0, 0 gives 1023, and 0.5 gives 511.5, cut to
  // 511. Where no place can be worked out, as with a NaN key or an empty, reversed or overflowing
  // range, the item goes to bucket 1023.
  struct Case {
    float key, smallest, largest;
    int bucket;
  } cases[] = {
      {5.0f, 5.0f, 5.0f, 1023},           // one item or equal keys
      {std::nanf(""), 0.0f, 1.0f, 1023},  // a NaN key
      {0.0f, 0.0f, 1.0f, 1023},          {1.0f, 0.0f, 1.0f, 0},
      {0.5f, 0.0f, 1.0f, 511},           {0.0f, 3e38f, -3e38f, 1023},  // nothing added yet
      {1.0f, -3e38f, 3e38f, 1023},                                     // the range overflows
  };
  for (const Case& c : cases) EXPECT_EQ(RZ::DepthBucketOf(c.key, c.smallest, c.largest), c.bucket) << c.key;

  RZ::ResetDepthBuckets();
  int a = 0, b = 0;
  RZ::AddToDepthBuckets(&a, std::nanf(""));
  RZ::AddToDepthBuckets(&b, 2.0f);
  RZ::FillDepthBuckets();
  const RZ::CDepthItem* head = RZ::DepthBucketHead(1023);
  ASSERT_NE(head, nullptr);
  ASSERT_NE(head->next, nullptr);
  // Both items sit in one chain that ends properly after the second.
  EXPECT_EQ(head->next->next, nullptr);
  RZ::FreeDepthBuckets();
}

}  // namespace
