// Text lookups as the interface does them each frame: 100 GetText calls over a table of 2,000
// keys, through the hash index, against the plain line-by-line hash scan and a std::unordered_map
// of the keys. Also the parse of such a table when the language changes.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/foundation/name_hash.h"
#include "engine/foundation/param_file.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/foundation/text/text_table.h"

namespace {

// Key numbers are printed with four digits, so all names keep one length as long as this stays at
// or below 10000.
constexpr int kEntries = 2000;
constexpr int kLookups = 100;

// Builds the text as UTF-16 units, then writes each low byte first behind the FF FE mark, so the
// bytes are little-endian whatever the host's order. For example, é (U+00E9) becomes E9 00.
std::string TableBytes() {
  std::u16string text;
  for (int i = 0; i < kEntries; ++i) {
    char key[64];
    std::snprintf(key, sizeof key, "MENU_ITEM_%04d_TEXT", i);
    for (const char* p = key; *p; ++p) text += static_cast<char16_t>(*p);
    text += u"\tSome English text for the item\tUn texte en français pour l'élément\r\n";
  }
  std::string bytes = "\xFF\xFE";
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

std::vector<std::string> LookupKeys() {
  std::vector<std::string> keys;
  // Since 37 shares no factor with 2000, the 100 numbers are all different: i = 9 gives 333, a
  // miss, and i = 60 gives 2220, which wraps to 220.
  for (int i = 0; i < kLookups; ++i) {
    char key[64];
    // Spread over the table, lower case as code often writes them; every tenth misses.
    std::snprintf(key, sizeof key, i % 10 == 9 ? "menu_item_%04d_missing" : "menu_item_%04d_text", (i * 37) % kEntries);
    keys.emplace_back(key);
  }
  return keys;
}

// Loads the table once from a temporary working folder.
struct LoadedTable {
  LoadedTable() {
    char templ[] = "/tmp/qim-bench-XXXXXX";
    dir = mkdtemp(templ);
    setenv("QIM_CONFIG_HOME", dir.c_str(), 1);
    std::filesystem::create_directories(dir + "/Data/TextSystem");
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before it is loaded below.
    std::ofstream(dir + "/Data/TextSystem/text_system.txt", std::ios::binary) << TableBytes();
    char old[4096];
    // An empty string marks the old folder as unknown, and the change back is then skipped.
    if (!getcwd(old, sizeof old)) old[0] = 0;
    if (chdir(dir.c_str()) != 0) return;
    // TEXT_NAME has to match the name of the file written above, without its extension.
    const std::string sys = "COUNT_LANGUAGE 2 TEXT_NAME \"text_system\"";
    RZ::CParamFile p;
    p.SetText(sys.data(), sys.size());
    ApplySystemSettings(p);
    LoadTextTable();
    if (old[0] && chdir(old) != 0) return;
  }
  ~LoadedTable() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  std::string dir;
};

// The static is built on the first call and shared by the lookup benchmarks, which call this
// before their timed loops so that loading is not measured.
LoadedTable& Table() {
  static LoadedTable t;
  return t;
}

void BM_GetText_HashIndex(benchmark::State& state) {
  Table();
  const auto keys = LookupKeys();
  for (auto _ : state) {
    for (const std::string& k : keys) benchmark::DoNotOptimize(GetText(k.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_GetText_HashIndex);

bool SameAscii(const char* a, const char* b) {
  for (;; ++a, ++b) {
    char x = (*a >= 'A' && *a <= 'Z') ? static_cast<char>(*a + 32) : *a;
    char y = (*b >= 'A' && *b <= 'Z') ? static_cast<char>(*b + 32) : *b;
    // When one string ends first, its zero differs from the other's character, so the loop never
    // reads past either end.
    if (x != y) return false;
    if (!x) return true;
  }
}

// The plain scan: the first entry whose hash matches, confirmed by its key.
CSmallWString LinearGetText(const char* key) {
  const uint32_t h = HashName(key);
  const int32_t n = GetTextEntryCount();
  for (int32_t i = 0; i < n; ++i) {
    const CTextEntry* e = GetTextEntry(i);
    // The cheap hash test comes first, so keys are compared only on equal hashes. A missing key
    // costs a pass over the whole table.
    if (e->hash == h && SameAscii(e->key.Text(), key)) return e->text;
  }
  return AnsiToWide(CSmallString(key));
}

void BM_GetText_LinearScan(benchmark::State& state) {
  Table();
  const auto keys = LookupKeys();
  for (auto _ : state) {
    for (const std::string& k : keys) benchmark::DoNotOptimize(LinearGetText(k.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_GetText_LinearScan);

void BM_GetText_UnorderedMap(benchmark::State& state) {
  Table();
  std::unordered_map<std::string, CSmallWString> map;
  for (int32_t i = 0; i < GetTextEntryCount(); ++i) {
    std::string k = GetTextEntry(i)->key.Text();
    // Folding the keys here matches the lower-case lookup keys, so the timed loop needs no
    // folding.
    for (char& c : k)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    // emplace keeps the first of any duplicate keys, in line with the first match that
    // LinearGetText returns.
    map.emplace(k, GetTextEntry(i)->text);
  }
  const auto keys = LookupKeys();
  for (auto _ : state) {
    for (const std::string& k : keys) {
      auto it = map.find(k);
      benchmark::DoNotOptimize(it == map.end() ? AnsiToWide(CSmallString(k.c_str())) : it->second);
    }
  }
  state.SetItemsProcessed(state.iterations() * kLookups);
}
BENCHMARK(BM_GetText_UnorderedMap);

void BM_ParseTextTable(benchmark::State& state) {
  const std::string bytes = TableBytes();
  // The vector outlives the iterations, so each parse after the first is handed the previous
  // result.
  std::vector<CTextEntry> entries;
  for (auto _ : state) {
    ParseTextTable(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 1, &entries);
    benchmark::DoNotOptimize(entries.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_ParseTextTable);

}  // namespace
