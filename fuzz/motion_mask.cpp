// Mask files and mask placements from arbitrary bytes, queried over a grid built from frames
// that are arbitrary bytes too.
//
// Input: mask width, mask height, column, row (signed bytes), wrap flag, frame width and height
// (1..64), then the mask file's bytes (any length) up to a 0xFF 0x00 marker, then frame bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "capture/motion_mask.h"
#include "capture/frame_store.h"
#include "capture/webcam.h"
#include "capture/webcam_view.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 7) return 0;
  const int32_t maskW = static_cast<int8_t>(data[0]);
  const int32_t maskH = static_cast<int8_t>(data[1]);
  const int32_t column = static_cast<int8_t>(data[2]);
  const int32_t row = static_cast<int8_t>(data[3]);
  const bool wrap = (data[4] & 1) != 0;
  const int32_t frameW = 1 + data[5] % 64;
  const int32_t frameH = 1 + data[6] % 64;
  size_t at = 7;
  size_t fileEnd = at;
  while (fileEnd + 1 < size && !(data[fileEnd] == 0xFF && data[fileEnd + 1] == 0x00)) ++fileEnd;
  if (fileEnd + 1 >= size) fileEnd = size;

  RZ::CMotionMask mask;
  mask.Alloc(maskW, maskH);
  mask.LoadFromBuffer(data + at, fileEnd - at);
  std::vector<uint8_t> labels(1344, 0);
  mask.Paint(labels.data(), 42, 32, row, column, static_cast<uint8_t>(data[4]), wrap);
  mask.Paint(labels.data(), 42, 32, row, column, 3, !wrap);

  // Frames from the rest of the input, repeated to fill.
  RZ::CFrameStore store;
  if (!store.SetFormat(frameW, frameH)) return 0;
  RZ::CWebcam webcam;
  webcam.renderer = &store;
  webcam.width = frameW;
  webcam.height = frameH;
  RZ::ResetMotionProcessState();
  RZ::CWebcamView view(&webcam, nullptr);
  const size_t frameBytes = static_cast<size_t>(frameW) * frameH * 3;
  std::vector<uint8_t> frame(frameBytes, 0);
  const size_t restStart = fileEnd + 2 < size ? fileEnd + 2 : size;
  for (int k = 0; k < 4; ++k) {
    for (size_t i = 0; i < frameBytes && restStart < size; ++i)
      frame[i] = static_cast<uint8_t>(data[restStart + (i + k * 7) % (size - restStart)] + k * 40);
    store.DeliverTightFrame(frame.data(), frame.size(), frameW, frameH);
    view.Update(0.02f);
    float values[8];
    view.GetLabelMotion(labels.data(), values, 1 + data[4] % 8);
    volatile float sink = view.GetMaskMotion(&mask, column, row) + view.GetPushDirection(&mask, column, row).x +
                          view.GetGridMaskMotion(labels.data(), column, row) +
                          view.GetRectMotion(column, row, maskW, maskH);
    (void)sink;
  }
  webcam.renderer = nullptr;
  return 0;
}
