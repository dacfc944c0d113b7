// Smooth per-position normals for the outline shell: every distinct vertex position of a mesh
// (points within 0.001 of each other in one cell of a 16 x 16 x 16 grid over the bounds merge)
// gets the angle-weighted mean of the face normals around it.
#pragma once

namespace RZ {

class CMeshRecord;

// Fills the mesh's outline normals and each group's outline indices, once (mesh flag 0x10).
void BuildOutlineNormals(CMeshRecord& mesh);

}  // namespace RZ
