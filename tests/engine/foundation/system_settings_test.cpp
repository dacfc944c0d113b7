/*
 * Checks the language and text settings at each stage: their initial values, the result of reading
 * a missing or a real Data/Parameters/system.txt, and the lower bound on the language count. The
 * settings are global state, so the fixture resets them on both sides of a test. It also works
 * inside a temporary directory, because ReadSystemSettings takes no path and finds the file
 * relative to the current one.
 */
#include "engine/foundation/text/system_settings.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "engine/foundation/param_file.h"
#include "tests/support/temp_dir.h"

namespace {

class SystemSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(oldCwd_, sizeof oldCwd_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    ResetSystemSettings();
  }
  void TearDown() override {
    ResetSystemSettings();
    // Leave the directory before dir_ is destroyed, which happens after TearDown.
    ASSERT_EQ(chdir(oldCwd_), 0);
  }
  qimtest::TempDir dir_;
  char oldCwd_[4096];
};

TEST_F(SystemSettingsTest, ValuesBeforeTheFileIsRead) {
  EXPECT_EQ(GetLanguageCount(), 1);
  EXPECT_EQ(GetDefaultLanguage(), 1);
  EXPECT_STREQ(GetTextTableName().Text(), "text_system");
  EXPECT_STREQ(GetDefaultFontName().Text(), "font");
  EXPECT_FALSE(IsBrandSplashFirst());
}

TEST_F(SystemSettingsTest, AMissingFileGivesTheDefaults) {
  ReadSystemSettings();
  EXPECT_EQ(GetLanguageCount(), 1);
  EXPECT_EQ(GetDefaultLanguage(), 1);
  EXPECT_STREQ(GetTextTableName().Text(), "");  // the quoted names always replace the initial ones
  EXPECT_STREQ(GetDefaultFontName().Text(), "");
  EXPECT_FALSE(IsBrandSplashFirst());
}

TEST_F(SystemSettingsTest, ReadsTheFile) {
  dir_.WriteFile("Data/Parameters/system.txt",
                 "COUNT_LANGUAGE = 2\r\nDEFAULT_LANGUAGE = 0\r\nFONT_NAME \"arial_big\"\r\n"
                 "TEXT_NAME \"text_system\"\r\nDISPLAY_BRISVEL_FIRST\r\n");
  ReadSystemSettings();
  EXPECT_EQ(GetLanguageCount(), 2);
  EXPECT_EQ(GetDefaultLanguage(), 0);
  EXPECT_STREQ(GetDefaultFontName().Text(), "arial_big");
  EXPECT_STREQ(GetTextTableName().Text(), "text_system");
  EXPECT_TRUE(IsBrandSplashFirst());
}

TEST_F(SystemSettingsTest, LanguageCountNeverBelowOne) {
  struct Case {
    const char* text;
    int32_t count;
  };
  const Case cases[] = {
      {"COUNT_LANGUAGE 0", 1},
      {"COUNT_LANGUAGE", 1},  // no digit after the key counts as 1
      {"COUNT_LANGUAGE 3", 3},
      {"//// COUNT_LANGUAGE 4", 1},  // hidden behind the mark: absent
  };
  // The settings are not reset between cases, so each call has to replace the previous count: the
  // last case must bring 3 back to 1.
  for (const Case& c : cases) {
    RZ::CParamFile p;
    p.SetText(c.text, std::char_traits<char>::length(c.text));
    ApplySystemSettings(p);
    EXPECT_EQ(GetLanguageCount(), c.count) << c.text;
  }
}

}  // namespace
