/*
 * Reads the font set-up text into one shared record, g_global, and a list of per-font records,
 * g_entries. LoadFontSetup empties both, reads the whole file and gives it to ParseFontSetup,
 * which cuts it into lines. ParseLine picks the record a line belongs to and ReadNumbers fills it
 * from the tokens. Fields the text does not name stay at -1 until the closing Clamp, so the
 * numbers are in range only once parsing has ended.
 */
#include "engine/render/text/font_setup.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/foundation/disk_file.h"

namespace RZ {
namespace {

std::vector<FontSetup> g_entries;
FontSetup g_global;

// Lines are read as a 260-byte line buffer reads them: at most 259 bytes, up to and including a
// line feed; the rest of a longer line comes as the next line.
constexpr size_t kLineBytes = 259;

bool IsDelimiter(char c, const char* set) { return c != 0 && std::strchr(set, c) != nullptr; }

// Splits like strtok: the first token at blanks, the following ones at any of " ,;.\t".
std::vector<std::string> Tokens(const std::string& line) {
  // The separators widen after the first token: "global texture_dims 256,128;" gives global,
  // texture_dims, 256 and 128, while a comma inside the first token would not split it.
  std::vector<std::string> out;
  size_t i = 0;
  const char* delimiters = " ";
  while (i < line.size()) {
    while (i < line.size() && IsDelimiter(line[i], delimiters)) ++i;
    if (i >= line.size()) break;
    size_t j = i;
    while (j < line.size() && !IsDelimiter(line[j], delimiters)) ++j;
    out.push_back(line.substr(i, j - i));
    i = j + 1;
    delimiters = " ,;.\t";
  }
  return out;
}

void ReadNumbers(const std::string& line, FontSetup* record) {
  const std::vector<std::string> tokens = Tokens(line);
  for (size_t i = 0; i < tokens.size(); ++i) {
    const bool hasNext = i + 1 < tokens.size();
    if (tokens[i] == "bigtextures") {
      if (hasNext) record->bigPages = ParseLong(tokens[i + 1].c_str());
    } else if (tokens[i] == "smalltextures") {
      if (hasNext) record->smallPages = ParseLong(tokens[i + 1].c_str());
    } else if (tokens[i] == "texture_dims") {
      // With a single number only the width is set; the height stays -1 and is clamped to 128.
      if (hasNext) record->pageWidth = ParseLong(tokens[i + 1].c_str());
      if (i + 2 < tokens.size()) record->pageHeight = ParseLong(tokens[i + 2].c_str());
    }
  }
}

void ParseLine(std::string line, FontSetup* global, std::vector<FontSetup>* entries) {
  // Keywords thus match in any case, but the face name between the quotes is lowered too.
  for (char& c : line) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (line.empty()) return;
  // Tested first, so a line holding both keywords changes the shared record and adds no entry.
  if (line.find("global") != std::string::npos) {
    ReadNumbers(line, global);
    return;
  }
  if (line.find("default_font") == std::string::npos) return;
  const size_t open = line.find('"');
  if (open == std::string::npos) return;
  const size_t close = line.find('"', open + 1);
  if (close == std::string::npos) return;
  FontSetup entry;
  entry.face = CSmallString(line.c_str() + open + 1, static_cast<int>(close - open - 1));
  ReadNumbers(line, &entry);
  entries->push_back(std::move(entry));
}

}  // namespace

void FontSetup::Clamp() {
  pageWidth = std::clamp(pageWidth, 128, 512);
  pageHeight = std::clamp(pageHeight, 128, 512);
  bigPages = std::clamp(bigPages, 0, 16);
  smallPages = std::clamp(smallPages, 0, 16);
}

int32_t ParseLong(const char* text) {
  if (text == nullptr) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    // The cap keeps a long digit string from overflowing 64 bits, yet lies above INT32_MAX, so
    // 99999999999 still ends as 2147483647 in the clamp below.
    value = std::min<int64_t>(value * 10 + (*p - '0'), INT64_C(1) << 32);
    ++p;
  }
  if (negative) value = -value;
  return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

void ParseFontSetup(const char* text, size_t size, FontSetup* global, std::vector<FontSetup>* entries) {
  size_t at = 0;
  while (at < size) {
    size_t end = at;
    while (end < size && end - at < kLineBytes && text[end] != '\n') ++end;
    // When 259 bytes come before the line feed, it no longer fits; it becomes a line of its own,
    // which ParseLine drops as empty.
    if (end < size && end - at < kLineBytes && text[end] == '\n') ++end;  // the line feed belongs to the line
    std::string line(text + at, end - at);
    at = end;
    const size_t zero = line.find('\0');
    // Text after a zero byte is ignored up to the end of that line, as in a C string.
    if (zero != std::string::npos) line.resize(zero);
    if (!line.empty() && line.back() == '\n') line.pop_back();
    ParseLine(std::move(line), global, entries);
  }
  global->Clamp();
  for (FontSetup& e : *entries) e.Clamp();
}

bool LoadFontSetup() {
  // Emptied first so that a second load does not append to the old entries.
  FreeFontSetupList();
  std::string path = std::string(kFontsFolder) + "FontSetup.txt";
  FILE* stream = OpenFile(path.c_str(), "rb");
  if (stream == nullptr) {
    g_global.Clamp();
    return false;
  }
  std::string bytes;
  char buffer[4096];
  size_t n;
  while ((n = ReadStream(stream, buffer, sizeof buffer)) > 0) bytes.append(buffer, n);
  CloseStream(stream);
  ParseFontSetup(bytes.data(), bytes.size(), &g_global, &g_entries);
  return true;
}

void FreeFontSetupList() {
  g_entries.clear();
  g_global = FontSetup();
}

const std::vector<FontSetup>& FontSetupEntries() { return g_entries; }
const FontSetup& GlobalFontSetup() { return g_global; }

}  // namespace RZ
