// Settings-file parse: any bytes. What parses must format and parse back to the same values, so a
// store written from a damaged file keeps everything that was readable in it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/registry/settings_store.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto values = qim::SettingsStore::Parse(text);
  for (size_t i = 0; i < values.size(); ++i)
    for (size_t j = i + 1; j < values.size(); ++j)
      if (qim::SameSettingName(values[i].name, values[j].name)) std::abort();  // duplicates merged
  const auto again = qim::SettingsStore::Parse(qim::SettingsStore::Format(values));
  if (again.size() != values.size()) std::abort();
  for (size_t i = 0; i < values.size(); ++i)
    if (again[i].name != values[i].name || again[i].type != values[i].type || again[i].bytes != values[i].bytes)
      std::abort();
  return 0;
}
