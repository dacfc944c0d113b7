// Shared between the mask writer and the pictures that show the masks.
#pragma once

#include <cstdint>
#include <vector>

namespace qimdata {

inline constexpr int kGridColumns = 42;
inline constexpr int kGridRows = 32;

// Asteroid's zone z (0 top band, 1 right side, 2 left side) as 42 x 32 bytes, row 0 first.
std::vector<uint8_t> ExclusionMask(int zone);

}  // namespace qimdata
