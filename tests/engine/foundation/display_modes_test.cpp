/*
 * Checks how a screen mode is picked from a 16-bit and a 32-bit list, how setting texts become
 * numbers, and how display settings pass through the registry store. A picked mode is one index
 * over both lists, 16-bit modes first, or -1 when there is none. The settings tests point
 * QIM_CONFIG_HOME at a temporary directory, so what they write ends up in a file they can inspect.
 */
#include "engine/foundation/display_modes.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "engine/foundation/registry_key.h"
#include "tests/support/temp_dir.h"

namespace {

RZ::CDisplayModeList List(std::initializer_list<std::pair<int, int>> modes) {
  RZ::CDisplayModeList l;
  for (auto [w, h] : modes) l.Add(w, h);
  return l;
}

TEST(ChooseDisplayMode, Table) {
  // The five modes here take indexes 0 to 4, so the 32-bit ones below start at 5 and an exact 800
  // x 600 is 5 + 1 = 6. For 900 x 700, 630,000 pixels, 800 x 600 is 150,000 away and 1024 x 768 is
  // 156,432 away, so 6 wins again.
  const auto five16 = List({{640, 480}, {800, 600}, {1024, 768}, {1280, 1024}, {1600, 1200}});
  const auto three32 = List({{640, 480}, {800, 600}, {1024, 768}});
  const auto empty = List({});
  // The tie case asks for 200 x 100, 20,000 pixels, which is 10,000 from both.
  const auto tie = List({{100, 100}, {300, 100}});  // 10,000 and 30,000 pixels
  struct Case {
    const char* what;
    // Held by reference, so the lists above must outlive the table.
    const RZ::CDisplayModeList& l16;
    const RZ::CDisplayModeList& l32;
    int depth, w, h, expected;
  };
  const Case cases[] = {
      {"exact 32-bit", five16, three32, 1, 800, 600, 6},
      {"nearest pixel count", five16, three32, 1, 900, 700, 6},
      {"exact 16-bit", five16, three32, 0, 1280, 1024, 3},
      {"above every mode", five16, three32, 1, 4000, 3000, 7},
      {"zero size", five16, three32, 1, 0, 0, 5},
      {"negative size", five16, three32, 1, -800, 600, 5},
      {"huge size, no 32-bit overflow", five16, three32, 1, INT_MAX, INT_MAX, 7},
      {"tie keeps the earlier", empty, tie, 1, 200, 100, 0},
      {"empty 32-bit list: choose among 16-bit", five16, empty, 1, 1024, 768, 2},
      {"empty 16-bit list: choose among 32-bit", empty, three32, 0, 640, 480, 0},
      {"both empty", empty, empty, 1, 800, 600, -1},
      {"any non-zero depth is 32-bit", five16, three32, 16, 640, 480, 5},
  };
  for (const Case& c : cases) EXPECT_EQ(RZ::ChooseDisplayMode(c.l16, c.l32, c.depth, c.w, c.h), c.expected) << c.what;
}

TEST(ChooseDisplayMode, FirstOfEqualSizesWins) {
  RZ::CDisplayModeList l;
  l.Add(640, 480);
  l.Add(480, 640);  // same pixel count, different size
  // An exact size beats an earlier mode with the same pixel count.
  EXPECT_EQ(RZ::ChooseDisplayMode(RZ::CDisplayModeList(), l, 1, 480, 640), 1);
  // 600 x 512 is 307,200 pixels, the same as both modes, and matches neither size, so the first is
  // kept.
  EXPECT_EQ(RZ::ChooseDisplayMode(RZ::CDisplayModeList(), l, 1, 600, 512), 0);
}

TEST(ParseSettingNumber, Table) {
  struct Case {
    const char* text;
    int32_t value;
  };
  // Leading spaces and a sign are accepted, digits count up to the first other character, and
  // values out of range stop at the int32_t limits.
  const Case cases[] = {
      {"800", 800},
      {"  42", 42},
      {"+7", 7},
      {"-3", -3},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"-", 0},
      {"99999999999", INT32_MAX},
      {"-99999999999", INT32_MIN},
      {"2147483647", INT32_MAX},
      {"-2147483648", INT32_MIN},
  };
  for (const Case& c : cases) EXPECT_EQ(RZ::ParseSettingNumber(c.text), c.value) << c.text;
  EXPECT_EQ(RZ::ParseSettingNumber(nullptr), 0);
}

class DisplaySettingsTest : public ::testing::Test {
 protected:
  qimtest::TempDir dir_;
  // Must follow dir_, because members are initialised in order of declaration and this one uses
  // its path.
  qimtest::ScopedEnv env_{"QIM_CONFIG_HOME", dir_.path().c_str()};
};

TEST_F(DisplaySettingsTest, DefaultsAreStoredAsText) {
  int32_t d = -1, w = -1, h = -1;
  RZ::ReadDisplaySettings(&d, &w, &h);
  EXPECT_EQ(d, 1);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  RZ::WriteDisplaySettings(d, w, h);
  std::string file = dir_.ReadFile("Brisvel/Qim/settings");
  // Text is stored as the hex of its bytes with the ending zero: "1" is 31 00 and "800" is 38 30
  // 30 00.
  EXPECT_NE(file.find("Screen Depth :\tsz\t3100\n"), std::string::npos);
  EXPECT_NE(file.find("Screen Width :\tsz\t38303000\n"), std::string::npos);
  EXPECT_NE(file.find("Screen Height :\tsz\t36303000\n"), std::string::npos);
}

TEST_F(DisplaySettingsTest, StoredValuesAreReadAsTheyAre) {
  struct Case {
    const char* depth;
    const char* width;
    const char* height;
    int d, w, h;
  };
  const Case cases[] = {
      {"16", "1024", "768", 1, 1024, 768},  // any non-zero depth counts as 32-bit
      {"0", "640", "480", 0, 640, 480},
      {"", "", "", 1, 800, 600},      // empty texts give the defaults
      {"x", "wide", "-5", 0, 0, -5},  // no number gives 0, signs are kept
  };
  for (const Case& c : cases) {
    {
      RZ::CRegistryKey key;
      key.WriteString("Screen Depth :", c.depth);
      key.WriteString("Screen Width :", c.width);
      key.WriteString("Screen Height :", c.height);
    }
    int32_t d, w, h;
    RZ::ReadDisplaySettings(&d, &w, &h);
    EXPECT_EQ(d, c.d) << c.depth;
    EXPECT_EQ(w, c.w) << c.width;
    EXPECT_EQ(h, c.h) << c.height;
  }
  // A width stored as a DWORD reads as its bytes as text: 0x00303031 is "100".
  RZ::CRegistryKey key;
  // The low byte comes first, so the bytes are 31 30 30 00.
  key.WriteDword("Screen Width :", 0x00303031);
  int32_t d, w, h;
  RZ::ReadDisplaySettings(&d, &w, &h);
  EXPECT_EQ(w, 100);
}

}  // namespace
