/*
 * Turns a material's flags and shading type into cached device states, manages its texture
 * references, and scrolls animated materials once per tick. Apply sets the states common to the
 * types first and leaves the rest to ApplyShadingType. The setters and SwapThirdTexture can change
 * the shading type too, so a texture change may select another recipe at the next Apply. A
 * separate list of meshes feeds AnimateMaterials, which reaches their materials through the object
 * services.
 */
#include "engine/render/material.h"

#include <cmath>
#include <vector>

#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/object_services.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shading_types.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"

namespace RZ {
namespace {

bool g_Locked = false;
std::vector<CMeshRecord*> g_AnimatedMeshes;

constexpr float kTwoPi = 6.2831855f;

// x minus its whole part, plus 1 when negative.
float WrapUnit(float x) {
  // The whole part is cut towards zero, so 2.25 gives 0.25, while -1.25 gives -0.25 and then 0.75.
  x -= std::trunc(x);
  if (x < 0.0f) x += 1.0f;
  return x;
}

float WrapTwoPi(float x) {
  x = std::fmod(x, kTwoPi);
  if (x < 0.0f) x += kTwoPi;
  return x;
}

}  // namespace

void SetMaterialLock(bool locked) { g_Locked = locked; }
bool IsMaterialLocked() { return g_Locked; }

void CMaterial::Apply() {
  if (g_Locked) return;
  SetRenderStateCached(D3DRS_LIGHTING, (m_Flags & kMaterialLighting) != 0 ? TRUE : FALSE);
  SetRenderStateCached(D3DRS_CULLMODE, (m_Flags & kMaterialTwoSided) != 0 ? static_cast<DWORD>(D3DCULL_NONE)
                                                                          : static_cast<DWORD>(DefaultCullMode()));
  if ((m_Flags & kMaterialAlphaTest) != 0) {
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, TRUE);
    SetRenderStateCached(D3DRS_ALPHAREF, m_AlphaRef);
  } else {
    SetRenderStateCached(D3DRS_ALPHATESTENABLE, FALSE);
  }
  StageSamplerAddress(0, (m_Flags & kMaterialWrapU) != 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP,
                      (m_Flags & kMaterialWrapV) != 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
  // Without a depth test the function is ALWAYS rather than depth being switched off, so the
  // material can still write depth.
  DWORD zfunc = D3DCMP_ALWAYS;
  if ((m_Flags & kMaterialDepthTest) != 0)
    zfunc = (m_SecondFlags & kMaterialDepthGreater) != 0 ? D3DCMP_GREATER : D3DCMP_LESSEQUAL;
  SetRenderStateCached(D3DRS_ZFUNC, zfunc);
  SetRenderStateCached(D3DRS_ZWRITEENABLE, (m_Flags & kMaterialZWrite) != 0 ? TRUE : FALSE);
  // Types from kShadingBright up skip this reset, so the blend operation is left to their recipe.
  if (m_ShadingType < kShadingBright) SetRenderStateCached(D3DRS_BLENDOP, D3DBLENDOP_ADD);
  // Runs last, so whatever the recipe sets wins over the common states above.
  ApplyShadingType(*this);
}

void CMaterial::SetBaseTexture(CTextureRecord* texture) {
  if (texture != nullptr) ++texture->m_RefCount;
  ReleaseTexture(m_BaseTexture);
  m_BaseTexture = texture;
  if (texture != nullptr && (texture->m_Flags & (kTextureSetThumbnail | kTextureFilmThumbnail)) != 0) {
    // Type 38 stays when an ordinary texture is set later; a caller that wants another type must
    // set it.
    m_ShadingType = kShadingThumbnail;
    // The matching thumbnail mask slot is empty, so the second texture goes.
    SetSecondTexture(nullptr);
  }
}

void CMaterial::SetSecondTexture(CTextureRecord* texture) {
  if (texture != nullptr) ++texture->m_RefCount;
  ReleaseTexture(m_SecondTexture);
  m_SecondTexture = texture;
}

// The two pointers only trade places, so no reference count changes. Swapping type 3 with remember
// gives 26 and stores 3; swapping back without remember restores 3. Without an earlier remembered
// swap, the type becomes the initial 0.
void CMaterial::SwapThirdTexture(bool remember) {
  if (m_ThirdTexture == nullptr) return;
  CTextureRecord* base = m_BaseTexture;
  m_BaseTexture = m_ThirdTexture;
  m_ThirdTexture = base;
  if (remember) {
    m_RememberedType = m_ShadingType;
    if (m_ShadingType == kShadingLightMapped || m_ShadingType == kShadingTextureAlpha) {
      m_ShadingType = kShadingFading;
    } else if (m_ShadingType == kShadingFading) {
      m_ShadingType = kShadingTextureAlpha;
    }
  } else {
    m_ShadingType = m_RememberedType;
  }
}

void CMaterial::ReleaseTextures() {
  ReleaseTexture(m_BaseTexture);
  ReleaseTexture(m_SecondTexture);
  ReleaseTexture(m_ThirdTexture);
  // Cleared so that a later setter or a second call does not release the same references again.
  m_BaseTexture = m_SecondTexture = m_ThirdTexture = nullptr;
}

bool PrepareQuadMaterial(CMaterial* material) {
  if (material == nullptr) return true;
  // The flags change even when the result is false, and every other user of this material sees the
  // change.
  material->m_Flags = static_cast<uint8_t>((material->m_Flags | kMaterialTwoSided) & ~kMaterialLighting);
  return material->m_BaseTexture == nullptr || material->m_BaseTexture->IsReady();
}

void AnimateTextureScroll(const CMaterial& material, float dtMs, float& uOffset, float& vOffset, float& rotation) {
  // Speed 128 over 20 ms moves the offset by 128 x 20 / 256000 = 0.01, a full pass in 2 seconds;
  // the same speed turns the rotation by 0.08 radians.
  uOffset = WrapUnit(uOffset + static_cast<float>(material.m_USpeed) * dtMs * (1.0f / 256000.0f));
  vOffset = WrapUnit(vOffset + static_cast<float>(material.m_VSpeed) * dtMs * (1.0f / 256000.0f));
  rotation = WrapTwoPi(rotation + static_cast<float>(material.m_RotationSpeed) * dtMs * 0.00003125f);
}

void AddAnimatedMaterialMesh(CMeshRecord* mesh) {
  // Duplicates are not filtered: a mesh added twice is scrolled twice per tick.
  if (mesh != nullptr) g_AnimatedMeshes.push_back(mesh);
}
int32_t AnimatedMaterialMeshCount() { return static_cast<int32_t>(g_AnimatedMeshes.size()); }
void ClearAnimatedMaterialMeshes() { g_AnimatedMeshes.clear(); }

void ReleaseAnimatedMaterialMeshes() {
  std::vector<CMeshRecord*> meshes;
  // The shared list is emptied before the first release, so it never holds a mesh that has already
  // been released.
  meshes.swap(g_AnimatedMeshes);
  IObjectServices& objects = ObjectServices();
  for (CMeshRecord* mesh : meshes) objects.ReleaseMesh(mesh);
}

void AnimateMaterials() {
  const float dt = static_cast<float>(FrameDtMs());
  IObjectServices& objects = ObjectServices();
  // Walks from the back, so erasing entry i moves only entries already visited and none is
  // skipped.
  for (size_t i = g_AnimatedMeshes.size(); i-- > 0;) {
    CMeshRecord* mesh = g_AnimatedMeshes[i];
    // A count of 1 means the list's own reference is the last one, so nobody else still uses the
    // mesh.
    if (objects.MeshReferenceCount(*mesh) == 1) {
      g_AnimatedMeshes.erase(g_AnimatedMeshes.begin() + static_cast<std::ptrdiff_t>(i));
      objects.ReleaseMesh(mesh);
      continue;
    }
    objects.ScrollMeshMaterials(*mesh, dt);
  }
}

}  // namespace RZ
