/*
 * Builds DDS files in memory with the fixture writer, runs them through ParseDds and checks the
 * format, the table of levels or the error that comes back. A file is a header, sometimes altered
 * by the test, followed by level data in which each level has its own fill letter, so an offset
 * can be verified by looking at the byte it points to. The tests go from well-formed files to
 * block rounding, mip counts that promise too much, damaged headers and a numeric format code.
 */
#include "platform/d3dx/dds_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3dx/pixel_format.h"
#include "tests/fixtures/dds_writer.h"

namespace {

using qim::d3dx::DdsError;
using qim::d3dx::DdsImage;
using qim::d3dx::ParseDds;
using qim::d3dx::PixelFormat;
using qimtest::DdsKind;

// The pointer refers to the string's own storage, so the string must outlive the parse and stay
// unchanged; callers therefore keep the file in a named variable.
const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// Concatenates the data of all levels, largest first and without padding. Level 0 is filled with
// 'a', level 1 with 'b' and so on.
std::string Levels(DdsKind kind, uint32_t w, uint32_t h, uint32_t levels) {
  std::string data;
  for (uint32_t i = 0; i < levels; ++i) {
    // Each side halves per level and stops at 1: 12 x 5 gives 6 x 2, then 3 x 1. Without the
    // floor, a 6-high picture would have height 0 at level 3.
    const uint32_t lw = w >> i ? w >> i : 1, lh = h >> i ? h >> i : 1;
    data += std::string(qimtest::DdsLevelBytes(kind, lw, lh), char('a' + i));
  }
  return data;
}

TEST(DdsReader, RecognisesEveryFormatTheDataCanHold) {
  const struct {
    DdsKind kind;
    PixelFormat format;
  } cases[] = {
      {DdsKind::kDxt1, PixelFormat::kDxt1},
      {DdsKind::kDxt3, PixelFormat::kDxt3},
      {DdsKind::kDxt5, PixelFormat::kDxt5},
      {DdsKind::kA8R8G8B8, PixelFormat::kA8R8G8B8},
      {DdsKind::kX8R8G8B8, PixelFormat::kX8R8G8B8},
      {DdsKind::kR8G8B8, PixelFormat::kR8G8B8},
      {DdsKind::kA8B8G8R8, PixelFormat::kA8B8G8R8},
      {DdsKind::kR5G6B5, PixelFormat::kR5G6B5},
      {DdsKind::kX1R5G5B5, PixelFormat::kX1R5G5B5},
      {DdsKind::kA1R5G5B5, PixelFormat::kA1R5G5B5},
      {DdsKind::kA4R4G4B4, PixelFormat::kA4R4G4B4},
      {DdsKind::kX4R4G4B4, PixelFormat::kX4R4G4B4},
      {DdsKind::kL8, PixelFormat::kL8},
      {DdsKind::kA8L8, PixelFormat::kA8L8},
      {DdsKind::kA8, PixelFormat::kA8},
  };
  for (const auto& c : cases) {
    const std::string file = qimtest::SerializeDds(qimtest::MakeDdsHeader(c.kind, 12, 5, 3), Levels(c.kind, 12, 5, 3));
    DdsImage img;
    ASSERT_EQ(ParseDds(U8(file), file.size(), img), DdsError::kNone) << int(c.kind);
    EXPECT_EQ(img.format, c.format);
    EXPECT_EQ(img.width, 12u);
    EXPECT_EQ(img.height, 5u);
    ASSERT_EQ(img.levels.size(), 3u);
    EXPECT_EQ(img.levels[1].width, 6u);
    EXPECT_EQ(img.levels[1].height, 2u);
    EXPECT_EQ(img.levels[2].width, 3u);
    EXPECT_EQ(img.levels[2].height, 1u);
    // The data starts after 128 bytes of magic and header, and level 1 follows level 0 directly.
    EXPECT_EQ(img.levels[0].offset, 128u);
    EXPECT_EQ(img.levels[1].offset, 128u + qimtest::DdsLevelBytes(c.kind, 12, 5));
    // Finding the third letter proves that the sizes of both earlier levels were counted correctly
    // for this format.
    EXPECT_EQ(file[img.levels[2].offset], 'c');
  }
}

TEST(DdsReader, BlockLevelSizesRoundUpToWholeBlocks) {
  const std::string file =
      qimtest::SerializeDds(qimtest::MakeDdsHeader(DdsKind::kDxt5, 10, 6, 4), Levels(DdsKind::kDxt5, 10, 6, 4));
  DdsImage img;
  ASSERT_EQ(ParseDds(U8(file), file.size(), img), DdsError::kNone);
  ASSERT_EQ(img.levels.size(), 4u);
  // 10 x 6 pixels need 3 x 2 blocks of 4 x 4, at 16 bytes each: 96 bytes. Pitch and rows count in
  // blocks too, so a row is 48 bytes and there are 2 rows, not 6.
  EXPECT_EQ(img.levels[0].bytes, 3u * 2u * 16u);
  EXPECT_EQ(img.levels[0].pitch, 48u);
  EXPECT_EQ(img.levels[0].rows, 2u);
  EXPECT_EQ(img.levels[3].bytes, 16u);  // 1 x 1 still takes a whole block
}

TEST(DdsReader, MipCountIsClampedToTheChainAndToTheData) {
  // Declares 9 levels for a 4 x 2 picture (chain of 3) and holds only 2 complete ones.
  auto header = qimtest::MakeDdsHeader(DdsKind::kA8R8G8B8, 4, 2, 9);
  // The chain is 4 x 2, 2 x 1, 1 x 1. The last level needs 4 bytes but only the two of "xx" are
  // there, so it is dropped instead of failing the file.
  std::string data = Levels(DdsKind::kA8R8G8B8, 4, 2, 2) + "xx";
  const std::string file = qimtest::SerializeDds(header, data);
  DdsImage img;
  ASSERT_EQ(ParseDds(U8(file), file.size(), img), DdsError::kNone);
  EXPECT_EQ(img.levels.size(), 2u);
  // The header's own number is kept, so a caller can tell that levels were cut.
  EXPECT_EQ(img.declaredLevels, 9u);
  // A mip count of 0 means one level.
  header.mipMapCount = 0;
  // The same data now yields one level: bytes left over are no error, and reusing img does not
  // keep the earlier levels.
  const std::string one = qimtest::SerializeDds(header, data);
  ASSERT_EQ(ParseDds(U8(one), one.size(), img), DdsError::kNone);
  EXPECT_EQ(img.levels.size(), 1u);
}

TEST(DdsReader, BadFilesFailCleanly) {
  const std::string good =
      qimtest::SerializeDds(qimtest::MakeDdsHeader(DdsKind::kDxt1, 8, 8, 1), Levels(DdsKind::kDxt1, 8, 8, 1));
  // Changes one thing in an otherwise valid 8 x 8 header and keeps the matching data, so the
  // expected error can be put down to that change.
  auto with = [](auto change) {
    auto h = qimtest::MakeDdsHeader(DdsKind::kDxt1, 8, 8, 1);
    change(h);
    return qimtest::SerializeDds(h, Levels(DdsKind::kDxt1, 8, 8, 1));
  };
  const struct {
    const char* what;
    std::string file;
    DdsError error;
  } cases[] = {
      {"empty", "", DdsError::kTooShort},
      {"magic only", "DDS ", DdsError::kTooShort},
      {"19 bytes", good.substr(0, 19), DdsError::kTooShort},
      {"127 bytes", good.substr(0, 127), DdsError::kTooShort},
      {"header only", good.substr(0, 128), DdsError::kTruncated},
      {"one byte short", good.substr(0, good.size() - 1), DdsError::kTruncated},
      {"bad magic", with([](auto& h) { h.magic = 0x20534443; }), DdsError::kBadMagic},
      {"header size", with([](auto& h) { h.size = 128; }), DdsError::kBadHeaderSize},
      {"pixel format size", with([](auto& h) { h.pfSize = 0; }), DdsError::kBadPixelFormatSize},
      {"zero width", with([](auto& h) { h.width = 0; }), DdsError::kBadDimensions},
      {"zero height", with([](auto& h) { h.height = 0; }), DdsError::kBadDimensions},
      {"huge width", with([](auto& h) { h.width = 16385; }), DdsError::kBadDimensions},
      {"lying size", with([](auto& h) {
         // The product of these sides does not fit in 32 bits, so the sides have to be refused
         // before a data size is worked out from them.
         h.width = 0xFFFFFFFF;
         h.height = 0xFFFFFFFF;
       }),
       DdsError::kBadDimensions},
      {"big but short", with([](auto& h) {
         // 16384 is the largest side accepted, as 16385 is refused above. This header passes the
         // size check and fails only because the data is missing.
         h.width = 16384;
         h.height = 16384;
       }),
       DdsError::kTruncated},
      {"DX10", with([](auto& h) { h.fourCC = 0x30315844; }), DdsError::kUnsupportedFormat},
      {"DXT2", with([](auto& h) { h.fourCC = 0x32545844; }), DdsError::kUnsupportedFormat},
      {"no format flags", with([](auto& h) { h.pfFlags = 0; }), DdsError::kUnsupportedFormat},
      {"odd masks", with([](auto& h) {
         h.pfFlags = 0x40;
         h.rgbBitCount = 32;
         h.rMask = 0x3FF;
       }),
       DdsError::kUnsupportedFormat},
      {"cube map", with([](auto& h) { h.caps2 = 0x200 | 0xFC00; }), DdsError::kNotTwoDimensional},
      {"volume", with([](auto& h) {
         h.caps2 = 0x200000;
         h.flags |= 0x800000;
         h.depth = 4;
       }),
       DdsError::kNotTwoDimensional},
  };
  for (const auto& c : cases) {
    // A copy of exactly the bytes, so ASan sees any read past them.
    std::vector<uint8_t> bytes(c.file.begin(), c.file.end());
    // A new image per case, so the check below shows that a failed parse delivers no levels.
    DdsImage img;
    EXPECT_EQ(ParseDds(bytes.empty() ? nullptr : bytes.data(), bytes.size(), img), c.error) << c.what;
    EXPECT_TRUE(img.levels.empty()) << c.what;
  }
}

TEST(DdsReader, AcceptsAFormatNumberInTheFourCCField) {
  auto h = qimtest::MakeDdsHeader(DdsKind::kA8R8G8B8, 2, 2, 1);
  // Marks the fourCC field as valid but stores a plain D3DFORMAT number there: 21 is
  // D3DFMT_A8R8G8B8.
  h.pfFlags = 0x4;
  h.fourCC = 21;
  const std::string file = qimtest::SerializeDds(h, Levels(DdsKind::kA8R8G8B8, 2, 2, 1));
  DdsImage img;
  ASSERT_EQ(ParseDds(U8(file), file.size(), img), DdsError::kNone);
  EXPECT_EQ(img.format, PixelFormat::kA8R8G8B8);
}

}  // namespace
