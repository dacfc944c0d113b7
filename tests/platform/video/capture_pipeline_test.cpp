// The pipeline with hand-made sources: orientation and stride of the delivered frames, and the
// error classes of a device that cannot be opened.
#include "platform/video/capture_pipeline.h"

#include <gst/app/gstappsrc.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <cstring>

#include "platform/video/video_runtime.h"
#include "tests/platform/video/recording_sink.h"

namespace qim::video {
namespace {

constexpr int kW = 161;
constexpr int kH = 120;
constexpr int kStride = 484;  // GStreamer pads BGR rows to 4 bytes: 161 * 3 = 483 -> 484

uint8_t Byte(int row, int col, int channel) { return static_cast<uint8_t>(row * 2 + col * 5 + channel * 71); }

class PipelineTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(InitVideoRuntime()); }
};

// A top-down BGR buffer with padded rows: store row k must be source row 119 - k, tight.
TEST_F(PipelineTest, RowsArriveBottomUpAndTight) {
  GstElement* src = gst_element_factory_make("appsrc", nullptr);
  ASSERT_NE(src, nullptr);
  GstCaps* caps = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", "width", G_TYPE_INT, kW, "height",
                                      G_TYPE_INT, kH, "framerate", GST_TYPE_FRACTION, 30, 1, nullptr);
  g_object_set(src, "caps", caps, "format", GST_FORMAT_TIME, "is-live", TRUE, nullptr);
  gst_caps_unref(caps);

  GstBuffer* buffer = gst_buffer_new_allocate(nullptr, kStride * kH, nullptr);
  GstMapInfo map;
  ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_WRITE));
  for (int r = 0; r < kH; ++r) {
    uint8_t* row = map.data + r * kStride;
    for (int c = 0; c < kW; ++c) {
      for (int ch = 0; ch < 3; ++ch) row[c * 3 + ch] = Byte(r, c, ch);
    }
    row[kStride - 1] = 0xEE;  // filler that must never reach the store
  }
  gst_buffer_unmap(buffer, &map);
  GST_BUFFER_PTS(buffer) = 0;
  GST_BUFFER_DURATION(buffer) = GST_SECOND / 30;

  qimtest::RecordingSink sink;
  ASSERT_TRUE(sink.SetFormat(kW, kH));
  CapturePipeline pipeline;
  ASSERT_TRUE(pipeline.Build());
  PinnedFormat format{kW, kH, false, false};
  ASSERT_TRUE(pipeline.ConnectElement(src, format, &sink));
  gst_app_src_push_buffer(GST_APP_SRC(src), buffer);  // takes the buffer
  ASSERT_EQ(pipeline.Run(5000), StartOutcome::kRunning);
  pipeline.Stop();

  ASSERT_GE(sink.frames(), 1);
  EXPECT_EQ(pipeline.dropped_frames(), 0u);
  std::vector<uint8_t> pixels = sink.pixels();
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kW * kH * 3));
  int mismatches = 0;
  for (int k = 0; k < kH; ++k) {
    for (int c = 0; c < kW; ++c) {
      for (int ch = 0; ch < 3; ++ch) {
        mismatches += pixels[(k * kW + c) * 3 + ch] != Byte(kH - 1 - k, c, ch);
      }
    }
  }
  EXPECT_EQ(mismatches, 0);
}

// A frame of another size than the store's is dropped and not counted.
TEST_F(PipelineTest, FramesOfAnotherSizeAreDropped) {
  GstElement* src = gst_element_factory_make("videotestsrc", nullptr);
  ASSERT_NE(src, nullptr);
  g_object_set(src, "is-live", TRUE, "num-buffers", 3, nullptr);
  qimtest::RecordingSink sink;
  ASSERT_TRUE(sink.SetFormat(160, 120));  // the store holds another size than the pinned one
  CapturePipeline pipeline;
  ASSERT_TRUE(pipeline.Build());
  ASSERT_TRUE(pipeline.ConnectElement(src, PinnedFormat{176, 144, false, false}, &sink));
  pipeline.Run(500);
  pipeline.Stop();
  EXPECT_EQ(sink.frames(), 0);
  EXPECT_EQ(pipeline.delivered_frames(), 0u);
}

TEST_F(PipelineTest, MissingDeviceNodeFails) {
  GstElement* src = gst_element_factory_make("v4l2src", "Capture");
  if (!src) GTEST_SKIP() << "v4l2src is not installed";
  g_object_set(src, "device", "/dev/qim-no-such-video-node", nullptr);
  qimtest::RecordingSink sink;
  ASSERT_TRUE(sink.SetFormat(320, 240));
  CapturePipeline pipeline;
  ASSERT_TRUE(pipeline.Build());
  ASSERT_TRUE(pipeline.ConnectElement(src, PinnedFormat{320, 240, false, false}, &sink));
  EXPECT_EQ(pipeline.Run(3000), StartOutcome::kFailed);
  EXPECT_FALSE(pipeline.first_error().empty());
  pipeline.Stop();
  EXPECT_EQ(sink.frames(), 0);
}

TEST_F(PipelineTest, NothingRunsUnconnected) {
  CapturePipeline pipeline;
  EXPECT_EQ(pipeline.Run(10), StartOutcome::kFailed);  // not even built
  ASSERT_TRUE(pipeline.Build());
  EXPECT_EQ(pipeline.Run(10), StartOutcome::kFailed);
  qimtest::RecordingSink sink;
  EXPECT_FALSE(pipeline.ConnectElement(gst_element_factory_make("videotestsrc", nullptr),
                                       PinnedFormat{0, 0, false, false}, &sink));
  EXPECT_FALSE(pipeline.Connect(nullptr, PinnedFormat{320, 240, false, false}, &sink));
  pipeline.Stop();
  pipeline.Stop();
}

}  // namespace
}  // namespace qim::video
