// Per-bone matrix work and random draws, each beside its peer.
//
// Every matrix benchmark runs over a batch of 1024 matrices per iteration (items/s is matrices
// per second), like the bones of a few characters posed in one frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <mutex>
#include <random>
#include <vector>

#include "engine/foundation/matrix.h"
#include "engine/foundation/random.h"

#if QIM_BENCH_GLM
#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/quaternion.hpp>
#endif

namespace {

constexpr int kBatch = 1024;

// Components are stored with w last, whereas the glm constructor used below takes w first.
struct Quat {
  float x, y, z, w;
};

// The fixed seed gives the same quaternions on every call, so both libraries work on identical
// input and runs can be compared.
std::vector<Quat> MakeQuats() {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> d(-1.0f, 1.0f);
  std::vector<Quat> q(kBatch);
  for (Quat& v : q) {
    v = {d(rng), d(rng), d(rng), d(rng)};
    float n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w);
    // Scaling to unit length makes each one a pure rotation: (0.3, 0, 0, 0.4) has length 0.5 and
    // becomes (0.6, 0, 0, 0.8).
    v = {v.x / n, v.y / n, v.z / n, v.w / n};
  }
  return q;
}

// Rigid placements whose translation grows with the index: entry 10 lies at (1, -2, 0.5).
std::vector<RZ::CMatrix43> MakeMatrices() {
  std::vector<Quat> q = MakeQuats();
  std::vector<RZ::CMatrix43> m(kBatch);
  for (int i = 0; i < kBatch; ++i) {
    m[i].SetRotationQuat(q[i]);
    m[i].SetTranslation(CVector3(0.1f * i, -0.2f * i, 0.05f * i));
  }
  return m;
}

void BM_Ours_Multiply(benchmark::State& state) {
  std::vector<RZ::CMatrix43> local = MakeMatrices(), world(kBatch);
  // A copy, so the parent stays fixed and shares no storage with the batch.
  RZ::CMatrix43 parent = local[7];
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) {
      // Multiply works in place, so the local matrix is copied first. Without the copy the
      // products would pile up from one iteration to the next; the copy is part of the measured
      // time.
      world[i] = local[i];
      world[i].Multiply(parent);
    }
    benchmark::DoNotOptimize(world.data());
    // Together with DoNotOptimize on the pointer, this makes the compiler treat the results as
    // read, so it cannot drop the stores.
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Ours_Multiply);

void BM_Ours_TransformPoint(benchmark::State& state) {
  std::vector<RZ::CMatrix43> m = MakeMatrices();
  std::vector<CVector3> p(kBatch, CVector3(1.0f, 2.0f, 3.0f));
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) m[i].TransformPoint(p[i]);
    benchmark::DoNotOptimize(p.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Ours_TransformPoint);

void BM_Ours_Inverse(benchmark::State& state) {
  std::vector<RZ::CMatrix43> m = MakeMatrices(), out(kBatch);
  for (auto _ : state) {
    // Results go to a separate array, so every iteration inverts the same input.
    for (int i = 0; i < kBatch; ++i) out[i].SetInverse(m[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Ours_Inverse);

void BM_Ours_FromQuaternion(benchmark::State& state) {
  std::vector<Quat> q = MakeQuats();
  std::vector<RZ::CMatrix43> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) out[i].SetRotationQuat(q[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Ours_FromQuaternion);

#if QIM_BENCH_GLM
// glm keeps column vectors; the same affine placement is a mat4 whose last row is (0, 0, 0, 1).
std::vector<glm::mat4> MakeGlmMatrices() {
  std::vector<RZ::CMatrix43> ours = MakeMatrices();
  std::vector<glm::mat4> m(kBatch);
  for (int i = 0; i < kBatch; ++i) {
    glm::mat4 g(1.0f);
    // glm indexes by column, so our row r becomes glm column r, and row 3, the translation, lands
    // in column 3. The identity start supplies the fourth components 0, 0, 0, 1.
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 3; ++c) g[r][c] = ours[i].m[r][c];
    }
    m[i] = g;
  }
  return m;
}

void BM_Glm_Multiply(benchmark::State& state) {
  std::vector<glm::mat4> local = MakeGlmMatrices(), world(kBatch);
  glm::mat4 parent = local[7];
  for (auto _ : state) {
    // With column vectors the right-hand factor applies first, so this is the counterpart of
    // local.Multiply(parent): local, then parent.
    for (int i = 0; i < kBatch; ++i) world[i] = parent * local[i];
    benchmark::DoNotOptimize(world.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Glm_Multiply);

void BM_Glm_TransformPoint(benchmark::State& state) {
  std::vector<glm::mat4> m = MakeGlmMatrices();
  std::vector<glm::vec3> p(kBatch, glm::vec3(1.0f, 2.0f, 3.0f));
  for (auto _ : state) {
    // The w of 1 lets the translation act. The result overwrites its input, so the points keep
    // moving from one iteration to the next.
    for (int i = 0; i < kBatch; ++i) p[i] = glm::vec3(m[i] * glm::vec4(p[i], 1.0f));
    benchmark::DoNotOptimize(p.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Glm_TransformPoint);

// affineInverse relies on the last row being (0, 0, 0, 1), which MakeGlmMatrices guarantees, and
// so does less work than a general 4 x 4 inverse.
void BM_Glm_AffineInverse(benchmark::State& state) {
  std::vector<glm::mat4> m = MakeGlmMatrices(), out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) out[i] = glm::affineInverse(m[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Glm_AffineInverse);

void BM_Glm_FromQuaternion(benchmark::State& state) {
  std::vector<Quat> src = MakeQuats();
  std::vector<glm::quat> q(kBatch);
  // Reordered before the timed loop, so only the conversion to a matrix is measured. The output is
  // a mat3, without the translation row that CMatrix43 carries.
  for (int i = 0; i < kBatch; ++i) q[i] = glm::quat(src[i].w, src[i].x, src[i].y, src[i].z);
  std::vector<glm::mat3> out(kBatch);
  for (auto _ : state) {
    for (int i = 0; i < kBatch; ++i) out[i] = glm::mat3_cast(q[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Glm_FromQuaternion);
#endif

// Random draws: the global generator (with its lock) against the standard engine (without one,
// and behind a mutex when shared by two threads).
void BM_Ours_NextRandom(benchmark::State& state) {
  // The generator is global, so one thread seeds it. The benchmark library holds all threads at
  // the start of the loop, so the seeding is done before any draw.
  if (state.thread_index() == 0) SeedRandom(4357);
  for (auto _ : state) benchmark::DoNotOptimize(NextRandom());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Ours_NextRandom)->Threads(1)->Threads(2);

void BM_Std_Mt19937(benchmark::State& state) {
  std::mt19937 rng(4357);
  for (auto _ : state) benchmark::DoNotOptimize(rng());
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Std_Mt19937);

// Shared by the threads of the locked benchmark and seeded once, so its sequence runs on from the
// one-thread run into the two-thread run.
std::mt19937 g_shared(4357);
std::mutex g_sharedMutex;
void BM_Std_Mt19937Locked(benchmark::State& state) {
  for (auto _ : state) {
    // Taken for every draw: with one thread this shows the cost of a free lock, with two the cost
    // of contention.
    std::lock_guard<std::mutex> lock(g_sharedMutex);
    benchmark::DoNotOptimize(g_shared());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Std_Mt19937Locked)->Threads(1)->Threads(2);

}  // namespace
