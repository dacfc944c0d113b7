// Changes the working folder for the life of the object, for tests of code that reads paths
// relative to the working folder (the game's data paths). The path layer's folder cache is dropped
// on the way in and out, since its relative entries name other folders after the change.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "platform/fs/path.h"

namespace qimtest {

class ScopedChdir {
 public:
  explicit ScopedChdir(const std::string& to) {
    char buf[4096];
    if (getcwd(buf, sizeof buf)) old_ = buf;
    EXPECT_EQ(chdir(to.c_str()), 0);
    qim::fs::ClearFolderCache();
  }
  ~ScopedChdir() {
    if (!old_.empty() && chdir(old_.c_str()) != 0) ADD_FAILURE() << "chdir back";
    qim::fs::ClearFolderCache();
  }
  ScopedChdir(const ScopedChdir&) = delete;
  ScopedChdir& operator=(const ScopedChdir&) = delete;

 private:
  std::string old_;
};

}  // namespace qimtest
