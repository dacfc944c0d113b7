/*
 * Checks the conversion of texels between packed formats and 32-bit ARGB, and the two routines
 * that resize ARGB pictures. Block tests build DXT blocks with known end colours and indices,
 * decode them and compare single pixels. Encoder and writer tests read their own output back,
 * using values that the narrow formats can hold exactly. The expected numbers include the
 * rounding, so a change of rounding makes these tests fail.
 */
#include "platform/d3dx/pixel_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/d3dx/image_scale.h"
#include "tests/fixtures/dds_writer.h"

namespace {

using qim::d3dx::DecodeBlock;
using qim::d3dx::EncodeBlock;
using qim::d3dx::PixelFormat;

std::vector<uint32_t> Decode(PixelFormat f, const std::string& block) {
  // A block is 4 x 4 pixels, row by row, so index 5 is x 1, y 1. The string must hold a full
  // block: 8 bytes for DXT1, 16 for DXT3 and DXT5.
  std::vector<uint32_t> out(16);
  DecodeBlock(f, reinterpret_cast<const uint8_t*>(block.data()), out.data());
  return out;
}

TEST(BlockDecode, Dxt1FourColourBlock) {
  // Red (0xF800) and blue (0x001F); indices 0, 1, 2, 3 across each row.
  const auto px = Decode(PixelFormat::kDxt1, qimtest::Dxt1Block(0xF800, 0x001F, 0xE4E4E4E4));
  // Two bits per pixel, lowest first: 0xE4 is 11 10 01 00 in binary, read as 0, 1, 2, 3. The first
  // end colour is the larger number, which selects four opaque colours.
  EXPECT_EQ(px[0], 0xFFFF0000u);
  EXPECT_EQ(px[1], 0xFF0000FFu);
  EXPECT_EQ(px[2], 0xFFAA0055u);  // 2/3 red + 1/3 blue
  EXPECT_EQ(px[3], 0xFF5500AAu);
  EXPECT_EQ(px[15], 0xFF5500AAu);
}

TEST(BlockDecode, Dxt1ThreeColourBlockHasTransparentBlack) {
  // c0 <= c1: index 2 is the mean, index 3 transparent black.
  const auto px = Decode(PixelFormat::kDxt1, qimtest::Dxt1Block(0x001F, 0xF800, 0xE4E4E4E4));
  EXPECT_EQ(px[0], 0xFF0000FFu);
  EXPECT_EQ(px[1], 0xFFFF0000u);
  // The mean is cut, not rounded: (255 + 0) / 2 gives 127, or 0x7F.
  EXPECT_EQ(px[2], 0xFF7F007Fu);
  EXPECT_EQ(px[3], 0x00000000u);
}

TEST(BlockDecode, Dxt3ExplicitAlphaAndAlwaysFourColours) {
  // Alpha nibbles 0..15 for pixels 0..15; colour ends in the three-colour order still give four.
  const auto px = Decode(PixelFormat::kDxt3, qimtest::Dxt3Block(0xFEDCBA9876543210ull, 0x001F, 0xF800, 0xE4E4E4E4));
  EXPECT_EQ(px[0] >> 24, 0u);
  EXPECT_EQ(px[1] >> 24, 17u);
  EXPECT_EQ(px[15] >> 24, 255u);
  EXPECT_EQ(px[3] & 0xFFFFFF, 0xAA0055u);  // (c0 + 2 c1) / 3 with c1 red
}

TEST(BlockDecode, Dxt5InterpolatedAlpha) {
  // a0 = 255 > a1 = 0: eight values; pixel i takes index i % 8.
  uint64_t idx = 0;
  // Indices take three bits each, so pixel 15 starts at bit 45; without the 64-bit cast the shift
  // would run past the width of int.
  for (int i = 0; i < 16; ++i) idx |= uint64_t(i % 8) << (3 * i);
  auto px = Decode(PixelFormat::kDxt5, qimtest::Dxt5Block(255, 0, idx, 0xFFFF, 0xFFFF, 0));
  // The steps are sevenths and the result is cut: index 2 is 6 * 255 / 7 = 218, index 7 is 255 / 7
  // = 36.
  const uint32_t eight[8] = {255, 0, 218, 182, 145, 109, 72, 36};
  for (int i = 0; i < 16; ++i) EXPECT_EQ(px[i] >> 24, eight[i % 8]) << i;
  EXPECT_EQ(px[0] & 0xFFFFFF, 0xFFFFFFu);
  // a0 <= a1: six values, then 0 and 255.
  px = Decode(PixelFormat::kDxt5, qimtest::Dxt5Block(0, 100, idx, 0, 0, 0));
  const uint32_t six[8] = {0, 100, 20, 40, 60, 80, 0, 255};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(px[i] >> 24, six[i]) << i;
}

TEST(BlockEncode, RoundTripKeepsFlatAndTwoToneBlocks) {
  for (PixelFormat f : {PixelFormat::kDxt1, PixelFormat::kDxt3, PixelFormat::kDxt5}) {
    uint32_t in[16];
    for (int i = 0; i < 16; ++i) in[i] = (i % 2) ? 0xFFFF0000u : 0xFF0000FFu;
    uint8_t block[16];
    EncodeBlock(f, in, block);
    uint32_t out[16];
    DecodeBlock(f, block, out);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(out[i], in[i]) << int(f) << " " << i;
  }
  // DXT1 keeps punched-out pixels transparent.
  uint32_t in[16];
  // DXT1 can express transparency just through index 3 of the three-colour order, so the encoder
  // has to pick that order for this block.
  for (int i = 0; i < 16; ++i) in[i] = i < 8 ? 0x00000000u : 0xFF00FF00u;
  uint8_t block[8];
  EncodeBlock(PixelFormat::kDxt1, in, block);
  uint32_t out[16];
  DecodeBlock(PixelFormat::kDxt1, block, out);
  EXPECT_EQ(out[0], 0u);
  EXPECT_EQ(out[15], 0xFF00FF00u);
}

TEST(PixelFormats, ReadsPixelsAsTheFixtureWriterPacksThem) {
  const uint32_t colours[] = {0xFFFFFFFFu, 0x00000000u, 0x80FF0000u, 0xFF00FF00u, 0x7F0000FFu};
  const struct {
    qimtest::DdsKind kind;
    PixelFormat f;
    uint32_t unit;
  } cases[] = {
      {qimtest::DdsKind::kA8R8G8B8, PixelFormat::kA8R8G8B8, 4},
      {qimtest::DdsKind::kA8B8G8R8, PixelFormat::kA8B8G8R8, 4},
      {qimtest::DdsKind::kR8G8B8, PixelFormat::kR8G8B8, 3},
      {qimtest::DdsKind::kA1R5G5B5, PixelFormat::kA1R5G5B5, 2},
      {qimtest::DdsKind::kA4R4G4B4, PixelFormat::kA4R4G4B4, 2},
      {qimtest::DdsKind::kR5G6B5, PixelFormat::kR5G6B5, 2},
      {qimtest::DdsKind::kA8L8, PixelFormat::kA8L8, 2},
      {qimtest::DdsKind::kA8, PixelFormat::kA8, 1},
  };
  // Rows follow cases, columns follow colours. One alpha bit turns 0x80 into 0xFF and 0x7F into 0;
  // four bits round 0x80 to 8, read as 0x88, and 0x7F to 7, read as 0x77. Formats without alpha
  // read as opaque, A8 reads as black, and A8L8 takes its grey from red, so pure green and pure
  // blue come back black.
  const uint32_t expected[][5] = {
      {0xFFFFFFFFu, 0x00000000u, 0x80FF0000u, 0xFF00FF00u, 0x7F0000FFu},
      {0xFFFFFFFFu, 0x00000000u, 0x80FF0000u, 0xFF00FF00u, 0x7F0000FFu},
      {0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu},
      {0xFFFFFFFFu, 0x00000000u, 0xFFFF0000u, 0xFF00FF00u, 0x000000FFu},
      {0xFFFFFFFFu, 0x00000000u, 0x88FF0000u, 0xFF00FF00u, 0x770000FFu},
      {0xFFFFFFFFu, 0xFF000000u, 0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu},
      {0xFFFFFFFFu, 0x00000000u, 0x80FFFFFFu, 0xFF000000u, 0x7F000000u},
      {0xFF000000u, 0x00000000u, 0x80000000u, 0xFF000000u, 0x7F000000u},
  };
  for (size_t c = 0; c < std::size(cases); ++c) {
    const std::string bytes = qimtest::PackPixels(cases[c].kind, 5, 1, std::vector<uint32_t>(colours, colours + 5));
    for (int i = 0; i < 5; ++i)
      EXPECT_EQ(qim::d3dx::ReadArgb(cases[c].f, reinterpret_cast<const uint8_t*>(bytes.data()) + i * cases[c].unit),
                expected[c][i])
          << c << " " << i;
  }
}

TEST(PixelFormats, WriteThenReadKeepsRepresentableValues) {
  for (PixelFormat f : {PixelFormat::kA8R8G8B8, PixelFormat::kX8R8G8B8, PixelFormat::kR5G6B5, PixelFormat::kA1R5G5B5,
                        PixelFormat::kA4R4G4B4, PixelFormat::kL8, PixelFormat::kA8L8, PixelFormat::kA8}) {
    uint8_t buf[4] = {};
    const uint32_t white = 0xFFFFFFFFu;
    qim::d3dx::WriteArgb(f, white, buf);
    // A8 stores no colour and reads back black, so its colour bits are filled in before the
    // comparison.
    EXPECT_EQ(qim::d3dx::ReadArgb(f, buf) | (f == PixelFormat::kA8 ? 0x00FFFFFFu : 0), white) << int(f);
  }
}

TEST(BoxHalve, AveragesTwoByTwoAndHandlesThinLevels) {
  const std::vector<uint32_t> px = {0xFF000000, 0xFF0000FF, 0xFF000000, 0xFF000000,
                                    0xFF0000FF, 0xFF0000FF, 0xFF000000, 0xFF000000};
  auto half = qim::d3dx::BoxHalve(px.data(), 4, 2);
  ASSERT_EQ(half.size(), 2u);
  EXPECT_EQ(half[0], 0xFF0000BFu);  // (0 + 255 * 3 + 2) / 4 = 191
  EXPECT_EQ(half[1], 0xFF000000u);
  // With a width of 1 just two rows are averaged: (0x10 + 0x20) / 2 = 0x18. Alpha is 0 here, so
  // the result also shows that colour is not weighted by alpha.
  const std::vector<uint32_t> column = {0x00000010, 0x00000020, 0x00000030, 0x00000040};
  auto c = qim::d3dx::BoxHalve(column.data(), 1, 4);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[0], 0x18u);
  EXPECT_EQ(c[1], 0x38u);
}

TEST(ScaleArgb, SameSizeIsACopyAndConstantsStayConstant) {
  std::vector<uint32_t> src(6 * 4);
  for (size_t i = 0; i < src.size(); ++i) src[i] = 0x01010101u * uint32_t(i * 7);
  std::vector<uint32_t> dst(src.size());
  qim::d3dx::ScaleArgbTriangle(src.data(), 6, 4, dst.data(), 6, 4);
  EXPECT_EQ(dst, src);
  // Width shrinks while height grows. A flat picture stays flat just if the filter weights for
  // each output pixel add up to one after rounding.
  std::vector<uint32_t> flat(640 * 480, 0x80402010u), small(512 * 512);
  qim::d3dx::ScaleArgbTriangle(flat.data(), 640, 480, small.data(), 512, 512);
  for (uint32_t p : small) ASSERT_EQ(p, 0x80402010u);
}

}  // namespace
