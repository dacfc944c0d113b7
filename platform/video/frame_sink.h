// Where the video layer hands camera frames over to the game.
//
// The game's frame store takes frames exactly as a Windows capture renderer received them:
// 24-bit pixels in the byte order blue, green, red, rows of width * 3 bytes without filler, and
// the bottom row of the picture first. A producer that holds rows in another order or with
// padding (GStreamer gives top-down rows padded to 4 bytes) describes its buffer with a first
// row and a row step, and the sink copies row by row, so no extra copy is needed on the way.
//
// Both calls may come from a streaming thread of the producer; the sink does its own locking.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qim::video {

class FrameSink {
 public:
  virtual ~FrameSink() = default;

  // Announces the size of the frames that follow, before the stream runs. A negative height
  // (top-down rows in the Windows convention) is taken by its magnitude; rows are still stored in
  // the order delivered. Returns false for a size the sink cannot hold (0, negative width, or
  // larger than 4096 in either direction); the producer must then not start.
  virtual bool SetFormat(int32_t width, int32_t height) = 0;

  // One frame of width x height pixels. Stored row k (k = 0 is the bottom row of the picture)
  // begins at bottomRow + k * rowStep; each row holds at least width * 3 bytes. A top-down buffer
  // with stride s is passed as (data + (height - 1) * s, -s). Returns false, storing and counting
  // nothing, when the size differs from the one announced by SetFormat.
  virtual bool DeliverFrame(const uint8_t* bottomRow, ptrdiff_t rowStep, int32_t width, int32_t height) = 0;

  // The common case: a tight, bottom-up frame of exactly width * height * 3 bytes.
  bool DeliverTightFrame(const uint8_t* pixels, size_t byteCount, int32_t width, int32_t height) {
    if (width <= 0 || height <= 0 || pixels == nullptr) return false;
    const size_t row = static_cast<size_t>(width) * 3;
    if (byteCount / row < static_cast<size_t>(height)) return false;
    return DeliverFrame(pixels, static_cast<ptrdiff_t>(row), width, height);
  }
};

// Largest frame side the store accepts.
inline constexpr int32_t kMaxFrameSide = 4096;

}  // namespace qim::video
