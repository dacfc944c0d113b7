/*
 * Converts between JPEG streams and 32-bit pixel buffers through TurboJPEG. Both readers go
 * through one header check before trusting a size, and the decoder then picks a reduced decoding
 * scale, allocates the pixels and decompresses into them. The encoder checks its arguments, lets
 * the library allocate the stream and copies it out. Each call makes and destroys its own library
 * handle, so no state is carried over.
 */
#include "platform/d3dx/jpeg_codec.h"

#include <turbojpeg.h>

#include <climits>

namespace qim::d3dx {

namespace {

// Owns a TurboJPEG handle.
class TjHandle {
 public:
  explicit TjHandle(tjhandle h) : h_(h) {}
  ~TjHandle() {
    if (h_) tjDestroy(h_);
  }
  // Copying is barred because two owners would destroy the same handle twice.
  TjHandle(const TjHandle&) = delete;
  TjHandle& operator=(const TjHandle&) = delete;
  tjhandle get() const { return h_; }

 private:
  tjhandle h_;
};

bool Header(tjhandle h, const uint8_t* data, size_t size, int& w, int& ht, int& space) {
  // TurboJPEG takes the size as unsigned long, which is 32 bits on Windows, so a larger size_t
  // must be refused before the cast.
  if (!data || size == 0 || size > ULONG_MAX) return false;
  int subsamp = 0;
  w = ht = space = 0;
  if (tjDecompressHeader3(h, data, static_cast<unsigned long>(size), &w, &ht, &subsamp, &space) != 0) return false;
  return w > 0 && ht > 0 && uint32_t(w) <= kJpegMaxFileDimension && uint32_t(ht) <= kJpegMaxFileDimension;
}

}  // namespace

// width and height are written only on success. The colour space is not judged here, so a CMYK
// file reports its size although DecodeJpeg refuses it.
bool ReadJpegSize(const uint8_t* data, size_t size, uint32_t& width, uint32_t& height) {
  TjHandle h(tjInitDecompress());
  int w = 0, ht = 0, space = 0;
  if (!h.get() || !Header(h.get(), data, size, w, ht, space)) return false;
  width = uint32_t(w);
  height = uint32_t(ht);
  return true;
}

bool DecodeJpeg(const uint8_t* data, size_t size, uint32_t minWidth, uint32_t minHeight, JpegPicture& out) {
  out = JpegPicture{};
  TjHandle h(tjInitDecompress());
  int w = 0, ht = 0, space = 0;
  if (!h.get() || !Header(h.get(), data, size, w, ht, space)) return false;
  if (space == TJCS_CMYK || space == TJCS_YCCK) return false;

  // The scaling factor: the smallest decoded size that still covers the wanted one. Only the
  // factors 1/2, 1/4 and 1/8 are taken: the decoder reaches them by shortening its inverse
  // transform, while the others (3/4, 5/8, ...) decode more slowly than the full size.
  int numFactors = 0;
  const tjscalingfactor* all = tjGetScalingFactors(&numFactors);
  std::vector<tjscalingfactor> fast;
  for (int i = 0; all != nullptr && i < numFactors; ++i)
    if (all[i].num == 1 && (all[i].denom == 2 || all[i].denom == 4 || all[i].denom == 8)) fast.push_back(all[i]);
  const tjscalingfactor* factors = fast.empty() ? nullptr : fast.data();
  numFactors = static_cast<int>(fast.size());
  int dw = w, dh = ht;
  if (factors && (minWidth || minHeight)) {
    // For a 1000 x 600 file and a minimum of 200 x 100, 1/2 gives 500 x 300, 1/4 gives 250 x 150
    // and 1/8 gives 125 x 75, which is too small, so 250 x 150 is chosen. If nothing qualifies,
    // the full size stays. The order of the library's list does not matter.
    for (int i = 0; i < numFactors; ++i) {
      const int sw = TJSCALED(w, factors[i]), sh = TJSCALED(ht, factors[i]);
      if (sw > w || sh > ht) continue;  // never enlarge while decoding
      if (uint32_t(sw) < minWidth || uint32_t(sh) < minHeight) continue;
      if (sw < dw || sh < dh) dw = sw, dh = sh;
    }
  }
  if (uint32_t(dw) > kJpegMaxDecodedDimension || uint32_t(dh) > kJpegMaxDecodedDimension) {
    // Too large at the chosen size: try the smallest factor that fits the limit.
    bool found = false;
    for (int i = 0; factors && i < numFactors; ++i) {
      const int sw = TJSCALED(w, factors[i]), sh = TJSCALED(ht, factors[i]);
      if (sw > w || sh > ht) continue;
      // Among the sizes within the limit the largest wins: 10000 x 5000 becomes 2500 x 1250, not
      // 1250 x 625. The requested minimum is not tested again, so the result may be smaller than
      // asked.
      if (uint32_t(sw) <= kJpegMaxDecodedDimension && uint32_t(sh) <= kJpegMaxDecodedDimension && (!found || sw > dw)) {
        dw = sw, dh = sh, found = true;
      }
    }
    if (!found) return false;
  }

  // Zero filling gives defined contents to pixels that a damaged stream does not reach; the alpha
  // loop below turns them opaque black.
  out.pixels.assign(size_t(dw) * size_t(dh), 0);
  const int rc = tjDecompress2(h.get(), data, static_cast<unsigned long>(size),
                               reinterpret_cast<unsigned char*>(out.pixels.data()), dw, dw * 4, dh, TJPF_BGRA, 0);
  // The call also returns non-zero for mere warnings, so the error code has to separate those from
  // fatal errors.
  if (rc != 0 && tjGetErrorCode(h.get()) != TJERR_WARNING) {
    out = JpegPicture{};
    return false;
  }
  out.width = uint32_t(dw);
  out.height = uint32_t(dh);
  out.fileWidth = uint32_t(w);
  out.fileHeight = uint32_t(ht);
  for (uint32_t& p : out.pixels) p |= 0xFF000000u;
  return true;
}

bool EncodeJpeg(const uint8_t* pixels, uint32_t width, uint32_t height, size_t pitch, int quality,
                std::vector<uint8_t>& out) {
  out.clear();
  // The row stride is handed over as an int, hence its upper limit; the lower one keeps rows from
  // overlapping.
  if (!pixels || width == 0 || height == 0 || width > kJpegMaxFileDimension || height > kJpegMaxFileDimension ||
      pitch < size_t(width) * 4 || pitch > size_t(INT_MAX))
    return false;
  if (quality < 1) quality = 1;
  if (quality > 100) quality = 100;
  TjHandle h(tjInitCompress());
  if (!h.get()) return false;
  // A null buffer with size 0 asks TurboJPEG to allocate the output. That memory must go back
  // through tjFree, also when compression failed.
  unsigned char* buffer = nullptr;
  unsigned long bytes = 0;
  const int rc = tjCompress2(h.get(), pixels, int(width), int(pitch), int(height), TJPF_BGRX, &buffer, &bytes,
                             TJSAMP_420, quality, 0);
  if (rc == 0 && buffer) out.assign(buffer, buffer + bytes);
  if (buffer) tjFree(buffer);
  return rc == 0 && !out.empty();
}

}  // namespace qim::d3dx
