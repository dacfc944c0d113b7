#include "engine/objects/anim_batch.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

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

// The worker's events: work (auto-reset), done (manual-reset) and stop (auto-reset), as flags
// under one mutex. The worker checks stop before work.
struct CWorker {
  std::mutex mutex;
  std::condition_variable wake;
  std::condition_variable finished;
  bool work = false;
  bool done = false;
  bool stop = false;
  const std::vector<CAnimBatchEntry*>* half = nullptr;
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

void WorkerMain(CWorker* w) {
  for (;;) {
    const std::vector<CAnimBatchEntry*>* half = nullptr;
    {
      std::unique_lock<std::mutex> lock(w->mutex);
      w->wake.wait(lock, [w] { return w->stop || w->work; });
      if (w->stop) {
        w->stop = false;
        return;
      }
      w->work = false;
      half = w->half;
    }
    if (half != nullptr) PoseHalf(*half, w->matrices.get() + kMatricesPerHalf, w->clip.get());
    {
      std::lock_guard<std::mutex> lock(w->mutex);
      w->half = nullptr;
      w->done = true;
    }
    w->finished.notify_all();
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

void StartAnimWorker() {
  if (g_Worker) return;
  if (!WorkerWanted()) return;
  auto w = std::make_unique<CWorker>();
  w->matrices = std::make_unique<CMatrix43[]>(2 * kMatricesPerHalf);
  w->clip = std::make_unique<CClipBuffer>();
  g_Batches.clear();
  g_BatchCount = 0;
  w->thread = std::thread(WorkerMain, w.get());
  g_Worker = std::move(w);
}

void StopAnimWorker() {
  if (!g_Worker) return;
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
    if (shared) {
      {
        std::lock_guard<std::mutex> lock(w.mutex);
        w.done = false;
        w.half = &batch.secondHalf;
        w.work = true;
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
      std::unique_lock<std::mutex> lock(w.mutex);
      w.finished.wait(lock, [&w] { return w.done; });
    }
    {
      std::lock_guard<std::mutex> lock(w.mutex);
      w.work = false;
    }
    ReleaseBatch(batch);
  }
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
int BatchHalfSize(int batch, bool second) {
  if (batch < 0 || static_cast<size_t>(batch) >= g_BatchCount) return 0;
  const CAnimBatch& b = *g_Batches[static_cast<size_t>(batch)];
  return static_cast<int>(second ? b.secondHalf.size() : b.firstHalf.size());
}
}  // namespace testing

}  // namespace RZ
