// The ".msh" file: the decoded file contents (CMshFile) and the build of a mesh record from them.
//
// Layout (little-endian; "align" skips to the next multiple of 4 of the position in the image):
// a 24-byte header (version 10, texture count T, material count M, sub-object count S, skeleton,
// pivots, named-point count, collision block, flags A, B, C) with up to three optional u32
// (matrix count, linked-name count, a spare value); then T texture names of 32 bytes, M materials
// (20 or 24 bytes), the geometry blocks, S sub-objects with their groups, the skeleton, the pivot
// names, the named points, the caster block, the matrices and the linked names. A file may be
// wrapped in a "zcmp" block. Every count is checked against the bytes left before anything is
// allocated.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/matrix.h"
#include "engine/objects/mesh_blocks.h"
#include "engine/objects/mesh_part.h"
#include "engine/objects/mesh_vertex.h"
#include "engine/objects/skeleton.h"

namespace RZ {

class CMeshRecord;

constexpr uint32_t kMshVersion = 10;
// The largest unpacked "zcmp" image a mesh may have.
constexpr uint32_t kMshMaxUnpackedBytes = 64u << 20;

struct CMshGroup {
  uint32_t m_Material = 0;  // only the low byte counts
  uint8_t m_G = 0, m_H = 0, m_Influence = 0, m_K = 0;
  int32_t m_Keys[3] = {-1, -1, -1};  // triangle, vertex and skin keys
  bool m_Packed = false;             // vertices were packed against m_Range
  CPackedVertexRange m_Range{};
  std::vector<uint16_t> m_Triangles;  // three per triangle
  std::vector<CMeshVertex> m_Vertices;
  std::vector<CSecondCoords> m_SecondCoords;
  std::vector<CSkinRecord> m_Skin;
  std::vector<CMeshPair> m_Pairs;
};

struct CMshSubObject {
  uint8_t m_Flags1 = 0, m_Flags2 = 0;
  CMatrix43 m_Matrix;
  int16_t m_Show = 0, m_Hide = 0;
  std::vector<CMshGroup> m_Groups;
};

struct CMshNamedPoint {
  std::string m_Name;
  CMatrix43 m_Matrix;
};

struct CMshFile {
  uint32_t m_Version = 0;
  uint8_t m_SkeletonPresent = 0, m_PivotsPresent = 0, m_NamedPointCount = 0, m_CollisionPresent = 0;
  uint8_t m_FlagsA = 0, m_FlagsB = 0, m_FlagsC = 0;
  uint32_t m_Spare = 0;
  std::vector<std::string> m_TextureNames;           // lower-cased, at most 31 characters
  std::vector<std::array<uint8_t, 24>> m_Materials;  // 20 bytes, 4 more in the long form
  // Geometry blocks in file order: collision, B4, B3, A2, B2, A1, B0 (null when absent).
  std::unique_ptr<CGeometryBlock> m_Geometry[7];
  std::vector<CMshSubObject> m_SubObjects;
  uint32_t m_SkeletonId = 0;
  std::vector<CBoneRecord> m_Bones;
  std::vector<std::string> m_PivotNames;
  std::vector<CMshNamedPoint> m_NamedPoints;
  std::unique_ptr<CCasterBlock> m_Caster;
  bool m_CasterDropped = false;
  std::vector<CMatrix44> m_Matrices;
  std::vector<std::string> m_LinkedNames;

  bool HasPivots() const { return m_PivotsPresent != 0 || (m_FlagsC & 1) != 0; }
  static bool IsLongMaterial(const std::array<uint8_t, 24>& m) { return (m[14] & 4) != 0; }
};

// Decodes an unpacked file image. False (and out incomplete) when the version is not 10 or any
// part runs past the image.
bool ParseMshImage(const uint8_t* data, size_t size, CMshFile& out);

// The image of a file's bytes: the bytes themselves, or the unpacked "zcmp" contents (null when
// the block is bad or unpacks to more than kMshMaxUnpackedBytes).
std::unique_ptr<uint8_t[]> UnpackMshBytes(const uint8_t* data, size_t size, size_t* imageSize, bool* packed);

// Builds the record from a file's bytes ("zcmp" allowed): parse, then the record's textures,
// materials, groups, skeleton, pivots and the assembly rules, then its extra information (with
// readExtraInfo, from "Data\Meshes\ExtraInfo\<name>.inf"). A bad image leaves the record empty
// with flag 0x40 and returns false; the loaded flag is set on every path.
bool BuildMeshFromBytes(CMeshRecord& mesh, const uint8_t* data, size_t size, bool shared, bool readExtraInfo);

}  // namespace RZ
