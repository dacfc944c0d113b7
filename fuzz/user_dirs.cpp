// "user-dirs.dirs": any bytes. The documents folder found is empty or an absolute path without a
// trailing separator, under the home folder when the file said "$HOME".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/fs/path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& home : {std::string("/home/player"), std::string()}) {
    const std::string docs = qim::fs::DocumentsFromUserDirs(text, home);
    if (docs.empty()) continue;
    if (docs[0] != '/') std::abort();
    if (docs.size() > 1 && docs.back() == '/') std::abort();
  }
  return 0;
}
