// The text table: every text the program shows, looked up by key in the current language.
//
// The table file "Data\TextSystem\<name>.txt" is UTF-16 little-endian, one line per key: the key,
// then one column per language, each introduced by a TAB. A field whose first and last units are
// both '"' loses those two quotes. Lines end with CR LF (a lone CR or LF is taken as well); a last
// line without any line end is not read. A byte-order mark at the start is skipped; a file that
// starts with a big-endian mark gives no table.
//
// Lookups go by HashName of the key, so letter case does not matter, and the key is then
// confirmed, so two keys that only share a hash never answer for each other. Of two lines with
// the same key the earlier wins.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/foundation/small_string.h"

struct CTextEntry {
  uint32_t hash = 0;   // HashName of the key
  CSmallString key;    // 8-bit; empty when the file's key held a unit above 255
  CSmallWString text;  // the text of the current language
};

// Parses a table file's bytes (BOM and all) and keeps column `language` of every line. False, with
// no entries, for a file that starts with a big-endian byte-order mark. A trailing odd byte is
// dropped.
bool ParseTextTable(const uint8_t* bytes, size_t size, int32_t language, std::vector<CTextEntry>* entries);

// Loads the table of the current language (the first load takes it from "lang", falling back to
// the default language and then to 0), and stores "lang" after a successful load.
void LoadTextTable();
// Destroys every entry.
void FreeTextTable();
int32_t GetTextEntryCount();
const CTextEntry* GetTextEntry(int32_t index);

// The text of the key in the current language; the key itself when the table lacks it.
CSmallWString GetText(const char* key);
// True when the table lacks the key or its text is empty (a single blank counts as a text).
bool IsTextEmpty(const char* key);
// Switches the language and reloads the table; an index outside the languages becomes 0.
void SetLanguage(int32_t index);
// The current language index: -1 before the first load, then 0 .. number of languages - 1.
int32_t GetCurrentLanguage();
// "frc" for language 1, else "eng" (the localised problems page).
const char* GetLanguageCode();
// The text with its first "%1" replaced by the argument; unchanged without a marker.
CSmallWString FormatText(const CSmallWString& text, const CSmallWString& argument);

// Back to the state before any table was loaded (language -1, no entries). For tests.
void ResetTextTable();
