/*
 * Keeps a small byte mask and stamps it into larger cell maps. Alloc fixes the size, Load or
 * LoadFromBuffer then fills the bytes only if the length matches, and Paint writes a value under
 * the non-zero ones. A buffer exists exactly when the size is not 0 x 0, which the other methods
 * rely on.
 */
#include "capture/motion_mask.h"

#include <atomic>
#include <cstring>
#include <new>

#include "engine/foundation/files.h"

namespace RZ {

namespace {
std::atomic<MaskFileReader> g_maskReader{nullptr};
// Masks cover grid cells; anything far larger is a caller's mistake, not a mask.
constexpr int64_t kMaxMaskBytes = int64_t{1} << 24;
}  // namespace

void SetMaskFileReader(MaskFileReader reader) { g_maskReader.store(reader); }

void CMotionMask::Alloc(int32_t width, int32_t height) {
  Free();
  if (width <= 0 || height <= 0) return;
  // Multiplied in 64 bits, because 65536 x 65536 would overflow int32 before the comparison.
  if (static_cast<int64_t>(width) * height > kMaxMaskBytes) return;
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The size is set only once the buffer exists, so a failed allocation leaves the 0 x 0 state
  // from Free.
  m_bits.reset(new (std::nothrow) uint8_t[bytes]());
  if (!m_bits) return;
  m_width = width;
  m_height = height;
}

void CMotionMask::Free() {
  m_bits.reset();
  m_width = 0;
  m_height = 0;
}

bool CMotionMask::LoadFromBuffer(const uint8_t* bytes, size_t size) {
  if (!m_bits) return false;
  const size_t expected = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
  if (bytes == nullptr || size != expected) return false;
  std::memcpy(m_bits.get(), bytes, expected);
  return true;
}

bool CMotionMask::Load(const std::string& fileName) {
  if (!m_bits) return false;
  const std::string path = "Data\\Mask\\" + fileName;
  const size_t expected = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
  // Read once, so a reader swapped by another thread cannot change between the test and the call.
  MaskFileReader reader = g_maskReader.load();
  if (reader != nullptr) {
    std::vector<uint8_t> bytes;
    if (!reader(path, bytes)) return false;
    return LoadFromBuffer(bytes.data(), bytes.size());
  }
  // The file's length must be the mask's exactly; the size never comes from the file.
  const int32_t length = GetFileLength(path.c_str());
  if (length <= 0 || static_cast<size_t>(length) != expected) return false;
  // Read into a temporary so that a short read leaves the mask unchanged.
  std::vector<uint8_t> bytes(expected);
  if (ReadWholeFile(path.c_str(), bytes.data(), length) != length) return false;
  return LoadFromBuffer(bytes.data(), bytes.size());
}

void CMotionMask::Paint(uint8_t* target, int32_t targetWidth, int32_t targetHeight, int32_t row, int32_t column,
                        uint8_t value, bool wrap) const {
  if (target == nullptr || !m_bits || targetWidth <= 0 || targetHeight <= 0) return;
  for (int32_t n = 0; n < m_height; ++n) {
    for (int32_t m = 0; m < m_width; ++m) {
      if (!At(m, n)) continue;
      int64_t x = static_cast<int64_t>(column) + m;
      int64_t y = static_cast<int64_t>(row) + n;
      // Uses the motion grid's 42 x 32, whatever the target's size: column 43 becomes 1, but -43
      // becomes -1 and is skipped below.
      if (wrap) {
        if (x < 0)
          x += 42;
        else if (x > 41)
          x -= 42;
        if (y < 0)
          y += 32;
        else if (y > 31)
          y -= 32;
      }
      if (x < 0 || y < 0 || x >= targetWidth || y >= targetHeight) continue;
      target[y * targetWidth + x] = value;
    }
  }
}

}  // namespace RZ
