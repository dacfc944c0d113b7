// Reads the bytes as a ".msh" file (plain or "zcmp"-wrapped) and builds mesh records from them:
// a standard character part (seams) and a set mesh, with their outline normals.
#include <cstddef>
#include <cstdint>

#include "engine/objects/mesh_record.h"
#include "engine/objects/msh_file.h"
#include "engine/objects/outline_normals.h"
#include "engine/render/material.h"
#include "engine/render/texture_cache.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RZ::CMshFile file;
  RZ::ParseMshImage(data, size, file);
  for (const char* name : {"head_m_fuzz", "set_fuzz"}) {
    RZ::TRef<RZ::CMeshRecord> mesh = RZ::CMeshRecord::Create(name);
    RZ::BuildMeshFromBytes(*mesh, data, size, true, false);
    RZ::BuildOutlineNormals(*mesh);
    for (int32_t i = 0; i < mesh->CountDrawGroups(); ++i) mesh->GetDrawGroup(i)->SortQuadrants({0, 0, 0}, 1.0f);
  }
  // Records of animated materials and textures of the names read are let go at once, so that a
  // long run does not pile them up.
  RZ::ReleaseAnimatedMaterialMeshes();
  RZ::ReleaseAllTextures();
  return 0;
}
