// A motion mask: a small byte picture whose non-zero bytes mark the grid cells of a region.
//
// Mask files ("Data\Mask\<name>") are the raw bytes, width x height, row-major, no header; the
// size always comes from the caller (Alloc first), never from the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace RZ {

// Reads a whole file given by its game path ("Data\Mask\x.raw"); false when it cannot be read.
using MaskFileReader = bool (*)(const std::string& path, std::vector<uint8_t>& bytes);
// Puts a reader in place of the game's files (disk, then the mounted archives) for Load;
// null restores the game's files.
void SetMaskFileReader(MaskFileReader reader);

class CMotionMask {
 public:
  CMotionMask() = default;
  CMotionMask(const CMotionMask&) = delete;
  CMotionMask& operator=(const CMotionMask&) = delete;

  // Frees the old bytes; with both sizes above 0 (and a size that fits), allocates
  // width x height zero bytes, otherwise the mask becomes 0 x 0 without a buffer.
  void Alloc(int32_t width, int32_t height);
  // Reads "Data\Mask\<fileName>" into the buffer when its length is exactly width x height.
  // Returns true when the bytes were taken; otherwise the buffer is unchanged.
  bool Load(const std::string& fileName);
  // The same check and copy from bytes already in memory.
  bool LoadFromBuffer(const uint8_t* bytes, size_t size);
  // Writes `value` into target[row' * targetWidth + column'] for every set mask cell, the mask's
  // top-left corner at (column, row). Without wrap, cells outside the target are skipped. With
  // wrap, a cell's column is brought into 0..41 by adding or subtracting 42 once and its row into
  // 0..31 by adding or subtracting 32 once, and cells still outside the target are skipped.
  void Paint(uint8_t* target, int32_t targetWidth, int32_t targetHeight, int32_t row, int32_t column, uint8_t value,
             bool wrap) const;
  void Free();

  int32_t width() const { return m_width; }
  int32_t height() const { return m_height; }
  const uint8_t* bits() const { return m_bits.get(); }
  uint8_t* bits() { return m_bits.get(); }
  bool At(int32_t column, int32_t row) const {
    return m_bits[static_cast<size_t>(row) * static_cast<size_t>(m_width) + column] != 0;
  }

 private:
  int32_t m_width = 0;
  int32_t m_height = 0;
  std::unique_ptr<uint8_t[]> m_bits;
};

}  // namespace RZ
