// Reads the bytes as the ".inf" extra information of a small "sm_" mesh of two groups (so that
// morph data, levels of detail, remaps, extra vertices and quadrant sorting all apply).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/objects/mesh_assembly.h"
#include "engine/objects/mesh_info.h"
#include "engine/objects/mesh_record.h"

namespace {

RZ::TRef<RZ::CMeshRecord> SmallMesh() {
  RZ::TRef<RZ::CMeshRecord> mesh = RZ::CMeshRecord::Create("sm_fuzz");
  mesh->m_Materials.resize(1);
  mesh->m_Materials[0].m_ShadingType = 5;  // alpha-sorted: the extra-vertex chunk sorts it
  mesh->m_SubMeshes.resize(1);
  mesh->m_SubMeshes[0].m_Groups.resize(2);
  mesh->m_Pivots.resize(1);
  const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
  for (RZ::CMeshPart& g : mesh->m_SubMeshes[0].m_Groups) {
    std::vector<RZ::CMeshVertex> v = {
        {0, 0, 0, 0, 0, 1, 0, 0}, {1, 0, 0, 0, 0, 1, 1, 0}, {1, 1, 0, 0, 0, 1, 1, 1}, {0, 1, 0, 0, 0, 1, 0, 1}};
    g.m_VertexCount = 4;
    g.m_VertexList = RZ::CSharedVertexList::Get(128, -1, RZ::ShareKey::kNone, std::move(v), {});
    g.m_Triangles = RZ::CMeshTriangleList::Get(12, -1, RZ::ShareKey::kNone, 2, triangles);
    g.m_Skin = RZ::CSharedSkin::Get(80, -1, RZ::ShareKey::kNone, std::vector<RZ::CSkinRecord>(4));
    g.m_Pairs = {{1, 3}, {3, 2}};
  }
  RZ::assembly::ComputeBounds(*mesh);
  return mesh;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RZ::TRef<RZ::CMeshRecord> mesh = SmallMesh();
  RZ::ReadMeshExtraInfo(*mesh, data, size);
  RZ::assembly::ApplyRulesAfterExtraInfo(*mesh);
  mesh->GetLightMapMatrix();
  return 0;
}
