// The small C-string helpers: file-name part, decimal parsing, A-to-Z lower-casing, substring
// search and pointer alignment.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/foundation/align_pointer4.h"
#include "engine/foundation/find_substring.h"
#include "engine/foundation/get_file_name_part.h"
#include "engine/foundation/parse_decimal.h"
#include "engine/foundation/to_lower_ascii.h"

namespace {

// Only a backslash separates folders: a path with forward slashes comes back whole, and one ending
// in a backslash gives an empty name.
TEST(GetFileNamePart, Table) {
  struct Case {
    const char* path;
    const char* name;
  };
  const Case cases[] = {{"Data\\Textures\\a.dds", "a.dds"},
                        {"a.dds", "a.dds"},
                        {"Data/Textures/a.dds", "Data/Textures/a.dds"},
                        {"Data\\", ""},
                        {"", ""}};
  for (const Case& c : cases) EXPECT_STREQ(GetFileNamePart(c.path), c.name) << c.path;
  // The cast picks the narrow form, which a bare nullptr could not do beside the char16_t one.
  EXPECT_EQ(GetFileNamePart(static_cast<const char*>(nullptr)), nullptr);
  EXPECT_EQ(std::u16string(GetFileNamePart(u"x\\y\\z.txt")), u"z.txt");
}

TEST(ParseDecimal, Table) {
  struct Case {
    const char* text;
    int value;
    int count;
  };
  // Parsing stops at the first character that is not a digit, and a minus sign is not one, so "-5"
  // gives value 0 and count 0. Leading zeros are counted: "007" gives 7 and 3.
  const Case cases[] = {{"0", 0, 1},
                        {"123abc", 123, 3},
                        {"abc", 0, 0},
                        {"", 0, 0},
                        {"-5", 0, 0},
                        {"007", 7, 3},
                        {"2147483647", 2147483647, 10},
                        // Too many digits wrap modulo 2^32 instead of overflowing.
                        {"4294967296", 0, 10},
                        {"4294967297", 1, 10},
                        {"2147483648", INT32_MIN, 10}};
  for (const Case& c : cases) {
    // No case expects -99, so even a text without digits must have both outputs written.
    int value = -99, count = -99;
    EXPECT_TRUE(ParseDecimal(c.text, &value, &count)) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
    EXPECT_EQ(count, c.count) << c.text;
  }
  int value = 0;
  EXPECT_TRUE(ParseDecimal("42", &value));
  EXPECT_EQ(value, 42);
  EXPECT_FALSE(ParseDecimal(nullptr, &value));
  std::string huge(5000, '9');
  EXPECT_TRUE(ParseDecimal(huge.c_str(), &value));
}

TEST(ToLowerAscii, OnlyAToZ) {
  // '@' and '[' stand right next to 'A' and 'Z' in ASCII and catch a range that is one too wide.
  char text[] = "ABC xyz \xC9\xDD [@] Z";
  ToLowerAscii(text);
  EXPECT_STREQ(text, "abc xyz \xC9\xDD [@] z");
  char16_t wide[] = u"QIM \u00C9\u0130";
  ToLowerAsciiW(wide);
  EXPECT_EQ(std::u16string(wide), u"qim \u00C9\u0130");
  ToLowerAscii(nullptr);
  ToLowerAsciiW(nullptr);
}

TEST(FindSubstring, Table) {
  EXPECT_EQ(FindSubstring("Data\\Pak\\a.pak", ".pak"), 10);
  EXPECT_EQ(FindSubstring("abc", ""), 0);
  EXPECT_EQ(FindSubstring("abc", "abcd"), -1);
  EXPECT_EQ(FindSubstring("abc", "C"), -1);  // byte compare, case matters
  // The try at 0 fails on its third byte; the search must then resume at 1, not after the bytes
  // already matched.
  EXPECT_EQ(FindSubstring("aaab", "aab"), 1);
  EXPECT_EQ(FindSubstring(nullptr, "a"), -1);
  EXPECT_EQ(FindSubstring("a", nullptr), -1);
}

TEST(AlignPointer4, RoundsUp) {
  // With the array itself aligned, rounding the address and rounding the offset agree: 5 becomes
  // (5 + 3) / 4 * 4 = 8, while 4 stays 4.
  alignas(16) unsigned char image[32] = {};
  for (int offset = 0; offset < 12; ++offset) {
    const unsigned char* p = AlignPointer4(static_cast<const unsigned char*>(image + offset));
    EXPECT_EQ(p - image, (offset + 3) / 4 * 4) << offset;
  }
}

}  // namespace
