/*
 * Draws one group of a mesh along a path that DrawMeshPart picks anew on each call from the
 * context, the object state and the group's flags. The geometry paths resolve their triangle list
 * with GetGroupDrawInfo, then either draw the shared vertices where they lie or write changed
 * copies into the dynamic ring, and end in DrawTriangles. A ring path locks, writes and unlocks
 * before it binds the stream and applies a material. The light-map pass binds no geometry itself,
 * so it has to follow a path that already did. Materials belong to the mesh, so a change made to
 * one here outlasts the call.
 */
#include "engine/objects/group_paths.h"

#include <cmath>
#include <ctime>

#include "engine/objects/mesh_draw_state.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/outline_normals.h"
#include "engine/objects/shared_geometry.h"
#include "engine/objects/transparent_primitive.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/light.h"
#include "engine/render/material.h"
#include "engine/render/texture_projector.h"
#include "engine/render/texture_record.h"
#include "engine/render/vertex_layouts.h"

namespace RZ {
namespace {

// A path counter rises once its path is entered, so it can go up although a later check drops the
// draw; draws rises only with an issued DrawIndexedPrimitive.
testing::CGroupPathCounts g_Counts;

// With this bit the material's own draw is left out and the light-map pass alone shows the group.
// The static path makes an exception while the material is locked: then it draws the material and
// skips the light map.
constexpr uint32_t kSecondFlagLightMapOnly = 0x2;  // material second flags bit 1
constexpr uint32_t kSecondFlagImmediate = 0x40;    // bit 6: never deferred to list 4

// Null bones and a count of 0 stand for a context without object state; CanSkin turns both away
// before a skinned path is taken.
const CMatrix43* Bones(const CGroupDrawContext& ctx) { return ctx.state != nullptr ? ctx.state->bones : nullptr; }
int32_t BoneCount(const CGroupDrawContext& ctx) { return ctx.state != nullptr ? ctx.state->boneCount : 0; }

// The posed object's skinning applies only with matrices.
bool CanSkin(const CMeshPart& part, const CGroupDrawContext& ctx) {
  // A skinned part that fails this test is not dropped: DrawMeshPart sends it down the unskinned
  // paths, where it shows its stored vertices. The bone count must be at least 1 because the
  // skinning functions replace a bad bone index by bone 0.
  return part.IsSkinned() && ctx.state != nullptr && ctx.state->poseApplied && ctx.state->bones != nullptr &&
         ctx.state->boneCount > 0 && part.SkinRecords() != nullptr && part.m_Skin->Count() >= part.m_VertexCount;
}

int32_t GroupVertexCount(const CMeshPart& part) {
  if (!part.m_VertexList) return 0;
  // The part may use fewer vertices than its shared list holds; a count that is zero, negative or
  // larger than the list gives way to the list's own. A part count of 40 with a list of 100 gives
  // 40, a part count of 0 gives 100.
  const int32_t n = part.m_VertexList->VertexCount();
  return part.m_VertexCount > 0 && part.m_VertexCount < n ? part.m_VertexCount : n;
}

// Draws the info's triangle list from the current stream source.
void DrawTriangles(const CGroupDrawInfo& info, int32_t baseVertex) {
  IDirect3DDevice9* device = DrawDevice();
  if (device == nullptr || info.triangles == nullptr || info.primitiveCount <= 0) return;
  ++g_Counts.draws;
  // The indices count from the group's first vertex and baseVertex shifts them to where the
  // vertices lie, so one index list serves both the pooled vertices and a copy in the ring. With
  // baseVertex 500, index 3 reads vertex 503.
  device->DrawIndexedPrimitive(D3DPT_TRIANGLELIST, baseVertex, 0, static_cast<UINT>(info.vertexCount),
                               static_cast<UINT>(info.triangles->StartIndex()), static_cast<UINT>(info.primitiveCount));
}

// Room for n vertices of the stride in the dynamic ring; null (and the ring unlocked) when none.
void* LockDynamic(int32_t n, int32_t stride, int32_t* first) {
  // On success the ring stays locked and the caller must unlock it before drawing. On failure it
  // is unlocked here, so callers simply return. The value left in first becomes the base vertex of
  // the draw.
  void* p = LockDynamicVertices(n, first, stride);
  if (p == nullptr) UnlockDynamicVertices();
  return p;
}

// The clock-hand angle of source 1 (hours), 2 (minutes) or 3 (seconds), in radians.
float ClockHandAngle(int32_t source) {
  const std::time_t now = std::time(nullptr);
  std::tm t{};
  localtime_r(&now, &t);
  constexpr float kTurn = 6.2831855f;
  // The hour hand moves with the minutes and the minute hand with the seconds, so neither jumps:
  // 3:30 is 210 of 720 minutes, about 1.83 radians. The afternoon hours fold onto the same dial
  // through the remainder by 12.
  switch (source) {
    case 1:
      return static_cast<float>((t.tm_hour % 12) * 60 + t.tm_min) / 720.0f * kTurn;
    case 2:
      return static_cast<float>(t.tm_min * 60 + t.tm_sec) / 3600.0f * kTurn;
    default:
      return static_cast<float>(t.tm_sec) / 60.0f * kTurn;
  }
}

// Writes the group's skinned vertices into the dynamic ring: 32 bytes, or 40 with the second
// coordinates (sheen: the sheen coordinate instead). Returns false without room.
bool WriteSkinned(const CMeshPart& part, const CGroupDrawContext& ctx, int32_t n, int32_t mode, int32_t* first) {
  // Mode 0 writes plain vertices, mode 1 adds the list's second coordinates and any other mode
  // adds the sheen. The stride has to agree with the vertex struct written below and with the
  // format the caller binds afterwards.
  const int32_t stride = mode == 0 ? 32 : 40;
  void* p = LockDynamic(n, stride, first);
  if (p == nullptr) return false;
  const CMeshVertex* v = part.Vertices();
  const CSkinRecord* s = part.SkinRecords();
  const int32_t k = part.InfluenceCode();
  const CMatrix43* bones = Bones(ctx);
  const int32_t count = BoneCount(ctx);
  const CVector3 forward = GetCamera().m_Forward;
  const std::vector<CSecondCoords>& second = part.m_VertexList->m_SecondCoords;
  for (int32_t i = 0; i < n; ++i) {
    const CVector3 pos = SkinPosition(CVector3(v[i].x, v[i].y, v[i].z), s[i], k, bones, count);
    const CVector3 nor = SkinNormal(CVector3(v[i].nx, v[i].ny, v[i].nz), s[i], bones, count);
    if (mode == 0) {
      static_cast<Vertex0*>(p)[i] = {pos.x, pos.y, pos.z, nor.x, nor.y, nor.z, v[i].u, v[i].v};
    } else {
      Vertex7& o = static_cast<Vertex7*>(p)[i];
      // The second pair starts at (0, 0.5). Mode 1 replaces both values, while the sheen replaces
      // only the first and so samples along the middle row of its texture.
      o = {pos.x, pos.y, pos.z, nor.x, nor.y, nor.z, v[i].u, v[i].v, 0.0f, 0.5f};
      if (mode == 1) {
        o.u2 = second[static_cast<size_t>(i)].u2;
        o.v2 = second[static_cast<size_t>(i)].v2;
      } else {
        o.u2 = SheenCoordinate(nor, forward);
      }
    }
  }
  UnlockDynamicVertices();
  return true;
}

// Applies the material and draws; a material with a third texture and a second colour alpha
// draws again with the third texture swapped in.
void DrawWithMaterial(CMaterial* material, const CGroupDrawInfo& info, int32_t baseVertex) {
  material->Apply();
  DrawTriangles(info, baseVertex);
  // The top byte of the second colour is its alpha, and at 0 the second draw is skipped. The swap
  // is undone afterwards because the material is shared with later draws.
  if (material->m_ThirdTexture != nullptr && (material->m_SecondColor >> 24) != 0) {
    material->SwapThirdTexture(true);
    material->Apply();
    DrawTriangles(info, baseVertex);
    material->SwapThirdTexture(false);
  }
}

}  // namespace

// The pointer leads into the mesh's own array, so groups with the same index share the material. A
// negative index becomes a huge size_t and therefore also falls back to material 0.
CMaterial* GroupMaterial(CMeshRecord& mesh, const CMeshPart& part) {
  if (mesh.m_Materials.empty()) return nullptr;
  const size_t i = static_cast<size_t>(part.MaterialIndex());
  return &mesh.m_Materials[i < mesh.m_Materials.size() ? i : 0];
}

void GetGroupDrawInfo(const CMeshPart& part, const CGroupDrawContext& ctx, CGroupDrawInfo& info) {
  info.vertexCount = GroupVertexCount(part);
  info.triangles = part.m_Triangles.Get();
  info.primitiveCount = part.TriangleCount();
  info.materialIndex = part.MaterialIndex();
  info.vertices = part.m_VertexList.Get();
  // Without an object state the level comes from the transparent primitive being drawn, and the
  // quadrant lists below are not consulted.
  const int32_t level = ctx.state != nullptr ? ctx.state->DetailLevel() : ctx.transparentLevel;
  if (part.HasLevelsOfDetail() && level >= 1) {
    // Level 1 takes entry 0 and level 4 entry 3; anything higher stays at entry 3. An entry
    // without triangles leaves a null list and a count of 0, which the drawing paths treat as
    // nothing to draw.
    const CLodLevel& entry = part.m_Lod[level > 4 ? 3 : level - 1];
    info.triangles = entry.m_Triangles.Get();
    info.primitiveCount = entry.m_Triangles ? entry.m_Triangles->TriangleCount() : 0;
    if (level >= 2) return;
  }
  // Only levels below 2 get here, so a quadrant list can still replace the level 1 list. Quadrants
  // count from 1, and 0 or an empty slot keeps the list chosen so far.
  if (part.HasQuadrantLists() && ctx.state != nullptr) {
    const int32_t q = ctx.state->Quadrant();
    if (q >= 1 && part.m_QuadrantLists[q - 1]) {
      info.triangles = part.m_QuadrantLists[q - 1].Get();
      info.primitiveCount = info.triangles->TriangleCount();
    }
  }
}

void RotateByMatrix3(const CMatrix43& m, const CVector3& source, CVector3& destination) {
  // The work is done on a copy, so source and destination may be the same vector, as in the toon
  // path.
  CVector3 r = source;
  m.TransformVector(r);
  destination = r;
}

CVector3 SkinPosition(const CVector3& p, const CSkinRecord& skin, int32_t k, const CMatrix43* bones, int32_t count) {
  auto bone = [&](int i) -> const CMatrix43& {
    const int32_t b = skin.bone[i];
    return bones[b < count ? b : 0];
  };
  CVector3 out = p;
  if (k == 0 || skin.weight[1] == 0.0f) {
    bone(0).TransformPoint(out);
    return out;
  }
  CVector3 sum(0.0f, 0.0f, 0.0f);
  // The record is read at four influences at most, whatever the code says. With k = 3 and weights
  // 0.6, 0.4, 0, 0.2 the sum stops at the third entry, and the last 0.2 is never added.
  const int32_t last = k > 3 ? 3 : k;
  for (int i = 0; i <= last; ++i) {
    if (i >= 2 && skin.weight[i] == 0.0f) break;
    CVector3 q = p;
    bone(i).TransformPoint(q);
    sum += q * skin.weight[i];
  }
  return sum;
}

CVector3 SkinNormal(const CVector3& n, const CSkinRecord& skin, const CMatrix43* bones, int32_t count) {
  CVector3 out;
  // A vertex blended from several bones still takes its normal from the first one alone. The
  // result is not normalised, so any scale in the bone's axes carries over into its length.
  RotateByMatrix3(bones[skin.bone[0] < count ? skin.bone[0] : 0], n, out);
  return out;
}

float SheenCoordinate(const CVector3& normal, const CVector3& forward) {
  float d = std::fabs(normal.x * forward.x + normal.y * forward.y + normal.z * forward.z);
  // Only normals within about 26 degrees of the view axis, from either side, give a value above 0:
  // a dot product of 0.95 gives about 0.5 and 1.0 gives about 1.
  if (d < 0.9f) d = 0.9f;
  return (d - 0.9f) * 9.999998f;
}

void AnimateCoords(float u, float v, float a, float b, bool rotate, int32_t format, float& outU, float& outV) {
  // When moving, a and b are the two offsets; when turning, a is the angle in radians and b is not
  // used. Turning works on the distances from the texture's centre, so (0.5, 0.5) stays in place.
  if (!rotate) {
    outU = u + a;
    outV = v + b;
    return;
  }
  const float c = std::cos(a);
  const float s = std::sin(a);
  const float du = u - 0.5f;
  const float dv = v - 0.5f;
  outU = du * c + dv * s + 0.5f;
  outV = format == kVertexLitTex2 ? dv * c - du * s + 0.5f : du * s - dv * c + 0.5f;
}

void DrawMeshPart(CMeshPart& part, const CGroupDrawContext& ctx) {
  // The outline switch is tested before the toon flag in both branches, so a toon object being
  // outlined gets its shell on that call and not its ramp.
  const bool toon = ctx.state != nullptr && (ctx.state->objectFlags & kDrawObjToon) != 0;
  if (CanSkin(part, ctx)) {
    if (ctx.outline) {
      DrawOutlinePart(part, ctx, true);
    } else if (toon) {
      DrawToonPart(part, ctx, true);
    } else {
      DrawSkinnedPart(part, ctx);
    }
    return;
  }
  if (ctx.outline) {
    DrawOutlinePart(part, ctx, false);
  } else if (toon) {
    DrawToonPart(part, ctx, false);
  } else {
    DrawStaticPart(part, ctx);
  }
}

void DrawSkinnedPart(CMeshPart& part, const CGroupDrawContext& ctx) {
  CMaterial* material = ctx.mesh != nullptr ? GroupMaterial(*ctx.mesh, part) : nullptr;
  if (material == nullptr || !part.m_VertexList) return;
  CGroupDrawInfo info;
  GetGroupDrawInfo(part, ctx, info);
  int32_t mode = 0;
  const int32_t level = ctx.state != nullptr ? ctx.state->DetailLevel() : 0;
  // The sheen is shown at detail levels 0 and 1 only and goes before second coordinates, since
  // both need the same slot in the vertex. From level 2 on the group falls back to the other two
  // modes.
  if ((part.m_Flags & kPartHairSheen) != 0 && level < 2) {
    mode = 2;
    ++g_Counts.sheen;
  } else if (part.m_VertexList->HasSecondCoords()) {
    mode = 1;
    ++g_Counts.skinnedSecond;
  } else {
    ++g_Counts.skinned;
  }
  if (info.triangles == nullptr || info.primitiveCount <= 0 || !info.triangles->MakeCurrent()) return;
  int32_t first = 0;
  if (!WriteSkinned(part, ctx, info.vertexCount, mode, &first)) return;
  part.m_VertexList->MakeCurrent(true, mode == 0 ? kVertexLitTex1 : kVertexLitTex2);
  // The sheen group is finished after one draw: it gets neither the third-texture draw nor a light
  // map.
  if (mode == 2) {
    material->Apply();
    DrawTriangles(info, first);
    return;
  }
  if ((material->m_SecondFlags & kSecondFlagLightMapOnly) == 0) DrawWithMaterial(material, info, first);
  if ((material->m_SecondFlags & kSecondFlagLightMapOnly) != 0 || material->m_TextureIndex[1] != 255) {
    DrawLightMapPass(part, ctx, info, first);
  }
}

void DrawToonPart(CMeshPart& part, const CGroupDrawContext& ctx, bool skinned) {
  CMaterial* material = ctx.mesh != nullptr ? GroupMaterial(*ctx.mesh, part) : nullptr;
  if (material == nullptr || !part.m_VertexList) return;
  ++g_Counts.toon;
  CGroupDrawInfo info;
  GetGroupDrawInfo(part, ctx, info);
  if (info.triangles == nullptr || info.primitiveCount <= 0 || !info.triangles->MakeCurrent()) return;
  const int32_t n = info.vertexCount;
  int32_t first = 0;
  auto* out = static_cast<Vertex5*>(LockDynamic(n, 20, &first));
  if (out == nullptr) return;
  const CMeshVertex* v = part.Vertices();
  const CSkinRecord* s = part.SkinRecords();
  const CVector3 light = GetUnitLightVector();
  const CMatrix43 world = ctx.state != nullptr ? ctx.state->world : CMatrix43();
  for (int32_t i = 0; i < n; ++i) {
    CVector3 p(v[i].x, v[i].y, v[i].z);
    CVector3 nor(v[i].nx, v[i].ny, v[i].nz);
    if (skinned) {
      p = SkinPosition(p, s[i], part.InfluenceCode(), Bones(ctx), BoneCount(ctx));
      nor = SkinNormal(nor, s[i], Bones(ctx), BoneCount(ctx));
    }
    // The normal is turned into world space before it is compared with the light vector, while the
    // position is written without the world matrix.
    RotateByMatrix3(world, nor, nor);
    // The dot product, from -1 to 1 for unit vectors, is mapped to 0 to 1 as the coordinate along
    // the ramp: a normal equal to the light vector gives 1, one at right angles 0.5, the opposite
    // one 0.
    const float r = (nor.x * light.x + nor.y * light.y + nor.z * light.z + 1.0f) * 0.5f;
    out[i] = {p.x, p.y, p.z, r, 0.5f};
  }
  UnlockDynamicVertices();
  // A lasting change of the shared material.
  material->m_ShadingType = 6;
  // The light is already in the ramp coordinate and these vertices carry no normals, so device
  // lighting is switched off. This has to come before Apply.
  material->m_Flags &= static_cast<uint8_t>(~kMaterialLighting);
  part.m_VertexList->MakeCurrent(true, kVertexTex1);
  material->Apply();
  DrawTriangles(info, first);
}

void DrawOutlinePart(CMeshPart& part, const CGroupDrawContext& ctx, bool skinned) {
  if ((part.m_Flags & kPartNoOutline) != 0 || !part.m_VertexList || ctx.mesh == nullptr) return;
  CMaterial* groupMaterial = GroupMaterial(*ctx.mesh, part);
  CGroupDrawInfo info;
  GetGroupDrawInfo(part, ctx, info);
  if (info.triangles == nullptr || info.primitiveCount <= 0) return;
  if ((ctx.mesh->m_Flags & kMeshOutlineNormals) == 0) BuildOutlineNormals(*ctx.mesh);
  ++g_Counts.outlines;
  if (!info.triangles->MakeCurrent()) return;
  const D3DCOLOR colour = ctx.state != nullptr ? ctx.state->outlineColor : 0xFFFFFFFFu;
  float t = ctx.state != nullptr ? ctx.state->outlineThickness : 0.0f;
  // A thickness set on the object is used as it is; 0 means it is derived from the colour's alpha.
  // With alpha 255 and scale 1 a static shell is 0.1 thick and a skinned one 0.07.
  if (t == 0.0f) {
    const float scale = ctx.state != nullptr ? ctx.state->outlineScale : 0.0f;
    t = static_cast<float>(colour >> 24) * scale * (skinned ? kOutlineSkinnedFactor : kOutlineStaticFactor);
  }
  const int32_t n = info.vertexCount;
  int32_t first = 0;
  auto* out = static_cast<Vertex4*>(LockDynamic(n, 24, &first));
  if (out == nullptr) return;
  const CMeshVertex* v = part.Vertices();
  const CSkinRecord* s = part.SkinRecords();
  const std::vector<CVector3>& normals = ctx.mesh->m_OutlineNormals;
  const std::vector<uint32_t>& index = part.m_OutlineIndices;
  for (int32_t i = 0; i < n; ++i) {
    CVector3 nor(v[i].nx, v[i].ny, v[i].nz);
    const size_t k = static_cast<size_t>(i);
    // The outline normal replaces the vertex's own where the index table reaches a valid entry;
    // otherwise the vertex normal stays.
    if (k < index.size() && index[k] < normals.size()) nor = normals[index[k]];
    // The vertex is pushed out before it is skinned, so the shell bends along with the bones.
    CVector3 p = CVector3(v[i].x, v[i].y, v[i].z) + nor * t;
    if (skinned) p = SkinPosition(p, s[i], part.InfluenceCode(), Bones(ctx), BoneCount(ctx));
    out[i] = {p.x, p.y, p.z, colour, v[i].u, v[i].v};
  }
  UnlockDynamicVertices();
  CMaterial shell;
  // The shell takes its colour from the vertices and therefore needs no lighting. Without depth
  // writes it leaves the depth buffer as it was for whatever is drawn next.
  shell.m_Flags &= static_cast<uint8_t>(~(kMaterialLighting | kMaterialZWrite));
  shell.m_ShadingType = 1;
  if (!skinned && groupMaterial != nullptr) {
    if (groupMaterial->m_ShadingType == 5 && groupMaterial->m_BaseTexture != nullptr) {
      shell.m_ShadingType = 28;
      shell.SetBaseTexture(groupMaterial->m_BaseTexture);
    }
    if ((groupMaterial->m_Flags & kMaterialTwoSided) != 0) shell.m_Flags |= kMaterialTwoSided;
  }
  part.m_VertexList->MakeCurrent(true, kVertexColorTex1);
  shell.Apply();
  DrawTriangles(info, first);
  shell.ReleaseTextures();
}

void DrawAnimatedCoordsPart(CMeshPart& part, const CGroupDrawContext& ctx, float a, float b, bool rotate) {
  CMaterial* material = ctx.mesh != nullptr ? GroupMaterial(*ctx.mesh, part) : nullptr;
  if (material == nullptr || !part.m_VertexList) return;
  const CSharedVertexList& list = *part.m_VertexList;
  const int32_t format = list.OwnFormat();
  // The branches below write three vertex layouts, and this format has none of them, so it is
  // turned away before the ring is locked.
  if (format == kVertexColorTex2) return;
  ++g_Counts.animated;
  CGroupDrawInfo info;
  GetGroupDrawInfo(part, ctx, info);
  if (info.triangles == nullptr || info.primitiveCount <= 0 || !info.triangles->MakeCurrent()) return;
  const int32_t n = info.vertexCount;
  const int32_t stride = static_cast<int32_t>(VertexSizeOfType(format));
  int32_t first = 0;
  void* p = LockDynamic(n, stride, &first);
  if (p == nullptr) return;
  const CMeshVertex* v = list.m_Vertices.data();
  const bool borders = !list.m_BorderFlags.empty();
  for (int32_t i = 0; i < n; ++i) {
    float u = 0.0f, w = 0.0f;
    AnimateCoords(v[i].u, v[i].v, a, b, rotate, format, u, w);
    if (format == kVertexColorTex1) {
      D3DCOLOR c = 0xFFFFFFFFu;
      // When the coordinates move and the list has border flags, vertices with bit 0 clear become
      // fully transparent white, so the image fades between them and the flagged ones. A turning
      // image stays opaque throughout.
      if (!rotate && borders && (list.m_BorderFlags[static_cast<size_t>(i)] & 1) == 0) c = 0x00FFFFFFu;
      static_cast<Vertex4*>(p)[i] = {v[i].x, v[i].y, v[i].z, c, u, w};
    } else if (format == kVertexLitTex2) {
      const CSecondCoords& s = list.m_SecondCoords[static_cast<size_t>(i)];
      static_cast<Vertex7*>(p)[i] = {v[i].x, v[i].y, v[i].z, v[i].nx, v[i].ny, v[i].nz, u, w, s.u2, s.v2};
    } else {
      static_cast<Vertex0*>(p)[i] = {v[i].x, v[i].y, v[i].z, v[i].nx, v[i].ny, v[i].nz, u, w};
    }
  }
  UnlockDynamicVertices();
  part.m_VertexList->MakeCurrent(true, format);
  material->Apply();
  DrawTriangles(info, first);
}

void DrawStaticPart(CMeshPart& part, const CGroupDrawContext& ctx) {
  CMaterial* material = ctx.mesh != nullptr ? GroupMaterial(*ctx.mesh, part) : nullptr;
  if (material == nullptr || !part.m_VertexList) return;
  // A sorted transparent group is normally queued; any one of these conditions draws it now. The
  // drawingTransparent switch keeps it from being queued again while queued groups are being
  // drawn.
  const bool immediate = (part.m_Flags & kPartSortedTransparent) == 0 || ctx.drawingTransparent ||
                         (ctx.subMesh != nullptr && (ctx.subMesh->m_Flags & kSubMeshReflectionOnly) != 0) ||
                         (material->m_SecondFlags & kSecondFlagImmediate) != 0 ||
                         (ctx.mesh->m_Flags & kMeshGlasses) != 0 ||
                         (ctx.state != nullptr && (ctx.state->objectFlags & kDrawObjOutlined) != 0) || part.IsSkinned();
  const bool backdrop = (part.m_Flags & kPartBackdropBody) != 0 && ctx.state != nullptr &&
                        (ctx.state->phase[0] != 0.0f || ctx.state->phase[1] != 0.0f);
  const bool unordered = (part.m_Flags & kPartBlendOrderMask) == 0;
  if (!immediate && !(backdrop && unordered)) {
    ++g_Counts.queuedTransparent;
    MakeTransparentPrimitive(part, ctx);
    return;
  }
  // The first animation that applies wins: backdrop phase, then fixed offset, then rotation. They
  // are not combined, and each returns without a light-map pass. A phase of 0.25 with a scale of 2
  // moves the coordinates by 0.5.
  if (backdrop) {
    DrawAnimatedCoordsPart(part, ctx, ctx.state->phase[0] * part.m_Scale, part.m_Scale * ctx.state->phase[1], false);
    return;
  }
  if (part.m_UOffset != 0.0f || part.m_VOffset != 0.0f) {
    DrawAnimatedCoordsPart(part, ctx, part.m_UOffset, part.m_VOffset, false);
    return;
  }
  const int32_t clockSource = static_cast<int32_t>((part.m_Flags & kPartClampMask) >> kPartClampShift);
  if (part.m_Rotation != 0.0f || clockSource != 0) {
    // The angle is stored in the part and worked out again on each draw. The source is tested
    // along with the rotation because a hand at the top of the dial has the angle 0 and must still
    // be drawn as turning.
    if (clockSource != 0) part.m_Rotation = ClockHandAngle(clockSource);
    DrawAnimatedCoordsPart(part, ctx, part.m_Rotation, 0.0f, true);
    return;
  }
  ++g_Counts.statics;
  CGroupDrawInfo info;
  GetGroupDrawInfo(part, ctx, info);
  if (info.triangles == nullptr || info.primitiveCount <= 0) return;
  if (!info.triangles->MakeCurrent() || !part.m_VertexList->MakeCurrent(false, -1)) return;
  const int32_t base = part.m_VertexList->BaseVertex();
  const bool lightMapOnly = (material->m_SecondFlags & kSecondFlagLightMapOnly) != 0;
  if (!lightMapOnly || IsMaterialLocked()) DrawWithMaterial(material, info, base);
  if (!IsMaterialLocked() && (lightMapOnly || material->m_TextureIndex[1] != 255)) {
    DrawLightMapPass(part, ctx, info, base);
  }
}

void DrawLightMapPass(CMeshPart& part, const CGroupDrawContext& ctx, const CGroupDrawInfo& info, int32_t baseVertex) {
  CMaterial* material = ctx.mesh != nullptr ? GroupMaterial(*ctx.mesh, part) : nullptr;
  if (material == nullptr) return;
  const int32_t lightMap = material->m_TextureIndex[1];
  // 255 marks an unused texture slot, and an index past the mesh's textures is treated the same
  // way.
  if (lightMap == 255 || lightMap >= ctx.mesh->TextureCount()) return;
  ++g_Counts.lightMaps;
  CMaterial pass;
  // The pass tests depth but does not write it, as it lies on the surface the main draw has just
  // laid down.
  pass.m_Flags = kMaterialWrapU | kMaterialWrapV | kMaterialDepthTest;
  pass.SetBaseTexture(ctx.mesh->Texture(lightMap));
  const int32_t second = material->m_TextureIndex[3];
  // A usable fourth slot selects type 17 with two textures. Otherwise the type depends on whether
  // a projector is current, and the material's extra alpha is carried over.
  if (second != 255 && second < ctx.mesh->TextureCount()) {
    pass.m_ShadingType = 17;
    pass.SetSecondTexture(ctx.mesh->Texture(second));
  } else {
    pass.m_ShadingType = GetCurrentProjector() != nullptr ? 16 : 18;
    pass.m_ExtraAlpha = material->m_ExtraAlpha;
  }
  pass.Apply();
  IDirect3DDevice9* device = DrawDevice();
  if (device != nullptr && pass.m_BaseTexture != nullptr) device->SetTexture(0, pass.m_BaseTexture->m_Texture);
  // A light-map-only group is drawn once for each winding, so both of its sides show. The cull
  // mode is left at D3DCULL_CW for the second draw and afterwards.
  if ((material->m_SecondFlags & kSecondFlagLightMapOnly) != 0 && device != nullptr) {
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    DrawTriangles(info, baseVertex);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CW);
  }
  DrawTriangles(info, baseVertex);
  pass.ReleaseTextures();
}

namespace testing {
CGroupPathCounts& GroupPathCounts() { return g_Counts; }
}  // namespace testing

}  // namespace RZ
