/*
 * Replaces a settings file in one step, by writing a sibling temporary file and renaming it over
 * the target. ReplaceFileAtomically does not create folders, so CreateParentFolders has to run
 * first where the parent may be missing. The only state shared between calls is the test fault,
 * which the next replacement consumes.
 */
#include "platform/registry/atomic_file.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qim::registry_detail {

namespace {
constinit std::atomic<testing::WriteFault> g_fault{testing::WriteFault::kNone};
}

void testing::FailNextWrite(WriteFault step) { g_fault.store(step); }

bool CreateParentFolders(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  std::string parent = path.substr(0, slash);
  struct stat st;
  if (stat(parent.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  for (size_t i = 1; i <= parent.size(); ++i) {
    if (i != parent.size() && parent[i] != '/') continue;
    std::string prefix = parent.substr(0, i);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool ReplaceFileAtomically(const std::string& path, std::string_view bytes) {
  using testing::WriteFault;
  // Exchange rather than load, so an armed fault hits one call and later writes run normally.
  const WriteFault fault = g_fault.exchange(WriteFault::kNone);
  std::string tmp = path + ".tmp-XXXXXX";
  int fd = fault == WriteFault::kCreate ? -1 : mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkstemp creates the file 0600; settings are not secret, so give them the usual mode.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  bool ok = fault != WriteFault::kWrite;
  size_t done = 0;
  // write may take fewer bytes than asked: 100 bytes accepted as 60 and then 40 need two rounds.
  // Empty input skips the loop and gives an empty file.
  while (ok && done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  if (ok && (fault == WriteFault::kSync || fsync(fd) != 0)) ok = false;
  // Closed even after a failed step, so the descriptor does not leak.
  if (close(fd) != 0) ok = false;
  if (ok && (fault == WriteFault::kRename || rename(tmp.c_str(), path.c_str()) != 0)) ok = false;
  if (!ok) unlink(tmp.c_str());
  return ok;
}

}  // namespace qim::registry_detail
