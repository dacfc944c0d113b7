// The pictures whose pixels the game relies on, decoded with the engine's own DDS reader and block
// decoder: the key fill mask, the CleanScreen mask, the explosion strip, Asteroid's zones against
// their masks; and the block encoder of the writers, checked against that decoder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/d3dx/dds_reader.h"
#include "platform/d3dx/pixel_format.h"
#include "platform/fs/path.h"
#include "tests/fixtures/dxt_encoder.h"

namespace {

using qim::d3dx::PixelFormat;

// The first level of a DDS file of the sample folder as ARGB pixels; empty when it cannot be read.
std::vector<uint32_t> DecodeFirstLevel(const std::string& relative, uint32_t* width, uint32_t* height) {
  // The sizes are written only once the header has parsed, so callers start them at 0 and check
  // for an empty result before using them.
  std::vector<uint32_t> out;
  const std::string path = std::string(QIM_SAMPLE_DATA_DIR) + "/Data/Textures/" + relative;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return out;
  std::vector<uint8_t> bytes;
  uint8_t buffer[65536];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes.insert(bytes.end(), buffer, buffer + n);
  std::fclose(f);
  qim::d3dx::DdsImage image;
  if (qim::d3dx::ParseDds(bytes.data(), bytes.size(), image) != qim::d3dx::DdsError::kNone) return out;
  const qim::d3dx::DdsLevel& level = image.levels[0];
  *width = level.width;
  *height = level.height;
  out.assign(static_cast<size_t>(level.width) * level.height, 0);
  const uint8_t* data = bytes.data() + level.offset;
  if (qim::d3dx::IsBlockCompressed(image.format)) {
    // A 4 by 4 block takes 8 bytes in DXT1 and 16 in the other block formats.
    const size_t blockBytes = image.format == PixelFormat::kDxt1 ? 8 : 16;
    // Rounding up keeps partial blocks at the right and bottom edges. A level 6 pixels wide has (6
    // + 3) / 4 = 2 blocks a row; the second covers x = 4 to 7, and the bounds test below drops 6
    // and 7. The pitch counts bytes per row of blocks here, but per row of pixels in the
    // uncompressed branch.
    for (uint32_t by = 0; by < (level.height + 3) / 4; ++by)
      for (uint32_t bx = 0; bx < (level.width + 3) / 4; ++bx) {
        uint32_t px[16];
        qim::d3dx::DecodeBlock(image.format, data + by * level.pitch + bx * blockBytes, px);
        for (uint32_t i = 0; i < 16; ++i) {
          const uint32_t x = bx * 4 + i % 4, y = by * 4 + i / 4;
          if (x < level.width && y < level.height) out[static_cast<size_t>(y) * level.width + x] = px[i];
        }
      }
  } else if (image.format == PixelFormat::kA8R8G8B8) {
    for (uint32_t y = 0; y < level.height; ++y)
      for (uint32_t x = 0; x < level.width; ++x) {
        // The bytes lie in the order blue, green, red, alpha and are joined into 0xAARRGGBB. The
        // cast on the alpha byte keeps its shift by 24 out of the sign bit of an int.
        const uint8_t* p = data + y * level.pitch + x * 4;
        out[static_cast<size_t>(y) * level.width + x] =
            p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
      }
  } else {
    // A format that is neither block compressed nor A8R8G8B8 is reported as unreadable through the
    // empty result, although width and height are already set.
    out.clear();
  }
  return out;
}

uint32_t Alpha(uint32_t p) { return p >> 24; }

TEST(SamplePictures, KeyFillMaskIsClearOnlyInItsTopRow) {
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> px = DecodeFirstLevel("key_alpha.dds", &w, &h);
  ASSERT_FALSE(px.empty());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) EXPECT_EQ(Alpha(px[y * w + x]), y == 0 ? 0u : 255u) << x << "," << y;
}

// ASSERT_EQ ends the test at the first wrong pixel, so a bad mask gives one message instead of one
// per pixel.
TEST(SamplePictures, CleanScreenMaskCoversTheTopLeftQuarterOnly) {
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> px = DecodeFirstLevel("mask_clean_screen.dds", &w, &h);
  ASSERT_FALSE(px.empty());
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      ASSERT_EQ(Alpha(px[y * w + x]), x < w / 2 && y < h / 2 ? 255u : 0u) << x << "," << y;
}

// The strip holds eight frames side by side, each w / 8 wide. A pixel's frame is x * 8 / w: with w
// = 1024, x = 300 gives 2400 / 1024 = 2. Below the top eighth a single lit pixel fails the test.
TEST(SamplePictures, ExplosionFramesLieInTheTopEighth) {
  uint32_t w = 0, h = 0;
  const std::vector<uint32_t> px = DecodeFirstLevel("Asteroid/explosion.dds", &w, &h);
  ASSERT_FALSE(px.empty());
  int litInside[8] = {0};
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint32_t p = px[y * w + x];
      // Nearly transparent pixels and pure black ones do not count as lit.
      const bool lit = Alpha(p) > 8 && (p & 0xFFFFFF) != 0;
      if (y >= h / 8)
        ASSERT_FALSE(lit) << x << "," << y;
      else if (lit)
        ++litInside[x * 8 / w];
    }
  for (int f = 0; f < 8; ++f) EXPECT_GT(litInside[f], 200) << "frame " << f;
}

TEST(SamplePictures, AsteroidZonesPictureTheCellsOfTheirMasks) {
  for (int zone = 0; zone < 3; ++zone) {
    const std::string mask =
        std::string(QIM_SAMPLE_DATA_DIR) + "/Data/Mask/Asteroid/exclusion_mask_" + std::to_string(zone) + ".raw";
    FILE* f = std::fopen(mask.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // The mask has one byte per cell, 32 rows of 42, which makes 1344; a shorter file fails the
    // read check.
    std::vector<uint8_t> cells(1344);
    ASSERT_EQ(std::fread(cells.data(), 1, cells.size(), f), cells.size());
    std::fclose(f);
    for (const char* state : {"off", "on"}) {
      SCOPED_TRACE(std::string(state) + " " + std::to_string(zone));
      uint32_t w = 0, h = 0;
      const std::vector<uint32_t> px =
          DecodeFirstLevel(std::string("Asteroid/exclusion_") + state + "_" + std::to_string(zone) + ".dds", &w, &h);
      ASSERT_FALSE(px.empty());
      // At each cell's centre the picture is drawn exactly where the mask marks the cell.
      for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 42; ++c) {
          // Adding 0.5 aims at the middle of the cell, away from borders where neighbouring cells
          // could blend. With w = 512, column 0 samples x = 6 and column 41 samples x = 505, so
          // the index stays inside the picture.
          const uint32_t x = static_cast<uint32_t>((c + 0.5) * w / 42), y = static_cast<uint32_t>((r + 0.5) * h / 32);
          EXPECT_EQ(Alpha(px[y * w + x]) > 16, cells[static_cast<size_t>(r) * 42 + c] != 0) << c << "," << r;
        }
    }
  }
}

TEST(SamplePictures, BlockEncoderOutputDecodesCloseToThePicture) {
  // A picture with a smooth gradient, hard edges and a transparent hole.
  const uint32_t w = 64, h = 64;
  std::vector<uint32_t> argb(w * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // The hole is a disc of radius 10 around (32, 32), so its rim cuts through blocks. The blue
      // squares are 16 pixels wide, a multiple of 4, so each block has a single blue value while
      // red and green ramp across it.
      const bool hole = (x - 32.0) * (x - 32.0) + (y - 32.0) * (y - 32.0) < 100.0;
      const uint32_t r = x * 4, g = y * 4, b = (x / 16 + y / 16) % 2 ? 200 : 40;
      argb[y * w + x] = (hole ? 0u : 255u) << 24 | r << 16 | g << 8 | b;
    }
  for (PixelFormat format : {PixelFormat::kDxt1, PixelFormat::kDxt5}) {
    const std::string blocks =
        format == PixelFormat::kDxt1 ? qimtest::EncodeDxt1Level(w, h, argb) : qimtest::EncodeDxt5Level(w, h, argb);
    const size_t blockBytes = format == PixelFormat::kDxt1 ? 8 : 16;
    // 64 by 64 pixels make 256 blocks: 2048 bytes in DXT1 and 4096 in DXT5. The loop below relies
    // on this size when it reads from the string.
    ASSERT_EQ(blocks.size(), (w / 4) * (h / 4) * blockBytes);
    double error = 0;
    int counted = 0;
    for (uint32_t b = 0; b < (w / 4) * (h / 4); ++b) {
      uint32_t px[16];
      qim::d3dx::DecodeBlock(format, reinterpret_cast<const uint8_t*>(blocks.data()) + b * blockBytes, px);
      for (uint32_t i = 0; i < 16; ++i) {
        // Turns a block number and a pixel number into picture coordinates, with 16 blocks to a
        // row. Block 17, pixel 6 gives x = 1 * 4 + 2 = 6 and y = 1 * 4 + 1 = 5.
        const uint32_t x = (b % (w / 4)) * 4 + i % 4, y = (b / (w / 4)) * 4 + i / 4;
        const uint32_t want = argb[y * w + x], got = px[i];
        if (format == PixelFormat::kDxt5) {
          EXPECT_EQ(Alpha(got), Alpha(want)) << x << "," << y;  // two alpha values a block: exact
          // Colour under a fully transparent pixel is not seen, so it stays out of the DXT5 mean.
          // In DXT1 the hole's pixels are counted with the rest.
          if (Alpha(want) == 0) continue;
        }
        for (int shift : {16, 8, 0}) {
          // Both channels become signed before the subtraction; as unsigned values 10 - 12 would
          // wrap round instead of giving a difference of 2.
          error += std::abs(static_cast<int>((want >> shift) & 0xFF) - static_cast<int>((got >> shift) & 0xFF));
          ++counted;
        }
      }
    }
    EXPECT_LT(error / counted, 6.0) << "mean channel error";
  }
}

}  // namespace
