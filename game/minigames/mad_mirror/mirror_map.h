#pragma once
// The distorting mirrors: 16 maps of 200 x 200 bytes warp the camera texture over four lattices
// of 100 x 100 screen vertices. A map byte m encodes a texture coordinate t as m = 255 (1 - t);
// the map read at (row Y, column X) gives u, the transposed place (X, Y) gives v. Row and column
// 199 are never read.

#include <array>
#include <cstdint>

#include "engine/objects/free_form.h"

inline constexpr int32_t kMirrorCount = 16;
inline constexpr int32_t kMirrorMapSide = 200;
inline constexpr int32_t kMirrorMapBytes = kMirrorMapSide * kMirrorMapSide;
inline constexpr int32_t kMirrorMeshSide = 100;
inline constexpr int32_t kMirrorMeshVertices = kMirrorMeshSide * kMirrorMeshSide;
inline constexpr int32_t kMirrorMeshTriangles = 2 * 99 * 99;
inline constexpr const char* kMirrorMapFolder = "Data\\DidediRirOvudur\\";
// The mirror whose u follows the lattice column, and the one whose v follows the lattice row.
inline constexpr int32_t kMirrorPinch = 2;
inline constexpr int32_t kMirrorSolarize = 14;

// The map file names by mirror index.
extern const std::array<const char*, kMirrorCount> kMirrorMapNames;

// The map byte that shows the plain (mirrored) camera picture at lattice column `column`.
uint8_t IdentityMirrorByte(int32_t column);

// Reads the map of a mirror (from disk or a pak archive) into 40000 bytes. What the file does
// not give (a missing or short file) is taken from the identity map. Returns the bytes read.
int32_t ReadMirrorMap(int32_t index, uint8_t* map);

// The triangle indices of one lattice mesh (the same for all four).
void BuildMirrorTriangles(uint16_t* triangles);

// Positions, colours and texture coordinates of mesh q (0 top-left, 1 top-right, 2 bottom-left,
// 3 bottom-right) on a screen of width x height pixels, from a map.
void FillMirrorMesh(int32_t q, const uint8_t* map, int32_t mirrorIndex, float width, float height,
                    RZ::CFreeFormVertex* vertices);
