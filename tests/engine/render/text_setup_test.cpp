// "FontSetup.txt" lines to records, and font-system start with its default-font rules, from a
// data folder in a temporary directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/foundation/param_file.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/render/text/font.h"
#include "engine/render/text/font_setup.h"
#include "engine/render/text/glyph_cache.h"
#include "engine/render/text/text_draw.h"
#include "engine/render/text/text_state.h"
#include "engine/render/text/text_style.h"
#include "engine/render/text/text_system.h"
#include "platform/fs/path.h"
#include "tests/fixtures/fnt_writer.h"
#include "tests/support/temp_dir.h"

namespace {

// Feeds set-up text straight to the parser, then starts the whole font system from files laid out
// in a temporary folder. The parser test runs over a table that pairs each text with the records
// it must give. In the fixture's tests the order matters: fonts, set-up text and system font are
// put in place before FontSystemStart, which picks the default fonts from them. What styles, items
// and the text queue then do is read from captured draws, and TearDown stops the system and resets
// the settings.
struct SetupCase {
  const char* what;
  std::string text;
  std::vector<RZ::FontSetup> entries;  // after clamping
  RZ::FontSetup global;
};

// Builds an expected record. The face is given in lower case because that is how the parser hands
// faces back, whatever the text used.
RZ::FontSetup Entry(const char* face, int big, int small, int w, int h) {
  RZ::FontSetup e;
  e.face = CSmallString(face);
  e.bigPages = big;
  e.smallPages = small;
  e.pageWidth = w;
  e.pageHeight = h;
  return e;
}

TEST(TextSetup, LinesBecomeRecords) {
  // Numbers left out keep their defaults, 0 pages and 128 x 128: "texture_dims 300" changes the
  // width alone. Page counts are held to 0..16 and sides to 128..512, so 1024 x 64 becomes 512 x
  // 128. A word without digits reads as 0 and "2x" as 2. In the long-line case "bigtextures"
  // starts at character 19 + 250 = 269, past the point where the line is cut; the remainder has no
  // default_font key and is dropped, so the count stays 0.
  const SetupCase cases[] = {
      {"one entry",
       "default_font \"Arial\" bigtextures 4 smalltextures 2 texture_dims 256 256\n",
       {Entry("arial", 4, 2, 256, 256)},
       Entry("", 0, 0, 128, 128)},
      {"global record and order kept",
       "GLOBAL bigtextures 3, smalltextures 1; texture_dims 512.512\r\n"
       "Default_Font \"Comic\" bold italic bigtextures 1\r\n"
       "default_font \"Tahoma\" smalltextures 16\r\n",
       {Entry("comic", 1, 0, 128, 128), Entry("tahoma", 0, 16, 128, 128)},
       Entry("", 3, 1, 512, 512)},
      {"clamps: 1024 x 64 pages, too many and negative counts",
       "default_font \"x\" texture_dims 1024 64 bigtextures 40 smalltextures -3\n",
       {Entry("x", 16, 0, 512, 128)},
       Entry("", 0, 0, 128, 128)},
      {"missing numbers at the end of a line",
       "default_font \"a\" texture_dims 300\ndefault_font \"b\" bigtextures\n",
       {Entry("a", 0, 0, 300, 128), Entry("b", 0, 0, 128, 128)},
       Entry("", 0, 0, 128, 128)},
      {"words that are not numbers",
       "default_font \"a\" bigtextures many smalltextures 2x\n",
       {Entry("a", 0, 2, 128, 128)},
       Entry("", 0, 0, 128, 128)},
      {"lines without both quotes or the key are ignored",
       "default_font \"open\n\ndefault_font noquotes\nsomething \"else\" bigtextures 5\n",
       {},
       Entry("", 0, 0, 128, 128)},
      {"byte-order mark and no final line end",
       "\xEF\xBB\xBF"
       "default_font \"bom\" bigtextures 2",
       {Entry("bom", 2, 0, 128, 128)},
       Entry("", 0, 0, 128, 128)},
      {"a long line goes on as the next line",
       "default_font \"long\"" + std::string(250, ' ') + "bigtextures 7\n",
       {Entry("long", 0, 0, 128, 128)},
       Entry("", 0, 0, 128, 128)},
  };
  for (const SetupCase& c : cases) {
    RZ::FontSetup global;
    std::vector<RZ::FontSetup> entries;
    RZ::ParseFontSetup(c.text.data(), c.text.size(), &global, &entries);
    // This has to stop the test on a mismatch, because the loop below uses the parsed count to
    // index the expected records.
    ASSERT_EQ(entries.size(), c.entries.size()) << c.what;
    for (size_t i = 0; i < entries.size(); ++i) {
      EXPECT_EQ(entries[i].face.View(), c.entries[i].face.View()) << c.what;
      EXPECT_EQ(entries[i].bigPages, c.entries[i].bigPages) << c.what;
      EXPECT_EQ(entries[i].smallPages, c.entries[i].smallPages) << c.what;
      EXPECT_EQ(entries[i].pageWidth, c.entries[i].pageWidth) << c.what;
      EXPECT_EQ(entries[i].pageHeight, c.entries[i].pageHeight) << c.what;
    }
    EXPECT_EQ(global.bigPages, c.global.bigPages) << c.what;
    EXPECT_EQ(global.smallPages, c.global.smallPages) << c.what;
    EXPECT_EQ(global.pageWidth, c.global.pageWidth) << c.what;
    EXPECT_EQ(global.pageHeight, c.global.pageHeight) << c.what;
  }
}

// Leading blanks and one sign are accepted and reading stops at the first character that is not a
// digit, so "  42abc" gives 42. Text that starts with no number gives 0, and so does a null
// pointer, which the C function does not allow.
TEST(TextSetup, ParseLongReadsLikeTheCLibrary) {
  EXPECT_EQ(RZ::ParseLong("  42abc"), 42);
  EXPECT_EQ(RZ::ParseLong("-7"), -7);
  EXPECT_EQ(RZ::ParseLong("+3\r"), 3);
  EXPECT_EQ(RZ::ParseLong("x1"), 0);
  EXPECT_EQ(RZ::ParseLong(""), 0);
  EXPECT_EQ(RZ::ParseLong(nullptr), 0);
  // Twenty digits do not fit in 32 bits; the result stays at the largest value, 2147483647, and
  // does not wrap.
  EXPECT_EQ(RZ::ParseLong("99999999999999999999"), INT32_MAX);
}

class FontSystem : public ::testing::Test {
 protected:
  // Does not start the font system: each test first writes its own files, then calls
  // FontSystemStart.
  void SetUp() override {
    ASSERT_NE(getcwd(old_, sizeof old_), nullptr);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    qim::fs::ClearFolderCache();
    RZ::SetTextDrawCapture(true);
    RZ::ClearCapturedTextDraws();
  }
  void TearDown() override {
    // Runs even when the test has already stopped the system, which is harmless since a second
    // stop does nothing. The settings are reset because UseSystemFont changes them for the whole
    // process.
    FontSystemStop();
    ResetSystemSettings();
    RZ::SetTextDrawCapture(false);
    RZ::ClearCapturedTextDraws();
    ASSERT_EQ(chdir(old_), 0);
    qim::fs::ClearFolderCache();
  }
  // Writes a two-glyph font whose glyphs are as tall as the font's size. The file name is the face
  // name by which the set-up text or the settings find it.
  void WriteFont(const char* name, int size = 20) {
    qimtest::FntFont f;
    f.size = size;
    f.glyphs = {qimtest::SolidGlyph(u'?', 4, size, 9), qimtest::SolidGlyph(u'W', 10, size, 200)};
    dir_.WriteFile(std::string("Data/Fonts/") + name + ".fnt", SerializeFnt(f));
  }
  void WriteSetup(const std::string& text) { dir_.WriteFile("Data/Fonts/FontSetup.txt", text); }
  // Passes the name through a parsed parameter text, as settings are applied. It has to be called
  // before FontSystemStart to have a say in the default font.
  void UseSystemFont(const char* name) {
    RZ::CParamFile p;
    const std::string text = std::string("FONT_NAME \"") + name + "\"\n";
    p.SetText(text.data(), text.size());
    ApplySystemSettings(p);
  }

  qimtest::TempDir dir_;
  char old_[4096];
};

TEST_F(FontSystem, TheFirstEntryThatLoadsIsTheDefaultFont) {
  WriteFont("second");
  WriteFont("third");
  WriteSetup(
      "global bigtextures 1 smalltextures 1\n"
      "default_font \"missing\" bigtextures 2\n"
      "default_font \"Second\" bigtextures 2 smalltextures 1 texture_dims 256 128\n"
      "default_font \"third\"\n");
  FontSystemStart(800, 600);
  ASSERT_NE(RZ::CFontSys::DefaultFont(), nullptr);
  EXPECT_EQ(RZ::CFontSys::DefaultFont()->Name().View(), "second");
  ASSERT_NE(RZ::CFontSys::SecondDefaultFont(), nullptr);
  EXPECT_EQ(RZ::CFontSys::SecondDefaultFont()->Name().View(), "third");
  // The entry's own page sets.
  EXPECT_TRUE(RZ::CFontSys::DefaultFont()->HasOwnPageSets());
  // The limit of 2 and the 256 x 128 pages come from the font's own entry, while the shared set
  // checked below keeps the limit of 1 from the global line.
  EXPECT_EQ(RZ::CFontSys::DefaultFont()->PageSet(RZ::kBigGlyph)->pageLimit, 2);
  EXPECT_EQ(RZ::CFontSys::DefaultFont()->PageSet(RZ::kBigGlyph)->width, 256);
  EXPECT_EQ(RZ::CFontSys::DefaultFont()->PageSet(RZ::kSmallGlyph)->height, 128);
  EXPECT_EQ(RZ::CFontSys::SharedPageSet(RZ::kBigGlyph)->pageLimit, 1);
  // The clip rectangle covers the screen; the default style is 18 points of "default", which is
  // missing, so the default font.
  EXPECT_TRUE(RZ::GetTextClipRect() == CRect(0, 0, 800, 600));
  ASSERT_NE(RZ::GetDefaultTextStyle(), nullptr);
  EXPECT_EQ(RZ::GetDefaultTextStyle()->font, RZ::CFontSys::DefaultFont());
  EXPECT_FLOAT_EQ(RZ::GetDefaultTextStyle()->pixelSize, 24.0f);
  // Items made now use the default style.
  const std::u16string text = u"W";
  RZ::CTextItem item(text.c_str());
  RZ::DrawTextItem(item);
  EXPECT_EQ(RZ::CapturedTextDraws().size(), 1u);
}

// With no set-up file the font named in the settings is loaded and fills both default places. It
// gets two big pages and 256-wide pages although no text asks for them.
TEST_F(FontSystem, WithoutASetupTheSystemFontHasPagesOfItsOwn) {
  WriteFont("sysfont");
  UseSystemFont("sysfont");
  FontSystemStart(640, 480);
  RZ::CFont* def = RZ::CFontSys::DefaultFont();
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(def->Name().View(), "sysfont");
  EXPECT_EQ(RZ::CFontSys::SecondDefaultFont(), def);
  EXPECT_EQ(def->PageSet(RZ::kBigGlyph)->pageLimit, 2);
  EXPECT_EQ(def->PageSet(RZ::kSmallGlyph)->width, 256);
  // The shared sets have no pages: fonts that use them draw nothing.
  EXPECT_EQ(RZ::CFontSys::SharedPageSet(RZ::kBigGlyph)->pageLimit, 0);
  EXPECT_EQ(RZ::CFontSys::SharedPageSet(RZ::kBigGlyph)->width, 128);
}

TEST_F(FontSystem, WhenNoFontLoadsStylesDrawNothing) {
  WriteSetup("default_font \"gone\"\n");
  UseSystemFont("alsogone");
  FontSystemStart(640, 480);
  EXPECT_EQ(RZ::CFontSys::DefaultFont(), nullptr);
  EXPECT_EQ(RZ::CFontSys::SecondDefaultFont(), nullptr);
  // Size -1 takes the font's line height; with no font to ask, the pixel size is 0.
  RZ::CTextStyle style("anything", -1, 0, 1);
  EXPECT_EQ(style.font, nullptr);
  EXPECT_FLOAT_EQ(style.pixelSize, 0.0f);
  const std::u16string text = u"W";
  RZ::CTextItem item(text.c_str());
  item.style = &style;
  RZ::DrawTextItem(item);
  // The default style must draw nothing either after a start that found no font.
  item.style = RZ::GetDefaultTextStyle();
  RZ::DrawTextItem(item);
  EXPECT_TRUE(RZ::CapturedTextDraws().empty());
}

TEST_F(FontSystem, StopFreesEverythingAndFlushEmptiesTheQueue) {
  WriteFont("default");
  WriteSetup("default_font \"default\"\n");
  FontSystemStart(640, 480);
  ASSERT_TRUE(FontSystemStarted());
  const std::u16string text = u"WW";
  RZ::CTextItem item(text.c_str());
  // Queuing draws nothing by itself; the item waits for FlushText. Both glyphs of "WW" then come
  // out as one captured draw.
  QueueTextItem(item);
  FlushText(0);
  EXPECT_EQ(RZ::CapturedTextDraws().size(), 1u);
  FlushText(0);
  // Still one draw in all: the first flush emptied the queue, so the second had nothing to add.
  EXPECT_EQ(RZ::CapturedTextDraws().size(), 1u);
  FontSystemStop();
  EXPECT_FALSE(FontSystemStarted());
  EXPECT_EQ(RZ::GetDefaultTextStyle(), nullptr);
  EXPECT_EQ(RZ::CFontSys::FontCount(), 0);
  EXPECT_EQ(RZ::CFontSys::DefaultFont(), nullptr);
  FontSystemStop();  // a second stop does nothing
  // Started again, the fonts come back.
  FontSystemStart(640, 480);
  // Exactly one font shows that the stop left nothing behind that the new start would add to.
  EXPECT_EQ(RZ::CFontSys::FontCount(), 1);
}

}  // namespace
