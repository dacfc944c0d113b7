/*
 * Checks the JPEG encoder and decoder against each other on pictures computed in memory, with no
 * image files involved. JPEG is lossy, so pixels are compared within limits, while sizes,
 * orientation and alpha must be exact. Further tests cover decoding at reduced size, and damaged
 * streams and bad arguments, which must return false.
 */
#include "platform/d3dx/jpeg_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

using qim::d3dx::DecodeJpeg;
using qim::d3dx::EncodeJpeg;
using qim::d3dx::JpegPicture;

// A smooth test picture: horizontal red ramp, vertical green ramp, a blue square top left.
std::vector<uint32_t> TestPicture(uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      // Dividing by w - 1 lets the ramp reach 255 in the last column: at w = 96, x = 95 gives 255.
      // Width and height must therefore be at least 2, or this divides by zero.
      const uint32_t r = x * 255 / (w - 1), g = y * 255 / (h - 1), b = (x < w / 4 && y < h / 4) ? 255 : 0;
      px[size_t(y) * w + x] = 0xFF000000u | r << 16 | g << 8 | b;
    }
  return px;
}

std::vector<uint8_t> Encode(const std::vector<uint32_t>& px, uint32_t w, uint32_t h) {
  std::vector<uint8_t> out;
  EXPECT_TRUE(EncodeJpeg(reinterpret_cast<const uint8_t*>(px.data()), w, h, size_t(w) * 4, 90, out));
  return out;
}

// Largest difference in any colour channel; alpha is left out. b must hold at least as many pixels
// as a.
int MaxError(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i)
    for (int s = 0; s < 24; s += 8) worst = std::max(worst, std::abs(int(a[i] >> s & 0xFF) - int(b[i] >> s & 0xFF)));
  return worst;
}

TEST(JpegCodec, RoundTripKeepsThePictureWithinJpegTolerance) {
  const uint32_t w = 96, h = 64;
  const auto px = TestPicture(w, h);
  const auto file = Encode(px, w, h);
  JpegPicture pic;
  ASSERT_TRUE(DecodeJpeg(file.data(), file.size(), 0, 0, pic));
  EXPECT_EQ(pic.width, w);
  EXPECT_EQ(pic.height, h);
  ASSERT_EQ(pic.pixels.size(), px.size());
  // Orientation: the blue square stays top left; alpha is opaque.
  EXPECT_GT(pic.pixels[5 * w + 5] & 0xFF, 200u);
  EXPECT_LT(pic.pixels[(h - 5) * w + (w - 5)] & 0xFF, 60u);
  EXPECT_EQ(pic.pixels[0] >> 24, 0xFFu);
  // Mean error per channel, which bounds the overall quality even where single pixels near the
  // square's edge are far off.
  double sum = 0;
  for (size_t i = 0; i < px.size(); ++i)
    for (int s = 0; s < 24; s += 8) sum += std::abs(int(px[i] >> s & 0xFF) - int(pic.pixels[i] >> s & 0xFF));
  EXPECT_LT(sum / (px.size() * 3), 3.0);
  // Away from the square's sharp edge every channel stays close.
  std::vector<uint32_t> a, b;
  // The blue square ends at column 24 and row 16. This quadrant starts at column 48 and row 32,
  // well clear of the blocks its edge disturbs.
  for (uint32_t y = h / 2; y < h; ++y)
    for (uint32_t x = w / 2; x < w; ++x) a.push_back(px[y * w + x]), b.push_back(pic.pixels[y * w + x]);
  EXPECT_LE(MaxError(a, b), 12);
}

TEST(JpegCodec, ScaledDecodeGivesTheSmallestSizeCoveringTheRequest) {
  const auto px = TestPicture(640, 480);
  const auto file = Encode(px, 640, 480);
  // Both sides must be covered. For 100 x 60, an eighth gives 80 x 60, which is too narrow, so a
  // quarter is used: 160 x 120. A request of 0, or one larger than the file, gives the full size;
  // the picture is never enlarged.
  const struct {
    uint32_t minW, minH, w, h;
  } cases[] = {{0, 0, 640, 480},
               {512, 512, 640, 480},
               {320, 240, 320, 240},
               {100, 60, 160, 120},
               {1, 1, 80, 60},
               {2000, 2000, 640, 480},
               // Between a half and the full size the decoder's slow factors (5/8, 3/4) are not taken.
               {400, 300, 640, 480},
               {321, 200, 640, 480}};
  for (const auto& c : cases) {
    JpegPicture pic;
    ASSERT_TRUE(DecodeJpeg(file.data(), file.size(), c.minW, c.minH, pic));
    EXPECT_EQ(pic.width, c.w) << c.minW;
    EXPECT_EQ(pic.height, c.h) << c.minH;
    EXPECT_EQ(pic.fileWidth, 640u);
    EXPECT_EQ(pic.fileHeight, 480u);
  }
}

TEST(JpegCodec, BadStreamsGiveNoPicture) {
  const auto file = Encode(TestPicture(32, 32), 32, 32);
  const std::vector<uint8_t> cases[] = {
      {},
      {0xFF, 0xD8},
      {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10},
      std::vector<uint8_t>(file.begin(), file.begin() + 40),
      std::vector<uint8_t>(100, 0x00),
  };
  for (const auto& c : cases) {
    JpegPicture pic;
    EXPECT_FALSE(DecodeJpeg(c.empty() ? nullptr : c.data(), c.size(), 0, 0, pic)) << c.size();
    EXPECT_TRUE(pic.pixels.empty());
  }
}

TEST(JpegCodec, HeaderWithZeroSizeIsRefused) {
  auto file = Encode(TestPicture(16, 16), 16, 16);
  // Find the start-of-frame marker and set its height to 0.
  for (size_t i = 0; i + 8 < file.size(); ++i)
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      // After the two marker bytes come two for the length and one for the precision, so the
      // height sits at offsets 5 and 6.
      file[i + 5] = 0;
      file[i + 6] = 0;
      break;
    }
  JpegPicture pic;
  EXPECT_FALSE(DecodeJpeg(file.data(), file.size(), 0, 0, pic));
}

TEST(JpegCodec, EncodeRefusesBadArguments) {
  std::vector<uint8_t> out;
  const uint32_t px[4] = {};
  EXPECT_FALSE(EncodeJpeg(nullptr, 2, 2, 8, 90, out));
  EXPECT_FALSE(EncodeJpeg(reinterpret_cast<const uint8_t*>(px), 0, 2, 8, 90, out));
  // Two pixels of 4 bytes need a pitch of at least 8.
  EXPECT_FALSE(EncodeJpeg(reinterpret_cast<const uint8_t*>(px), 2, 2, 4, 90, out));  // pitch too small
}

}  // namespace
