#include "engine/foundation/file_cache.h"

#include <sched.h>

#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <string>

#include "engine/foundation/async_entry.h"
#include "engine/foundation/files.h"
#include "engine/foundation/in_list.h"
#include "engine/foundation/small_string.h"
#include "engine/foundation/system_checks.h"

namespace {

struct CacheEntry {
  CSmallString m_Path;  // lower-cased
  std::unique_ptr<uint8_t[]> m_Data;
  int32_t m_Size = 0;
  uint8_t m_Loaded = 0;
  RZ::ListLink LRULink{this};
};

using CacheList = RZ::InList<CacheEntry, &CacheEntry::LRULink>;

struct FileCache {
  std::map<std::string, CacheEntry*> byName;  // plain byte order
  CacheList lru{"CacheEntry"};                // least recently used first
  int64_t total = 0;
  int64_t budget = 3145728;
};

// Function-local, so loads from static initialisers find it built; never destroyed, since the
// entries are freed by ClearFileCache.
FileCache& Cache() {
  static FileCache* cache = new FileCache;
  return *cache;
}

CacheEntry* Find(const CSmallString& key) {
  FileCache& c = Cache();
  auto it = c.byName.find(std::string(key.View()));
  return it == c.byName.end() ? nullptr : it->second;
}

void Destroy(CacheEntry* e) {
  FileCache& c = Cache();
  c.byName.erase(std::string(e->m_Path.View()));
  CacheList::Remove(e);
  c.total -= e->m_Size;
  delete e;
}

// Destroys loaded entries from the least recently used on while the total exceeds the budget;
// entries still loading and `keep` (the entry just read) are passed over.
void Evict(const CacheEntry* keep) {
  FileCache& c = Cache();
  CacheEntry* e = c.lru.First();
  while (e && c.total > c.budget) {
    CacheEntry* next = c.lru.Next(e);
    if (e->m_Loaded && e != keep) Destroy(e);
    e = next;
  }
}

class MyAsyncFile : public RZ::AsyncEntry {
 public:
  void OnLoaded() override {
    CacheEntry* e = Find(m_Path);
    if (!e) return;
    if (m_Done) {
      e->m_Data = TakeBuffer();
      e->m_Loaded = 1;
    } else {
      Destroy(e);  // a short read leaves no entry, so the next read tries again
    }
  }
};

CSmallString KeyOf(const char* path) {
  CSmallString key(path);
  key.MakeLower();
  return key;
}

void LoadFileIntoCache(const CSmallString& key) {
  FileCache& c = Cache();
  if (!Find(key)) {
    const int32_t size = GetFileLength(key);
    // The buffer is had before the entry is made: memory that cannot be had is a failed read.
    std::unique_ptr<uint8_t[]> buffer(size > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(size)] : nullptr);
    if (buffer) {
      auto* e = new CacheEntry;
      e->m_Path = key;
      e->m_Size = size;
      c.byName.emplace(std::string(key.View()), e);
      c.lru.Append(e);
      c.total += size;
      auto* request = new MyAsyncFile;
      request->m_Path = key;
      request->m_BytesWanted = size;
      request->ProvideBuffer(std::move(buffer), size);
      request->LoadNow();
    }
  }
  Evict(Find(key));
}

}  // namespace

int32_t ReadCachedFile(const char* path, void* buffer, int32_t n) {
  if (!path) return 0;
  const CSmallString key = KeyOf(path);
  if (!Find(key)) LoadFileIntoCache(key);
  CacheEntry* e = Find(key);
  if (e && !e->m_Loaded) {
    sched_yield();
    RZ::ProcessAsyncRequests();
    e = Find(key);
  }
  if (!e || !e->m_Loaded) return 0;
  int32_t count = n < e->m_Size ? n : e->m_Size;
  if (count < 0 || !buffer) count = 0;
  if (count) std::memcpy(buffer, e->m_Data.get(), static_cast<size_t>(count));
  Cache().lru.MoveToTail(e);
  // Now that the caller has its copy, a file larger than the whole budget is let go as well.
  Evict(nullptr);
  return count;
}

int32_t GetCachedFileLength(const char* path) {
  if (!path) return 0;
  const CSmallString key = KeyOf(path);
  if (const CacheEntry* e = Find(key)) return e->m_Size;
  return GetFileLength(key);
}

int32_t CacheBudgetForMemoryClass(int memoryClass) {
  switch (memoryClass) {
    case 2:
      return 31457280;
    case 1:
      return 12582912;
    default:
      return 3145728;
  }
}

void SetCacheBudget() { Cache().budget = CacheBudgetForMemoryClass(GetMemoryClass()); }

void ClearFileCache() {
  FileCache& c = Cache();
  while (CacheEntry* e = c.lru.First()) Destroy(e);
  c.byName.clear();
  c.total = 0;
}

void SetCacheBudgetBytes(int64_t bytes) { Cache().budget = bytes; }
int64_t GetCacheBudget() { return Cache().budget; }
int64_t GetCacheTotalBytes() { return Cache().total; }
int32_t GetCacheEntryCount() { return static_cast<int32_t>(Cache().byName.size()); }
bool IsFileCached(const char* path) {
  if (!path) return false;
  const CacheEntry* e = Find(KeyOf(path));
  return e && e->m_Loaded;
}
