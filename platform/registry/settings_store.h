// The settings store: the program's typed values, kept in one small text file per key path.
//
// A key path such as "Software\Brisvel\Qim" lives in "<folder>/Brisvel/Qim/settings", where the
// folder is $QIM_CONFIG_HOME, else $XDG_CONFIG_HOME, else $HOME/.config. Each line of the file
// holds one value: its name, a TAB, its type ("dword", "sz" or "binary"), a TAB and its raw bytes
// in hex. Names may hold spaces and colons ("Screen Width :"), which is why the format is not INI.
//
// Values keep their raw bytes and their type, because the game sometimes reads a value as another
// type than it was written with (a DWORD read as a string gives its four bytes as text). Value
// names compare ASCII-case-insensitively. There is one in-memory copy per key file and process,
// shared by every user, and every write goes to disk at once through a temporary file and a rename.
// A missing, unreadable or damaged file gives an empty store; lines that do not parse are skipped.
//
// The stores are reached through function-local statics, so they may be used from static
// initialisers that run before main.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qim {

enum class SettingType : uint8_t { Dword, String, Binary };

struct SettingValue {
  std::string name;
  SettingType type = SettingType::Binary;
  std::vector<uint8_t> bytes;
};

// Positions of values by name with A to Z folded: an open-addressing table of positions into the
// store's vector of values, probed by a hash of the folded name, so opening, looking up and
// adding stay linear however many values a (damaged) file holds.
class SettingNameIndex {
 public:
  // Forgets every name and makes room for about n.
  void Reset(size_t n);
  // The position of a name in values, or values.size() when it is not there; the name's hash
  // goes to *hash when given, for an Add that follows.
  size_t Find(const std::vector<SettingValue>& values, std::string_view name, uint64_t* hash = nullptr) const;
  // Adds values[pos], whose name is not there yet (with its hash from Find, when known).
  void Add(const std::vector<SettingValue>& values, size_t pos);
  void Add(const std::vector<SettingValue>& values, size_t pos, uint64_t hash);
  // Indexes every value again (after a removal moved the later ones); names are unique.
  void Rebuild(const std::vector<SettingValue>& values);

 private:
  void Place(uint64_t hash, size_t pos);
  std::vector<uint64_t> slots_;  // hash tag and position + 1; 0 is an empty slot
  size_t count_ = 0;
};

class SettingsStore {
 public:
  // The shared store of a key path, loaded from disk on first use. Null when the key path is not
  // usable (empty, or a component that is empty, "." or "..") or when no settings folder can be
  // found (none of QIM_CONFIG_HOME, XDG_CONFIG_HOME and HOME is set).
  static SettingsStore* Open(std::string_view key_path);

  // The file that holds a key path under the current settings folder; empty when there is none.
  static std::string FileForKeyPath(std::string_view key_path);
  // The settings folder: QIM_CONFIG_HOME, else XDG_CONFIG_HOME, else $HOME/.config; empty if none.
  static std::string Folder();

  // Copies the value's type and bytes; false when there is no value of that name.
  bool Query(std::string_view name, SettingType* type, std::vector<uint8_t>* bytes) const;
  // Size of the value in bytes, or -1 when it is missing.
  int64_t Size(std::string_view name) const;
  // Sets the value in memory and writes the whole store to disk. Returns false when the name
  // cannot be stored (empty, or holding a TAB, CR or LF) or when the file could not be written;
  // in the second case the value is still kept in memory for the rest of the run.
  bool Set(std::string_view name, SettingType type, const void* data, size_t size);
  // Removes a value (and writes the store); false when it was not there.
  bool Remove(std::string_view name);

  const std::string& file() const { return file_; }
  std::vector<SettingValue> Values() const;

  // Parsing and formatting of the file's text, exposed for tests and fuzzing. Parse keeps the
  // last of duplicate names and skips every line that does not parse.
  static std::vector<SettingValue> Parse(std::string_view text);
  static std::string Format(const std::vector<SettingValue>& values);

  // Forgets every loaded store, so the next Open reads the disk again. Pointers handed out before
  // stay valid (the stores are kept, only detached). For tests.
  static void ForgetLoadedStores();

  explicit SettingsStore(std::string file);

 private:
  bool WriteLocked() const;
  size_t FindLocked(std::string_view name) const;
  // Parse into a vector of values and its index.
  static void ParseInto(std::string_view text, std::vector<SettingValue>& values, SettingNameIndex& index);

  std::string file_;
  mutable std::mutex mutex_;
  std::vector<SettingValue> values_;  // in the order of the file, new names at the end
  SettingNameIndex index_;
};

// ASCII-only case-insensitive equality (A to Z folded), as value names compare in the store.
bool SameSettingName(std::string_view a, std::string_view b);

}  // namespace qim
