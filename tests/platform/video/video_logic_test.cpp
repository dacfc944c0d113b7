// The video layer's pure decisions: error classes, device order, test-camera descriptions,
// frame intervals and the caps-based format control.
#include <gst/gst.h>
#include <gtest/gtest.h>

#include "platform/video/capture_devices.h"
#include "platform/video/device_stream_config.h"
#include "platform/video/start_error.h"
#include "platform/video/test_cameras.h"
#include "platform/video/v4l2_format.h"
#include "platform/video/video_runtime.h"

namespace qim::video {
namespace {

TEST(StartError, ClassesOfTheFirstError) {
  struct Case {
    ErrorDomain domain;
    int32_t code;
    StartOutcome want;
  };
  // The domain alone does not decide the class: a resource error is kTaken for busy or settings
  // but kFailed for not found, and a core error is kTaken for negotiation but kFailed for a state
  // change.
  const Case cases[] = {
      {ErrorDomain::kResource, kResourceErrorBusy, StartOutcome::kTaken},
      {ErrorDomain::kResource, kResourceErrorSettings, StartOutcome::kTaken},
      {ErrorDomain::kResource, kResourceErrorNotFound, StartOutcome::kFailed},
      {ErrorDomain::kResource, kResourceErrorOpenRead, StartOutcome::kFailed},
      {ErrorDomain::kResource, kResourceErrorOpenReadWrite, StartOutcome::kFailed},
      {ErrorDomain::kResource, kResourceErrorNotAuthorized, StartOutcome::kFailed},
      {ErrorDomain::kResource, kResourceErrorFailed, StartOutcome::kFailed},
      {ErrorDomain::kStream, GST_STREAM_ERROR_FAILED, StartOutcome::kTaken},
      {ErrorDomain::kStream, GST_STREAM_ERROR_FORMAT, StartOutcome::kTaken},
      {ErrorDomain::kCore, GST_CORE_ERROR_NEGOTIATION, StartOutcome::kTaken},
      {ErrorDomain::kCore, GST_CORE_ERROR_STATE_CHANGE, StartOutcome::kFailed},
      {ErrorDomain::kLibrary, GST_LIBRARY_ERROR_INIT, StartOutcome::kFailed},
      {ErrorDomain::kOther, 1, StartOutcome::kFailed},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyStartError(c.domain, c.code), c.want) << static_cast<int>(c.domain) << "/" << c.code;
  }
}

TEST(CaptureDevices, PathsSortNumerically) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  // Digit runs compare as numbers, so video2 comes before video10 although '2' is above '1' as a
  // character. A path that is a prefix of the other sorts first, and 7 against 07, equal in value,
  // still gets a fixed order.
  const Case cases[] = {
      {"/dev/video2", "/dev/video10", -1}, {"/dev/video10", "/dev/video2", 1}, {"/dev/video0", "/dev/video0", 0},
      {"/dev/video", "/dev/video0", -1},   {"qimtest:9", "qimtest:11", -1},    {"/dev/video7", "/dev/video07", -1},
      {"/dev/a1", "/dev/b0", -1},
  };
  for (const Case& c : cases) {
    int r = CompareDevicePaths(c.a, c.b);
    // Folds a result of any size to -1, 0 or 1, as only the sign matters: -8 becomes 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
  }
}

TEST(TestCameras, DescriptionsAreParsed) {
  auto all = ParseTestCameras("");
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[0].kind, TestCameraKind::kBall);
  EXPECT_EQ(all[3].kind, TestCameraKind::kBusy);
  EXPECT_EQ(all[4].name, "Test Bayer");
  // A bare "1" asks for the default set; it is not dropped as an unknown kind.
  EXPECT_EQ(ParseTestCameras("1").size(), 5u);

  auto cams = ParseTestCameras(
      " ball,name=Cam A,sizes=176x144+320x240,current=320x240@15 ; unknown ; still,fps=15,"
      "sizes=0x0+9999x10+161x120,format=I420;noise,current=640x480");
  // Four entries give three cameras: the unknown kind is dropped and the later ones move up, so
  // "still" has index 1. Spaces around an entry do not matter.
  ASSERT_EQ(cams.size(), 3u);
  EXPECT_EQ(cams[0].name, "Cam A");
  ASSERT_EQ(cams[0].sizes.size(), 2u);
  EXPECT_EQ(cams[0].sizes[1].width, 320);
  EXPECT_TRUE(cams[0].has_current);
  // The rate comes from the "@15" after the current size.
  EXPECT_EQ(cams[0].current_fps, 15);
  EXPECT_EQ(cams[1].kind, TestCameraKind::kStill);
  EXPECT_EQ(cams[1].fps, 15);
  EXPECT_EQ(cams[1].format, "I420");
  ASSERT_EQ(cams[1].sizes.size(), 1u);  // the absurd sizes are skipped
  EXPECT_EQ(cams[1].sizes[0].width, 161);
  EXPECT_FALSE(cams[1].has_current);
  EXPECT_EQ(cams[2].current_fps, 30);  // the offered rate when none is given
  // Without a sizes list the five default sizes are offered; giving a current size does not narrow
  // them.
  EXPECT_EQ(cams[2].sizes.size(), 5u);
}

TEST(V4l2Format, IntervalsGiveRates) {
  // An interval is seconds per frame, so the rate is the fraction turned over: 1001/30000 gives
  // about 29.97.
  EXPECT_FLOAT_EQ(FpsFromInterval(1, 30), 30.0f);
  EXPECT_FLOAT_EQ(FpsFromInterval(1001, 30000), 30000.0f / 1001.0f);
  // A zero in either part gives a rate of 0 instead of a division by zero.
  EXPECT_EQ(FpsFromInterval(0, 0), 0.0f);
  EXPECT_EQ(FpsFromInterval(0, 30), 0.0f);
  EXPECT_EQ(FpsFromInterval(1, 0), 0.0f);
  CaptureFormat f;
  // A node that cannot be opened is reported through the return value, so callers have to check it
  // before using the format.
  EXPECT_FALSE(ReadV4l2CurrentFormat("/nonexistent/video0", &f));
  EXPECT_FALSE(ReadV4l2CurrentFormat("", &f));
}

class StreamConfigTest : public ::testing::Test {
 protected:
  // GStreamer has to be initialised before caps can be parsed. This runs before each test, so
  // InitVideoRuntime must also succeed when called again.
  void SetUp() override { ASSERT_TRUE(InitVideoRuntime()); }
};

TEST_F(StreamConfigTest, ListedSizesAreAcceptedAndPinned) {
  GstCaps* caps = gst_caps_from_string(
      "video/x-raw,format=YUY2,width=640,height=480,framerate=30/1;"
      "video/x-raw,format=YUY2,width=320,height=240,framerate={15/1,30/1};"
      "video/x-raw,format=YUY2,width=176,height=144,framerate=15/1;"
      "image/jpeg,width=352,height=288,framerate=30/1;"
      "image/jpeg,width=640,height=480,framerate=30/1");
  DeviceStreamConfig config(caps, nullptr);
  // The test gives up its reference here and goes on using config, which therefore has to hold the
  // caps itself.
  gst_caps_unref(caps);

  CaptureFormat f;
  ASSERT_TRUE(config.GetFormat(&f));  // the first listed format stands for the current one
  EXPECT_EQ(f.width, 640);
  EXPECT_EQ(f.height, 480);
  EXPECT_FLOAT_EQ(f.fps, 30.0f);
  PinnedFormat plan = config.Plan();
  EXPECT_FALSE(plan.jpeg);  // raw preferred where both exist
  EXPECT_TRUE(plan.framerate30);

  // No entry lists 160x120, and the nearest size is not taken in its place.
  EXPECT_FALSE(config.SetFormat(160, 120, 30.0f));
  ASSERT_TRUE(config.GetFormat(&f));
  EXPECT_EQ(f.width, 640);  // a refused size leaves the current one

  EXPECT_TRUE(config.SetFormat(352, 288, 30.0f));  // listed as JPEG only
  plan = config.Plan();
  EXPECT_EQ(plan.width, 352);
  EXPECT_TRUE(plan.jpeg);
  EXPECT_TRUE(plan.framerate30);

  EXPECT_TRUE(config.SetFormat(320, 240, 30.0f));  // 30/1 is in the rate list
  EXPECT_TRUE(config.Plan().framerate30);

  EXPECT_TRUE(config.SetFormat(176, 144, 30.0f));  // no 30/1 there: the rate stays open
  ASSERT_TRUE(config.GetFormat(&f));
  EXPECT_EQ(f.width, 176);
  // The size is accepted although it is listed at 15/1 only. The reported rate is then 0, neither
  // the 30 asked for nor the 15 offered.
  EXPECT_EQ(f.fps, 0.0f);
  plan = config.Plan();
  EXPECT_FALSE(plan.jpeg);
  EXPECT_FALSE(plan.framerate30);
}

TEST_F(StreamConfigTest, RangesAndKnownCurrentFormat) {
  GstCaps* caps = gst_caps_from_string("video/x-raw,format=YUY2,width=[16,1280],height=[16,720],framerate=[1/1,60/1]");
  // A known current format takes precedence over what the caps would suggest, and its rate of 0 is
  // passed on unchanged.
  CaptureFormat current{1280, 720, 0.0f};
  DeviceStreamConfig config(caps, &current);
  gst_caps_unref(caps);
  CaptureFormat f;
  ASSERT_TRUE(config.GetFormat(&f));
  EXPECT_EQ(f.width, 1280);
  EXPECT_EQ(f.fps, 0.0f);
  // Any size inside both ranges will do, and 30/1 lies between 1/1 and 60/1, so the rate can be
  // pinned as well.
  EXPECT_TRUE(config.SetFormat(352, 288, 30.0f));
  EXPECT_TRUE(config.Plan().framerate30);
  // 0 is below the lower limit of 16 in both ranges.
  EXPECT_FALSE(config.SetFormat(0, 0, 30.0f));
}

TEST_F(StreamConfigTest, NothingConvertibleIsRefused) {
  GstCaps* caps = gst_caps_from_string("video/x-bayer,format=bggr,width=320,height=240");
  DeviceStreamConfig config(caps, nullptr);
  gst_caps_unref(caps);
  CaptureFormat f;
  // The size can be read although the media type is neither raw video nor JPEG, so a successful
  // GetFormat does not promise a stream that can be converted.
  ASSERT_TRUE(config.GetFormat(&f));
  EXPECT_EQ(f.width, 320);
  EXPECT_FALSE(config.SetFormat(160, 120, 30.0f));
  EXPECT_FALSE(config.Plan().jpeg);

  GstCaps* none = gst_caps_new_empty();
  DeviceStreamConfig empty(none, nullptr);
  gst_caps_unref(none);
  // With empty caps and no current format there is nothing to report.
  EXPECT_FALSE(empty.GetFormat(&f));
}

}  // namespace
}  // namespace qim::video
