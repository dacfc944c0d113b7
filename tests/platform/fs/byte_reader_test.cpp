/*
 * Checks that the reader advances through a byte buffer field by field and refuses anything beyond
 * its end.
 */
#include "platform/fs/byte_reader.h"

#include <gtest/gtest.h>

namespace {

TEST(ByteReader, ReadsLittleEndianFieldsAndRefusesReadsPastTheEnd) {
  const uint8_t bytes[] = {0x01, 0x02, 0x03, 0x04, 0xFF, 'a', 'b', 0, 'c'};
  qim::ByteReader r(bytes, sizeof bytes);
  uint32_t v = 0;
  ASSERT_TRUE(r.U32(v));
  EXPECT_EQ(v, 0x04030201u);
  int8_t s = 0;
  ASSERT_TRUE(r.I8(s));
  EXPECT_EQ(s, -1);
  std::string_view name;
  ASSERT_TRUE(r.FixedString(4, name));
  EXPECT_EQ(name, "ab");
  EXPECT_TRUE(r.ok());
  EXPECT_FALSE(r.U32(v));  // only 0 bytes left
  EXPECT_FALSE(r.ok());
  // 4 + 1 + 4 = 9, so the refused read leaves the position unmoved.
  EXPECT_EQ(r.pos(), 9u);
}

TEST(ByteReader, RangeChecksDoNotOverflow) {
  const uint8_t bytes[4] = {};
  qim::ByteReader r(bytes, sizeof bytes);
  EXPECT_TRUE(r.Has(4, 0));
  EXPECT_FALSE(r.Has(5, 0));
  // 2 + SIZE_MAX wraps to 1, which would pass a plain sum check.
  EXPECT_FALSE(r.Has(2, SIZE_MAX));
  EXPECT_FALSE(r.Seek(5));
  EXPECT_EQ(r.Take(5), nullptr);
}

}  // namespace
