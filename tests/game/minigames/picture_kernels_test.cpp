#include "game/minigames/filters/picture_kernels.h"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/foundation/random.h"

namespace {

uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) { return 0xFF000000u | (r << 16) | (g << 8) | b; }
uint32_t GreyPixel(uint32_t v) { return Rgb(v, v, v); }

// A texture with a pitch wider than its rows, so every writer must honour the pitch.
struct CTexels {
  CTexels(int32_t w, int32_t h, uint32_t fill = 0)
      : width(w), pitch(w * 4 + 12), bytes(static_cast<size_t>(pitch) * h) {
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) At(x, y) = fill;
  }
  uint32_t& At(int32_t x, int32_t y) { return reinterpret_cast<uint32_t*>(bytes.data() + pitch * y)[x]; }
  uint8_t* Bits() { return bytes.data(); }
  int32_t width;
  int32_t pitch;
  std::vector<uint8_t> bytes;
};

TEST(PictureKernels, OverlayBytesFromHandWorkedValues) {
  struct Case {
    uint32_t a, b, expected;
  };
  const Case cases[] = {{100, 100, 78}, {128, 128, 129}, {0, 255, 0}, {255, 0, 255}, {127, 255, 253}, {200, 50, 167}};
  for (const Case& c : cases) EXPECT_EQ(OverlayByte(c.a, c.b), c.expected) << c.a << " over " << c.b;
  // Alpha of the base stays; each colour byte blends on its own.
  EXPECT_EQ(OverlayColour(0x40646480u, 0x99646480u), 0x404E4E81u);
}

TEST(PictureKernels, EdgeThresholdAndTheUntouchedLastRowAndColumn) {
  // A 3 x 2 picture whose middle column is brighter by d: an edge where d > 15.
  for (const auto& [d, expected] : {std::pair{15, 0}, std::pair{16, 255}}) {
    const std::vector<uint32_t> picture = {GreyPixel(100), GreyPixel(100u + d), GreyPixel(100u + d),
                                           GreyPixel(100), GreyPixel(100u + d), GreyPixel(100u + d)};
    CEdgeImage edges;
    edges.Init(0, 0, 3, 2, 3, 2);
    edges.m_Threshold = kOutlineEdgeThreshold;
    edges.Update(picture.data());
    EXPECT_EQ(edges.m_Edges[0], expected) << "d = " << d;
    EXPECT_EQ(edges.m_Edges[1], 0);                              // no step to the right of the bright column
    EXPECT_EQ(edges.m_Edges[2], 0);                              // last column never written
    for (int x = 3; x < 6; ++x) EXPECT_EQ(edges.m_Edges[x], 0);  // last row never written
  }
  CEdgeImage fresh;
  fresh.Init(0, 0, 4, 4, 4, 4);
  EXPECT_EQ(fresh.m_Threshold, 12);
}

TEST(PictureKernels, EdgeGreyIsTheIntegerMeanOfTheColourBytes) {
  const std::vector<uint32_t> picture = {Rgb(10, 20, 31), Rgb(255, 255, 254)};
  CEdgeImage edges;
  edges.Init(0, 0, 2, 1, 2, 1);
  edges.Update(picture.data());
  EXPECT_EQ(edges.m_Grey[0], 20);
  EXPECT_EQ(edges.m_Grey[1], 254);
}

TEST(PictureKernels, BlurBytesAlternatesItsDirection) {
  // One 255 byte at (1, 1) of a 4 x 4 image. Pass 0 runs from the bottom right with the left and
  // upper neighbours, so the byte spreads down and to the right.
  std::vector<uint8_t> b(16, 0);
  b[5] = 255;
  BlurBytes2x2(b.data(), 4, 4, 1);
  const std::vector<uint8_t> afterPass0 = {0, 0,  0,  0,  //
                                           0, 63, 63, 0,  //
                                           0, 63, 63, 0,  //
                                           0, 0,  0,  0};
  EXPECT_EQ(b, afterPass0);
  // Pass 1 runs from the top left with the right and lower neighbours: it spreads up and left.
  std::vector<uint8_t> c(16, 0);
  c[5] = 255;
  BlurBytes2x2(c.data(), 4, 4, 2);
  const std::vector<uint8_t> afterPass1 = {15, 31, 15, 0,  //
                                           31, 63, 31, 0,  //
                                           15, 31, 15, 0,  //
                                           0,  0,  0,  0};
  EXPECT_EQ(c, afterPass1);
  BlurBytes2x2(nullptr, 4, 4, 2);  // nothing happens
}

TEST(PictureKernels, OutlineTexelsPerMode) {
  const std::vector<uint8_t> edges = {0, 200};
  struct Case {
    int32_t mode;
    uint32_t first, second;
  };
  for (const Case& c :
       {Case{0, 0xFFFFFFFFu, 0xFF373737u}, Case{1, 0xFF000000u, 0xFFC8C8C8u}, Case{2, 0x00000000u, 0xC8000000u}}) {
    CTexels t(2, 1, 0x12345678u);
    WriteOutlineTexels(edges.data(), 2, 1, c.mode, t.Bits(), t.pitch);
    EXPECT_EQ(t.At(0, 0), c.first) << "mode " << c.mode;
    EXPECT_EQ(t.At(1, 0), c.second) << "mode " << c.mode;
  }
}

TEST(PictureKernels, TrailAlphaDecaysAndNewMotionMakesItOpaque) {
  EXPECT_EQ(TrailDecay(1.0f / 60.0f), 8);
  EXPECT_EQ(TrailDecay(1.0f / 600.0f), 0);  // above 510 frames a second the trails stop fading
  const std::vector<uint32_t> picture = {Rgb(10, 20, 30), Rgb(10, 20, 30), Rgb(10, 20, 30), Rgb(10, 20, 30)};
  const std::vector<uint8_t> difference = {16, 15, 0, 0};
  CTexels t(4, 1);
  t.At(0, 0) = 0x05000000u;
  t.At(1, 0) = 0x64000000u;
  t.At(2, 0) = 0x08000000u;
  t.At(3, 0) = 0x03000000u;
  WriteTrailTexels(picture.data(), difference.data(), 4, 1, false, 8, t.Bits(), t.pitch);
  EXPECT_EQ(t.At(0, 0), 0xFF0A141Eu);  // difference 16: opaque again
  EXPECT_EQ(t.At(1, 0), 0x5C0A141Eu);  // 15 is not above the threshold: 100 - 8
  EXPECT_EQ(t.At(2, 0), 0x000A141Eu);  // 8 is not above the decay: 0
  EXPECT_EQ(t.At(3, 0), 0x000A141Eu);
  // Negative colours, and no refresh without a new camera frame.
  WriteTrailTexels(picture.data(), nullptr, 4, 1, true, 8, t.Bits(), t.pitch);
  EXPECT_EQ(t.At(0, 0), 0xF7F5EBE1u);
}

TEST(PictureKernels, AlphaAverageRunsInScanOrderInPlace) {
  CTexels t(3, 2);
  t.At(0, 0) = 0xFF000000u;
  t.At(1, 0) = 0xFF000000u;
  AverageAlpha2x2(t.Bits(), t.pitch, 3, 2);
  EXPECT_EQ(t.At(0, 0) >> 24, 127u);  // (255 + 255 + 0 + 0) / 4
  EXPECT_EQ(t.At(1, 0) >> 24, 63u);   // (255 + 0 + 0 + 0) / 4, the new left value is not read
  EXPECT_EQ(t.At(2, 0) >> 24, 0u);    // the last column is not averaged
  EXPECT_EQ(t.At(0, 1) >> 24, 0u);    // nor the last row
  ClearAlpha(t.Bits(), t.pitch, 3, 2);
  EXPECT_EQ(t.At(0, 0), 0u);
}

TEST(PictureKernels, CrystalMapPicksTheNearestCandidateAndTheFirstOnATie) {
  // n = 2 on a 4 x 4 picture, seeds on their grid points (no jitter). Pixel (1, 0) sits at
  // (px, py) = (0.5, 0), halfway between seeds (0, 0) and (0, 1): (0, 0) is visited first
  // (columns outer) and wins.
  const std::vector<CVector2> seeds = {CVector2(0, 0), CVector2(1, 0), CVector2(0, 1), CVector2(1, 1)};
  std::vector<int32_t> map(16, -1);
  BuildCrystalMap(4, 4, 2, seeds.data(), false, map.data());
  // Row 0: px = 0, 0.5, 1, 1.5. Grid point of seed (i, j) is pixel (2j, 2i).
  EXPECT_EQ(map[0], 0);
  EXPECT_EQ(map[1], 0);  // tie between (0, 0) and (0, 1): the first visited
  EXPECT_EQ(map[2], 2);  // on seed (0, 1), whose grid point is pixel (2, 0)
  EXPECT_EQ(map[3], 2);
  // Row 2 (py = 1): column 0 nearest seed (1, 0) at (0, 1): pixel (0, 2) = 8.
  EXPECT_EQ(map[8], 8);
  EXPECT_EQ(map[10], 10);  // (1, 1) at pixel (2, 2)

  std::vector<int32_t> bordered(16, -1);
  BuildCrystalMap(4, 4, 2, seeds.data(), true, bordered.data());
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bordered[i], 0);
    EXPECT_EQ(bordered[12 + i], 0);
    EXPECT_EQ(bordered[i * 4], 0);
    EXPECT_EQ(bordered[i * 4 + 3], 0);
  }
  EXPECT_EQ(map[9], 8);       // another tie, won by seed (1, 0)
  EXPECT_EQ(bordered[9], 0);  // (1, 2) differs from its right neighbour (2, 2)
  EXPECT_EQ(bordered[10], map[10]);

  const std::vector<uint32_t> picture(16, 0xFF112233u);
  std::vector<uint32_t> colours = picture;
  colours[2] = 0xFFABCDEFu;
  CTexels t(4, 4);
  WriteCrystalTexels(colours.data(), map.data(), 4, 4, t.Bits(), t.pitch);
  EXPECT_EQ(t.At(0, 0), 0xFF000000u);  // entry 0 shows black
  EXPECT_EQ(t.At(2, 0), 0xFFABCDEFu);
}

TEST(PictureKernels, CrystalSeedsAreJitteredWithinHalfACell) {
  SeedRandom(1234);
  const std::vector<CVector2> seeds = DrawCrystalSeeds(45);
  ASSERT_EQ(seeds.size(), 45u * 45u);
  for (size_t k = 0; k < seeds.size(); ++k) {
    const float j = static_cast<float>(k % 45), i = static_cast<float>(k / 45);
    EXPECT_LE(std::fabs(seeds[k].x - j), 0.5f);
    EXPECT_LE(std::fabs(seeds[k].y - i), 0.5f);
  }
}

TEST(PictureKernels, MotionTexels) {
  std::vector<int32_t> grid(42 * 32, 0);
  grid[0] = 1;
  grid[42 + 5] = 7;
  CTexels t(64, 40, 0x12345678u);
  WriteGridTexels(grid.data(), 64, 40, t.Bits(), t.pitch);
  EXPECT_EQ(t.At(0, 0), 0xFFFFFFFFu);
  EXPECT_EQ(t.At(5, 1), 0xFFFFFFFFu);
  EXPECT_EQ(t.At(1, 0), 0xFF000000u);
  EXPECT_EQ(t.At(42, 0), 0x12345678u);  // outside the grid: untouched
  EXPECT_EQ(t.At(0, 32), 0x12345678u);
  CTexels small(20, 10, 0x12345678u);  // a texture smaller than the grid is not overrun
  WriteGridTexels(grid.data(), 20, 10, small.Bits(), small.pitch);
  EXPECT_EQ(small.At(19, 9), 0xFF000000u);

  const std::vector<int32_t> current = {100, 100, 228, 0};
  const std::vector<int32_t> previous = {100, 90, 100, 127};
  CTexels d(4, 1);
  WriteGreyDifferenceTexels(current.data(), previous.data(), 4, 1, d.Bits(), d.pitch);
  EXPECT_EQ(d.At(0, 0), 0xFF000000u);
  EXPECT_EQ(d.At(1, 0), 0xFF141414u);
  EXPECT_EQ(d.At(2, 0), 0xFFFFFFFFu);  // 2 x 128 saturates
  EXPECT_EQ(d.At(3, 0), 0xFFFEFEFEu);  // 254 stays
}

TEST(PictureKernels, ContrastIsThreeSelfOverlays) {
  const std::vector<uint32_t> picture = {0x80102030u, 0xFFFFFF00u};
  CTexels t(2, 1);
  WriteContrastTexels(picture.data(), 2, 1, t.Bits(), t.pitch);
  auto thrice = [](uint32_t v) {
    for (int i = 0; i < 3; ++i) v = OverlayByte(v, v);
    return v;
  };
  EXPECT_EQ(t.At(0, 0), 0x80000000u | (thrice(0x10) << 16) | (thrice(0x20) << 8) | thrice(0x30));
  EXPECT_EQ(t.At(1, 0), 0xFFFFFF00u);
}

TEST(PictureKernels, FlatPictureSketchIsTheOverlayWithWhiteEvenWithDenormalsFlushed) {
  for (bool flush : {false, true}) {
    const unsigned saved = _mm_getcsr();
    if (flush) _mm_setcsr(saved | 0x8040);  // flush-to-zero and denormals-are-zero
    std::vector<uint32_t> pixels(16 * 12, Rgb(90, 140, 200));
    CSketchScratch scratch;
    SketchPicture(pixels.data(), 16, 12, scratch);
    _mm_setcsr(saved);
    const uint32_t white = OverlayColour(Rgb(90, 140, 200), 0xFFFFFFFFu);
    for (int y = 0; y < 12; ++y) {
      EXPECT_EQ(pixels[y * 16], Rgb(90, 140, 200)) << "column 0 is left as it was";
      for (int x = 1; x < 16; ++x) ASSERT_EQ(pixels[y * 16 + x], white) << x << "," << y << " flush " << flush;
    }
    for (float f : scratch.image) ASSERT_FALSE(std::isnan(f));
  }
}

TEST(PictureKernels, StretchContrastMapsTheInteriorRangeAndClamps) {
  // 4 x 3: interior is (1, 1) and (2, 1).
  std::vector<float> f = {0.9f, 0.9f, 0.9f, 0.9f,  //
                          0.0f, 0.1f, 1.0f, 5.0f,  //
                          0.0f, 0.0f, 0.0f, -1.0f};
  StretchContrast(f.data(), 4, 3);
  // lo = 0.13, range = 0.7 - 0.13 = 0.57.
  EXPECT_FLOAT_EQ(f[0], 0.9f);  // column 0 is not touched
  EXPECT_FLOAT_EQ(f[5], 0.0f);  // below lo clamps to 0
  EXPECT_NEAR(f[6], (1.0f - 0.13f) / 0.57f > 1.0f ? 1.0f : (1.0f - 0.13f) / 0.57f, 1e-6f);
  EXPECT_FLOAT_EQ(f[7], 1.0f);
  EXPECT_NEAR(f[1], (0.9f - 0.13f) / 0.57f > 1.0f ? 1.0f : (0.9f - 0.13f) / 0.57f, 1e-6f);
  EXPECT_FLOAT_EQ(f[11], 0.0f);
  // Too small to have an interior: every value becomes 0, never NaN.
  std::vector<float> tiny = {0.5f, 0.7f, 0.2f, 0.1f};
  StretchContrast(tiny.data(), 2, 2);
  EXPECT_FLOAT_EQ(tiny[0], 0.5f);
  EXPECT_FLOAT_EQ(tiny[1], 0.0f);
  EXPECT_FLOAT_EQ(tiny[3], 0.0f);
}

TEST(PictureKernels, BoxBlurAveragesTheInteriorFromTheUnchangedImage) {
  std::vector<float> f(16, 0.0f), sums(16, 0.0f);
  f[5] = 9.0f;
  BoxBlur3x3(f.data(), sums.data(), 4, 4);
  EXPECT_FLOAT_EQ(f[5], 9.0f * 0.11111111f);
  EXPECT_FLOAT_EQ(f[6], 9.0f * 0.11111111f);  // read from the unchanged image, not from the new (1, 1)
  EXPECT_FLOAT_EQ(f[10], 9.0f * 0.11111111f);
  EXPECT_FLOAT_EQ(f[0], 0.0f);
}

}  // namespace

namespace {

// The routines as their description reads, for comparison with the row-wise versions.
void ReferenceBlur(std::vector<uint8_t>& b, int32_t w, int32_t h, int32_t passes) {
  for (int32_t pass = 0; pass < passes; ++pass) {
    if (pass & 1) {
      for (int32_t y = 0; y <= h - 2; ++y)
        for (int32_t x = 0; x <= w - 2; ++x)
          b[y * w + x] =
              static_cast<uint8_t>((b[y * w + x] + b[y * w + x + 1] + b[(y + 1) * w + x] + b[(y + 1) * w + x + 1]) / 4);
    } else {
      for (int32_t y = h - 1; y >= 1; --y)
        for (int32_t x = w - 1; x >= 1; --x)
          b[y * w + x] =
              static_cast<uint8_t>((b[y * w + x] + b[y * w + x - 1] + b[(y - 1) * w + x] + b[(y - 1) * w + x - 1]) / 4);
    }
  }
}

void ReferenceSketch(std::vector<uint32_t>& p, int32_t w, int32_t h) {
  std::vector<float> f(static_cast<size_t>(w) * h, 0.0f);
  auto grey = [&](int32_t x, int32_t y) {
    const uint32_t c = p[y * w + x];
    return static_cast<float>((c & 0xFF) + ((c >> 8) & 0xFF) + ((c >> 16) & 0xFF)) * 0.33333334f;
  };
  for (int32_t y = 0; y <= h - 2; ++y)
    for (int32_t x = 0; x <= w - 2; ++x)
      f[y * w + x] =
          std::fabs(3 * grey(x, y) - grey(x + 1, y) - grey(x, y + 1) - grey(x + 1, y + 1)) * 0.33333334f * 0.00390625f;
  for (int i = 0; i < 3; ++i) {
    std::vector<float> t = f;
    for (int32_t y = 1; y <= h - 2; ++y)
      for (int32_t x = 1; x <= w - 2; ++x) {
        float s = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) s += f[(y + dy) * w + x + dx];
        t[y * w + x] = s * 0.11111111f;
      }
    f = t;
    float mx = 1.1754944e-38f, mn = 3.4028235e38f;
    for (int32_t y = 1; y <= h - 2; ++y)
      for (int32_t x = 1; x <= w - 2; ++x) {
        mx = std::max(mx, f[y * w + x]);
        mn = std::min(mn, f[y * w + x]);
      }
    const float lo = 1.3f * mn, range = mx - 0.3f * mx - lo;
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 1; x < w; ++x) f[y * w + x] = std::clamp((f[y * w + x] - lo) * (1 / range), 0.0f, 1.0f);
  }
  for (int32_t y = 0; y < h; ++y)
    for (int32_t x = 1; x < w; ++x) {
      const uint32_t c = static_cast<uint32_t>(static_cast<int32_t>(255 - 255 * f[y * w + x]));
      p[y * w + x] = OverlayColour(p[y * w + x], 0xFF000000u | c * 0x010101u);
    }
}

TEST(PictureKernels, RowWiseRoutinesMatchTheirPlainFormOnNoisyPictures) {
  std::mt19937 random(99);
  for (const auto& [w, h] : {std::pair{7, 5}, std::pair{33, 17}, std::pair{160, 120}}) {
    std::vector<uint8_t> bytes(static_cast<size_t>(w) * h);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random() % 3 == 0 ? 255 : random() & 63);
    std::vector<uint8_t> reference = bytes;
    BlurBytes2x2(bytes.data(), w, h, 3);
    ReferenceBlur(reference, w, h, 3);
    EXPECT_EQ(bytes, reference) << w << "x" << h;

    std::vector<uint32_t> picture(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x)
        picture[y * w + x] = 0x80000000u | (((x * 7 + y * 3) & 0xFF) << 16) | ((random() & 0x3F) << 8) | (x * y & 0xFF);
    std::vector<uint32_t> expected = picture;
    CSketchScratch scratch;
    SketchPicture(picture.data(), w, h, scratch);
    ReferenceSketch(expected, w, h);
    EXPECT_EQ(picture, expected) << w << "x" << h;
  }
}

}  // namespace
