/*
 * Keeps a sorted list of names with counts and fills it by counting numbered file variants.
 * ScanVersioned lists the folder once, picks the "_v00" files and probes that same list for their
 * higher numbers. Insert keeps the byte order that the binary search in Find depends on, so both
 * must compare names the same way.
 */
#include "engine/foundation/name_index.h"

#include <cstring>
#include <string>

#include "engine/foundation/file_list.h"
#include "engine/foundation/get_file_name_part.h"

namespace RZ {

namespace {

int CompareBytes(const char* a, const char* b) {
  return std::strcmp(a, b);  // strcmp compares as unsigned char
}

}  // namespace

void CNameIndex::Clear() { entries_.clear(); }

void CNameIndex::Insert(const char* name, int32_t count) {
  if (!name) return;
  auto e = std::make_unique<Entry>();
  // The entry's name starts zeroed, so copying at most 31 characters leaves a terminator.
  std::strncpy(e->name, name, sizeof e->name - 1);
  e->count = count;
  // Names arriving in rising order are appended without a scan. A duplicate is not merged: it
  // takes the path below and lands before its equals.
  if (entries_.empty() || CompareBytes(e->name, entries_.back()->name) > 0) {
    entries_.push_back(std::move(e));
    return;
  }
  size_t at = 0;
  while (at < entries_.size() && CompareBytes(entries_[at]->name, e->name) < 0) ++at;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(e));
}

const CNameIndex::Entry* CNameIndex::Find(const char* name) const {
  if (!name) return nullptr;
  size_t lo = 0, hi = entries_.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int c = CompareBytes(entries_[mid]->name, name);
    if (c == 0) return entries_[mid].get();
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return nullptr;
}

int32_t CNameIndex::GetCount(const char* name) const {
  const Entry* e = Find(name);
  return e ? e->count : 0;
}

void CNameIndex::ScanVersioned(const char* folder, const char* extension, bool requireVariant) {
  Clear();
  extension_ = CSmallString(extension ? extension : "");
  const std::string marker = "_v00" + std::string(extension_.Text());
  CFileList list;
  list.Scan(extension_.Text(), folder, true);
  for (int i = 0; i < list.GetCount(); ++i) {
    std::string name = GetFileNamePart(list.GetPath(i));
    if (name.size() <= 7 || name.size() < marker.size()) continue;
    if (name.compare(name.size() - marker.size(), marker.size(), marker) != 0) continue;
    // With extension ".abc", "tree_v00.abc" has 12 characters and the marker 8, so the digits
    // start at 6.
    const size_t digits = name.size() - marker.size() + 2;  // the "00" of the marker
    int32_t count = 1;
    std::string variant = name;
    // Variant 00 is already counted. If 01 and 02 exist but 03 does not, the count is 3 even when
    // 04 exists.
    for (int k = 1; k <= 99; ++k) {
      variant[digits] = static_cast<char>('0' + k / 10);
      variant[digits + 1] = static_cast<char>('0' + k % 10);
      if (!list.FindName(variant.c_str())) break;
      ++count;
    }
    if (!requireVariant || count > 1) Insert(name.c_str(), count);
  }
}

}  // namespace RZ
