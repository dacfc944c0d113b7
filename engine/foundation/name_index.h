// The name index: short names in byte order, each with a count, filled by counting the numbered
// variants ("_v00", "_v01", ...) of files in a folder.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/small_string.h"

namespace RZ {

class CNameIndex {
 public:
  struct Entry {
    char name[32] = {};  // at most 31 characters
    int32_t count = 0;
  };

  // Clears the index and fills it from the folder (sub-folders and archives included): every
  // file named "*_v00" + extension gets the number of its variants 00, 01, ... up to the first
  // gap; with requireVariant only names with more than one variant are kept.
  void ScanVersioned(const char* folder, const char* extension, bool requireVariant);
  // A new entry placed in name order (plain byte comparison); the name is cut to 31 characters.
  void Insert(const char* name, int32_t count);
  const Entry* Find(const char* name) const;
  int32_t GetCount(const char* name) const;
  void Clear();

  int Size() const { return static_cast<int>(entries_.size()); }
  const Entry& At(int i) const { return *entries_[static_cast<size_t>(i)]; }
  const CSmallString& GetExtension() const { return extension_; }

 private:
  std::vector<std::unique_ptr<Entry>> entries_;
  CSmallString extension_;
};

}  // namespace RZ
