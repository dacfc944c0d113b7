// The music of the sample folder, decoded whole: every piece lasts 20 to 40 s, is neither silent
// nor clipped, and loops without a seam (the last sample runs on into the first as smoothly as
// neighbouring samples run into each other).
#include <gtest/gtest.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/sample_data/catalogue.h"

namespace {

// The left channel of an Ogg Vorbis file as 16-bit samples, and its rate; empty on failure.
std::vector<int16_t> DecodeLeft(const std::string& host, long* rate) {
  std::vector<int16_t> left;
  OggVorbis_File vf;
  if (ov_fopen(host.c_str(), &vf) != 0) return left;
  const vorbis_info* info = ov_info(&vf, -1);
  *rate = info->rate;
  const int channels = info->channels;
  std::vector<char> buffer(16384);
  int section = 0;
  long got;
  std::vector<int16_t> all;
  while ((got = ov_read(&vf, buffer.data(), static_cast<int>(buffer.size()), 0, 2, 1, &section)) > 0) {
    const int16_t* s = reinterpret_cast<const int16_t*>(buffer.data());
    all.insert(all.end(), s, s + got / 2);
  }
  ov_clear(&vf);
  for (size_t i = 0; i < all.size(); i += static_cast<size_t>(channels)) left.push_back(all[i]);
  return left;
}

TEST(SampleMusic, EveryPieceIsACleanLoopOfTwentyToFortySeconds) {
  int pieces = 0;
  for (const qimdata::RequiredFile& r : qimdata::RequiredFiles()) {
    if (r.kind != qimdata::FileKind::kMusic) continue;
    SCOPED_TRACE(r.path);
    std::string host = std::string(QIM_SAMPLE_DATA_DIR) + "/" + r.path;
    std::replace(host.begin(), host.end(), '\\', '/');
    long rate = 0;
    const std::vector<int16_t> s = DecodeLeft(host, &rate);
    ASSERT_GT(s.size(), 1000u);
    ++pieces;
    const double seconds = static_cast<double>(s.size()) / rate;
    EXPECT_GE(seconds, 20.0);
    EXPECT_LE(seconds, 40.0);
    int peak = 0, full = 0;
    double sum = 0;
    for (int16_t v : s) {
      peak = std::max(peak, std::abs(static_cast<int>(v)));
      if (std::abs(static_cast<int>(v)) >= 32700) ++full;
      sum += static_cast<double>(v) * v;
    }
    const double rmsDb = 20 * std::log10(std::sqrt(sum / s.size()) / 32768.0);
    EXPECT_EQ(full, 0) << "clipped samples";
    EXPECT_GT(peak, 16000) << "too quiet";
    EXPECT_GT(rmsDb, -30.0);
    int steepest = 0;
    for (size_t i = s.size() - static_cast<size_t>(rate / 10); i + 1 < s.size(); ++i)
      steepest = std::max(steepest, std::abs(s[i + 1] - s[i]));
    EXPECT_LE(std::abs(s.front() - s.back()), steepest + 64) << "a step where the loop starts again";
  }
  EXPECT_EQ(pieces, 12);
}

}  // namespace
