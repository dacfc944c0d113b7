/*
 * Opens, measures, reads and writes binary C streams, taking 8-bit or UTF-16 paths. Wide paths are
 * converted first and then follow the same route as 8-bit ones. The file objects both open through
 * one helper that maps the mode and takes the size, and they remember a path only after a
 * successful open, so a later reopen uses the last path that worked.
 */
#include "engine/foundation/disk_file.h"

#include <cstdint>
#include <string>

#include "platform/fs/path.h"

namespace {

std::string WidePath(const char16_t* path) {
  return qim::fs::PathFromWide(std::u16string_view(path, CSmallWString::CountUnits(path)));
}

// Append and write also allow reading. Write empties an existing file, append keeps it, and a
// number outside the three modes gives null, which makes the open fail.
const char* StreamMode(int mode) {
  switch (mode) {
    case kDiskRead:
      return "rb";
    case kDiskAppend:
      return "a+b";
    case kDiskWrite:
      return "w+b";
    default:
      return nullptr;
  }
}

int32_t SizeOf(const std::string& path) {
  qim::fs::Status s = qim::fs::Stat(path);
  if (s.kind != qim::fs::Kind::kFile || s.size > INT32_MAX) return 0;
  return static_cast<int32_t>(s.size);
}

// Opens in a mode and takes the size for reading; shared by both file objects.
FILE* OpenWithSize(const std::string& path, int mode, int32_t& size) {
  size = 0;
  const char* m = StreamMode(mode);
  if (!m) return nullptr;
  FILE* f = qim::fs::OpenFile(path, m);
  // The size stays 0 for append and write, even when the file appended to already has content.
  if (!f || mode != kDiskRead) return f;
  int64_t s = GetStreamSize(f);
  if (s < 0 || s > INT32_MAX) {
    // The stream has not been handed to the caller yet, so a refused file must be closed here or
    // the handle would leak.
    std::fclose(f);
    return nullptr;
  }
  size = static_cast<int32_t>(s);
  return f;
}

}  // namespace

FILE* OpenFile(const char* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return qim::fs::OpenFile(path, mode);
}

FILE* OpenFileW(const char16_t* path, const char* mode) {
  if (!path || !mode) return nullptr;
  return qim::fs::OpenFile(WidePath(path), mode);
}

void CloseStream(FILE* stream) {
  if (stream) std::fclose(stream);
}

size_t ReadStream(FILE* stream, void* buffer, size_t bytes) {
  if (!stream || !buffer || !bytes) return 0;
  // With an element size of 1 the result counts bytes, so a short read reports how much arrived.
  return std::fread(buffer, 1, bytes, stream);
}

size_t WriteStream(FILE* stream, const void* buffer, size_t bytes) {
  if (!stream || !buffer || !bytes) return 0;
  return std::fwrite(buffer, 1, bytes, stream);
}

bool SeekStream(FILE* stream, int64_t offset, int origin) {
  if (!stream) return false;
  return fseeko(stream, static_cast<off_t>(offset), origin) == 0;
}

// Measures by seeking to the end, then goes back to where the stream stood, so it can be called
// between reads.
int64_t GetStreamSize(FILE* stream) {
  if (!stream) return -1;
  off_t here = ftello(stream);
  if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) return -1;
  off_t end = ftello(stream);
  fseeko(stream, here, SEEK_SET);
  return end;
}

int32_t GetDiskFileSize(const char* path) { return path ? SizeOf(path) : 0; }
int32_t GetDiskFileSizeW(const char16_t* path) { return path ? SizeOf(WidePath(path)) : 0; }

bool DiskFileExists(const char* path) { return path && *path && qim::fs::Stat(path).kind != qim::fs::Kind::kNone; }
bool DiskFileExistsW(const char16_t* path) {
  return path && *path && qim::fs::Stat(WidePath(path)).kind != qim::fs::Kind::kNone;
}

bool RemoveFileW(const char16_t* path) { return path && qim::fs::RemoveFile(WidePath(path)); }

namespace RZ {

void CDiskStream::Close() {
  if (stream_) std::fclose(stream_);
  stream_ = nullptr;
  size_ = 0;
}

// The old stream is closed before the new open is tried, so after a failure the object is closed
// with size 0.
bool CDiskStream::OpenHostPath(const std::string& path, int mode) {
  Close();
  stream_ = OpenWithSize(path, mode, size_);
  return stream_ != nullptr;
}

uint32_t CDiskStream::ReadSome(void* buffer, uint32_t n) {
  return static_cast<uint32_t>(ReadStream(stream_, buffer, n));
}
// A count of 0 succeeds even when no stream is open, since 0 bytes were asked for and 0 written.
bool CDiskStream::Write(const void* buffer, uint32_t n) { return WriteStream(stream_, buffer, n) == n; }

bool CDiskFile::Open(const char* path, int mode) {
  if (!path) {
    Close();
    return false;
  }
  CSmallString keep(path);  // path may point at path_ itself (Reopen)
  // On failure path_ keeps its former value, so Reopen can still try the earlier file.
  if (!OpenHostPath(keep.Text(), mode)) return false;
  path_ = keep;
  return true;
}

bool CDiskFile::Reopen(int mode) {
  if (path_.IsEmpty()) return false;
  CSmallString keep = path_;
  return Open(keep.Text(), mode);
}

bool CDiskFileW::Open(const char16_t* path, int mode) {
  if (!path) {
    Close();
    return false;
  }
  CSmallWString keep(path);
  // The stream is opened by the converted path, while path_ keeps the UTF-16 form for Reopen and
  // GetPath.
  if (!OpenHostPath(WidePath(keep.Text()), mode)) return false;
  path_ = keep;
  return true;
}

bool CDiskFileW::Reopen(int mode) {
  if (path_.IsEmpty()) return false;
  CSmallWString keep = path_;
  return Open(keep.Text(), mode);
}

}  // namespace RZ
