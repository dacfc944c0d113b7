// Building a mesh record from a ".msh" file: textures, materials, sub-objects and their groups
// (with the shared lists), skeleton, pivots, named points and the blocks, then the assembly rules
// and the extra information.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "engine/foundation/name_hash.h"
#include "engine/foundation/zcmp.h"
#include "engine/objects/mesh_assembly.h"
#include "engine/objects/mesh_blocks.h"
#include "engine/objects/mesh_info.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/msh_file.h"
#include "engine/render/material.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"
#include "engine/render/water.h"

namespace RZ {

// Fills one mesh record from one parsed file. A builder is made for a single Build call, since the
// glasses mark and the bone count are left from earlier steps for BuildGroup to read. It holds the
// record by reference, so the record must outlive it.
class CMeshBuilder {
 public:
  CMeshBuilder(CMeshRecord& mesh, bool shared) : m_Mesh(mesh), m_Shared(shared) {}
  void Build(CMshFile& f);

 private:
  void SetUpTextures(const CMshFile& f);
  void SetUpMaterial(CMaterial& m, const std::array<uint8_t, 24>& b);
  void BuildGroup(CMshGroup& g, CMeshPart& part);

  CMeshRecord& m_Mesh;
  // Lets vertex lists be looked up by key. When false, each vertex list is requested with key -1
  // and kNone; triangle and skin keys do not depend on it.
  bool m_Shared;
  bool m_Glasses = false;
  // Stays 0 until Build has obtained a skeleton, and 0 makes BuildGroup skip the bone range check.
  int32_t m_BoneCount = 0;
};

namespace {

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// 255 means no texture, and an index past the table is turned into it. With 4 textures, 3 stays 3
// and 4 becomes 255, so callers need only one test before they look a texture up.
uint8_t TextureIndexOrNone(uint8_t index, int32_t textureCount) {
  return (index == 255 || index < textureCount) ? index : 255;
}

}  // namespace

void CMeshBuilder::SetUpTextures(const CMshFile& f) {
  m_Mesh.m_OwnTextures.reserve(f.m_TextureNames.size());
  for (const std::string& name : f.m_TextureNames) {
    // An empty name still takes a slot, as null, because the material bytes refer to textures by
    // position and a skipped entry would shift the later ones.
    m_Mesh.m_OwnTextures.push_back(name.empty() ? nullptr : GetTexture(name.c_str()));
  }
}

// Translates the 24 material bytes in a fixed order in which later steps override the shading type
// chosen by earlier ones. For example, a valid base texture gives 3, a non-zero b[7] makes it 5,
// and bit 0x80 of b[14] makes that 7; bit 4 of b[4] would still replace it with 11. Reordering the
// steps changes the result for files that set several of them.
void CMeshBuilder::SetUpMaterial(CMaterial& m, const std::array<uint8_t, 24>& b) {
  const int32_t textures = m_Mesh.TextureCount();
  const uint8_t base = TextureIndexOrNone(b[0], textures);
  if (base == 255) {
    m.m_ShadingType = 0;
  } else {
    m.m_TextureIndex[0] = base;
    m.m_ShadingType = 3;
    m.SetBaseTexture(m_Mesh.Texture(base));
  }
  if ((b[9] & 1) != 0) {
    m.m_TextureIndex[1] = TextureIndexOrNone(b[1], textures);
    m.m_TextureIndex[3] = TextureIndexOrNone(b[3], textures);
    m.m_ExtraAlpha = b[13];
    m.m_SecondFlags |= 0x2;
  }
  const uint8_t second = TextureIndexOrNone(b[2], textures);
  if (second != 255) {
    m.m_TextureIndex[2] = second;
    m.m_Flags |= kMaterialSecondLayer;
    m.SetSecondTexture(m_Mesh.Texture(second));
    m_Mesh.m_Flags |= kMeshSecondTexture;
  }
  if ((b[4] & 1) != 0) m.m_Flags |= kMaterialTwoSided;
  if ((b[4] & 2) != 0) m.m_SecondFlags |= 0x100;
  if (b[7] != 0) m.m_ShadingType = 5;
  if ((b[8] & 1) != 0) m.m_Flags |= kMaterialAlphaTest;
  if (b[10] != 0 || b[11] != 0) {
    // The second-layer bit and index are saved around MakeWaterMaterial and put back, so the
    // second texture chosen above survives whatever the water setup writes to those two fields.
    const uint8_t secondLayer = m.m_Flags & kMaterialSecondLayer;
    const uint8_t secondIndex = m.m_TextureIndex[2];
    MakeWaterMaterial(m);
    m.m_Flags = static_cast<uint8_t>((m.m_Flags & ~kMaterialSecondLayer) | secondLayer);
    m.m_TextureIndex[2] = secondIndex;
    m.m_SecondFlags |= 0x10;
    if (b[11] != 0) m.m_SecondFlags |= 0x20;
  }
  if (b[12] != 0) {
    m.m_ShadingType = 24;
    m.m_Flags &= ~kMaterialLighting;
  }
  const uint8_t f14 = b[14];
  if ((f14 & 0x01) != 0) {
    m.m_ShadingType = 27;
    m.m_Flags &= ~kMaterialLighting;
    m.m_SecondFlags |= 0x8;
  }
  if ((f14 & 0x02) != 0) m.m_Flags &= ~kMaterialZWrite;
  if ((f14 & 0x08) != 0) m.m_Flags &= ~kMaterialLighting;
  if ((f14 & 0x10) != 0) m.m_SecondFlags |= 0x8;
  if ((f14 & 0x20) != 0) m.m_SecondFlags |= 0x40;
  if ((f14 & 0x40) != 0) {
    m.m_SecondFlags |= 0x80;
    m_Mesh.m_Flags |= kMeshSortedMaterial;
  }
  // Only types 3 and 5 are turned into 7, so a type set by the b[12] or b[14] steps above is kept.
  if ((f14 & 0x80) != 0 && (m.m_ShadingType == 3 || m.m_ShadingType == 5)) m.m_ShadingType = 7;
  if ((b[4] & 4) != 0) m.m_ShadingType = 11;
  // Bytes 16 to 19 are read with the lowest first: 40 30 20 10 in hex gives 0x10203040.
  m.m_FactorColor = qim::LoadLE<uint32_t>(b.data() + 16);
  if ((f14 & 4) != 0) {
    m.m_USpeed = b[20];
    m.m_VSpeed = b[21];
    m.m_RotationSpeed = b[22];
    // A non-zero speed turns wrapping on for its axis. BuildGroup runs later and can clear the
    // same bits again from the group's header.
    if (m.m_USpeed != 0) m.m_Flags |= kMaterialWrapU;
    if (m.m_VSpeed != 0) m.m_Flags |= kMaterialWrapV;
  }
  // Done last so that a second texture leaves lighting off whatever the steps above made of the
  // flag.
  if (m.m_SecondTexture != nullptr || m.m_TextureIndex[2] != 255) m.m_Flags &= ~kMaterialLighting;
}

// Builds one drawable part and uses up the group: its vertex, skin and pair arrays are moved out.
// Materials and the skeleton must be ready before, because the group reads and also changes its
// material and checks its skin against the bone count.
void CMeshBuilder::BuildGroup(CMshGroup& g, CMeshPart& part) {
  const int32_t materials = static_cast<int32_t>(m_Mesh.m_Materials.size());
  int32_t material = static_cast<int32_t>(g.m_Material & 0xFF);
  // An index past the table falls back to material 0. With an empty table there is no material 0
  // either, and mat stays null below.
  if (material >= materials) material = 0;
  // Taken before the vertex array is moved away; the later checks use this count and not the
  // array.
  const uint32_t vertexCount = static_cast<uint32_t>(g.m_Vertices.size());
  // A plain assignment that puts the material index in the low bits, so it must come before every
  // flag that is or-ed in below.
  part.m_Flags = static_cast<uint32_t>(material);
  part.m_VertexCount = static_cast<int32_t>(vertexCount);
  CMaterial* mat = materials > 0 ? &m_Mesh.m_Materials[static_cast<size_t>(material)] : nullptr;

  // Triangles: a group whose indices leave its vertices (or that has no material) draws nothing.
  const uint32_t triangleCount = static_cast<uint32_t>(g.m_Triangles.size() / 3);
  // The indices are 16-bit and reach 65535 at most, so 65536 vertices is the largest group they
  // can address.
  bool trianglesOk = mat != nullptr && vertexCount <= 65536;
  for (uint16_t i : g.m_Triangles) {
    if (i >= vertexCount) {
      trianglesOk = false;
      break;
    }
  }
  if (trianglesOk && triangleCount > 0) {
    // A triangle is three 2-byte indices, so 10 triangles take 60 bytes.
    const int32_t bytes = static_cast<int32_t>(triangleCount * 6);
    const SharingKey key = MakeSharingKey(g.m_Keys[0], g.m_Triangles.data(), static_cast<size_t>(bytes));
    part.m_Triangles =
        CMeshTriangleList::Get(bytes, key.key, key.how, static_cast<int32_t>(triangleCount), g.m_Triangles.data());
    // A list shared by file key must still stay within this group's vertices.
    if (part.m_Triangles && part.m_Triangles->IndexLimit() > static_cast<int32_t>(vertexCount))
      part.m_Triangles =
          CMeshTriangleList::Get(bytes, -1, ShareKey::kNone, static_cast<int32_t>(triangleCount), g.m_Triangles.data());
  }

  // Vertices: keyed by the decoded bytes (never by the packed words).
  if (vertexCount > 0 && vertexCount <= 65536) {
    const bool second = !g.m_SecondCoords.empty();
    // A vertex takes 32 bytes, and 8 more with second coordinates: 100 vertices need 3200 or 4000
    // bytes.
    const int32_t bytes = static_cast<int32_t>(vertexCount * (second ? 40 : 32));
    SharingKey key{-1, ShareKey::kNone};
    if (m_Shared) {
      // A key from the file is preferred; -1 means the file gave none, and the key is then made
      // from the contents.
      if (g.m_Keys[1] != -1) {
        key = {g.m_Keys[1], ShareKey::kFile};
      } else if (!second) {
        key = MakeSharingKey(-1, g.m_Vertices.data(), g.m_Vertices.size() * sizeof(CMeshVertex));
      } else {
        // Both arrays are joined in one buffer so that the second coordinates count in the key
        // too. Keyed by the vertices alone, two groups that differ only in second coordinates
        // would ask for the same list.
        std::vector<uint8_t> image(static_cast<size_t>(bytes));
        std::memcpy(image.data(), g.m_Vertices.data(), g.m_Vertices.size() * sizeof(CMeshVertex));
        std::memcpy(image.data() + g.m_Vertices.size() * sizeof(CMeshVertex), g.m_SecondCoords.data(),
                    g.m_SecondCoords.size() * sizeof(CSecondCoords));
        key = MakeSharingKey(-1, image.data(), image.size());
      }
    }
    // The key has to be finished before this call, as the arrays it was made from are handed over
    // here.
    part.m_VertexList =
        CSharedVertexList::Get(bytes, key.key, key.how, std::move(g.m_Vertices), std::move(g.m_SecondCoords));
  }

  // Skin records, with bone indices past the skeleton cleared (index 0, weight 0).
  if ((g.m_G & 1) != 0 && !m_Glasses && !g.m_Skin.empty() && part.m_VertexList) {
    if (m_BoneCount > 0) {
      for (CSkinRecord& s : g.m_Skin) {
        for (int k = 0; k < 4; ++k) {
          if (s.bone[k] >= m_BoneCount) {
            s.bone[k] = 0;
            s.weight[k] = 0.0f;
          }
        }
      }
    }
    const int32_t bytes = static_cast<int32_t>(g.m_Skin.size() * sizeof(CSkinRecord));
    const SharingKey key = MakeSharingKey(g.m_Keys[2], g.m_Skin.data(), static_cast<size_t>(bytes));
    part.m_Skin = CSharedSkin::Get(bytes, key.key, key.how, std::move(g.m_Skin));
    // The influence setting is cut to two bits, 0 to 3, and stored beside the flag only when a
    // skin list was obtained.
    if (part.m_Skin) part.m_Flags |= kPartSkinned | (static_cast<uint32_t>(g.m_Influence & 3) << kPartInfluenceShift);
  }

  // Group settings from the header flags.
  if ((g.m_G & 0x02) != 0) {
    part.m_Flags |= kPartReflecting;
    // Overrides the type SetUpMaterial chose. The material belongs to the mesh, so other groups
    // that use it see the change too.
    if (mat != nullptr) mat->m_ShadingType = 5;
    // The mesh flag sums up its groups: DrawPasses tests it alone to decide whether a mirrored
    // pass is needed.
    m_Mesh.m_Flags |= kMeshReflecting;
  }
  if ((g.m_G & 0x04) != 0) part.m_Flags |= kPartNoOutline;
  if ((g.m_G & 0x08) != 0) part.m_Flags |= kPartFileG3;
  if ((g.m_G & 0x80) != 0) {
    part.m_Flags |= kPartShadowReceiver;
    // Raised on the mesh as well, so the receiver pass can turn away a mesh without such groups
    // before looking at them.
    m_Mesh.m_Flags |= kMeshShadowReceiver;
  }
  if ((g.m_H & 0x08) != 0) part.m_Flags |= kPartFileH3;
  if ((g.m_H & 0x02) != 0) {
    part.m_Flags |= 0x100000;
    if (mat != nullptr) mat->m_Flags &= ~kMaterialWrapU;
  }
  if ((g.m_H & 0x04) != 0) {
    part.m_Flags |= 0x200000;
    if (mat != nullptr) mat->m_Flags &= ~kMaterialWrapV;
  }
  if ((g.m_K & 0x01) != 0) part.m_Flags |= kPartFileK0;
  if (mat != nullptr) {
    const bool mbp = mat->m_TextureIndex[0] != 255 && StartsWith(m_Mesh.TextureName(mat->m_TextureIndex[0]), "mbp_");
    // Type 5 is sorted if it writes depth or its base texture name starts with "mbp_"; second flag
    // 0x2 sorts any type. A type 5 material with depth writes off and another texture name is
    // therefore not sorted unless it has that flag.
    if ((mat->m_ShadingType == 5 && ((mat->m_Flags & kMaterialZWrite) != 0 || mbp)) || (mat->m_SecondFlags & 0x2) != 0)
      part.m_Flags |= kPartSortedTransparent;
    // Edge-blended groups keep border flags on a vertex list of their own.
    if (mat->m_ShadingType == 24 && part.m_VertexList && part.m_Triangles) {
      // Must precede the write below: the list may be held by other groups, and the border flags
      // depend on this group's triangles.
      part.MakeVerticesPrivate(false);
      part.m_VertexList->m_BorderFlags =
          FindBorderVertices(part.m_Triangles->Triangles(), part.m_Triangles->TriangleCount(), part.Vertices(),
                             part.m_VertexList->VertexCount());
    }
  }
  part.m_Pairs = std::move(g.m_Pairs);
}

// Runs in order of need: textures before the materials that index them, then the skeleton, then
// the groups that use both. The parsed file is used up on the way, so it cannot be built from
// twice.
void CMeshBuilder::Build(CMshFile& f) {
  CMeshRecord& mesh = m_Mesh;
  if ((f.m_FlagsA & 0x08) != 0) mesh.m_Flags |= kMeshHeaderA3;
  if ((f.m_FlagsA & 0x10) != 0) mesh.m_Flags |= kMeshHeaderA4;
  if ((f.m_FlagsA & 0x20) != 0) mesh.m_Flags |= kMeshRandomAnimations;
  if ((f.m_FlagsA & 0x40) != 0) mesh.m_Flags |= kMeshHeaderA6;
  m_Glasses = StartsWith(mesh.m_Name, "acc_glasses_");
  if (m_Glasses) mesh.m_Flags |= kMeshGlasses;

  SetUpTextures(f);
  mesh.m_Materials.resize(f.m_Materials.size());
  for (size_t i = 0; i < f.m_Materials.size(); ++i) SetUpMaterial(mesh.m_Materials[i], f.m_Materials[i]);

  mesh.m_Collision = std::move(f.m_Geometry[0]);
  mesh.m_Blocks[0] = std::move(f.m_Geometry[1]);
  mesh.m_Blocks[1] = std::move(f.m_Geometry[2]);
  mesh.m_Blocks[2] = std::move(f.m_Geometry[5]);
  mesh.m_Blocks[3] = std::move(f.m_Geometry[6]);

  // The skeleton first, so that skin records can be checked against its bones.
  if (f.m_SkeletonPresent != 0 && std::strcmp(mesh.m_Name, "fac_gatehouse") != 0) {
    bool skinned = false;
    for (const CMshSubObject& s : f.m_SubObjects) {
      for (const CMshGroup& g : s.m_Groups) skinned = skinned || (g.m_G & 1) != 0;
    }
    // Without a "_ks" name, a skeleton is fetched only when some group is skinned and the mesh is
    // not glasses.
    if (StartsWith(mesh.m_Name, "_ks") || (skinned && !m_Glasses)) {
      mesh.m_Skeleton = CSkeleton::Get(f.m_SkeletonId, f.m_Bones);
      if (mesh.m_Skeleton) {
        mesh.m_Flags |= kMeshHasSkeleton;
        m_BoneCount = mesh.m_Skeleton->BoneCount();
      }
    }
  }

  const bool pivots = f.HasPivots();
  mesh.m_SubMeshes.resize(f.m_SubObjects.size());
  // Pivots are sized like the sub-objects so that one index serves both; without pivots the array
  // is not resized here.
  if (pivots) mesh.m_Pivots.resize(f.m_SubObjects.size());
  for (size_t i = 0; i < f.m_SubObjects.size(); ++i) {
    CMshSubObject& in = f.m_SubObjects[i];
    CSubMesh& s = mesh.m_SubMeshes[i];
    if ((in.m_Flags1 & 0x02) != 0) s.m_Flags |= kSubMeshMain;
    if ((in.m_Flags2 & 0x04) != 0) s.m_Flags |= kSubMeshReflectionOnly;
    if ((in.m_Flags2 & 0x08) != 0) s.m_Flags |= kSubMeshMirroredOnly;
    // Show and hide numbers name bits 0..15 of the hide mask; others mean no condition.
    s.m_Show = (in.m_Show >= 1 && in.m_Show <= 16) ? in.m_Show : 0;
    s.m_Hide = (in.m_Hide >= 1 && in.m_Hide <= 16) ? in.m_Hide : 0;
    s.m_Index = static_cast<int32_t>(i);
    if (pivots) {
      CPivot& p = mesh.m_Pivots[i];
      p.m_Matrix = in.m_Matrix;
      p.m_Inverse.SetInverse(in.m_Matrix);
      // A name longer than the field is cut short, and the result is still terminated.
      std::snprintf(p.m_Name, sizeof p.m_Name, "%s", f.m_PivotNames[i].c_str());
    }
    s.m_Groups.resize(in.m_Groups.size());
    for (size_t k = 0; k < in.m_Groups.size(); ++k) BuildGroup(in.m_Groups[k], s.m_Groups[k]);
  }

  mesh.m_NamedPoints.resize(f.m_NamedPoints.size());
  for (size_t i = 0; i < f.m_NamedPoints.size(); ++i) {
    std::snprintf(mesh.m_NamedPoints[i].m_Name, sizeof mesh.m_NamedPoints[i].m_Name, "%s",
                  f.m_NamedPoints[i].m_Name.c_str());
    mesh.m_NamedPoints[i].m_Matrix = f.m_NamedPoints[i].m_Matrix;
  }
  mesh.m_Caster = std::move(f.m_Caster);
  mesh.m_Matrices = std::move(f.m_Matrices);
  for (const std::string& name : f.m_LinkedNames) mesh.m_LinkedNames.emplace_back(name.c_str());
}

// Replaces the record's content from packed or plain bytes. Null, empty or unreadable data returns
// false and leaves the record cleared but marked as loaded.
bool BuildMeshFromBytes(CMeshRecord& mesh, const uint8_t* data, size_t size, bool shared, bool readExtraInfo) {
  mesh.ClearContent();
  // Only the shared and set-name bits outlive a rebuild; the other flags are derived again from
  // the new file.
  const uint32_t kept = mesh.m_Flags & (kMeshShared | kMeshSetName);
  mesh.m_Flags = kept;
  auto file = std::make_unique<CMshFile>();
  bool parsed = false;
  if (data != nullptr && size > 0) {
    // Packed data is unpacked to a temporary image first; a failed unpack gives null and counts as
    // a failed parse.
    if (HasZcmpMagic(data, size)) {
      size_t imageSize = 0;
      std::unique_ptr<uint8_t[]> image = UnpackMshBytes(data, size, &imageSize, nullptr);
      parsed = image && ParseMshImage(image.get(), imageSize, *file);
    } else {
      parsed = ParseMshImage(data, size, *file);
    }
  }
  if (!parsed) {
    mesh.m_Flags |= kMeshLoaded;
    return false;
  }
  CMeshBuilder(mesh, shared).Build(*file);
  // The record has taken what it needs, so the parsed file is released before the rules run.
  file.reset();
  assembly::ApplyRulesBeforeExtraInfo(mesh);
  if (readExtraInfo) LoadMeshExtraInfo(mesh);
  assembly::ApplyRulesAfterExtraInfo(mesh);
  // Raised only after both rule steps, when the content is complete.
  mesh.m_Flags |= kMeshLoaded;
  return true;
}

}  // namespace RZ
