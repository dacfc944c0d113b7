// mshdump: prints the decoded contents of a ".msh" mesh file (header, textures, materials, blocks,
// sub-objects and their groups, skeleton, pivots, named points, shadow outlines, linked parts)
// and the record the engine builds from it (record, sub-object and group flags, bounds), with the
// extra information of an ".inf" file when one is given.
//
//   mshdump <file.msh> [file.inf] [--name <mesh name>]
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/foundation/files.h"
#include "engine/objects/mesh_assembly.h"
#include "engine/objects/mesh_info.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/msh_file.h"

namespace {

using namespace RZ;

// Null stands for a failed read and for an empty file alike, with *size at 0. Otherwise *size is
// the count that was read, which the parsers take as their limit.
std::unique_ptr<uint8_t[]> ReadFile(const char* path, size_t* size) {
  *size = 0;
  const int32_t length = GetFileLength(path);
  if (length <= 0) return nullptr;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(length)]);
  const int32_t got = ReadWholeFile(path, bytes.get(), length);
  if (got <= 0) return nullptr;
  *size = static_cast<size_t>(got);
  return bytes;
}

// Moves name past each separator, so it ends behind the last one, then drops the last extension
// and lowers ASCII letters: "Data/Hat.MSH" gives "hat". Letters outside A to Z are left as they
// are.
std::string BaseName(const char* path) {
  const char* name = path;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == '/' || *p == '\\') name = p + 1;
  }
  std::string base = name;
  const size_t dot = base.rfind('.');
  if (dot != std::string::npos) base.resize(dot);
  for (char& c : base) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return base;
}

// Row 3 holds the translation, as these matrices multiply row vectors; the rotation and scale are
// not printed.
void PrintMatrixTranslation(const char* label, const CMatrix43& m) {
  std::printf("%s(%g, %g, %g)", label, m.m[3][0], m.m[3][1], m.m[3][2]);
}

// Prints the parsed file as it stands, before the engine's building rules touch it, so it can be
// compared with what DumpRecord prints. Some sections show a zero count when empty, while others,
// such as the skeleton and the linked parts, are left out.
void DumpFile(const CMshFile& f) {
  std::printf("version %u  flags A 0x%02X B 0x%02X C 0x%02X  spare 0x%08X\n", f.m_Version, f.m_FlagsA, f.m_FlagsB,
              f.m_FlagsC, f.m_Spare);
  std::printf("textures %zu\n", f.m_TextureNames.size());
  for (size_t i = 0; i < f.m_TextureNames.size(); ++i) std::printf("  [%zu] %s\n", i, f.m_TextureNames[i].c_str());
  std::printf("materials %zu\n", f.m_Materials.size());
  for (size_t i = 0; i < f.m_Materials.size(); ++i) {
    std::printf("  [%zu]", i);
    // Materials are kept as raw bytes, and the long kind uses four more than the short one.
    // Printing 24 for a short one would show bytes that are not part of it.
    const size_t n = CMshFile::IsLongMaterial(f.m_Materials[i]) ? 24 : 20;
    for (size_t b = 0; b < n; ++b) std::printf(" %02X", f.m_Materials[i][b]);
    std::printf("\n");
  }
  // The labels go by index, so their order must follow that of m_Geometry. Absent blocks are null
  // and are skipped.
  static const char* const kBlocks[7] = {"collision", "B4", "B3", "A2 (dropped)", "B2 (dropped)", "A1", "B0"};
  for (int i = 0; i < 7; ++i) {
    if (f.m_Geometry[i])
      std::printf("geometry block %s: %d points, %d triangles\n", kBlocks[i], f.m_Geometry[i]->PointCount(),
                  f.m_Geometry[i]->TriangleCount());
  }
  std::printf("sub-objects %zu\n", f.m_SubObjects.size());
  for (size_t i = 0; i < f.m_SubObjects.size(); ++i) {
    const CMshSubObject& s = f.m_SubObjects[i];
    std::printf("  sub-object %zu: flags1 0x%02X flags2 0x%02X show %d hide %d ", i, s.m_Flags1, s.m_Flags2, s.m_Show,
                s.m_Hide);
    PrintMatrixTranslation("at ", s.m_Matrix);
    // Pivot names run parallel to the sub-objects, so the same index serves both; HasPivots is
    // asked before indexing because a file without pivots has no such names.
    std::printf("%s%s\n", f.HasPivots() ? "  pivot " : "", f.HasPivots() ? f.m_PivotNames[i].c_str() : "");
    for (size_t k = 0; k < s.m_Groups.size(); ++k) {
      const CMshGroup& g = s.m_Groups[k];
      // Three indices make a triangle, hence the division: 36 indices print as 12 triangles. The
      // mask shows the low byte of the material number, so 0x0105 would print as 5.
      std::printf("    group %zu: material %u  G 0x%02X H 0x%02X influence %u K 0x%02X  %zu triangles  %zu %s vertices",
                  k, g.m_Material & 0xFF, g.m_G, g.m_H, g.m_Influence, g.m_K, g.m_Triangles.size() / 3,
                  g.m_Vertices.size(), g.m_Packed ? "packed" : "plain");
      if (!g.m_SecondCoords.empty()) std::printf(" +uv2");
      if (!g.m_Skin.empty()) std::printf("  skin");
      if (!g.m_Pairs.empty()) std::printf("  %zu pairs", g.m_Pairs.size());
      // The three keys are shown just for groups whose G has bit 0x10 set; for the others the line
      // ends without them.
      if ((g.m_G & 0x10) != 0) std::printf("  keys %d %d %d", g.m_Keys[0], g.m_Keys[1], g.m_Keys[2]);
      std::printf("\n");
    }
  }
  if (f.m_SkeletonPresent) {
    std::printf("skeleton id %u, %zu bones\n", f.m_SkeletonId, f.m_Bones.size());
    for (size_t i = 0; i < f.m_Bones.size(); ++i) {
      // The width of 31 pads short names so that the parents line up in a column; it does not cut
      // longer ones.
      std::printf("  bone %zu %-31s parent %d ", i, f.m_Bones[i].name, f.m_Bones[i].parent);
      PrintMatrixTranslation("at ", f.m_Bones[i].matrix);
      std::printf("\n");
    }
  }
  std::printf("named points (locators) %zu\n", f.m_NamedPoints.size());
  for (const CMshNamedPoint& p : f.m_NamedPoints) {
    std::printf("  %-31s ", p.m_Name.c_str());
    PrintMatrixTranslation("at ", p.m_Matrix);
    std::printf("\n");
  }
  // There are three outcomes: outlines that were kept, a block that was found but dropped, and no
  // output at all when neither holds.
  if (f.m_Caster) {
    std::printf("shadow outlines: %zu outlines (+1 extra), bounds centre (%g, %g, %g) half (%g, %g, %g)\n",
                f.m_Caster->m_Outlines.size(), f.m_Caster->m_Centre.x, f.m_Caster->m_Centre.y, f.m_Caster->m_Centre.z,
                f.m_Caster->m_HalfExtents.x, f.m_Caster->m_HalfExtents.y, f.m_Caster->m_HalfExtents.z);
  } else if (f.m_CasterDropped) {
    std::printf("shadow outlines: dropped (inconsistent block)\n");
  }
  if (!f.m_Matrices.empty()) std::printf("matrices %zu\n", f.m_Matrices.size());
  if (!f.m_LinkedNames.empty()) {
    std::printf("linked parts %zu:", f.m_LinkedNames.size());
    for (const std::string& n : f.m_LinkedNames) std::printf(" %s.msh", n.c_str());
    std::printf("\n");
  }
}

// Prints what the engine made of the file. Gender and standard part are worked out from the
// record's name alone, so --name can change them for the same bytes.
void DumpRecord(const CMeshRecord& m) {
  std::printf("\nrecord \"%s\": flags 0x%08X  gender %d  standard part %s\n", m.Name(), m.m_Flags,
              GetMeshGender(m.Name()), IsStandardPart(m.Name()) ? "yes" : "no");
  std::printf("  bounds centre (%g, %g, %g) half (%g, %g, %g) radius %g\n", m.m_Bounds.m_Centre.x,
              m.m_Bounds.m_Centre.y, m.m_Bounds.m_Centre.z, m.m_Bounds.m_HalfExtents.x, m.m_Bounds.m_HalfExtents.y,
              m.m_Bounds.m_HalfExtents.z, m.m_Bounds.m_Radius);
  if (m.m_Skeleton)
    std::printf("  skeleton id %u, %d bones, flags 0x%X\n", m.m_Skeleton->m_Id, m.m_Skeleton->BoneCount(),
                m.m_Skeleton->m_Flags);
  for (size_t i = 0; i < m.m_Materials.size(); ++i) {
    const CMaterial& mat = m.m_Materials[i];
    std::printf("  material %zu: type %u flags 0x%02X second 0x%X textures %u/%u/%u/%u\n", i, mat.m_ShadingType,
                mat.m_Flags, mat.m_SecondFlags, mat.m_TextureIndex[0], mat.m_TextureIndex[1], mat.m_TextureIndex[2],
                mat.m_TextureIndex[3]);
  }
  for (size_t i = 0; i < m.m_SubMeshes.size(); ++i) {
    const CSubMesh& s = m.m_SubMeshes[i];
    std::printf("  sub-object %zu: flags 0x%03X index %d show %d hide %d radius %g\n", i, s.m_Flags, s.m_Index,
                s.m_Show, s.m_Hide, s.m_Bounds.m_Radius);
    for (size_t k = 0; k < s.m_Groups.size(); ++k) {
      const CMeshPart& g = s.m_Groups[k];
      // The skinned, detail and quadrant marks come from the group's own query methods, so they
      // can be read beside the raw flags.
      std::printf("    group %zu: flags 0x%08X  %d triangles  %d vertices%s%s%s\n", k, g.m_Flags, g.TriangleCount(),
                  g.m_VertexCount, g.IsSkinned() ? "  skinned" : "", g.HasLevelsOfDetail() ? "  levels of detail" : "",
                  g.HasQuadrantLists() ? "  quadrant-sorted" : "");
    }
  }
  if (!m.m_Properties.empty()) std::printf("  properties %s\n", m.m_Properties.c_str());
  // Without an ".inf" this part normally prints little, as the morph pointer is tested and empty
  // lists loop zero times.
  const CMeshExtraInfo& x = m.m_ExtraInfo;
  if (x.m_Morph) std::printf("  morph data for %d vertices\n", x.m_Morph->m_VertexCount);
  for (const CLightMapPoint& p : x.m_LightMapPoints)
    std::printf("  light-map point %s (%g, %g, %g)\n", p.m_Name, p.m_Position.x, p.m_Position.y, p.m_Position.z);
  for (const CKeptChunk& c : x.m_KeptChunks) std::printf("  kept chunk %u, %zu bytes\n", c.m_Type, c.m_Bytes.size());
}

}  // namespace

// Returns 2 for a missing mesh argument, 1 for a mesh that cannot be read or parsed, and 0
// otherwise, even when the ".inf" was ignored.
int main(int argc, char** argv) {
  const char* msh = nullptr;
  const char* inf = nullptr;
  std::string name;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--name") == 0 && i + 1 < argc) {
      // An explicit name wins over the file's; it is used just as typed, without the lowering that
      // BaseName does.
      name = argv[++i];
    } else if (msh == nullptr) {
      msh = argv[i];
    } else {
      inf = argv[i];
    }
  }
  if (msh == nullptr) {
    std::fprintf(stderr, "usage: mshdump <file.msh> [file.inf] [--name <mesh name>]\n");
    return 2;
  }
  size_t size = 0;
  std::unique_ptr<uint8_t[]> bytes = ReadFile(msh, &size);
  if (!bytes) {
    std::fprintf(stderr, "mshdump: cannot read %s\n", msh);
    return 1;
  }
  size_t imageSize = 0;
  bool packed = false;
  // The mesh is decoded twice. This image feeds the parser whose result DumpFile prints, while
  // BuildMeshFromBytes later starts again from the bytes as read, so that buffer must be kept
  // until then.
  std::unique_ptr<uint8_t[]> image = UnpackMshBytes(bytes.get(), size, &imageSize, &packed);
  std::printf("%s: %zu bytes%s\n", msh, size, packed ? " (zcmp)" : "");
  CMshFile file;
  // The null test comes first, so a failed unpacking never reaches the parser. Both failures end
  // the run before a record is made.
  if (!image || !ParseMshImage(image.get(), imageSize, file)) {
    std::printf("not a readable mesh file (the engine gives an empty record)\n");
    return 1;
  }
  // Printed before the record is built, so the file's own contents are on screen even if the
  // building goes wrong.
  DumpFile(file);
  if (name.empty()) name = BaseName(msh);
  TRef<CMeshRecord> mesh = CMeshRecord::Create(name.c_str());
  BuildMeshFromBytes(*mesh, bytes.get(), size, true, false);
  if (inf != nullptr) {
    size_t infSize = 0;
    std::unique_ptr<uint8_t[]> infBytes = ReadFile(inf, &infSize);
    // The test for null comes first, so the reader is not called without bytes. A failure is
    // reported and the dump continues.
    if (!infBytes || !ReadMeshExtraInfo(*mesh, infBytes.get(), infSize)) std::printf("%s: ignored\n", inf);
    // Runs even when the extra information was ignored, but not when no ".inf" was named, so the
    // two cases can print different records. It must precede DumpRecord for its changes to show.
    assembly::ApplyRulesAfterExtraInfo(*mesh);
  }
  DumpRecord(*mesh);
  return 0;
}
