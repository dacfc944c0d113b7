// The settings store's typed reads over any file: the bytes are written as the program key's
// settings file, and every value in it (and a few the game reads) is read as a DWORD, a string
// and binary, as the game reads values of another type than they were written with.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/foundation/registry_key.h"
#include "platform/registry/settings_store.h"

namespace {

const std::string& SettingsFile() {
  static const std::string file = [] {
    char templ[] = "/tmp/qim-fuzz-settings-XXXXXX";
    const char* dir = mkdtemp(templ);
    if (!dir) std::abort();
    setenv("QIM_CONFIG_HOME", dir, 1);
    std::string f = qim::SettingsStore::FileForKeyPath(RZ::kProgramKeyPath);
    // Made once with its folders by a first write.
    RZ::CRegistryKey key;
    key.WriteDword("made", 1);
    return f;
  }();
  return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& file = SettingsFile();
  if (FILE* f = std::fopen(file.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  qim::SettingsStore::ForgetLoadedStores();
  RZ::CRegistryKey key;
  std::vector<std::string> names = {"Count Run :", "Screen Depth :", "Screen Width :", "lang", "CAPTURE DEVICE NAME"};
  if (qim::SettingsStore* store = qim::SettingsStore::Open(RZ::kProgramKeyPath))
    for (const qim::SettingValue& v : store->Values()) names.push_back(v.name);
  uint8_t buffer[64];
  for (const std::string& name : names) {
    key.ReadDword(name.c_str(), 7);
    const CSmallString s = key.ReadString(name.c_str(), "default");
    if (s.Length() > 511) std::abort();
    const uint32_t n = key.GetValueSize(name.c_str());
    std::memset(buffer, 0xAA, sizeof buffer);
    key.ReadBinary(name.c_str(), buffer, sizeof buffer);
    // A shorter value leaves zeros after it.
    for (uint32_t i = n; i < sizeof buffer; ++i)
      if (buffer[i] != 0) std::abort();
  }
  return 0;
}
