// What the two picture-toy plays share: the photos a run left in its documents folder.
#pragma once

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace qimtest {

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
