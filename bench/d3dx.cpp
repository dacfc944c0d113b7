// Texture loading (DDS DXT1 1024 x 1024 with 4 levels; JPEG 640 x 480 at full and scaled decode,
// and into a 512 x 512 texture) and the picture resampler against OpenCV's resize when present.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/render/resample.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/d3dx/jpeg_codec.h"

#ifdef QIM_HAVE_OPENCV
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times texture creation from DDS and JPEG files held in memory, JPEG decoding alone, and picture
// resampling. The inputs are built before the timed loops by generators with constant seeds, so
// repeated runs work on the same pixels and blocks. The texture benchmarks share the device below,
// which is created on the first call and kept for the rest of the process.
IDirect3DDevice9* Device() {
  static IDirect3DDevice9* device = qim::d3d9::CreateRecordingDevice(640, 480, false);
  return device;
}

// Appends the low byte first, the byte order of DDS fields, whatever the host's own order.
// 0x31545844 becomes 44 58 54 31, the characters DXT1.
void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s.push_back(char(v >> (8 * i)));
}

// A DXT1 file of 1024 x 1024 holding `levels` levels of varied blocks.
std::string Dxt1File(uint32_t side, uint32_t levels) {
  // The field order is fixed by the format. The 4-byte magic and 31 words make 128 bytes, and the
  // block data must start right after them.
  std::string s = "DDS ";
  Put32(s, 124);
  Put32(s, 0x1 | 0x2 | 0x4 | 0x1000 | 0x20000 | 0x80000);
  Put32(s, side);
  Put32(s, side);
  // Size of the top level alone, at 8 bytes per 4 x 4 block: a side of 1024 gives 256 * 256 * 8 =
  // 524288.
  Put32(s, (side / 4) * (side / 4) * 8);
  Put32(s, 0);
  Put32(s, levels);
  for (int i = 0; i < 11; ++i) Put32(s, 0);
  Put32(s, 32);
  Put32(s, 0x4);
  Put32(s, 0x31545844);
  for (int i = 0; i < 5; ++i) Put32(s, 0);
  Put32(s, 0x1000 | 0x8 | 0x400000);
  for (int i = 0; i < 4; ++i) Put32(s, 0);
  uint32_t seed = 12345;
  for (uint32_t l = 0; l < levels; ++l) {
    // Rounds up so that a level narrower than 4 texels still gets one block. Four levels from 1024
    // have 256, 128, 64 and 32 blocks a side. Levels past 1 x 1 would get none.
    const uint32_t blocks = ((side >> l) + 3) / 4;
    for (uint32_t b = 0; b < blocks * blocks; ++b) {
      seed = seed * 1664525u + 1013904223u;
      Put32(s, seed);
      seed = seed * 1664525u + 1013904223u;
      Put32(s, seed);
    }
  }
  return s;
}

std::vector<uint32_t> CameraLikePicture(int w, int h) {
  std::vector<uint32_t> px(size_t(w) * h);
  uint32_t seed = 7;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525u + 1013904223u;
      // The top four bits, 0 to 15, because the low bits of this kind of generator repeat after
      // short cycles.
      const uint32_t noise = seed >> 28;
      // Red rises across and green rises down. Red is masked because 254 + 15 = 269 would spill
      // out of its byte; it wraps to 13. Blue peaks at 63 + 15 = 78 and needs no mask.
      px[size_t(y) * w + x] =
          0xFF000000u | ((x * 255 / w + noise) & 0xFF) << 16 | ((y * 255 / h) & 0xFF) << 8 | (((x ^ y) & 0x3F) + noise);
    }
  return px;
}

std::vector<uint8_t> Jpeg640() {
  const auto px = CameraLikePicture(640, 480);
  std::vector<uint8_t> out;
  qim::d3dx::EncodeJpeg(reinterpret_cast<const uint8_t*>(px.data()), 640, 480, 640 * 4, 90, out);
  return out;
}

void BM_DdsDxt1_1024_FourLevels(benchmark::State& state) {
  const bool cpu = state.range(0) != 0;
  // This choice is not tied to a device or texture, so it is set before the loop and put back to
  // false after it, or it would carry over into later benchmarks.
  qim::d3dx::SetSoftwareBlockDecode(cpu);
  const std::string file = Dxt1File(1024, 4);
  for (auto _ : state) {
    IDirect3DTexture9* tex = nullptr;
    D3DXCreateTextureFromFileInMemoryEx(Device(), file.data(), UINT(file.size()), 1024, 1024, 4, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex);
    // Releasing inside the loop keeps textures from piling up, and its cost is part of the
    // measured time.
    if (tex) tex->Release();
  }
  qim::d3dx::SetSoftwareBlockDecode(false);
  state.SetLabel(cpu ? "decoded on the CPU" : "stored compressed");
}
BENCHMARK(BM_DdsDxt1_1024_FourLevels)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_JpegDecode640x480(benchmark::State& state) {
  const auto file = Jpeg640();
  const uint32_t min = uint32_t(state.range(0));
  qim::d3dx::JpegPicture pic;
  for (auto _ : state) {
    // The requested minimum keeps the picture's 4:3 shape: 320 asks for 320 x 240, 160 for 160 x
    // 120, and 0 sets no minimum.
    qim::d3dx::DecodeJpeg(file.data(), file.size(), min, min * 3 / 4, pic);
    benchmark::DoNotOptimize(pic.pixels.data());
  }
  // Read after the loop, so the label shows the size the decoder really produced, not the size
  // asked for.
  state.SetLabel(std::to_string(pic.width) + "x" + std::to_string(pic.height));
}
BENCHMARK(BM_JpegDecode640x480)->Arg(0)->Arg(320)->Arg(160)->Unit(benchmark::kMillisecond);

void BM_JpegTexture640x480To512(benchmark::State& state) {
  const auto file = Jpeg640();
  for (auto _ : state) {
    IDirect3DTexture9* tex = nullptr;
    D3DXCreateTextureFromFileInMemoryEx(Device(), file.data(), UINT(file.size()), 512, 512, 4, 0, D3DFMT_UNKNOWN,
                                        D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, nullptr, nullptr, &tex);
    if (tex) tex->Release();
  }
}
BENCHMARK(BM_JpegTexture640x480To512)->Unit(benchmark::kMillisecond);

struct Size {
  int w, h;
};
// 18 x 13 is the picture filters' background; the others are common reductions and a 2x enlargement.
const Size kTargets[] = {{160, 120}, {320, 240}, {1280, 960}, {18, 13}};

void BM_ResampleImage(benchmark::State& state) {
  const auto src = CameraLikePicture(640, 480);
  const Size t = kTargets[state.range(0)];
  // Allocated once outside the loop, so the timing covers resampling without the allocation.
  std::vector<uint32_t> dst(size_t(t.w) * t.h);
  for (auto _ : state) {
    ResampleImage(src.data(), 640, 480, dst.data(), t.w, t.h);
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetLabel("640x480 -> " + std::to_string(t.w) + "x" + std::to_string(t.h));
}
// These are indexes into kTargets. A new target needs this range widened, and the index list of
// BM_OpenCvResize as well.
BENCHMARK(BM_ResampleImage)->DenseRange(0, 3);

#ifdef QIM_HAVE_OPENCV
void BM_OpenCvResize(benchmark::State& state) {
  auto src = CameraLikePicture(640, 480);
  const Size t = kTargets[state.range(0)];
  const int interpolation = state.range(1) ? cv::INTER_AREA : cv::INTER_LINEAR;
  // The Mat takes rows before columns and wraps the pixels without copying, so src must outlive
  // it.
  cv::Mat in(480, 640, CV_8UC4, src.data());
  // Already has the size and type of the result, so resize writes into it without allocating.
  cv::Mat out(t.h, t.w, CV_8UC4);
  for (auto _ : state) {
    cv::resize(in, out, cv::Size(t.w, t.h), 0, 0, interpolation);
    benchmark::DoNotOptimize(out.data);
  }
  state.SetLabel("640x480 -> " + std::to_string(t.w) + "x" + std::to_string(t.h) +
                 (state.range(1) ? " INTER_AREA" : " INTER_LINEAR"));
}
BENCHMARK(BM_OpenCvResize)->ArgsProduct({{0, 1, 2, 3}, {0, 1}});
#endif

}  // namespace
