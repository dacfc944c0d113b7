// The drawing paths of one draw group (CMeshPart): the static path, CPU skinning (with second
// coordinates, the hair sheen and the toon ramp), the outline shells, animated texture
// coordinates and the light-map pass. DrawMeshPart picks the path from the group's flags, the
// object being drawn (CMeshDrawState) and the outline switch. Vertices the CPU writes go to the
// dynamic vertex ring; static groups draw from their shared lists in the geometry pools.
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"
#include "engine/foundation/vector.h"
#include "engine/objects/mesh_vertex.h"

namespace RZ {

class CMaterial;
class CMeshPart;
class CMeshRecord;
class CMeshTriangleList;
class CSharedVertexList;
class CSubMesh;
struct CMeshDrawState;

// What one group draw sees besides the group: the mesh, the sub-object, the object state (null:
// no object), the outline switch and the transparent-drawing switch.
struct CGroupDrawContext {
  CMeshRecord* mesh = nullptr;
  const CSubMesh* subMesh = nullptr;
  const CMeshDrawState* state = nullptr;
  bool outline = false;
  bool drawingTransparent = false;
  int32_t transparentLevel = 0;  // the level of detail of the transparent primitive being drawn
};

struct CGroupDrawInfo {
  int32_t vertexCount = 0;
  int32_t primitiveCount = 0;
  int32_t materialIndex = 0;
  CMeshTriangleList* triangles = nullptr;
  CSharedVertexList* vertices = nullptr;
};

// The shell thickness factors per alpha unit and outline scale.
constexpr float kOutlineStaticFactor = 0.00039215686f;
constexpr float kOutlineSkinnedFactor = 0.0002745098f;

// The level-of-detail and quadrant triangle list of the group for the context.
void GetGroupDrawInfo(const CMeshPart& part, const CGroupDrawContext& ctx, CGroupDrawInfo& info);

// Skinning: up to k + 1 bones (k the influence code); a zero w1 uses b0 alone without its weight,
// a further zero weight ends the sum; weights are not normalised. Bone indices at or past the
// bone count take bone 0.
CVector3 SkinPosition(const CVector3& p, const CSkinRecord& skin, int32_t k, const CMatrix43* bones, int32_t boneCount);
// The normal through bone b0's axis rows only.
CVector3 SkinNormal(const CVector3& n, const CSkinRecord& skin, const CMatrix43* bones, int32_t boneCount);
// destination = source x the matrix's axis rows (no translation).
void RotateByMatrix3(const CMatrix43& m, const CVector3& source, CVector3& destination);
// The sheen coordinate of a normal seen along the forward vector: (max(|n.V|, 0.9) - 0.9) x 9.999998.
float SheenCoordinate(const CVector3& normal, const CVector3& forward);
// Texture coordinates moved (translate) or turned about (0.5, 0.5) (rotate); format 7 turns the
// other way round.
void AnimateCoords(float u, float v, float a, float b, bool rotate, int32_t format, float& outU, float& outV);

// Dispatch: skinned groups of a posed object take the skinned outline, the toon or the skinned
// path; the others the static outline, the toon or the static path.
void DrawMeshPart(CMeshPart& part, const CGroupDrawContext& ctx);
void DrawStaticPart(CMeshPart& part, const CGroupDrawContext& ctx);
void DrawSkinnedPart(CMeshPart& part, const CGroupDrawContext& ctx);
void DrawToonPart(CMeshPart& part, const CGroupDrawContext& ctx, bool skinned);
void DrawOutlinePart(CMeshPart& part, const CGroupDrawContext& ctx, bool skinned);
void DrawAnimatedCoordsPart(CMeshPart& part, const CGroupDrawContext& ctx, float a, float b, bool rotate);
void DrawLightMapPass(CMeshPart& part, const CGroupDrawContext& ctx, const CGroupDrawInfo& info, int32_t baseVertex);

// The group's material in the mesh (out-of-range indices take material 0), or null without
// materials.
CMaterial* GroupMaterial(CMeshRecord& mesh, const CMeshPart& part);

namespace testing {
// Draw counts per path since the last reset (tests watch the dispatch).
struct CGroupPathCounts {
  int statics = 0, skinned = 0, skinnedSecond = 0, sheen = 0, toon = 0, outlines = 0, animated = 0, lightMaps = 0,
      queuedTransparent = 0, draws = 0;
};
CGroupPathCounts& GroupPathCounts();
}  // namespace testing

}  // namespace RZ
