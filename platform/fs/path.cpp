#include "platform/fs/path.h"
#include "platform/fs/access_recorder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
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

// Opens a host path without blocking (a FIFO with no writer, a terminal or a device must not hang
// the game) and keeps it only when it is a regular file. -1 otherwise, with errno set (ENOENT and
// ENOTDIR when nothing is there, EINVAL when something other than a file is).
int OpenRegular(const char* host, int flags, mode_t mode = 0) {
  int fd = open(host, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, mode);
  if (fd < 0) return -1;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  // Regular files ignore O_NONBLOCK, but the stream should not carry it.
  const int fl = fcntl(fd, F_GETFL);
  if (fl >= 0) fcntl(fd, F_SETFL, fl & ~O_NONBLOCK);
  return fd;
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
  int fd = OpenRegular(host.c_str(), O_RDONLY);
  if (fd < 0 && Missing(errno)) {
    std::string real;
    const bool resolved = ResolveSlow(host, real);
    if (resolved) fd = OpenRegular(real.c_str(), O_RDONLY);
    if (resolved && fd < 0 && Missing(errno)) {
      ForgetLeafFolder(host);  // the cached name went away: resolve again from the disk
      if (ResolveSlow(host, real)) fd = OpenRegular(real.c_str(), O_RDONLY);
    }
  }
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

FILE* OpenHostFileForRead(const std::string& host) {
  if (host.empty()) return nullptr;
  int fd = OpenRegular(host.c_str(), O_RDONLY);
  if (fd < 0) return nullptr;
  FILE* f = fdopen(fd, "rb");
  if (!f) close(fd);
  return f;
}

bool ReadHostFile(const std::string& host, uint64_t maxBytes, std::string& out) {
  out.clear();
  if (host.empty()) return false;
  int fd = OpenRegular(host.c_str(), O_RDONLY);
  if (fd < 0) return false;
  struct stat st;
  bool ok = fstat(fd, &st) == 0 && static_cast<uint64_t>(st.st_size) <= maxBytes;
  if (ok) {
    try {
      out.resize(static_cast<size_t>(st.st_size));
    } catch (const std::bad_alloc&) {
      ok = false;
    }
  }
  size_t done = 0;
  while (ok && done < out.size()) {
    ssize_t n = read(fd, out.data() + done, out.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  out.resize(ok ? done : 0);  // a file that shrank while being read keeps what arrived
  close(fd);
  return ok;
}

FILE* OpenFile(std::string_view path, const char* mode) {
  if (!mode) return nullptr;
  if (mode[0] != 'w' && mode[0] != 'a') return OpenForRead(path);
  std::string target = ResolveForCreate(path);
  if (target.empty()) return nullptr;
  struct stat st;
  const bool existed = stat(target.c_str(), &st) == 0;
  if (existed && !S_ISREG(st.st_mode)) return nullptr;
  // Truncated only once it is known to be a regular file.
  int fd = OpenRegular(target.c_str(), O_RDWR | O_CREAT | (mode[0] == 'a' ? O_APPEND : 0), 0666);
  if (fd < 0) return nullptr;
  if (mode[0] == 'w' && ftruncate(fd, 0) != 0) {
    close(fd);
    return nullptr;
  }
  FILE* f = fdopen(fd, mode[0] == 'w' ? "w+b" : "a+b");
  if (!f) close(fd);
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

namespace {

std::atomic<bool> g_unnamed_temporaries{true};

// The file a write to `target` must replace: a symbolic link is followed (a relative link from
// the folder that holds it) to the path it names, which may not exist yet. False for a loop.
bool FollowLinks(std::string& target) {
  for (int depth = 0; depth < 40; ++depth) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
    ssize_t n = readlink(target.c_str(), link.data(), link.size());
    if (n <= 0 || static_cast<size_t>(n) >= link.size()) return false;
    link.resize(static_cast<size_t>(n));
    target = link[0] == '/' ? link : Join(ParentOf(target), link);
  }
  return false;
}

// The temporaries of a target are named ".<name>.tmp-" and six more characters.
constexpr std::string_view kTempTag = ".tmp-";
constexpr size_t kTempSuffix = 6;

bool IsTemporaryOf(std::string_view item, std::string_view name) {
  return item.size() == 1 + name.size() + kTempTag.size() + kTempSuffix && item[0] == '.' &&
         item.substr(1, name.size()) == name && item.substr(1 + name.size(), kTempTag.size()) == kTempTag;
}

std::string TemporaryName(std::string_view name) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[kTempSuffix] = {};
  if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
    static std::atomic<uint64_t> counter{0};
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t v = (static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(getpid()) << 20)) + counter++ * 7919;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(v >> (8 * (&b - bytes)));
  }
  std::string out(1, '.');
  out.append(name).append(kTempTag);
  for (unsigned char b : bytes) out += kChars[b % (sizeof kChars - 1)];
  return out;
}

// Removes what earlier writes of the same target left behind when they were killed midway.
void RemoveOldTemporaries(const std::string& folder, std::string_view name) {
  DIR* d = opendir(folder.c_str());
  if (!d) return;
  std::vector<std::string> stale;
  while (dirent* e = readdir(d))
    if (IsTemporaryOf(e->d_name, name)) stale.emplace_back(e->d_name);
  closedir(d);
  for (const std::string& item : stale) {
    const std::string full = Join(folder, item);
    struct stat st;
    if (lstat(full.c_str(), &st) == 0 && S_ISREG(st.st_mode)) unlink(full.c_str());
  }
}

bool WriteAll(int fd, const void* data, size_t size) {
  const char* p = static_cast<const char*>(data);
  while (size > 0) {
    ssize_t n = write(fd, p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool AtomicWriteFile(std::string_view path, const void* data, size_t size) {
  using testing::WriteFault;
  WriteFault fault = g_write_fault.exchange(WriteFault::kNone);
  if (size && !data) return false;
  std::string target = ResolveForCreate(path);
  if (target.empty() || target == "." || target == "/") return false;
  // A link is written through: its target is replaced and the link stays.
  if (!FollowLinks(target)) return false;
  struct stat st;
  mode_t mode = 0644;
  if (lstat(target.c_str(), &st) == 0) {
    if (!S_ISREG(st.st_mode)) return false;
    mode = st.st_mode & 07777;
  }
  const std::string folder = ParentOf(target);
  const std::string name = NameOf(target);
  if (name.empty() || name == "." || name == "..") return false;
  // The bytes go to an unnamed file of the folder where the file system has them, so a write
  // killed midway leaves nothing; it gets a name only for the rename. Else a named temporary.
  auto fill = [&](int fd) {
    bool ok = fchmod(fd, mode) == 0;
    if (ok && !WriteAll(fd, data, size)) ok = false;
    if (fault == WriteFault::kWrite) ok = false;
    if (ok && (fault == WriteFault::kFlush || fsync(fd) != 0)) ok = false;
    return ok;
  };
  std::string temp;
  int fd = -1;
  bool ok = false;
  if (fault != WriteFault::kCreate && g_unnamed_temporaries.load()) {
    fd = open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (fd >= 0) {
      ok = fill(fd);
      // Linked in under a fresh temporary name: by the descriptor where the process may, else
      // through /proc, which needs no privilege. Where neither works, a named temporary follows.
      bool linked = false;
      const std::string self = "/proc/self/fd/" + std::to_string(fd);
      for (int attempt = 0; ok && !linked && attempt < 16; ++attempt) {
        temp = Join(folder, TemporaryName(name));
        linked = linkat(fd, "", AT_FDCWD, temp.c_str(), AT_EMPTY_PATH) == 0 ||
                 (errno != EEXIST && linkat(AT_FDCWD, self.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) == 0);
        if (!linked && errno != EEXIST) break;
      }
      if (!linked) {
        temp.clear();
        if (ok) {
          close(fd);
          fd = -1;  // the named temporary below
        }
      }
    }
  }
  if (fd < 0 && fault != WriteFault::kCreate) {
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
      temp = Join(folder, TemporaryName(name));
      fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
      if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return false;
    ok = fill(fd);
  }
  if (fd < 0) return false;
  if (close(fd) != 0 || fault == WriteFault::kClose) ok = false;
  if (ok && (fault == WriteFault::kRename || rename(temp.c_str(), target.c_str()) != 0)) ok = false;
  if (!ok && !temp.empty()) unlink(temp.c_str());
  if (ok) {
    // The rename reaches the disk with the folder.
    int dfd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      fsync(dfd);
      close(dfd);
    }
    RemoveOldTemporaries(folder, name);
  }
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
std::string XdgDocuments(std::string_view text, const std::string& home) {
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

std::string DocumentsFromUserDirs(std::string_view text, const std::string& home) { return XdgDocuments(text, home); }

std::string DocumentsFolder() {
  std::string forced = EnvOr("QIM_DOCUMENTS_DIR");
  if (!forced.empty()) return StripTrailingSlashes(forced);
  std::string home = StripTrailingSlashes(EnvOr("HOME"));
  std::string config = EnvOr("XDG_CONFIG_HOME");
  if (config.empty() || config[0] != '/') config = home.empty() ? std::string() : home + "/.config";
  if (!config.empty()) {
    std::string file = config + "/user-dirs.dirs";
    std::string text;
    if (ReadHostFile(file, 1u << 16, text)) {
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
void UseUnnamedTemporaries(bool use) { g_unnamed_temporaries.store(use); }
bool UnnamedTemporariesWork(std::string_view folder) {
  int fd = open(ToHostPath(folder).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  close(fd);
  return true;
}
}  // namespace testing

}  // namespace qim::fs
