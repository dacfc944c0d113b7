/*
 * Checks how numbers and quoted texts are pulled out of keyed parameter text, and how bracketed
 * tags are read from a string. The text reaches a CParamFile either from memory through FromText
 * or from a file under Data/Parameters, and the same lookups then run on it. A lookup finds the
 * key as plain text and takes the value that follows, falling back to a default or an empty text.
 * The tag functions work on a bare string instead: FindTagValue gives the raw value, ReadTagFloat
 * a number plus a success flag.
 */
#include "engine/foundation/param_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/foundation/pak_archive.h"
#include "engine/foundation/tags.h"
#include "platform/fs/path.h"
#include "tests/support/temp_dir.h"

namespace {

RZ::CParamFile FromText(const std::string& text) {
  RZ::CParamFile p;
  p.SetText(text.data(), text.size());
  return p;
}

TEST(ParamFile, NumbersAfterKeys) {
  const RZ::CParamFile p = FromText(
      "COUNT_LANGUAGE = 3\nNEG=-2 FRACTION 1.75 WORDNUMBER7 HUGE 99999999999\n"
      "NODIGIT\n////\nHIDDEN 5\nTAIL");
  struct Case {
    const char* key;
    uint32_t start;
    float want;
  };
  // Keys match as plain substrings from the start offset: LANGUAGE is found at offset 6, while
  // COUNT_LANGUAGE sought from offset 5 is missed because it begins at 0. For HUGE, 99999999999 -
  // 23 * 4294967296 = 1215752191, which still fits a signed 32-bit integer.
  const Case cases[] = {
      {"COUNT_LANGUAGE", 0, 3},
      {"LANGUAGE", 0, 3},  // inside a longer word
      {"NEG", 0, 2},       // no sign
      {"FRACTION", 0, 1},  // no fraction
      {"NUMBER", 0, 7},
      {"HUGE", 0, static_cast<float>(static_cast<int32_t>(1215752191u))},  // wraps modulo 2^32
      {"NODIGIT", 0, 5},  // the next digit anywhere after the key, even past the mark
      {"HIDDEN", 0, -1},  // after the mark
      {"COUNT_LANGUAGE", 5, -1},
      {"MISSING", 0, -1},
  };
  // Exact comparison holds even for HUGE, as both sides round to the same float, 1215752192.
  for (const Case& c : cases) EXPECT_EQ(p.GetNumber(c.key, c.start, -1.0f), c.want) << c.key;
  EXPECT_EQ(p.GetNumber(nullptr, 0, -4.0f), -4.0f);
  EXPECT_TRUE(p.HasKey("NEG"));
  EXPECT_FALSE(p.HasKey("HIDDEN"));
  EXPECT_FALSE(p.HasKey("TAIL"));
  EXPECT_EQ(p.GetInt("COUNT_LANGUAGE", 0, 9), 3);
  EXPECT_EQ(p.GetInt("MISSING", 0, 9), 9);
  // A key at the very end of a text without a mark is found (the whole text is scanned).
  const RZ::CParamFile q = FromText("A 1 B 2 LAST");
  EXPECT_TRUE(q.HasKey("LAST", 4));
  // No digit follows LAST, yet the result is 1 and not the default of -1, because the key itself
  // was found.
  EXPECT_EQ(q.GetNumber("LAST", 4, -1.0f), 1.0f);
  EXPECT_EQ(q.GetNumber("LASTX", 0, -1.0f), -1.0f);
}

TEST(ParamFile, QuotedTexts) {
  // Longer than a quoted text may be: the lookup below keeps 255 of the 300 characters.
  const std::string longText(300, 'L');
  const RZ::CParamFile p = FromText("NAME \"Qim game\" EMPTY \"\" ////\nAFTER = \"behind the mark\"\nLONG \"" +
                                    longText + "\" OPEN \"never closed");
  EXPECT_STREQ(p.GetQuotedText("NAME").Text(), "Qim game");
  EXPECT_STREQ(p.GetQuotedText("EMPTY").Text(), "");
  EXPECT_STREQ(p.GetQuotedText("AFTER").Text(), "behind the mark");  // the mark does not stop this one
  EXPECT_EQ(p.GetQuotedText("LONG").Length(), 255u);
  EXPECT_STREQ(p.GetQuotedText("OPEN").Text(), "");
  EXPECT_STREQ(p.GetQuotedText("MISSING").Text(), "");
  EXPECT_STREQ(p.GetQuotedText(nullptr).Text(), "");
}

TEST(ParamFile, EmptyOrMissingFileGivesDefaults) {
  qimtest::TempDir t;
  t.WriteFile("Data/Parameters/system.txt", "TEXT_NAME \"texts\" COUNT 2");
  t.WriteFile("Data/Parameters/empty.txt", "");
  char old[4096];
  // The folder is changed for the whole process, so the old one is saved and restored for the
  // tests that run later.
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(t.path().c_str()), 0);
  // Cached folder listings belong to the previous working directory, so they are dropped after
  // each change of folder.
  qim::fs::ClearFolderCache();
  // The name differs from the file on disk in letter case and must still be found.
  RZ::CParamFile sys("SYSTEM.TXT");
  RZ::CParamFile empty("empty.txt");
  RZ::CParamFile missing("missing.txt");
  // The text is read during construction, so the lookups below work after the folder has been
  // left.
  ASSERT_EQ(chdir(old), 0);
  qim::fs::ClearFolderCache();
  EXPECT_EQ(sys.GetLength(), 25u);
  EXPECT_STREQ(sys.GetQuotedText("TEXT_NAME").Text(), "texts");
  EXPECT_EQ(sys.GetInt("COUNT", 0, 0), 2);
  for (const RZ::CParamFile* p : {&empty, &missing}) {
    EXPECT_EQ(p->GetLength(), 0u);
    EXPECT_EQ(p->GetText(), nullptr);
    EXPECT_EQ(p->GetNumber("COUNT", 0, 7.0f), 7.0f);
    EXPECT_FALSE(p->HasKey(""));
    EXPECT_STREQ(p->GetQuotedText("TEXT_NAME").Text(), "");
  }
}

TEST(Tags, ValuesAndNumbers) {
  struct Case {
    const char* text;
    const char* name;
    const char* value;
  };
  // A value may have 31 characters; one of 32 gives an empty text instead of a cut one.
  const std::string v31(31, '9'), v32(32, '9');
  const std::string t31 = "x[len:" + v31 + "]", t32 = "x[len:" + v32 + "]";
  const Case cases[] = {
      {"Door[open:0.5]", "open", "0.5"},
      {"Door[open=2]", "open", "2"},
      {"Door[open 1][open:2]", "open", ""},  // only the first occurrence counts
      {"Door[open:3", "open", ""},           // no closing bracket
      {"a[speed:]", "speed", ""},
      {"a[x=1:2]", "x", "1:2"},
      {"a[k:v] b[x=1]", "x", "1"},
      {"a[ab=1] b[a:2]", "a", ""},  // the first "a" has neither ":" nor "=" right behind it
      {t31.c_str(), "len", v31.c_str()},
      {t32.c_str(), "len", ""},
      {"anything", "", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(FindTagValue(c.text, c.name).Text(), c.value) << c.text;
  EXPECT_STREQ(FindTagValue(nullptr, "a").Text(), "");

  struct Num {
    const char* text;
    bool ok;
    float value;
  };
  const Num nums[] = {
      {"o[v:0.5]", true, 0.5f},   {"o[v:-2.25]", true, -2.25f}, {"o[v:+3]", true, 3.0f},
      {"o[v:1e2]", true, 100.0f}, {"o[v: 7 ]", true, 7.0f},     {"o[v:abc]", false, 0},
      {"o[v:1.5x]", false, 0},    {"o[v:]", false, 0},          {"o[w:1]", false, 0},
  };
  for (const Num& n : nums) {
    // The preset value differs from each expected number, so a success that stored nothing would
    // show up.
    float f = -99.0f;
    EXPECT_EQ(ReadTagFloat(n.text, "v", &f), n.ok) << n.text;
    // On failure just the return value is checked, which leaves the content of the output open.
    if (n.ok) {
      EXPECT_EQ(f, n.value) << n.text;
    }
  }
  float f;
  EXPECT_FALSE(ReadTagFloat(nullptr, "v", &f));
}

}  // namespace
