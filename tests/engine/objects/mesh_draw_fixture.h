// Mesh records built in memory for the drawing tests: strips of quads with optional skin, and a
// drawing state to draw them with.
#pragma once

#include <vector>

#include "engine/objects/mesh_draw_state.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/shared_geometry.h"

namespace meshdraw {

// A strip of n quads along x (width 1 each, height h in z, at y = 0), facing -y; with skin, the
// vertices at x < split belong to bone 0 and the others to bone 1.
inline RZ::CMeshPart StripGroup(int n, float h, bool skin, float split = 1e9f, uint32_t flags = 0) {
  std::vector<RZ::CMeshVertex> v;
  std::vector<RZ::CSkinRecord> s;
  std::vector<uint16_t> t;
  for (int i = 0; i <= n; ++i) {
    const float x = static_cast<float>(i);
    for (float z : {0.0f, h}) {
      v.push_back({x, 0.0f, z, 0.0f, -1.0f, 0.0f, x / static_cast<float>(n), z / h});
      RZ::CSkinRecord r{{1.0f, 0.0f, 0.0f, 0.0f}, {static_cast<uint8_t>(x < split ? 0 : 1), 0, 0, 0}};
      s.push_back(r);
    }
  }
  for (int i = 0; i < n; ++i) {
    const uint16_t a = static_cast<uint16_t>(2 * i);
    for (uint16_t k : {a, static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 1), static_cast<uint16_t>(a + 1),
                       static_cast<uint16_t>(a + 2), static_cast<uint16_t>(a + 3)}) {
      t.push_back(k);
    }
  }
  RZ::CMeshPart part;
  const int32_t vc = static_cast<int32_t>(v.size());
  part.m_VertexList = RZ::CSharedVertexList::Get(vc * 32, -1, RZ::ShareKey::kNone, v, {});
  part.m_Triangles = RZ::CMeshTriangleList::Get(static_cast<int32_t>(t.size() * 2), -1, RZ::ShareKey::kNone,
                                                static_cast<int32_t>(t.size() / 3), t.data());
  part.m_VertexCount = vc;
  part.m_Flags = flags;
  if (skin) {
    part.m_Skin = RZ::CSharedSkin::Get(vc * 20, -1, RZ::ShareKey::kNone, s);
    part.m_Flags |= RZ::kPartSkinned;
  }
  return part;
}

// A loaded mesh of one sub-object holding the groups, with one material per group (shading type
// 0, unlit unless lit).
inline RZ::TRef<RZ::CMeshRecord> MeshOf(std::vector<RZ::CMeshPart> groups, const char* name = "strip") {
  RZ::TRef<RZ::CMeshRecord> mesh = RZ::CMeshRecord::Create(name);
  RZ::CSubMesh sub;
  for (size_t i = 0; i < groups.size(); ++i) {
    RZ::CMaterial m;
    m.m_Flags &= static_cast<uint8_t>(~RZ::kMaterialLighting);
    m.m_Flags |= RZ::kMaterialTwoSided;
    mesh->m_Materials.push_back(m);
    groups[i].m_Flags = (groups[i].m_Flags & ~RZ::kPartMaterialMask) | static_cast<uint32_t>(i);
    sub.m_Groups.push_back(std::move(groups[i]));
  }
  mesh->m_SubMeshes.push_back(std::move(sub));
  mesh->m_Flags |= RZ::kMeshLoaded;
  RZ::CBoundingBox b;
  b.SetMinMax(CVector3(0, -0.1f, 0), CVector3(4, 0.1f, 1));
  mesh->m_Bounds = b;
  return mesh;
}

}  // namespace meshdraw
