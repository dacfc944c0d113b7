// Folder listings: the files of a folder (and its sub-folders, and what the mounted archives hold
// under it) that match a pattern, sorted by file name without regard to case, each name once.
//
// Entries from the archives are bare file names; entries from the disk are full paths with the
// folder. Callers use the file-name part of each (`GetFileNamePart`), so both serve alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/foundation/small_string.h"

// Paths longer than this are skipped by the listings: a cut path could name another file.
constexpr size_t kMaxListedPath = 259;

// Compares the parts after the last backslash, A to Z folded to lower case: <0, 0 or >0.
int CompareFileNames(const char* a, const char* b);
int CompareFileNamesW(const char16_t* a, const char16_t* b);
// Equality without regard to case; with namesOnly, of the file names without folder and extension.
bool SameFileName(const char* a, const char* b, bool namesOnly);

namespace RZ {

// A listed path and where its file name starts.
template <typename Char>
struct ListedPath {
  std::basic_string<Char> path;
  uint32_t name = 0;
};

class CFileList {
 public:
  CFileList();

  // Sets the pattern (a "*" put in front when it has none) and the folder ("/" as "\", a trailing
  // "\" added; "" is the working folder). Unless the folder is absolute, and when includePaks is
  // set, first adds what the archives hold, then what the disk holds.
  void Scan(const char* pattern, const char* folder, bool includePaks);
  // While archives are active, the matching bare names under the folder (and its sub-folders when
  // recursive).
  void AddPakFiles(const char* folder);
  // Walks a disk folder ending in "\": sub-folders first (never through a symbolic link), then
  // every item whose name matches, as folder + name ("\" added for a folder).
  void ScanFolder(const char* folder);
  // Adds a path unless one with the same file name is listed; false when not added.
  bool AddUnique(const char* path);
  // The listed path whose file name equals name without regard to case, or null.
  const char* FindName(const char* name) const;
  // Where a file name belongs: 0 at or before the first entry, the last index at or after the
  // last, else by binary search; -1 for an empty list.
  int LowerBound(const char* name) const;

  int GetCount() const { return static_cast<int>(paths_.size()); }
  const char* GetPath(int i) const { return paths_[static_cast<size_t>(i)].path.c_str(); }

  CSmallString pattern;
  CSmallString folder;
  bool recursive = true;
  bool lowerCase = true;

 private:
  std::vector<ListedPath<char>> paths_;
};

// The same for UTF-16 paths, disk only; a folder that cannot be listed is listed instead through
// an 8-bit list with the archives included.
class CFileListW {
 public:
  CFileListW();

  void Scan(const char16_t* pattern, const char16_t* folder);
  void ScanFolder(const char16_t* folder);
  bool AddUnique(const char16_t* path);
  const char16_t* FindName(const char16_t* name) const;
  int LowerBound(const char16_t* name) const;

  int GetCount() const { return static_cast<int>(paths_.size()); }
  const char16_t* GetPath(int i) const { return paths_[static_cast<size_t>(i)].path.c_str(); }

  CSmallWString pattern;
  CSmallWString folder;
  bool recursive = true;
  bool lowerCase = true;

 private:
  std::vector<ListedPath<char16_t>> paths_;
};

}  // namespace RZ
