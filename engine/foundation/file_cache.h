// The file-data cache: whole files kept in memory by lower-cased path under a byte budget chosen
// from the machine's memory class, least recently used first out. The animation loader reads its
// files through it.
#pragma once

#include <cstdint>

// Copies min(n, file size) bytes of the file into buffer through the cache and returns the count;
// 0 when the file cannot be read. A file larger than the whole budget is still read and returned,
// but not kept.
int32_t ReadCachedFile(const char* path, void* buffer, int32_t n);
// The size of the cached entry of the lower-cased path, else GetFileLength of the lower-cased path.
int32_t GetCachedFileLength(const char* path);

// Sets the budget from the memory class (called when the animation system starts).
void SetCacheBudget();
// The budget for a memory class: 0 gives 3 MB, 1 gives 12 MB, 2 gives 30 MB.
int32_t CacheBudgetForMemoryClass(int memoryClass);
// Destroys every entry (called when the animation system stops).
void ClearFileCache();

// Inspection and a fixed budget, for tests and tools.
void SetCacheBudgetBytes(int64_t bytes);
int64_t GetCacheBudget();
int64_t GetCacheTotalBytes();
int32_t GetCacheEntryCount();
bool IsFileCached(const char* path);
