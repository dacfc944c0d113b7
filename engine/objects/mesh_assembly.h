// The rules that set a mesh up by its name, pivot names and property tags once its file is read:
// main sub-object, skeleton, linked pivots and car parts, pavement, bounds, texture wrapping, hair
// and backdrop textures, the neck seam of standard character parts, light maps, animated
// materials, "[smi:" indices, reflection-only sub-objects, "[land above]", "[auto_ca]" and the
// municipal doors.
#pragma once

#include <cstdint>

#include "engine/foundation/vector.h"

namespace RZ {

class CMeshRecord;

// 0 male ("cos_m_", "head_m_", "latex_m_head_v"), 1 female ("cos_f_", "head_f_",
// "latex_f_head_v"), 2 otherwise (drawn with the male seam).
int32_t GetMeshGender(const char* name);
// Costumes "cos_m_*" / "cos_f_*" not ending "_fat" or "_enh", heads "head_m_*" / "head_f_*",
// "generic_head", and names containing "latex_m_head_v" or "latex_f_head_v".
bool IsStandardPart(const char* name);
// Welds every pair (vertex v, seam point s) of every group: s clamped to 0..9, the vertex takes
// the seam position and normal of the gender, and its skin (when the group has one) becomes
// (0.85, 0.15) on bones 3 and 4. Pairs whose vertex is not in the group are skipped; the vertex
// and skin lists become private copies first.
void ApplyStandardSeams(CMeshRecord& mesh, int32_t gender);
// The seam table entry (0..39): positions and normals of the male ring, then of the female.
CVector3 GetSeamTableEntry(int32_t index);

}  // namespace RZ

namespace RZ {
namespace assembly {

// The rules that run while the file is read and before the extra information: main sub-object,
// linked pivots and car parts, pavement, bounds, texture wrapping, hair, backdrop body, seams,
// light maps, animated materials and sorted materials.
void ApplyRulesBeforeExtraInfo(CMeshRecord& mesh);
// The rules after the extra information: "[smi:" indices, the reflection-only first sub-object,
// "[land above]", "[auto_ca]" and the municipal doors.
void ApplyRulesAfterExtraInfo(CMeshRecord& mesh);
// The bounds of every sub-object and of the record (radius lowered to the farthest vertex).
void ComputeBounds(CMeshRecord& mesh);

}  // namespace assembly
}  // namespace RZ

namespace RZ {
// The renderer's per-frame texture scrolling of every sub-part of the mesh whose material moves
// (the animated-material list calls it through the object services).
void ScrollMeshMaterials(CMeshRecord& mesh, float dtMs);
}  // namespace RZ
