// The frame the golden-picture test draws and the golden tool records: the engine opened at
// 800 x 600 on a hidden window with the GL device, then clear, begin, screen quads (plain, point
// filtered, rotated), a projected quad, a pushed viewport with its own clear and a 3-D free form,
// end, present. The picture is compared as 8 x 8 block averages.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// WritePpm and ReadPpm of the golden pictures.
#include "tests/support/picture.h"

namespace qimtest {

constexpr int kGoldenWidth = 800;
constexpr int kGoldenHeight = 600;
constexpr int kGoldenBlock = 8;

// Renders the frame; false (with the reason) when there is no display or no GL device. The
// picture is 0xAARRGGBB, top row first. With engineServices engine start brings up the device
// set-up, texture cache, state caches and lights (with the null upper-floor services); else the
// renderer draws on a bare GL device of its own.
bool RenderGoldenFrame(std::vector<uint32_t>* picture, std::string* error, bool engineServices = false);
// 8 x 8 block averages as RGB bytes (100 x 75 blocks).
std::vector<uint8_t> BlockAverages(const std::vector<uint32_t>& picture);

}  // namespace qimtest
