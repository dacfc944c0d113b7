// Pak archives: read-only bundles of data files, mounted from "data\Pak\" at start.
//
// An archive holds a header, an entry table (56 bytes per file), 256 buckets keyed by the low
// byte of a path's first hash and a block of folder names, then one compressed block per file
// (see zcmp.h). Paths are looked up by two hashes of the engine path (backslashes, any case):
// `HashName` and the second pak hash. Every field of a directory is checked at mount; an archive
// that fails any check is skipped whole, and an entry whose data cannot be read or unpacked reads
// as a missing file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/small_string.h"

namespace RZ {

struct PakEntry {
  uint32_t hash1 = 0;
  uint32_t hash2 = 0;
  uint32_t offset = 0;        // of the data block, from the start of the file
  uint32_t storedSize = 0;    // bytes of the data block
  uint32_t unpackedSize = 0;  // bytes of the file
  uint32_t flags = 0;         // bits 1-14 folder offset in the names block, bits 15-26 archive id
  char name[32] = {};         // file name without folder, zero-terminated

  uint32_t FolderOffset() const { return (flags >> 1) & 0x3FFF; }
  uint32_t ArchiveId() const { return (flags >> 15) & 0xFFF; }
};

struct PakBucket {
  uint32_t first = 0;
  uint32_t end = 0;
};

// One mounted archive's directory.
class CPakFile {
 public:
  static constexpr size_t kMinFileSize = 52;
  static constexpr size_t kEntrySize = 56;
  static constexpr uint32_t kBuckets = 256;

  // Reads and checks a directory. `data` holds the first `available` bytes of a file of
  // `fileSize` bytes (at least the directory). False when any check fails.
  bool Parse(const uint8_t* data, size_t available, uint64_t fileSize);

  // The entry for both hashes, or null: in the bucket of the first hash's low byte, the first
  // entry in table order that carries both hashes.
  const PakEntry* Find(uint32_t hash1, uint32_t hash2) const;
  // The bucket search itself: a scan of short ranges, else a binary search by first hash. Find
  // gives its answer through a hash index when the table is ordered as the format says.
  const PakEntry* FindInBucket(uint32_t hash1, uint32_t hash2) const;

  int32_t version = 0;
  uint32_t directorySize = 0;
  uint32_t id = 0;
  uint32_t entryCount = 0;
  uint32_t bucketCount = 0;
  uint32_t namesSize = 0;
  int32_t orderKey = 0;
  uint64_t fileSize = 0;
  std::vector<PakEntry> entries;
  std::vector<PakBucket> buckets;
  std::vector<char> names;
  std::string fileName;  // the archive's file name, after the last backslash

 private:
  // When every bucket is ordered as the format says (ascending first hashes, each entry in the
  // bucket of its hash's low byte), a hash index over both hashes gives the bucket search's
  // answer in one probe. Built at parse; an archive that breaks the order is searched as it is.
  void BuildIndex();
  struct IndexSlot {
    uint32_t hash1;
    uint32_t hash2;
    uint32_t entry;  // index + 1; 0 marks an empty slot
  };
  std::vector<IndexSlot> m_index;
  uint32_t m_indexMask = 0;
};

}  // namespace RZ

// Mounts every "*.*pak" below `folder` (sub-folders included), archives whose path holds ".cpak"
// excepted. True when at least one archive is mounted (or they were mounted already).
bool InitPakFiles(const char* folder = "data\\Pak\\");
// Closes every archive and forgets them; the ids restart at 0.
void ClosePakFiles();
// True while archives are mounted and searched.
bool PakFilesActive();
// Mounts an archive image held in memory (tests and fuzzing); false when it fails a check.
bool MountPakImage(const char* fileName, std::vector<uint8_t> image);
// The mounted archives in search order.
const std::vector<const RZ::CPakFile*>& GetPakSearchOrder();

// The two hashes of a path as the archives store them.
void HashPakName(const char* path, uint32_t& hash1, uint32_t& hash2);
// The entry of a path in the first archive of the search order that holds it, or null. A leading
// "./" (or ".\") is dropped, "/" counts as "\", the case of A to Z does not matter; paths of 256
// characters or more are not looked up.
const RZ::PakEntry* FindFileEntry(const char* path);
// The unpacked size of a path's entry; 0 when no archive holds it.
int32_t GetPackedFileLength(const char* path);
// The whole unpacked file in a new buffer; false when no archive holds it or it does not unpack.
bool ReadPackedFile(const char* path, std::unique_ptr<uint8_t[]>& out, uint32_t& size);
// Copies min(n, unpacked size) bytes of the file into buffer; the count, 0 when not found.
int32_t ReadFromPaks(const char* path, void* buffer, int32_t n);
// Adds to `names` the file names of every entry, in every archive, whose folder equals `folder`
// without regard to case (or begins with it, when recursive) and whose name matches `pattern`.
void ListPakFiles(const char* folder, const char* pattern, std::set<std::string>& names, bool recursive);
