/*
 * Holds the text table of one language in a single shared object and answers lookups from it.
 * LoadTextTable settles the language, reads the file, has ParseTextTable cut it into entries and
 * then builds a sorted hash index. GetText and IsTextEmpty go through that index, while
 * GetTextEntry goes by line. Changing the language throws the entries away and loads the file
 * again, so pointers to entries last only until the next load or free.
 */
#include "engine/foundation/text/text_table.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "engine/foundation/files.h"
#include "engine/foundation/name_hash.h"
#include "engine/foundation/registry_key.h"
#include "engine/foundation/text/system_settings.h"

namespace {

constexpr char16_t kTab = 0x0009, kCr = 0x000D, kLf = 0x000A, kQuote = 0x0022;

struct TextTable {
  int32_t language = -1;
  std::vector<CTextEntry> entries;
  // (hash, line) pairs sorted by hash, lines ascending within a hash: the lookup index.
  std::vector<std::pair<uint32_t, int32_t>> index;
};

TextTable& Table() {
  static TextTable t;
  return t;
}

// A field without its enclosing double quotes (a field of one quote alone becomes empty).
std::u16string_view Unquote(std::u16string_view f) {
  if (!f.empty() && f.front() == kQuote && f.back() == kQuote) {
    if (f.size() == 1) return {};
    return f.substr(1, f.size() - 2);
  }
  return f;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameKey(const CSmallString& a, const char* b) {
  const uint32_t n = a.Length();
  for (uint32_t i = 0; i < n; ++i)
    if (b[i] == 0 || FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  // The loop has compared only the length of a, so b must end here too: "door" does not match
  // "doors".
  return b[n] == 0;
}

void BuildIndex(TextTable& t) {
  t.index.clear();
  t.index.reserve(t.entries.size());
  for (size_t i = 0; i < t.entries.size(); ++i) t.index.emplace_back(t.entries[i].hash, static_cast<int32_t>(i));
  // Pairs sort by hash and then by line, which is what lets the earlier of two equal keys win in
  // Find.
  std::sort(t.index.begin(), t.index.end());
}

const CTextEntry* Find(const char* key) {
  if (!key || !*key) return nullptr;  // an empty key names nothing (blank lines have one)
  TextTable& t = Table();
  const uint32_t h = HashName(key);
  // INT32_MIN sorts before any line number, so the search lands on the first line with this hash.
  auto it = std::lower_bound(t.index.begin(), t.index.end(), std::make_pair(h, INT32_MIN));
  for (; it != t.index.end() && it->first == h; ++it) {
    const CTextEntry& e = t.entries[static_cast<size_t>(it->second)];
    if (SameKey(e.key, key)) return &e;
  }
  return nullptr;
}

}  // namespace

bool ParseTextTable(const uint8_t* bytes, size_t size, int32_t language, std::vector<CTextEntry>* entries) {
  entries->clear();
  const size_t units = size / 2;
  if (units == 0 || !bytes) return true;
  std::u16string text(units, u'\0');
  // Units are put together low byte first whatever the machine's byte order: 0x41 0x00 gives
  // 0x0041.
  for (size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(bytes[2 * i] | (bytes[2 * i + 1] << 8));
  size_t pos = 0;
  if (text[0] == 0xFEFF)
    pos = 1;
  else if (text[0] == 0xFFFE)
    return false;  // big-endian: not a table of ours
  if (language < 0) language = 0;

  const std::u16string_view all(text);
  while (pos < all.size()) {
    size_t eol = pos;
    while (eol < all.size() && all[eol] != kCr && all[eol] != kLf) ++eol;
    if (eol == all.size()) break;  // a last line without a line end is not read
    const std::u16string_view line = all.substr(pos, eol - pos);
    pos = eol + 1;
    // CR LF is one line end; without this step the LF would add a blank entry after each line.
    if (all[eol] == kCr && pos < all.size() && all[pos] == kLf) ++pos;

    size_t tab = line.find(kTab);
    CTextEntry e;
    const CSmallWString key(line.data(), static_cast<int>(tab == std::u16string_view::npos ? line.size() : tab));
    const std::u16string_view keyField = Unquote(key.View());
    e.key = WideStringToAnsi(CSmallWString(keyField.data(), static_cast<int>(keyField.size())));
    e.hash = HashName(e.key.Text());
    // Column n follows the (n + 1)-th TAB; a line with fewer columns gives an empty text.
    for (int32_t column = 0; tab != std::u16string_view::npos; ++column) {
      const size_t start = tab + 1;
      // Finding the next TAB before the column test gives the cell its end. For "k", TAB, "One",
      // TAB, "Two" and language 1, column 0 is "One" and is passed over, and column 1 is "Two".
      tab = line.find(kTab, start);
      if (column == language) {
        const size_t end = tab == std::u16string_view::npos ? line.size() : tab;
        const std::u16string_view cell = Unquote(line.substr(start, end - start));
        e.text = CSmallWString(cell.data(), static_cast<int>(cell.size()));
        break;
      }
    }
    // Blank lines are stored as well, so an entry's index equals its line number counted from 0.
    entries->push_back(std::move(e));
  }
  return true;
}

void LoadTextTable() {
  TextTable& t = Table();
  RZ::CRegistryKey key(RZ::kProgramKeyPath);
  const int32_t count = GetLanguageCount();
  // The registry is asked only while no language is set; a later load keeps the current one.
  if (t.language == -1) {
    const int32_t stored = static_cast<int32_t>(key.ReadDword("lang", static_cast<uint32_t>(GetDefaultLanguage())));
    // The default passes the same range check: with a count of 1 and a default of 1 the language
    // becomes 0.
    t.language = (stored < 0 || stored >= count) ? 0 : stored;
  }
  t.entries.clear();
  t.index.clear();

  CSmallString path("Data\\TextSystem\\");
  path.AppendString(GetTextTableName());
  path.Append(".txt");
  const int32_t length = GetFileLength(path);
  // Whole units only: a length of 7 gives 3 units, and 6 bytes are read.
  const int32_t units = length > 0 ? length / 2 : 0;
  if (units == 0) return;
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[static_cast<size_t>(units) * 2]);
  const int32_t got = ReadWholeFile(path, buffer.get(), units * 2);
  if (got < 2) return;
  if (!ParseTextTable(buffer.get(), static_cast<size_t>(got), t.language, &t.entries)) return;
  BuildIndex(t);
  // Reached only after a successful parse, so a missing or rejected file leaves the stored choice
  // as it was.
  key.WriteDword("lang", static_cast<uint32_t>(t.language));
}

void FreeTextTable() {
  TextTable& t = Table();
  t.entries.clear();
  t.entries.shrink_to_fit();
  t.index.clear();
}

int32_t GetTextEntryCount() { return static_cast<int32_t>(Table().entries.size()); }

const CTextEntry* GetTextEntry(int32_t index) {
  TextTable& t = Table();
  if (index < 0 || static_cast<size_t>(index) >= t.entries.size()) return nullptr;
  return &t.entries[static_cast<size_t>(index)];
}

CSmallWString GetText(const char* key) {
  // A key that is present with an empty text returns that empty text; only a missing key is shown
  // itself.
  if (const CTextEntry* e = Find(key)) return e->text;
  return AnsiToWide(CSmallString(key));
}

bool IsTextEmpty(const char* key) {
  const CTextEntry* e = Find(key);
  return !e || e->text.IsEmpty();
}

void SetLanguage(int32_t index) {
  TextTable& t = Table();
  if (index == t.language) return;
  if (index < 0 || index >= GetLanguageCount()) index = 0;
  FreeTextTable();
  // Set before the load, which would otherwise take the language from the registry when it is
  // still -1.
  t.language = index;
  LoadTextTable();
}

int32_t GetCurrentLanguage() { return Table().language; }

const char* GetLanguageCode() { return Table().language == 1 ? "frc" : "eng"; }

CSmallWString FormatText(const CSmallWString& text, const CSmallWString& argument) {
  const std::u16string_view v = text.View();
  const size_t at = v.find(u"%1");
  if (at == std::u16string_view::npos) return text;
  CSmallWString out(v.data(), static_cast<int>(at));
  out.AppendString(argument);
  // The 2 skips the marker. In "Press %1 now" it stands at 6, so 6 units are kept before the
  // argument and the 4 from position 8 follow it. The argument is not searched for markers.
  out.AppendN(v.data() + at + 2, static_cast<uint32_t>(v.size() - at - 2));
  return out;
}

void ResetTextTable() {
  FreeTextTable();
  // -1 makes the next load read "lang" again.
  Table().language = -1;
}
