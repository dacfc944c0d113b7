#include "capture/motion_grid.h"

#include <atomic>
#include <cmath>
#include <cstring>

#include "platform/video/frame_sink.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace RZ {

namespace {

constexpr bool GreyDivisionIsExact() {
  for (uint32_t s = 0; s <= 765; ++s)
    if (((s * 21846u) >> 16) != s / 3) return false;
  return true;
}
static_assert(GreyDivisionIsExact(), "grey multiply-shift must equal the division by 3");

float CellWidth(int32_t width) { return static_cast<float>(width) * 0.023809524f; }
float CellHeight(int32_t height) { return static_cast<float>(height) * 0.03125f; }

}  // namespace

int32_t MotionCellThreshold(int32_t width, int32_t height) {
  const float cw = CellWidth(width);
  const float ch = CellHeight(height);
  const int32_t rh = static_cast<int32_t>(ch + 0.5f);
  const int32_t rw = static_cast<int32_t>(cw + 0.5f);
  return static_cast<int32_t>(static_cast<float>(rh * rw) * 0.25f + 0.5f);
}

bool CMotionGridLayout::Build(int32_t width, int32_t height) {
  m_width = m_height = m_threshold = 0;
  m_columnCell.clear();
  m_rowCell.clear();
  if (width <= 0 || height <= 0 || width > qim::video::kMaxFrameSide || height > qim::video::kMaxFrameSide)
    return false;
  const float cw = CellWidth(width);
  const float ch = CellHeight(height);
  const float inv = 1.0f / cw;
  m_columnCell.resize(width);
  m_rowCell.resize(height);
  for (int32_t x = 0; x < width; ++x) {
    const long c = std::lrintf(static_cast<float>(x) * inv);
    m_columnCell[x] = static_cast<uint8_t>(c >= kGridColumns - 1 ? kGridColumns - 1 : c);
  }
  for (int32_t y = 0; y < height; ++y) {
    const long r = std::lrintf(static_cast<float>(y) / ch);
    m_rowCell[y] = static_cast<uint8_t>(r >= kGridRows - 1 ? kGridRows - 1 : r);
  }
  // Both mappings grow with the position, so each cell is one run of columns or rows.
  for (int32_t c = 0, x = 0; c <= kGridColumns; ++c) {
    while (x < width && m_columnCell[x] < c) ++x;
    m_columnStart[c] = x;
  }
  m_columnStart[kGridColumns] = width;
  for (int32_t r = 0, y = 0; r <= kGridRows; ++r) {
    while (y < height && m_rowCell[y] < r) ++y;
    m_rowStart[r] = y;
  }
  m_rowStart[kGridRows] = height;
  m_width = width;
  m_height = height;
  m_threshold = MotionCellThreshold(width, height);
  return true;
}

namespace {

// Scalar forms of the two pixel passes, for the tails of rows and machines without SIMD.
inline void ConvertSpan(const uint8_t* src, size_t x0, size_t x1, uint32_t* pic, int32_t* grey) {
  for (size_t x = x0; x < x1; ++x) {
    const uint32_t b = src[3 * x], g = src[3 * x + 1], r = src[3 * x + 2];
    if (pic != nullptr) pic[x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    grey[x] = GreyOf(b, g, r);
  }
}

inline void MotionSpan(const int32_t* c, const int32_t* p, size_t x0, size_t x1, uint8_t* d, uint32_t* pic,
                       uint16_t* counts) {
  for (size_t x = x0; x < x1; ++x) {
    const int32_t delta = c[x] - p[x];
    const int32_t ad = delta < 0 ? -delta : delta;
    d[x] = static_cast<uint8_t>(ad);
    if (ad < kMotionThreshold) pic[x] &= 0x00FFFFFFu;
    counts[x] = static_cast<uint16_t>(counts[x] + (ad > kMotionThreshold ? 1 : 0));
  }
}

#if defined(__x86_64__) || defined(__i386__)
#define QIM_MOTION_X86 1

// 16 pixels per step: 48 bytes of blue, green, red spread to four vectors of 32-bit colours,
// and their grey values from the byte sums times 21846 >> 16 (the exact division by 3).
__attribute__((target("ssse3"))) size_t ConvertRowSsse3(const uint8_t* src, size_t x0, size_t w, uint32_t* pic,
                                                        uint8_t* tex, int32_t* grey) {
  const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
  const __m128i weights = _mm_set1_epi32(0x00010101);
  const __m128i ones16 = _mm_set1_epi16(1);
  const __m128i third = _mm_set1_epi16(21846);
  const __m128i zero = _mm_setzero_si128();
  size_t x = x0;
  for (; x + 16 <= w; x += 16) {
    const uint8_t* s = src + 3 * x;
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16));
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 32));
    __m128i px[4];
    px[0] = _mm_shuffle_epi8(a, spread);
    px[1] = _mm_shuffle_epi8(_mm_alignr_epi8(b, a, 12), spread);
    px[2] = _mm_shuffle_epi8(_mm_alignr_epi8(c, b, 8), spread);
    px[3] = _mm_shuffle_epi8(_mm_srli_si128(c, 4), spread);
    __m128i sum[4];
    for (int k = 0; k < 4; ++k) sum[k] = _mm_madd_epi16(_mm_maddubs_epi16(px[k], weights), ones16);
    const __m128i g01 = _mm_mulhi_epu16(_mm_packs_epi32(sum[0], sum[1]), third);
    const __m128i g23 = _mm_mulhi_epu16(_mm_packs_epi32(sum[2], sum[3]), third);
    __m128i* gd = reinterpret_cast<__m128i*>(grey + x);
    _mm_storeu_si128(gd + 0, _mm_unpacklo_epi16(g01, zero));
    _mm_storeu_si128(gd + 1, _mm_unpackhi_epi16(g01, zero));
    _mm_storeu_si128(gd + 2, _mm_unpacklo_epi16(g23, zero));
    _mm_storeu_si128(gd + 3, _mm_unpackhi_epi16(g23, zero));
    for (int k = 0; k < 4; ++k) {
      const __m128i colour = _mm_or_si128(px[k], alpha);
      if (pic != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(pic + x) + k, colour);
      if (tex != nullptr) _mm_storeu_si128(reinterpret_cast<__m128i*>(tex + 4 * x) + k, colour);
    }
  }
  return x;
}

// The same in 256-bit registers: each half of a register takes four pixels from a 16-byte load
// at 12-byte steps, so 16 pixels are 4 loads and two registers of eight colours.
__attribute__((target("avx2"))) size_t ConvertRowAvx2(const uint8_t* src, size_t w, uint32_t* pic, uint8_t* tex,
                                                      int32_t* grey) {
  const __m256i spread = _mm256_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1, 0, 1, 2, -1, 3, 4, 5,
                                          -1, 6, 7, 8, -1, 9, 10, 11, -1);
  const __m256i alpha = _mm256_set1_epi32(static_cast<int>(0xFF000000u));
  const __m256i weights = _mm256_set1_epi32(0x00010101);
  const __m256i ones16 = _mm256_set1_epi16(1);
  // In each 32-bit lane: 21846 in the low half, 0 in the high half, so the 16-bit high products
  // give (sum * 21846) >> 16 in the low half and 0 above it, a 32-bit grey value.
  const __m256i third = _mm256_set1_epi32(21846);
  size_t x = 0;
  // The last load of a step reads 4 bytes past its 16 pixels: those must still lie in the row.
  for (; 3 * x + 52 <= 3 * w; x += 16) {
    const uint8_t* s = src + 3 * x;
    __m256i px[2];
    for (int k = 0; k < 2; ++k) {
      const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24 * k));
      const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 24 * k + 12));
      px[k] = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1), spread);
    }
    for (int k = 0; k < 2; ++k) {
      const __m256i sum = _mm256_madd_epi16(_mm256_maddubs_epi16(px[k], weights), ones16);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(grey + x) + k, _mm256_mulhi_epu16(sum, third));
      const __m256i colour = _mm256_or_si256(px[k], alpha);
      if (pic != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(pic + x) + k, colour);
      if (tex != nullptr) _mm256_storeu_si256(reinterpret_cast<__m256i*>(tex + 4 * x) + k, colour);
    }
  }
  return x;
}

bool HasSsse3() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
  }();
  return has;
}

bool HasAvx2() {
  static const bool has = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return has;
}
#endif

MotionSimd BestAvailable() {
#if defined(__x86_64__) || defined(__i386__)
  if (HasAvx2()) return MotionSimd::kAvx2;
  return MotionSimd::kSse;
#else
  return MotionSimd::kPlain;
#endif
}

// The level asked for; -1 is the best the processor has, looked up on first use (so no static
// initialiser asks the processor before the compiler's own set-up has run).
std::atomic<int> g_simdLimit{-1};

MotionSimd CurrentLevel() {
  const int limit = g_simdLimit.load(std::memory_order_relaxed);
  const MotionSimd best = BestAvailable();
  return limit < 0 || limit > static_cast<int>(best) ? best : static_cast<MotionSimd>(limit);
}

#if QIM_MOTION_X86

// 16 pixels per step: |cur - prev| from 32-bit grey values, packed to bytes; alpha cleared
// below 12; per-column counts of changes above 12.
size_t MotionRowSse2(const int32_t* c, const int32_t* p, size_t x0, size_t w, uint8_t* d, uint32_t* pic,
                     uint16_t* counts) {
  const __m128i keepColour = _mm_set1_epi32(0x00FFFFFF);
  const __m128i limit32 = _mm_set1_epi32(kMotionThreshold);
  const __m128i limit16 = _mm_set1_epi16(kMotionThreshold);
  size_t x = x0;
  for (; x + 16 <= w; x += 16) {
    __m128i ad[4];
    for (int k = 0; k < 4; ++k) {
      const __m128i delta = _mm_sub_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(c + x) + k),
                                          _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + x) + k));
      const __m128i sign = _mm_srai_epi32(delta, 31);
      ad[k] = _mm_sub_epi32(_mm_xor_si128(delta, sign), sign);
      // Still pixels (below the threshold) keep their colour and lose their alpha.
      __m128i* pk = reinterpret_cast<__m128i*>(pic + x) + k;
      const __m128i still = _mm_cmplt_epi32(ad[k], limit32);
      const __m128i keep = _mm_or_si128(keepColour, _mm_andnot_si128(still, _mm_set1_epi32(-1)));
      _mm_storeu_si128(pk, _mm_and_si128(_mm_loadu_si128(pk), keep));
    }
    const __m128i d01 = _mm_packs_epi32(ad[0], ad[1]);
    const __m128i d23 = _mm_packs_epi32(ad[2], ad[3]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(d + x), _mm_packus_epi16(d01, d23));
    __m128i* ck = reinterpret_cast<__m128i*>(counts + x);
    _mm_storeu_si128(ck, _mm_sub_epi16(_mm_loadu_si128(ck), _mm_cmpgt_epi16(d01, limit16)));
    _mm_storeu_si128(ck + 1, _mm_sub_epi16(_mm_loadu_si128(ck + 1), _mm_cmpgt_epi16(d23, limit16)));
  }
  return x;
}

// 32 pixels per step in 256-bit registers. The packs work within each 128-bit half, so the
// 16-bit and byte results are put back in pixel order with a 64-bit lane permute.
__attribute__((target("avx2"))) size_t MotionRowAvx2(const int32_t* c, const int32_t* p, size_t w, uint8_t* d,
                                                     uint32_t* pic, uint16_t* counts) {
  const __m256i limit32 = _mm256_set1_epi32(kMotionThreshold);
  const __m256i limit16 = _mm256_set1_epi16(kMotionThreshold);
  size_t x = 0;
  for (; x + 32 <= w; x += 32) {
    __m256i ad[4];
    for (int k = 0; k < 4; ++k) {
      const __m256i delta = _mm256_sub_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x) + k),
                                             _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + x) + k));
      ad[k] = _mm256_abs_epi32(delta);
      // Still pixels (below the threshold) keep their colour and lose their alpha.
      __m256i* pk = reinterpret_cast<__m256i*>(pic + x) + k;
      const __m256i stillAlpha = _mm256_slli_epi32(_mm256_cmpgt_epi32(limit32, ad[k]), 24);
      _mm256_storeu_si256(pk, _mm256_andnot_si256(stillAlpha, _mm256_loadu_si256(pk)));
    }
    const __m256i d01 = _mm256_permute4x64_epi64(_mm256_packs_epi32(ad[0], ad[1]), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i d23 = _mm256_permute4x64_epi64(_mm256_packs_epi32(ad[2], ad[3]), _MM_SHUFFLE(3, 1, 2, 0));
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(d01, d23), _MM_SHUFFLE(3, 1, 2, 0));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(d + x), bytes);
    __m256i* ck = reinterpret_cast<__m256i*>(counts + x);
    _mm256_storeu_si256(ck, _mm256_sub_epi16(_mm256_loadu_si256(ck), _mm256_cmpgt_epi16(d01, limit16)));
    _mm256_storeu_si256(ck + 1, _mm256_sub_epi16(_mm256_loadu_si256(ck + 1), _mm256_cmpgt_epi16(d23, limit16)));
  }
  return x;
}
#endif

}  // namespace

MotionSimd BestMotionSimd() { return BestAvailable(); }

void SetMotionSimdLevel(MotionSimd level) { g_simdLimit.store(static_cast<int>(level)); }

MotionSimd GetMotionSimdLevel() { return CurrentLevel(); }

void SetMotionSimdEnabled(bool enabled) { SetMotionSimdLevel(enabled ? BestAvailable() : MotionSimd::kPlain); }

void ConvertCameraFrame(const uint8_t* bgr, int32_t width, int32_t height, uint32_t* picture, uint8_t* texture,
                        ptrdiff_t pitch, int32_t* grey) {
  const size_t w = static_cast<size_t>(width);
#if QIM_MOTION_X86
  const MotionSimd level = CurrentLevel();
  const bool avx2 = level == MotionSimd::kAvx2;
  const bool ssse3 = !avx2 && level == MotionSimd::kSse && HasSsse3();
#endif
  for (int32_t y = 0; y < height; ++y) {
    const uint8_t* src = bgr + static_cast<size_t>(y) * w * 3;
    int32_t* greyRow = grey + static_cast<size_t>(y) * w;
    uint32_t* pic = picture != nullptr ? picture + static_cast<size_t>(y) * w : nullptr;
    uint8_t* tex = picture != nullptr && texture != nullptr ? texture + y * pitch : nullptr;
    size_t x = 0;
#if QIM_MOTION_X86
    if (avx2) x = ConvertRowAvx2(src, w, pic, tex, greyRow);
    // The 16-pixel steps of SSSE3 read no byte past their pixels, so they also take what the
    // wider steps leave at the end of a row.
    if (avx2 || ssse3) x = ConvertRowSsse3(src, x, w, pic, tex, greyRow);
#endif
    ConvertSpan(src, x, w, pic, greyRow);
    if (tex != nullptr && x < w) std::memcpy(tex + 4 * x, pic + x, (w - x) * 4);
  }
}

void BuildMotionGrid(const CMotionGridLayout& layout, const int32_t* cur, const int32_t* prev, uint8_t* difference,
                     uint32_t* picture, int32_t* grid, uint16_t* columnCounts) {
  const int32_t width = layout.width();
  const size_t w = static_cast<size_t>(width);
  const int32_t threshold = layout.threshold();
#if QIM_MOTION_X86
  const MotionSimd level = CurrentLevel();
#endif
  std::memset(grid, 0, sizeof(int32_t) * kGridCells);
  for (int32_t r = 0; r < kGridRows; ++r) {
    const int32_t y0 = layout.RowStart(r), y1 = layout.RowStart(r + 1);
    if (y0 == y1) continue;
    // The rows of one cell row add their changed pixels per frame column first, then the
    // columns are summed per cell.
    std::memset(columnCounts, 0, sizeof(uint16_t) * w);
    for (int32_t y = y0; y < y1; ++y) {
      const size_t base = static_cast<size_t>(y) * w;
      size_t x = 0;
#if QIM_MOTION_X86
      if (level == MotionSimd::kAvx2)
        x = MotionRowAvx2(cur + base, prev + base, w, difference + base, picture + base, columnCounts);
      if (level != MotionSimd::kPlain)
        x = MotionRowSse2(cur + base, prev + base, x, w, difference + base, picture + base, columnCounts);
#endif
      MotionSpan(cur + base, prev + base, x, w, difference + base, picture + base, columnCounts);
    }
    // Frame cell (c, r) is grid index 1343 - (r * 42 + c).
    int32_t* gridRow = grid + (kGridCells - 1) - r * kGridColumns;
    for (int32_t cc = 0; cc < kGridColumns; ++cc) {
      int32_t sum = 0;
      for (int32_t x = layout.ColumnStart(cc), x1 = layout.ColumnStart(cc + 1); x < x1; ++x) sum += columnCounts[x];
      gridRow[-cc] = sum > threshold ? 1 : 0;
    }
  }
}

}  // namespace RZ
