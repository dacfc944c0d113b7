// camtool: lists the capture devices and runs one for a few seconds, printing the negotiated
// size and the measured frame rate. For checking a real webcam by hand:
//
//   camtool list
//   camtool run [index] [seconds] [--keep-format]
//
// The device's format is negotiated as the game does it (unless --keep-format), frames go into
// the game's own frame store, and the rate is measured as the game measures it. Nothing is
// written to the settings. QIM_TEST_CAMERAS lists the test cameras instead of real ones.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "capture/frame_store.h"
#include "capture/webcam_capture.h"
#include "platform/fs/utf.h"
#include "platform/video/capture_backend.h"
#include "platform/video/capture_devices.h"
#include "platform/video/video_runtime.h"

namespace {

// Lists the capture devices, or takes one through a short capture and reports its rate. main
// installs the trace hook and starts the video runtime before it looks at an argument, then hands
// over to List or Run. Run leads one backend through build, select, negotiate, connect, run and
// stop, while the frame store it connects counts the frames. Results go to standard output, trace
// and usage lines to standard error. The exit code is 0 on success, 1 when a step fails and 2 for
// wrong arguments.
void PrintTrace(const char* line) { std::fprintf(stderr, "  [video] %s\n", line); }

// The whole text must be one decimal number: for "12x" from_chars stops at the x, p is not end,
// and the result is false although *out already holds 12.
bool ParseNumber(const char* text, int* out) {
  const char* end = text + std::strlen(text);
  auto [p, ec] = std::from_chars(text, end, *out);
  return ec == std::errc() && p == end;
}

int Usage() {
  std::fprintf(stderr, "usage: camtool list\n       camtool run [index] [seconds] [--keep-format]\n");
  return 2;
}

const char* OutcomeText(qim::video::StartOutcome outcome) {
  switch (outcome) {
    case qim::video::StartOutcome::kRunning:
      return "running";
    case qim::video::StartOutcome::kTaken:
      return "camera taken (in use, or no path to 24-bit BGR)";
    case qim::video::StartOutcome::kFailed:
      return "failed (no camera)";
  }
  return "?";
}

int List() {
  std::vector<qim::video::CaptureDevice> devices = qim::video::EnumerateCaptureDevices();
  if (devices.empty()) {
    std::printf("no capture device\n");
    return 1;
  }
  for (size_t i = 0; i < devices.size(); ++i) {
    std::printf("%zu: %s  (%s)\n", i, qim::Utf16ToUtf8(devices[i].name()).c_str(), devices[i].path().c_str());
  }
  return 0;
}

int Run(int index, int seconds, bool walk) {
  auto backend = qim::video::CreateGstCaptureBackend();
  if (!backend->BuildGraph()) {
    std::printf("the capture graph cannot be built\n");
    return 1;
  }
  std::vector<std::u16string> names;
  if (!backend->ListDevices(qim::video::kMaxCaptureDevices, &names) || names.empty()) {
    std::printf("no capture device\n");
    return 1;
  }
  // The range test comes first, so SelectDevice sees only positions that exist in names; a refusal
  // by SelectDevice ends in the same message.
  if (index < 0 || static_cast<size_t>(index) >= names.size() || !backend->SelectDevice(static_cast<size_t>(index))) {
    std::printf("no device %d (there are %zu)\n", index, names.size());
    return 1;
  }
  std::printf("device %d: %s\n", index, qim::Utf16ToUtf8(names[index]).c_str());
  qim::video::IStreamConfig* config = backend->StreamConfig();
  qim::video::CaptureFormat format;
  if (!config || !config->GetFormat(&format)) {
    std::printf("the device's format cannot be read\n");
    return 1;
  }
  std::printf("current format: %dx%d at %.2f fps%s\n", format.width, format.height, format.fps,
              format.fps > 0.0f ? "" : " (rate unknown)");
  if (walk) {
    RZ::CWebcamCapture::NegotiateFormat(*config);
    // Read again because negotiation may have changed the size, and the frame store is sized from
    // this value.
    config->GetFormat(&format);
  }
  std::printf("negotiated size: %dx%d\n", format.width, format.height);

  RZ::CFrameStore store;
  if (!store.SetFormat(format.width, format.height)) {
    std::printf("the frame store cannot hold %dx%d\n", format.width, format.height);
    return 1;
  }
  if (!backend->Connect(&store)) {
    std::printf("start: %s\n", OutcomeText(qim::video::StartOutcome::kTaken));
    return 1;
  }
  // The clock starts before Run, so start-up time counts against both the requested seconds and
  // the printed rate: 120 frames in 5 s give 24 fps even if the first second brought none.
  const auto begin = std::chrono::steady_clock::now();
  qim::video::StartOutcome outcome = backend->Run();
  std::printf("start: %s\n", OutcomeText(outcome));
  if (outcome != qim::video::StartOutcome::kRunning) return 1;

  // Frames are counted as the difference of two sequence numbers, so those stored before Run
  // returned are left out.
  const int32_t first = store.GetNextSequence();
  const auto until = begin + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  backend->Stop();
  const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
  const int32_t frames = store.GetNextSequence() - first;
  std::printf("frames: %d in %.2f s (%.2f fps)\n", frames, elapsed, frames / elapsed);
  std::printf("frame store: last window %.2f fps, average %.2f fps over %d windows\n", store.GetCurrentFps(),
              store.GetAverageFps(), store.GetFpsSampleCount());
  // A device that starts but delivers no frame counts as a failure.
  return frames > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  qim::video::SetVideoTraceHook(PrintTrace);
  if (!qim::video::InitVideoRuntime()) {
    std::fprintf(stderr, "GStreamer cannot start\n");
    return 1;
  }
  if (argc < 2) return Usage();
  if (std::strcmp(argv[1], "list") == 0) return List();
  if (std::strcmp(argv[1], "run") != 0) return Usage();
  int index = 0;
  int seconds = 5;
  bool walk = true;
  int positional = 0;
  // The flag may stand anywhere; the first plain number becomes the index and the second the
  // seconds, so "run 1 --keep-format 10" is valid. A third number, or seconds outside 1 to 3600,
  // ends in the usage text.
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--keep-format") == 0) {
      walk = false;
    } else if (positional == 0 && ParseNumber(argv[i], &index)) {
      ++positional;
    } else if (positional == 1 && ParseNumber(argv[i], &seconds) && seconds > 0 && seconds <= 3600) {
      ++positional;
    } else {
      return Usage();
    }
  }
  return Run(index, seconds, walk);
}
