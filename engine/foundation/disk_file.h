// Files on disk: C streams opened through the path layer, and the two file objects.
//
// Paths are the engine's own (backslashes, relative to the working folder, any letter case); the
// path layer resolves them. Wide paths are UTF-16 and reach the file system as UTF-8, so the
// "wide call, then the 8-bit call" pairs of the original system are one call here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/foundation/small_string.h"

// Open modes of the file objects.
enum : int { kDiskRead = 0, kDiskAppend = 1, kDiskWrite = 2 };

// Opens a stream: the first mode character decides ("w" creates or truncates, "a" appends,
// anything else reads), always binary. Null for a null path or mode, a folder, or on failure.
FILE* OpenFile(const char* path, const char* mode);
FILE* OpenFileW(const char16_t* path, const char* mode);

// Stream operations; each tolerates a null stream (0 bytes, failure, size 0).
void CloseStream(FILE* stream);
size_t ReadStream(FILE* stream, void* buffer, size_t bytes);
size_t WriteStream(FILE* stream, const void* buffer, size_t bytes);
bool SeekStream(FILE* stream, int64_t offset, int origin);
// The size of an open stream (the position is kept); -1 on failure.
int64_t GetStreamSize(FILE* stream);

// The size of a file on disk; 0 when it is missing, a folder, or 2 GiB or more (file sizes are
// 32-bit signed in the engine).
int32_t GetDiskFileSize(const char* path);
int32_t GetDiskFileSizeW(const char16_t* path);
// True when a file or folder of that name exists on disk.
bool DiskFileExists(const char* path);
bool DiskFileExistsW(const char16_t* path);
// Removes a file (never a folder); true on success.
bool RemoveFileW(const char16_t* path);

namespace RZ {

// The stream half of the file objects: read, write, size and close. Closed on destruction.
class CDiskStream {
 public:
  CDiskStream() = default;
  ~CDiskStream() { Close(); }
  CDiskStream(const CDiskStream&) = delete;
  CDiskStream& operator=(const CDiskStream&) = delete;

  void Close();

  // True when exactly n bytes came / were written.
  bool Read(void* buffer, uint32_t n) { return ReadSome(buffer, n) == n; }
  bool Write(const void* buffer, uint32_t n);
  // The number of bytes read (a short read is visible).
  uint32_t ReadSome(void* buffer, uint32_t n);

  bool IsOpen() const { return stream_ != nullptr; }
  int32_t GetSize() const { return size_; }
  FILE* GetStream() const { return stream_; }

 protected:
  // Closes any open stream and opens a host path in a mode (kDiskRead takes the size).
  bool OpenHostPath(const std::string& path, int mode);

 private:
  FILE* stream_ = nullptr;
  int32_t size_ = 0;
};

// An open stream on an 8-bit path.
class CDiskFile : public CDiskStream {
 public:
  // Opens in a mode (kDiskRead takes the size); keeps the path on success. A file of 2 GiB or
  // more is refused for reading.
  bool Open(const char* path, int mode);
  // Open with the kept path; false when there is none.
  bool Reopen(int mode);
  const CSmallString& GetPath() const { return path_; }

 private:
  CSmallString path_;
};

// The same on a UTF-16 path.
class CDiskFileW : public CDiskStream {
 public:
  bool Open(const char16_t* path, int mode);
  bool Reopen(int mode);
  const CSmallWString& GetPath() const { return path_; }

 private:
  CSmallWString path_;
};

}  // namespace RZ
