// Scaling of 32-bit ARGB pictures (bytes B, G, R, A; rows tightly packed) for the texture loader
// and the surface copy: a separable triangle filter over all four channels for resizing, and the
// 2 x 2 box filter that builds each mip level from the one above it.
#pragma once

#include <cstdint>
#include <vector>

namespace qim::d3dx {

// Resizes with a triangle filter whose footprint widens when shrinking; sample centres sit at
// pixel centres, so a picture scaled to its own size is unchanged. Sizes must be at least 1.
void ScaleArgbTriangle(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t* dst, uint32_t dw, uint32_t dh);

// Resizes by picking the nearest source pixel.
void ScaleArgbPoint(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t* dst, uint32_t dw, uint32_t dh);

// Resizes with the filter a D3DX call names: D3DX_FILTER_NONE (1) and D3DX_FILTER_POINT (2) pick
// the nearest pixel, every other value (D3DX_DEFAULT, linear, triangle, box) uses the triangle.
void ScaleArgb(const uint32_t* src, uint32_t sw, uint32_t sh, uint32_t* dst, uint32_t dw, uint32_t dh, uint32_t filter);

// The next mip level: each pixel averages the 2 x 2 source pixels it covers (fewer at a side of 1).
// The result is max(1, w / 2) x max(1, h / 2).
std::vector<uint32_t> BoxHalve(const uint32_t* src, uint32_t w, uint32_t h);

}  // namespace qim::d3dx
