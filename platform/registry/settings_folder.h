// Folder creation for the settings store. The file itself is replaced through the path layer's
// atomic write (temporary file in the same folder, synced, renamed), so a crash or a full disk
// never leaves a half-written settings file behind.
#pragma once

#include <string>

namespace qim::registry_detail {

// Creates the missing folders above `path` (mode 0755). True when the parent folder exists after.
bool CreateParentFolders(const std::string& path);

}  // namespace qim::registry_detail
