// The test cameras through the real device monitor and pipeline.
#include "platform/video/test_cameras.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/video/capture_backend.h"
#include "platform/video/capture_devices.h"
#include "platform/video/video_runtime.h"
#include "tests/platform/video/recording_sink.h"
#include "tests/support/temp_dir.h"

namespace qim::video {
namespace {

TEST(TestCameraDevices, ListedInAStableOrderWithTheirNames) {
  // The variable has to be set before the devices are listed. An entry without a name gets a
  // default one, and the number in a path is the entry's position counted from 0.
  qimtest::ScopedEnv env(kTestCamerasVariable, "ball,name=Cam A;still,name=Cam B;noise;busy");
  ASSERT_TRUE(InitVideoRuntime());
  // The second pass must give the same list, since devices are later picked by index alone.
  for (int pass = 0; pass < 2; ++pass) {
    std::vector<CaptureDevice> devices = EnumerateCaptureDevices();
    ASSERT_EQ(devices.size(), 4u);
    EXPECT_EQ(devices[0].name(), u"Cam A");
    EXPECT_EQ(devices[1].name(), u"Cam B");
    EXPECT_EQ(devices[2].name(), u"Test Noise");
    EXPECT_EQ(devices[3].path(), "qimtest:3");
  }
  // The argument limits the count: 2 of the 4 cameras come back.
  EXPECT_EQ(EnumerateCaptureDevices(2).size(), 2u);
}

TEST(TestCameraDevices, ManyAreCappedAt31) {
  std::string many;
  for (int i = 0; i < 40; ++i) many += "still;";
  qimtest::ScopedEnv env(kTestCamerasVariable, many.c_str());
  std::vector<CaptureDevice> devices = EnumerateCaptureDevices();
  ASSERT_EQ(devices.size(), 31u);
  EXPECT_EQ(devices[9].path(), "qimtest:9");  // numeric order, not "qimtest:10" after "qimtest:1"
  EXPECT_EQ(devices[10].path(), "qimtest:10");
}

TEST(TestCameraDevices, NoneWhenSwitchedOff) {
  {
    // One camera must show up first, or the check below would also pass where test cameras never
    // appear.
    qimtest::ScopedEnv env(kTestCamerasVariable, "ball");
    ASSERT_EQ(EnumerateCaptureDevices().size(), 1u);
  }
  qimtest::ScopedEnv off(kTestCamerasVariable, nullptr);
  // The machine may have cameras of its own, so the list need not be empty. rfind with position 0
  // returns 0 only when the path begins with the prefix.
  for (const CaptureDevice& d : EnumerateCaptureDevices()) EXPECT_NE(d.path().rfind("qimtest:", 0), 0u);
}

// The defaults describe a failed start, so each early return in Start reads as not connected. The
// caller keeps the backend in order to stop it.
struct Started {
  std::unique_ptr<ICaptureBackend> backend;
  bool connected = false;
  StartOutcome outcome = StartOutcome::kFailed;
  CaptureFormat format;
};

// Lists, takes device index, asks for width x height and runs.
Started Start(qimtest::RecordingSink* sink, size_t index, int32_t w, int32_t h) {
  Started s;
  s.backend = CreateGstCaptureBackend(3000);
  // The steps build on each other: graph, device list, selection by index into that list, format,
  // then connection.
  if (!s.backend->BuildGraph()) return s;
  std::vector<std::u16string> names;
  if (!s.backend->ListDevices(kMaxCaptureDevices, &names) || !s.backend->SelectDevice(index)) return s;
  IStreamConfig* config = s.backend->StreamConfig();
  if (!config) return s;
  // The result is ignored on purpose of the later GetFormat, which tells the size in force whether
  // or not the request was taken. A width of 0 skips the request and keeps the camera's own
  // format.
  if (w > 0) config->SetFormat(w, h, 30.0f);
  config->GetFormat(&s.format);
  // The sink refuses frames of any other size, so it is sized from the format in force, not from w
  // and h.
  if (!sink->SetFormat(s.format.width, s.format.height)) return s;
  s.connected = s.backend->Connect(sink);
  if (s.connected) s.outcome = s.backend->Run();
  return s;
}

TEST(TestCameraStreams, BallFramesArriveAtThePinnedSizeNear30Fps) {
  qimtest::ScopedEnv env(kTestCamerasVariable, "still,name=Cam A;ball,name=Cam B,current=640x480");
  qimtest::RecordingSink sink;
  // Index 1 is Cam B, which starts at 640x480, so the request has to change its size.
  Started s = Start(&sink, 1, 320, 240);
  ASSERT_TRUE(s.connected);
  ASSERT_EQ(s.outcome, StartOutcome::kRunning);
  EXPECT_EQ(s.format.width, 320);
  EXPECT_EQ(s.format.height, 240);
  auto begin = std::chrono::steady_clock::now();
  // 46 frames at 30 fps take about 1.5 s; the 4 s limit keeps a stalled stream from hanging the
  // test.
  while (sink.frames() < 46 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(4)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  s.backend->Stop();
  const int frames_at_stop = sink.frames();
  // 100 ms is about three frame periods, enough for a late frame to show up.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(sink.frames(), frames_at_stop);  // nothing after Stop
  EXPECT_EQ(sink.refused(), 0);

  std::vector<std::chrono::steady_clock::time_point> times = sink.times();
  ASSERT_GE(times.size(), 46u);
  // The rate over 45 intervals, skipping the first frame (start-up).
  double seconds = std::chrono::duration<double>(times[45] - times[1]).count();
  // From times[1] to times[45] there are 44 gaps, which last about 1.47 s at exactly 30 fps.
  double fps = 44.0 / seconds;
  EXPECT_GT(fps, 20.0);
  EXPECT_LT(fps, 40.0);
}

TEST(TestCameraStreams, OddWidthFramesAreTight) {
  qimtest::ScopedEnv env(kTestCamerasVariable, "still,format=I420,sizes=161x120");
  qimtest::RecordingSink sink;
  Started s = Start(&sink, 0, 0, 0);
  ASSERT_TRUE(s.connected);
  ASSERT_EQ(s.outcome, StartOutcome::kRunning);
  // The stream is stopped at once and a frame is still expected below, so this relies on Run
  // reporting kRunning only after one has been delivered.
  s.backend->Stop();
  EXPECT_EQ(s.format.width, 161);
  EXPECT_GE(sink.frames(), 1);
  // A tight row is 161 * 3 = 483 bytes, which makes 57,960 bytes for 120 rows.
  EXPECT_EQ(sink.pixels().size(), 161u * 120u * 3u);
}

TEST(TestCameraStreams, BusyCameraIsTaken) {
  qimtest::ScopedEnv env(kTestCamerasVariable, "ball;busy");
  qimtest::RecordingSink sink;
  Started s = Start(&sink, 1, 320, 240);
  // A busy camera still connects; that it is in use comes out only when the pipeline runs.
  ASSERT_TRUE(s.connected);
  EXPECT_EQ(s.outcome, StartOutcome::kTaken);
  s.backend->Stop();
  EXPECT_EQ(sink.frames(), 0);
}

TEST(TestCameraStreams, BayerCameraCannotConnect) {
  qimtest::ScopedEnv env(kTestCamerasVariable, "bayer");
  qimtest::RecordingSink sink;
  Started s = Start(&sink, 0, 320, 240);
  EXPECT_EQ(s.format.width, 640);  // the size walk found nothing it could take
  EXPECT_FALSE(s.connected && s.outcome == StartOutcome::kRunning);
  // The failure may come at Connect or at Run. Both are accepted, but a failure at Run has to be
  // classed as kTaken.
  if (s.connected) {
    EXPECT_EQ(s.outcome, StartOutcome::kTaken);
  }
  EXPECT_EQ(sink.frames(), 0);
}

TEST(TestCameraStreams, JpegOnlyCameraIsDecoded) {
  qimtest::ScopedEnv env(kTestCamerasVariable, "ball,format=jpeg,sizes=640x480+320x240");
  qimtest::RecordingSink sink;
  Started s = Start(&sink, 0, 320, 240);
  ASSERT_TRUE(s.connected);
  ASSERT_EQ(s.outcome, StartOutcome::kRunning);
  s.backend->Stop();
  EXPECT_EQ(s.format.width, 320);
  EXPECT_GE(sink.frames(), 1);
  // No refusals means the decoded pictures had the size the sink was given.
  EXPECT_EQ(sink.refused(), 0);
}

}  // namespace
}  // namespace qim::video
