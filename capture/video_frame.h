// A camera frame record of the frame store, and the reader's hold on the newest one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

namespace RZ {

// One frame as the capture renderer received it: 24-bit pixels (blue, green, red), rows of
// width * 3 bytes without gaps, in the order delivered (bottom row first for the usual frames).
struct CVideoFrame {
  int32_t width = 0;
  int32_t height = 0;                 // always positive
  std::unique_ptr<uint8_t[]> pixels;  // width * height * 3 bytes, or null
  int32_t sequence = 0;               // stamped when the record was last written

  size_t ByteCount() const { return static_cast<size_t>(width) * static_cast<size_t>(height) * 3; }
  // Gives the record a zero-filled buffer of width x height; false when that cannot be allocated.
  bool Allocate(int32_t w, int32_t h);
  void Free();
};

// The newest frame of the store, held for reading. While this object lives the producer cannot
// write into the record, so the pixels stay whole however slow the reader is. Keep it only for
// the copy out of the frame (a fraction of a millisecond), and release it before asking the
// store for another one on the same thread.
class CFrameAccess {
 public:
  CFrameAccess() = default;
  CFrameAccess(std::unique_lock<std::mutex> lock, const CVideoFrame* frame) : m_lock(std::move(lock)), m_frame(frame) {}
  CFrameAccess(CFrameAccess&&) = default;
  CFrameAccess& operator=(CFrameAccess&&) = default;

  // Null when there was no store or the record has no buffer.
  const uint8_t* pixels() const { return m_frame ? m_frame->pixels.get() : nullptr; }
  int32_t width() const { return m_frame ? m_frame->width : 0; }
  int32_t height() const { return m_frame ? m_frame->height : 0; }
  int32_t sequence() const { return m_frame ? m_frame->sequence : 0; }
  explicit operator bool() const { return pixels() != nullptr; }

  // Lets the producer go on before the object ends.
  void Release() {
    m_frame = nullptr;
    if (m_lock.owns_lock()) m_lock.unlock();
  }

 private:
  std::unique_lock<std::mutex> m_lock;
  const CVideoFrame* m_frame = nullptr;
};

}  // namespace RZ
