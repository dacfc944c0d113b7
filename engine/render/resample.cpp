#include "engine/render/resample.h"

#include <cassert>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>

FilterTable* NewFilterTable(int32_t count, int32_t taps) {
  if (count <= 0 || taps <= 0) return nullptr;
  FilterTable* table = new (std::nothrow) FilterTable;
  if (!table) return nullptr;
  table->entries = new (std::nothrow) FilterEntry[static_cast<size_t>(count)];
  if (!table->entries) {
    delete table;
    return nullptr;
  }
  table->count = count;
  table->taps = taps;
  for (int32_t i = 0; i < count; ++i) {
    float* w = new (std::nothrow) float[static_cast<size_t>(taps)]();
    if (!w) {
      FreeFilterTable(table);
      return nullptr;
    }
    table->entries[i].weights = w;
  }
  return table;
}

void FreeFilterTable(FilterTable* table) {
  if (!table) return;
  if (table->entries) {
    for (int32_t i = 0; i < table->count; ++i) delete[] table->entries[i].weights;
    delete[] table->entries;
  }
  delete table;
}

FilterTable* BuildFilterTable(int32_t count, int32_t n, float x) {
  if (count <= 0 || n <= 0 || !(x > 0.0f) || !std::isfinite(x)) return nullptr;
  // Shrinking widens the tent to cover every input that falls inside one output sample.
  float r = 1.0f;
  float s = 1.0f;
  if (x < 1.0f) {
    r = 1.0f / x;
    s = x;
  }
  const double tapsD = std::ceil(static_cast<double>(r)) * 2.0 + 1.0;
  if (tapsD > 2147483647.0) return nullptr;
  const int32_t taps = static_cast<int32_t>(tapsD);
  FilterTable* table = NewFilterTable(count, taps);
  if (!table) return nullptr;
  const float step = 1.0f / x;
  for (int32_t j = 0; j < count; ++j) {
    // Output j sits on input position j * n / count, in single precision.
    const float c = static_cast<float>(j) * step;
    double lo = std::floor(static_cast<double>(c - r));
    double hi = std::ceil(static_cast<double>(c + r));
    int32_t first = lo < 0.0 ? 0 : (lo > n - 1 ? n - 1 : static_cast<int32_t>(lo));
    int32_t last = hi > n - 1 ? n - 1 : (hi < 0.0 ? 0 : static_cast<int32_t>(hi));
    if (last - first + 1 > taps) {
      if (first < n)
        first += 1;
      else
        last -= 1;
    }
    FilterEntry& e = table->entries[j];
    e.first = first;
    e.last = last;
    float sum = 0.0f;
    for (int32_t k = first; k <= last; ++k) {
      const float t = std::fabs((c - static_cast<float>(k)) * s);
      const float w = t < 1.0f ? s * (1.0f - t) : 0.0f;
      e.weights[k - first] = w;
      sum += w;
    }
    if (sum > 0.0f) {
      const float inv = 1.0f / sum;
      for (int32_t k = first; k <= last; ++k) e.weights[k - first] *= inv;
    }
  }
  return table;
}

namespace {

uint8_t RoundChannel(float v) {
  // Nearest integer, ties to even: adding and taking away 2^23 leaves no fraction bits, and the
  // default rounding mode rounds the sum to even. Exact for every value below 2^23.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  const float r = (v + 8388608.0f) - 8388608.0f;
  return static_cast<uint8_t>(r);
}

// work[i] += w * row[i]; the two never overlap (restrict lets the loop be vectorised).
void AccumulateRow(float* __restrict work, const uint8_t* __restrict row, size_t n, float w) {
  for (size_t i = 0; i < n; ++i) work[i] += w * static_cast<float>(row[i]);
}

}  // namespace

void ResampleImage(const void* source, int32_t sw, int32_t sh, void* destination, int32_t dw, int32_t dh) {
  if (sw <= 0 || sh <= 0 || dw <= 0 || dh <= 0 || !source || !destination) return;
  const uint8_t* src = static_cast<const uint8_t*>(source);
  uint8_t* dst = static_cast<uint8_t*>(destination);
  const size_t srcBytes = static_cast<size_t>(sw) * static_cast<size_t>(sh) * 4;
  if (sw == dw && sh == dh) {
    if (src != dst) std::memmove(dst, src, srcBytes);
    return;
  }
  const size_t dstBytes = static_cast<size_t>(dw) * static_cast<size_t>(dh) * 4;
  assert((src + srcBytes <= dst || dst + dstBytes <= src) && "source and destination overlap");
  (void)dstBytes;

  FilterTable* vertical = BuildFilterTable(dh, sh, static_cast<float>(dh) / static_cast<float>(sh));
  FilterTable* horizontal = BuildFilterTable(dw, sw, static_cast<float>(dw) / static_cast<float>(sw));
  // The work row keeps four floats per source column so the vertical pass runs over the row's bytes
  // in one straight loop; the fourth float is never read.
  const size_t rowFloats = static_cast<size_t>(sw) * 4;
  float* work = new (std::nothrow) float[rowFloats];
  if (vertical && horizontal && work) {
    const size_t srcPitch = static_cast<size_t>(sw) * 4;
    for (int32_t y = 0; y < dh; ++y) {
      const FilterEntry& ve = vertical->entries[y];
      for (size_t i = 0; i < rowFloats; ++i) work[i] = 0.0f;
      // Each work entry accumulates its source rows in order first..last. Taps of weight 0 add
      // nothing and are skipped.
      for (int32_t k = ve.first; k <= ve.last; ++k) {
        const float w = ve.weights[k - ve.first];
        if (w == 0.0f) continue;
        AccumulateRow(work, src + static_cast<size_t>(k) * srcPitch, rowFloats, w);
      }
      uint8_t* out = dst + static_cast<size_t>(y) * static_cast<size_t>(dw) * 4;
      for (int32_t x = 0; x < dw; ++x) {
        const FilterEntry& he = horizontal->entries[x];
        float c0 = 0.0f, c1 = 0.0f, c2 = 0.0f;
        for (int32_t k = he.first; k <= he.last; ++k) {
          const float w = he.weights[k - he.first];
          if (w == 0.0f) continue;
          const float* e = work + static_cast<size_t>(k) * 4;
          c0 += w * e[0];
          c1 += w * e[1];
          c2 += w * e[2];
        }
        out[x * 4 + 0] = RoundChannel(c0);
        out[x * 4 + 1] = RoundChannel(c1);
        out[x * 4 + 2] = RoundChannel(c2);
        out[x * 4 + 3] = 0;
      }
    }
  }
  delete[] work;
  FreeFilterTable(horizontal);
  FreeFilterTable(vertical);
}
