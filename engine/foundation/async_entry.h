// RZ::AsyncEntry: the base of load requests (mesh records, textures, cached files).
//
// A request names a file and a byte count; LoadNow reads the file whole on the calling thread,
// hands the result to the subclass's OnLoaded and deletes the request. Every request is thus
// complete when LoadNow returns, and requests must be created with new.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/in_list.h"
#include "engine/foundation/small_string.h"

namespace RZ {

class AsyncEntry {
 public:
  // An empty request (no path, counts 0, no buffer) at the tail of the global request list.
  AsyncEntry();
  // Frees the buffer (unless a handler took it) and leaves the request list.
  virtual ~AsyncEntry();
  AsyncEntry(const AsyncEntry&) = delete;
  AsyncEntry& operator=(const AsyncEntry&) = delete;

  // Takes over another request's result: a new buffer of the other's bytes wanted + 64, its counts,
  // and its bytes read (never more than that buffer holds).
  virtual void CopyRequest(const AsyncEntry& other);
  // The completion handler; m_Done tells whether every wanted byte arrived.
  virtual void OnLoaded() = 0;

  // Completes the request at once: allocates the buffer when none was provided, reads the file,
  // calls OnLoaded, and deletes the request.
  void LoadNow();

  // Gives the request a buffer of `size` bytes to read into instead of one of its own.
  void ProvideBuffer(std::unique_ptr<uint8_t[]> buffer, int32_t size);
  // Hands the buffer to the caller (a handler keeping the data); the request then frees nothing.
  std::unique_ptr<uint8_t[]> TakeBuffer();
  uint8_t* GetBuffer() const { return m_Buffer.get(); }
  int32_t GetBufferSize() const { return m_BufferSize; }

  CSmallString m_Path;
  int32_t m_BytesRead = 0;
  int32_t m_BytesWanted = 0;  // set by the subclass before LoadNow
  uint8_t m_Done = 0;         // every wanted byte was read
  uint8_t m_FromDisk = 0;     // the read came from a loose file, not from an archive
  ListLink m_Link;

 private:
  std::unique_ptr<uint8_t[]> m_Buffer;
  int32_t m_BufferSize = 0;
};

using AsyncList = InList<AsyncEntry, &AsyncEntry::m_Link>;

// The global request list, created on first use.
AsyncList& GetAsyncList();
// The step a loader waiting for a request calls. Every request completes inside LoadNow, so there
// is never one left to complete and this does nothing.
void ProcessAsyncRequests();
// At exit: deletes every request still in the list, then the list.
void DestroyAsyncList();

// The process-wide asynchronous-loading switch that loaders may set and read. Loading is always
// synchronous, so it changes nothing.
void SetAsyncLoading(bool enabled);
bool IsAsyncLoading();

}  // namespace RZ
