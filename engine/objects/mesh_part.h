// CMeshPart: one draw group of a mesh sub-object: a material, a triangle list, a vertex list and
// optional skin records, pairs (seam vertices), level-of-detail and quadrant-sorted triangle lists.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/ref_counted.h"
#include "engine/foundation/vector.h"
#include "engine/objects/mesh_vertex.h"
#include "engine/objects/shared_geometry.h"

namespace RZ {

// Group flags.
enum MeshPartFlags : uint32_t {
  kPartMaterialMask = 0xFF,         // material index into the mesh's materials
  kPartInfluenceMask = 0x300,       // skin influence code k: up to k + 1 bones per vertex
  kPartInfluenceShift = 8,          //
  kPartFileK0 = 0x400,              // file flags K bit 0
  kPartFileH3 = 0x800,              // file flags H bit 3 (no backdrop body)
  kPartSortedTransparent = 0x1000,  // drawn depth-sorted in draw list 4
  kPartReflecting = 0x2000,         // file flags G bit 1: drawn in the mirrored pass
  kPartNoOutline = 0x4000,          // file flags G bit 2
  kPartFileG3 = 0x8000,             // file flags G bit 3
  kPartSkinned = 0x10000,           // has skin records and is skinned when posed
  kPartBackdropBody = 0x20000,      // scrolled by the object's phase
  kPartShadowReceiver = 0x40000,    // receives projected shadows (file flags G bit 7)
  kPartClampMask = 0x300000,        // clamp-type codes (file flags H bits 1, 2; clock-hand source)
  kPartClampShift = 20,             //
  kPartHairSheen = 0x400000,        // hair: second texture drawn with a sheen
  kPartBlendOrderMask = 0x1800000,  // blend order of a transparent group (depth 4 - order)
  kPartBlendOrderShift = 23,        //
};

// A pair of a group (8 bytes in the file): a vertex index and a value (the seam point of the
// standard seams).
struct CMeshPair {
  int32_t vertex;
  int32_t value;
};

// One level of detail of a group: its triangle count and triangles (null: nothing is drawn at
// this level).
struct CLodLevel {
  int32_t m_TriangleCount = 0;
  TRef<CMeshTriangleList> m_Triangles;
};

class CMeshPart {
 public:
  CMeshPart() = default;

  int32_t MaterialIndex() const { return static_cast<int32_t>(m_Flags & kPartMaterialMask); }
  int32_t InfluenceCode() const { return static_cast<int32_t>((m_Flags & kPartInfluenceMask) >> kPartInfluenceShift); }
  bool IsSkinned() const { return (m_Flags & kPartSkinned) != 0; }
  int32_t BlendOrder() const { return static_cast<int32_t>((m_Flags & kPartBlendOrderMask) >> kPartBlendOrderShift); }

  // The group's vertices (null without a vertex list) and skin records (null without skin).
  const CMeshVertex* Vertices() const { return m_VertexList ? m_VertexList->m_Vertices.data() : nullptr; }
  CMeshVertex* MutableVertices() { return m_VertexList ? m_VertexList->m_Vertices.data() : nullptr; }
  const CSkinRecord* SkinRecords() const { return m_Skin ? m_Skin->m_Records.data() : nullptr; }
  int32_t TriangleCount() const { return m_Triangles ? m_Triangles->TriangleCount() : 0; }
  bool HasLevelsOfDetail() const { return m_HasLod; }

  // Makes the vertex list private (a copy when shared with anybody else), so that it may be
  // changed in place; the skin likewise with skin too.
  void MakeVerticesPrivate(bool skin);
  // Moves vertex i to position table[i] (vertices, second coordinates, border flags, skin,
  // outline indices) and maps the pairs' vertices; the lists become private copies, re-keyed by
  // hash and exchanged for an equal shared list where one exists (the vertex list only when the
  // mesh was loaded shared). False (and nothing changed) unless the table is a permutation of
  // 0..vertex count - 1.
  bool Remap(const uint16_t* table, int32_t count, bool shared);
  // Builds the four quadrant triangle orders (far to near) from eye points at ten radii around
  // the mesh centre and five radii above it, turned by a quarter turn per quadrant; list 0 is the
  // group's own list. Once per group; nothing without triangles.
  void SortQuadrants(const CVector3& centre, float radius);
  bool HasQuadrantLists() const { return static_cast<bool>(m_QuadrantLists[0]); }
  // The largest squared distance from p to a vertex; FLT_MAX without vertices.
  float GetMaxDistanceSquared(const CVector3& p) const;

  uint32_t m_Flags = 0;
  TRef<CMeshTriangleList> m_Triangles;         // the default list (quadrant 0)
  TRef<CMeshTriangleList> m_QuadrantLists[3];  // quadrants 1..3, made by SortQuadrants
  bool m_HasLod = false;
  CLodLevel m_Lod[4];  // levels 1..4 at entries 0..3, from the mesh's extra information
  TRef<CSharedVertexList> m_VertexList;
  TRef<CSharedSkin> m_Skin;  // the group's own skin reference (lists never own one)
  int32_t m_VertexCount = 0;
  std::vector<CMeshPair> m_Pairs;
  std::vector<CMeshVertex> m_ExtraVertices;  // per-group extra vertices of the extra information
  // Per group (not on the shared vertex list): index of each vertex's outline normal in the
  // mesh's outline normals.
  std::vector<uint32_t> m_OutlineIndices;
  // Texture animation values: u offset, v offset, rotation (advanced by the renderer), scale.
  float m_UOffset = 0.0f;
  float m_VOffset = 0.0f;
  float m_Rotation = 0.0f;
  float m_Scale = 1.0f;
};

}  // namespace RZ
