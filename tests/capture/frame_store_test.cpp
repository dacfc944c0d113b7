#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "capture/frame_store.h"
#include "capture/webcam.h"
#include "tests/capture/capture_rig.h"
#include "tests/fixtures/synthetic_camera.h"

namespace {

using RZ::CFrameStore;
using RZ::CWebcam;

class FrameStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RZ::ResetFrameRateWindow();
    RZ::testing::SetFrameRateClock(&qimtest::VirtualClockMs);
    qimtest::SetVirtualClockMs(0);
  }
  void TearDown() override { RZ::testing::SetFrameRateClock(nullptr); }
};

TEST_F(FrameStoreTest, FormatGivesTwoBlackRecordsWithSequenceOne) {
  CFrameStore store;
  ASSERT_TRUE(store.SetFormat(320, 240));
  EXPECT_EQ(store.GetWidth(), 320);
  EXPECT_EQ(store.GetHeight(), 240);
  EXPECT_EQ(store.GetRecordSequence(0), 1);
  EXPECT_EQ(store.GetRecordSequence(1), 1);
  EXPECT_EQ(store.GetNextSequence(), 0);
  RZ::CFrameAccess frame = store.LockNewest();
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame.sequence(), 1);
  EXPECT_EQ(static_cast<size_t>(frame.width()) * frame.height() * 3, 230400u);
  for (int i = 0; i < 230400; ++i) ASSERT_EQ(frame.pixels()[i], 0);
}

TEST_F(FrameStoreTest, FormatSizes) {
  struct Case {
    int32_t w, h;
    bool ok;
    int32_t storedHeight;
  };
  const Case cases[] = {
      {320, -240, true, 240},  // top-down rows: the height is taken by its magnitude
      {1, 1, true, 1},        {4096, 4096, true, 4096}, {0, 240, false, 0},    {320, 0, false, 0},
      {-320, 240, false, 0},  {4097, 16, false, 0},     {16, -4097, false, 0}, {16, INT32_MIN, false, 0},
  };
  for (const Case& c : cases) {
    CFrameStore store;
    EXPECT_EQ(store.SetFormat(c.w, c.h), c.ok) << c.w << "x" << c.h;
    EXPECT_EQ(store.GetHeight(), c.storedHeight) << c.w << "x" << c.h;
  }
}

TEST_F(FrameStoreTest, ASecondFormatKeepsTheNextSequence) {
  CFrameStore store;
  ASSERT_TRUE(store.SetFormat(8, 8));
  std::vector<uint8_t> px(8 * 8 * 3, 9);
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(store.DeliverTightFrame(px.data(), px.size(), 8, 8));
  ASSERT_TRUE(store.SetFormat(16, 4));
  EXPECT_EQ(store.GetNextSequence(), 3);
  EXPECT_EQ(store.GetRecordSequence(0), 1);
  EXPECT_EQ(store.GetRecordSequence(1), 1);
  // Frames of the old size are refused now, and not stamped.
  EXPECT_FALSE(store.DeliverTightFrame(px.data(), px.size(), 8, 8));
  EXPECT_EQ(store.GetNextSequence(), 3);
  EXPECT_EQ(store.LockNewest().width(), 16);
}

TEST_F(FrameStoreTest, RefusesFramesBeforeAFormatAndOfAnotherSize) {
  CFrameStore store;
  std::vector<uint8_t> px(4 * 4 * 3, 1);
  EXPECT_FALSE(store.DeliverTightFrame(px.data(), px.size(), 4, 4));
  ASSERT_TRUE(store.SetFormat(4, 4));
  EXPECT_FALSE(store.DeliverTightFrame(px.data(), px.size(), 4, 3));
  EXPECT_FALSE(store.DeliverTightFrame(px.data(), px.size() - 1, 4, 4));  // short sample
  EXPECT_FALSE(store.DeliverTightFrame(nullptr, px.size(), 4, 4));
  EXPECT_EQ(store.GetNextSequence(), 0);
  EXPECT_EQ(store.GetFpsSampleCount(), -5);
  EXPECT_TRUE(store.DeliverTightFrame(px.data(), px.size(), 4, 4));
  EXPECT_EQ(store.GetNextSequence(), 1);
}

// Deliveries 0..6 after the format: which record is written, the stamps, and the newest frame.
TEST_F(FrameStoreTest, SequenceTable) {
  CFrameStore store;
  ASSERT_TRUE(store.SetFormat(4, 2));
  struct Row {
    int32_t seq0, seq1, newestSeq;
    uint8_t newestFill;
  };
  // Delivery k is filled with byte 10 + k; the black records hold 0.
  const Row rows[] = {
      {0, 1, 1, 0},   // frame 0 into record 0; record 1 (black, sequence 1) is still the newest
      {1, 1, 1, 11},  // frame 1 into record 0 again; a tie reads record 0
      {2, 1, 2, 12},  // frame 2 into record 0 once more
      {2, 3, 3, 13},  // then the records alternate
      {4, 3, 4, 14}, {4, 5, 5, 15}, {6, 5, 6, 16},
  };
  std::vector<uint8_t> px(4 * 2 * 3);
  for (int k = 0; k < 7; ++k) {
    std::fill(px.begin(), px.end(), static_cast<uint8_t>(10 + k));
    ASSERT_TRUE(store.DeliverTightFrame(px.data(), px.size(), 4, 2));
    EXPECT_EQ(store.GetRecordSequence(0), rows[k].seq0) << "delivery " << k;
    EXPECT_EQ(store.GetRecordSequence(1), rows[k].seq1) << "delivery " << k;
    RZ::CFrameAccess frame = store.LockNewest();
    EXPECT_EQ(frame.sequence(), rows[k].newestSeq) << "delivery " << k;
    EXPECT_EQ(frame.pixels()[0], rows[k].newestFill) << "delivery " << k;
    EXPECT_EQ(frame.pixels()[23], rows[k].newestFill) << "delivery " << k;
  }
  EXPECT_EQ(store.GetNextSequence(), 7);
}

// A top-down, padded buffer passed as its last row and a negative step lands bottom-up and tight.
TEST_F(FrameStoreTest, RowStepCopiesRowByRowInStoredOrder) {
  const int32_t w = 161, h = 120;
  const ptrdiff_t stride = 484;  // 161 * 3 = 483, padded to 4 bytes
  std::vector<uint8_t> topDown(static_cast<size_t>(stride) * h, 0xEE);
  for (int32_t row = 0; row < h; ++row)
    for (int32_t b = 0; b < w * 3; ++b) topDown[row * stride + b] = static_cast<uint8_t>(row + b);
  CFrameStore store;
  ASSERT_TRUE(store.SetFormat(w, h));
  ASSERT_TRUE(store.DeliverFrame(topDown.data() + (h - 1) * stride, -stride, w, h));
  RZ::CFrameAccess frame = store.LockNewest();
  ASSERT_EQ(frame.sequence(), 1);  // the black record 1 is still the newest after one frame
  frame.Release();
  ASSERT_TRUE(store.DeliverFrame(topDown.data() + (h - 1) * stride, -stride, w, h));
  frame = store.LockNewest();
  ASSERT_EQ(frame.sequence(), 1);
  for (int32_t k = 0; k < h; ++k)
    for (int32_t b = 0; b < w * 3; ++b)
      ASSERT_EQ(frame.pixels()[k * w * 3 + b], static_cast<uint8_t>((h - 1 - k) + b)) << k << "," << b;
}

TEST_F(FrameStoreTest, WebcamWithoutStoreLeavesTheSequenceAlone) {
  CWebcam webcam;
  int32_t sequence = -1;
  RZ::CFrameAccess frame = webcam.GetNewestFrame(sequence);
  EXPECT_FALSE(frame);
  EXPECT_EQ(sequence, -1);
  EXPECT_EQ(webcam.GetAverageFps(), 0.0f);
  EXPECT_EQ(webcam.GetFpsSampleCount(), 0);

  CFrameStore store;
  ASSERT_TRUE(store.SetFormat(2, 2));
  webcam.renderer = &store;
  frame = webcam.GetNewestFrame(sequence);
  EXPECT_TRUE(frame);
  EXPECT_EQ(sequence, 1);
  EXPECT_EQ(webcam.GetFpsSampleCount(), -5);
}

// A producer thread against the reader: every frame the reader takes is whole (all bytes equal
// to the frame's own mark) and the sequences it sees never go back.
TEST_F(FrameStoreTest, WriterThreadAgainstReaderNeverTears) {
  const int32_t w = 64, h = 48;
  const int frames = 3000;
  CFrameStore store;
  ASSERT_TRUE(store.SetFormat(w, h));
  std::atomic<bool> done{false};
  std::thread writer([&] {
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
    for (int k = 0; k < frames; ++k) {
      std::fill(px.begin(), px.end(), static_cast<uint8_t>(k * 7 + 3));
      store.DeliverTightFrame(px.data(), px.size(), w, h);
      if ((k & 7) == 0) std::this_thread::yield();
    }
    done.store(true);
  });
  int32_t last = -2;
  int taken = 0;
  CWebcam webcam;
  webcam.renderer = &store;
  for (;;) {
    const bool finished = done.load();
    int32_t sequence = -1;
    RZ::CFrameAccess frame = webcam.GetNewestFrame(sequence);
    ASSERT_TRUE(frame);
    ASSERT_GE(sequence, last);
    if (sequence != last) {
      const uint8_t mark = frame.pixels()[0];
      if (!(sequence == 1 && mark == 0)) {
        ASSERT_EQ(mark, static_cast<uint8_t>(sequence * 7 + 3));
      }
      for (size_t i = 0; i < static_cast<size_t>(w) * h * 3; ++i) ASSERT_EQ(frame.pixels()[i], mark);
      last = sequence;
      ++taken;
    }
    frame.Release();
    if (finished) break;
  }
  writer.join();
  EXPECT_EQ(last, frames - 1);
  EXPECT_GT(taken, 1);
}

}  // namespace
