/*
 * Holds three hashes to fixed tables of expected values: two case-folding path hashes, which
 * together identify an archive entry, and one over raw bytes. The path inputs cover empty, null,
 * high-byte and colliding names, and the byte inputs cover block and tail lengths. The hashes keep
 * no state, so the cases are independent.
 */
#include "engine/foundation/name_hash.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Expected values come from an independent script implementation of the three hashes.
TEST(NameHash, HashNameTable) {
  struct Case {
    const char* name;
    uint32_t hash;
  };
  // The values fit a running h * 23 + c on upper-case letters: "AZ" is 65 * 23 + 90 and "BC" is 66
  // * 23 + 67, both 1585 or 0x631.
  const Case cases[] = {
      {"", 0},
      {"/", 0x0F},
      {"AZ", 0x631},
      {"BC", 0x631},  // distinct keys may collide
      {"data\\Textures\\Foo.dds", 0x288a9581},
      {"\xE9t\xE9", 0xffff95ae},  // bytes above 0x7F count as negative
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HashName(c.name), c.hash) << c.name;
    EXPECT_EQ(HashName(std::string_view(c.name)), c.hash) << c.name;
  }
  // The cast selects the pointer overload, which must treat null like an empty name.
  EXPECT_EQ(HashName(static_cast<const char*>(nullptr)), 0u);
}

TEST(NameHash, HashNameFoldsCase) {
  EXPECT_EQ(HashName("DATA\\TEXTURES\\FOO.DDS"), HashName("data\\textures\\foo.dds"));
  EXPECT_EQ(HashName("Err_No_Camera"), HashName("ERR_NO_CAMERA"));
  EXPECT_NE(HashName("data\\a"), HashName("data\\b"));
}

TEST(NameHash, PakSecondHashTable) {
  struct Case {
    const char* path;
    uint32_t hash;
  };
  const Case cases[] = {
      {"", 0},
      {"/", 0x2F},
      {"AZ", 0x25f},
      {"BC", 0x24d},  // tells apart what the first hash confuses
      {"data\\Textures\\Foo.dds", 0x8b5cd01f},
      {"\xE9t\xE9", 0xffffffee},
  };
  for (const Case& c : cases) EXPECT_EQ(HashPakSecond(c.path), c.hash) << c.path;
  EXPECT_EQ(HashPakSecond("DATA\\Textures\\FOO.dds"), HashPakSecond("data\\textures\\foo.dds"));
  EXPECT_EQ(HashPakSecond(static_cast<const char*>(nullptr)), 0u);
}

TEST(NameHash, HashBytesTable) {
  std::string high;
  // The explicit length 4 keeps the zero byte inside the pattern. Six repeats plus "xyz" make 27
  // bytes: two blocks of 12 and a tail of 3.
  for (int i = 0; i < 6; ++i) high += std::string("\xFF\x80\x00\x7F", 4);
  high += "xyz";
  std::string ramp;
  for (int i = 0; i < 23; ++i) ramp.push_back(static_cast<char>(i));
  struct Case {
    std::string bytes;
    uint32_t hash;
  };
  const Case cases[] = {
      {"a", 0x29eec818},
      {"abc", 0x251e4793},
      {"Four score and", 0xae5040f5},
      {"0123456789ab", 0x92f31ad0},  // exactly one block, empty tail
      {"0123456789abc", 0x88c1bd29},
      {high, 0xdf861cc9},
      {ramp, 0x9f8adb7e},  // eleven tail bytes
  };
  for (const Case& c : cases) {
    EXPECT_EQ(HashBytes(c.bytes.data(), c.bytes.size()), c.hash) << c.bytes.size();
  }
  // With length 0 the data is not looked at, so null gives the same result as a real pointer.
  EXPECT_EQ(HashBytes("abc", 0), 0xFFFFFFFFu);
  EXPECT_EQ(HashBytes(nullptr, 0), 0xFFFFFFFFu);
}

}  // namespace
