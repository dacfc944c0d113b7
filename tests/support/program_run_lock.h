// Whole-program runs of the game in tests take turns: programs started at the same time by
// different test processes share one X server and take each other's focus, so a scripted pointer
// move can reach the wrong window. The lock is a file lock in the temporary folder, held from the
// start of a run to its end.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace qimtest {

class CProgramRunLock {
 public:
  CProgramRunLock() {
    const std::string path = (std::filesystem::temp_directory_path() / "qim-program-runs.lock").string();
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
