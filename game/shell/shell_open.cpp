/*
 * Hands a path to xdg-open, or writes the call to a log file when QIM_SPAWN_LOG is set. The
 * problems page is first resolved to a real path inside the data folder, and nothing is opened
 * when that fails.
 */
#include "game/shell/shell_open.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/foundation/log.h"
#include "engine/foundation/text/text_table.h"
#include "game/shell/hud.h"
#include "platform/fs/path.h"

extern char** environ;

namespace {

// Follows symbolic links and gives an absolute path, or an empty string when the path cannot be
// resolved.
std::string RealPath(const std::string& path) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return std::string();
  return buffer;
}

}  // namespace

bool OpenInShell(const std::string& path) {
  if (const char* log = std::getenv("QIM_SPAWN_LOG"); log != nullptr && *log != 0) {
    std::FILE* f = std::fopen(log, "ab");
    if (f == nullptr) return false;
    std::fprintf(f, "xdg-open\n%s\n\n", path.c_str());
    std::fclose(f);
    return true;
  }
  // The child is never waited for: let the system reap it.
  std::signal(SIGCHLD, SIG_IGN);
  std::string program = "xdg-open";
  // The argument vector takes writable char pointers, hence the local copies.
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  pid_t pid = 0;
  // The error comes back as the return value, not through errno.
  const int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
  QIM_FAIL_IF(error != 0, "shell", false, "xdg-open could not be started: %s", std::strerror(error));
  return true;
}

std::string ResolveDataFile(const char* gamePath) {
  std::string resolved, folder;
  if (!qim::fs::ResolveExisting(gamePath, resolved) || !qim::fs::ResolveExisting("Data", folder)) return std::string();
  const std::string file = RealPath(resolved);
  const std::string dataFolder = RealPath(folder);
  if (file.empty() || dataFolder.empty()) return std::string();
  // A matching prefix is not enough: with the folder /g/Data, the file /g/Database/x also begins
  // with it, and only the '/' test refuses it. The length test refuses the folder itself and keeps
  // the index in range.
  if (file.compare(0, dataFolder.size(), dataFolder) != 0 || file.size() <= dataFolder.size() ||
      file[dataFolder.size()] != '/') {
    QIM_LOG("shell", "%s lies outside the data folder", gamePath);
    return std::string();
  }
  return file;
}

void OpenProblemsPage() {
  PlayErrorBeep();
  char path[64];
  std::snprintf(path, sizeof path, "Data\\Html\\problems_%s.html", GetLanguageCode());
  const std::string file = ResolveDataFile(path);
  if (file.empty()) {
    QIM_LOG("shell", "no problems page %s", path);
    return;
  }
  OpenInShell(file);
}
