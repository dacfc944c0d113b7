// Animation benchmarks over a synthetic 30-bone, 300-frame character animation.
//   LoadCold: the file read from disk (file-data cache cleared), parsed and entered in the cache.
//   LoadWarm: a cache hit (the same name again): one lookup under the animation lock.
//   Parse / PrepareKeys: parsing the image in memory; making the part pose-ready (Euler angles to
//   packed quaternions, 9,000 keys).
//   Pose: one pose of all 30 bones between two frames (unpack, slerp, quaternion to matrix,
//   translation interpolation), the goal being under 2 us; PoseExactFrame: on a frame.
//   GlmPose: the same keys unpacked the same way, slerped and turned into matrices with glm.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/foundation/file_cache.h"
#include "engine/objects/animation.h"
#include "engine/objects/animation_cache.h"
#include "tests/fixtures/anm_writer.h"
#include "tests/support/temp_dir.h"

#ifdef QIM_BENCH_GLM
#include <glm/gtc/quaternion.hpp>
#include <glm/mat3x3.hpp>
#endif

namespace {

constexpr int kBones = 30;
constexpr int kFrames = 300;

const std::string& FileBytes() {
  static const std::string bytes = qimtest::WriteAnm(qimtest::SyntheticAnm(kBones, kFrames)).bytes;
  return bytes;
}

// A folder holding Data/Animations/walk.anm, with the animation folder pointed at it.
struct AnimationFolder {
  qimtest::TempDir dir;
  AnimationFolder() {
    dir.WriteFile("Data/Animations/walk.anm", FileBytes());
    RZ::testing::SetAnimationFolder((dir.path() + "/Data/Animations").c_str());
  }
};
AnimationFolder& Folder() {
  static AnimationFolder folder;
  return folder;
}

struct Prepared {
  RZ::CAnimation* animation = nullptr;
  RZ::CAnimPart* part = nullptr;
  Prepared() {
    animation = RZ::ParseAnimation(reinterpret_cast<const uint8_t*>(FileBytes().data()), FileBytes().size(), "walk");
    part = animation->GetPart(0);
    part->PrepareKeys();
  }
};
Prepared& Walk() {
  static Prepared prepared;
  return prepared;
}

void LoadCold(benchmark::State& state) {
  Folder();
  RZ::ShutdownAnimations();
  for (auto _ : state) {
    RZ::CAnimation* a = RZ::LoadAnimation("walk.anm");
    benchmark::DoNotOptimize(a);
    state.PauseTiming();
    a->Release();
    RZ::ShutdownAnimations();  // empties the ring (the animation goes) and the file-data cache
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileBytes().size()));
}
BENCHMARK(LoadCold);

void LoadWarm(benchmark::State& state) {
  Folder();
  RZ::ShutdownAnimations();
  RZ::CAnimation* held = RZ::LoadAnimation("walk.anm");
  for (auto _ : state) {
    RZ::CAnimation* a = RZ::LoadAnimation("walk.anm");
    benchmark::DoNotOptimize(a);
    a->Release();
  }
  held->Release();
  RZ::ShutdownAnimations();
}
BENCHMARK(LoadWarm);

void Parse(benchmark::State& state) {
  for (auto _ : state) {
    RZ::CAnimation* a = RZ::ParseAnimation(reinterpret_cast<const uint8_t*>(FileBytes().data()), FileBytes().size());
    benchmark::DoNotOptimize(a);
    a->Release();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(FileBytes().size()));
}
BENCHMARK(Parse);

void PrepareKeys(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    RZ::CAnimation* a = RZ::ParseAnimation(reinterpret_cast<const uint8_t*>(FileBytes().data()), FileBytes().size());
    state.ResumeTiming();
    benchmark::DoNotOptimize(a->GetPart(0)->PrepareKeys());
    state.PauseTiming();
    a->Release();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBones * kFrames);
}
BENCHMARK(PrepareKeys);

void Pose(benchmark::State& state) {
  RZ::CAnimPart* part = Walk().part;
  RZ::CMatrix43 out[kBones];
  int32_t t = 0;
  for (auto _ : state) {
    t = (t + 37) % 29900;  // never on a frame: every bone is slerped
    const RZ::CFramePair pair = part->GetFramePair(t | 1);
    part->SampleFrames(pair.a, pair.b, pair.fraction, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBones);
}
BENCHMARK(Pose);

void PoseExactFrame(benchmark::State& state) {
  RZ::CAnimPart* part = Walk().part;
  RZ::CMatrix43 out[kBones];
  int a = 0;
  for (auto _ : state) {
    a = (a + 7) % kFrames;
    part->SampleFrames(a, a + 1, 0.0f, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBones);
}
BENCHMARK(PoseExactFrame);

#ifdef QIM_BENCH_GLM
void GlmPose(benchmark::State& state) {
  RZ::CAnimPart* part = Walk().part;
  const RZ::CAnimFrame* frames = part->Frames();
  RZ::CMatrix43 out[kBones];
  int32_t t = 0;
  for (auto _ : state) {
    t = (t + 37) % 29900;
    const RZ::CFramePair pair = part->GetFramePair(t | 1);
    const RZ::CAnimFrame& fa = frames[pair.a];
    const RZ::CAnimFrame& fb = frames[pair.b];
    for (int i = 0; i < kBones; ++i) {
      const RZ::CQuaternion a = fa.Rotation(static_cast<uint32_t>(i));
      const RZ::CQuaternion b = fb.Rotation(static_cast<uint32_t>(i));
      const glm::quat q = glm::slerp(glm::quat(a.w, a.x, a.y, a.z), glm::quat(b.w, b.x, b.y, b.z), pair.fraction);
      const glm::mat3 m = glm::mat3_cast(q);
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) out[i].m[r][c] = m[r][c];
      }
      const CVector3 pa = fa.Translation(static_cast<uint32_t>(i));
      const CVector3 pb = fb.Translation(static_cast<uint32_t>(i));
      out[i].m[3][0] = pa.x + (pb.x - pa.x) * pair.fraction;
      out[i].m[3][1] = pa.y + (pb.y - pa.y) * pair.fraction;
      out[i].m[3][2] = pa.z + (pb.z - pa.z) * pair.fraction;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBones);
}
BENCHMARK(GlmPose);
#endif

}  // namespace
