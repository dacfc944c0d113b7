#include "engine/objects/anim_batch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/foundation/frame_clock.h"
#include "engine/foundation/log.h"
#include "engine/foundation/system_checks.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/clip_buffer.h"
#include "engine/objects/object.h"
#include "engine/objects/shadows.h"

namespace RZ {
namespace {

constexpr int kMatricesPerHalf = CAnimBatch::kHalfCapacity * kPoseMatrixCount;

int g_ForceWorker = -1;

// The worker's events: work (auto-reset), done (manual-reset) and stop (auto-reset), kept under
// one mutex with two condition variables; the worker checks stop before work. So that handing a
// half over costs no thread wake-up in the middle of the frame, `ready` is raised as soon as the
// frame has an object for draw list 1 (PrepareAnimWorker): the worker wakes then, while the frame
// goes on, and watches the work counter without sleeping until list 1 is done.
struct CWorker {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  bool stop = false;               // under the mutex
  uint32_t readyRound = 0;         // under the mutex: counts list-1 passes
  std::atomic<bool> ready{false};  // a list-1 pass is running: keep watching for work
  std::atomic<uint32_t> workSeq{0};
  std::atomic<uint32_t> doneSeq{0};
  std::atomic<const std::vector<CAnimBatchEntry*>*> half{nullptr};
  std::unique_ptr<CMatrix43[]> matrices;  // 1040: the first half's 520, then the worker's 520
  std::unique_ptr<CClipBuffer> clip;
  std::unique_ptr<CClipBuffer> mainFallback;  // the main thread's, when engine start made none
  std::thread thread;
};

std::unique_ptr<CWorker> g_Worker;
std::vector<std::unique_ptr<CAnimBatch>> g_Batches;
std::vector<std::unique_ptr<CAnimBatch>> g_SpareBatches;  // kept so a frame allocates nothing
size_t g_BatchCount = 0;

bool WorkerWanted() {
  if (g_ForceWorker >= 0) return g_ForceWorker == 1;
  const char* single = std::getenv("QIM_SINGLE_THREAD");
  if (single != nullptr && std::strcmp(single, "1") == 0) return false;
  return HasSecondHardwareThread();
}

inline void CpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#else
  std::this_thread::yield();
#endif
}

// Poses the half of work number `seq` and reports it done.
void DoWork(CWorker* w, uint32_t seq) {
  const std::vector<CAnimBatchEntry*>* half = w->half.load(std::memory_order_acquire);
  if (half != nullptr) PoseHalf(*half, w->matrices.get() + kMatricesPerHalf, w->clip.get());
  {
    std::lock_guard<std::mutex> lock(w->mutex);
    w->doneSeq.store(seq, std::memory_order_release);
  }
  w->finished.notify_all();
}

void WorkerMain(CWorker* w) {
  uint32_t seen = 0;
  uint32_t round = 0;
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(w->mutex);
      w->wake.wait(lock, [&] {
        return w->stop || w->workSeq.load(std::memory_order_acquire) != seen || w->readyRound != round;
      });
      if (w->stop) {
        w->stop = false;
        return;
      }
      round = w->readyRound;
    }
    // Work while list 1 runs, watching the counter; 2 ms without work sends the worker back to
    // sleep (it is then woken through the condition variable).
    auto idleSince = std::chrono::steady_clock::now();
    for (int spin = 0;; ++spin) {
      const uint32_t seq = w->workSeq.load(std::memory_order_acquire);
      if (seq != seen) {
        seen = seq;
        DoWork(w, seq);
        idleSince = std::chrono::steady_clock::now();
        continue;
      }
      if (!w->ready.load(std::memory_order_acquire)) break;
      if ((spin & 255) == 0 && std::chrono::steady_clock::now() - idleSince > std::chrono::milliseconds(2)) break;
      // Now and then the processor is offered to others, in case they wait for it.
      if ((spin & 63) == 63) {
        std::this_thread::yield();
      } else {
        CpuRelax();
      }
    }
  }
}

CAnimBatch* NewBatch() {
  std::unique_ptr<CAnimBatch> batch;
  if (!g_SpareBatches.empty()) {
    batch = std::move(g_SpareBatches.back());
    g_SpareBatches.pop_back();
  } else {
    batch = std::make_unique<CAnimBatch>();
    batch->firstHalf.reserve(CAnimBatch::kHalfCapacity);
    batch->secondHalf.reserve(CAnimBatch::kHalfCapacity);
  }
  batch->firstHalf.clear();
  batch->secondHalf.clear();
  batch->count = 0;
  if (g_BatchCount < g_Batches.size()) {
    g_Batches[g_BatchCount] = std::move(batch);
  } else {
    g_Batches.push_back(std::move(batch));
  }
  return g_Batches[g_BatchCount++].get();
}

void ReleaseEntry(CAnimBatchEntry* entry) {
  Object* object = entry->object;
  entry->object = nullptr;
  if (object == nullptr) return;
  object->Draw();
  object->m_Flags &= ~kObjPosed;
  if (CAnimController* controller = object->FindAnimController()) controller->m_BoneBuffer = nullptr;
  object->Release();
}

void ReleaseBatch(CAnimBatch& batch) {
  size_t i = 0;
  for (; i < batch.secondHalf.size(); ++i) {
    ReleaseEntry(batch.firstHalf[i]);
    ReleaseEntry(batch.secondHalf[i]);
  }
  if (batch.firstHalf.size() > i) ReleaseEntry(batch.firstHalf[i]);
}

}  // namespace

void PrepareAnimWorker() {
  if (!g_Worker || g_Worker->ready.load(std::memory_order_relaxed)) return;
  // A lone list-1 object lands in the first half: the worker is only needed from the second one.
  static uint32_t s_Frame = 0;
  static int s_Count = 0;
  if (FrameCounter() != s_Frame) {
    s_Frame = FrameCounter();
    s_Count = 0;
  }
  if (++s_Count < 2) return;
  g_Worker->ready.store(true, std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(g_Worker->mutex);
    ++g_Worker->readyRound;
  }
  g_Worker->wake.notify_one();
}

void StartAnimWorker() {
  if (g_Worker) return;
  if (!WorkerWanted()) return;
  auto w = std::make_unique<CWorker>();
  w->matrices = std::make_unique<CMatrix43[]>(2 * kMatricesPerHalf);
  w->clip = std::make_unique<CClipBuffer>();
  g_Batches.clear();
  g_BatchCount = 0;
  try {
    w->thread = std::thread(WorkerMain, w.get());
  } catch (const std::system_error& e) {
    QIM_LOG("objects", "no posing worker (%s): characters are posed on the main thread", e.what());
    return;
  }
  g_Worker = std::move(w);
}

void StopAnimWorker() {
  if (!g_Worker) return;
  g_Worker->ready.store(false, std::memory_order_release);  // a watching worker stops watching
  {
    std::lock_guard<std::mutex> lock(g_Worker->mutex);
    g_Worker->stop = true;
  }
  g_Worker->wake.notify_all();
  g_Worker->thread.join();
  ClearAnimBatches();
  g_Batches.clear();
  g_SpareBatches.clear();
  g_Worker.reset();
}

bool IsAnimWorkerRunning() { return g_Worker != nullptr; }

void AddToAnimBatch(Object* object) {
  if (object == nullptr) return;
  CShadowSlot* slot = AllocShadowSlot(true, object);
  if (slot == nullptr || !g_Worker) {
    object->Draw();
    return;
  }
  CAnimBatch* batch = g_BatchCount > 0 ? g_Batches[g_BatchCount - 1].get() : nullptr;
  if (batch == nullptr || static_cast<int>(batch->secondHalf.size()) >= CAnimBatch::kHalfCapacity) batch = NewBatch();
  object->AddRef();
  CAnimBatchEntry* entry = &batch->entries[batch->count++];
  entry->slot = slot;
  entry->object = object;
  if (CAnimController* controller = object->FindAnimController()) controller->PrepareParts();
  if (batch->firstHalf.size() == batch->secondHalf.size()) {
    batch->firstHalf.push_back(entry);
    slot->flags &= ~kSlotWorker;
  } else {
    batch->secondHalf.push_back(entry);
    slot->flags |= kSlotWorker;
  }
}

void PoseHalf(const std::vector<CAnimBatchEntry*>& entries, CMatrix43* matrices, CClipBuffer* clip) {
  for (size_t j = 0; j < entries.size(); ++j) {
    CAnimBatchEntry* entry = entries[j];
    entry->object->SelectDetailLevels();
    entry->object->Animate(matrices + kPoseMatrixCount * j, clip, entry->slot);
  }
}

void FlushAnimBatches() {
  if (!g_Worker) {
    ClearAnimBatches();
    return;
  }
  CWorker& w = *g_Worker;
  for (size_t b = 0; b < g_BatchCount; ++b) {
    CAnimBatch& batch = *g_Batches[b];
    const bool shared = !batch.secondHalf.empty();
    uint32_t seq = 0;
    if (shared) {
      w.half.store(&batch.secondHalf, std::memory_order_release);
      {
        std::lock_guard<std::mutex> lock(w.mutex);
        seq = w.workSeq.load(std::memory_order_relaxed) + 1;
        w.workSeq.store(seq, std::memory_order_release);
      }
      w.wake.notify_one();
    }
    CClipBuffer* mainClip = MainClipBuffer();
    if (mainClip == nullptr) {
      if (!w.mainFallback) w.mainFallback = std::make_unique<CClipBuffer>();
      mainClip = w.mainFallback.get();
    }
    PoseHalf(batch.firstHalf, w.matrices.get(), mainClip);
    if (shared) {
      for (int spin = 0; spin < 4096 && w.doneSeq.load(std::memory_order_acquire) != seq; ++spin) CpuRelax();
      if (w.doneSeq.load(std::memory_order_acquire) != seq) {
        std::unique_lock<std::mutex> lock(w.mutex);
        w.finished.wait(lock, [&w, seq] { return w.doneSeq.load(std::memory_order_acquire) == seq; });
      }
      w.half.store(nullptr, std::memory_order_relaxed);
    }
    ReleaseBatch(batch);
  }
  w.ready.store(false, std::memory_order_release);
  ClearAnimBatches();
  ReleaseEndedLookTargets();
}

void ClearAnimBatches() {
  while (g_BatchCount > 0) {
    --g_BatchCount;
    g_SpareBatches.push_back(std::move(g_Batches[g_BatchCount]));
  }
}

namespace testing {
void ForceAnimWorker(int want) { g_ForceWorker = want; }
int BatchCount() { return static_cast<int>(g_BatchCount); }
bool IsWorkerWatching() { return g_Worker && g_Worker->ready.load(std::memory_order_acquire); }
int BatchHalfSize(int batch, bool second) {
  if (batch < 0 || static_cast<size_t>(batch) >= g_BatchCount) return 0;
  const CAnimBatch& b = *g_Batches[static_cast<size_t>(batch)];
  return static_cast<int>(second ? b.secondHalf.size() : b.firstHalf.size());
}
}  // namespace testing

}  // namespace RZ
