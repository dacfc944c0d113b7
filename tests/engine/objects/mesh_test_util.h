// Building mesh records from fixture descriptions, for the mesh tests.
#pragma once

#include <string>

#include "engine/foundation/ref_counted.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/msh_file.h"
#include "tests/fixtures/msh_writer.h"

namespace meshtest {

// A record named `name` built from the file bytes (no extra information is read).
inline RZ::TRef<RZ::CMeshRecord> BuildMesh(const char* name, const std::string& bytes, bool shared = true) {
  RZ::TRef<RZ::CMeshRecord> mesh = RZ::CMeshRecord::Create(name);
  RZ::BuildMeshFromBytes(*mesh, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), shared, false);
  return mesh;
}
inline RZ::TRef<RZ::CMeshRecord> BuildMesh(const char* name, const qimtest::MshFileDesc& desc, bool shared = true) {
  return BuildMesh(name, qimtest::WriteMshFile(desc), shared);
}

}  // namespace meshtest
