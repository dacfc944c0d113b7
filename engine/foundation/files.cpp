/*
 * Reads and length queries turn to the disk first and fall back to the mounted archives when the
 * disk has no such file or only an empty one. The narrow functions give the same path to both
 * sources; the wide ones reach the archives only through PakFormOfWide, whose empty result
 * switches the fallback off. Nothing is remembered between calls, so each one looks afresh.
 * Writing, deleting and creating folders touch the disk alone.
 */
#include "engine/foundation/files.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/foundation/disk_file.h"
#include "engine/foundation/pak_archive.h"
#include "platform/fs/path.h"
#include "platform/fs/utf.h"

namespace {

std::string WidePath(const char16_t* path) {
  return qim::fs::PathFromWide(std::u16string_view(path, CSmallWString::CountUnits(path)));
}

// The archive form of a wide path: longer than four characters and beginning with "data" (any
// case), lower-cased and narrowed. Empty when the archives do not apply.
CSmallString PakFormOfWide(const char16_t* path) {
  // "Data\x.txt" becomes "data\x.txt", while "C:\data\x.txt" starts with "c" and gives an empty
  // result. The length test comes first so that the four indexed reads stay inside the string.
  CSmallWString lower(path);
  if (lower.Length() <= 4) return {};
  lower.MakeLower();
  if (lower[0] != u'd' || lower[1] != u'a' || lower[2] != u't' || lower[3] != u'a') return {};
  return WideStringToAnsi(lower);
}

// Reads an open file (up to n bytes): the count read, or -1 when the file is empty and an archive
// holds a non-empty entry for it, which is then read instead (as the size query also reports).
template <typename File>
int32_t ReadOpen(File& f, void* buffer, int32_t n, const char* pakPath) {
  int32_t size = f.GetSize();
  // -1 is kept apart from 0 so the caller can tell "ask the archives" from "the disk file is truly
  // empty".
  if (size == 0 && pakPath && *pakPath && PakFilesActive() && GetPackedFileLength(pakPath) > 0) return -1;
  // A 40-byte file read into a 100-byte buffer asks for 40 bytes; a 100-byte file with n = 40 asks
  // for 40 too.
  uint32_t want = static_cast<uint32_t>(std::min(n, size));
  return want ? static_cast<int32_t>(f.ReadSome(buffer, want)) : 0;
}

}  // namespace

int32_t ReadWholeFile(const char* path, void* buffer, int32_t n, int* fromDisk) {
  if (fromDisk) *fromDisk = 0;
  if (!path || !buffer || n <= 0) return 0;
  {
    // The inner block ends the file object's life before the archives are tried.
    RZ::CDiskFile f;
    if (f.Open(path, kDiskRead)) {
      int32_t got = ReadOpen(f, buffer, n, path);
      // A count of 0 still counts as served by the disk: an empty file without a packed
      // counterpart returns 0 with *fromDisk set to 1. Only -1 falls through to the archives.
      if (got >= 0) {
        if (fromDisk) *fromDisk = 1;
        return got;
      }
    }
  }
  if (!PakFilesActive()) return 0;
  return ReadFromPaks(path, buffer, n);
}

int32_t ReadWholeFileW(const char16_t* path, void* buffer, int32_t n, int* fromDisk) {
  if (fromDisk) *fromDisk = 0;
  if (!path || !buffer || n <= 0) return 0;
  // Worked out before the disk is tried, because ReadOpen needs it to judge an empty disk file.
  CSmallString pak = PakFormOfWide(path);
  {
    RZ::CDiskFileW f;
    if (f.Open(path, kDiskRead)) {
      int32_t got = ReadOpen(f, buffer, n, pak.Text());
      if (got >= 0) {
        if (fromDisk) *fromDisk = 1;
        return got;
      }
    }
  }
  if (pak.IsEmpty() || !PakFilesActive()) return 0;
  return ReadFromPaks(pak.Text(), buffer, n);
}

bool WriteWholeFileW(const char16_t* path, const void* buffer, int32_t bytes) {
  // A null buffer is accepted only with 0 bytes. A negative count must stop here, since the cast
  // to size_t below would turn it into a huge one.
  if (!path || bytes < 0 || (bytes > 0 && !buffer)) return false;
  return qim::fs::AtomicWriteFile(WidePath(path), buffer, static_cast<size_t>(bytes));
}

int32_t GetFileLength(const char* path) {
  if (!path) return 0;
  int32_t disk = GetDiskFileSize(path);
  // A size of 0 does not settle the matter, which keeps this in step with ReadWholeFile: the
  // length reported is that of the source it would read.
  if (disk > 0) return disk;
  return PakFilesActive() ? GetPackedFileLength(path) : 0;
}

int32_t GetFileLengthW(const char16_t* path) {
  if (!path) return 0;
  int32_t disk = GetDiskFileSizeW(path);
  if (disk > 0) return disk;
  CSmallString pak = PakFormOfWide(path);
  return (!pak.IsEmpty() && PakFilesActive()) ? GetPackedFileLength(pak.Text()) : 0;
}

bool FileExists(const char* path, int32_t* size) {
  if (size) *size = 0;
  if (!path || !*path) return false;
  // Existence decides here, not size. With an empty disk file and a 50-byte packed entry this
  // reports size 0, whereas GetFileLength gives 50.
  if (DiskFileExists(path)) {
    if (size) *size = GetDiskFileSize(path);
    return true;
  }
  if (!PakFilesActive()) return false;
  int32_t packed = GetPackedFileLength(path);
  // A packed length of 0 is taken as "not held", so an empty entry does not count as existing.
  if (packed == 0) return false;
  if (size) *size = packed;
  return true;
}

bool WideFileExists(const char16_t* path, int32_t* size) {
  if (size) *size = 0;
  if (!DiskFileExistsW(path)) return false;
  if (size) *size = GetDiskFileSizeW(path);
  return true;
}

bool DeleteDiskFile(const char* path) { return path && qim::fs::RemoveFile(path); }
bool DeleteWideFile(const char16_t* path) { return RemoveFileW(path); }

void CreateDirectoriesAnsi(const char* path) {
  if (!path) return;
  CSmallString p(path);
  static const char kSeparators[] = {'/', '\\'};
  // Prefixes grow from left to right, so each parent is made before its child. "C:\a\b\c.txt" has
  // separators at 2, 4 and 6: the first is skipped, then "C:\a" and "C:\a\b" are made, and "c.txt"
  // is left alone. The result of MakeFolder is not looked at, so a level that already exists does
  // not end the walk.
  for (int i = p.FindFirstOf(kSeparators, 2, 0); i >= 0;
       i = p.FindFirstOf(kSeparators, 2, static_cast<uint32_t>(i) + 1)) {
    if (i == 0) continue;                 // the root
    if (i == 2 && p[1] == ':') continue;  // a drive alone
    CSmallString prefix = p.Substring(0, static_cast<uint32_t>(i));
    qim::fs::MakeFolder(prefix.Text());
  }
}

void CreateDirectories(const char16_t* path) {
  if (!path) return;
  CreateDirectoriesAnsi(WideToAnsi(path).Text());
}

CSmallWString GetMyDocumentsFolder() {
  std::string folder = qim::fs::DocumentsFolder();
  for (char& c : folder)
    if (c == '/') c = '\\';
  return MultiByteToWide(folder.c_str(), 1);
}

void SplitFileName(const char* path, char* base, char* ext) {
  constexpr size_t kMax = 254;
  if (base) base[0] = 0;
  if (ext) ext[0] = 0;
  if (!path) return;
  size_t len = std::strlen(path);
  size_t nameStart = 0;
  size_t lastDot = len;  // none
  for (size_t i = 0; i < len; ++i) {
    if (path[i] == '/' || path[i] == '\\') nameStart = i + 1;
    if (path[i] == '.') lastDot = i;
  }
  if (base) {
    // A dot before nameStart belongs to a folder: "a.b\file" has its dot at 1 and its name at 4,
    // so the base is "file". For ".cfg" the base is empty and the extension is ".cfg".
    size_t end = (lastDot != len && lastDot >= nameStart) ? lastDot : len;
    // 254 characters plus the terminator fill the 255 that each buffer must hold; longer parts are
    // cut.
    size_t n = std::min(end - nameStart, kMax);
    std::memcpy(base, path + nameStart, n);
    base[n] = 0;
  }
  if (ext && lastDot != len) {
    size_t n = std::min(len - lastDot, kMax);
    std::memcpy(ext, path + lastDot, n);
    ext[n] = 0;
  }
}
