/*
 * Keeps typed values in memory, one shared store per settings file, and rewrites the whole file
 * when a value changes. Open turns a key path into a file name, then returns the loaded store or
 * reads the file through ParseInto, all under the table's mutex. Lookups and changes take the
 * store's own mutex, and the helpers ending in Locked expect it to be held already. Values sit in
 * a vector in file order, and a hash index maps folded names to positions in it, so the two must
 * change together.
 */
#include "platform/registry/settings_store.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <algorithm>

#include "platform/fs/path.h"
#include "platform/registry/settings_folder.h"

namespace qim {

namespace {

// A settings file is a few hundred bytes; anything far larger is not ours and is ignored.
constexpr int64_t kMaxSettingsFileBytes = 16 * 1024 * 1024;

// Works on bytes, without the locale: 'K' (75) becomes 'k' (107), while UTF-8 bytes above 127 stay
// as they are, so accented letters match only in the same case.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// TAB separates the fields and a line end separates the values, so a name holding one would not
// read back as itself.
bool UsableName(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name)
    if (c == '\t' || c == '\r' || c == '\n') return false;
  return true;
}

const char* TypeWord(SettingType t) {
  switch (t) {
    case SettingType::Dword:
      return "dword";
    case SettingType::String:
      return "sz";
    case SettingType::Binary:
      return "binary";
  }
  // Reached only by a value outside the enum, which is then saved as plain bytes.
  return "binary";
}

bool ParseType(std::string_view w, SettingType* t) {
  if (w == "dword")
    *t = SettingType::Dword;
  else if (w == "sz")
    *t = SettingType::String;
  else if (w == "binary")
    *t = SettingType::Binary;
  else
    return false;
  return true;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Two digits make one byte, high digit first: "2a" gives 2 * 16 + 10 = 42. Empty text is valid and
// gives an empty value. After a failure the output may hold the bytes read so far, so the caller
// must drop it.
bool ParseHex(std::string_view hex, std::vector<uint8_t>* out) {
  if (hex.size() % 2 != 0) return false;
  out->clear();
  out->reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int hi = HexDigit(hex[i]), lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi * 16 + lo));
  }
  return true;
}

// FNV-1a over the folded bytes, then mixed so the low bits pick the slot.
uint64_t FoldedHash(std::string_view name) {
  // The folding must match SameSettingName: names that compare equal have to hash alike, or Find
  // would start at another slot and miss them.
  uint64_t h = 1469598103934665603ull;
  for (char c : name) h = (h ^ static_cast<uint8_t>(FoldAscii(c))) * 1099511628211ull;
  return h ^ (h >> 29);
}

// The loaded stores, by file. Function-local so that static initialisers may open keys.
struct StoreTable {
  std::mutex mutex;
  std::map<std::string, std::unique_ptr<SettingsStore>> stores;
  std::vector<std::unique_ptr<SettingsStore>> detached;
};

StoreTable& Table() {
  static StoreTable* table = new StoreTable;  // never destroyed: keys may be used at exit
  return *table;
}

}  // namespace

bool SameSettingName(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::string SettingsStore::Folder() {
  for (const char* var : {"QIM_CONFIG_HOME", "XDG_CONFIG_HOME"}) {
    // A variable set to an empty string counts as unset, and the next one is tried.
    const char* v = std::getenv(var);
    if (v && *v) return v;
  }
  const char* home = std::getenv("HOME");
  if (home && *home) return std::string(home) + "/.config";
  return std::string();
}

std::string SettingsStore::FileForKeyPath(std::string_view key_path) {
  // Split on backslashes (slashes are accepted too); a leading "Software" level is dropped, as the
  // per-user configuration folder already plays its part.
  std::vector<std::string_view> parts;
  size_t start = 0;
  // Running one step past the last character closes the final part. An empty path, a doubled
  // separator or a trailing one gives an empty part, which is refused below.
  for (size_t i = 0; i <= key_path.size(); ++i) {
    if (i == key_path.size() || key_path[i] == '\\' || key_path[i] == '/') {
      parts.push_back(key_path.substr(start, i - start));
      start = i + 1;
    }
  }
  if (!parts.empty() && SameSettingName(parts.front(), "software")) parts.erase(parts.begin());
  // Only a bare "Software" gets here with nothing left; it names no file of its own.
  if (parts.empty()) return std::string();
  for (std::string_view p : parts)
    if (p.empty() || p == "." || p == "..") return std::string();
  std::string folder = Folder();
  if (folder.empty()) return std::string();
  std::string file = folder;
  for (std::string_view p : parts) {
    file += '/';
    file += p;
  }
  file += "/settings";
  return file;
}

SettingsStore* SettingsStore::Open(std::string_view key_path) {
  std::string file = FileForKeyPath(key_path);
  if (file.empty()) return nullptr;
  StoreTable& t = Table();
  // Held during the load too, so two threads opening the same file get one store and not two that
  // drift apart.
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.stores.find(file);
  if (it != t.stores.end()) return it->second.get();
  auto store = std::make_unique<SettingsStore>(file);
  std::string text;
  // No other thread can see the store yet, so its own mutex is not taken. If nothing can be read,
  // the index stays without slots, which Find and Add both handle.
  if (fs::ReadHostFile(file, kMaxSettingsFileBytes, text)) ParseInto(text, store->values_, store->index_);
  SettingsStore* raw = store.get();
  t.stores.emplace(file, std::move(store));
  return raw;
}

void SettingsStore::ForgetLoadedStores() {
  StoreTable& t = Table();
  std::lock_guard<std::mutex> lock(t.mutex);
  // Callers hold raw pointers to these stores, so ownership moves to the detached list instead of
  // ending here.
  for (auto& [file, store] : t.stores) t.detached.push_back(std::move(store));
  t.stores.clear();
}

SettingsStore::SettingsStore(std::string file) : file_(std::move(file)) {}

void SettingNameIndex::Reset(size_t n) {
  // A power of two lets a bit mask replace the modulo, and at least twice n leaves empty slots to
  // end a probe. For n = 20 the size goes 16, 32, 64.
  size_t size = 16;
  while (size < 2 * n) size *= 2;
  slots_.assign(size, 0);
  count_ = 0;
}

// A slot holds the high half of the name's hash above the position + 1, so most probes that
// meet another name are told apart without reading it.
void SettingNameIndex::Place(uint64_t hash, size_t pos) {
  // With hash 0x123456789ABCDEF0, position 4 and 16 slots, the entry is 0x1234567800000005 and
  // probing starts at slot 0. Storing position + 1 keeps an entry for position 0 from looking
  // empty.
  const size_t mask = slots_.size() - 1;
  const uint64_t slot = (hash & 0xFFFFFFFF00000000ull) | static_cast<uint32_t>(pos + 1);
  for (size_t k = hash & mask;; k = (k + 1) & mask) {
    if (slots_[k] == 0) {
      slots_[k] = slot;
      ++count_;
      return;
    }
  }
}

size_t SettingNameIndex::Find(const std::vector<SettingValue>& values, std::string_view name, uint64_t* hashOut) const {
  const uint64_t hash = FoldedHash(name);
  if (hashOut) *hashOut = hash;
  if (slots_.empty()) return values.size();
  const size_t mask = slots_.size() - 1;
  const uint64_t tag = hash & 0xFFFFFFFF00000000ull;
  for (size_t k = hash & mask;; k = (k + 1) & mask) {
    const uint64_t slot = slots_[k];
    if (slot == 0) return values.size();
    const uint32_t at = static_cast<uint32_t>(slot);
    // Different names can share a tag, so the name itself decides; the cheaper tag test comes
    // first.
    if ((slot & 0xFFFFFFFF00000000ull) == tag && SameSettingName(values[at - 1].name, name)) return at - 1;
  }
}

void SettingNameIndex::Add(const std::vector<SettingValue>& values, size_t pos, uint64_t hash) {
  // The index holds every value before pos; past half full it grows and takes them again.
  if (2 * (count_ + 1) > slots_.size()) {
    // Adding a ninth value to 16 slots gives 2 * 9 = 18 > 16, so Reset(18) makes 64 slots. The
    // loop stops before pos because the final Place adds that one.
    Reset(2 * (pos + 1));
    for (size_t i = 0; i < pos; ++i) Place(FoldedHash(values[i].name), i);
  }
  Place(hash, pos);
}

void SettingNameIndex::Add(const std::vector<SettingValue>& values, size_t pos) {
  Add(values, pos, FoldedHash(values[pos].name));
}

void SettingNameIndex::Rebuild(const std::vector<SettingValue>& values) {
  Reset(values.size());
  for (size_t i = 0; i < values.size(); ++i) Place(FoldedHash(values[i].name), i);
}

size_t SettingsStore::FindLocked(std::string_view name) const { return index_.Find(values_, name); }

bool SettingsStore::Query(std::string_view name, SettingType* type, std::vector<uint8_t>* bytes) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t i = FindLocked(name);
  if (i == values_.size()) return false;
  if (type) *type = values_[i].type;
  if (bytes) *bytes = values_[i].bytes;
  return true;
}

int64_t SettingsStore::Size(std::string_view name) const {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t i = FindLocked(name);
  return i == values_.size() ? -1 : static_cast<int64_t>(values_[i].bytes.size());
}

bool SettingsStore::Set(std::string_view name, SettingType type, const void* data, size_t size) {
  if (!UsableName(name) || (size && !data)) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  size_t i = FindLocked(name);
  if (i == values_.size()) {
    // Find's "missing" result is the old size, which is exactly where the new value lands. The
    // push comes first because Add reads the name from the vector.
    values_.push_back(SettingValue{std::string(name), type, {}});
    index_.Add(values_, i);
  }
  values_[i].type = type;
  const uint8_t* p = static_cast<const uint8_t*>(data);
  values_[i].bytes.assign(p, p + size);
  return WriteLocked();
}

bool SettingsStore::Remove(std::string_view name) {
  std::lock_guard<std::mutex> lock(mutex_);
  size_t i = FindLocked(name);
  if (i == values_.size()) return false;
  values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i));
  // Erasing moves the later values down by one, so their stored positions are stale. Blanking a
  // single slot would not do either, as it could cut a probe chain short.
  index_.Rebuild(values_);
  WriteLocked();
  return true;
}

std::vector<SettingValue> SettingsStore::Values() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return values_;
}

// Called with the mutex held, so the file gets a consistent set of values and writes of one store
// cannot overtake each other.
bool SettingsStore::WriteLocked() const {
  if (!registry_detail::CreateParentFolders(file_)) return false;
  const std::string text = Format(values_);
  return fs::AtomicWriteFile(file_, text.data(), text.size());
}

std::vector<SettingValue> SettingsStore::Parse(std::string_view text) {
  std::vector<SettingValue> values;
  SettingNameIndex index;
  ParseInto(text, values, index);
  return values;
}

void SettingsStore::ParseInto(std::string_view text, std::vector<SettingValue>& values, SettingNameIndex& index) {
  values.clear();
  // Room for one value per line, so neither the values nor the index grow on the way.
  size_t lines = 1;
  for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++lines;
  // The cap of 1048576 bounds the memory taken up front for a file made mostly of line ends;
  // beyond it both containers still grow as needed.
  values.reserve(std::min<size_t>(lines, 1u << 20));
  index.Reset(std::min<size_t>(lines, 1u << 20));
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    // Accepts files saved with CRLF; a leftover CR would make the hex part fail to parse.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    size_t t1 = line.find('\t');
    if (t1 == std::string_view::npos || t1 == 0) continue;
    // Only the first two TABs split the line. A third would land in the hex part, which then
    // fails, and the line is skipped.
    size_t t2 = line.find('\t', t1 + 1);
    if (t2 == std::string_view::npos) continue;
    SettingValue v;
    if (!ParseType(line.substr(t1 + 1, t2 - t1 - 1), &v.type)) continue;
    if (!ParseHex(line.substr(t2 + 1), &v.bytes)) continue;
    const std::string_view name = line.substr(0, t1);
    uint64_t hash = 0;
    const size_t at = index.Find(values, name, &hash);
    if (at == values.size()) {
      v.name = std::string(name);
      values.push_back(std::move(v));
      index.Add(values, at, hash);
    } else {
      // The last of duplicate names wins, in the first one's place and spelling.
      values[at].type = v.type;
      values[at].bytes = std::move(v.bytes);
    }
  }
}

std::string SettingsStore::Format(const std::vector<SettingValue>& values) {
  static const char kHex[] = "0123456789abcdef";
  // This heading holds no TAB character, so ParseInto skips it like any other line without fields.
  // The '#' itself has no meaning to the parser.
  std::string out = "# Qim settings: one value per line, name TAB type TAB bytes in hex\n";
  for (const SettingValue& v : values) {
    out += v.name;
    out += '\t';
    out += TypeWord(v.type);
    out += '\t';
    // The bytes 2A 00 00 00 come out as "2a000000", in memory order, whatever the type.
    for (uint8_t b : v.bytes) {
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
    out += '\n';
  }
  return out;
}

}  // namespace qim
