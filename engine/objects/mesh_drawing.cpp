/*
 * Draws mesh records sub-object by sub-object, using a file-wide pointer to the state of the
 * object being drawn. DrawMeshRecord chooses the passes, DrawSubMesh decides visibility and
 * placement, and each group then goes to DrawMeshPart with a small context. The camera's world
 * matrix must be set beforehand; a sub-object with its own placement replaces it and puts it back.
 * The noise overlay runs the same passes again under a temporary state and a locked material. The
 * shadow-receiver pass skips that route and issues its draw calls directly, sharing only the
 * visibility test.
 */
#include "engine/objects/mesh_drawing.h"

#include "engine/foundation/random.h"
#include "engine/objects/group_paths.h"
#include "engine/objects/mesh_draw_state.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/outline_normals.h"
#include "engine/render/camera.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shading_types.h"
#include "engine/render/texture_record.h"

namespace RZ {
namespace {

// Borrowed, not owned. The overlay points it at a local copy for a while and must restore it
// before returning.
const CMeshDrawState* g_State = nullptr;
LinkedPlacementHook g_Placement = nullptr;
void* g_PlacementContext = nullptr;
// Null makes the overlay use the engine's own noise texture.
CTextureRecord* g_Noise = nullptr;
// 0 switches the overlay off; other values become the alpha of its colour.
uint8_t g_NoiseAlpha = 255;

void DrawSubMeshes(CMeshRecord& mesh, bool mirrored, bool outline) {
  for (size_t i = 0; i < mesh.m_SubMeshes.size(); ++i) {
    // Reflection-only sub-objects are left out here, while the mirrored loop in DrawPasses draws
    // them.
    if ((mesh.m_SubMeshes[i].m_Flags & kSubMeshReflectionOnly) != 0) continue;
    DrawSubMesh(mesh, static_cast<int32_t>(i), mirrored, outline);
  }
}

void DrawPasses(CMeshRecord& mesh) {
  if ((mesh.m_Flags & kMeshReflecting) != 0) {
    // The mirrored view is switched off again before the normal pass, which would otherwise be
    // drawn mirrored too.
    SetMirrorView(true);
    for (size_t i = 0; i < mesh.m_SubMeshes.size(); ++i) DrawSubMesh(mesh, static_cast<int32_t>(i), true, false);
    SetMirrorView(false);
  }
  DrawSubMeshes(mesh, false, false);
}

}  // namespace

void SetMeshDrawState(const CMeshDrawState* state) { g_State = state; }
const CMeshDrawState* GetMeshDrawState() { return g_State; }

void SetLinkedPlacementHook(LinkedPlacementHook hook, void* context) {
  g_Placement = hook;
  g_PlacementContext = context;
}

void SetNoiseTexture(CTextureRecord* texture) { g_Noise = texture; }
void SetNoiseOverlayAlpha(uint8_t alpha) { g_NoiseAlpha = alpha; }
uint8_t GetNoiseOverlayAlpha() { return g_NoiseAlpha; }

bool IsSubMeshShown(const CSubMesh& sub, uint32_t hideMask, bool mirrored) {
  if ((sub.m_Flags & kSubMeshMirroredOnly) != 0 && !mirrored) return false;
  return sub.IsShownWith(hideMask);
}

// The first matching flag wins, both rear wheels share one point, and no wheel flag gives the
// origin.
CVector3 WheelReferencePoint(uint32_t flags) {
  if ((flags & kSubMeshFrontLeftWheel) != 0) return {0.8640390f, -2.0634129f, 0.4042010f};
  if ((flags & kSubMeshFrontRightWheel) != 0) return {-0.8611340f, -2.0634129f, 0.4042010f};
  if ((flags & kSubMeshRearWheels) != 0) return {0.001452f, 1.4259790f, 0.4042010f};
  return {0.0f, 0.0f, 0.0f};
}

// Products apply the left matrix first: W goes to object space, is shifted there, and returns to
// the world. Only the translation changes. A front-left pivot at height 0.5 raises the wheel by
// 0.5 - 0.404201 = 0.095799 along the object's own axis; a pivot equal to the reference point
// leaves W as it was.
CMatrix43 PlaceWheel(const CMatrix43& w, const CMatrix43& objectWorld, const CMatrix43& objectInverse,
                     const CVector3& pivotTranslation, uint32_t flags) {
  CMatrix43 local = CMatrix43::Product(w, objectInverse);
  local.SetTranslation(local.Translation() + pivotTranslation - WheelReferencePoint(flags));
  return CMatrix43::Product(local, objectWorld);
}

void DrawSubMesh(CMeshRecord& mesh, int32_t index, bool mirrored, bool outline) {
  if (index < 0 || static_cast<size_t>(index) >= mesh.m_SubMeshes.size()) return;
  CSubMesh& sub = mesh.m_SubMeshes[static_cast<size_t>(index)];
  const CMeshDrawState* state = g_State;
  // Without a state the hide mask is 0.
  if (!IsSubMeshShown(sub, state != nullptr ? state->hideMask : 0, mirrored)) return;
  CCamera& camera = GetCamera();
  const CMatrix43 saved = camera.m_World;
  bool placed = false;
  CMatrix43 w;
  // The hook is asked first, and only for linked sub-objects with a state. The overrides below are
  // tried when it declines.
  if (g_Placement != nullptr && (sub.m_Flags & kSubMeshLinked) != 0 && state != nullptr) {
    placed = g_Placement(mesh, index, w, g_PlacementContext);
  }
  if (!placed && state != nullptr && state->overrides != nullptr && index < state->overrideCount &&
      state->overrideFlags != nullptr && state->overrideFlags[index] != 255) {
    // Flag 1 uses the object's world matrix alone, and other values apply the override before it;
    // 255 was ruled out above, leaving the camera's matrix in place.
    w = state->overrideFlags[index] == 1 ? state->world : CMatrix43::Product(state->overrides[index], state->world);
    placed = true;
  }
  if (placed) camera.SetWorldMatrix(w, true);
  CGroupDrawContext ctx;
  ctx.mesh = &mesh;
  ctx.subMesh = &sub;
  ctx.state = state;
  ctx.outline = outline;
  for (CMeshPart& part : sub.m_Groups) DrawMeshPart(part, ctx);
  // Restored so that the next sub-object starts from the object's placement and not from this
  // one's.
  if (placed) camera.SetWorldMatrix(saved, true);
}

void DrawMeshRecord(CMeshRecord* mesh) {
  if (mesh == nullptr || !mesh->IsReady()) return;
  // The outline pass stands alone: it returns before the mirrored, normal and overlay passes.
  if ((mesh->m_Flags & kMeshOutlinePass) != 0) {
    if ((mesh->m_Flags & kMeshOutlineNormals) == 0) BuildOutlineNormals(*mesh);
    DrawSubMeshes(*mesh, false, true);
    return;
  }
  DrawPasses(*mesh);
  // The first group must exist because its flags are borrowed below.
  if ((mesh->m_Flags & kMeshNoiseOverlay) == 0 || g_NoiseAlpha == 0 || mesh->m_SubMeshes.empty() ||
      mesh->m_SubMeshes[0].m_Groups.empty()) {
    return;
  }
  // The noise overlay: the whole mesh again with one held material of type 36 and a random phase.
  CMaterial noise;
  noise.m_ShadingType = 36;
  // The alpha goes in the top byte over white: 128 gives 0x80FFFFFF.
  noise.m_FactorColor = (static_cast<D3DCOLOR>(g_NoiseAlpha) << 24) | 0x00FFFFFFu;
  noise.m_Flags = static_cast<uint8_t>((noise.m_Flags & ~kMaterialLighting) | kMaterialWrapU | kMaterialWrapV);
  noise.SetBaseTexture(g_Noise != nullptr ? g_Noise : EngineNoiseTexture());
  // A copy, so that the random phase does not alter the caller's state. With no current state it
  // starts from the defaults.
  CMeshDrawState overlay = g_State != nullptr ? *g_State : CMeshDrawState{};
  overlay.phase[0] = RandomFloat(0.0f, 1.0f);
  overlay.phase[1] = RandomFloat(0.0f, 1.0f);
  const CMeshDrawState* previous = g_State;
  g_State = &overlay;
  noise.Apply();
  // Locked after Apply, because the noise material is the one to be held while the groups draw.
  SetMaterialLock(true);
  CMeshPart& first = mesh->m_SubMeshes[0].m_Groups[0];
  const uint32_t savedFlags = first.m_Flags;
  first.m_Flags |= kPartBackdropBody;
  // Lowered during the repeat, so group drawing, which receives the mesh through its context, sees
  // it without the overlay flag.
  mesh->m_Flags &= ~kMeshNoiseOverlay;
  DrawPasses(*mesh);
  mesh->m_Flags |= kMeshNoiseOverlay;
  first.m_Flags = savedFlags;
  SetMaterialLock(false);
  g_State = previous;
  noise.ReleaseTextures();
}

void DrawMeshShadowReceiverPass(CMeshRecord* mesh, const CReceiverShadow* shadows, int32_t count) {
  if (mesh == nullptr || shadows == nullptr || count <= 0 || (mesh->m_Flags & kMeshShadowReceiver) == 0 ||
      !mesh->IsReady()) {
    return;
  }
  IDirect3DDevice9* device = DrawDevice();
  if (device == nullptr) return;
  const int32_t stages = static_cast<int32_t>(MaxTextureBlendStages());
  // Kept between 1 and 8 stages. With 4 stages, 10 shadows are drawn in batches of 4, 4 and 2.
  const int32_t batch = stages < 1 ? 1 : (stages > 8 ? 8 : stages);
  const uint32_t hideMask = g_State != nullptr ? g_State->hideMask : 0;
  for (int32_t start = 0; start < count; start += batch) {
    const int32_t n = count - start < batch ? count - start : batch;
    CMaterial receiver;
    receiver.m_ShadingType = 14;
    // This field carries the number of shadows in the batch.
    receiver.m_AlphaRef = static_cast<uint8_t>(n);
    // Assigned and not or-ed, so every other flag, lighting and depth writing among them, is off.
    receiver.m_Flags = kMaterialDepthTest;
    receiver.Apply();
    for (int32_t i = 0; i < n; ++i) {
      const CReceiverShadow& s = shadows[start + i];
      const DWORD stage = static_cast<DWORD>(i);
      SetStageTexture(stage, s.texture != nullptr ? s.texture->m_Texture : nullptr);
      // The coordinates start as camera-space positions, so each texture matrix must map from
      // camera space.
      SetTextureStageStateCached(stage, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION | stage);
      SetTextureStageStateCached(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      SetSamplerStateCached(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
      SetSamplerStateCached(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
      // Set on the device directly. It is not undone below, since disabling the stage's transform
      // is enough to leave it unused.
      device->SetTransform(static_cast<D3DTRANSFORMSTATETYPE>(D3DTS_TEXTURE0 + i),
                           reinterpret_cast<const D3DMATRIX*>(s.textureMatrix));
    }
    bool ok = true;
    for (CSubMesh& sub : mesh->m_SubMeshes) {
      if (!ok || !IsSubMeshShown(sub, hideMask, false)) continue;
      for (CMeshPart& part : sub.m_Groups) {
        if ((part.m_Flags & kPartShadowReceiver) == 0) continue;
        if (!part.m_Triangles || !part.m_VertexList || !part.m_Triangles->MakeCurrent() ||
            !part.m_VertexList->MakeCurrent(false, -1)) {
          // A list that cannot be made current ends the drawing, but the stages are still reset
          // before the return.
          ok = false;
          break;
        }
        // Indices count from the list's own first vertex, so the base vertex and start index
        // locate both lists in their buffers.
        device->DrawIndexedPrimitive(
            D3DPT_TRIANGLELIST, part.m_VertexList->BaseVertex(), 0, static_cast<UINT>(part.m_VertexList->VertexCount()),
            static_cast<UINT>(part.m_Triangles->StartIndex()), static_cast<UINT>(part.TriangleCount()));
      }
    }
    // The stages go back to their own coordinates for the materials after.
    for (int32_t i = 0; i < n; ++i) {
      const DWORD stage = static_cast<DWORD>(i);
      SetTextureStageStateCached(stage, D3DTSS_TEXCOORDINDEX, stage);
      SetTextureStageStateCached(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
      SetStageTexture(stage, nullptr);
    }
    if (!ok) return;
  }
}

}  // namespace RZ
