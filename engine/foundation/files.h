// Whole files: reading (disk first, then the mounted archives), sizes, existence, writing,
// deleting, creating folders, the user's documents folder and splitting file names.
#pragma once

#include <cstdint>

#include "engine/foundation/small_string.h"

// Reads up to n bytes of a file into buffer: from disk when the file is there and not empty, else
// from the archives. Returns the number of bytes actually placed in the buffer (0 when found
// nowhere). *fromDisk (when given) tells whether the disk served it.
int32_t ReadWholeFile(const char* path, void* buffer, int32_t n, int* fromDisk = nullptr);
inline int32_t ReadWholeFile(const CSmallString& path, void* buffer, int32_t n, int* fromDisk = nullptr) {
  return ReadWholeFile(path.Text(), buffer, n, fromDisk);
}
// The same for a wide path; only a relative path beginning with "data" (any case) is also looked
// up in the archives.
int32_t ReadWholeFileW(const char16_t* path, void* buffer, int32_t n, int* fromDisk = nullptr);

// Replaces a file whole: the old file survives any failure. True when every byte reached the disk.
bool WriteWholeFileW(const char16_t* path, const void* buffer, int32_t bytes);

// The size of the disk file when it exists and is not empty; else the archive entry's; else 0.
int32_t GetFileLength(const char* path);
inline int32_t GetFileLength(const CSmallString& path) { return GetFileLength(path.Text()); }
int32_t GetFileLengthW(const char16_t* path);

// True (with the disk size, 0 for a folder) when a file or folder exists on disk; else true with
// the entry's size when an archive holds it; else false with size 0.
bool FileExists(const char* path, int32_t* size = nullptr);
// Disk only.
bool WideFileExists(const char16_t* path, int32_t* size = nullptr);

bool DeleteDiskFile(const char* path);
bool DeleteWideFile(const char16_t* path);

// Creates every folder level of a path, at each "/" or "\"; the last component only when the path
// ends with a separator. Existing folders are fine.
void CreateDirectoriesAnsi(const char* path);
void CreateDirectories(const char16_t* path);

// The user's documents folder with "\" separators and no trailing one; empty when unknown.
CSmallWString GetMyDocumentsFolder();

// Splits a path into the base name (the file name up to its last dot) and the extension (from the
// last dot of the path, included). Either buffer may be null; each holds at least 255 characters.
// When the path's last dot lies in a folder name, the base is the whole file name.
void SplitFileName(const char* path, char* base, char* ext);
