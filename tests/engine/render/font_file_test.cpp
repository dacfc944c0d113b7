// The ".fnt" reader: header and table fields, sorting, every size and count checked against the
// file, glyph pixels of raw and run-length glyphs, and fonts rendered from a TrueType face.
#include <gtest/gtest.h>
#include <cstring>
#include <unistd.h>

#include <string>
#include <vector>

#include "engine/render/text/font_file.h"
#include "platform/fs/path.h"
#include "tests/fixtures/fnt_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using qimtest::FntFont;
using qimtest::FntGlyph;
using qimtest::SolidGlyph;

// Callers pass temporaries and read glyph pixels after the string is gone, so these tests count on
// a reader that does not go back to the caller's bytes once it has loaded.
bool LoadBytes(RZ::CFontFile& f, const std::string& bytes) {
  return f.LoadFromMemory(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// Codes 0x20, 0x3F and 0x41 are already ascending, so a glyph's position here is also its index
// after loading. Tests that override a record rely on it: 0 is the space, 1 is '?', 2 is 'A'. Raw
// glyphs take width times size bytes: 2 * 4 = 8 for 'A', 3 * 4 = 12 for '?' and none for the
// space.
FntFont ThreeGlyphRaw() {
  FntFont font;
  font.mode = 1;
  font.size = 4;
  font.face = u"Raw Face";
  FntGlyph a = SolidGlyph(u'A', 2, 4, 0);
  a.pixels = {0, 255, 16, 32, 48, 64, 80, 96};  // 2 wide, 4 rows
  font.glyphs = {SolidGlyph(u' ', 0, 4, 0, 0.0f, 3.0f), SolidGlyph(u'?', 3, 4, 200), a};
  return font;
}

TEST(FontFile, ReadsHeaderTableAndSpaceMetrics) {
  FntFont font = ThreeGlyphRaw();
  // Glyph data sits at base plus record offset, so a base other than 0 lets the pixel check below
  // cover that sum.
  font.baseOffset = 100;
  RZ::CFontFile f;
  ASSERT_TRUE(LoadBytes(f, SerializeFnt(font)));
  EXPECT_TRUE(f.IsRaw());
  EXPECT_EQ(f.Size(), 4);
  EXPECT_EQ(f.LineHeight(), 4);
  EXPECT_EQ(std::u16string(f.FaceName().Text()), u"Raw Face");
  EXPECT_EQ(f.GlyphCount(), 3);
  EXPECT_TRUE(f.HasSpace());
  EXPECT_FLOAT_EQ(f.SpaceAdvance(), 3.0f);
  EXPECT_EQ(f.FindGlyph(u'A'), 2);
  EXPECT_EQ(f.FindGlyph(u'B'), -1);
  std::vector<uint8_t> px;
  ASSERT_TRUE(f.ReadGlyphPixels(f.FindGlyph(u'A'), px));
  EXPECT_EQ(px, (std::vector<uint8_t>{0, 255, 16, 32, 48, 64, 80, 96}));
}

TEST(FontFile, RunLengthFontHasHalfLineHeightAndDecodesBits) {
  FntFont font;
  font.mode = 0;
  font.size = 40;
  std::vector<uint8_t> bits(30 * 40, 0);
  // Pixel 0 is lit while run data starts with a dark run, so the encoded glyph has to open with a
  // run of length 0.
  for (size_t i = 0; i < bits.size(); i += 3) bits[i] = 1;
  FntGlyph g = SolidGlyph(u'W', 30, 40, 0);
  g.pixels = bits;
  font.glyphs = {g};
  RZ::CFontFile f;
  ASSERT_TRUE(LoadBytes(f, SerializeFnt(font)));
  EXPECT_FALSE(f.IsRaw());
  EXPECT_EQ(f.LineHeight(), 20);
  EXPECT_FALSE(f.HasSpace());
  std::vector<uint8_t> px;
  ASSERT_TRUE(f.ReadGlyphPixels(0, px));
  // Run-length pixels come back as 0 or 1, unlike raw ones, which keep their 8-bit values.
  EXPECT_EQ(px, bits);
}

// The search by code needs ascending codes, so loading has to reorder the table. Records must move
// whole: the widths 3 and 2 show that both codes kept their own data.
TEST(FontFile, UnsortedTableIsSortedForTheSearch) {
  FntFont font = ThreeGlyphRaw();
  std::swap(font.glyphs[0], font.glyphs[2]);  // 'A', '?', ' '
  RZ::CFontFile f;
  ASSERT_TRUE(LoadBytes(f, SerializeFnt(font)));
  ASSERT_GE(f.FindGlyph(u' '), 0);
  ASSERT_GE(f.FindGlyph(u'?'), 0);
  EXPECT_EQ(f.Glyph(f.FindGlyph(u'?')).width, 3);
  EXPECT_EQ(f.Glyph(f.FindGlyph(u'A')).width, 2);
}

TEST(FontFile, FaceNameStopsAtTheFieldEnd) {
  FntFont font = ThreeGlyphRaw();
  font.face = std::u16string(200, u'x');  // the writer keeps 127 units and a zero
  RZ::CFontFile f;
  ASSERT_TRUE(LoadBytes(f, SerializeFnt(font)));
  EXPECT_EQ(f.FaceName().Length(), 127u);
  // All 128 units used: no terminator in the field.
  std::string bytes = SerializeFnt(font);
  // Unit 127 of the name lies at 20 + 2 * 127 = 274, so this replaces the low byte of the
  // terminator. The glyph count follows at 276; a reader that searched on for a zero would take
  // the 3 stored there for a 129th unit.
  bytes[20 + 254] = 'y';
  ASSERT_TRUE(LoadBytes(f, bytes));
  EXPECT_EQ(f.FaceName().Length(), 128u);
}

// The makers are lambdas without captures, which convert to plain function pointers; a file is
// built when its case runs.
struct BadHeader {
  const char* what;
  std::string (*make)();
};

TEST(FontFile, DamagedHeadersAndTablesAreRefused) {
  // A case spoils one thing in a file that otherwise loads, so the refusal can be put down to that
  // field.
  const BadHeader cases[] = {
      {"short header", [] { return SerializeFnt(ThreeGlyphRaw()).substr(0, 279); }},
      {"glyph count overflow",
       [] {
         FntFont f = ThreeGlyphRaw();
         f.countOverride = 0xFFFFFFFFu;
         return SerializeFnt(f);
       }},
      {"count times 28 wraps in 32 bits",
       [] {
         FntFont f = ThreeGlyphRaw();
         // A product cut to 32 bits would come out tiny and seem to fit the file, so the table
         // size has to be computed in a wider type before it is compared.
         f.countOverride = 0x24924925u;  // * 28 = 4 (mod 2^32)
         return SerializeFnt(f);
       }},
      {"table past the end",
       [] {
         FntFont f = ThreeGlyphRaw();
         // One record more than the font has. The glyphs bring just 0 + 12 + 8 = 20 bytes of
         // pixels, less than a 28-byte record, so the fourth does not fit even with pixels behind
         // the table.
         f.countOverride = 4;
         return SerializeFnt(f);
       }},
      {"table offset past the end",
       [] {
         FntFont f = ThreeGlyphRaw();
         // Three records take 84 bytes, and 0xFFFFFFF0 + 84 wraps to 68 in 32 bits, which would
         // look like a valid table end.
         f.tableOffsetOverride = 0xFFFFFFF0u;
         return SerializeFnt(f);
       }},
      {"size 0",
       [] {
         FntFont f = ThreeGlyphRaw();
         f.sizeOverride = 0;
         return SerializeFnt(f);
       }},
      {"negative size",
       [] {
         FntFont f = ThreeGlyphRaw();
         f.sizeOverride = -4;
         return SerializeFnt(f);
       }},
      {"huge size",
       [] {
         FntFont f = ThreeGlyphRaw();
         // The size is also the row count, and a pixel buffer takes width times size bytes, so an
         // upper limit keeps one header field from demanding huge buffers.
         f.sizeOverride = 100000;
         return SerializeFnt(f);
       }},
  };
  for (const BadHeader& c : cases) {
    RZ::CFontFile f;
    EXPECT_FALSE(LoadBytes(f, c.make())) << c.what;
    EXPECT_FALSE(f.IsLoaded()) << c.what;
  }
}

// Loading succeeds although glyph data lies outside the file: those ranges are checked when a
// glyph is read, so one bad glyph does not cost the whole font.
TEST(FontFile, GlyphDataOutsideTheFileReadsAsFailure) {
  FntFont font = ThreeGlyphRaw();
  // With the base below the sum is 0x80000000 + 0xFFFFFFFF = 0x17FFFFFFF, which needs 33 bits.
  font.glyphs[2].offsetOverride = 0xFFFFFFFFu;  // base + offset beyond any file
  font.glyphs[1].lengthOverride = 0x7FFFFFFFu;
  font.baseOffset = 0x80000000u;
  font.glyphs[0].offsetOverride = 0x80000000u;  // wraps to 0 in 32 bits, not in 64
  RZ::CFontFile f;
  ASSERT_TRUE(LoadBytes(f, SerializeFnt(font)));
  std::vector<uint8_t> px;
  EXPECT_FALSE(f.ReadGlyphPixels(f.FindGlyph(u'A'), px));
  // A failed read still sizes the buffer to 2 * 4 = 8 pixels and zeroes it, so the caller is left
  // with a blank glyph.
  EXPECT_EQ(px, std::vector<uint8_t>(8, 0));
  EXPECT_FALSE(f.ReadGlyphPixels(f.FindGlyph(u'?'), px));
  // -1 is what FindGlyph returns for a code the font lacks, so its result can be passed on
  // unchecked; 3 is one past the last index.
  EXPECT_FALSE(f.ReadGlyphPixels(-1, px));
  EXPECT_FALSE(f.ReadGlyphPixels(3, px));
}

TEST(FontFile, ShortRawDataLeavesZeroes) {
  FntFont font = ThreeGlyphRaw();
  // Two bytes for a glyph of twelve pixels. Unlike a range outside the file, data that is merely
  // short counts as a successful read.
  font.glyphs[1].data = std::string("\x10\x20", 2);
  RZ::CFontFile f;
  ASSERT_TRUE(LoadBytes(f, SerializeFnt(font)));
  std::vector<uint8_t> px;
  ASSERT_TRUE(f.ReadGlyphPixels(f.FindGlyph(u'?'), px));
  EXPECT_EQ(px, (std::vector<uint8_t>{0x10, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

// Runs alternate dark and lit, dark first. A byte below 255 is a length; 255 announces a length in
// the next two bytes, low byte first. So {0, 255, 3, 0, 1, 9} gives no dark pixels, 3 lit, 1 dark
// and 9 lit cut to the 2 that are left: 1 1 1 0 1 1.
TEST(FontFile, RunDecodingStopsAtThePixelsAndAtCutEscapes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> runs;
    std::vector<uint8_t> pixels;  // 6 pixels
  };
  const Case cases[] = {
      {"plain", {1, 2, 3}, {0, 1, 1, 0, 0, 0}},
      {"runs past the end", {2, 200, 250}, {0, 0, 1, 1, 1, 1}},
      {"escape with 16-bit length", {0, 255, 3, 0, 1, 9}, {1, 1, 1, 0, 1, 1}},
      {"escape without its bytes", {1, 2, 255, 3}, {0, 1, 1, 0, 0, 0}},
      {"huge escape", {255, 0xFF, 0xFF, 255, 0xFF, 0xFF}, {0, 0, 0, 0, 0, 0}},
      {"empty", {}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> out(6, 0);
    // The output starts zeroed, so pixels after a cut escape stay dark. In the empty case data()
    // may be null with length 0, which the decoder has to accept.
    RZ::DecodeGlyphRuns(c.runs.data(), c.runs.size(), out.data(), out.size());
    EXPECT_EQ(out, c.pixels) << c.what;
  }
}

TEST(FontFile, WriterRunsRoundTripLongRuns) {
  std::vector<uint8_t> bits(70000, 0);
  // The 300 dark pixels in front need the escape. The lit run of 66000 - 300 = 65700 exceeds the
  // 65535 a 16-bit length can hold, so it has to be split with an empty dark run between the
  // parts, such as 65535, 0, 165.
  for (size_t i = 300; i < 66000; ++i) bits[i] = 1;
  std::string runs = qimtest::EncodeRuns(bits);
  std::vector<uint8_t> out(bits.size(), 0);
  RZ::DecodeGlyphRuns(reinterpret_cast<const uint8_t*>(runs.data()), runs.size(), out.data(), out.size());
  EXPECT_EQ(out, bits);
}

TEST(FontFile, LoadsFromDiskAndKeepsTheFileOpen) {
  qimtest::TempDir dir;
  const std::string path = dir.WriteFile("Data/Fonts/Arial.FNT", SerializeFnt(ThreeGlyphRaw()));
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  // Cleared after the change of directory so that no lookup is answered from folders seen under
  // the old one, and again at the end for the tests that follow.
  qim::fs::ClearFolderCache();
  RZ::CFontFile f;
  // The name is relative and differs from the one on disk in its slashes and letter case; the load
  // has to bridge both.
  EXPECT_TRUE(f.Load("Data\\Fonts\\arial.fnt"));
  EXPECT_FALSE(RZ::CFontFile().Load("Data\\Fonts\\missing.fnt"));
  // The glyphs are read when needed, from the file kept open.
  ASSERT_EQ(unlink(path.c_str()), 0);
  // Unlinking takes away the name, but on POSIX systems the data stays readable through a
  // descriptor that is still open.
  std::vector<uint8_t> px;
  EXPECT_TRUE(f.ReadGlyphPixels(f.FindGlyph(u'?'), px));
  EXPECT_EQ(px, std::vector<uint8_t>(12, 200));
  ASSERT_EQ(chdir(old), 0);
  qim::fs::ClearFolderCache();
}

TEST(FontFile, TrueTypeGlyphsRenderThroughTheWriter) {
  const std::string ttf = qimtest::DejaVuSansPath();
  if (ttf.empty()) GTEST_SKIP() << "DejaVu Sans is not installed";
  for (bool raw : {true, false}) {
    FntFont font;
    ASSERT_TRUE(qimtest::RenderTrueTypeFont(ttf, 16, raw, u"A l?", &font));
    RZ::CFontFile f;
    ASSERT_TRUE(LoadBytes(f, SerializeFnt(font)));
    EXPECT_EQ(f.LineHeight(), 16);
    ASSERT_GE(f.FindGlyph(u'A'), 0);
    ASSERT_TRUE(f.HasSpace());
    // Both modes report a line height of 16, so the run-length font is stored at size 32. Its
    // advances are doubled too, hence a limit of 4 instead of 2.
    EXPECT_GT(f.SpaceAdvance(), 2.0f * (raw ? 1 : 2));
    std::vector<uint8_t> px;
    ASSERT_TRUE(f.ReadGlyphPixels(f.FindGlyph(u'l'), px));
    size_t lit = 0;
    // Counting nonzero values suits both raw shades and the 0 or 1 of run-length glyphs.
    for (uint8_t v : px) lit += v != 0;
    // An "l" is a tall stroke: many pixels lit, and not all of them.
    EXPECT_GT(lit, px.size() / 10);
    EXPECT_LT(lit, px.size());
  }
}

// Font files read from bytes laid out by hand (not through the fixture writer).
void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  // Low byte first, whatever the machine's byte order; bits of v above the sixteenth are dropped.
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutF(std::vector<uint8_t>& b, size_t at, float f) {
  uint32_t v;
  // Copies the bit pattern. A cast would convert the value instead and turn 0.5 into 0.
  std::memcpy(&v, &f, 4);
  Put32(b, at, v);
}

// A record on disk has 28 bytes; the four at offset 4 have no member here because HandMadeFile
// fills them itself.
struct Rec {
  uint16_t code, width;
  float a, b, c;
  uint32_t offset, length;
};

// A file with its table at 300 (a gap after the header), base offset 1000 and the records as given.
std::vector<uint8_t> HandMadeFile(uint32_t mode, int32_t size, const std::u16string& face, const std::vector<Rec>& recs,
                                  size_t fileSize) {
  // The zero fill also supplies the terminator of the face name. Writes are not bounds-checked:
  // fileSize must cover 300 + 28 * recs.size(), and a face of more than 128 units would run into
  // the count at 276.
  std::vector<uint8_t> b(fileSize, 0);
  Put32(b, 0, 0xDEADBEEF);
  Put32(b, 4, 300);
  Put32(b, 8, 1000);
  Put32(b, 12, mode);
  Put32(b, 16, static_cast<uint32_t>(size));
  for (size_t i = 0; i < face.size(); ++i) Put16(b, 20 + 2 * i, face[i]);
  Put32(b, 276, static_cast<uint32_t>(recs.size()));
  for (size_t i = 0; i < recs.size(); ++i) {
    const size_t r = 300 + 28 * i;
    Put16(b, r, recs[i].code);
    Put16(b, r + 2, recs[i].width);
    Put32(b, r + 4, 0xFFFFFFFF);
    PutF(b, r + 8, recs[i].a);
    PutF(b, r + 12, recs[i].b);
    PutF(b, r + 16, recs[i].c);
    Put32(b, r + 20, recs[i].offset);
    Put32(b, r + 24, recs[i].length);
  }
  return b;
}

TEST(FontFile, EveryHeaderAndRecordFieldIsReadFromItsOwnOffset) {
  const std::vector<Rec> recs = {
      {66, 7, 0.5f, 7.0f, 1.25f, 40, 12}, {32, 0, 0.0f, 0.0f, 9.0f, 0, 0}, {65, 9, -1.0f, 9.0f, 2.0f, 10, 30}};
  const std::vector<uint8_t> bytes = HandMadeFile(0, 40, u"Face", recs, 1200);
  RZ::CFontFile f;
  ASSERT_TRUE(f.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_EQ(f.Mode(), 0u);
  EXPECT_FALSE(f.IsRaw());
  EXPECT_EQ(f.Size(), 40);
  EXPECT_EQ(f.LineHeight(), 20);  // run-length glyphs are stored at twice the drawn size
  const CSmallWString& name = f.FaceName();
  ASSERT_EQ(name.Length(), 4u);
  EXPECT_EQ(name[0], u'F');
  EXPECT_EQ(name[3], u'e');
  ASSERT_EQ(f.GlyphCount(), 3);
  // The table comes out sorted by code.
  struct Want {
    uint16_t code, width;
    float a, b, c;
    // Holds the sum of base and record offset, such as 1000 + 40 = 1040 for code 66, in 64 bits so
    // that two 32-bit values cannot wrap.
    uint64_t offset;
    uint32_t length;
  };
  const Want want[] = {
      {32, 0, 0.0f, 0.0f, 9.0f, 1000, 0}, {65, 9, -1.0f, 9.0f, 2.0f, 1010, 30}, {66, 7, 0.5f, 7.0f, 1.25f, 1040, 12}};
  for (int i = 0; i < 3; ++i) {
    const RZ::CGlyphRecord& g = f.Glyph(i);
    SCOPED_TRACE(i);
    EXPECT_EQ(g.code, want[i].code);
    EXPECT_EQ(g.width, want[i].width);
    EXPECT_FLOAT_EQ(g.a, want[i].a);
    EXPECT_FLOAT_EQ(g.b, want[i].b);
    EXPECT_FLOAT_EQ(g.c, want[i].c);
    EXPECT_EQ(g.offset, want[i].offset);
    EXPECT_EQ(g.length, want[i].length);
  }
  EXPECT_EQ(f.FindGlyph(65), 1);
  EXPECT_EQ(f.FindGlyph(67), -1);
  EXPECT_TRUE(f.HasSpace());
  EXPECT_FLOAT_EQ(f.SpaceAdvance(), 9.0f);
}

TEST(FontFile, ModeOneIsRawWithTheFullLineHeight) {
  // Raw data is one byte per pixel: 3 wide by 17 rows makes 51 bytes, at 1000 to 1050 of the 1100.
  const std::vector<uint8_t> bytes = HandMadeFile(1, 17, u"R", {{65, 3, 0, 3, 0, 0, 51}}, 1100);
  RZ::CFontFile f;
  ASSERT_TRUE(f.LoadFromMemory(bytes.data(), bytes.size()));
  EXPECT_TRUE(f.IsRaw());
  EXPECT_EQ(f.LineHeight(), 17);
  EXPECT_FALSE(f.HasSpace());
  // Any mode other than 1 is run-length.
  const std::vector<uint8_t> two = HandMadeFile(2, 17, u"R", {{65, 3, 0, 3, 0, 0, 5}}, 1100);
  // Loading again into the same object replaces the first font. The halved line height rounds
  // down: 17 / 2 = 8.
  ASSERT_TRUE(f.LoadFromMemory(two.data(), two.size()));
  EXPECT_FALSE(f.IsRaw());
  EXPECT_EQ(f.LineHeight(), 8);
}

}  // namespace
