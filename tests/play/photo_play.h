// What the two picture-toy plays share: the photos a run left in its documents folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/play/play_run.h"

namespace qimtest {

// One step of the selector (the level key of the picture toys): motion just long enough for the
// key to fill once, then rest until its charge has drained. A counter key keeps charging while
// the motion goes on after it steps, and drains slowly, so presses of the usual length in a row
// leave it charged more and more and it steps twice in one press.
inline int64_t StepSelector(CCameraPlan* plan, int64_t fromMs) {
  constexpr int64_t kMotionMs = 950, kRestMs = 1200;
  plan->Key(fromMs, fromMs + kMotionMs, kGameLevelKey.column, kGameLevelKey.row, kGameLevelKey.size);
  return fromMs + kMotionMs + kRestMs;
}

// The photo files (".jpg") in the play's photo folder, by name.
inline std::vector<std::string> PhotoFiles(const std::string& documents) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(documents + "/Qim/Images", error))
    if (entry.path().extension() == ".jpg") files.push_back(entry.path().string());
  std::sort(files.begin(), files.end());
  return files;
}

}  // namespace qimtest
