// Filters played by the program itself, on OpenGL: the player steps the selector eleven times to
// filter 11 (the fading trail over a coarse picture of the room) and fills the camera key; five
// seconds later one photo is in the documents folder. Its JPEG decodes to the screen's size and
// shows the filter's picture: the scripted camera's fine noise is gone, smoothed into the coarse
// 18 x 13 background, where the first filter's picture (edges of the noise) is busy everywhere.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "game/shell/frame_dump.h"
#include "platform/d3dx/jpeg_codec.h"
#include "tests/play/photo_play.h"
#include "tests/play/play_run.h"

namespace {

using qimtest::CCameraPlan;
using qimtest::CPlay;
using qimtest::PlayOptions;
using qimtest::ProgramRun;

// The mean difference of horizontally neighbouring pixels (green), over the picture without its
// lowest tenth (where the photo's caption goes).
double Busyness(const std::vector<uint32_t>& pixels, int width, int height) {
  double sum = 0.0;
  long count = 0;
  for (int y = 0; y < height * 9 / 10; ++y) {
    for (int x = 0; x + 1 < width; ++x) {
      const int a = static_cast<int>((pixels[static_cast<size_t>(y) * width + x] >> 8) & 0xFF);
      const int b = static_cast<int>((pixels[static_cast<size_t>(y) * width + x + 1] >> 8) & 0xFF);
      sum += std::abs(a - b);
      ++count;
    }
  }
  return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

double MeanGreen(const std::vector<uint32_t>& pixels, int width, int height) {
  double sum = 0.0;
  for (int y = 0; y < height * 9 / 10; ++y)
    for (int x = 0; x < width; ++x) sum += (pixels[static_cast<size_t>(y) * width + x] >> 8) & 0xFF;
  return sum / (static_cast<double>(width) * (height * 9 / 10));
}

TEST(FiltersPlay, ThePhotoOfFilterElevenShowsTheFilteredPicture) {
  CPlay play;
  CCameraPlan plan;
  PlayOptions options;
  options.gl = true;
  const int64_t gameMs = CPlay::ChooseGame(&plan, "GAME_FILTERS", CPlay::CarouselReadyMs(options.stepMs));
  ASSERT_GT(gameMs, 0);
  // The panel fades in for a second before its keys take motion.
  int64_t t = gameMs + 1000;
  const int32_t firstFilter = static_cast<int32_t>(t / options.stepMs);
  // Held motion steps the selector once after about 0.84 s and then every 0.79 s: eleven steps
  // by 8.76 s, the twelfth not before 9.55 s.
  plan.Key(t, t + 9050, qimtest::kGameLevelKey.column, qimtest::kGameLevelKey.row, qimtest::kGameLevelKey.size);
  t += 9050 + 1200;
  t = CPlay::Press(&plan, qimtest::kGamePlayKey, t);
  options.dumpAt = std::to_string(firstFilter);
  options.quitAfterFrames = static_cast<int32_t>((t + 6500) / options.stepMs);
  const ProgramRun run = play.Run(plan, options);
  EXPECT_EQ(run.exitCode, 0) << run.output;

  std::vector<int> filters;
  for (const std::string& line : qimtest::TraceLines(run.output)) {
    int index = 0;
    if (std::sscanf(line.c_str(), "filters: filter %d", &index) == 1) filters.push_back(index);
  }
  ASSERT_FALSE(filters.empty()) << run.output;
  EXPECT_EQ(filters.back(), 11) << run.output;
  for (size_t i = 0; i < filters.size(); ++i) EXPECT_EQ(filters[i], static_cast<int>(i));

  const std::vector<std::string> photos = qimtest::PhotoFiles(play.DocumentsDir());
  ASSERT_EQ(photos.size(), 1u) << run.output;
  std::string bytes;
  {
    std::FILE* f = std::fopen(photos[0].c_str(), "rb");
    ASSERT_NE(f, nullptr);
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
  }
  qim::d3dx::JpegPicture photo;
  ASSERT_TRUE(qim::d3dx::DecodeJpeg(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), 0, 0, photo));
  EXPECT_EQ(photo.width, 800u);
  EXPECT_EQ(photo.height, 600u);
  const int w = static_cast<int>(photo.width), h = static_cast<int>(photo.height);
  const double photoBusy = Busyness(photo.pixels, w, h);
  const double photoMean = MeanGreen(photo.pixels, w, h);

  qimtest::Picture first;
  ASSERT_TRUE(play.Dump(firstFilter, &first)) << run.output;
  std::vector<uint32_t> firstPixels(static_cast<size_t>(first.width) * first.height);
  for (int32_t y = 0; y < first.height; ++y)
    for (int32_t x = 0; x < first.width; ++x) firstPixels[static_cast<size_t>(y) * first.width + x] = first.At(x, y);
  const double firstBusy = Busyness(firstPixels, first.width, first.height);
  std::printf("photo: busyness %.2f, mean %.1f; first filter: busyness %.2f\n", photoBusy, photoMean, firstBusy);
  // The room's grey, smoothed: neither black nor white, and far calmer than the edges of the noise.
  EXPECT_GT(photoMean, 60.0);
  EXPECT_LT(photoMean, 200.0);
  EXPECT_LT(photoBusy, 1.0);
  EXPECT_GT(firstBusy, 4.0 * photoBusy + 2.0);
  if (const char* keep = std::getenv("QIM_KEEP_FRAME_DUMPS")) {
    std::error_code error;
    WritePicture((std::filesystem::path(keep) / "filters_photo.png").string(),
                 reinterpret_cast<const uint8_t*>(photo.pixels.data()), w, h, w * 4);
    std::filesystem::copy_file(play.DumpPath(firstFilter), std::filesystem::path(keep) / "filters_first.png",
                               std::filesystem::copy_options::overwrite_existing, error);
  }
}

}  // namespace
