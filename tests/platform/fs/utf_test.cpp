/*
 * Checks conversion between UTF-8 and UTF-16, including what malformed input turns into.
 */
#include "platform/fs/utf.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf, RoundTripsEveryPlaneAndSurrogatePairs) {
  const std::u16string text = u"Photos \u00e9t\u00e9 \u65e5\u672c \U0001F600 end";
  EXPECT_EQ(qim::Utf8ToUtf16(qim::Utf16ToUtf8(text)), text);
  EXPECT_EQ(qim::Utf16ToUtf8(u"\U0001F600"), "\xF0\x9F\x98\x80");
}

TEST(Utf, BadUtf8BytesBecomeLatin1Units) {
  struct Case {
    std::string in;
    std::u16string out;
  };
  const Case cases[] = {
      {"a\xFFz", u"a\u00FFz"},                  // invalid lead byte
      {"\xC3", u"\u00C3"},                      // truncated sequence
      {"\xC0\xAF", u"\u00C0\u00AF"},            // overlong slash
      {"\xED\xA0\x80", u"\u00ED\u00A0\u0080"},  // encoded surrogate
      {"\xC3\xA9", u"\u00E9"},                  // valid two-byte form
  };
  // Each byte that is not part of a valid sequence becomes one unit of the same value, so ED A0 80
  // gives three units.
  for (const auto& c : cases) EXPECT_EQ(qim::Utf8ToUtf16(c.in), c.out) << c.in;
}

TEST(Utf, UnpairedSurrogateBecomesReplacement) {
  std::u16string lone;
  lone += static_cast<char16_t>(0xD800);
  lone += u'x';
  EXPECT_EQ(qim::Utf16ToUtf8(lone), "\xEF\xBF\xBDx");
}

}  // namespace
