#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "game/shell/picture_list.h"
#include "platform/d3dx/jpeg_codec.h"
#include "platform/fs/path.h"

namespace {

constexpr uint32_t kW = 1280, kH = 720;
constexpr int kPhotos = 200;

// A camera-like picture: smooth gradients with some detail, so the encoder has real work.
std::vector<uint8_t> Photo(uint32_t width = kW, uint32_t height = kH) {
  std::vector<uint32_t> px(size_t{width} * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      const uint32_t r = (x * 255 / width) ^ ((x / 7 + y / 5) & 15), g = y * 255 / height, b = ((x + y) / 3) & 255;
      px[size_t{y} * width + x] = 0xFF000000u | (r << 16) | (g << 8) | b;
    }
  std::vector<uint8_t> jpeg;
  qim::d3dx::EncodeJpeg(reinterpret_cast<const uint8_t*>(px.data()), width, height, width * 4, 90, jpeg);
  return jpeg;
}

const std::vector<uint8_t>& PhotoBytes() {
  static const std::vector<uint8_t> bytes = Photo();
  return bytes;
}

// A phone photo of 6000 x 4000.
const std::vector<uint8_t>& PhonePhotoBytes() {
  static const std::vector<uint8_t> bytes = Photo(6000, 4000);
  return bytes;
}

// A documents folder with 200 photos in "Qim/Player Data/Puzzle", made once.
std::string Documents() {
  static std::string root;
  if (!root.empty()) return root;
  char tmpl[] = "/tmp/qim_bench_pictures_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (dir == nullptr) return root;
  root = dir;
  const std::string folder = root + "/Qim/Player Data/Puzzle";
  qim::fs::MakeFolder(root + "/Qim");
  qim::fs::MakeFolder(root + "/Qim/Player Data");
  qim::fs::MakeFolder(folder);
  for (int i = 0; i < kPhotos; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, "/IMG_%04d.JPG", i);
    std::FILE* f = std::fopen((folder + name).c_str(), "wb");
    if (f == nullptr) continue;
    std::fwrite(PhotoBytes().data(), 1, PhotoBytes().size(), f);
    std::fclose(f);
  }
  return root;
}

void BM_ListPlayerPictures(benchmark::State& state) {
  const std::string docs = Documents();
  setenv("QIM_DOCUMENTS_DIR", docs.c_str(), 1);
  CSmallWString sub;
  sub.Append(u"Puzzle\\");
  CPictureList list;
  for (auto _ : state) {
    qim::fs::ClearFolderCache();
    list.Fill(sub);
    benchmark::DoNotOptimize(list.GetCount());
  }
  state.counters["pictures"] = list.GetCount();
}
BENCHMARK(BM_ListPlayerPictures)->Unit(benchmark::kMillisecond);

// One picture for the 512 x 512 texture: the second argument 1 decodes at the smallest scale
// covering 512 x 512 (what the picture list's textures ask for), 0 at the full size; the first
// picks the 1280 x 720 photo (0) or the 6000 x 4000 phone photo (1).
void BM_DecodeNextPicture(benchmark::State& state) {
  const std::vector<uint8_t>& bytes = state.range(0) != 0 ? PhonePhotoBytes() : PhotoBytes();
  const uint32_t want = state.range(1) != 0 ? 512u : 0u;
  qim::d3dx::JpegPicture picture;
  for (auto _ : state) {
    qim::d3dx::DecodeJpeg(bytes.data(), bytes.size(), want, want, picture);
    benchmark::DoNotOptimize(picture.pixels.data());
  }
  state.counters["decoded_width"] = picture.width;
}
BENCHMARK(BM_DecodeNextPicture)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1})->Unit(benchmark::kMillisecond);

}  // namespace
