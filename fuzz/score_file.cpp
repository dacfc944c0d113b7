// Reads a "Scores.bin" image; a file that parses must write back to the same bytes (but for the
// four meaningless bytes of each place, which are written as 0).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/shell/score_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CScorePlaces places;
  if (!ParseScoreFile(data, size, places)) return 0;
  std::vector<uint8_t> again = WriteScoreFile(places);
  std::vector<uint8_t> expected(data, data + size);
  for (size_t place = 0; place < 3; ++place) std::memset(expected.data() + place * kScorePlaceBytes + 16392, 0, 4);
  if (again != expected) std::abort();
  return 0;
}
