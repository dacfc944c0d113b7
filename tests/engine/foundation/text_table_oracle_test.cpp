// The text tables against name hashes worked out independently of the engine (a separate script):
// the hash kept for each line, keys that share a first hash three ways, keys with bytes above
// 0x7F, and a table read from an archive.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "engine/foundation/name_hash.h"
#include "engine/foundation/pak_archive.h"
#include "engine/foundation/param_file.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/foundation/text/text_table.h"
#include "tests/fixtures/pak_writer.h"
#include "tests/support/scoped_chdir.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Utf16(const std::u16string& text) {
  std::string out;
  for (char16_t u : u"\uFEFF" + text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

std::u16string W(const CSmallWString& s) { return std::u16string(s.View()); }

class TextTableOracle : public ::testing::Test {
 protected:
  void SetUp() override {
    ClosePakFiles();
    ResetTextTable();
    RZ::CParamFile p;
    const std::string sys = "COUNT_LANGUAGE 2\nDEFAULT_LANGUAGE 1\nTEXT_NAME \"texts\"\n";
    p.SetText(sys.data(), sys.size());
    ApplySystemSettings(p);
  }
  void TearDown() override {
    ResetTextTable();
    ResetSystemSettings();
    ClosePakFiles();
  }
  qimtest::TempDir dir_;
  qimtest::ScopedEnv env_{"QIM_CONFIG_HOME", dir_.path().c_str()};
};

// "AZ", "BC" and "D5" share one HashName (0x631): 'D' * 23 + ('5' with bit 5 cleared, 0x15).
const std::u16string kTable =
    u"D5\tdee five\tdé cinq\r\n"
    u"AZ\tay zed\tà zède\r\n"
    u"BC\tbee see\tbé cé\r\n"
    u"ERR_NO_CAMERA\tNo camera\tPas de caméra\r\n"
    u"CAF\u00C9\tcoffee\tcafé\r\n";

TEST_F(TextTableOracle, LinesKeepTheScriptsHashesAndEachKeyFindsItsOwnLine) {
  dir_.WriteFile("Data/TextSystem/texts.txt", Utf16(kTable));
  qimtest::ScopedChdir cd(dir_.path());
  LoadTextTable();
  ASSERT_EQ(GetTextEntryCount(), 5);
  EXPECT_EQ(GetCurrentLanguage(), 1);  // the default language, no "lang" stored yet
  const uint32_t hashes[5] = {0x631u, 0x631u, 0x631u, 0x6f5d8539u, 0x000cfcb9u};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(GetTextEntry(i)->hash, hashes[i]) << i;
  EXPECT_EQ(W(GetText("AZ")), u"à zède");
  EXPECT_EQ(W(GetText("bc")), u"bé cé");
  EXPECT_EQ(W(GetText("d5")), u"dé cinq");
  EXPECT_EQ(W(GetText("err_no_camera")), u"Pas de caméra");
  EXPECT_EQ(W(GetText("CAF\xC9")), u"café");  // the key's 8-bit form: U+00C9 is the byte 0xC9
  // Keys of the same hash that no line holds are not served another line's text: "G\xF0" counts
  // 'G' * 23 + (0xF0 sign-extended, bit 5 cleared: -48).
  ASSERT_EQ(HashName("G\xF0"), 0x631u);
  EXPECT_EQ(W(GetText("G\xF0")), u"G\u00F0");
  EXPECT_TRUE(IsTextEmpty("G\xF0"));
  EXPECT_FALSE(IsTextEmpty("az"));
  SetLanguage(0);
  EXPECT_EQ(W(GetText("D5")), u"dee five");
  EXPECT_EQ(W(GetText("Err_No_Camera")), u"No camera");
}

TEST_F(TextTableOracle, ATableInsideAnArchiveIsFoundByItsPath) {
  qimtest::PakWriter w;
  w.Add("Data\\TextSystem\\texts.txt", Utf16(kTable));
  const std::string bytes = w.Build().bytes;
  ASSERT_TRUE(MountPakImage("text.pak", std::vector<uint8_t>(bytes.begin(), bytes.end())));
  qimtest::ScopedChdir cd(dir_.path());
  LoadTextTable();
  ASSERT_EQ(GetTextEntryCount(), 5);
  EXPECT_EQ(W(GetText("ERR_NO_CAMERA")), u"Pas de caméra");
}

}  // namespace
