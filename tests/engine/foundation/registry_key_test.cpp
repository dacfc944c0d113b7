/*
 * Checks typed values stored under names in a settings file: what each reader makes of a value
 * written as another type, of a wrong size or not there at all. The fixture points the settings
 * folder at a temporary directory, so keys write there and not into the user's settings. Keys on
 * the same path see each other's writes at once. The last test takes the folder away and expects a
 * closed key that drops writes and gives defaults.
 */
#include "engine/foundation/registry_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "platform/registry/settings_store.h"
#include "tests/support/temp_dir.h"

namespace {

class RegistryKeyTest : public ::testing::Test {
 protected:
  qimtest::TempDir dir_;
  // Must stay below dir_: members are initialised in order of declaration, and this one uses the
  // path of the directory.
  qimtest::ScopedEnv env_{"QIM_CONFIG_HOME", dir_.path().c_str()};
};

TEST_F(RegistryKeyTest, DwordsRoundTripAndMissingValuesGiveTheDefault) {
  RZ::CRegistryKey key;
  ASSERT_TRUE(key.IsOpen());
  EXPECT_EQ(key.ReadDword("Count Run :", 77), 77u);
  key.WriteDword("Count Run :", 0x12345678);
  EXPECT_EQ(key.ReadDword("count run :", 0), 0x12345678u);  // names ignore letter case
  EXPECT_EQ(key.GetValueSize("Count Run :"), 4u);
  EXPECT_EQ(key.GetValueSize("missing"), 0u);
  // The file is read while the key is still open, so the write has already reached it. The bytes
  // are stored lowest first, which turns 0x12345678 into 78563412.
  EXPECT_EQ(dir_.ReadFile("Brisvel/Qim/settings").find("Count Run :\tdword\t78563412\n") != std::string::npos, true);
}

TEST_F(RegistryKeyTest, ReadDwordTakesTheFirstFourBytesOfAnyTypeAndFailsAboveFour) {
  RZ::CRegistryKey key;
  struct Case {
    const char* bytes;
    uint32_t n;
    uint32_t expected;
  };
  // An existing value of zero bytes reads as 0, not as the default.
  const Case cases[] = {
      {"\x01\x02\x03\x04", 4, 0x04030201u},
      {"\x05", 1, 5u},  // shorter values are zero-filled
      {"", 0, 0u},
      {"\x01\x02\x03\x04\x05", 5, 999u},  // longer than four bytes: the default
  };
  for (const Case& c : cases) {
    key.WriteBinary("v", c.bytes, c.n);
    EXPECT_EQ(key.ReadDword("v", 999), c.expected) << c.n;
  }
  key.WriteString("s", "800");  // "800\0" is four bytes
  // The bytes are 38 30 30 00, and the first of them is the lowest.
  EXPECT_EQ(key.ReadDword("s", 1), 0x00303038u);
}

TEST_F(RegistryKeyTest, ReadStringOfADwordGivesItsBytesAsText) {
  RZ::CRegistryKey key;
  key.WriteDword("d", 0x00434241);  // bytes 'A' 'B' 'C' 0
  EXPECT_EQ(std::string(key.ReadString("d", "def").Text()), "ABC");
  key.WriteDword("z", 0x41410000);  // a zero first byte: empty text
  EXPECT_EQ(std::string(key.ReadString("z", "def").Text()), "");
  // All four bytes are text, so the reader has to supply the terminator itself.
  key.WriteDword("full", 0x44434241);  // no zero at all within the value
  EXPECT_EQ(std::string(key.ReadString("full", "def").Text()), "ABCD");
  EXPECT_EQ(std::string(key.ReadString("missing", "def").Text()), "def");
  EXPECT_EQ(std::string(key.ReadString("missing", nullptr).Text()), "");
}

TEST_F(RegistryKeyTest, ReadStringLimits) {
  RZ::CRegistryKey key;
  // The limit is 512 stored bytes: up to that size the text is read, with 511 characters at most,
  // and one byte more gives the default.
  std::string s511(511, 'x');
  key.WriteString("a", s511.c_str());  // 512 bytes with the terminator
  EXPECT_EQ(key.ReadString("a", "d").Length(), 511u);
  std::string b512(512, 'y');
  key.WriteBinary("b", b512.data(), 512);  // 512 bytes, no terminator: cut to 511
  EXPECT_EQ(key.ReadString("b", "d").Length(), 511u);
  std::string c513(513, 'z');
  key.WriteBinary("c", c513.data(), 513);
  EXPECT_EQ(std::string(key.ReadString("c", "d").Text()), "d");
  key.WriteString("s", CSmallString("Screen"));
  // Six letters and the terminator, which is stored too.
  EXPECT_EQ(key.GetValueSize("s"), 7u);
}

TEST_F(RegistryKeyTest, ReadBinaryZeroFillsAndCuts) {
  RZ::CRegistryKey key;
  const char16_t name[] = u"Cam";  // a UTF-16 capture-device name, as stored by the chooser
  key.WriteBinary("CAPTURE DEVICE NAME", name, 6);
  char16_t out[8];
  // Filling with a nonzero pattern makes the zero-fill visible. The 6 stored bytes hold no
  // terminator, so the comparison below relies on that fill.
  std::memset(out, 0xAB, sizeof out);
  key.ReadBinary("CAPTURE DEVICE NAME", out, sizeof out);
  EXPECT_EQ(std::u16string(out), u"Cam");
  EXPECT_EQ(out[7], 0);
  uint8_t small[2];
  // Two bytes are exactly the first UTF-16 unit, 'C' followed by 0.
  key.ReadBinary("CAPTURE DEVICE NAME", small, 2);
  EXPECT_EQ(small[0], 'C');
  EXPECT_EQ(small[1], 0);
  uint8_t none[3] = {1, 2, 3};
  key.ReadBinary("missing", none, 3);
  // There is no default for binary data; a missing value clears the whole buffer.
  EXPECT_EQ(none[0] | none[1] | none[2], 0);
}

TEST_F(RegistryKeyTest, KeysOnOnePathShareOneCopy) {
  RZ::CRegistryKey held;  // start-up holds one key for the whole run
  {
    RZ::CRegistryKey other;
    other.WriteDword("lang", 1);
  }
  // The first key was opened before the write and still sees it, so it does not work on a private
  // snapshot.
  EXPECT_EQ(held.ReadDword("lang", 0), 1u);
}

TEST(RegistryKeyClosed, WithoutASettingsFolderEverythingGivesDefaults) {
  // With none of these three variables set, no settings folder can be derived.
  qimtest::ScopedEnv a("QIM_CONFIG_HOME", nullptr);
  qimtest::ScopedEnv b("XDG_CONFIG_HOME", nullptr);
  qimtest::ScopedEnv c("HOME", nullptr);
  RZ::CRegistryKey key;
  EXPECT_FALSE(key.IsOpen());
  key.WriteDword("x", 5);
  // Gives the default 9 and not 5, so the write above left nothing behind.
  EXPECT_EQ(key.ReadDword("x", 9), 9u);
  EXPECT_EQ(std::string(key.ReadString("x", "d").Text()), "d");
  EXPECT_EQ(key.GetValueSize("x"), 0u);
  uint8_t buf[2] = {7, 7};
  key.ReadBinary("x", buf, 2);
  EXPECT_EQ(buf[0] | buf[1], 0);
}

}  // namespace
