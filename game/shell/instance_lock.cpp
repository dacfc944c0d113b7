/*
 * Guards against a second running copy with a file lock whose descriptor stays open in g_lockFd.
 * CheckSingleInstance tries the lock and reports only a lock held elsewhere; ReleaseInstanceLock
 * ends the hold but leaves the file in place.
 */
#include "game/shell/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/log.h"
#include "engine/foundation/text/text_table.h"
#include "game/shell/hud.h"
#include "platform/fs/utf.h"
#include "platform/window/window.h"

namespace {
int g_lockFd = -1;
}

std::string InstanceLockPath() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime != nullptr && *runtime == '/') return std::string(runtime) + "/VantrelQim.lock";
  return "/tmp/VantrelQim-" + std::to_string(static_cast<unsigned long>(getuid())) + ".lock";
}

LockResult AcquireInstanceLock(const std::string& path) {
  // O_CLOEXEC keeps a launched program from inheriting the descriptor and with it the lock;
  // O_NOFOLLOW refuses a symbolic link at the path.
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    QIM_LOG("shell", "no instance lock at %s: %s", path.c_str(), std::strerror(errno));
    return LockResult::kUnavailable;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved first, because close may overwrite errno.
    const int error = errno;
    close(fd);
    if (error == EWOULDBLOCK) return LockResult::kHeldElsewhere;
    QIM_LOG("shell", "instance lock %s failed: %s", path.c_str(), std::strerror(error));
    return LockResult::kUnavailable;
  }
  // Closing this descriptor would drop the lock, so it is kept.
  g_lockFd = fd;
  return LockResult::kAcquired;
}

bool CheckSingleInstance() {
  if (AcquireInstanceLock(InstanceLockPath()) != LockResult::kHeldElsewhere) return false;
  PlayErrorBeep();
  const std::string text = qim::Utf16ToUtf8(GetText("ERR_GAME_RUNNING").View());
  const std::string caption = qim::Utf16ToUtf8(GetText("ERR_ERROR").View());
  qim::ShowMessageBox(nullptr, caption.c_str(), text.c_str(), true);
  return true;
}

void ReleaseInstanceLock() {
  if (g_lockFd < 0) return;
  flock(g_lockFd, LOCK_UN);
  close(g_lockFd);
  g_lockFd = -1;
}
