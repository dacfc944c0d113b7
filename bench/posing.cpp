/*
 * Times skeletal posing: sixteen characters submitted and drawn through the draw lists with the
 * animation worker forced on or off, and one character posed by direct calls. Scene builds the
 * shared mesh, two synthetic animations and the characters. In the group benchmark each frame runs
 * Prepare, which advances and submits, then Draw, which is the measured part. BatchServices
 * forwards the batch calls to the real functions, so it is installed before the scene exists and
 * removed after it is gone.
 */
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/anim_batch.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/animation.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/objects/shadows.h"
#include "engine/objects/skeleton.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/object_services.h"
#include "tests/fixtures/anm_writer.h"

namespace {

constexpr int kCharacters = 16;
constexpr int kBones = 30;

class BatchServices : public RZ::CNullObjectServices {
 public:
  bool IsAnimWorkerRunning() override { return RZ::IsAnimWorkerRunning(); }
  void ClearAnimBatches() override { RZ::ClearAnimBatches(); }
  // The downcast holds because the drawables submitted here are created by RZ::Object::Create.
  void AddToAnimBatch(RZ::CDrawable* d) override { RZ::AddToAnimBatch(static_cast<RZ::Object*>(d)); }
  void FlushAnimBatches() override { RZ::FlushAnimBatches(); }
};

RZ::CAnimation* Parse(const qimtest::AnmFile& file) {
  const qimtest::AnmImage image = qimtest::WriteAnm(file);
  return RZ::ParseAnimation(reinterpret_cast<const uint8_t*>(image.bytes.data()), image.bytes.size(), "bench");
}

struct Scene {
  RZ::TRef<RZ::CMeshRecord> mesh;
  RZ::CAnimation* walk = nullptr;
  RZ::CAnimation* run = nullptr;
  std::vector<RZ::Object*> characters;

  explicit Scene(bool looking = false) {
    std::vector<RZ::CBoneRecord> bones(kBones);
    for (int i = 0; i < kBones; ++i) {
      // Makes one unbranched chain: bone 0 gets parent -1, and each later bone hangs from the one
      // before it.
      bones[static_cast<size_t>(i)].parent = i - 1;
      bones[static_cast<size_t>(i)].matrix.SetTranslation(CVector3(0.0f, 0.0f, 0.1f * static_cast<float>(i)));
    }
    mesh = RZ::CMeshRecord::Create("bench_walker");
    mesh->m_Skeleton = RZ::CSkeleton::Get(90001, bones);
    mesh->m_Flags |= RZ::kMeshHasSkeleton | RZ::kMeshLoaded;
    mesh->m_Bounds.SetMinMax(CVector3(-0.4f, -0.4f, 0.0f), CVector3(0.4f, 0.4f, 1.8f));
    walk = Parse(qimtest::SyntheticAnm(kBones, 40, 11));
    run = Parse(qimtest::SyntheticAnm(kBones, 24, 12));
    RZ::GetCamera().SetLookAt(CVector3(0.0f, -10.0f, 1.0f), CVector3(0.0f, 0.0f, 1.0f), 0.0f);
    for (int i = 0; i < kCharacters; ++i) {
      RZ::Object* o = RZ::Object::Create();
      o->SetMesh(mesh.Get());
      o->SetCastsShadow(true);
      o->SetPosition(CVector3(-4.0f + 0.5f * static_cast<float>(i), 4.0f, 0.0f), 0.2f * static_cast<float>(i), 1.0f);
      o->GetAnimController()->Play(i % 2 == 0 ? walk : run);
      // Staggers the start times, from 0 for the first character to 615 for the last, so they do
      // not share one pose.
      o->GetAnimController()->SetTime(41 * i);
      characters.push_back(o);
    }
    // Each character looks at the next one (the look-at turns body, neck and head every pose).
    if (looking) {
      for (int i = 0; i < kCharacters; ++i) {
        characters[static_cast<size_t>(i)]->GetAnimController()->SetLookTarget(
            nullptr, 1 << 30, i % 2 == 0, characters[static_cast<size_t>((i + 1) % kCharacters)]);
      }
    }
    RZ::CAnimController* layered = characters[5]->GetAnimController();
    layered->SetMaskIndex(2);
    layered->GetSecondLayer()->SetMaskIndex(1);
    layered->GetSecondLayer()->Play(run);
  }
  ~Scene() {
    // Look targets can form a ring, with the last character looking at the first, so all are
    // cleared before any character is released. The animations go last, after the characters
    // playing them.
    for (RZ::Object* o : characters) o->GetAnimController()->SetLookTarget(nullptr, 0, false, nullptr);
    for (RZ::Object* o : characters) o->Release();
    walk->Release();
    run->Release();
  }

  // The frame's game side: times advanced, animations switched now and then, objects submitted.
  void Prepare(int frame) {
    for (size_t i = 0; i < characters.size(); ++i) {
      RZ::CAnimController* c = characters[i]->GetAnimController();
      // Each character switches every 120 frames, offset by 7 per index: character 0 at frame 120,
      // character 1 at 113. The offsets differ for all sixteen, so no two switch in the same
      // frame.
      if ((frame + static_cast<int>(i) * 7) % 120 == 0) c->Play(c->GetAnimation() == walk ? run : walk);
      c->SetTime(c->Time() + 16);
      characters[i]->Submit(true);
    }
  }
  // The frame's draw lists: list 1 poses (and draws) every character.
  static void Draw() {
    RZ::RenderDrawLists(0);
    RZ::ResetDynamicShadows();
  }
};

void BM_PoseSixteenCharacters(benchmark::State& state) {
  const bool twoThreads = state.range(0) != 0;
  const bool looking = state.range(1) != 0;
  BatchServices services;
  RZ::SetObjectServices(&services);
  RZ::InitShadows();
  // The worker choice is forced before the start call, and reset with -1 only after the worker is
  // stopped.
  RZ::testing::ForceAnimWorker(twoThreads ? 1 : 0);
  RZ::StartAnimWorker();
  {
    Scene scene(looking);
    int frame = 0;
    // Runs 60 untimed frames first, so first-use costs stay out of the results; the frame count
    // carries on into the timed loop.
    for (int i = 0; i < 60; ++i) {
      scene.Prepare(frame++);
      Scene::Draw();
    }
    for (auto _ : state) {
      scene.Prepare(frame++);
      const auto start = std::chrono::steady_clock::now();
      Scene::Draw();
      // Reports only the time of Draw, leaving Prepare out, which is why the registration asks for
      // manual time.
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  RZ::StopAnimWorker();
  RZ::testing::ForceAnimWorker(-1);
  RZ::ReleaseShadows();
  RZ::SetObjectServices(nullptr);
  state.SetLabel(std::string(twoThreads ? "two threads" : "one thread") + (looking ? ", looking" : ""));
}
BENCHMARK(BM_PoseSixteenCharacters)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime();

// One 30-bone pose with and without a cross-fade, on the calling thread.
void BM_PoseOneCharacter(benchmark::State& state) {
  Scene scene;
  RZ::CAnimController* c = scene.characters[0]->GetAnimController();
  std::vector<RZ::CMatrix43> out(RZ::kPoseMatrixCount);
  int32_t t = 0;
  for (auto _ : state) {
    // Starts a new blend whenever none is running, so each pose timed in this mode is a
    // cross-fade.
    if (state.range(0) != 0 && !c->IsBlending()) c->StartBlend(1e9f, -1, nullptr);
    c->SetTime(t += 16);
    benchmark::DoNotOptimize(c->Pose(out.data()));
  }
  state.SetLabel(state.range(0) != 0 ? "cross-fading" : "plain");
}
BENCHMARK(BM_PoseOneCharacter)->Arg(0)->Arg(1);

}  // namespace
