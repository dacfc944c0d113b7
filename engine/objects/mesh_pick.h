// Picking a mesh under the mouse pointer: the mesh's collision block (or a box built once from
// its bounds) projected through the camera, triangles clipped against the near plane, and the
// pointer tested against each screen triangle's edges. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/matrix.h"
#include "engine/foundation/vector.h"
#include "engine/objects/bounding_box.h"

namespace RZ {

class CCamera;
class CMeshRecord;
struct CGeometryBlock;

// The eight corners of the box (corner k: +x for bit 0, +y for bit 1, +z for bit 2) and its
// twelve triangles.
std::unique_ptr<CGeometryBlock> BuildBoxCollision(const CBoundingBox& box);

// A point of the pick: camera-space depth and screen position (viewport pixels).
struct CPickVertex {
  float depth = 0.0f;
  float sx = 0.0f, sy = 0.0f;
  CVector3 view{0.0f, 0.0f, 0.0f};  // camera space: x right, y up, z forward
};

// Clips the triangle (a, b, c) of view-space points against the near distance: none behind keeps
// it, all behind drops it, one behind gives two triangles, two behind one. The triangles are
// appended as view-space points (three per triangle).
void ClipTriangleToNear(const CVector3& a, const CVector3& b, const CVector3& c, float nearDistance,
                        std::vector<CVector3>& out);

// Whether the point lies inside the screen triangle (on the inner side of all three edges, the
// side taken from the winding).
bool PointInScreenTriangle(float px, float py, const float* a, const float* b, const float* c);

// The pick test of points and triangles through the world matrix against the pointer (viewport
// pixels) with the camera; true at the first hit.
bool PickTriangles(const CVector3* points, int32_t pointCount, const uint16_t* triangles, int32_t triangleCount,
                   const CMatrix43& world, const CCamera& camera, float pointerX, float pointerY);

// The mesh's pick: its collision block, built from the bounds on the first pick when it has
// none. The distance output is set to the largest float on a hit.
bool PickMesh(CMeshRecord& mesh, const CMatrix43& world, float* distance);

}  // namespace RZ
