// The posing batches and the worker: how list 1 fills the halves, that two threads pose exactly
// what one thread poses over a scripted minute, objects drawn unbatched when the slots run out,
// stopping a sleeping worker, and many frames of objects coming and going without growth.
#include "engine/objects/anim_batch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "engine/objects/anim_controller.h"
#include "engine/objects/list_node.h"
#include "engine/render/object_services.h"
#include "object_fixture.h"

namespace {

using objtest::AnimationPtr;
using objtest::NewObject;
using objtest::ObjectPtr;
using RZ::Object;

// Shared by the mesh, both animations and RecordPose, which hashes this many matrices per draw;
// the three have to agree.
constexpr int kBones = 30;

// List 1 hands its objects to the batches while the worker runs; a test may watch the batches
// as they are flushed.
class BatchServices : public RZ::CNullObjectServices {
 public:
  bool IsAnimWorkerRunning() override { return RZ::IsAnimWorkerRunning(); }
  void ClearAnimBatches() override { RZ::ClearAnimBatches(); }
  void AddToAnimBatch(RZ::CDrawable* d) override { RZ::AddToAnimBatch(static_cast<Object*>(d)); }
  // The sizes are read before the real flush, while the batches are still filled. Each pair holds
  // the main thread's half first and the worker's half second.
  void FlushAnimBatches() override {
    if (watch) {
      for (int b = 0; b < RZ::testing::BatchCount(); ++b) {
        halves.emplace_back(RZ::testing::BatchHalfSize(b, false), RZ::testing::BatchHalfSize(b, true));
      }
    }
    RZ::FlushAnimBatches();
  }
  bool watch = false;
  // Grows with each watched flush and is not cleared, so a test that watches several frames sees
  // their batches one after another.
  std::vector<std::pair<int, int>> halves;
};

class BatchTest : public objtest::ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    RZ::SetObjectServices(&m_Services);
    m_Mesh = objtest::MakeSkinnedMesh("walker", kBones, 5001);
    m_Walk = objtest::SyntheticAnimation(kBones, 24, 31);
    m_Run = objtest::SyntheticAnimation(kBones, 16, 32);
  }
  // The worker stops first, so it cannot be posing characters while they are released. The
  // services pointer is cleared because m_Services dies with the fixture, and the characters go
  // before the base class takes down what they were built on.
  void TearDown() override {
    RZ::StopAnimWorker();
    RZ::testing::ForceAnimWorker(-1);
    RZ::SetObjectServices(nullptr);
    m_Characters.clear();
    ObjectTest::TearDown();
  }
  // The forced choice is set while no worker runs, so that the start that follows obeys it.
  // TearDown puts back -1, which is neither of the two forced values.
  void StartWorker(bool on) {
    RZ::StopAnimWorker();
    RZ::testing::ForceAnimWorker(on ? 1 : 0);
    RZ::StartAnimWorker();
    ASSERT_EQ(RZ::IsAnimWorkerRunning(), on);
  }
  // n shadow-casting characters in a row before the camera.
  void MakeCharacters(int n) {
    // Each character gets its own depth, turn, start time and one of two animations, so that no
    // two share a pose and list 1 has a definite near-to-far order. Character 3, for example,
    // stands at x -2.5 and y 4.3 and plays the run from time 111.
    m_Characters.clear();
    for (int i = 0; i < n; ++i) {
      ObjectPtr o = NewObject();
      o->SetMesh(m_Mesh.Get());
      o->SetCastsShadow(true);
      o->SetPosition(CVector3(-4.0f + 0.5f * static_cast<float>(i), 4.0f + 0.1f * static_cast<float>(i), 0.0f),
                     0.3f * static_cast<float>(i), 1.0f);
      o->GetAnimController()->Play(i % 2 == 0 ? m_Walk.get() : m_Run.get());
      o->GetAnimController()->SetTime(37 * i);
      m_Characters.push_back(std::move(o));
    }
  }
  void SubmitAll() {
    for (ObjectPtr& o : m_Characters) o->Submit(true);
  }
  BatchServices m_Services;
  RZ::TRef<RZ::CMeshRecord> m_Mesh;
  AnimationPtr m_Walk;
  AnimationPtr m_Run;
  std::vector<ObjectPtr> m_Characters;
};

TEST_F(BatchTest, SeventeenObjectsFillTwoBatchesOfEightAndEightThenOne) {
  StartWorker(true);
  MakeCharacters(17);
  m_Services.watch = true;
  SubmitAll();
  RZ::RenderDrawLists(0);
  const auto& halves = m_Services.halves;
  // A batch holds sixteen objects, eight in each half, so the seventeenth opens a second batch and
  // lands in its first half, leaving the other half empty.
  ASSERT_EQ(halves.size(), 2u);
  EXPECT_EQ(halves[0], std::make_pair(8, 8));
  EXPECT_EQ(halves[1], std::make_pair(1, 0));
  EXPECT_EQ(RZ::testing::MeshDrawCounts().draws, 17);
  for (ObjectPtr& o : m_Characters) {
    // The one reference left is that of m_Characters. The posed flag only covers the time from the
    // batch to the draw and is gone afterwards, while the pose-applied state stays; the bone
    // buffer has been handed back too.
    EXPECT_EQ(o->RefCount(), 1) << "the batch let go of every object";
    EXPECT_FALSE(o->HasFlag(RZ::kObjPosed));
    EXPECT_NE(o->m_State & RZ::kStatePoseApplied, 0u);
    EXPECT_EQ(o->FindAnimController()->m_BoneBuffer, nullptr);
  }
}

TEST_F(BatchTest, ALoneObjectIsPosedOnTheMainThreadWithoutWakingTheWorker) {
  StartWorker(true);
  MakeCharacters(2);
  objtest::FrameClock clock;
  clock.Step(16);
  m_Services.watch = true;
  m_Characters[0]->Submit(true);
  EXPECT_FALSE(RZ::testing::IsWorkerWatching()) << "one list-1 object needs no worker";
  RZ::RenderDrawLists(0);
  ASSERT_EQ(m_Services.halves.size(), 1u);
  EXPECT_EQ(m_Services.halves[0], std::make_pair(1, 0));
  EXPECT_NE(m_Characters[0]->m_State & RZ::kStatePoseApplied, 0u);
  // Shadow slots taken in the first frame are given back before the characters are submitted
  // again.
  RZ::ResetDynamicShadows();
  clock.Step(16);
  SubmitAll();
  EXPECT_TRUE(RZ::testing::IsWorkerWatching()) << "from the second one on it is woken";
  RZ::RenderDrawLists(0);
  EXPECT_FALSE(RZ::testing::IsWorkerWatching()) << "and stops watching after list 1";
}

TEST_F(BatchTest, WithEveryShadowSlotTakenFurtherObjectsAreDrawnUnbatched) {
  RZ::ReleaseShadows();
  // The slot count has to be set between the release and the new InitShadows, which is where it
  // takes effect. Putting -1 back afterwards keeps the override from reaching later set-ups.
  RZ::testing::SetDynamicShadowSlotCount(3);
  RZ::InitShadows();
  RZ::testing::SetDynamicShadowSlotCount(-1);
  StartWorker(true);
  MakeCharacters(5);
  m_Services.watch = true;
  SubmitAll();
  RZ::RenderDrawLists(0);
  const auto& halves = m_Services.halves;
  ASSERT_EQ(halves.size(), 1u);
  // Three slots admit three of the five objects, and dealing them out in turn gives two to the
  // first half and one to the second. The remaining two are missing from the batch but not from
  // the draw count.
  EXPECT_EQ(halves[0], std::make_pair(2, 1));
  EXPECT_EQ(RZ::testing::MeshDrawCounts().draws, 5) << "the two without a slot were drawn at once";
  for (ObjectPtr& o : m_Characters) EXPECT_NE(o->m_State & RZ::kStatePoseApplied, 0u);
}

TEST_F(BatchTest, WithoutTheWorkerListOneDrawsEachObjectItself) {
  StartWorker(false);
  MakeCharacters(4);
  SubmitAll();
  RZ::RenderDrawLists(0);
  EXPECT_EQ(RZ::testing::MeshDrawCounts().draws, 4);
  // No batch is ever opened in this mode, yet the poses are applied all the same, by the draw
  // itself.
  EXPECT_EQ(RZ::testing::BatchCount(), 0);
  for (ObjectPtr& o : m_Characters) EXPECT_NE(o->m_State & RZ::kStatePoseApplied, 0u);
}

// An object that notes the thread it dies on.
class WatchedObject : public Object {
 public:
  explicit WatchedObject(std::thread::id* diedOn) : m_DiedOn(diedOn) {}
  // The id is written through a pointer, so the variable it points to must outlive the object.
  ~WatchedObject() override { *m_DiedOn = std::this_thread::get_id(); }

 private:
  std::thread::id* m_DiedOn;
};

TEST_F(BatchTest, ALookEndingOnTheWorkerLeavesItsTargetsLastReleaseToTheMainThread) {
  StartWorker(true);
  MakeCharacters(2);
  // List 1 goes near to far: the farther character is the second of the batch, posed by the worker.
  m_Characters[1]->SetPosition(CVector3(0.0f, 9.0f, 0.0f), 0.0f, 1.0f);
  // A default id stands for no thread, so the final comparison also fails if the target is never
  // destroyed.
  std::thread::id diedOn;
  Object* target = new WatchedObject(&diedOn);
  target->SetMesh(m_Mesh.Get());
  objtest::FrameClock clock;
  clock.Step(16);
  // The look lasts 10 and the clock moves 16 a frame, so it is still on at the first pose and over
  // at the second. The look takes its own reference to the target, which is why the test can
  // release its own right after.
  m_Characters[1]->GetAnimController()->SetLookTarget(nullptr, 10, false, target);
  target->Release();  // held by the look alone; the look ends at its second pose
  for (int frame = 0; frame < 2; ++frame) {
    SubmitAll();
    RZ::RenderDrawLists(0);
    RZ::ResetDynamicShadows();
    clock.Step(16);
  }
  EXPECT_FALSE(m_Characters[1]->GetAnimController()->IsLooking());
  EXPECT_EQ(diedOn, std::this_thread::get_id()) << "released on the main thread, after the batch";
}

// The pause gives the worker time to fall asleep, so the stop has to wake it. The limit of 500 ms
// is generous for a loaded machine but still catches a stop that waits out a long sleep.
TEST_F(BatchTest, StoppingASleepingWorkerEndsItAtOnce) {
  StartWorker(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  const auto start = std::chrono::steady_clock::now();
  RZ::StopAnimWorker();
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_FALSE(RZ::IsAnimWorkerRunning());
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(took).count(), 500);
}

// FNV-1a over the skinning matrices each character is drawn with, per character serial.
struct PoseLog {
  // Ordered by serial, so the hashes come out in a fixed order and two runs can be compared
  // position by position without their serials.
  std::map<int32_t, uint64_t> hashes;
  int batchedDraws = 0;  // drawn with the pose of a batch (posed before the draw)
};
// Set only while ScriptedMinute runs; RecordPose ignores draws when it is null.
PoseLog* g_Log = nullptr;

void RecordPose(RZ::CMeshRecord*, void*) {
  Object* o = RZ::GetCurrentObject();
  if (o == nullptr || g_Log == nullptr) return;
  const RZ::CMatrix43* m = RZ::GetCurrentBoneMatrices();
  if (o->HasFlag(RZ::kObjPosed)) ++g_Log->batchedDraws;
  uint64_t& h = g_Log->hashes[o->m_Serial];
  // A new map entry starts at 0, which marks the character's first draw. Later draws continue from
  // the stored hash, so one differing byte in one frame changes the final value for the whole
  // minute.
  if (h == 0) h = 1469598103934665603ull;
  const auto* bytes = reinterpret_cast<const uint8_t*>(m);
  for (size_t i = 0; i < sizeof(RZ::CMatrix43) * kBones; ++i) h = (h ^ bytes[i]) * 1099511628211ull;
  h ^= static_cast<uint64_t>(o->m_State & RZ::kStatePoseApplied);
}

// One minute at 60 frames a second: walking, cross-fades every two seconds, a layered upper
// body on one character, feet on the ground for another, and two characters looking at their
// neighbours now and then.
std::vector<uint64_t> ScriptedMinute(std::vector<ObjectPtr>& characters, RZ::CAnimation* walk, RZ::CAnimation* run,
                                     int* batchedDraws) {
  objtest::FrameClock clock;
  PoseLog log;
  g_Log = &log;
  RZ::testing::SetMeshDrawObserver(RecordPose, nullptr);
  // Never submitted, so it is not drawn and adds no hash of its own; it only serves as the
  // attachment of character 3.
  ObjectPtr ground = NewObject();
  characters[3]->GetAnimController()->SetAttachment(ground.get());
  RZ::CAnimController* layer = characters[5]->GetAnimController()->GetSecondLayer();
  characters[5]->GetAnimController()->SetMaskIndex(2);
  layer->SetMaskIndex(1);
  layer->Play(run);
  for (int frame = 0; frame < 3600; ++frame) {
    for (size_t i = 0; i < characters.size(); ++i) {
      RZ::CAnimController* c = characters[i]->GetAnimController();
      // The offset of 7 frames per character spreads the switches out: character 0 changes at
      // frames 0, 120 and so on, character 1 at 113, 233 and so on. Times also advance by 16, 17
      // or 18 a frame, so the characters drift apart.
      if ((frame + static_cast<int>(i) * 7) % 120 == 0) c->Play(c->GetAnimation() == walk ? run : walk);
      c->SetTime(c->Time() + 16 + static_cast<int32_t>(i % 3));
    }
    layer->SetTime(layer->Time() + 16);
    if (frame % 300 == 0) {
      SeedRandom(static_cast<uint32_t>(frame) + 1);  // the same looks in both runs
      characters[7]->GetAnimController()->SetLookTarget(nullptr, 2500, frame % 600 == 0, characters[8].get());
      const CVector3 point(1.0f, -6.0f, 1.7f);
      characters[10]->GetAnimController()->SetLookTarget(&point, 1200, false, nullptr);
    }
    for (ObjectPtr& o : characters) o->Submit(true);
    RZ::RenderDrawLists(0);
    RZ::ResetDynamicShadows();
    clock.Step(16);
    // The clock has moved 31 * 16 = 496 by now, well within both looks of 2500 and 1200. This
    // makes sure the comparison covers poses with a look in them.
    if (frame == 30) {
      EXPECT_TRUE(characters[7]->GetAnimController()->IsLooking());
      EXPECT_GT(characters[10]->GetAnimController()->LookAt().weight, 0.5f);
    }
  }
  // Undo what ties the characters to other objects: the attachment goes before ground does, and
  // the look at character 8 is ended. Its target may still be waiting for release on the main
  // thread, so the ended targets are let go here.
  characters[3]->GetAnimController()->SetAttachment(nullptr);
  characters[7]->GetAnimController()->SetLookTarget(nullptr, 0, false, nullptr);
  RZ::ReleaseEndedLookTargets();
  // The observer and g_Log are cleared before log goes out of scope, since both lead to it.
  RZ::testing::SetMeshDrawObserver(nullptr, nullptr);
  g_Log = nullptr;
  *batchedDraws = log.batchedDraws;
  std::vector<uint64_t> out;
  for (const auto& [serial, hash] : log.hashes) out.push_back(hash);
  return out;
}

TEST_F(BatchTest, TwoThreadsPoseAScriptedMinuteByteForByteAsOneThreadDoes) {
  StartWorker(false);
  MakeCharacters(16);
  int batched = 0;
  const std::vector<uint64_t> one = ScriptedMinute(m_Characters, m_Walk.get(), m_Run.get(), &batched);
  EXPECT_EQ(batched, 0);
  StartWorker(true);
  // New characters bring the animation state back to the same start as in the first run;
  // continuing with the old ones would compare two different minutes.
  MakeCharacters(16);
  const std::vector<uint64_t> two = ScriptedMinute(m_Characters, m_Walk.get(), m_Run.get(), &batched);
  EXPECT_EQ(batched, 16 * 3600) << "every draw of the second run came from a batch";
  ASSERT_EQ(one.size(), 16u);
  EXPECT_EQ(one, two);
  // The characters really moved: no two of them drew the same minute.
  for (size_t i = 1; i < one.size(); ++i) EXPECT_NE(one[i], one[0]);
}

TEST_F(BatchTest, TenThousandFramesOfObjectsComingAndGoingLeaveNothingBehind) {
  StartWorker(true);
  objtest::FrameClock clock;
  // Taken before the first object is created, so the count at the end can be compared with it
  // whatever else is alive.
  const int liveBefore = RZ::testing::LiveObjectCount();
  std::vector<Object*> alive;
  int blocksAfterWarmUp = -1;
  for (int frame = 0; frame < 10000; ++frame) {
    if (alive.size() < 12) {
      Object* o = Object::Create();
      o->SetMesh(m_Mesh.Get());
      o->SetCastsShadow(true);
      o->SetPosition(CVector3(static_cast<float>(frame % 9) - 4.0f, 5.0f, 0.0f), 0.0f, 1.0f);
      o->GetAnimController()->Play(frame % 2 == 0 ? m_Walk.get() : m_Run.get());
      if (frame % 5 == 0 && !alive.empty()) {
        const CVector3 at(0.0f, -3.0f, 1.5f);
        o->GetAnimController()->SetLookTarget(frame % 10 == 0 ? &at : nullptr, 300, false, alive.back());
      }
      alive.push_back(o);
    }
    for (Object* o : alive) {
      o->GetAnimController()->SetTime(o->GetAnimController()->Time() + 16);
      o->Submit(true);
    }
    // One object goes every frame, whatever it still does (looks, lists).
    Object* gone = alive[static_cast<size_t>(frame * 7) % alive.size()];
    alive.erase(alive.begin() + static_cast<std::ptrdiff_t>(static_cast<size_t>(frame * 7) % alive.size()));
    // The object was submitted just above and is released before the lists are drawn, so the lists
    // must cope with an entry whose owner has already let go.
    gone->Release();
    RZ::RenderDrawLists(0);
    RZ::ResetDynamicShadows();
    RZ::UpdateAnimatedObjects();
    clock.Step(16);
    // The pool may grow during the first 101 frames; from then on the block count must stay the
    // same to the end.
    if (frame == 100) blocksAfterWarmUp = RZ::testing::ListNodeBlockCount();
  }
  EXPECT_EQ(RZ::testing::ListNodeBlockCount(), blocksAfterWarmUp) << "the node pool did not grow";
  for (Object* o : alive) {
    o->GetAnimController()->SetLookTarget(nullptr, 0, false, nullptr);
  }
  for (Object* o : alive) o->Release();
  RZ::ReleaseEndedLookTargets();
  EXPECT_EQ(RZ::testing::LiveObjectCount(), liveBefore);
  // The single references left are the fixture's own, so the objects gave back theirs to the mesh
  // and the animation.
  EXPECT_EQ(m_Mesh->GetRefCount(), 1);
  EXPECT_EQ(m_Walk->GetRefCount(), 1);
}

}  // namespace
