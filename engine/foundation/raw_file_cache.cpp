/*
 * Loads whole files into heap blocks on one shared linked list and frees them by age or all at
 * once. GetFileData links a block at the head and returns a pointer into it, which dies with the
 * block. The list has no lock, so calls must not overlap between threads.
 */
#include "engine/foundation/raw_file_cache.h"

#include <cstring>
#include <memory>
#include <new>

#include "engine/foundation/files.h"
#include "engine/foundation/frame_clock.h"

namespace {

// Zero bytes kept behind every file image, so a text parser that runs to a terminator stays
// inside the block.
constexpr size_t kTailPadding = 16;

struct RawBlock {
  char name[32] = {};
  uint32_t stamp = 0;
  int32_t total = 0;  // file size + the accounting header size
  RawBlock* next = nullptr;
  std::unique_ptr<uint8_t[]> data;
};

struct RawList {
  RawBlock* first = nullptr;  // newest first
  int64_t total = 0;
  int32_t count = 0;
};

RawList& Blocks() {
  // Never deleted, so the list outlives the other statics; blocks still on it are freed only by an
  // explicit clear or trim.
  static RawList* list = new RawList;
  return *list;
}

void FreeAll() {
  RawList& l = Blocks();
  while (RawBlock* b = l.first) {
    // The link is read before the delete because it lives in the block.
    l.first = b->next;
    delete b;
  }
  l.total = 0;
  l.count = 0;
}

}  // namespace

uint8_t* GetFileData(const char* path, int32_t* size) {
  if (size) *size = 0;
  if (!path) return nullptr;
  const int32_t length = GetFileLength(path);
  if (length <= 0) return nullptr;
  // Memory that cannot be had is a failed read, not an abort.
  std::unique_ptr<uint8_t[]> data(new (std::nothrow) uint8_t[static_cast<size_t>(length) + kTailPadding]);
  if (!data) return nullptr;
  std::memset(data.get() + length, 0, kTailPadding);
  // The block is created only after a full read, so a failed one leaves the list and its totals
  // untouched.
  if (ReadWholeFile(path, data.get(), length) != length) return nullptr;

  auto* b = new RawBlock;
  char base[260] = {}, ext[260] = {};
  SplitFileName(path, base, ext);
  size_t n = 0;
  for (const char* part : {static_cast<const char*>(base), static_cast<const char*>(ext)}) {
    // n runs on across both parts, so name and extension share the 31 characters and the last byte
    // stays zero.
    for (const char* p = part; *p && n < sizeof b->name - 1; ++p)
      b->name[n++] = (*p >= 'A' && *p <= 'Z') ? static_cast<char>(*p + 32) : *p;
  }
  b->stamp = static_cast<uint32_t>(RZ::FrameTimeMs());
  b->total = length + kRawFileBlockHeaderBytes;
  b->data = std::move(data);
  RawList& l = Blocks();
  b->next = l.first;
  l.first = b;
  l.total += b->total;
  ++l.count;
  if (size) *size = length;
  return b->data.get();
}

void TrimRawFileCache() {
  RawList& l = Blocks();
  // Header bytes count too: a lone file of 102,351 bytes totals 102,399 and stays, one byte more
  // and it is freed.
  if (l.total <= kRawFileTrimThreshold || !l.first) return;
  // Points at the link rather than the block, so the head and a middle block are unlinked the same
  // way.
  RawBlock** oldest = &l.first;
  for (RawBlock** p = &l.first; *p; p = &(*p)->next)
    if ((*p)->stamp < (*oldest)->stamp) oldest = p;
  RawBlock* victim = *oldest;
  *oldest = victim->next;
  l.total -= victim->total;
  --l.count;
  delete victim;
}

void ResetRawFileCache() { FreeAll(); }

void ClearRawFileCache() { FreeAll(); }

int64_t GetRawFileCacheTotal() { return Blocks().total; }
int32_t GetRawFileBlockCount() { return Blocks().count; }

bool GetRawFileBlockInfo(const uint8_t* data, char name[32], uint32_t* stamp) {
  for (const RawBlock* b = Blocks().first; b; b = b->next) {
    // Only the exact pointer GetFileData returned matches, not an address further into the block.
    if (b->data.get() == data) {
      if (name) std::memcpy(name, b->name, sizeof b->name);
      if (stamp) *stamp = b->stamp;
      return true;
    }
  }
  return false;
}
