// Whole-file replacement for the settings store: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over the target, so a crash or a
// full disk never leaves a half-written settings file behind.
#pragma once

#include <string>
#include <string_view>

namespace qim::registry_detail {

// Creates the missing folders above `path` (mode 0755). True when the parent folder exists after.
bool CreateParentFolders(const std::string& path);

// Writes `bytes` to `path` atomically. False on any failure (open, write, flush, close, rename);
// the previous file, if any, is then left untouched.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

}  // namespace qim::registry_detail
