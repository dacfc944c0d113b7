// The extra information of a mesh: "Data\Meshes\ExtraInfo\<name>.inf".
//
// Layout: u32 version (1, else the file is ignored), u32 chunk count, then chunks of u32 type and
// u32 size (the size counts these eight bytes). Type 1 morph data, 2 light-map points, 4 levels of
// detail, 5 per-group extra vertices, 6 to 10 kept as read, 12 named points, 13 the property text;
// others are skipped. Chunk walking stops at the first size below 8 or past the file, keeping what
// was read; inner counts are checked against their chunk.
#pragma once

#include <cstddef>
#include <cstdint>

namespace RZ {

class CMeshRecord;

constexpr uint32_t kInfVersion = 1;

// Reads the mesh's ".inf" file; when it is missing or empty, meshes named "sm_*",
// "generic_facialskin" and "generic_head_uv_photo" read "generic_head.inf" instead.
void LoadMeshExtraInfo(CMeshRecord& mesh);
// The same from an image in memory (tests, tools, fuzzing); false when it was ignored (wrong
// version or too short).
bool ReadMeshExtraInfo(CMeshRecord& mesh, const uint8_t* data, size_t size);
// The path of a mesh name's ".inf" file.
void BuildExtraInfoPath(const char* meshName, char* out, size_t outSize);

}  // namespace RZ
