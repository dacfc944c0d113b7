/*
 * Finishes a mesh record that has just been read: names, pivots and property text decide which
 * flags, bounds, textures and vertices are written back into it. ApplyRulesBeforeExtraInfo must
 * run before ApplyRulesAfterExtraInfo, which builds on the main flag and the sub-object indices
 * set by the first. Pivots and sub-objects are paired by their position in two lists, so rules
 * that use both check both sizes. Groups reach their material through an index, so a change made
 * for one group shows in each group with the same material.
 */
#include "engine/objects/mesh_assembly.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/foundation/files.h"
#include "engine/foundation/find_substring.h"
#include "engine/objects/mesh_record.h"
#include "engine/render/material.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"

namespace RZ {
namespace {

// The neck seam: male positions, male normals, female positions, female normals.
constexpr float kSeam[40][3] = {
    {0.0701f, 0.0000f, 1.5433f},   {0.0489f, 0.0560f, 1.5650f},   {0.0294f, 0.0749f, 1.5835f},
    {-0.0134f, 0.0755f, 1.6073f},  {-0.0439f, 0.0436f, 1.6112f},  {-0.0489f, 0.0000f, 1.6076f},
    {-0.0439f, -0.0436f, 1.6112f}, {-0.0134f, -0.0755f, 1.6073f}, {0.0294f, -0.0749f, 1.5835f},
    {0.0489f, -0.0560f, 1.5650f},  {0.9242f, 0.0000f, 0.3818f},   {0.8040f, 0.5334f, 0.2629f},
    {0.5673f, 0.7753f, 0.2775f},   {-0.0235f, 0.6100f, 0.7921f},  {-0.6400f, 0.2010f, 0.7416f},
    {-0.7433f, 0.0000f, 0.6689f},  {-0.6400f, -0.2010f, 0.7416f}, {-0.0235f, -0.6100f, 0.7921f},
    {0.5673f, -0.7753f, 0.2775f},  {0.8040f, -0.5334f, 0.2629f},  {0.0744f, 0.0000f, 1.5493f},
    {0.0493f, 0.0497f, 1.5734f},   {0.0286f, 0.0642f, 1.5902f},   {-0.0162f, 0.0553f, 1.6012f},
    {-0.0381f, 0.0349f, 1.6019f},  {-0.0482f, 0.0000f, 1.6011f},  {-0.0381f, -0.0349f, 1.6019f},
    {-0.0162f, -0.0553f, 1.6012f}, {0.0286f, -0.0642f, 1.5902f},  {0.0493f, -0.0497f, 1.5734f},
    {0.9874f, 0.0000f, 0.1582f},   {0.8380f, 0.4344f, 0.3303f},   {0.4082f, 0.6701f, 0.6200f},
    {-0.1888f, 0.5343f, 0.8239f},  {-0.5638f, 0.3056f, 0.7673f},  {-0.7875f, 0.0000f, 0.6163f},
    {-0.5638f, -0.3057f, 0.7673f}, {-0.1888f, -0.5343f, 0.8239f}, {0.4082f, -0.6700f, 0.6200f},
    {0.8381f, -0.4343f, 0.3303f},
};

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }
bool EndsWith(const char* text, const char* suffix) {
  const size_t n = std::strlen(text), k = std::strlen(suffix);
  // The length test comes first, since text + n - k would point before the text when the suffix is
  // longer.
  return n >= k && std::strcmp(text + n - k, suffix) == 0;
}
bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

CMaterial* MaterialOf(CMeshRecord& mesh, const CMeshPart& g) {
  // A negative index turns into a huge size_t, so one comparison rejects it together with indices
  // past the end. The pointer leads into m_Materials and is valid until that vector is resized.
  const size_t i = static_cast<size_t>(g.MaterialIndex());
  return i < mesh.m_Materials.size() ? &mesh.m_Materials[i] : nullptr;
}

// Picks the sub-object whose pivot lies nearest the origin, unless one is flagged already. Only
// the order of the distances matters, so squares are enough, and the strict comparison lets the
// first of equal pivots win: squares 4, 1, 1 pick index 1.
void MarkMainSubObject(CMeshRecord& mesh) {
  if (mesh.m_Pivots.empty()) return;
  for (const CSubMesh& s : mesh.m_SubMeshes) {
    if ((s.m_Flags & kSubMeshMain) != 0) return;
  }
  size_t best = 0;
  float bestDistance = INFINITY;
  for (size_t i = 0; i < mesh.m_Pivots.size(); ++i) {
    const float d = VectorLengthSquared(mesh.m_Pivots[i].m_Matrix.Translation());
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  // With more pivots than sub-objects, the nearest pivot can lack a sub-object; then none is
  // marked.
  if (best < mesh.m_SubMeshes.size()) mesh.m_SubMeshes[best].m_Flags |= kSubMeshMain;
}

void ApplyPivotNames(CMeshRecord& mesh) {
  for (size_t i = 0; i < mesh.m_Pivots.size() && i < mesh.m_SubMeshes.size(); ++i) {
    const char* name = mesh.m_Pivots[i].m_Name;
    uint32_t& f = mesh.m_SubMeshes[i].m_Flags;
    // "_sa_" is tested first, so a name with both tags ends up linked but not carried, even if the
    // carried flag was set before.
    if (Contains(name, "_sa_")) {
      f = (f | kSubMeshLinked) & ~kSubMeshCarried;
    } else if (Contains(name, "_ca_")) {
      f |= kSubMeshLinked | kSubMeshCarried;
    }
    // These names must match in full. Each of them contains "_ca_", so the sub-object has already
    // received the linked and carried flags above.
    if (std::strcmp(name, "carbody_ca_") == 0) {
      mesh.m_Flags |= kMeshCarBody;
      f |= kSubMeshCarBody;
      if (mesh.m_Skeleton) f |= kSubMeshSkinnedCarBody;
    } else if (std::strcmp(name, "flwheel_ca_") == 0) {
      f |= kSubMeshFrontLeftWheel | kSubMeshWheel;
    } else if (std::strcmp(name, "frwheel_ca_") == 0) {
      f |= kSubMeshFrontRightWheel | kSubMeshWheel;
    } else if (std::strcmp(name, "rearwheels_ca_") == 0) {
      f |= kSubMeshRearWheels | kSubMeshWheel;
    }
  }
}

void SetUpGroupTextures(CMeshRecord& mesh) {
  int32_t backdrop = -1;
  for (int32_t i = 0; i < mesh.TextureCount(); ++i) {
    // The first texture with this prefix wins; without one the index stays -1 and step (c) does
    // nothing.
    if (StartsWith(mesh.TextureName(i), "bd_")) {
      backdrop = i;
      break;
    }
  }
  for (CSubMesh& s : mesh.m_SubMeshes) {
    for (CMeshPart& g : s.m_Groups) {
      CMaterial* m = MaterialOf(mesh, g);
      if (m == nullptr) continue;
      // (a) Texture coordinates beyond 0..1 (with a 1/256 margin) ask for wrapping.
      if ((g.m_Flags & (0x100000 | 0x200000)) == 0 && g.m_VertexList) {
        for (const CMeshVertex& v : g.m_VertexList->m_Vertices) {
          // The flag belongs to the material, so a single vertex out of range makes each group
          // with this material wrap. A u of 1.003 is within the margin, 1.01 is not.
          if (v.u < -0.00390625f || v.u > 1.00390625f) m->m_Flags |= kMaterialWrapU;
          if (v.v < -0.00390625f || v.v > 1.00390625f) m->m_Flags |= kMaterialWrapV;
        }
      }
      // (b) Hair with a sheen texture beside it.
      if (m->m_TextureIndex[0] != 255) {
        const char* base = mesh.TextureName(m->m_TextureIndex[0]);
        if (StartsWith(base, "hair_")) {
          // A base texture named hair_a looks for hair_a_sp.dds; if that file does not exist, the
          // group is left as it is.
          const std::string sheen = std::string(base) + "_sp.dds";
          if (FileExists(("Data\\Textures\\Hair\\" + sheen).c_str())) {
            CTextureRecord* t = GetTexture(sheen.c_str());
            m->SetSecondTexture(t);
            ReleaseTexture(t);
            g.m_Flags |= kPartHairSheen;
          }
        }
      }
      // (c) The backdrop body.
      if (backdrop >= 0 && m->m_TextureIndex[0] == backdrop && (g.m_Flags & kPartFileH3) == 0)
        g.m_Flags |= kPartBackdropBody;
    }
  }
}

void SetUpLightMapsAndAnimation(CMeshRecord& mesh) {
  for (const CMaterial& m : mesh.m_Materials) {
    if (m.m_TextureIndex[2] == 255) continue;
    const char* name = mesh.TextureName(m.m_TextureIndex[2]);
    const size_t n = std::strlen(name);
    // The test for six characters keeps n - 6 from wrapping below zero. In "lm_a_0.dds" the length
    // is 10, so positions 4 and 5 hold '_' and '0' and the mesh gets the flag.
    if (StartsWith(name, "lm_") && n >= 6 && name[n - 6] == '_' && name[n - 5] == '0')
      mesh.m_Flags |= kMeshLightMapVariants;
  }
  for (size_t i = 0; i < mesh.m_SubMeshes.size(); ++i) {
    CSubMesh& s = mesh.m_SubMeshes[i];
    // The default index is the sub-object's own position; the "[smi:" tags replace it later, so
    // they must not be applied before this loop.
    s.m_Index = static_cast<int32_t>(i);
    for (CMeshPart& g : s.m_Groups) {
      const CMaterial* m = MaterialOf(mesh, g);
      if (m == nullptr) continue;
      if (m->m_ShadingType == 22) g.m_Flags |= kPartSortedTransparent;
      // One speed other than zero is enough. The reference is taken before the mesh is handed
      // over, once for each moving group, so two such groups give two references.
      if (m->m_USpeed != 0 || m->m_VSpeed != 0 || m->m_RotationSpeed != 0) {
        mesh.AddRef();
        AddAnimatedMaterialMesh(&mesh);
      }
      if ((m->m_SecondFlags & 0x80) != 0) {
        g.SortQuadrants(mesh.m_Bounds.m_Centre, mesh.m_Bounds.m_Radius);
        mesh.m_Flags |= kMeshQuadrantSorted;
      }
    }
  }
}

// "[smi:a,b]": sub-object a takes index b; parsing stops at the first tag it cannot read.
void ApplySubObjectIndexTags(CMeshRecord& mesh) {
  const std::string& text = mesh.m_Properties;
  size_t at = 0;
  while ((at = text.find("[smi:", at)) != std::string::npos) {
    // For "[smi:2,5]" p starts at the 2, the first number ends at the comma, and sub-object 2 gets
    // index 5. The closing bracket is not checked.
    const char* p = text.c_str() + at + 5;
    const char* end = text.c_str() + text.size();
    int32_t a = 0, b = 0;
    auto ra = std::from_chars(p, end, a);
    if (ra.ec != std::errc() || ra.ptr >= end || *ra.ptr != ',') return;
    auto rb = std::from_chars(ra.ptr + 1, end, b);
    if (rb.ec != std::errc()) return;
    // A pair that can be read but is out of range is passed over, and the search goes on to the
    // next tag.
    if (a >= 0 && b >= 0 && a < static_cast<int32_t>(mesh.m_SubMeshes.size()))
      mesh.m_SubMeshes[static_cast<size_t>(a)].m_Index = b;
    // Steps past the five characters of the tag's opening; otherwise find would return the same
    // tag forever.
    at += 5;
  }
}

}  // namespace

int32_t GetMeshGender(const char* name) {
  if (name == nullptr) return 2;
  if (StartsWith(name, "cos_f_") || StartsWith(name, "head_f_") || StartsWith(name, "latex_f_head_v")) return 1;
  if (StartsWith(name, "cos_m_") || StartsWith(name, "head_m_") || StartsWith(name, "latex_m_head_v")) return 0;
  return 2;
}

bool IsStandardPart(const char* name) {
  if (name == nullptr) return false;
  if ((StartsWith(name, "cos_m_") || StartsWith(name, "cos_f_")) && !EndsWith(name, "_fat") && !EndsWith(name, "_enh"))
    return true;
  if (StartsWith(name, "head_m_") || StartsWith(name, "head_f_")) return true;
  // GetMeshGender gives 2 for this name, so the part is welded with the male rows.
  if (std::strcmp(name, "generic_head") == 0) return true;
  return Contains(name, "latex_m_head_v") || Contains(name, "latex_f_head_v");
}

CVector3 GetSeamTableEntry(int32_t index) {
  // Clamping keeps the read inside the table: -1 gives entry 0 and 45 gives entry 39.
  index = std::clamp(index, 0, 39);
  return {kSeam[index][0], kSeam[index][1], kSeam[index][2]};
}

void ApplyStandardSeams(CMeshRecord& mesh, int32_t gender) {
  // The table is laid out in tens, so a normal sits ten rows after its position and the female
  // rows start at 20. A gender other than 1 uses the male rows.
  const int32_t offset = gender == 1 ? 20 : 0;
  for (CSubMesh& s : mesh.m_SubMeshes) {
    for (CMeshPart& g : s.m_Groups) {
      if (g.m_Pairs.empty() || !g.m_VertexList) continue;
      // The private copies must exist before the pointers below are taken, because earlier
      // pointers would still lead to the old lists.
      g.MakeVerticesPrivate(true);
      const int32_t count = g.m_VertexList->VertexCount();
      CMeshVertex* vertices = g.MutableVertices();
      // Skin records belong to vertices by index, which holds just when both lists have the same
      // length. Otherwise the skin stays untouched and only positions and normals are welded.
      CSkinRecord* skin = (g.m_Skin && g.m_Skin->Count() == count) ? g.m_Skin->m_Records.data() : nullptr;
      for (const CMeshPair& pair : g.m_Pairs) {
        if (pair.vertex < 0 || pair.vertex >= count) continue;
        // For gender 1 a pair value of 12 is clamped to 9 and becomes row 29, with its normal in
        // row 39, the last one.
        const int32_t seam = std::clamp(pair.value, 0, 9) + offset;
        CMeshVertex& v = vertices[pair.vertex];
        v.x = kSeam[seam][0];
        v.y = kSeam[seam][1];
        v.z = kSeam[seam][2];
        v.nx = kSeam[seam + 10][0];
        v.ny = kSeam[seam + 10][1];
        v.nz = kSeam[seam + 10][2];
        if (skin != nullptr) {
          CSkinRecord& r = skin[pair.vertex];
          // Vertices welded to the same seam point now share position, weights and bones, so the
          // skeleton moves them alike and the seam stays closed. The weights add up to 1.
          r.weight[0] = 0.85f;
          r.weight[1] = 0.15f;
          r.weight[2] = 0.0f;
          r.weight[3] = 0.0f;
          r.bone[0] = 3;
          r.bone[1] = 4;
          r.bone[2] = 4;
          r.bone[3] = 4;
        }
      }
    }
  }
}

// Builds the matrix that takes x and y of the light-mapped area to 0..1, with the offset in the
// last row.
CMatrix43 CMeshRecord::GetLightMapMatrix() const {
  // Loading is synchronous: the record is loaded (or failed) before anyone can ask.
  CVector3 lo = m_Bounds.Min(), hi = m_Bounds.Max();
  // The named points replace the corners independently: with "_fp_min" alone, the maximum still
  // comes from the bounds.
  for (const CLightMapPoint& p : m_ExtraInfo.m_LightMapPoints) {
    if (std::strcmp(p.m_Name, "_fp_min") == 0) lo = p.m_Position;
    if (std::strcmp(p.m_Name, "_fp_max") == 0) hi = p.m_Position;
  }
  CMatrix43 out;
  out.SetScale(0.0f, 0.0f, 0.0f);
  const float dx = hi.x - lo.x, dy = hi.y - lo.y;
  // A flat extent gives a zero row instead of a division by zero.
  if (dx != 0.0f && std::isfinite(1.0f / dx)) {
    // With lo.x = -2 and hi.x = 2 the scale is 0.25 and the offset 0.5, so -2 maps to 0 and 2 to
    // 1. An extent so small that its reciprocal is infinite counts as flat.
    out.m[0][0] = 1.0f / dx;
    out.m[3][0] = -lo.x / dx;
  }
  if (dy != 0.0f && std::isfinite(1.0f / dy)) {
    out.m[1][1] = 1.0f / dy;
    out.m[3][1] = -lo.y / dy;
  }
  return out;
}

namespace assembly {

// Works in two passes per box, because distances to the farthest vertex can be measured only once
// the centre is known. Sub-objects without vertices get a default box and do not widen the mesh's
// box.
void ComputeBounds(CMeshRecord& mesh) {
  bool any = false;
  CVector3 meshLo{0, 0, 0}, meshHi{0, 0, 0};
  for (CSubMesh& s : mesh.m_SubMeshes) {
    bool has = false;
    CVector3 lo{0, 0, 0}, hi{0, 0, 0};
    for (const CMeshPart& g : s.m_Groups) {
      if (!g.m_VertexList) continue;
      for (const CMeshVertex& v : g.m_VertexList->m_Vertices) {
        if (!has) {
          lo = hi = {v.x, v.y, v.z};
          has = true;
        }
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
      }
    }
    s.m_Bounds = CBoundingBox{};
    if (!has) continue;
    s.m_Bounds.SetMinMax(lo, hi);
    float far = 0.0f;
    for (const CMeshPart& g : s.m_Groups) {
      if (g.m_VertexList && !g.m_VertexList->m_Vertices.empty())
        far = std::max(far, g.GetMaxDistanceSquared(s.m_Bounds.m_Centre));
    }
    // The farthest vertex can be nearer than the box corners: points at (1,0,0), (-1,0,0), (0,1,0)
    // and (0,-1,0) reach 1 from the centre, while a corner lies about 1.414 away.
    s.m_Bounds.m_Radius = std::min(s.m_Bounds.m_Radius, std::sqrt(far));
    // The first sub-object with vertices starts the range; starting from zeros would pull the
    // origin into the box.
    if (!any) {
      meshLo = lo;
      meshHi = hi;
      any = true;
    }
    meshLo = {std::min(meshLo.x, lo.x), std::min(meshLo.y, lo.y), std::min(meshLo.z, lo.z)};
    meshHi = {std::max(meshHi.x, hi.x), std::max(meshHi.y, hi.y), std::max(meshHi.z, hi.z)};
  }
  mesh.m_Bounds = CBoundingBox{};
  if (!any) return;
  mesh.m_Bounds.SetMinMax(meshLo, meshHi);
  float far = 0.0f;
  for (const CSubMesh& s : mesh.m_SubMeshes) {
    for (const CMeshPart& g : s.m_Groups) {
      if (g.m_VertexList && !g.m_VertexList->m_Vertices.empty())
        far = std::max(far, g.GetMaxDistanceSquared(mesh.m_Bounds.m_Centre));
    }
  }
  mesh.m_Bounds.m_Radius = std::min(mesh.m_Bounds.m_Radius, std::sqrt(far));
}

// The order matters: bounds come before the quadrant sort that uses their centre and radius, and
// the seams move their vertices before that sort sees the groups.
void ApplyRulesBeforeExtraInfo(CMeshRecord& mesh) {
  MarkMainSubObject(mesh);
  ApplyPivotNames(mesh);
  if (mesh.FindNamedPoint("_sp_pavement_0") != nullptr) mesh.m_Flags |= kMeshPavement;
  ComputeBounds(mesh);
  SetUpGroupTextures(mesh);
  if (IsStandardPart(mesh.m_Name)) ApplyStandardSeams(mesh, GetMeshGender(mesh.m_Name));
  SetUpLightMapsAndAnimation(mesh);
}

void ApplyRulesAfterExtraInfo(CMeshRecord& mesh) {
  ApplySubObjectIndexTags(mesh);
  if (!mesh.m_SubMeshes.empty() && (mesh.m_SubMeshes[0].m_Flags & kSubMeshReflectionOnly) != 0) {
    mesh.m_Flags |= kMeshReflectionOnlyFirst;
    for (CMeshPart& g : mesh.m_SubMeshes[0].m_Groups) {
      if (CMaterial* m = MaterialOf(mesh, g)) {
        // This empties the light map slot in the material itself, so other sub-objects that use
        // the material lose it too.
        m->m_TextureIndex[2] = 255;
        m->m_Flags &= ~(kMaterialLighting | kMaterialSecondLayer);
      }
    }
  }
  // Objects showing this mesh would be rebuilt here and refresh their draw-list flag; loading is
  // synchronous, so no object can show a record before its build has finished.
  if (mesh.HasProperty("[land above]")) mesh.m_Flags |= kMeshLandAbove;
  if (mesh.HasProperty("[auto_ca]")) {
    mesh.m_Flags |= kMeshAutoCarrier;
    // Brings the main sub-object to the front, unless it is there already. The search starts at 1
    // and ends at the shorter list, so both swaps are in range.
    if (!mesh.m_Pivots.empty() && !mesh.m_SubMeshes.empty() && (mesh.m_SubMeshes[0].m_Flags & kSubMeshMain) == 0) {
      for (size_t i = 1; i < mesh.m_SubMeshes.size() && i < mesh.m_Pivots.size(); ++i) {
        if ((mesh.m_SubMeshes[i].m_Flags & kSubMeshMain) != 0) {
          // Sub-object and pivot are swapped together, or the pairing by position would break for
          // both. m_Index moves along with its sub-object, so a value from a "[smi:" tag is kept.
          std::swap(mesh.m_SubMeshes[0], mesh.m_SubMeshes[i]);
          std::swap(mesh.m_Pivots[0], mesh.m_Pivots[i]);
          break;
        }
      }
    }
  }
  if (std::strcmp(mesh.m_Name, "set_municipal") == 0) {
    // Runs after the swap above, which is harmless to this lookup because the pairs are still
    // intact.
    for (size_t i = 0; i < mesh.m_Pivots.size() && i < mesh.m_SubMeshes.size(); ++i) {
      if (std::strcmp(mesh.m_Pivots[i].m_Name, "door_sa_") == 0) mesh.m_SubMeshes[i].m_Hide = 4;
    }
  }
}

}  // namespace assembly
}  // namespace RZ

namespace RZ {
// Offsets and rotation are held by the group and the speeds by the material, so groups that share
// a material each pass their own scroll state. A group without a valid material is skipped.
void ScrollMeshMaterials(CMeshRecord& mesh, float dtMs) {
  for (CSubMesh& s : mesh.m_SubMeshes) {
    for (CMeshPart& g : s.m_Groups) {
      const size_t i = static_cast<size_t>(g.MaterialIndex());
      if (i < mesh.m_Materials.size())
        AnimateTextureScroll(mesh.m_Materials[i], dtMs, g.m_UOffset, g.m_VOffset, g.m_Rotation);
    }
  }
}
}  // namespace RZ
