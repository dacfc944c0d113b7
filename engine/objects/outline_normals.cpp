/*
 * Computes one smoothed normal per distinct position of a mesh, shared by all its sub-meshes and
 * groups, so vertices duplicated along a seam get the same direction. The first pass merges
 * vertices into points and records a point index for each vertex. The second adds triangle normals
 * to those points through the same indices, so both passes must agree on the numbering.
 */
#include "engine/objects/outline_normals.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/foundation/plane.h"
#include "engine/objects/mesh_record.h"

namespace RZ {
namespace {

constexpr int kCells = 16;
constexpr float kMergeDistanceSquared = 0.001f * 0.001f;

// Maps a coordinate to a cell from 0 to 15. With lo 0 and size 30, p = 10 gives 10 * 15 / 30 = 5.
// A flat axis gives 0, and values outside the bounds go to the nearest end cell.
int CellCoordinate(float p, float lo, float size) {
  if (!(size > 0.0f)) return 0;
  const float c = (p - lo) * 15.0f / size;
  if (!(c >= 0.0f)) return 0;  // also NaN
  if (c >= 15.0f) return 15;
  return static_cast<int>(c);
}

}  // namespace

void BuildOutlineNormals(CMeshRecord& mesh) {
  if ((mesh.m_Flags & kMeshOutlineNormals) != 0) return;
  // Set before the work starts, so later calls return at once, even if the vertices have changed
  // since.
  mesh.m_Flags |= kMeshOutlineNormals;
  const CVector3 lo = mesh.m_Bounds.m_Centre - mesh.m_Bounds.m_HalfExtents;
  const CVector3 size = mesh.m_Bounds.m_HalfExtents * 2.0f;

  // 1-2. Distinct points, per cell, numbered in order of creation; each vertex's point index.
  std::vector<std::vector<uint32_t>> cells(kCells * kCells * kCells);
  std::vector<CVector3> points;
  for (CSubMesh& s : mesh.m_SubMeshes) {
    for (CMeshPart& g : s.m_Groups) {
      g.m_OutlineIndices.clear();
      if (!g.m_VertexList) continue;
      g.m_OutlineIndices.resize(g.m_VertexList->m_Vertices.size());
      size_t k = 0;
      for (const CMeshVertex& v : g.m_VertexList->m_Vertices) {
        const CVector3 p{v.x, v.y, v.z};
        // Cells are numbered x + 16y + 256z: cell (3, 2, 1) is 3 + 32 + 256 = 291.
        const int cell = CellCoordinate(p.x, lo.x, size.x) + kCells * CellCoordinate(p.y, lo.y, size.y) +
                         kCells * kCells * CellCoordinate(p.z, lo.z, size.z);
        // The current point count doubles as the "not found" mark. If no candidate matches, it is
        // also the index the new point receives.
        uint32_t index = static_cast<uint32_t>(points.size());
        for (uint32_t candidate : cells[static_cast<size_t>(cell)]) {
          if (VectorLengthSquared(points[candidate] - p) < kMergeDistanceSquared) {
            index = candidate;
            break;
          }
        }
        if (index == points.size()) {
          points.push_back(p);
          cells[static_cast<size_t>(cell)].push_back(index);
        }
        g.m_OutlineIndices[k++] = index;
      }
    }
  }

  // 3-4. Angle-weighted face normals at each corner's point, normalised.
  std::vector<CVector3> normals(points.size(), CVector3{0.0f, 0.0f, 0.0f});
  for (const CSubMesh& s : mesh.m_SubMeshes) {
    for (const CMeshPart& g : s.m_Groups) {
      if (!g.m_Triangles || !g.m_VertexList) continue;
      const int32_t vertexCount = g.m_VertexList->VertexCount();
      const uint16_t* tris = g.m_Triangles->Triangles();
      const CMeshVertex* v = g.Vertices();
      for (int32_t t = 0; t < g.m_Triangles->TriangleCount(); ++t) {
        const uint16_t* tri = tris + static_cast<size_t>(t) * 3;
        // Skips triangles that name a vertex outside the list, which would read past both the
        // vertices and the outline indices.
        if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount) continue;
        CVector3 corner[3];
        for (int k = 0; k < 3; ++k) corner[k] = {v[tri[k]].x, v[tri[k]].y, v[tri[k]].z};
        CPlane plane;
        plane.FromPoints(corner[0], corner[1], corner[2]);
        // Weighting by angle makes the result independent of how a face is split: a square's
        // corner gets 90 degrees in one triangle or 45 + 45 in two.
        for (int k = 0; k < 3; ++k) {
          CVector3 e1 = corner[(k + 1) % 3] - corner[k];
          CVector3 e2 = corner[(k + 2) % 3] - corner[k];
          // Stays 0 when an edge has no length, so that corner adds nothing. The clamp below keeps
          // rounding from pushing the cosine outside the range of acos.
          float angle = 0.0f;
          if (NormalizeVector(e1) > 0.0f && NormalizeVector(e2) > 0.0f)
            angle = std::acos(std::clamp(DotProduct(e1, e2), -1.0f, 1.0f));
          normals[g.m_OutlineIndices[tri[k]]] += plane.normal * angle;
        }
      }
    }
  }
  for (CVector3& n : normals) NormalizeVector(n);
  mesh.m_OutlineNormals = std::move(normals);
}

}  // namespace RZ
