// Whole-program runs of the game in tests take turns: programs started at the same time by
// different test processes share one X server and take each other's focus, so a scripted pointer
// move can reach the wrong window. The lock is a file lock in the temporary folder, one per X
// display, held from the start of a run to its end.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace qimtest {

class CProgramRunLock {
 public:
  CProgramRunLock() {
    // One lock per X server: runs under other X servers (other test runs on the machine) do not
    // share focus with these.
    std::string display = std::getenv("DISPLAY") != nullptr ? std::getenv("DISPLAY") : "";
    for (char& c : display)
      if (c == '/' || c == ':') c = '_';
    const std::string path =
        (std::filesystem::temp_directory_path() / ("qim-program-runs" + display + ".lock")).string();
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd_ >= 0) {
      while (::flock(fd_, LOCK_EX) != 0) {
      }
    }
  }
  ~CProgramRunLock() {
    if (fd_ >= 0) ::close(fd_);  // closing gives the lock back
  }
  CProgramRunLock(const CProgramRunLock&) = delete;
  CProgramRunLock& operator=(const CProgramRunLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace qimtest
