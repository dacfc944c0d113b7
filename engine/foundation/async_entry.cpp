/*
 * Runs load requests synchronously: constructing an entry appends it to a global list, and LoadNow
 * reads its file, calls the handler and deletes the entry, whose destructor unlinks it. The list
 * is made on first use, and DestroyAsyncList empties it before deleting it. The loading switch is
 * only stored and read back here.
 */
#include "engine/foundation/async_entry.h"

#include <atomic>
#include <cstring>

#include "engine/foundation/files.h"

namespace RZ {

namespace {
constinit AsyncList* g_List = nullptr;
constinit std::atomic<bool> g_AsyncLoading{false};
// Room kept behind copied data, as the loaders have always had it.
constexpr int32_t kCopySlack = 64;
}  // namespace

AsyncList& GetAsyncList() {
  if (!g_List) g_List = new AsyncList("AsyncEntry");
  return *g_List;
}

void ProcessAsyncRequests() {}

void DestroyAsyncList() {
  if (!g_List) return;
  while (AsyncEntry* e = g_List->First()) delete e;  // each request unlinks itself
  delete g_List;
  g_List = nullptr;
}

void SetAsyncLoading(bool enabled) { g_AsyncLoading.store(enabled); }
bool IsAsyncLoading() { return g_AsyncLoading.load(); }

AsyncEntry::AsyncEntry() : m_Link(this) { GetAsyncList().Append(this); }

AsyncEntry::~AsyncEntry() { UnlinkListNode(&m_Link); }

void AsyncEntry::ProvideBuffer(std::unique_ptr<uint8_t[]> buffer, int32_t size) {
  m_Buffer = std::move(buffer);
  m_BufferSize = m_Buffer ? (size > 0 ? size : 0) : 0;
}

std::unique_ptr<uint8_t[]> AsyncEntry::TakeBuffer() {
  m_BufferSize = 0;
  return std::move(m_Buffer);
}

void AsyncEntry::CopyRequest(const AsyncEntry& other) {
  const int32_t wanted = other.m_BytesWanted > 0 ? other.m_BytesWanted : 0;
  const int32_t size = wanted + kCopySlack;
  m_Buffer.reset(new uint8_t[static_cast<size_t>(size)]());
  m_BufferSize = size;
  m_BytesWanted = other.m_BytesWanted;
  m_BytesRead = other.m_BytesRead;
  int32_t n = other.m_BytesRead;
  // Caps the copy at both buffers: with 100 bytes wanted and 200 read and held by the other, only
  // 164 are copied.
  if (n > other.m_BufferSize) n = other.m_BufferSize;
  if (n > size) n = size;
  if (n > 0 && other.m_Buffer) std::memcpy(m_Buffer.get(), other.m_Buffer.get(), static_cast<size_t>(n));
}

void AsyncEntry::LoadNow() {
  if (!m_Buffer && m_BytesWanted > 0) {
    m_Buffer.reset(new uint8_t[static_cast<size_t>(m_BytesWanted)]);
    m_BufferSize = m_BytesWanted;
  }
  m_Done = 0;
  if (m_BytesWanted > 0 && m_Buffer && !m_Path.IsEmpty()) {
    const int32_t n = m_BytesWanted < m_BufferSize ? m_BytesWanted : m_BufferSize;
    int fromDisk = 0;
    m_BytesRead = ReadWholeFile(m_Path, m_Buffer.get(), n, &fromDisk);
    m_FromDisk = fromDisk ? 1 : 0;
    // A short read leaves this at 0, yet OnLoaded still runs, so handlers must check it before
    // using the data.
    m_Done = m_BytesRead == m_BytesWanted ? 1 : 0;
  }
  OnLoaded();
  // The entry is gone from here on; neither OnLoaded nor the caller may delete it again.
  delete this;
}

}  // namespace RZ
