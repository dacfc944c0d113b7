// RZ::CRegistryKey: the program's settings key, read and written value by value with defaults.
//
// Every user of a setting opens its own key on the program's path, reads or writes, and lets it
// go; all keys on one path share one in-memory copy of the settings, and each write reaches the
// settings file at once. Reads never fail: a missing value, or a key that could not be opened,
// gives the caller's default.
#pragma once

#include <cstdint>

#include "engine/foundation/small_string.h"

namespace qim {
class SettingsStore;
}

namespace RZ {

// The program's own key.
inline constexpr const char* kProgramKeyPath = "Software\\Brisvel\\Qim";

class CRegistryKey {
 public:
  // Opens (creating on first write) the key path under the current user's settings. The key stays
  // closed when the settings folder cannot be found; every read then gives its default and every
  // write does nothing.
  explicit CRegistryKey(const char* keyPath = kProgramKeyPath);
  ~CRegistryKey();
  CRegistryKey(const CRegistryKey&) = delete;
  CRegistryKey& operator=(const CRegistryKey&) = delete;

  bool IsOpen() const { return m_Store != nullptr; }

  // The value's first four bytes (shorter values are zero-filled), whatever type it was stored
  // with; the default when it is missing, longer than four bytes, or the key is not open.
  uint32_t ReadDword(const char* name, uint32_t defaultValue) const;
  void WriteDword(const char* name, uint32_t value);

  // The value's bytes up to the first zero byte (at most 511 characters), whatever its type; the
  // default when it is missing, longer than 512 bytes, or the key is not open.
  CSmallString ReadString(const char* name, const char* defaultValue) const;
  // Writes a string value with its terminator.
  void WriteString(const char* name, const CSmallString& value);
  void WriteString(const char* name, const char* value);

  void WriteBinary(const char* name, const void* bytes, uint32_t count);
  // The value's size in bytes; 0 when it is missing.
  uint32_t GetValueSize(const char* name) const;
  // Fills the destination with zeros, then copies min(value size, destination size) bytes of the
  // value into it; a missing value leaves all zeros.
  void ReadBinary(const char* name, void* destination, uint32_t destinationSize) const;

 private:
  qim::SettingsStore* m_Store = nullptr;
};

}  // namespace RZ
