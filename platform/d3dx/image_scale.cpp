/*
 * Resizes 32-bit pictures and builds mip levels, treating the four channels independently. The
 * triangle path first computes a table of source weights per output row and per output column,
 * then blends source rows into one float row and resamples that row horizontally. The point path
 * copies single pixels, and the selector chooses between the two by filter number. Destination
 * buffers belong to the caller and must hold dw x dh pixels; the halving function returns its own.
 */
#include "platform/d3dx/image_scale.h"

#include <cmath>
#include <algorithm>
#include <cstring>

namespace qim::d3dx {

namespace {

// The source samples that feed one output sample: count weights that add up to 1, for consecutive
// positions starting at first.
struct Tap {
  uint32_t first = 0;
  uint32_t count = 0;
  std::vector<float> weights;
};

// Maps n source samples to count outputs along one axis. For 4 to 2, output 0 has centre 0.5 and
// radius 2, giving raw weights 0.75, 0.75, 0.25 and 0, which are divided by their sum of 1.75.
std::vector<Tap> TriangleTaps(uint32_t n, uint32_t count) {
  std::vector<Tap> taps(count);
  const double scale = double(count) / double(n);
  const double radius = scale < 1.0 ? 1.0 / scale : 1.0;
  for (uint32_t j = 0; j < count; ++j) {
    const double centre = (j + 0.5) / scale - 0.5;
    double lo = std::floor(centre - radius), hi = std::ceil(centre + radius);
    // Positions outside the picture are dropped rather than repeated; dividing by the sum of what
    // remains keeps the edges from darkening.
    if (lo < 0) lo = 0;
    if (hi > n - 1.0) hi = n - 1.0;
    Tap& t = taps[j];
    t.first = uint32_t(lo);
    double sum = 0;
    std::vector<double> w;
    for (uint32_t k = uint32_t(lo); k <= uint32_t(hi); ++k) {
      const double d = std::fabs(centre - k) / radius;
      const double v = d < 1.0 ? 1.0 - d : 0.0;
      w.push_back(v);
      sum += v;
    }
    if (sum <= 0) {
      // The centre falls between samples with no weight: take the nearest.
      w.assign(w.size(), 0.0);
      uint32_t nearest = uint32_t(std::lround(centre < 0 ? 0 : centre));
      if (nearest > n - 1) nearest = n - 1;
      w[nearest - t.first] = 1.0;
      sum = 1.0;
    }
    t.count = uint32_t(w.size());
    for (double v : w) t.weights.push_back(float(v / sum));
  }
  return taps;
}

inline uint32_t Clamp8(float v) {
  // Weights are rounded floats, so a blend of full-range values can land slightly outside 0..255;
  // the clamp keeps it from spilling into the next channel.
  const float r = std::nearbyint(v);
  return r <= 0.0f ? 0u : r >= 255.0f ? 255u : uint32_t(r);
}

}  // namespace

void ScaleArgbTriangle(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t* dst, uint32_t dw, uint32_t dh) {
  if (!sw || !sh || !dw || !dh) return;
  if (sw == dw && sh == dh) {
    // memmove permits dst to be src here. When the sizes differ the buffers must not overlap,
    // because source rows are still read after output rows are written.
    std::memmove(dst, src, size_t(sw) * sh * 4);
    return;
  }
  const std::vector<Tap> vt = TriangleTaps(sh, dh), ht = TriangleTaps(sw, dw);
  // One row at source width is enough, since the vertical blend for an output row is finished
  // before its horizontal pass starts.
  std::vector<float> work(size_t(sw) * 4);
  for (uint32_t y = 0; y < dh; ++y) {
    std::fill(work.begin(), work.end(), 0.0f);
    const Tap& v = vt[y];
    for (uint32_t k = 0; k < v.count; ++k) {
      const float w = v.weights[k];
      const uint32_t* row = src + size_t(v.first + k) * sw;
      for (uint32_t x = 0; x < sw; ++x) {
        const uint32_t p = row[x];
        float* o = &work[size_t(x) * 4];
        o[0] += w * float(p & 0xFF);
        o[1] += w * float(p >> 8 & 0xFF);
        o[2] += w * float(p >> 16 & 0xFF);
        o[3] += w * float(p >> 24);
      }
    }
    uint32_t* out = dst + size_t(y) * dw;
    for (uint32_t x = 0; x < dw; ++x) {
      const Tap& h = ht[x];
      float c[4] = {0, 0, 0, 0};
      for (uint32_t k = 0; k < h.count; ++k) {
        const float w = h.weights[k];
        const float* in = &work[size_t(h.first + k) * 4];
        for (int i = 0; i < 4; ++i) c[i] += w * in[i];
      }
      out[x] = Clamp8(c[0]) | Clamp8(c[1]) << 8 | Clamp8(c[2]) << 16 | Clamp8(c[3]) << 24;
    }
  }
}

void ScaleArgbPoint(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t* dst, uint32_t dw, uint32_t dh) {
  if (!sw || !sh || !dw || !dh) return;
  for (uint32_t y = 0; y < dh; ++y) {
    // The product is formed in 64 bits so it cannot wrap, and the division rounds down: 4 to 2
    // picks rows 0 and 2, and the index stays below sh.
    const uint32_t sy = uint32_t(uint64_t(y) * sh / dh);
    for (uint32_t x = 0; x < dw; ++x) dst[size_t(y) * dw + x] = src[size_t(sy) * sw + uint64_t(x) * sw / dw];
  }
}

void ScaleArgb(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t* dst, uint32_t dw, uint32_t dh,
               uint32_t filter) {
  const uint32_t kind = filter == 0xFFFFFFFFu ? 4u : (filter & 0xFFu);
  // The low byte alone selects the filter. Equal sizes go to the triangle function even for point
  // filters, because it then does a plain copy.
  if ((kind == 1 || kind == 2) && !(sw == dw && sh == dh))
    ScaleArgbPoint(src, sw, sh, dst, dw, dh);
  else
    ScaleArgbTriangle(src, sw, sh, dst, dw, dh);
}

// w and h must be at least 1. An odd side loses its last row or column: a width of 5 gives 2
// pixels made from columns 0 to 3.
std::vector<uint32_t> BoxHalve(const uint32_t* src, uint32_t w, uint32_t h) {
  const uint32_t nw = w > 1 ? w / 2 : 1, nh = h > 1 ? h / 2 : 1;
  const uint32_t fx = w > 1 ? 2 : 1, fy = h > 1 ? 2 : 1;
  std::vector<uint32_t> out(size_t(nw) * nh);
  for (uint32_t y = 0; y < nh; ++y)
    for (uint32_t x = 0; x < nw; ++x) {
      uint32_t sum[4] = {0, 0, 0, 0};
      for (uint32_t dy = 0; dy < fy; ++dy)
        for (uint32_t dx = 0; dx < fx; ++dx) {
          const uint32_t p = src[size_t(y * fy + dy) * w + x * fx + dx];
          for (int i = 0; i < 4; ++i) sum[i] += p >> (8 * i) & 0xFF;
        }
      const uint32_t n = fx * fy;
      uint32_t p = 0;
      // Adding half the divisor rounds to nearest: a sum of 6 over four pixels gives (6 + 2) / 4 =
      // 2.
      for (int i = 0; i < 4; ++i) p |= ((sum[i] + n / 2) / n) << (8 * i);
      out[size_t(y) * nw + x] = p;
    }
  return out;
}

}  // namespace qim::d3dx
