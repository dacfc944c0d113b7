/*
 * Exercises the translated texts from raw file bytes to the string shown. A table is UTF-16 text
 * with one line per key, the key first and then one tab-separated column per language; loading
 * takes the column of the current language, and lookups ignore case. The loaded table, the system
 * settings and the stored "lang" value outlive a single call, so the fixture resets or redirects
 * them around its tests. System settings have to be applied before LoadTextTable, since they
 * supply the table name and the language limits.
 */
#include "engine/foundation/text/text_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

#include "engine/foundation/name_hash.h"
#include "engine/foundation/param_file.h"
#include "platform/registry/settings_store.h"
#include "engine/foundation/registry_key.h"
#include "engine/foundation/text/system_settings.h"
#include "tests/support/temp_dir.h"

namespace {

// The bytes of a UTF-16 little-endian file, with the byte-order mark when asked.
std::string Utf16File(const std::u16string& text, bool bom = true) {
  std::string out;
  // Low byte first: 'A' (U+0041) becomes 41 00, and the mark U+FEFF becomes FF FE.
  auto put = [&out](char16_t u) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  };
  if (bom) put(0xFEFF);
  for (char16_t u : text) put(u);
  return out;
}

std::u16string W(const CSmallWString& s) { return std::u16string(s.View()); }

// Language n reads column n + 1, as column 0 holds the key. The entries go into the caller's
// vector, so the parse tests run without the fixture.
std::vector<CTextEntry> Parse(const std::string& bytes, int language) {
  std::vector<CTextEntry> e;
  ParseTextTable(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), language, &e);
  return e;
}

class TextTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ResetTextTable();
    UseSystemText("COUNT_LANGUAGE 2\nDEFAULT_LANGUAGE 0\nTEXT_NAME \"text_system\"\n");
  }
  void TearDown() override {
    ResetTextTable();
    ResetSystemSettings();
    ASSERT_EQ(chdir(oldCwd_), 0);
  }
  void UseSystemText(const std::string& text) {
    RZ::CParamFile p;
    p.SetText(text.data(), text.size());
    ApplySystemSettings(p);
  }
  void WriteTable(const std::string& bytes, const char* name = "text_system") {
    dir_.WriteFile(std::string("Data/TextSystem/") + name + ".txt", bytes);
  }
  // The fallback is a number that no test stores as a language, so 0xDEAD means "lang" was never
  // written, as opposed to written as 0.
  uint32_t StoredLang(uint32_t absent = 0xDEAD) {
    RZ::CRegistryKey key;
    return key.ReadDword("lang", absent);
  }

  qimtest::TempDir dir_;
  // Declared after dir_, whose path it takes: members are built in this order and destroyed in
  // reverse, so the variable goes before the directory does.
  qimtest::ScopedEnv env_{"QIM_CONFIG_HOME", dir_.path().c_str()};
  char oldCwd_[4096];
};

const std::u16string kTwoLanguages =
    u"OPT_PLAY\tPlay\tJouer\r\n"
    u"ERR_NO_CAMERA\tNo camera\tPas de caméra\r\n"
    u"HELLO\tHello %1!\tBonjour %1 !\r\n";

TEST_F(TextTableTest, SecondColumnThenSwitchToTheFirst) {
  {
    // Store the language before LoadTextTable, because the first load is what reads it. It wins
    // over the default of 0 set by the fixture.
    RZ::CRegistryKey key;
    key.WriteDword("lang", 1);
  }
  WriteTable(Utf16File(kTwoLanguages));
  LoadTextTable();
  EXPECT_EQ(GetCurrentLanguage(), 1);
  EXPECT_EQ(W(GetText("OPT_PLAY")), u"Jouer");
  EXPECT_EQ(W(GetText("ERR_NO_CAMERA")), u"Pas de caméra");
  EXPECT_STREQ(GetLanguageCode(), "frc");
  SetLanguage(0);
  EXPECT_EQ(GetCurrentLanguage(), 0);
  EXPECT_EQ(W(GetText("OPT_PLAY")), u"Play");
  EXPECT_STREQ(GetLanguageCode(), "eng");
  EXPECT_EQ(StoredLang(), 0u);
  SetLanguage(5);  // beyond the languages: language 0
  EXPECT_EQ(GetCurrentLanguage(), 0);
  SetLanguage(-1);
  EXPECT_EQ(GetCurrentLanguage(), 0);
  SetLanguage(1);
  EXPECT_EQ(StoredLang(), 1u);
}

TEST_F(TextTableTest, KeysInAnyCaseAndMissingKeys) {
  WriteTable(Utf16File(kTwoLanguages));
  LoadTextTable();
  EXPECT_EQ(W(GetText("err_no_camera")), u"No camera");
  EXPECT_EQ(W(GetText("Err_No_Camera")), u"No camera");
  EXPECT_EQ(W(GetText("NOT_THERE")), u"NOT_THERE");
  EXPECT_EQ(W(GetText("")), u"");
  EXPECT_EQ(W(GetText(nullptr)), u"");
  // A missing key is returned as its own text but still counts as empty, which lets a caller tell
  // it from a real translation.
  EXPECT_TRUE(IsTextEmpty("NOT_THERE"));
  EXPECT_FALSE(IsTextEmpty("opt_play"));
  EXPECT_EQ(W(FormatText(GetText("HELLO"), CSmallWString(u"Ann"))), u"Hello Ann!");
}

TEST_F(TextTableTest, FirstLoadTakesTheStoredLanguageWithinRange) {
  struct Case {
    const char* what;
    bool stored;
    uint32_t lang;
    const char* system;
    int32_t expected;
  };
  const Case cases[] = {
      {"stored 1", true, 1, "COUNT_LANGUAGE 2 DEFAULT_LANGUAGE 0", 1},
      {"stored beyond the count", true, 2, "COUNT_LANGUAGE 2 DEFAULT_LANGUAGE 1", 0},
      {"stored negative as a 32-bit number", true, 0x80000000u, "COUNT_LANGUAGE 2", 0},
      {"stored all ones", true, 0xFFFFFFFFu, "COUNT_LANGUAGE 2", 0},
      {"absent: the default language", false, 0, "COUNT_LANGUAGE 2 DEFAULT_LANGUAGE 1", 1},
      {"absent: a default beyond the count", false, 0, "COUNT_LANGUAGE 2 DEFAULT_LANGUAGE 3", 0},
      {"absent, no system values: 1 of 1 language", false, 0, "", 0},
  };
  WriteTable(Utf16File(kTwoLanguages));
  for (const Case& c : cases) {
    // Only the first load after a reset chooses the language, so without this the later cases
    // would keep the choice of the first.
    ResetTextTable();
    ResetSystemSettings();
    UseSystemText(std::string(c.system) + " TEXT_NAME \"text_system\"");
    qim::SettingsStore* store = qim::SettingsStore::Open(RZ::kProgramKeyPath);
    ASSERT_NE(store, nullptr);
    // The previous case's load wrote its language back, so the value is removed first; otherwise
    // the absent cases would find a stored one.
    store->Remove("lang");
    if (c.stored) RZ::CRegistryKey().WriteDword("lang", c.lang);
    LoadTextTable();
    // A value out of range falls to language 0, not to the default: stored 2 of 2 languages with
    // default 1 gives 0. Read as signed numbers, 0x80000000 and 0xFFFFFFFF are negative and give 0
    // as well.
    EXPECT_EQ(GetCurrentLanguage(), c.expected) << c.what;
    EXPECT_EQ(StoredLang(), static_cast<uint32_t>(c.expected)) << c.what;  // written back in range
  }
}

TEST_F(TextTableTest, NoTableMeansKeysAndNoStoredLanguage) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // The missing-file case has to come first, as it writes nothing and the files of the later cases
  // stay in the directory. The explicit length 14 keeps the zero bytes, at which a plain C string
  // would end.
  const Case cases[] = {
      {"missing file", ""},
      {"one byte", "A"},
      {"big-endian byte-order mark", std::string("\xFE\xFF\x00O\x00K\x00\t\x00x\x00\r\x00\n", 14)},
  };
  for (const Case& c : cases) {
    ResetTextTable();
    if (!c.bytes.empty()) WriteTable(c.bytes);
    LoadTextTable();
    EXPECT_EQ(GetTextEntryCount(), 0) << c.what;
    EXPECT_EQ(W(GetText("OK")), u"OK") << c.what;
    EXPECT_TRUE(IsTextEmpty("OK")) << c.what;
    EXPECT_EQ(StoredLang(), 0xDEADu) << c.what;
    EXPECT_EQ(GetCurrentLanguage(), 0) << c.what;  // fixed by the first load all the same
  }
}

TEST_F(TextTableTest, TheTableNameComesFromTheSystemValues) {
  UseSystemText("COUNT_LANGUAGE 1 TEXT_NAME \"menus\"");
  WriteTable(Utf16File(u"K\tfrom menus\r\n"), "menus");
  LoadTextTable();
  EXPECT_EQ(W(GetText("K")), u"from menus");
  ResetTextTable();
  UseSystemText("COUNT_LANGUAGE 1");  // no TEXT_NAME: "Data\TextSystem\.txt", which is absent
  LoadTextTable();
  EXPECT_EQ(GetTextEntryCount(), 0);
}

TEST(TextTableParse, CellsAndLines) {
  // Quotes are removed only as a pair around the whole cell: a leading quote alone stays, and so
  // do inner ones, while a cell holding a single quote becomes empty. A line without a tab is
  // still an entry, with all of it as the key.
  const std::u16string table =
      u"QUOTED\t\"In quotes\"\r\n"
      u"LEADING\t\"lead\r\n"
      u"ONE_QUOTE\t\"\r\n"
      u"EMPTY\t\tsecond\r\n"
      u"BLANK\t \r\n"
      u"\"KEYQ\"\tkey in quotes\r\n"
      u"INNER\ta \"b\" c\r\n"
      u"NOTAB\r\n"
      u"\r\n"
      u"FEWER\r\n";
  const auto e = Parse(Utf16File(table), 0);
  ASSERT_EQ(e.size(), 10u);
  struct Row {
    const char* key;
    std::u16string text;
  };
  const Row rows[] = {
      {"QUOTED", u"In quotes"},   {"LEADING", u"\"lead"},  {"ONE_QUOTE", u""}, {"EMPTY", u""}, {"BLANK", u" "},
      {"KEYQ", u"key in quotes"}, {"INNER", u"a \"b\" c"}, {"NOTAB", u""},     {"", u""},      {"FEWER", u""},
  };
  for (size_t i = 0; i < 10; ++i) {
    EXPECT_STREQ(e[i].key.Text(), rows[i].key) << i;
    EXPECT_EQ(W(e[i].text), rows[i].text) << i;
    EXPECT_EQ(e[i].hash, HashName(rows[i].key)) << i;
  }
  // The EMPTY line has nothing between its two tabs, so finding "second" here shows that an empty
  // cell still counts as a column.
  const auto second = Parse(Utf16File(table), 1);
  EXPECT_EQ(W(second[3].text), u"second");
  EXPECT_EQ(W(second[0].text), u"");  // fewer columns than the language needs
}

TEST(TextTableParse, LineEndsAndByteOrderMarks) {
  struct Case {
    const char* what;
    std::string bytes;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      {"CR LF with a mark", Utf16File(u"A\tx\r\nB\ty\r\n"), {"A", "B"}},
      {"no mark: the first key keeps its letter", Utf16File(u"A\tx\r\nB\ty\r\n", false), {"A", "B"}},
      {"LF only", Utf16File(u"A\tx\nB\ty\n"), {"A", "B"}},
      {"lone CR", Utf16File(u"A\tx\rB\ty\r"), {"A", "B"}},
      {"last line without a line end is dropped", Utf16File(u"A\tx\r\nB\ty"), {"A"}},
      {"an odd last byte is dropped", Utf16File(u"A\tx\r\n") + "Z", {"A"}},
      {"only a mark", Utf16File(u""), {}},
      {"LF CR is two line ends", Utf16File(u"A\tx\n\rB\ty\r\n"), {"A", "", "B"}},
  };
  for (const Case& c : cases) {
    const auto e = Parse(c.bytes, 0);
    std::vector<std::string> keys;
    for (const auto& x : e) keys.emplace_back(x.key.Text());
    EXPECT_EQ(keys, c.keys) << c.what;
  }
}

TEST_F(TextTableTest, KeysThatShareAHashAreToldApart) {
  // For two capital letters the hash is 23 times the first plus the second: 65 * 23 + 90 and 66 *
  // 23 + 67 both give 1585. If the hash changed, this check would stop the test from passing
  // without a collision.
  ASSERT_EQ(HashName("AZ"), HashName("BC"));
  WriteTable(Utf16File(u"AZ\tfirst\r\nBC\tsecond\r\nDUP\tone\r\nDUP\ttwo\r\nK\u0100\tnot latin\r\n\r\n"));
  UseSystemText("COUNT_LANGUAGE 1 TEXT_NAME \"text_system\"");
  LoadTextTable();
  EXPECT_EQ(GetTextEntryCount(), 6);
  EXPECT_EQ(W(GetText("BC")), u"second");
  EXPECT_EQ(W(GetText("az")), u"first");
  EXPECT_EQ(W(GetText("dup")), u"one");  // the earlier line wins
  // A key that is not 8-bit text becomes empty and is never found, nor is the blank line.
  EXPECT_EQ(GetTextEntry(4)->key.Length(), 0u);
  EXPECT_EQ(W(GetText("")), u"");
  EXPECT_TRUE(IsTextEmpty(""));
}

TEST(FormatText, FirstMarkerOnly) {
  struct Case {
    std::u16string text, arg, out;
  };
  // The argument replaces the first %1 and the rest is copied unchanged, so a second %1 stays, as
  // do %2 and a lone percent sign. An empty argument just removes the marker.
  const Case cases[] = {
      {u"%1 and %1", u"X", u"X and %1"},
      {u"no marker", u"X", u"no marker"},
      {u"at the end %1", u"X", u"at the end X"},
      {u"%1", u"", u""},
      {u"50%", u"X", u"50%"},
      {u"%2 %1", u"long argument text", u"%2 long argument text"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(W(FormatText(CSmallWString(c.text.c_str()), CSmallWString(c.arg.c_str()))), c.out);
}

}  // namespace
