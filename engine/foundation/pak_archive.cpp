/*
 * Mounts pak archives and serves file lookups, reads and listings from them by hashed path.
 * Mounting runs CPakFile::Parse over an archive's directory, then Adopt stamps the archive's id
 * into its entries and SortOrder ranks the archives. A read hashes the path, takes the first match
 * in that order and uses the id in the entry to reach the stream or memory image. Everything hangs
 * off one static PakState. Its lists have no lock, so mounting and closing must not overlap
 * lookups or reads, and entry pointers end with ClosePakFiles.
 */
#include "engine/foundation/pak_archive.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "engine/foundation/disk_file.h"
#include "engine/foundation/file_list.h"
#include "engine/foundation/get_file_name_part.h"
#include "engine/foundation/name_hash.h"
#include "engine/foundation/wildcard.h"
#include "engine/foundation/zcmp.h"
#include "platform/fs/byte_reader.h"
#include "platform/fs/path.h"

namespace RZ {

// data holds the start of the archive and available says how much of it is in memory, while size
// is the length of the whole archive. The tables are copied out, so data may be released
// afterwards. A false return can leave fields partly filled, so the object must then be dropped.
bool CPakFile::Parse(const uint8_t* data, size_t available, uint64_t size) {
  qim::ByteReader r(data, available);
  if (!data || available < kMinFileSize) return false;
  uint32_t ver = 0, entryOff = 0, bucketOff = 0, namesOff = 0, headerSize = 0;
  int32_t key = 0;
  r.PeekAt(0, ver);
  if (ver < 4 || ver > 6) return false;
  r.PeekAt(4, directorySize);
  r.PeekAt(12, entryCount);
  r.PeekAt(16, bucketCount);
  r.PeekAt(24, namesSize);
  // Version 4 has a shorter header without an order key, so its key stays 0. Versions 5 and 6
  // share the longer layout.
  if (ver == 4) {
    headerSize = 40;
    r.PeekAt(28, entryOff);
    r.PeekAt(32, bucketOff);
    r.PeekAt(36, namesOff);
  } else {
    headerSize = 52;
    r.PeekAt(28, key);
    r.PeekAt(40, entryOff);
    r.PeekAt(44, bucketOff);
    r.PeekAt(48, namesOff);
  }
  version = static_cast<int32_t>(ver);
  orderKey = key;
  fileSize = size;
  // The directory lies inside the file and inside what was read; each table inside the directory.
  if (directorySize < headerSize || directorySize > size || directorySize > available) return false;
  // More buckets than kBuckets are accepted, but only the first kBuckets are read.
  if (bucketCount < kBuckets) return false;
  const uint64_t dir = directorySize;
  // The sums are widened to 64 bits before multiplying. In 32 bits a bucketCount of 0x20000000
  // times 8 would wrap to 0 and pass. These checks also bound the allocations below by the
  // directory size.
  if (uint64_t{entryOff} + uint64_t{entryCount} * kEntrySize > dir) return false;
  if (uint64_t{bucketOff} + uint64_t{bucketCount} * 8 > dir) return false;
  if (uint64_t{namesOff} + namesSize > dir) return false;
  // Folder names are zero-terminated, the last one included.
  if (namesSize > 0 && data[namesOff + namesSize - 1] != 0) return false;
  if (entryCount > 0 && namesSize == 0) return false;

  buckets.assign(kBuckets, PakBucket{});
  for (uint32_t b = 0; b < kBuckets; ++b) {
    r.PeekAt(bucketOff + b * 8, buckets[b].first);
    r.PeekAt(bucketOff + b * 8 + 4, buckets[b].end);
    // end is exclusive, so first == end is an empty bucket.
    if (buckets[b].first > buckets[b].end || buckets[b].end > entryCount) return false;
  }
  entries.assign(entryCount, PakEntry{});
  for (uint32_t i = 0; i < entryCount; ++i) {
    const size_t at = entryOff + size_t{i} * kEntrySize;
    PakEntry& e = entries[i];
    r.PeekAt(at, e.hash1);
    r.PeekAt(at + 4, e.hash2);
    r.PeekAt(at + 8, e.offset);
    r.PeekAt(at + 12, e.storedSize);
    r.PeekAt(at + 16, e.unpackedSize);
    r.PeekAt(at + 20, e.flags);
    const uint8_t* name = data + at + 24;
    // The name is later used as a C string, so its terminator must lie within the field.
    if (!std::memchr(name, 0, sizeof e.name)) return false;
    std::memcpy(e.name, name, sizeof e.name);
    if (e.FolderOffset() >= namesSize) return false;
  }
  names.assign(data + namesOff, data + namesOff + namesSize);
  BuildIndex();
  return true;
}

namespace {
// Gives the slot where probing starts. BuildIndex and Find must share it, or lookups would start
// in the wrong place and miss.
inline uint32_t SlotOf(uint32_t hash1, uint32_t hash2) { return (hash1 ^ (hash2 * 0x9E3779B1u)) * 0x85EBCA77u; }
}  // namespace

// Builds an open-addressing table over the entries. It first checks that each bucket holds only
// hashes with its own low byte, in rising hash1 order. If one does not, it returns with m_index
// empty, and Find then uses FindInBucket.
void CPakFile::BuildIndex() {
  m_index.clear();
  m_indexMask = 0;
  for (uint32_t b = 0; b < kBuckets; ++b) {
    for (uint32_t i = buckets[b].first; i < buckets[b].end; ++i) {
      if ((entries[i].hash1 & 0xFF) != b) return;
      if (i > buckets[b].first && entries[i - 1].hash1 > entries[i].hash1) return;
    }
  }
  // A power of two lets the mask replace a modulo. Below the cap the table is at most half full,
  // so a probe meets an empty slot and ends: 100 entries give 256 slots and a mask of 255.
  uint32_t size = 16;
  while (size < entryCount * 2u && size < (1u << 30)) size *= 2;
  m_index.assign(size, IndexSlot{0, 0, 0});
  m_indexMask = size - 1;
  // Table order within each bucket, so of two entries with the same hashes the first one stays.
  for (uint32_t b = 0; b < kBuckets; ++b) {
    for (uint32_t i = buckets[b].first; i < buckets[b].end; ++i) {
      const PakEntry& e = entries[i];
      for (uint32_t k = SlotOf(e.hash1, e.hash2) & m_indexMask;; k = (k + 1) & m_indexMask) {
        IndexSlot& slot = m_index[k];
        if (slot.entry == 0) {
          // The entry number is stored plus one, because 0 marks a free slot.
          slot = IndexSlot{e.hash1, e.hash2, i + 1};
          break;
        }
        if (slot.hash1 == e.hash1 && slot.hash2 == e.hash2) break;
      }
    }
  }
}

const PakEntry* CPakFile::Find(uint32_t hash1, uint32_t hash2) const {
  if (m_index.empty()) return FindInBucket(hash1, hash2);
  for (uint32_t k = SlotOf(hash1, hash2) & m_indexMask;; k = (k + 1) & m_indexMask) {
    const IndexSlot& slot = m_index[k];
    // Nothing is ever removed from the index, so a free slot proves that the pair was not
    // inserted.
    if (slot.entry == 0) return nullptr;
    if (slot.hash1 == hash1 && slot.hash2 == hash2) return &entries[slot.entry - 1];
  }
}

const PakEntry* CPakFile::FindInBucket(uint32_t hash1, uint32_t hash2) const {
  // The bucket list is empty until Parse has filled it.
  if (buckets.size() < kBuckets) return nullptr;
  const PakBucket& b = buckets[hash1 & 0xFF];
  if (b.first >= b.end) return nullptr;
  const PakEntry* first = entries.data() + b.first;
  const PakEntry* end = entries.data() + b.end;
  // One or two entries are compared directly, which needs no ordering. Larger buckets rely on
  // rising hash1 for the range test and the binary search.
  if (b.end - b.first <= 2) {
    for (const PakEntry* e = first; e != end; ++e)
      if (e->hash1 == hash1 && e->hash2 == hash2) return e;
    return nullptr;
  }
  if (hash1 < first->hash1 || hash1 > (end - 1)->hash1) return nullptr;
  // lower_bound lands on the first entry with this hash1, and the loop then walks the run of equal
  // values looking for hash2.
  const PakEntry* e = std::lower_bound(first, end, hash1, [](const PakEntry& x, uint32_t h) { return x.hash1 < h; });
  for (; e != end && e->hash1 == hash1; ++e)
    if (e->hash2 == hash2) return e;
  return nullptr;
}

}  // namespace RZ

namespace {

// The id has twelve bits in an entry's flags, so ids 0 to 4094 fit.
constexpr uint32_t kMaxArchives = 4095;

// The open archive behind one id. Reads of one archive are serialised by its lock.
struct PakSlot {
  std::mutex lock;
  std::string path;
  FILE* stream = nullptr;
  std::vector<uint8_t> image;  // an archive mounted from memory
  // Owning the stream here means that dropping a slot, even halfway through a failed mount, closes
  // the file.
  ~PakSlot() {
    if (stream) std::fclose(stream);
  }
};

// paks[i] and slots[i] belong to the archive with id i, so the two lists must grow together. order
// holds plain pointers into paks and must be rebuilt or cleared whenever paks changes.
struct PakState {
  bool mounted = false;
  bool active = false;
  std::vector<std::unique_ptr<RZ::CPakFile>> paks;
  std::vector<const RZ::CPakFile*> order;
  std::vector<std::unique_ptr<PakSlot>> slots;
};

PakState& State() {
  static PakState state;
  return state;
}

void Trace(const char* path, const char* why) { std::fprintf(stderr, "pak: skipped \"%s\": %s\n", path, why); }

// Archives with a higher order key are searched first. Equal keys go by file name in descending
// order, so "b.pak" comes before "a.pak".
void SortOrder(PakState& s) {
  s.order.clear();
  for (const auto& p : s.paks) s.order.push_back(p.get());
  std::stable_sort(s.order.begin(), s.order.end(), [](const RZ::CPakFile* a, const RZ::CPakFile* b) {
    if (a->orderKey != b->orderKey) return a->orderKey > b->orderKey;
    return a->fileName > b->fileName;
  });
}

// The id is the next free index, taken before either list grows. Bits 15 to 26 of the flags are
// cleared first, as they hold whatever the archive contained, and the other bits are kept. Id 3 is
// stored as 0x18000.
void Adopt(PakState& s, std::unique_ptr<RZ::CPakFile> pak, std::unique_ptr<PakSlot> slot) {
  pak->id = static_cast<uint32_t>(s.slots.size());
  for (RZ::PakEntry& e : pak->entries) e.flags = (e.flags & ~(0xFFFu << 15)) | (pak->id << 15);
  s.slots.push_back(std::move(slot));
  s.paks.push_back(std::move(pak));
}

// Reads the fixed header first to learn the directory size, then reads the whole directory. A
// failure is traced and skips just this archive, since nothing enters the state before Adopt.
void MountFile(PakState& s, const std::string& path) {
  FILE* f = OpenFile(path.c_str(), "rb");
  if (!f) return Trace(path.c_str(), "cannot be opened");
  auto slot = std::make_unique<PakSlot>();
  slot->stream = f;
  slot->path = path;
  int64_t size = GetStreamSize(f);
  uint8_t head[RZ::CPakFile::kMinFileSize];
  // The comparison is signed, so a negative size is also refused.
  if (size < static_cast<int64_t>(sizeof head) || ReadStream(f, head, sizeof head) != sizeof head)
    return Trace(path.c_str(), "too short");
  uint32_t version = qim::LoadLE<uint32_t>(head), dirSize = qim::LoadLE<uint32_t>(head + 4);
  if (version < 4 || version > 6) return Trace(path.c_str(), "not an archive");
  // The claimed size is held to the file's real length before it is used to allocate memory.
  if (dirSize < sizeof head || dirSize > static_cast<uint64_t>(size)) return Trace(path.c_str(), "bad directory size");
  std::vector<uint8_t> dir(dirSize);
  // Reading restarts at offset 0 because the table offsets count from the start of the archive.
  if (!SeekStream(f, 0, SEEK_SET) || ReadStream(f, dir.data(), dirSize) != dirSize)
    return Trace(path.c_str(), "directory unreadable");
  auto pak = std::make_unique<RZ::CPakFile>();
  if (!pak->Parse(dir.data(), dir.size(), static_cast<uint64_t>(size))) return Trace(path.c_str(), "damaged directory");
  const char* name = GetFileNamePart(path.c_str());
  pak->fileName = name;
  Adopt(s, std::move(pak), std::move(slot));
}

// Gives folders one comparable spelling: "Data/Maps" becomes "data\maps\" and an empty folder
// stays empty. The closing separator keeps "data\map" from matching "data\maps" as a prefix.
std::string FolderForm(std::string_view folder) {
  std::string out;
  for (char c : folder) out += (c == '/') ? '\\' : (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  if (!out.empty() && out.back() != '\\') out += '\\';
  return out;
}

}  // namespace

bool InitPakFiles(const char* folder) {
  PakState& s = State();
  // Once anything is mounted, a later call succeeds without scanning, whatever folder it names.
  if (s.mounted) return true;
  RZ::CFileList list;
  list.Scan("*.*pak", folder ? folder : "", true);
  for (int i = 0; i < list.GetCount(); ++i) {
    std::string path = list.GetPath(i);
    if (s.slots.size() >= kMaxArchives) break;
    // The scan pattern also matches ".cpak" names, which are left out here.
    if (path.find(".cpak") != std::string::npos) continue;
    MountFile(s, path);
  }
  if (s.paks.empty()) {
    ClosePakFiles();
    return false;
  }
  SortOrder(s);
  s.mounted = s.active = true;
  return true;
}

// Clears order before the archives it points to. Clearing the slots closes their streams.
void ClosePakFiles() {
  PakState& s = State();
  s.order.clear();
  s.paks.clear();
  s.slots.clear();
  s.mounted = s.active = false;
}

bool PakFilesActive() { return State().active; }

// Can be called repeatedly, adding one archive each time and ranking all of them again. Parsing
// comes before any change to the state, so a refused image leaves the mounted set as it was.
bool MountPakImage(const char* fileName, std::vector<uint8_t> image) {
  PakState& s = State();
  if (s.slots.size() >= kMaxArchives) return false;
  auto pak = std::make_unique<RZ::CPakFile>();
  if (!pak->Parse(image.data(), image.size(), image.size())) return false;
  pak->fileName = fileName ? fileName : "";
  auto slot = std::make_unique<PakSlot>();
  slot->path = pak->fileName;
  slot->image = std::move(image);
  Adopt(s, std::move(pak), std::move(slot));
  SortOrder(s);
  s.mounted = s.active = true;
  return true;
}

const std::vector<const RZ::CPakFile*>& GetPakSearchOrder() { return State().order; }

// Hashes the path as given. "/" and "\" hash differently and a leading ".\" counts, so the caller
// must pass the form that FindFileEntry would produce.
void HashPakName(const char* path, uint32_t& hash1, uint32_t& hash2) {
  hash1 = HashName(path);
  hash2 = HashPakSecond(path);
}

const RZ::PakEntry* FindFileEntry(const char* path) {
  if (!path) return nullptr;
  // One pass: "/" read as "\", a leading ".\" skipped, both hashes taken together (the same
  // values HashName and the second hash give for the rewritten path).
  const char* p = path;
  if (p[0] == '.' && (p[1] == '/' || p[1] == '\\')) p += 2;
  uint32_t h1 = 0, h2 = 0;
  // Counting starts after a skipped prefix, so the length limit applies to the path as passed in.
  size_t n = static_cast<size_t>(p - path);
  for (; *p; ++p, ++n) {
    if (n >= 255) return nullptr;  // paths of 256 characters or more are not looked up
    // Widening through int8_t makes bytes from 0x80 up negative, as the functions in name_hash.cpp
    // do. Both must stay in step.
    int32_t c = static_cast<int8_t>(*p == '/' ? '\\' : *p);
    h1 = h1 * 23u + (static_cast<uint32_t>(c) & ~0x20u);
    h2 = h2 * 5u + static_cast<uint32_t>((c >= 'A' && c <= 'Z') ? c + 32 : c);
  }
  // The first archive holding the pair hides the same path in later ones. Only the two hashes are
  // compared, never the name itself.
  for (const RZ::CPakFile* pak : State().order)
    if (const RZ::PakEntry* e = pak->Find(h1, h2)) return e;
  return nullptr;
}

namespace {

// Whether an entry's block can be read and can hold what the entry claims: the block lies inside
// its archive, holds at least a block header, and the unpacked size is no more than its payload
// could give (stored bytes as they are, or deflate at its largest ratio). Callers allocate the
// unpacked size, so a claim that fails this is never believed.
bool EntryIsPlausible(const RZ::PakEntry& e) {
  const PakState& s = State();
  const uint32_t id = e.ArchiveId();
  if (id >= s.paks.size()) return false;
  // The header size test comes first because the subtraction on the next line would wrap for a
  // smaller block.
  if (e.storedSize < kZcmpHeaderSize || uint64_t{e.offset} + e.storedSize > s.paks[id]->fileSize) return false;
  return ZcmpSizesArePlausible(e.unpackedSize, e.storedSize - kZcmpHeaderSize);
}

}  // namespace

// Returns 0 for a missing entry, an implausible one or a size beyond int32_t, so 0 alone does not
// tell these from an empty file.
int32_t GetPackedFileLength(const char* path) {
  const RZ::PakEntry* e = FindFileEntry(path);
  if (!e || e->unpackedSize > INT32_MAX || !EntryIsPlausible(*e)) return 0;
  return static_cast<int32_t>(e->unpackedSize);
}

bool ReadPackedFile(const char* path, std::unique_ptr<uint8_t[]>& out, uint32_t& size) {
  out.reset();
  size = 0;
  const RZ::PakEntry* e = FindFileEntry(path);
  if (!e) return false;
  PakState& s = State();
  const uint32_t id = e->ArchiveId();
  if (id >= s.slots.size() || id >= s.paks.size()) return false;
  if (!EntryIsPlausible(*e)) return false;
  // Running out of memory here becomes a false return instead of an exception.
  std::unique_ptr<uint8_t[]> block(new (std::nothrow) uint8_t[e->storedSize]);
  if (!block) return false;
  {
    PakSlot& slot = *s.slots[id];
    // Seeking and reading share one stream position, so both must happen under the same lock. It
    // is released before unpacking, which works on the private copy.
    std::lock_guard<std::mutex> lock(slot.lock);
    if (slot.stream) {
      if (!SeekStream(slot.stream, e->offset, SEEK_SET) ||
          ReadStream(slot.stream, block.get(), e->storedSize) != e->storedSize)
        return false;
    } else {
      if (uint64_t{e->offset} + e->storedSize > slot.image.size()) return false;
      std::memcpy(block.get(), slot.image.data() + e->offset, e->storedSize);
    }
  }
  // The block must unpack to exactly the size the entry promises.
  if (qim::LoadLE<uint32_t>(block.get() + 4) != e->unpackedSize) return false;
  out = UnpackZcmpBlock(block.get(), e->storedSize, &size);
  return out != nullptr;
}

// Unpacks the whole file even when n is small, then copies the smaller of the two sizes: a 10-byte
// file with n = 4 yields 4 bytes.
int32_t ReadFromPaks(const char* path, void* buffer, int32_t n) {
  if (!buffer || n <= 0) return 0;
  std::unique_ptr<uint8_t[]> data;
  uint32_t size = 0;
  if (!ReadPackedFile(path, data, size)) return 0;
  uint32_t count = std::min<uint32_t>(size, static_cast<uint32_t>(n));
  if (count) std::memcpy(buffer, data.get(), count);
  return static_cast<int32_t>(count);
}

// Adds matching file names, without their folders, to names and keeps what is already there. The
// set merges a name found in several archives or folders.
void ListPakFiles(const char* folder, const char* pattern, std::set<std::string>& names, bool recursive) {
  const std::string want = FolderForm(folder ? folder : "");
  for (const RZ::CPakFile* pak : State().order) {
    std::vector<uint32_t> offsets;
    for (uint32_t at = 0; at < pak->names.size();) {
      const char* name = pak->names.data() + at;
      size_t len = ::strnlen(name, pak->names.size() - at);
      std::string have = FolderForm(std::string_view(name, len));
      // An empty wanted folder is a prefix of every folder, so a recursive listing then covers the
      // whole archive.
      if (have == want || (recursive && have.compare(0, want.size(), want) == 0)) offsets.push_back(at);
      at += static_cast<uint32_t>(len) + 1;
    }
    if (offsets.empty()) continue;
    for (const RZ::PakEntry& e : pak->entries) {
      // The offsets were collected in rising order, as the binary search requires.
      if (!std::binary_search(offsets.begin(), offsets.end(), e.FolderOffset())) continue;
      if (MatchWildcard(pattern, e.name)) names.insert(e.name);
    }
  }
}
