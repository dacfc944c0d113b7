/*
 * Tests an image resampler that works from tables of filter weights, one table per axis. Each
 * table entry gives the range of inputs, first to last, that feed one output, and weights that sum
 * to one. The first tests check the tables on their own; the later ones run whole 32-bit pictures
 * through the resampler, whose three low bytes are filtered as separate channels. A plain
 * reimplementation built on the same tables serves as the exact reference.
 */
#include "engine/render/resample.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace {

// Lets unique_ptr release a table through FreeFilterTable, so that a failed ASSERT, which returns
// early, does not leak it.
struct TableDeleter {
  void operator()(FilterTable* t) const { FreeFilterTable(t); }
};

std::vector<uint32_t> Constant(int w, int h, uint32_t v) { return std::vector<uint32_t>(size_t(w) * h, v); }

TEST(FilterTable, DoublingCentresOutputOneBetweenInputsZeroAndOne) {
  // The arguments are the output count, the input count and the scale, outputs divided by inputs.
  // Output j sits at input position j / scale, so output 1 is at 0.5 and takes half of each
  // neighbour.
  std::unique_ptr<FilterTable, TableDeleter> t(BuildFilterTable(8, 4, 2.0f));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->taps, 3);
  EXPECT_EQ(t->count, 8);
  const FilterEntry& e = t->entries[1];
  EXPECT_EQ(e.first, 0);
  ASSERT_GE(e.last, 1);
  EXPECT_FLOAT_EQ(e.weights[0], 0.5f);
  EXPECT_FLOAT_EQ(e.weights[1], 0.5f);
  // The range may reach past input 1, but the extra inputs must then carry no weight.
  for (int k = 2; k <= e.last - e.first; ++k) EXPECT_EQ(e.weights[k], 0.0f);
  // Output 2 lies exactly on input 1.
  const FilterEntry& e2 = t->entries[2];
  // Weights are stored relative to the entry's first input, so input 1 is found at 1 - first.
  EXPECT_FLOAT_EQ(e2.weights[1 - e2.first], 1.0f);
}

TEST(FilterTable, HalvingWeighsNeighboursOneTwoOne) {
  std::unique_ptr<FilterTable, TableDeleter> t(BuildFilterTable(4, 8, 0.5f));
  ASSERT_TRUE(t);
  // Shrinking widens the filter to 1 / scale = 2 inputs on either side, hence five taps. Output 1
  // sits on input 2, and the distances 2, 1, 0, 1, 2 give 0, 0.5, 1, 0.5, 0, which are divided by
  // their sum of 2.
  EXPECT_EQ(t->taps, 5);
  const FilterEntry& e = t->entries[1];
  EXPECT_EQ(e.first, 0);
  EXPECT_EQ(e.last, 4);
  EXPECT_FLOAT_EQ(e.weights[0], 0.0f);
  EXPECT_FLOAT_EQ(e.weights[1], 0.25f);
  EXPECT_FLOAT_EQ(e.weights[2], 0.5f);
  EXPECT_FLOAT_EQ(e.weights[3], 0.25f);
  EXPECT_FLOAT_EQ(e.weights[4], 0.0f);
}

TEST(FilterTable, EntriesStayInsideTheInputsAndSumToOne) {
  // The pairs cover single pixels, extreme ratios both ways and sizes without a common factor,
  // where the input positions are fractional.
  const struct { int count, n; } cases[] = {{1, 1}, {1, 7}, {7, 1}, {3, 640}, {640, 3}, {160, 640}, {97, 61}, {61, 97}};
  for (const auto& c : cases) {
    std::unique_ptr<FilterTable, TableDeleter> t(BuildFilterTable(c.count, c.n, float(c.count) / float(c.n)));
    ASSERT_TRUE(t) << c.count << " from " << c.n;
    for (int j = 0; j < t->count; ++j) {
      const FilterEntry& e = t->entries[j];
      ASSERT_GE(e.first, 0);
      ASSERT_LE(e.last, c.n - 1);
      ASSERT_LE(e.last - e.first + 1, t->taps);
      float sum = 0;
      for (int k = 0; k <= e.last - e.first; ++k) sum += e.weights[k];
      EXPECT_NEAR(sum, 1.0f, 1e-5f) << c.count << " from " << c.n << " entry " << j;
    }
  }
}

TEST(FilterTable, RefusesEmptySizes) {
  EXPECT_EQ(BuildFilterTable(0, 4, 0.0f), nullptr);
  // 1.0f / 0.0f is infinity, the scale that dividing by an input count of zero gives.
  EXPECT_EQ(BuildFilterTable(4, 0, 1.0f / 0.0f), nullptr);
  EXPECT_EQ(NewFilterTable(0, 3), nullptr);
  FreeFilterTable(nullptr);
}

TEST(ResampleImage, SameSizeIsAByteCopyIncludingByteThree) {
  std::vector<uint32_t> src(5 * 3), dst(5 * 3, 0xdeadbeef);
  // The factor i + 1 keeps byte 3 non-zero in every pixel. The filtering path clears that byte, so
  // equality here shows that equal sizes are copied instead.
  for (size_t i = 0; i < src.size(); ++i) src[i] = 0x01020304u * uint32_t(i + 1);
  ResampleImage(src.data(), 5, 3, dst.data(), 5, 3);
  EXPECT_EQ(std::memcmp(src.data(), dst.data(), src.size() * 4), 0);
}

TEST(ResampleImage, ConstantPictureStaysConstantWithByteThreeZero) {
  const struct {
    int sw, sh, dw, dh;
  } cases[] = {{640, 480, 160, 120}, {4, 4, 8, 8},   {3, 5, 7, 2},      {1, 1, 9, 4},
               {9, 4, 1, 1},         {100, 1, 3, 1}, {17, 13, 512, 512}};
  for (const auto& c : cases) {
    auto src = Constant(c.sw, c.sh, 0xFFC8641Eu);  // byte 3 set in the source must not leak through
    // The filler differs from the expected colour, so a pixel that was never written fails the
    // check.
    std::vector<uint32_t> dst(size_t(c.dw) * c.dh, 0x12345678u);
    ResampleImage(src.data(), c.sw, c.sh, dst.data(), c.dw, c.dh);
    for (size_t i = 0; i < dst.size(); ++i)
      ASSERT_EQ(dst[i], 0x00C8641Eu) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << " at " << i;
  }
}

TEST(ResampleImage, EdgesKeepFullBrightness) {
  // White picture: the entries cut at the right and bottom edges are renormalised.
  auto src = Constant(10, 10, 0x00FFFFFFu);
  std::vector<uint32_t> dst(size_t(7) * 7);
  ResampleImage(src.data(), 10, 10, dst.data(), 7, 7);
  EXPECT_EQ(dst[6], 0x00FFFFFFu);
  EXPECT_EQ(dst[6 * 7 + 6], 0x00FFFFFFu);
  std::vector<uint32_t> up(size_t(23) * 23);
  ResampleImage(src.data(), 10, 10, up.data(), 23, 23);
  // Output 22 of 23 sits at 22 / 2.3, about 9.57, between input 9 and an input 10 that does not
  // exist. Input 9 alone would weigh about 0.43 and turn white into about 111 if the weights were
  // not scaled back to a sum of one.
  EXPECT_EQ(up[22], 0x00FFFFFFu);
  EXPECT_EQ(up[22 * 23 + 22], 0x00FFFFFFu);
}

TEST(ResampleImage, ChannelsAreFilteredIndependentlyAndRampsStayMonotonic) {
  const int sw = 64, sh = 2;
  std::vector<uint32_t> src(size_t(sw) * sh);
  // Channel 0 rises from 0 to 252, channel 1 falls from 255 to 3 and channel 2 stays at 0x40, so
  // any mixing between channels would disturb the constant one.
  for (int y = 0; y < sh; ++y)
    for (int x = 0; x < sw; ++x) src[y * sw + x] = uint32_t(x * 4) | uint32_t(255 - x * 4) << 8 | 0x40u << 16;
  // Two widths shrink the 64 columns and one enlarges them, while the height always grows from 2
  // to 3.
  for (int dw : {13, 37, 150}) {
    std::vector<uint32_t> dst(size_t(dw) * 3);
    ResampleImage(src.data(), sw, sh, dst.data(), dw, 3);
    for (int x = 1; x < dw; ++x) {
      EXPECT_GE(dst[x] & 0xFF, dst[x - 1] & 0xFF) << dw;
      EXPECT_LE(dst[x] >> 8 & 0xFF, dst[x - 1] >> 8 & 0xFF) << dw;
      EXPECT_EQ(dst[x] >> 16 & 0xFF, 0x40u);
    }
  }
}

TEST(ResampleImage, DoublingInterpolatesHalfWayAndRoundsTiesToEven) {
  // Inputs 1 and 4 on channel 0: output 1 sits half way at 2.5 and rounds to 2.
  const uint32_t src[2] = {1, 4};
  uint32_t dst[4] = {};
  ResampleImage(src, 2, 1, dst, 4, 1);
  EXPECT_EQ(dst[0], 1u);
  EXPECT_EQ(dst[1], 2u);
  EXPECT_EQ(dst[2], 4u);
  EXPECT_EQ(dst[3], 4u);           // cut at the last input
  const uint32_t odd[2] = {2, 5};  // 3.5 rounds to 4
  ResampleImage(odd, 2, 1, dst, 4, 1);
  EXPECT_EQ(dst[1], 4u);
}

// The resampling written out step by step: per destination row, a work row of three sums per
// source column, then per destination column the weighted sum rounded to even.
std::vector<uint32_t> Reference(const std::vector<uint32_t>& src, int sw, int sh, int dw, int dh) {
  // Columns are summed before rows, in float and in ascending input order. Float addition depends
  // on order, and the results are compared for exact equality, so changing any of this can shift a
  // pixel by one.
  std::unique_ptr<FilterTable, TableDeleter> v(BuildFilterTable(dh, sh, float(dh) / float(sh)));
  std::unique_ptr<FilterTable, TableDeleter> h(BuildFilterTable(dw, sw, float(dw) / float(sw)));
  std::vector<uint32_t> out(size_t(dw) * dh);
  std::vector<float> work(size_t(sw) * 3);
  for (int y = 0; y < dh; ++y) {
    const FilterEntry& ve = v->entries[y];
    for (int x = 0; x < sw; ++x)
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (int k = ve.first; k <= ve.last; ++k)
          sum += ve.weights[k - ve.first] * float(src[k * sw + x] >> (8 * c) & 0xFF);
        // The column sums stay unrounded, so each channel is rounded only once, at the very end.
        work[x * 3 + c] = sum;
      }
    for (int x = 0; x < dw; ++x) {
      const FilterEntry& he = h->entries[x];
      uint32_t p = 0;
      for (int c = 0; c < 3; ++c) {
        float sum = 0;
        for (int k = he.first; k <= he.last; ++k) sum += he.weights[k - he.first] * work[k * 3 + c];
        // nearbyint follows the current rounding mode, which by default sends ties to even: 2.5
        // becomes 2 and 3.5 becomes 4.
        p |= uint32_t(std::nearbyint(sum)) << (8 * c);
      }
      out[y * dw + x] = p;
    }
  }
  return out;
}

TEST(ResampleImage, MatchesTheStepByStepResamplingExactly) {
  // The cases shrink both axes, enlarge both, and mix the two with ratios that are not whole
  // numbers.
  const struct { int sw, sh, dw, dh; } cases[] = {{64, 48, 16, 12}, {64, 48, 128, 96}, {37, 23, 50, 9}, {5, 40, 19, 3}};
  uint32_t seed = 99;
  for (const auto& c : cases) {
    std::vector<uint32_t> src(size_t(c.sw) * c.sh);
    // The fixed seed makes the noise the same on each run, and unsigned overflow simply wraps.
    // Byte 3 is noisy too, but the reference reads only the three low bytes.
    for (uint32_t& p : src) p = (seed = seed * 1664525u + 1013904223u);
    std::vector<uint32_t> dst(size_t(c.dw) * c.dh);
    ResampleImage(src.data(), c.sw, c.sh, dst.data(), c.dw, c.dh);
    EXPECT_EQ(dst, Reference(src, c.sw, c.sh, c.dw, c.dh)) << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
  }
}

TEST(ResampleImage, ZeroSizesWriteNothing) {
  std::vector<uint32_t> src(16, 0x00808080u), dst(16, 0xAAAAAAAAu);
  const struct {
    int sw, sh, dw, dh;
  } cases[] = {{0, 4, 4, 4}, {4, 0, 4, 4}, {4, 4, 0, 4}, {4, 4, 4, 0}, {0, 0, 0, 0}, {-1, 4, 4, 4}};
  for (const auto& c : cases) {
    ResampleImage(src.data(), c.sw, c.sh, dst.data(), c.dw, c.dh);
    for (uint32_t v : dst) ASSERT_EQ(v, 0xAAAAAAAAu);
  }
}

}  // namespace
