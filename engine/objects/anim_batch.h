// Posing batches and the posing worker. With a second hardware thread, draw list 1 hands its
// objects to AddToAnimBatch, which gathers them in batches of up to 16, alternately into the two
// halves of a batch; FlushAnimBatches lets the worker pose (and shadow) the second half of each
// batch while the main thread does the first, waits for the worker, then draws every object of
// the batch in arrival order and lets it go. Without a second hardware thread (or with
// QIM_SINGLE_THREAD=1) no worker exists and list 1 draws each object itself.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/matrix.h"

namespace RZ {

class Object;
struct CClipBuffer;
struct CShadowSlot;

struct CAnimBatchEntry {
  CShadowSlot* slot = nullptr;
  Object* object = nullptr;  // one reference while batched
};

struct CAnimBatch {
  static constexpr int kCapacity = 16;
  static constexpr int kHalfCapacity = 8;
  std::vector<CAnimBatchEntry*> firstHalf;   // posed by the main thread
  std::vector<CAnimBatchEntry*> secondHalf;  // posed by the worker
  int count = 0;
  CAnimBatchEntry entries[kCapacity];
};

// Engine start: the worker is started when the machine has a second hardware thread and
// QIM_SINGLE_THREAD is not 1. Engine stop: the worker is stopped and joined.
void StartAnimWorker();
void StopAnimWorker();
bool IsAnimWorkerRunning();

// An object joined draw list 1: from the frame's second one on, the worker is woken now so that
// it is ready when the list is drawn (nothing without a worker, or when it is already awake).
void PrepareAnimWorker();
void AddToAnimBatch(Object* object);
void FlushAnimBatches();
void ClearAnimBatches();
// Poses each entry of a half: detail levels, then Animate with matrices + 65 j.
void PoseHalf(const std::vector<CAnimBatchEntry*>& entries, CMatrix43* matrices, CClipBuffer* clip);

namespace testing {
// Overrides the hardware answer at the next StartAnimWorker (1 wants the worker, 0 refuses it,
// -1 asks the machine again).
void ForceAnimWorker(int want);
int BatchCount();
// Whether the worker was asked to watch for work this frame.
bool IsWorkerWatching();
// Entries in the first and the second half of batch i.
int BatchHalfSize(int batch, bool second);
}  // namespace testing

}  // namespace RZ
