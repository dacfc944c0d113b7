// Blocks a mesh file carries besides its draw groups: point-and-triangle blocks (the pick block
// and further geometry) and the shadow outlines of cars (the caster block), and the border test
// of edge-blended groups.
//
// The file forms hold 32-bit "slot" fields that stood for addresses in memory; they are read past
// and never kept: the blocks become plain typed records.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/vector.h"
#include "engine/objects/mesh_vertex.h"
#include "platform/fs/byte_reader.h"

namespace RZ {

// File form: u16 point count a, 2 bytes, u16 triangle count b, 2 bytes, a points of three floats,
// b triangles of three u16 point indices, then up to the next multiple of 4 of the position.
struct CGeometryBlock {
  std::vector<CVector3> m_Points;
  std::vector<uint16_t> m_Triangles;  // three indices per triangle, each below the point count

  int32_t PointCount() const { return static_cast<int32_t>(m_Points.size()); }
  int32_t TriangleCount() const { return static_cast<int32_t>(m_Triangles.size() / 3); }
};

// Reads one block at the reader's position and moves past it and its alignment. Null when the
// block runs past the image (the reader is then failed: the mesh parse stops). A block with a
// triangle index at or beyond its point count keeps its points and loses its triangles.
std::unique_ptr<CGeometryBlock> ReadGeometryBlock(qim::ByteReader& reader);

// One shadow outline: its four 32-bit values as read and its points.
struct CCasterOutline {
  uint32_t m_Values[4] = {0, 0, 0, 0};
  std::vector<CVector3> m_Points;
};

// The projected-shadow outlines of a mesh.
struct CCasterBlock {
  uint32_t m_FileSize = 0;  // total size of the file block in bytes
  uint8_t m_FileFlags = 0;  // flags byte as read (bit 0: the file held bounds)
  std::vector<CCasterOutline> m_Outlines;
  CCasterOutline m_Extra;  // the outline after the counted ones
  // The bounds: the first point of the first outline widened by the second to last points of
  // every outline with more than one point (first points of the others and the extra outline are
  // left out).
  CVector3 m_Centre{0.0f, 0.0f, 0.0f};
  CVector3 m_HalfExtents{0.0f, 0.0f, 0.0f};
};

enum class CasterReadResult {
  kRead,     // the block was read; the reader stands after its stated size
  kDropped,  // the block is inconsistent and dropped; the reader stands after its stated size
  kStop,     // the stated size runs past the image: the mesh parse must stop
};

// File form: u32 total size, u16 outline count N, u8 flags (bit 0: 24 bytes of bounds follow the
// two slots), u8 spare, two 32-bit slots, the bounds, N 32-bit slots, then N outlines and one
// extra outline, each u16 point count n, 2 bytes, four u32, a slot and n points (24 + 12 n bytes).
// The block must fit in its stated size; the first outline needs a point.
CasterReadResult ReadCasterBlock(qim::ByteReader& reader, std::unique_ptr<CCasterBlock>& out);

// Border flags of one group: 1 for an interior vertex, 0 for a vertex at an edge that only one
// triangle uses. Vertices are compared by exact position; an edge counts in either direction.
// Triangle indices must be below the vertex count (triangles with others are skipped).
std::vector<uint8_t> FindBorderVertices(const uint16_t* triangles, int32_t triangleCount, const CMeshVertex* vertices,
                                        int32_t vertexCount);

}  // namespace RZ
