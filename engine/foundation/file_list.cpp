/*
 * Collects paths from disk folders and archives into a vector sorted by bare file name, ignoring
 * the case of A to Z. A scan normalises the pattern and folder, walks the sources and passes each
 * match to the unique insert, which refuses a name already present whatever its folder. Lookups
 * are binary searches over the same order, so insertion and search must share one comparison.
 * Scans add to what the list already holds. The 8-bit and UTF-16 lists share these templates.
 */
#include "engine/foundation/file_list.h"

#include <set>

#include "engine/foundation/get_file_name_part.h"
#include "engine/foundation/pak_archive.h"
#include "engine/foundation/wildcard.h"
#include "platform/fs/path.h"
#include "platform/fs/utf.h"

namespace {

// Folds ASCII letters only and ignores the locale, so the sort order is the same on every machine.
template <typename Char>
Char Lower(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c + 32) : c;
}

// Compares two file names (already past their folders), A to Z folded to lower case.
template <typename Char>
int CompareBare(const Char* a, const Char* b) {
  for (;; ++a, ++b) {
    // Characters are compared as unsigned, so 8-bit values from 0x80 up sort after ASCII even
    // where char is signed.
    unsigned ca = static_cast<std::make_unsigned_t<Char>>(Lower(*a));
    unsigned cb = static_cast<std::make_unsigned_t<Char>>(Lower(*b));
    if (ca != cb) return ca < cb ? -1 : 1;
    // Both names ended together. When one is a prefix of the other, its terminator compares as 0
    // and the shorter name sorts first.
    if (!ca) return 0;
  }
}

// A null name sorts before any other, and two nulls are equal.
template <typename Char>
int CompareNames(const Char* a, const Char* b) {
  a = GetFileNamePart(a);
  b = GetFileNamePart(b);
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  return CompareBare(a, b);
}

// The name is kept as an offset into the path, since a pointer could dangle when the vector moves
// its strings.
template <typename Char>
const Char* NameOf(const RZ::ListedPath<Char>& p) {
  return p.path.c_str() + p.name;
}

// name is a bare file name.
template <typename Char>
int LowerBoundIn(const std::vector<RZ::ListedPath<Char>>& paths, const Char* name) {
  if (paths.empty()) return -1;
  if (CompareBare(name, NameOf(paths.front())) <= 0) return 0;
  // A name past the last entry also gives the last index, so the result is not always the place to
  // insert; AddUniqueIn handles both ends itself.
  if (CompareBare(name, NameOf(paths.back())) >= 0) return static_cast<int>(paths.size()) - 1;
  // Entries before lo sort below the name, entries from hi on do not. For d in a, c, e, mid 1
  // moves lo to 2, then mid 2 moves hi to 2, and the result is 2.
  size_t lo = 0, hi = paths.size();
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    if (CompareBare(NameOf(paths[mid]), name) < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return static_cast<int>(lo);
}

template <typename Char>
const Char* FindIn(const std::vector<RZ::ListedPath<Char>>& paths, const Char* name) {
  name = GetFileNamePart(name);
  int at = LowerBoundIn(paths, name);
  if (at < 0) return nullptr;
  const RZ::ListedPath<Char>& p = paths[static_cast<size_t>(at)];
  // The lower bound may be just a neighbour, so equality is checked. The pointer returned belongs
  // to the list and holds until the list changes.
  return CompareBare(NameOf(p), name) == 0 ? p.path.c_str() : nullptr;
}

template <typename Char>
bool AddUniqueIn(std::vector<RZ::ListedPath<Char>>& paths, const Char* path, bool lowerCase) {
  if (!path) return false;
  RZ::ListedPath<Char> p;
  p.path = path;
  if (p.path.size() > kMaxListedPath) return false;
  p.name = static_cast<uint32_t>(GetFileNamePart(p.path.c_str()) - p.path.c_str());
  const Char* name = NameOf(p);
  // Only the bare name counts: after a\x.tga, b\X.TGA is refused, so the source scanned first
  // wins.
  if (FindIn(paths, name)) return false;
  // Folding changes no lengths, so the name offset stays valid.
  if (lowerCase)
    for (auto& c : p.path) c = Lower(c);
  name = NameOf(p);
  if (paths.empty() || CompareBare(name, NameOf(paths.front())) <= 0) {
    paths.insert(paths.begin(), std::move(p));
  } else if (CompareBare(name, NameOf(paths.back())) > 0) {
    paths.push_back(std::move(p));
  } else {
    int at = LowerBoundIn(paths, name);
    paths.insert(paths.begin() + at, std::move(p));
  }
  return true;
}

template <typename Str>
Str NormalFolder(Str f) {
  for (auto& c : f)
    if (c == '/') c = '\\';
  if (!f.empty() && f.back() != '\\') f += '\\';
  return f;
}

// A pattern without a star matches as a suffix: .tga becomes *.tga, and an empty pattern becomes *
// and matches everything.
template <typename Str>
Str NormalPattern(Str p) {
  if (p.find('*') == Str::npos) p.insert(p.begin(), '*');
  return p;
}

bool IsDots(const std::string& n) { return n == "." || n == ".."; }

}  // namespace

int CompareFileNames(const char* a, const char* b) { return CompareNames(a, b); }
int CompareFileNamesW(const char16_t* a, const char16_t* b) { return CompareNames(a, b); }

bool SameFileName(const char* a, const char* b, bool namesOnly) {
  if (!a || !b) return false;
  std::string_view x(a), y(b);
  if (namesOnly) {
    // Drops the folder and the last extension, so a\Rock.tga and b/rock.dds count as the same
    // name.
    auto base = [](std::string_view s) {
      size_t slash = s.find_last_of("\\/");
      if (slash != std::string_view::npos) s.remove_prefix(slash + 1);
      size_t dot = s.rfind('.');
      if (dot != std::string_view::npos) s = s.substr(0, dot);
      return s;
    };
    x = base(x);
    y = base(y);
  }
  if (x.size() != y.size()) return false;
  for (size_t i = 0; i < x.size(); ++i)
    if (Lower(x[i]) != Lower(y[i])) return false;
  return true;
}

namespace RZ {

CFileList::CFileList() { paths_.reserve(1000); }

void CFileList::Scan(const char* pat, const char* fold, bool includePaks) {
  pattern = CSmallString(NormalPattern(std::string(pat ? pat : "")).c_str());
  std::string f = NormalFolder(std::string(fold ? fold : ""));
  if (f.size() > kMaxListedPath) return;
  folder = CSmallString(f.c_str());
  // Archives go first, so their entry is kept when the disk holds a file of the same name.
  // Absolute folders are looked up on disk alone.
  if (includePaks && !qim::fs::IsAbsolutePath(f)) AddPakFiles(f.c_str());
  ScanFolder(f.c_str());
}

void CFileList::AddPakFiles(const char* fold) {
  if (!PakFilesActive()) return;
  std::set<std::string> names;
  ListPakFiles(fold, pattern.Text(), names, recursive);
  for (const std::string& n : names) AddUnique(n.c_str());
}

void CFileList::ScanFolder(const char* fold) {
  std::string f = fold ? fold : "";
  std::vector<qim::fs::FolderItem> items;
  if (!qim::fs::ListFolder(f.empty() ? "." : f, items)) return;
  for (const qim::fs::FolderItem& item : items) {
    std::string path = f + item.name;
    // Links are not followed and dot entries are skipped, as either could lead the recursion back
    // into a folder already being walked. The extra 1 leaves room for the trailing backslash.
    if (item.folder && recursive && !item.symlink && !IsDots(item.name) && path.size() + 1 <= kMaxListedPath)
      ScanFolder((path + "\\").c_str());
    // Folders are matched too and are stored with a trailing backslash; a subfolder is walked
    // whether or not its own name matches.
    if (MatchWildcard(pattern.Text(), item.name.c_str())) AddUnique((item.folder ? path + "\\" : path).c_str());
  }
}

bool CFileList::AddUnique(const char* path) { return AddUniqueIn(paths_, path, lowerCase); }
const char* CFileList::FindName(const char* name) const { return name ? FindIn(paths_, name) : nullptr; }
int CFileList::LowerBound(const char* name) const { return name ? LowerBoundIn(paths_, GetFileNamePart(name)) : -1; }

CFileListW::CFileListW() { paths_.reserve(1000); }

void CFileListW::Scan(const char16_t* pat, const char16_t* fold) {
  pattern = CSmallWString(NormalPattern(std::u16string(pat ? pat : u"")).c_str());
  std::u16string f = NormalFolder(std::u16string(fold ? fold : u""));
  if (f.size() > kMaxListedPath) return;
  folder = CSmallWString(f.c_str());
  std::vector<qim::fs::FolderItem> items;
  std::string host = qim::Utf16ToUtf8(f);
  // This listing only tests that the folder can be read; ScanFolder lists it again. Unlike the
  // 8-bit scan, a readable disk folder means that the archives are not consulted.
  if (qim::fs::ListFolder(host.empty() ? "." : host, items)) {
    ScanFolder(f.c_str());
    return;
  }
  // The folder cannot be listed on disk: what the archives hold under it, through 8-bit names.
  CFileList narrow;
  // The options must be copied before the scan, because they steer both the walk and the stored
  // letter case.
  narrow.recursive = recursive;
  narrow.lowerCase = lowerCase;
  narrow.Scan(qim::Utf16ToUtf8(pattern.View()).c_str(), host.c_str(), true);
  for (int i = 0; i < narrow.GetCount(); ++i) AddUnique(qim::Utf8ToUtf16(narrow.GetPath(i)).c_str());
}

void CFileListW::ScanFolder(const char16_t* fold) {
  std::u16string f = fold ? fold : u"";
  std::string host = qim::Utf16ToUtf8(f);
  std::vector<qim::fs::FolderItem> items;
  if (!qim::fs::ListFolder(host.empty() ? "." : host, items)) return;
  for (const qim::fs::FolderItem& item : items) {
    std::u16string path = f + qim::Utf8ToUtf16(item.name);
    if (item.folder && recursive && !item.symlink && !IsDots(item.name) && path.size() + 1 <= kMaxListedPath)
      ScanFolder((path + u"\\").c_str());
    std::u16string name = qim::Utf8ToUtf16(item.name);
    if (MatchWildcardW(pattern.Text(), name.c_str())) AddUnique((item.folder ? path + u"\\" : path).c_str());
  }
}

bool CFileListW::AddUnique(const char16_t* path) { return AddUniqueIn(paths_, path, lowerCase); }
const char16_t* CFileListW::FindName(const char16_t* name) const { return name ? FindIn(paths_, name) : nullptr; }
int CFileListW::LowerBound(const char16_t* name) const {
  return name ? LowerBoundIn(paths_, GetFileNamePart(name)) : -1;
}

}  // namespace RZ
