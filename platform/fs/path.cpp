#include "platform/fs/path.h"
#include "platform/fs/access_recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace qim::fs {

namespace {

char FoldUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string Fold(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldUpper(c);
  return out;
}

// A path split into its components; "/" alone (the root) has none.
struct SplitPath {
  bool absolute = false;
  std::vector<std::string_view> parts;
};

SplitPath Split(std::string_view host) {
  SplitPath sp;
  size_t i = 0;
  if (!host.empty() && host[0] == '/') {
    sp.absolute = true;
    i = 1;
  }
  while (i < host.size()) {
    size_t j = host.find('/', i);
    if (j == std::string_view::npos) j = host.size();
    if (j > i) sp.parts.push_back(host.substr(i, j - i));
    i = j + 1;
  }
  return sp;
}

// Cache key of the folder made of the first n components: folded, "" for the working folder.
std::string KeyOf(const SplitPath& sp, size_t n) {
  std::string key = sp.absolute ? "/" : "";
  for (size_t i = 0; i < n; ++i) {
    if (i) key += '/';
    key += Fold(sp.parts[i]);
  }
  return key;
}

std::string Join(const std::string& folder, std::string_view name) {
  std::string out;
  if (folder == ".") {
    out.append(name);
    return out;
  }
  out.reserve(folder.size() + 1 + name.size());
  out.append(folder);
  if (folder != "/") out.push_back('/');
  out.append(name);
  return out;
}

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// One folder's names, folded name -> real names in byte order.
struct Listing {
  std::string real;  // the folder's real host path ("." for the working folder)
  dev_t dev = 0;
  ino_t ino = 0;
  timespec mtime{};
  // File times have a coarse clock: a folder changed within the last moments may change again
  // without its time moving. Such a listing is re-read before it answers "not there".
  bool trusted = false;
  std::unordered_map<std::string, std::vector<std::string>> names;
};

// Constant-initialised, so it is usable from static initialisers that run before main.
std::mutex g_mutex;
// Built on first use for the same reason.
std::unordered_map<std::string, Listing>& Cache() {
  static std::unordered_map<std::string, Listing> cache;
  return cache;
}
constexpr size_t kMaxCachedFolders = 8192;

bool LoadListing(const std::string& real, Listing& l) {
  struct stat st;
  if (stat(real.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  DIR* d = opendir(real.c_str());
  if (!d) return false;
  l.real = real;
  l.dev = st.st_dev;
  l.ino = st.st_ino;
  l.mtime = st.st_mtim;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  l.trusted = now.tv_sec - st.st_mtim.tv_sec >= 2;
  l.names.clear();
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    l.names[Fold(name)].push_back(std::move(name));
  }
  closedir(d);
  for (auto& [key, reals] : l.names) std::sort(reals.begin(), reals.end());
  return true;
}

// The real name in the folder for a component: the exact case when present, else the
// byte-smallest name that folds equal. Null when none.
// From memory only.
const std::string* FindInListing(const Listing& l, std::string_view name) {
  auto it = l.names.find(Fold(name));
  if (it == l.names.end()) return nullptr;
  for (const std::string& r : it->second)
    if (r == name) return &r;
  return &it->second.front();
}

// As FindInListing, re-reading a listing that may have missed a recent change before it answers
// "not there".
const std::string* Lookup(Listing& l, std::string_view name) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (const std::string* r = FindInListing(l, name)) return r;
    if (l.trusted || attempt == 1) break;
    std::string real = l.real;
    if (!LoadListing(real, l)) return nullptr;
  }
  return nullptr;
}

// The cached listing under a key, checked against the folder (re-read when it changed); null
// when there is none or the folder is gone. Caller holds g_mutex.
Listing* CachedListing(const std::string& key) {
  auto& cache = Cache();
  auto it = cache.find(key);
  if (it == cache.end()) return nullptr;
  Listing& l = it->second;
  struct stat st;
  if (stat(l.real.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == l.dev && st.st_ino == l.ino) {
    if (SameTime(st.st_mtim, l.mtime)) return &l;
    std::string real = l.real;
    if (LoadListing(real, l)) return &l;
  }
  cache.erase(it);
  return nullptr;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

Listing* FolderListing(const SplitPath& sp, size_t n);

// The real path of the folder made of the first n components. A component spelled exactly is
// taken without listing its parent, so large folders high up (the root, the home folder) are
// only read when a name below them is not spelled as it is on disk. Caller holds g_mutex.
bool FolderReal(const SplitPath& sp, size_t n, std::string& real) {
  if (n == 0) {
    real.assign(1, sp.absolute ? '/' : '.');
    return true;
  }
  if (Listing* l = CachedListing(KeyOf(sp, n))) {
    real = l->real;
    return true;
  }
  std::string parent;
  if (!FolderReal(sp, n - 1, parent)) return false;
  std::string exact = Join(parent, sp.parts[n - 1]);
  if (IsFolder(exact)) {
    real = std::move(exact);
    return true;
  }
  Listing* listing = FolderListing(sp, n - 1);
  if (!listing) return false;
  const std::string* name = Lookup(*listing, sp.parts[n - 1]);
  if (!name) return false;
  real = Join(listing->real, *name);
  return IsFolder(real);
}

// The listing of the folder made of the first n components, resolved and cached. Caller holds
// g_mutex. Null when that folder does not exist.
Listing* FolderListing(const SplitPath& sp, size_t n) {
  std::string key = KeyOf(sp, n);
  if (Listing* l = CachedListing(key)) return l;
  std::string real;
  if (!FolderReal(sp, n, real)) return nullptr;
  Listing l;
  if (!LoadListing(real, l)) return nullptr;
  auto [pos, inserted] = Cache().insert_or_assign(std::move(key), std::move(l));
  (void)inserted;
  return &pos->second;
}

void TrimCache() {
  if (Cache().size() > kMaxCachedFolders) Cache().clear();
}

// Case-insensitive resolution of a host path whose exact form does not exist.
// The cache key of the folder holding a host path's last component; false when it has none.
bool LeafFolderKey(const std::string& host, std::string& key, std::string_view& leaf) {
  const size_t slash = host.rfind('/');
  if (slash == std::string::npos || slash + 1 >= host.size()) return false;
  key = slash == 0 ? std::string(1, '/') : Fold(std::string_view(host).substr(0, slash));
  leaf = std::string_view(host).substr(slash + 1);
  return true;
}

// Case-insensitive resolution of a host path whose exact form does not exist. A name found in a
// cached listing is trusted without asking the disk (the caller retries through ForgetLeafFolder
// when that name then fails to open); a name not found is checked against the folder first.
bool ResolveSlow(const std::string& host, std::string& out) {
  std::lock_guard<std::mutex> lock(g_mutex);
  TrimCache();
  std::string key;
  std::string_view leaf;
  if (LeafFolderKey(host, key, leaf)) {
    auto it = Cache().find(key);
    if (it != Cache().end()) {
      if (const std::string* name = FindInListing(it->second, leaf)) {
        out = Join(it->second.real, *name);
        return true;
      }
      if (Listing* folder = CachedListing(key)) {
        const std::string* name = Lookup(*folder, leaf);
        if (!name) return false;
        out = Join(folder->real, *name);
        return true;
      }
    }
  }
  SplitPath sp = Split(host);
  if (sp.parts.empty()) return false;
  Listing* folder = FolderListing(sp, sp.parts.size() - 1);
  if (!folder) return false;
  const std::string* name = Lookup(*folder, sp.parts.back());
  if (!name) return false;
  out = Join(folder->real, *name);
  return true;
}

// Drops the cached listing of the folder holding a host path's last component.
void ForgetLeafFolder(const std::string& host) {
  std::string key;
  std::string_view leaf;
  std::lock_guard<std::mutex> lock(g_mutex);
  if (LeafFolderKey(host, key, leaf)) {
    Cache().erase(key);
  } else {
    Cache().erase(std::string());
  }
}

bool Missing(int err) { return err == ENOENT || err == ENOTDIR; }

// Resolves and stats in one go.
bool ResolveAndStat(std::string_view path, std::string& out, struct stat& st) {
  std::string host = ToHostPath(path);
  if (host.empty()) return false;
  if (stat(host.c_str(), &st) == 0) {
    out = std::move(host);
    return true;
  }
  if (!Missing(errno)) return false;
  std::string real;
  if (!ResolveSlow(host, real)) return false;
  if (stat(real.c_str(), &st) != 0) {
    if (!Missing(errno)) return false;
    ForgetLeafFolder(host);  // the cached name went away: resolve again from the disk
    if (!ResolveSlow(host, real) || stat(real.c_str(), &st) != 0) return false;
  }
  out = std::move(real);
  return true;
}

std::string ParentOf(const std::string& host) {
  size_t slash = host.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return host.substr(0, slash);
}

std::string NameOf(const std::string& host) {
  size_t slash = host.rfind('/');
  return slash == std::string::npos ? host : host.substr(slash + 1);
}

std::atomic<testing::WriteFault> g_write_fault{testing::WriteFault::kNone};

}  // namespace

std::string ToHostPath(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (char c : path) {
    if (c == '\\') c = '/';
    if (c == '/' && !out.empty() && out.back() == '/') continue;
    out += c;
  }
  while (out.size() >= 2 && out[0] == '.' && out[1] == '/') out.erase(0, 2);
  while (out.size() > 1 && out.back() == '/') out.pop_back();
  if (out.empty() && !path.empty()) out.assign(1, '.');
  return out;
}

bool IsAbsolutePath(std::string_view path) {
  if (path.empty()) return false;
  if (path[0] == '/' || path[0] == '\\') return true;
  return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

bool ResolveExisting(std::string_view path, std::string& out) {
  struct stat st;
  return ResolveAndStat(path, out, st);
}

std::string ResolveForCreate(std::string_view path) {
  std::string existing;
  if (ResolveExisting(path, existing)) return existing;
  std::string host = ToHostPath(path);
  SplitPath sp = Split(host);
  if (sp.parts.empty()) return host;
  std::lock_guard<std::mutex> lock(g_mutex);
  TrimCache();
  // Resolve the deepest folder that exists, then take the rest as written.
  size_t have = 0;
  Listing* folder = FolderListing(sp, 0);
  if (!folder) return host;
  std::string real = folder->real;
  for (size_t i = 1; i < sp.parts.size(); ++i) {
    Listing* next = FolderListing(sp, i);
    if (!next) break;
    real = next->real;
    have = i;
  }
  for (size_t i = have; i < sp.parts.size(); ++i) real = Join(real, sp.parts[i]);
  return real;
}

Status Stat(std::string_view path) {
  Status s;
  std::string real;
  struct stat st;
  if (!ResolveAndStat(path, real, st)) return s;
  if (S_ISDIR(st.st_mode)) {
    s.kind = Kind::kFolder;
  } else {
    s.kind = Kind::kFile;
    s.size = static_cast<uint64_t>(st.st_size);
  }
  return s;
}

FILE* OpenForRead(std::string_view path) {
  RecordAccess(path);
  std::string host = ToHostPath(path);
  if (host.empty()) return nullptr;
  // Non-blocking, so a FIFO standing where a data file should be cannot hang the open.
  int fd = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && Missing(errno)) {
    std::string real;
    const bool resolved = ResolveSlow(host, real);
    if (resolved) fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (resolved && fd < 0 && Missing(errno)) {
      ForgetLeafFolder(host);  // the cached name went away: resolve again from the disk
      if (ResolveSlow(host, real)) fd = open(real.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    }
  }
  if (fd < 0) return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return nullptr;
  }
  // O_NONBLOCK stays set: it changes nothing for a regular file.
  FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

FILE* OpenFile(std::string_view path, const char* mode) {
  if (!mode) return nullptr;
  if (mode[0] != 'w' && mode[0] != 'a') return OpenForRead(path);
  std::string target = ResolveForCreate(path);
  if (target.empty()) return nullptr;
  struct stat st;
  bool existed = stat(target.c_str(), &st) == 0;
  if (existed && S_ISDIR(st.st_mode)) return nullptr;
  FILE* f = std::fopen(target.c_str(), mode[0] == 'w' ? "w+be" : "a+be");
  if (f && !existed) InvalidateFolder(ParentOf(target));
  return f;
}

bool RemoveFile(std::string_view path) {
  std::string real;
  if (!ResolveExisting(path, real)) return false;
  struct stat st;
  if (lstat(real.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (unlink(real.c_str()) != 0) return false;
  InvalidateFolder(ParentOf(real));
  return true;
}

bool MakeFolder(std::string_view path) {
  std::string target = ResolveForCreate(path);
  if (target.empty() || target == "." || target == "/") return false;
  struct stat st;
  if (lstat(target.c_str(), &st) == 0) return false;
  if (mkdir(target.c_str(), 0755) != 0) return false;
  InvalidateFolder(ParentOf(target));
  return true;
}

bool AtomicWriteFile(std::string_view path, const void* data, size_t size) {
  using testing::WriteFault;
  WriteFault fault = g_write_fault.exchange(WriteFault::kNone);
  std::string target = ResolveForCreate(path);
  if (target.empty() || target == "." || target == "/") return false;
  struct stat st;
  mode_t mode = 0644;
  if (stat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
  }
  std::string folder = ParentOf(target);
  std::string tempName(1, '.');
  tempName.append(NameOf(target)).append(".tmp-XXXXXX");
  std::string temp = Join(folder, tempName);
  int fd = fault == WriteFault::kCreate ? -1 : mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fchmod(fd, mode) == 0;
  FILE* f = ok ? fdopen(fd, "wb") : nullptr;
  if (!f) {
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  if (size && std::fwrite(data, 1, size, f) != size) ok = false;
  if (fault == WriteFault::kWrite) ok = false;
  if (ok && (std::fflush(f) != 0 || fault == WriteFault::kFlush)) ok = false;
  if (ok && fsync(fileno(f)) != 0) ok = false;
  if (std::fclose(f) != 0 || fault == WriteFault::kClose) ok = false;
  if (ok && (fault == WriteFault::kRename || rename(temp.c_str(), target.c_str()) != 0)) ok = false;
  if (!ok) unlink(temp.c_str());
  InvalidateFolder(folder);
  return ok;
}

bool FolderOrderLess(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(FoldUpper(a[i]));
    unsigned char cb = static_cast<unsigned char>(FoldUpper(b[i]));
    if (ca != cb) return ca < cb;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

bool ListFolder(std::string_view path, std::vector<FolderItem>& out) {
  out.clear();
  std::string real;
  struct stat st;
  if (!ResolveAndStat(path, real, st) || !S_ISDIR(st.st_mode)) return false;
  DIR* d = opendir(real.c_str());
  if (!d) return false;
  while (dirent* e = readdir(d)) {
    FolderItem item;
    item.name = e->d_name;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN || type == DT_LNK) {
      std::string full = Join(real, item.name);
      struct stat ls;
      if (lstat(full.c_str(), &ls) == 0) {
        if (S_ISLNK(ls.st_mode)) {
          item.symlink = true;
          struct stat ts;
          item.folder = stat(full.c_str(), &ts) == 0 && S_ISDIR(ts.st_mode);
        } else {
          item.folder = S_ISDIR(ls.st_mode);
        }
      }
    } else {
      item.folder = type == DT_DIR;
    }
    out.push_back(std::move(item));
  }
  closedir(d);
  std::sort(out.begin(), out.end(),
            [](const FolderItem& a, const FolderItem& b) { return FolderOrderLess(a.name, b.name); });
  return true;
}

namespace {

std::string EnvOr(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::string(v) : std::string();
}

std::string StripTrailingSlashes(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// XDG_DOCUMENTS_DIR from a user-dirs.dirs text: "$HOME/..." or an absolute path, in quotes.
std::string XdgDocuments(const std::string& text, const std::string& home) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=";
    if (line.substr(0, kKey.size()) != kKey) continue;
    line.remove_prefix(kKey.size());
    if (line.empty() || line.front() != '"') continue;
    line.remove_prefix(1);
    std::string value;
    bool closed = false;
    for (size_t i = 0; i < line.size(); ++i) {
      if (line[i] == '\\' && i + 1 < line.size()) {
        value += line[++i];
      } else if (line[i] == '"') {
        closed = true;
        break;
      } else {
        value += line[i];
      }
    }
    if (!closed) continue;
    if (value.rfind("$HOME", 0) == 0 && (value.size() == 5 || value[5] == '/')) {
      if (home.empty()) continue;
      return StripTrailingSlashes(home + value.substr(5));
    }
    if (!value.empty() && value[0] == '/') return StripTrailingSlashes(value);
  }
  return {};
}

}  // namespace

std::string DocumentsFolder() {
  std::string forced = EnvOr("QIM_DOCUMENTS_DIR");
  if (!forced.empty()) return StripTrailingSlashes(forced);
  std::string home = StripTrailingSlashes(EnvOr("HOME"));
  std::string config = EnvOr("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home.empty() ? std::string() : home + "/.config";
  if (!config.empty()) {
    std::string file = config + "/user-dirs.dirs";
    if (FILE* f = std::fopen(file.c_str(), "rbe")) {
      std::string text;
      char buf[4096];
      size_t n;
      while (text.size() < (1u << 16) && (n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
      std::fclose(f);
      std::string xdg = XdgDocuments(text, home);
      if (!xdg.empty()) return xdg;
    }
  }
  if (home.empty()) return {};
  struct stat st;
  std::string docs = home + "/Documents";
  if (stat(docs.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return docs;
  return home;
}

void InvalidateFolder(std::string_view folder) {
  std::string host = ToHostPath(folder);
  if (host == ".") host.clear();
  SplitPath sp = Split(host);
  std::string key = KeyOf(sp, sp.parts.size());
  std::lock_guard<std::mutex> lock(g_mutex);
  Cache().erase(key);
}

void ClearFolderCache() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Cache().clear();
}

namespace testing {
void FailNextAtomicWrite(WriteFault step) { g_write_fault.store(step); }
}  // namespace testing

}  // namespace qim::fs
