// Whole-file replacement for the settings store: the bytes go to a temporary file in the same
// folder, are flushed to disk, and the temporary file is renamed over the target, so a crash or a
// full disk never leaves a half-written settings file behind.
//
// The store is used from static initialisers that run before main, so this code touches no
// namespace-scope object that needs a constructor (the general path layer keeps a folder cache
// that is not ready that early).
#pragma once

#include <string>
#include <string_view>

namespace qim::registry_detail {

// Creates the missing folders above `path` (mode 0755). True when the parent folder exists after.
bool CreateParentFolders(const std::string& path);

// Writes `bytes` to `path` atomically. False on any failure (create, write, sync, close, rename);
// the previous file, if any, is then left untouched and no temporary file stays behind.
bool ReplaceFileAtomically(const std::string& path, std::string_view bytes);

namespace testing {
// Makes the next ReplaceFileAtomically fail at one step, as a full disk or a locked folder would.
enum class WriteFault { kNone, kCreate, kWrite, kSync, kRename };
void FailNextWrite(WriteFault step);
}  // namespace testing

}  // namespace qim::registry_detail
