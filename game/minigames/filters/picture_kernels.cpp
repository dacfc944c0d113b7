/*
 * Turns camera pictures, byte images and integer maps into texture rows on the CPU. Sources are
 * packed w elements to a row, while destinations advance by pitch bytes through TexelRow. The
 * blurs, the trail and the alpha average work in place, so their results depend on scan order and
 * on what the buffer already holds. The mosaic runs from DrawCrystalSeeds through BuildCrystalMap
 * to WriteCrystalTexels. SketchPicture chains a gradient, three rounds of BoxBlur3x3 and
 * StretchContrast, and an overlay lookup.
 */
#include "game/minigames/filters/picture_kernels.h"

#include <array>
#include <cfloat>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

#include "engine/foundation/random.h"

// The heaviest passes are built twice, for AVX2 and for any x86-64, and the loader picks one.
// Both give the same bytes: no fused multiply-adds, the same operations in the same order.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define QIM_KERNEL_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define QIM_KERNEL_CLONES
#endif

namespace {

// The pitch counts bytes, so it is added before the cast to pixels, and it is widened first so
// that pitch * y can't overflow 32 bits.
inline uint32_t* TexelRow(uint8_t* bits, int32_t pitch, int32_t y) {
  return reinterpret_cast<uint32_t*>(bits + static_cast<ptrdiff_t>(pitch) * y);
}

// Needs e in 0..255: a larger value would spill into the next colour byte. 0x80 gives 0xFF808080.
inline uint32_t Grey(uint32_t e) { return 0xFF000000u | (e << 16) | (e << 8) | e; }

// Overlay of a byte with itself, applied three times.
const std::array<uint8_t, 256>& ContrastTable() {
  static const std::array<uint8_t, 256> table = [] {
    std::array<uint8_t, 256> t{};
    for (uint32_t v = 0; v < 256; ++v) {
      uint32_t x = v;
      // Each round pushes a byte away from the middle: 64 goes 32, 8, 0 and 192 goes 224, 248,
      // 255.
      for (int i = 0; i < 3; ++i) x = OverlayByte(x, x);
      t[v] = static_cast<uint8_t>(x);
    }
    return t;
  }();
  return table;
}

// Overlay of every byte a (row) with every blend b (column): table[b * 256 + a].
const std::vector<uint8_t>& OverlayTable() {
  static const std::vector<uint8_t> table = [] {
    std::vector<uint8_t> t(256 * 256);
    // The blend is the outer index so that the 256 results for one blend lie together;
    // SketchPicture picks one such row per pixel and looks up all three colour bytes in it.
    for (uint32_t b = 0; b < 256; ++b)
      for (uint32_t a = 0; a < 256; ++a) t[b * 256 + a] = OverlayByte(a, b);
    return t;
  }();
  return table;
}

}  // namespace

uint32_t OverlayColour(uint32_t base, uint32_t blend) {
  uint32_t out = base & 0xFF000000u;
  // Shifts 0, 8 and 16 cover the colour bytes and leave out alpha. A blend byte of 128 hardly
  // changes the base: 64 stays 64 and 192 becomes 193.
  for (int shift = 0; shift < 24; shift += 8) {
    out |= static_cast<uint32_t>(OverlayByte((base >> shift) & 0xFF, (blend >> shift) & 0xFF)) << shift;
  }
  return out;
}

// The four-byte sum is at most 1020, so the quarter fits a byte. It rounds down, so repeated
// passes darken slightly: 1, 0, 0, 0 averages to 0.
void BlurBytes2x2(uint8_t* b, int32_t w, int32_t h, int32_t passes) {
  if (b == nullptr || w < 2 || h < 2) return;
  // Either direction reads only neighbours that come later in its own scan order, so every pass
  // is a function of the image before it: each row is computed from unchanged rows into a
  // scratch row and copied back, which the compiler vectorises.
  std::vector<uint8_t> scratch(static_cast<size_t>(w));
  uint8_t* out = scratch.data();
  for (int32_t pass = 0; pass < passes; ++pass) {
    // An odd pass moves the picture half a pixel up and left, an even one half a pixel down and
    // right, so a pair of passes leaves it in place.
    if ((pass & 1) != 0) {
      for (int32_t y = 0; y <= h - 2; ++y) {
        uint8_t* row = b + static_cast<ptrdiff_t>(y) * w;
        const uint8_t* below = row + w;
        for (int32_t x = 0; x <= w - 2; ++x) {
          out[x] = static_cast<uint8_t>((row[x] + row[x + 1] + below[x] + below[x + 1]) >> 2);
        }
        // The last column has no right neighbour and was not computed, so only w - 1 bytes go
        // back; the last row also keeps its values.
        std::memcpy(row, out, static_cast<size_t>(w - 1));
      }
    } else {
      // Runs upwards so that the row above still holds its values from before this pass.
      for (int32_t y = h - 1; y >= 1; --y) {
        uint8_t* row = b + static_cast<ptrdiff_t>(y) * w;
        const uint8_t* above = row - w;
        for (int32_t x = 1; x <= w - 1; ++x) {
          out[x] = static_cast<uint8_t>((row[x] + row[x - 1] + above[x] + above[x - 1]) >> 2);
        }
        std::memcpy(row + 1, out + 1, static_cast<size_t>(w - 1));
      }
    }
  }
}

// Reversed or empty extents give a width or height of 0 and empty buffers, while the corners are
// stored as passed for Update's bounds test. The threshold is set here too, so a caller who wants
// another value must assign it after Init.
void CEdgeImage::Init(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t pictureWidth, int32_t pictureHeight) {
  m_X0 = x0;
  m_Y0 = y0;
  m_X1 = x1;
  m_Y1 = y1;
  m_PictureWidth = pictureWidth > 0 ? pictureWidth : 0;
  m_PictureHeight = pictureHeight > 0 ? pictureHeight : 0;
  m_Width = x1 - x0 > 0 ? x1 - x0 : 0;
  m_Height = y1 - y0 > 0 ? y1 - y0 : 0;
  m_Threshold = 12;
  const size_t region = static_cast<size_t>(m_Width) * static_cast<size_t>(m_Height);
  m_Grey.assign(region, 0);
  m_Edges.assign(region, 0);
  m_Picture.assign(static_cast<size_t>(m_PictureWidth) * static_cast<size_t>(m_PictureHeight), 0);
}

// The picture must hold m_PictureWidth * m_PictureHeight pixels. A null picture, or a call before
// Init, changes nothing and the earlier edges stay.
void CEdgeImage::Update(const uint32_t* picture) {
  if (picture == nullptr || m_Picture.empty()) return;
  std::memcpy(m_Picture.data(), picture, m_Picture.size() * sizeof(uint32_t));
  // A region that reaches outside the picture reads nothing outside it.
  if (m_X0 < 0 || m_Y0 < 0 || m_X1 > m_PictureWidth || m_Y1 > m_PictureHeight) return;
  const int32_t w = m_Width, h = m_Height;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* source = m_Picture.data() + static_cast<ptrdiff_t>(m_Y0 + y) * m_PictureWidth + m_X0;
    uint8_t* grey = m_Grey.data() + static_cast<ptrdiff_t>(y) * w;
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = source[x];
      grey[x] = static_cast<uint8_t>(((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) / 3);
    }
  }
  const int32_t threshold = m_Threshold;
  // Stops one short in both directions because the last row and column lack a neighbour; their
  // edge bytes keep the zeros from Init.
  for (int32_t y = 0; y + 1 < h; ++y) {
    const uint8_t* g = m_Grey.data() + static_cast<ptrdiff_t>(y) * w;
    const uint8_t* below = g + w;
    uint8_t* e = m_Edges.data() + static_cast<ptrdiff_t>(y) * w;
    for (int32_t x = 0; x + 1 < w; ++x) {
      const int32_t a = std::abs(g[x] - below[x]);
      const int32_t b = std::abs(g[x] - g[x + 1]);
      // The larger of the two steps decides, and it must exceed the threshold: with 12, a step of
      // 12 gives 0 and a step of 13 gives 255.
      e[x] = (a > b ? a : b) > threshold ? 255 : 0;
    }
  }
}

void WriteOutlineTexels(const uint8_t* edges, int32_t w, int32_t h, int32_t mode, uint8_t* bits, int32_t pitch) {
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* e = edges + static_cast<ptrdiff_t>(y) * w;
    uint32_t* out = TexelRow(bits, pitch, y);
    switch (mode) {
      case 0:
        for (int32_t x = 0; x < w; ++x) out[x] = Grey(255u - e[x]);
        break;
      case 1:
        for (int32_t x = 0; x < w; ++x) out[x] = Grey(e[x]);
        break;
      default:
        // The edge byte moves into alpha over black, so 255 is opaque black and 0 is fully
        // transparent.
        for (int32_t x = 0; x < w; ++x) out[x] = static_cast<uint32_t>(e[x]) << 24;
        break;
    }
  }
}

// At this rate a full alpha of 255 fades in about half a second. A dt of 0.02 gives 10; a dt below
// 1/510 gives 0, so nothing fades in that frame.
int32_t TrailDecay(float dt) { return static_cast<int32_t>(510.0f * dt); }

// The fade lives in the texture itself: alpha is read back from bits, so the rows must still hold
// what the previous frame wrote.
QIM_KERNEL_CLONES
void WriteTrailTexels(const uint32_t* picture, const uint8_t* difference, int32_t w, int32_t h, bool negative,
                      int32_t decay, uint8_t* bits, int32_t pitch) {
  // Exclusive-or with 0xFF turns a colour byte c into 255 - c; with 0 the colour passes unchanged.
  const uint32_t flip = negative ? 0x00FFFFFFu : 0u;
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* source = picture + static_cast<ptrdiff_t>(y) * w;
    const uint8_t* diff = difference != nullptr ? difference + static_cast<ptrdiff_t>(y) * w : nullptr;
    uint32_t* out = TexelRow(bits, pitch, y);
    for (int32_t x = 0; x < w; ++x) {
      const int32_t a = static_cast<int32_t>(out[x] >> 24);
      // Stops at 0 instead of wrapping: alpha 5 with decay 10 gives 0.
      uint32_t alpha = a > decay ? static_cast<uint32_t>(a - decay) : 0u;
      // Comes after the decay so that a changed pixel starts this frame at full strength.
      if (diff != nullptr && diff[x] > kTrailDifferenceThreshold) alpha = 255;
      out[x] = ((source[x] ^ flip) & 0x00FFFFFFu) | (alpha << 24);
    }
  }
}

QIM_KERNEL_CLONES
void AverageAlpha2x2(uint8_t* bits, int32_t pitch, int32_t w, int32_t h) {
  for (int32_t y = 0; y + 1 < h; ++y) {
    // The offset of 3 reaches the alpha byte, the highest of a little-endian pixel; stepping by 4
    // then stays on alpha and leaves the colours alone.
    uint8_t* row = bits + static_cast<ptrdiff_t>(pitch) * y + 3;
    const uint8_t* below = row + pitch;
    for (int32_t x = 0; x + 1 < w; ++x) {
      const int32_t i = 4 * x;
      // The right and lower neighbours are still unaveraged when read, so no scratch row is
      // needed. The last row and column keep their alpha.
      row[i] = static_cast<uint8_t>((row[i] + row[i + 4] + below[i] + below[i + 4]) >> 2);
    }
  }
}

void ClearAlpha(uint8_t* bits, int32_t pitch, int32_t w, int32_t h) {
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = TexelRow(bits, pitch, y);
    for (int32_t x = 0; x < w; ++x) row[x] &= 0x00FFFFFFu;
  }
}

// Seeds are in grid units, each up to half a cell from its grid point, and are stored row by row
// as BuildCrystalMap indexes them.
std::vector<CVector2> DrawCrystalSeeds(int32_t n) {
  std::vector<CVector2> seeds;
  if (n <= 0) return seeds;
  seeds.reserve(static_cast<size_t>(n) * static_cast<size_t>(n));
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      // Two separate statements fix the order of the draws; as arguments of one call their order
      // would be unspecified and the same generator state could give another mosaic.
      const float rx = RandomFloat(-0.5f, 0.5f);
      const float ry = RandomFloat(-0.5f, 0.5f);
      seeds.emplace_back(static_cast<float>(j) + rx, static_cast<float>(i) + ry);
    }
  }
  return seeds;
}

// Each pixel is converted to grid units, compared with the seeds around its nearest grid point,
// and given the picture index of the winner's grid point. The map doesn't depend on the picture's
// contents, so it can serve many frames.
void BuildCrystalMap(int32_t w, int32_t h, int32_t n, const CVector2* seeds, bool borders, int32_t* map) {
  if (w <= 0 || h <= 0 || map == nullptr) return;
  if (n <= 0 || seeds == nullptr) {
    std::memset(map, 0, static_cast<size_t>(w) * static_cast<size_t>(h) * sizeof(int32_t));
    return;
  }
  const float fw = static_cast<float>(w), fh = static_cast<float>(h), fn = static_cast<float>(n);
  auto clampCell = [n](int32_t v) { return v < 0 ? 0 : (v > n - 1 ? n - 1 : v); };
  for (int32_t r = 0; r < h; ++r) {
    const float py = static_cast<float>(r) / fh * fn;
    const int32_t cy = static_cast<int32_t>(py + 0.5f);
    for (int32_t c = 0; c < w; ++c) {
      const float px = static_cast<float>(c) / fw * fn;
      // Adding 0.5 before truncation rounds to the nearest grid point, as px is never negative.
      // With w = 640 and n = 32, column 100 gives px = 5 and candidate columns 4, 5 and 6.
      const int32_t cx = static_cast<int32_t>(px + 0.5f);
      const CVector2 here(px, py);
      int32_t bestColumn = 0, bestRow = 0;
      float best = FLT_MAX;
      bool found = false;
      for (int32_t dc = -1; dc <= 1; ++dc) {
        // At the rim clamping repeats a candidate, which changes nothing because an equal distance
        // doesn't replace the best.
        const int32_t column = clampCell(cx + dc);
        for (int32_t dr = -1; dr <= 1; ++dr) {
          const int32_t row = clampCell(cy + dr);
          const float d = (here - seeds[static_cast<ptrdiff_t>(row) * n + column]).Length();
          if (!found || d < best) {
            found = true;
            best = d;
            bestColumn = column;
            bestRow = row;
          }
        }
      }
      // Scales the grid point, without its jitter, back to pixels; the product is 64-bit to avoid
      // overflow. With 640 x 480 and n = 32, column 5 and row 2 give x = 100, y = 30 and index
      // 19300.
      int32_t x = static_cast<int32_t>(static_cast<int64_t>(w) * bestColumn / n);
      int32_t y = static_cast<int32_t>(static_cast<int64_t>(h) * bestRow / n);
      if (x > w - 1) x = w - 1;
      if (y > h - 1) y = h - 1;
      map[static_cast<ptrdiff_t>(r) * w + c] = w * y + x;
    }
  }
  if (!borders) return;
  // Scanning forwards, the right and lower neighbours are still unchanged when compared.
  for (int32_t y = 0; y + 1 < h; ++y) {
    for (int32_t x = 0; x + 1 < w; ++x) {
      int32_t& m = map[static_cast<ptrdiff_t>(y) * w + x];
      // Only the left or upper pixel of a differing pair is cleared, which keeps the border lines
      // thin.
      if (m != map[static_cast<ptrdiff_t>(y) * w + x + 1] || m != map[static_cast<ptrdiff_t>(y + 1) * w + x]) m = 0;
    }
  }
  for (int32_t y = 0; y < h; ++y) {
    map[static_cast<ptrdiff_t>(y) * w] = 0;
    map[static_cast<ptrdiff_t>(y) * w + w - 1] = 0;
  }
  for (int32_t x = 0; x < w; ++x) {
    map[x] = 0;
    map[static_cast<ptrdiff_t>(h - 1) * w + x] = 0;
  }
}

void WriteCrystalTexels(const uint32_t* picture, const int32_t* map, int32_t w, int32_t h, uint8_t* bits,
                        int32_t pitch) {
  for (int32_t y = 0; y < h; ++y) {
    const int32_t* m = map + static_cast<ptrdiff_t>(y) * w;
    uint32_t* out = TexelRow(bits, pitch, y);
    // Index 0 doubles as the marker for black, so picture[0] is never shown through the map. Other
    // entries must lie within the picture.
    for (int32_t x = 0; x < w; ++x) out[x] = m[x] != 0 ? picture[m[x]] : 0xFF000000u;
  }
}

void WriteGridTexels(const int32_t* grid, int32_t w, int32_t h, uint8_t* bits, int32_t pitch) {
  constexpr int32_t kColumns = 42, kRows = 32;
  const int32_t columns = w < kColumns ? w : kColumns;
  const int32_t rows = h < kRows ? h : kRows;
  for (int32_t row = 0; row < rows; ++row) {
    uint32_t* out = TexelRow(bits, pitch, row);
    for (int32_t column = 0; column < columns; ++column) {
      // The grid is 42 wide whatever the texture's width, so the index uses kColumns and not the
      // clamped count. Texels outside the grid are left untouched.
      out[column] = grid[row * kColumns + column] != 0 ? 0xFFFFFFFFu : 0xFF000000u;
    }
  }
}

QIM_KERNEL_CLONES
void WriteGreyDifferenceTexels(const int32_t* current, const int32_t* previous, int32_t w, int32_t h, uint8_t* bits,
                               int32_t pitch) {
  for (int32_t y = 0; y < h; ++y) {
    const int32_t* c = current + static_cast<ptrdiff_t>(y) * w;
    const int32_t* p = previous + static_cast<ptrdiff_t>(y) * w;
    uint32_t* out = TexelRow(bits, pitch, y);
    for (int32_t x = 0; x < w; ++x) {
      // Grey values are bytes in 32-bit slots: the difference fits without overflow.
      const int32_t d = c[x] - p[x];
      const uint32_t e = static_cast<uint32_t>(d < 0 ? -d : d) * 2u;
      // The doubled difference is even, so 127 gives 254 as it is, while 128 gives 256 and is cut
      // to 255, which Grey needs.
      out[x] = Grey(e > 254u ? 255u : e);
    }
  }
}

void WriteContrastTexels(const uint32_t* picture, int32_t w, int32_t h, uint8_t* bits, int32_t pitch) {
  const std::array<uint8_t, 256>& t = ContrastTable();
  for (int32_t y = 0; y < h; ++y) {
    const uint32_t* source = picture + static_cast<ptrdiff_t>(y) * w;
    uint32_t* out = TexelRow(bits, pitch, y);
    for (int32_t x = 0; x < w; ++x) {
      const uint32_t p = source[x];
      out[x] = (p & 0xFF000000u) | (static_cast<uint32_t>(t[(p >> 16) & 0xFF]) << 16) |
               (static_cast<uint32_t>(t[(p >> 8) & 0xFF]) << 8) | t[p & 0xFF];
    }
  }
}

// All sums are finished before any pixel is written back; otherwise later sums would mix blurred
// and unblurred values. The border of sums is neither written nor read.
QIM_KERNEL_CLONES
void BoxBlur3x3(float* f, float* sums, int32_t w, int32_t h) {
  if (w < 3 || h < 3) return;
  for (int32_t y = 1; y <= h - 2; ++y) {
    const float* above = f + static_cast<ptrdiff_t>(y - 1) * w;
    const float* row = above + w;
    const float* below = row + w;
    float* out = sums + static_cast<ptrdiff_t>(y) * w;
    for (int32_t x = 1; x <= w - 2; ++x) {
      out[x] = above[x - 1] + above[x] + above[x + 1] + row[x - 1] + row[x] + row[x + 1] + below[x - 1] + below[x] +
               below[x + 1];
    }
  }
  for (int32_t y = 1; y <= h - 2; ++y) {
    float* row = f + static_cast<ptrdiff_t>(y) * w;
    const float* s = sums + static_cast<ptrdiff_t>(y) * w;
    for (int32_t x = 1; x <= w - 2; ++x) row[x] = s[x] * 0.11111111f;
  }
}

QIM_KERNEL_CLONES
void StretchContrast(float* f, int32_t w, int32_t h) {
  // The values are never NaN, so the order in which the extremes are found does not matter:
  // four lanes at a time, then the rest.
  __m128 maximum4 = _mm_set1_ps(1.1754944e-38f);
  __m128 minimum4 = _mm_set1_ps(3.4028235e38f);
  float maximum = 1.1754944e-38f;
  float minimum = 3.4028235e38f;
  const bool scanned = w >= 3 && h >= 3;
  for (int32_t y = 1; y <= h - 2; ++y) {
    const float* row = f + static_cast<ptrdiff_t>(y) * w;
    int32_t x = 1;
    // Takes four values only while all of them lie in the interior. With w = 12 the interior is
    // 1..10: two groups cover 1..8 and the loop below takes 9 and 10.
    for (; x + 3 <= w - 2; x += 4) {
      const __m128 v = _mm_loadu_ps(row + x);
      maximum4 = _mm_max_ps(maximum4, v);
      minimum4 = _mm_min_ps(minimum4, v);
    }
    for (; x <= w - 2; ++x) {
      if (row[x] > maximum) maximum = row[x];
      if (row[x] < minimum) minimum = row[x];
    }
  }
  alignas(16) float lanes[8];
  _mm_store_ps(lanes, maximum4);
  _mm_store_ps(lanes + 4, minimum4);
  for (int i = 0; i < 4; ++i) {
    if (lanes[i] > maximum) maximum = lanes[i];
    if (lanes[4 + i] < minimum) minimum = lanes[4 + i];
  }
  // Both ends are pulled in, so the extremes clip. With a minimum of 0.1 and a maximum of 0.9, lo
  // is 0.13 and range 0.5: 0.38 maps to 0.5, and 0.63 or more to 1.
  const float lo = 1.3f * minimum;
  const float range = maximum - 0.3f * maximum - lo;
  // A flat interior leaves no range (zero, or below the normal floats): its documented result is
  // an image of zeros, which also keeps 1 / range from becoming infinite.
  const bool flat = !scanned || !(std::fabs(range) >= FLT_MIN) || !std::isfinite(lo);
  const float scale = flat ? 0.0f : 1.0f / range;
  for (int32_t y = 0; y < h; ++y) {
    float* row = f + static_cast<ptrdiff_t>(y) * w;
    // Rewrites the border as well as the interior, except column 0, which SketchPicture doesn't
    // use.
    for (int32_t x = 1; x < w; ++x) {
      const float v = flat ? 0.0f : (row[x] - lo) * scale;
      // Written so that NaN also becomes 0; SketchPicture turns these values into table offsets
      // without a further check.
      row[x] = !(v > 0.0f) ? 0.0f : (v > 1.0f ? 1.0f : v);
    }
  }
}

void SketchPicture(uint32_t* pixels, int32_t w, int32_t h, CSketchScratch& scratch) {
  if (pixels == nullptr || w <= 0 || h <= 0) return;
  const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
  // Zeroed on every call because the gradient loop skips the last row and column, which would
  // otherwise carry values from the previous picture.
  scratch.image.assign(count, 0.0f);
  scratch.sums.resize(count);
  float* f = scratch.image.data();
  // The grey of every pixel once, into the scratch image of sums (overwritten by the blurs).
  float* grey = scratch.sums.data();
  for (size_t i = 0; i < count; ++i) {
    const uint32_t p = pixels[i];
    grey[i] = static_cast<float>((p & 0xFF) + ((p >> 8) & 0xFF) + ((p >> 16) & 0xFF)) * 0.33333334f;
  }
  for (int32_t y = 0; y + 1 < h; ++y) {
    const float* g = grey + static_cast<ptrdiff_t>(y) * w;
    const float* below = g + w;
    float* out = f + static_cast<ptrdiff_t>(y) * w;
    for (int32_t x = 0; x + 1 < w; ++x) {
      // The weights cancel on flat areas. A grey of 90 with three neighbours of 30 gives 180, then
      // 60 after the third and about 0.23 after the division by 256.
      const float v = 3.0f * g[x] - g[x + 1] - below[x] - below[x + 1];
      out[x] = std::fabs(v) * 0.33333334f * 0.00390625f;
    }
  }
  // Each blur widens the lines and weakens them, and the stretch restores their range before the
  // next round. The grey values in sums are no longer needed here.
  for (int i = 0; i < 3; ++i) {
    BoxBlur3x3(f, scratch.sums.data(), w, h);
    StretchContrast(f, w, h);
  }
  const uint8_t* overlay = OverlayTable().data();
  for (int32_t y = 0; y < h; ++y) {
    uint32_t* row = pixels + static_cast<ptrdiff_t>(y) * w;
    const float* values = f + static_cast<ptrdiff_t>(y) * w;
    // Column 0 keeps its original pixels. Elsewhere a value of 1 selects blend 0, which turns a
    // byte of 64 into 0, and a value of 0 selects blend 255, which turns it into 127.
    for (int32_t x = 1; x < w; ++x) {
      // The values are clamped to 0..1, so c is 0..255.
      const uint8_t* blend = overlay + 256 * static_cast<int32_t>(255.0f - 255.0f * values[x]);
      const uint32_t p = row[x];
      row[x] = (p & 0xFF000000u) | (static_cast<uint32_t>(blend[(p >> 16) & 0xFF]) << 16) |
               (static_cast<uint32_t>(blend[(p >> 8) & 0xFF]) << 8) | blend[p & 0xFF];
    }
  }
}

void CopyPictureToTexels(const uint32_t* picture, int32_t w, int32_t h, uint8_t* bits, int32_t pitch) {
  for (int32_t y = 0; y < h; ++y) {
    // Copied row by row because the pitch may be wider than the w * 4 bytes of a picture row.
    std::memcpy(TexelRow(bits, pitch, y), picture + static_cast<ptrdiff_t>(y) * w, static_cast<size_t>(w) * 4);
  }
}
