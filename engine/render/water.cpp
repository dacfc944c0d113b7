/*
 * Keeps a single global water record, animates it from frame time and camera, and turns it into
 * Direct3D texture stages. AnimateWater writes the bump matrix, texture matrices and factor
 * colour; ApplyWaterStages only reads them, so a draw shows the latest animation step.
 * MakeWaterMaterial needs no record: it prepares the material whose shading type and base texture
 * the stages later use. The phase lives outside the record and survives its replacement.
 */
#include "engine/render/water.h"

#include <bit>
#include <cmath>
#include <new>

#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/material.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shading_types.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"

namespace RZ {
namespace {

CWaterRecord* g_Water = nullptr;
float g_Phase = 0.0f;
CTextureRecord* g_Slots[4] = {};  // water bump, default texture, set and film thumbnail masks

// (scale on all axes, translation (t, t, 0)) made 4x4, pre-multiplied by the inverse view.
CMatrix44 FollowCamera(float scale, float t) {
  CMatrix44 m;
  m.m[0][0] = m.m[1][1] = m.m[2][2] = scale;
  m.m[3][0] = t;
  m.m[3][1] = t;
  // Stage coordinates start as camera-space positions. The inverse view takes them back to world
  // space first, so scale and shift act on world x and y and the pattern doesn't slide with the
  // camera.
  m.PreMultiply(GetCamera().m_InverseView);
  return m;
}

void SendTransform(D3DTRANSFORMSTATETYPE state, const CMatrix44& m) {
  if (IDirect3DDevice9* device = DrawDevice()) device->SetTransform(state, reinterpret_cast<const D3DMATRIX*>(&m));
}

}  // namespace

CTextureRecord*& WaterBumpTextureSlot() { return g_Slots[0]; }

void CreateWaterRecord() {
  delete g_Water;
  // A failed allocation leaves null, which AnimateWater and ApplyWaterStages treat as no water.
  g_Water = new (std::nothrow) CWaterRecord;
}

CWaterRecord* GetWaterRecord() { return g_Water; }
float GetWaterPhase() { return g_Phase; }

void ReleaseWaterResources() {
  for (CTextureRecord*& slot : g_Slots) {
    ReleaseTexture(slot);
    slot = nullptr;
  }
  delete g_Water;
  g_Water = nullptr;
  const float w = static_cast<float>(EngineScreenWidth());
  const float h = static_cast<float>(EngineScreenHeight());
  SetRefractionScreenMapping(0.0f, 0.0f, w != 0.0f ? 1.0f / w : 0.0f, h != 0.0f ? 1.0f / h : 0.0f);
}

void AnimateWater() {
  CWaterRecord* w = g_Water;
  if (w == nullptr) return;
  const float dt = static_cast<float>(FrameDtMs());
  // 0.004 radians per millisecond makes a full turn in about 1.57 seconds.
  g_Phase += dt * 0.004f;
  if (g_Phase > 1000.0f) g_Phase = 0.0f;
  const float c = 0.25f * std::cos(g_Phase);
  const float s = 0.25f * std::sin(g_Phase);
  w->m_Bump[0][0] = c;
  w->m_Bump[0][1] = -s;
  w->m_Bump[1][0] = s;
  w->m_Bump[1][1] = c;
  // The matrices take the offsets as they stand before this frame's step. Scale 0.2 repeats the
  // texture every 5 world units, 0.02 every 50.
  w->m_A = FollowCamera(0.2f, w->m_UOffset);
  w->m_B = FollowCamera(0.02f, w->m_VOffset);
  w->m_C = FollowCamera(0.2f, 0.0f);
  w->m_D = FollowCamera(0.02f, 0.0f);
  w->m_UOffset += dt * 0.00009f;
  if (w->m_UOffset > 1.0f) w->m_UOffset = 0.0f;
  w->m_VOffset += dt * (1.0f / 150000.0f);
  // Past 1 the offset flips to about -1, so later sweeps take 300 seconds instead of 150. The jump
  // is about two whole repeats, which wrap addressing on stage 1 hides.
  if (w->m_VOffset > 1.0f) w->m_VOffset = -w->m_VOffset;
  // For a unit forward vector alpha runs from 150 looking straight down to 230 looking level, so
  // it fits the top byte: z = 0.5 gives 190, or 0xBE000000.
  const float alpha = (1.0f - std::fabs(GetCamera().m_Forward.z)) * 80.0f + 150.0f;
  w->m_FactorColor = static_cast<D3DCOLOR>(static_cast<int32_t>(alpha)) << 24;
}

void MakeWaterMaterial(CMaterial& material) {
  if ((TextureFormatBits() & kTextureFormatV8U8) != 0) {
    // Only the depth-test flag survives from the old flags; the others are cleared before
    // two-sided and wrapping are set.
    material.m_Flags = static_cast<uint8_t>((material.m_Flags & kMaterialDepthTest) | kMaterialTwoSided |
                                            kMaterialWrapU | kMaterialWrapV);
    material.m_SecondFlags &= ~static_cast<uint32_t>(kMaterialWaterBit1);
    material.m_ShadingType = kShadingBumpWater;
    material.m_FactorColor = 0xFFFFFFFFu;
    material.m_TextureIndex[1] = 255;
    material.m_TextureIndex[3] = 255;
    material.m_AlphaRef = 255;
    return;
  }
  material.m_ShadingType = kShadingSprite;
  CTextureRecord* texture = GetTexture("eau.dds", kTextureFormatFile);
  material.SetBaseTexture(texture);
  ReleaseTexture(texture);
}

void ApplyWaterStages(const CMaterial& m) {
  CWaterRecord* w = g_Water;
  if (w == nullptr) return;
  constexpr DWORD T = D3DTA_TEXTURE, C = D3DTA_CURRENT, F = D3DTA_TFACTOR;
  SetStageTexture(0, DeviceTextureOf(g_Slots[0]));
  SetStageTexture(1, DeviceTextureOf(m.m_BaseTexture));
  // The base texture is bound twice: stage 1 reads its colour at perturbed world coordinates,
  // stage 2 its alpha at the mesh's own coordinates.
  SetStageTexture(2, DeviceTextureOf(m.m_BaseTexture));
  StageSamplerAddress(1, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);

  // Direct3D expects the float's bit pattern in the DWORD; a numeric conversion would turn 0.25
  // into 0.
  SetTextureStageStateCached(0, D3DTSS_BUMPENVMAT00, std::bit_cast<DWORD>(w->m_Bump[0][0]));
  SetTextureStageStateCached(0, D3DTSS_BUMPENVMAT01, std::bit_cast<DWORD>(w->m_Bump[0][1]));
  SetTextureStageStateCached(0, D3DTSS_BUMPENVMAT10, std::bit_cast<DWORD>(w->m_Bump[1][0]));
  SetTextureStageStateCached(0, D3DTSS_BUMPENVMAT11, std::bit_cast<DWORD>(w->m_Bump[1][1]));
  StageColor(0, D3DTOP_BUMPENVMAP, T, C);
  StageAlphaSelect(0, C);
  SetTextureStageStateCached(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  SetTextureStageStateCached(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);

  StageColorSelect(1, T);
  StageAlphaSelect(1, C);
  SetTextureStageStateCached(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  SetTextureStageStateCached(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);

  StageColorSelect(2, C);
  StageAlphaSelect(2, T);
  StageTexCoord(2, 0);

  // Type kShadingWater scales the alpha by the view-dependent factor; the other type keeps the
  // alpha and multiplies the colour by a second texture on coordinate set 1.
  if (m.m_ShadingType == kShadingWater) {
    SetRenderStateCached(D3DRS_TEXTUREFACTOR, w->m_FactorColor);
    StageColorSelect(3, C);
    StageAlpha(3, D3DTOP_MODULATE, C, F);
  } else {
    SetStageTexture(3, DeviceTextureOf(m.m_SecondTexture));
    StageColor(3, D3DTOP_MODULATE, T, C);
    StageAlphaSelect(3, C);
    StageTexCoord(3, 1);
  }
  StageOff(4);
  const bool still = (m.m_SecondFlags & kMaterialStillWater) != 0;
  SendTransform(D3DTS_TEXTURE0, still ? w->m_C : w->m_A);
  SendTransform(D3DTS_TEXTURE1, still ? w->m_D : w->m_B);
  SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
}

}  // namespace RZ
