/*
 * Makes the folders above a settings file, outermost first, and then checks that the parent really
 * is a directory.
 */
#include "platform/registry/settings_folder.h"

#include <cerrno>
#include <sys/stat.h>

namespace qim::registry_detail {

bool CreateParentFolders(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return true;
  std::string parent = path.substr(0, slash);
  struct stat st;
  if (stat(parent.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // For "/a/b/settings" this makes "/a", then "/a/b"; starting at 1 skips the root slash.
  for (size_t i = 1; i <= parent.size(); ++i) {
    if (i != parent.size() && parent[i] != '/') continue;
    std::string prefix = parent.substr(0, i);
    if (mkdir(prefix.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace qim::registry_detail
