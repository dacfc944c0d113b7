// The camera path per frame, as the main thread runs it for every new camera frame.
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "capture/motion_grid.h"
#include "capture/frame_store.h"
#include "capture/webcam.h"
#include "capture/webcam_view.h"

#if QIM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

struct Size {
  int32_t w, h;
};
const Size kSizes[] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}, {1280, 720}};

class StubTexture : public RZ::CWebcamTextureTarget {
 public:
  StubTexture(int32_t w, int32_t h) : pitch_(w * 4), bytes_(static_cast<size_t>(w) * h * 4) {}
  bool Lock(uint8_t*& bits, int32_t& pitch) override {
    bits = bytes_.data();
    pitch = pitch_;
    return true;
  }
  void Unlock() override {}

 private:
  int32_t pitch_;
  std::vector<uint8_t> bytes_;
};

// Two camera frames: a noisy scene and the same with a moving block and some noise.
std::vector<uint8_t> MakeFrame(int32_t w, int32_t h, uint32_t seed) {
  std::vector<uint8_t> px(static_cast<size_t>(w) * h * 3);
  std::mt19937 rng(seed);
  for (size_t i = 0; i < px.size(); ++i) px[i] = static_cast<uint8_t>(96 + rng() % 64);
  const int32_t bx = static_cast<int32_t>(seed % 3) * w / 4, by = h / 4;
  for (int32_t y = by; y < by + h / 3; ++y)
    for (int32_t x = bx; x < bx + w / 3; ++x)
      for (int k = 0; k < 3; ++k) px[(static_cast<size_t>(y) * w + x) * 3 + k] = 230;
  return px;
}

// GrabFrame + DetectMotion + SuppressGlobalMotion through CWebcamView::Update, with a frame
// store holding alternating frames.
void BM_WebcamUpdate(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  RZ::CFrameStore store;
  store.SetFormat(s.w, s.h);
  RZ::CWebcam webcam;
  webcam.renderer = &store;
  webcam.width = s.w;
  webcam.height = s.h;
  StubTexture texture(s.w, s.h);
  RZ::ResetMotionProcessState();
  RZ::CWebcamView view(&webcam, &texture);
  const std::vector<uint8_t> frames[2] = {MakeFrame(s.w, s.h, 1), MakeFrame(s.w, s.h, 2)};
  for (int i = 0; i < 3; ++i) store.DeliverTightFrame(frames[i & 1].data(), frames[i & 1].size(), s.w, s.h);
  int k = 0;
  for (auto _ : state) {
    state.PauseTiming();
    store.DeliverTightFrame(frames[k & 1].data(), frames[k & 1].size(), s.w, s.h);
    ++k;
    state.ResumeTiming();
    view.Update(1.0f / 60.0f);
    benchmark::DoNotOptimize(view.GetGrid()[0]);
  }
  webcam.renderer = nullptr;
  state.SetLabel(std::to_string(s.w) + "x" + std::to_string(s.h));
  state.SetItemsProcessed(state.iterations() * s.w * s.h);
}
BENCHMARK(BM_WebcamUpdate)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The same with the pixel passes held to one instruction set (0 plain loops, 1 SSE2/SSSE3,
// 2 AVX2 when the processor has it), so the levels compare in one run.
void BM_WebcamUpdateLevel(benchmark::State& state) {
  const RZ::MotionSimd level = static_cast<RZ::MotionSimd>(state.range(1));
  if (static_cast<int>(level) > static_cast<int>(RZ::BestMotionSimd())) {
    state.SkipWithError("this processor lacks the instruction set");
    return;
  }
  RZ::SetMotionSimdLevel(level);
  BM_WebcamUpdate(state);
  RZ::SetMotionSimdEnabled(true);
  static const char* const kNames[] = {"plain", "sse", "avx2"};
  const Size s = kSizes[state.range(0)];
  state.SetLabel(std::to_string(s.w) + "x" + std::to_string(s.h) + " " + kNames[state.range(1)]);
}
BENCHMARK(BM_WebcamUpdateLevel)->ArgsProduct({{3, 5}, {0, 1, 2}})->Unit(benchmark::kMicrosecond);

// The colour and grey conversion alone (into picture and texture).
void BM_GrabFrameConvert(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const std::vector<uint8_t> frame = MakeFrame(s.w, s.h, 1);
  const size_t n = static_cast<size_t>(s.w) * s.h;
  std::vector<uint32_t> picture(n), texture(n);
  std::vector<int32_t> grey(n);
  for (auto _ : state) {
    RZ::ConvertCameraFrame(frame.data(), s.w, s.h, picture.data(), reinterpret_cast<uint8_t*>(texture.data()), s.w * 4,
                           grey.data());
    benchmark::DoNotOptimize(grey.data());
  }
  state.SetLabel(std::to_string(s.w) + "x" + std::to_string(s.h));
}
BENCHMARK(BM_GrabFrameConvert)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The difference, alpha and grid pass alone.
void BM_DetectMotion(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  const size_t n = static_cast<size_t>(s.w) * s.h;
  std::vector<uint32_t> picture(n), texture(n);
  std::vector<int32_t> grey[2] = {std::vector<int32_t>(n), std::vector<int32_t>(n)};
  const std::vector<uint8_t> f0 = MakeFrame(s.w, s.h, 1), f1 = MakeFrame(s.w, s.h, 2);
  RZ::ConvertCameraFrame(f0.data(), s.w, s.h, picture.data(), nullptr, 0, grey[0].data());
  RZ::ConvertCameraFrame(f1.data(), s.w, s.h, picture.data(), nullptr, 0, grey[1].data());
  RZ::CMotionGridLayout layout;
  layout.Build(s.w, s.h);
  std::vector<uint8_t> difference(n);
  std::vector<int32_t> grid(RZ::kGridCells);
  std::vector<uint16_t> counts(s.w);
  for (auto _ : state) {
    RZ::BuildMotionGrid(layout, grey[1].data(), grey[0].data(), difference.data(), picture.data(), grid.data(),
                        counts.data());
    benchmark::DoNotOptimize(grid.data());
  }
  state.SetLabel(std::to_string(s.w) + "x" + std::to_string(s.h));
}
BENCHMARK(BM_DetectMotion)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

// The producer's side: copy of one frame into the store, under its lock.
void BM_StoreDeliver(benchmark::State& state) {
  const Size s = kSizes[state.range(0)];
  RZ::CFrameStore store;
  store.SetFormat(s.w, s.h);
  const std::vector<uint8_t> frame = MakeFrame(s.w, s.h, 1);
  for (auto _ : state) {
    // Top-down rows handed over from the last row up, as the video layer does.
    store.DeliverFrame(frame.data() + static_cast<size_t>(s.h - 1) * s.w * 3, -static_cast<ptrdiff_t>(s.w) * 3, s.w,
                       s.h);
  }
  state.SetLabel(std::to_string(s.w) + "x" + std::to_string(s.h));
  state.SetBytesProcessed(state.iterations() * s.w * s.h * 3);
}
BENCHMARK(BM_StoreDeliver)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);

#if QIM_BENCH_OPENCV
// The same question asked of OpenCV on one thread: grey conversion, absolute difference,
// threshold at 12, area resize of the changed-pixel image to 42 x 32.
void BM_OpenCvMotionChain(benchmark::State& state) {
  cv::setNumThreads(1);
  const Size s = kSizes[state.range(0)];
  std::vector<uint8_t> f0 = MakeFrame(s.w, s.h, 1), f1 = MakeFrame(s.w, s.h, 2);
  cv::Mat frames[2] = {cv::Mat(s.h, s.w, CV_8UC3, f0.data()), cv::Mat(s.h, s.w, CV_8UC3, f1.data())};
  cv::Mat grey[2], diff, moving, cells;
  cv::cvtColor(frames[0], grey[0], cv::COLOR_BGR2GRAY);
  int k = 1;
  for (auto _ : state) {
    cv::cvtColor(frames[k & 1], grey[k & 1], cv::COLOR_BGR2GRAY);
    cv::absdiff(grey[k & 1], grey[(k + 1) & 1], diff);
    cv::threshold(diff, moving, 12, 1, cv::THRESH_BINARY);
    cv::resize(moving, cells, cv::Size(42, 32), 0, 0, cv::INTER_AREA);
    benchmark::DoNotOptimize(cells.data);
    ++k;
  }
  state.SetLabel(std::to_string(s.w) + "x" + std::to_string(s.h));
}
BENCHMARK(BM_OpenCvMotionChain)->DenseRange(0, 5)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace
