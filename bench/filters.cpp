// The picture filters' work per display frame, at 320 x 240 and 640 x 480, on a fixed random
// picture: each filter's routine chain as its Process runs it (without the texture lock), and
// the nearest OpenCV chain where one exists.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "engine/foundation/random.h"
#include "game/minigames/filters/picture_kernels.h"

#if QIM_BENCH_OPENCV
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

// Times the pixel routines of the picture filters on generated frames, with OpenCV chains beside
// them when that library is built in. A benchmark builds its own frame from the width and height
// arguments, prepares maps or tables, and then repeats the routines in the timed loop. Inputs live
// in the frame's picture, difference and grey buffers, and most results go to texels, which are
// not cleared between passes. Constant seeds give the same frame for the same size on each run.
struct CFrame {
  CFrame(int32_t w, int32_t h) : width(w), height(h), count(static_cast<size_t>(w) * h) {
    // The standard fixes this generator's output for a given seed. The draws below share it, so
    // changing their order or number changes the buffers filled later.
    std::mt19937 random(7);
    picture.resize(count);
    // Smooth shapes with some noise, so edges and differences are neither everywhere nor nowhere.
    for (int32_t y = 0; y < h; ++y)
      for (int32_t x = 0; x < w; ++x) {
        // A checkerboard of 16-pixel squares at 0 or 120, plus noise of 0 to 31. The largest value
        // is 151, so v fits in a byte and 255 - v stays positive.
        const uint32_t v = static_cast<uint32_t>(((x / 16 + y / 16) & 1) * 120 + (random() & 31));
        // Channels differ so that grey conversion has work to do: v = 125 gives red 125, green 62
        // and blue 130.
        picture[static_cast<size_t>(y) * w + x] = 0xFF000000u | (v << 16) | ((v / 2) << 8) | (255 - v);
      }
    difference.resize(count);
    for (uint8_t& d : difference) d = static_cast<uint8_t>(random() & 31);
    greyCurrent.resize(count);
    greyPrevious.resize(count);
    for (size_t i = 0; i < count; ++i) {
      greyCurrent[i] = static_cast<int32_t>(random() & 255);
      greyPrevious[i] = static_cast<int32_t>(random() & 255);
    }
    // Zero in every byte, so alpha also starts at 0.
    texels.assign(count, 0);
  }
  // A byte view of texels. It stays valid because the vector is not resized after construction.
  uint8_t* Bits() { return reinterpret_cast<uint8_t*>(texels.data()); }
  // Bytes per row, at four per pixel with no padding: 1280 for a width of 320.
  int32_t Pitch() const { return width * 4; }
  int32_t width, height;
  size_t count;
  std::vector<uint32_t> picture;
  std::vector<uint8_t> difference;
  std::vector<int32_t> greyCurrent, greyPrevious;
  std::vector<uint32_t> texels;
};

// Shared by the benchmarks here so that their figures compare. The first number reaches them as
// range(0), the width, and the second as range(1), the height.
void Sizes(benchmark::internal::Benchmark* b) { b->Args({320, 240})->Args({640, 480}); }

void BM_Outlines(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  CEdgeImage edges;
  edges.Init(0, 0, f.width, f.height, f.width, f.height);
  edges.m_Threshold = kOutlineEdgeThreshold;
  for (auto _ : state) {
    // The blur below is given just this one edge buffer and works in place, so the edges are
    // computed afresh from the picture on each pass.
    edges.Update(f.picture.data());
    BlurBytes2x2(edges.m_Edges.data(), f.width, f.height, 2);
    WriteOutlineTexels(edges.m_Edges.data(), f.width, f.height, 1, f.Bits(), f.Pitch());
    // Makes the compiler treat memory as read and changed here, so it cannot drop the writes of a
    // pass whose result nobody reads.
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Outlines)->Apply(Sizes);

void BM_Trails(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    WriteTrailTexels(f.picture.data(), f.difference.data(), f.width, f.height, true, 8, f.Bits(), f.Pitch());
    // Two passes in place over the texels just written, so the second averages the result of the
    // first and spreads alpha further.
    AverageAlpha2x2(f.Bits(), f.Pitch(), f.width, f.height);
    AverageAlpha2x2(f.Bits(), f.Pitch(), f.width, f.height);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Trails)->Apply(Sizes);

void BM_CrystalGather(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  // Seeds the engine's own generator, which is separate from the one in CFrame, so that the drawn
  // points are the same on each run.
  SeedRandom(3);
  const std::vector<CVector2> seeds = DrawCrystalSeeds(65);
  std::vector<int32_t> map(f.count);
  // Built once before the loop, so only the copying of pixels through the map is timed.
  // BM_CrystalBuildMap measures the building.
  BuildCrystalMap(f.width, f.height, 65, seeds.data(), true, map.data());
  for (auto _ : state) {
    WriteCrystalTexels(f.picture.data(), map.data(), f.width, f.height, f.Bits(), f.Pitch());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrystalGather)->Apply(Sizes);

void BM_CrystalBuildMap(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  SeedRandom(3);
  const std::vector<CVector2> seeds = DrawCrystalSeeds(80);
  std::vector<int32_t> map(f.count);
  for (auto _ : state) {
    // Here the map is the result being timed, so it is rebuilt in full on each pass from the same
    // 80 points.
    BuildCrystalMap(f.width, f.height, 80, seeds.data(), false, map.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CrystalBuildMap)->Apply(Sizes);

void BM_GreyDifference(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    WriteGreyDifferenceTexels(f.greyCurrent.data(), f.greyPrevious.data(), f.width, f.height, f.Bits(), f.Pitch());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_GreyDifference)->Apply(Sizes);

void BM_Contrast(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  for (auto _ : state) {
    WriteContrastTexels(f.picture.data(), f.width, f.height, f.Bits(), f.Pitch());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Contrast)->Apply(Sizes);

void BM_Sketch(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  // Kept across passes, so that working memory held in it can be reused.
  CSketchScratch scratch;
  std::vector<uint32_t> copy(f.count);
  for (auto _ : state) {
    // SketchPicture changes the buffer it is given, so each pass starts from a fresh copy of the
    // picture. The vector already has the right size, so this costs a copy, which is timed, but no
    // allocation.
    copy = f.picture;
    SketchPicture(copy.data(), f.width, f.height, scratch);
    CopyPictureToTexels(copy.data(), f.width, f.height, f.Bits(), f.Pitch());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Sketch)->Apply(Sizes);

#if QIM_BENCH_OPENCV
void BM_OpenCvOutlines(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  // Wraps the frame's pixels without copying. Mat takes rows first, so height comes before width.
  const cv::Mat picture(f.height, f.width, CV_8UC4, f.picture.data());
  cv::Mat grey, down, right, edges, out(f.height, f.width, CV_8UC4, f.texels.data());
  const cv::Matx13f equal(1.0f / 3, 1.0f / 3, 1.0f / 3);
  for (auto _ : state) {
    cv::Mat bgr;
    // Alpha is dropped first because the 1 x 3 matrix below expects three channels.
    cv::cvtColor(picture, bgr, cv::COLOR_BGRA2BGR);
    cv::transform(bgr, grey, equal);
    // Leaves out the last column and row, so each pixel has a right and a lower neighbour: 319 x
    // 239 for a 320 x 240 frame.
    const cv::Rect inner(0, 0, f.width - 1, f.height - 1);
    cv::absdiff(grey(inner), grey(cv::Rect(0, 1, f.width - 1, f.height - 1)), down);
    cv::absdiff(grey(inner), grey(cv::Rect(1, 0, f.width - 1, f.height - 1)), right);
    cv::max(down, right, edges);
    // Strictly greater than 15 becomes 255, the rest 0: a difference of 16 is an edge and 15 is
    // not.
    cv::threshold(edges, edges, 15, 255, cv::THRESH_BINARY);
    cv::boxFilter(edges, edges, -1, cv::Size(2, 2));
    cv::boxFilter(edges, edges, -1, cv::Size(2, 2));
    // out(inner) is a view with the size and type of the result, so the conversion writes straight
    // into texels. The last row and column are left as they were.
    cv::cvtColor(edges, out(inner), cv::COLOR_GRAY2BGRA);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCvOutlines)->Apply(Sizes);

void BM_OpenCvTrails(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const cv::Mat picture(f.height, f.width, CV_8UC4, f.picture.data());
  const cv::Mat difference(f.height, f.width, CV_8UC1, f.difference.data());
  cv::Mat out(f.height, f.width, CV_8UC4, f.texels.data());
  // Lives outside the loop because each pass fades the alpha left by the one before.
  cv::Mat alpha(f.height, f.width, CV_8UC1, cv::Scalar(0)), moving;
  for (auto _ : state) {
    cv::Mat negative;
    cv::bitwise_not(picture, negative);
    // Subtraction on bytes stops at 0 and does not wrap: 255 becomes 247, and 5 becomes 0.
    cv::subtract(alpha, cv::Scalar(8), alpha);
    // Gives a mask of 255 where the difference exceeds 15. With values of 0 to 31 that is about
    // half the pixels, and the next line sets those back to full alpha.
    cv::compare(difference, 15, moving, cv::CMP_GT);
    alpha.setTo(255, moving);
    cv::boxFilter(alpha, alpha, -1, cv::Size(2, 2));
    cv::boxFilter(alpha, alpha, -1, cv::Size(2, 2));
    const int from_to[] = {0, 0, 1, 1, 2, 2, 3, 3};
    const cv::Mat sources[] = {negative, alpha};
    cv::mixChannels(sources, 2, &out, 1, from_to, 4);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCvTrails)->Apply(Sizes);

void BM_OpenCvCrystalGather(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  SeedRandom(3);
  const std::vector<CVector2> seeds = DrawCrystalSeeds(65);
  std::vector<int32_t> map(f.count);
  BuildCrystalMap(f.width, f.height, 65, seeds.data(), true, map.data());
  cv::Mat mapX(f.height, f.width, CV_16SC2);
  for (int32_t y = 0; y < f.height; ++y)
    for (int32_t x = 0; x < f.width; ++x) {
      const int32_t m = map[static_cast<size_t>(y) * f.width + x];
      // The map stores one index per pixel, while remap wants column and row. At a width of 320,
      // index 1000 is column 40 of row 3, as 3 * 320 + 40 = 1000. Both parts fit in 16 bits at the
      // sizes used.
      mapX.at<cv::Vec2s>(y, x) = cv::Vec2s(static_cast<int16_t>(m % f.width), static_cast<int16_t>(m / f.width));
    }
  const cv::Mat picture(f.height, f.width, CV_8UC4, f.picture.data());
  cv::Mat out(f.height, f.width, CV_8UC4, f.texels.data());
  for (auto _ : state) {
    // The map already holds whole-pixel positions, so the second map, meant for fractions, can be
    // empty.
    cv::remap(picture, out, mapX, cv::Mat(), cv::INTER_NEAREST);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCvCrystalGather)->Apply(Sizes);

void BM_OpenCvGreyDifference(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  const cv::Mat current(f.height, f.width, CV_32SC1, f.greyCurrent.data());
  const cv::Mat previous(f.height, f.width, CV_32SC1, f.greyPrevious.data());
  cv::Mat out(f.height, f.width, CV_8UC4, f.texels.data()), d, e;
  for (auto _ : state) {
    cv::absdiff(current, previous, d);
    // Doubles the difference and saturates it to a byte: 100 becomes 200, and 130 becomes 255.
    d.convertTo(e, CV_8U, 2.0);
    cv::cvtColor(e, out, cv::COLOR_GRAY2BGRA);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCvGreyDifference)->Apply(Sizes);

void BM_OpenCvContrast(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  cv::Mat table(1, 256, CV_8UC4);
  for (int v = 0; v < 256; ++v) {
    uint32_t x = static_cast<uint32_t>(v);
    // Three rounds, each feeding its result back in as both arguments. Working this out for the
    // 256 byte values beforehand leaves one table lookup per channel in the loop.
    for (int i = 0; i < 3; ++i) x = OverlayByte(x, x);
    // The last channel maps to itself, so alpha passes through unchanged.
    table.at<cv::Vec4b>(0, v) =
        cv::Vec4b(static_cast<uint8_t>(x), static_cast<uint8_t>(x), static_cast<uint8_t>(x), static_cast<uint8_t>(v));
  }
  const cv::Mat picture(f.height, f.width, CV_8UC4, f.picture.data());
  cv::Mat out(f.height, f.width, CV_8UC4, f.texels.data());
  for (auto _ : state) {
    cv::LUT(picture, table, out);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCvContrast)->Apply(Sizes);

void BM_OpenCvSketch(benchmark::State& state) {
  CFrame f(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)));
  cv::Mat image(f.height, f.width, CV_32FC1);
  // Random values from 0 to 1 stand in for the grey picture; the frame supplies just the size. The
  // loop writes back into image, so a pass starts from the result of the one before.
  cv::randu(image, 0.0f, 1.0f);
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      // A view without the one-pixel border. It shares memory with image, so minMaxLoc below sees
      // the blurred values.
      cv::Mat inner = image(cv::Rect(1, 1, f.width - 2, f.height - 2));
      cv::blur(image, image, cv::Size(3, 3), cv::Point(-1, -1), cv::BORDER_REPLICATE);
      double lo = 0, hi = 0;
      cv::minMaxLoc(inner, &lo, &hi);
      const double range = 0.7 * hi - 1.3 * lo;
      // Stretches so that 1.3 * lo maps to 0 and 0.7 * hi to 1. With lo 0.2 and hi 0.8 the range
      // is 0.56 - 0.26 = 0.30, and 0.41 becomes 0.5. A zero range gives an all-zero picture and
      // avoids the division.
      image.convertTo(image, CV_32F, range != 0 ? 1.0 / range : 0.0, range != 0 ? -1.3 * lo / range : 0.0);
      // Values below 1.3 * lo or above 0.7 * hi land outside 0 to 1 after the stretch, so they are
      // clamped before the next round.
      cv::min(cv::max(image, 0.0), 1.0, image);
    }
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_OpenCvSketch)->Apply(Sizes);
#endif

}  // namespace
