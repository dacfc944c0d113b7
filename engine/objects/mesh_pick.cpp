/*
 * Answers whether the pointer is over a mesh by projecting its collision triangles to the screen
 * and testing the pointer against them in two dimensions. PickMesh supplies the collision block
 * and the pointer position, and PickTriangles takes each triangle through clipping, the division
 * by depth and the edge test. Clipping has to come before the division, since corners behind the
 * eye would project to false positions. Depths are not compared, so the answer is a plain yes or
 * no and says nothing about which triangle is nearest.
 */
#include "engine/objects/mesh_pick.h"

#include <cfloat>

#include "engine/objects/mesh_blocks.h"
#include "engine/objects/mesh_record.h"
#include "engine/render/camera.h"

namespace RZ {
namespace {

// The clip buffer's limits: vertices and indices of one pick.
constexpr size_t kMaxPickVertices = 65535;
constexpr size_t kMaxPickIndices = 65536;

// Finds where the edge crosses z = nearDistance: from z 3 to z -1 with near 1, t is -2 / -4 = 0.5.
// Callers pass one point in front and one behind, so the divisor is not zero.
CVector3 NearPoint(const CVector3& in, const CVector3& out, float nearDistance) {
  const float t = (nearDistance - in.z) / (out.z - in.z);
  return in + (out - in) * t;
}

}  // namespace

std::unique_ptr<CGeometryBlock> BuildBoxCollision(const CBoundingBox& box) {
  auto block = std::make_unique<CGeometryBlock>();
  for (int k = 0; k < 8; ++k) {
    // Corner 5 has bits 0 and 2 set, so it lies at +x, -y, +z.
    block->m_Points.push_back(CVector3(box.m_Centre.x + ((k & 1) != 0 ? box.m_HalfExtents.x : -box.m_HalfExtents.x),
                                       box.m_Centre.y + ((k & 2) != 0 ? box.m_HalfExtents.y : -box.m_HalfExtents.y),
                                       box.m_Centre.z + ((k & 4) != 0 ? box.m_HalfExtents.z : -box.m_HalfExtents.z)));
  }
  // The winding differs between triangles, for example 2, 3, 6 and 3, 6, 7. That does no harm
  // here, as PointInScreenTriangle accepts both.
  static const uint16_t kBox[36] = {0, 4, 5, 0, 5, 1, 1, 5, 7, 1, 7, 3, 2, 3, 6, 3, 6, 7,
                                    0, 2, 4, 2, 4, 6, 4, 5, 6, 5, 6, 7, 0, 1, 2, 1, 2, 3};
  block->m_Triangles.assign(kBox, kBox + 36);
  return block;
}

void ClipTriangleToNear(const CVector3& a, const CVector3& b, const CVector3& c, float nearDistance,
                        std::vector<CVector3>& out) {
  const CVector3 v[3] = {a, b, c};
  // A corner exactly on the near plane counts as in front.
  const bool behind[3] = {a.z < nearDistance, b.z < nearDistance, c.z < nearDistance};
  const int count = static_cast<int>(behind[0]) + static_cast<int>(behind[1]) + static_cast<int>(behind[2]);
  if (count == 0) {
    out.insert(out.end(), {a, b, c});
    return;
  }
  if (count == 3) return;
  if (count == 1) {
    // The corner behind is replaced by the two points where its edges cross the near plane; the
    // winding stays.
    const int i = behind[0] ? 0 : (behind[1] ? 1 : 2);
    const CVector3& p = v[i];
    // Going round with % 3 keeps the cyclic order: for i = 1 the neighbours are corners 2 and 0.
    // The remaining quad e1, n1, n2, e2 is cut along e1 to n2.
    const CVector3& n1 = v[(i + 1) % 3];
    const CVector3& n2 = v[(i + 2) % 3];
    const CVector3 e1 = NearPoint(n1, p, nearDistance);
    const CVector3 e2 = NearPoint(n2, p, nearDistance);
    out.insert(out.end(), {e1, n1, n2, e1, n2, e2});
    return;
  }
  const int i = !behind[0] ? 0 : (!behind[1] ? 1 : 2);
  const CVector3& p = v[i];
  const CVector3& b1 = v[(i + 1) % 3];
  const CVector3& b2 = v[(i + 2) % 3];
  out.insert(out.end(), {p, NearPoint(p, b1, nearDistance), NearPoint(p, b2, nearDistance)});
}

bool PointInScreenTriangle(float px, float py, const float* a, const float* b, const float* c) {
  auto edge = [&](const float* p, const float* q) { return (q[0] - p[0]) * (py - p[1]) - (q[1] - p[1]) * (px - p[0]); };
  // Twice the signed area; its sign gives the winding and so the sign the edge values must have.
  // For (0,0), (4,0), (0,4) and the point (1,1) the area is 16 and the edges give 4, 8 and 4, so
  // it is inside. Points on an edge count as inside, and a triangle seen edge-on is never hit.
  const float area = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
  if (area == 0.0f) return false;
  const float e0 = edge(a, b), e1 = edge(b, c), e2 = edge(c, a);
  if (area > 0.0f) return e0 >= 0.0f && e1 >= 0.0f && e2 >= 0.0f;
  return e0 <= 0.0f && e1 <= 0.0f && e2 <= 0.0f;
}

bool PickTriangles(const CVector3* points, int32_t pointCount, const uint16_t* triangles, int32_t triangleCount,
                   const CMatrix43& world, const CCamera& camera, float pointerX, float pointerY) {
  if (points == nullptr || triangles == nullptr || pointCount <= 0 || triangleCount <= 0) return false;
  const CMatrix43 toView = CMatrix43::Product(world, camera.m_ScreenProjection);
  std::vector<CVector3> view(static_cast<size_t>(pointCount));
  for (int32_t i = 0; i < pointCount; ++i) {
    view[static_cast<size_t>(i)] = points[i];
    toView.TransformPoint(view[static_cast<size_t>(i)]);
  }
  std::vector<CVector3> clipped;
  size_t vertices = static_cast<size_t>(pointCount);
  for (int32_t t = 0; t < triangleCount; ++t) {
    const uint16_t* tri = triangles + 3 * t;
    // A triangle naming a missing point is skipped and the rest are still tested.
    if (tri[0] >= pointCount || tri[1] >= pointCount || tri[2] >= pointCount) continue;
    clipped.clear();
    ClipTriangleToNear(view[tri[0]], view[tri[1]], view[tri[2]], camera.m_Near, clipped);
    for (size_t k = 0; k + 2 < clipped.size(); k += 3) {
      if (clipped.size() > 3) vertices += 2;
      // Going over either limit ends the whole pick as a miss. The index limit lets triangles 0 to
      // 21844 through, since 21844 * 3 + 3 is 65535.
      if (vertices > kMaxPickVertices || static_cast<size_t>(t) * 3 + 3 > kMaxPickIndices) return false;
      float s[3][2];
      for (int j = 0; j < 3; ++j) {
        const CVector3& p = clipped[k + static_cast<size_t>(j)];
        // With a half width of 400, x / z = 0.5 lands at 600. The y axis is turned over, because
        // screen y grows downwards.
        s[j][0] = (p.x / p.z + 1.0f) * camera.m_HalfWidth;
        s[j][1] = camera.m_HalfHeight - (p.y / p.z) * camera.m_HalfHeight;
      }
      if (PointInScreenTriangle(pointerX, pointerY, s[0], s[1], s[2])) return true;
    }
  }
  return false;
}

bool PickMesh(CMeshRecord& mesh, const CMatrix43& world, float* distance) {
  // The box is kept on the mesh, so later changes to the bounds do not reach it until ClearContent
  // drops the block.
  if (!mesh.m_Collision) mesh.m_Collision = BuildBoxCollision(mesh.m_Bounds);
  const CGeometryBlock& block = *mesh.m_Collision;
  const CCamera& camera = GetCamera();
  // The pointer is made relative to the viewport's corner, matching the projected triangles.
  const float px = camera.m_Pointer.x - static_cast<float>(camera.m_ViewportX);
  const float py = camera.m_Pointer.y - static_cast<float>(camera.m_ViewportY);
  const bool hit = PickTriangles(block.m_Points.data(), block.PointCount(), block.m_Triangles.data(),
                                 block.TriangleCount(), world, camera, px, py);
  // On a miss the distance is left as the caller set it.
  if (hit && distance != nullptr) *distance = FLT_MAX;
  return hit;
}

}  // namespace RZ
