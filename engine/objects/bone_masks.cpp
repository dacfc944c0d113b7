// The seven bone masks (tables of 256 bytes indexed by track, 1 = included) in complementary
// pairs: 1 and 2 (root and legs, the rest), 3 and 4, 5 and 6.
#include <cstdint>
#include <cstring>

#include "engine/objects/anim_controller.h"

namespace RZ {
namespace {

struct CBoneMasks {
  uint8_t table[kBoneMaskCount][256];

  CBoneMasks() {
    std::memset(table, 0, sizeof(table));
    std::memset(table[0], 1, 256);
    table[1][0] = 1;
    for (int t = 21; t <= 28; ++t) table[1][t] = 1;
    for (int t : {20, 21, 23, 24, 25, 26, 29, 31, 32, 33}) table[3][t] = 1;
    std::memcpy(table[5], table[3], 256);
    table[5][20] = 0;
    table[5][21] = 0;
    for (int pair = 1; pair < kBoneMaskCount; pair += 2) {
      for (int t = 0; t < 256; ++t) table[pair + 1][t] = table[pair][t] != 0 ? 0 : 1;
    }
  }
};

const CBoneMasks& Masks() {
  static const CBoneMasks masks;
  return masks;
}

}  // namespace

const uint8_t* BoneMask(int index) {
  if (index < 0 || index >= kBoneMaskCount) index = 0;
  return Masks().table[index];
}

}  // namespace RZ
