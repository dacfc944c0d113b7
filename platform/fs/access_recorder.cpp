/*
 * Keeps one process-wide list of paths in order of first use, filled by RecordAccess while an
 * atomic flag is on and guarded by a mutex.
 */
#include "platform/fs/access_recorder.h"

#include <atomic>
#include <mutex>
#include <unordered_set>

namespace qim::fs {
namespace {

std::atomic<bool> g_recording{false};

struct Record {
  std::mutex lock;
  std::vector<std::string> order;
  std::unordered_set<std::string> seen;
};

Record& TheRecord() {
  static Record* record = new Record;  // never destroyed: opens may come during exit
  return *record;
}

}  // namespace

void StartAccessRecording() {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> hold(r.lock);
  r.order.clear();
  r.seen.clear();
  g_recording.store(true, std::memory_order_relaxed);
}

void StopAccessRecording() { g_recording.store(false, std::memory_order_relaxed); }

void RecordAccess(std::string_view path) {
  // Tested before locking, so a call already past this point can still add its path after a stop.
  if (!g_recording.load(std::memory_order_relaxed)) return;
  Record& r = TheRecord();
  std::lock_guard<std::mutex> hold(r.lock);
  std::string p(path);
  // The set takes a copy, which leaves p free to be moved into the list.
  if (r.seen.insert(p).second) r.order.push_back(std::move(p));
}

std::vector<std::string> RecordedAccesses() {
  Record& r = TheRecord();
  std::lock_guard<std::mutex> hold(r.lock);
  return r.order;
}

}  // namespace qim::fs
