/*
 * Reads and writes named settings as integers, strings or raw bytes through a store opened from a
 * key path. Integers are laid out low byte first and strings carry their terminator. Without an
 * open store or a name, writes do nothing and reads give their default, zero or zeroed bytes. The
 * readers judge a stored value by its size alone.
 */
#include "engine/foundation/registry_key.h"

#include <cstring>
#include <vector>

#include "platform/registry/settings_store.h"

namespace RZ {

namespace {
constexpr size_t kStringBufferBytes = 512;
}

CRegistryKey::CRegistryKey(const char* keyPath) {
  if (keyPath) m_Store = qim::SettingsStore::Open(keyPath);
}

CRegistryKey::~CRegistryKey() = default;

uint32_t CRegistryKey::ReadDword(const char* name, uint32_t defaultValue) const {
  std::vector<uint8_t> bytes;
  // Values shorter than four bytes are accepted and widened with zeros: the bytes 34 12 (hex) read
  // as 0x1234. A value that exists but is empty gives 0, not the default; one longer than four
  // bytes gives the default.
  if (!m_Store || !name || !m_Store->Query(name, nullptr, &bytes) || bytes.size() > 4) return defaultValue;
  uint8_t four[4] = {0, 0, 0, 0};
  if (!bytes.empty()) std::memcpy(four, bytes.data(), bytes.size());
  return static_cast<uint32_t>(four[0]) | (static_cast<uint32_t>(four[1]) << 8) |
         (static_cast<uint32_t>(four[2]) << 16) | (static_cast<uint32_t>(four[3]) << 24);
}

void CRegistryKey::WriteDword(const char* name, uint32_t value) {
  if (!m_Store || !name) return;
  const uint8_t four[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                           static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  m_Store->Set(name, qim::SettingType::Dword, four, 4);
}

CSmallString CRegistryKey::ReadString(const char* name, const char* defaultValue) const {
  std::vector<uint8_t> bytes;
  if (!m_Store || !name || !m_Store->Query(name, nullptr, &bytes) || bytes.size() > kStringBufferBytes)
    return CSmallString(defaultValue);
  char buffer[kStringBufferBytes] = {};
  if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
  // A value that fills all 512 bytes may lack a terminator; its last byte is given up so that
  // strlen stops inside the buffer.
  buffer[kStringBufferBytes - 1] = 0;
  return CSmallString(buffer, static_cast<int>(std::strlen(buffer)));
}

void CRegistryKey::WriteString(const char* name, const CSmallString& value) {
  if (!m_Store || !name) return;
  // The stored bytes end with the terminator, as a string value does.
  std::vector<uint8_t> bytes(value.Text(), value.Text() + value.Length());
  bytes.push_back(0);
  m_Store->Set(name, qim::SettingType::String, bytes.data(), bytes.size());
}

void CRegistryKey::WriteString(const char* name, const char* value) { WriteString(name, CSmallString(value)); }

void CRegistryKey::WriteBinary(const char* name, const void* bytes, uint32_t count) {
  // Null bytes are accepted with a count of 0, which stores an empty value.
  if (!m_Store || !name || (count && !bytes)) return;
  m_Store->Set(name, qim::SettingType::Binary, bytes, count);
}

uint32_t CRegistryKey::GetValueSize(const char* name) const {
  if (!m_Store || !name) return 0;
  int64_t size = m_Store->Size(name);
  // A negative size is reported as 0, so callers cannot tell it from an empty value.
  return size < 0 ? 0 : static_cast<uint32_t>(size);
}

void CRegistryKey::ReadBinary(const char* name, void* destination, uint32_t destinationSize) const {
  if (!destination || destinationSize == 0) return;
  // Cleared before the lookup, so a failed query leaves zeros and a short value gets a zero tail.
  // A longer value is cut without notice; GetValueSize gives the full size.
  std::memset(destination, 0, destinationSize);
  std::vector<uint8_t> bytes;
  if (!m_Store || !name || !m_Store->Query(name, nullptr, &bytes)) return;
  size_t n = bytes.size() < destinationSize ? bytes.size() : destinationSize;
  if (n) std::memcpy(destination, bytes.data(), n);
}

}  // namespace RZ
