/*
 * Translates a material's shading type into Direct3D 9 fixed-function state: what stages 0 and 1
 * sample, how they combine with the vertex colour and the texture factor, and how the result
 * blends into the target. ApplyShadingType is one switch whose cases are assembled from the small
 * stage helpers. Those write through the state caches, while textures and texture matrices go
 * straight to the draw device. A typical case sets stage 0, then stage 1, turns off the stage
 * after the last one in use, and ends with the blend pair and, where F is read, the factor colour.
 */
#include "engine/render/shading_types.h"

#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_projector.h"
#include "engine/render/texture_record.h"
#include "engine/render/water.h"

namespace RZ {
namespace {

// Short argument names for the recipes below. C is the result of the previous stage; at stage 0
// there is none, and Direct3D supplies the diffuse colour instead.
constexpr DWORD T = D3DTA_TEXTURE;
constexpr DWORD D = D3DTA_DIFFUSE;
constexpr DWORD C = D3DTA_CURRENT;
constexpr DWORD F = D3DTA_TFACTOR;

// The 2x and 4x forms multiply the product and saturate at 1: 0.5 x 0.75 gives 0.375, 0.75 with
// MOD2X and 1 with MOD4X.
constexpr D3DTEXTUREOP MOD = D3DTOP_MODULATE;
constexpr D3DTEXTUREOP MOD2X = D3DTOP_MODULATE2X;
constexpr D3DTEXTUREOP MOD4X = D3DTOP_MODULATE4X;

void Base(const CMaterial& m) { SetStageTexture(0, DeviceTextureOf(m.m_BaseTexture)); }
void Second(const CMaterial& m) { SetStageTexture(1, DeviceTextureOf(m.m_SecondTexture)); }
// The texture factor is one render state shared by all stages, so a type can feed only one
// constant, with its alpha in the top byte.
void Factor(D3DCOLOR c) { SetRenderStateCached(D3DRS_TEXTUREFACTOR, c); }

// Stage 0 with the base texture at coordinate set 0.
void BaseAtSet0(const CMaterial& m) {
  Base(m);
  StageTexCoord(0, 0);
}

// Reflection coordinates on stage 0 (types 16, 17 and 18).
void Reflection(const CMaterial& m) {
  Base(m);
  // The device generates these coordinates from the view-space position and normal, so the
  // vertices' own coordinate sets are not used on this stage.
  SetTextureStageStateCached(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEREFLECTIONVECTOR);
  // All three components of the reflection vector have to pass through the texture matrix; a
  // two-component count would drop the third.
  SetTextureStageStateCached(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT3);
  if (IDirect3DDevice9* device = DrawDevice()) {
    // With transforms enabled the stage uses whatever matrix was last set, so identity is loaded
    // to let the reflection vector through unchanged.
    D3DMATRIX identity{};
    identity._11 = identity._22 = identity._33 = identity._44 = 1.0f;
    device->SetTransform(D3DTS_TEXTURE0, &identity);
  }
}

// The light-map recipe: the second texture modulated 2x over the current colour at set 1.
void LightMapStage(const CMaterial& m) {
  Second(m);
  // With the 2x form a light-map value of 0.5 leaves the base colour as it is, lower values darken
  // and higher ones brighten. The alpha op of stage 1 is left to the caller, which must set it
  // because the colour op keeps the stage active.
  StageColor(1, MOD2X, T, C);
  // Clamping keeps filtering at the border from blending in texels of the opposite edge.
  StageSamplerAddress(1, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  StageTexCoord(1, 1);
  StageOff(2);
}

// Stage 1 with the second texture at a coordinate set: SEL(C) colour and the given alpha.
void SecondOver(const CMaterial& m, DWORD set, D3DTEXTUREOP alphaOp, DWORD a1, DWORD a2) {
  // Colour passes through untouched, so the second texture can affect only the alpha and acts as a
  // mask.
  Second(m);
  StageTexCoord(1, set);
  StageColorSelect(1, C);
  // SELECTARG1 reads a single argument, so a2 is ignored on this path and ARG2 is not written.
  if (alphaOp == D3DTOP_SELECTARG1) {
    StageAlphaSelect(1, a1);
  } else {
    StageAlpha(1, alphaOp, a1, a2);
  }
}

// Ordinary transparency: at alpha 0.25 the result is a quarter of the source plus three quarters
// of the target.
void Blended() { SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA); }

}  // namespace

void StageColor(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
  SetTextureStageStateCached(stage, D3DTSS_COLOROP, static_cast<DWORD>(op));
  SetTextureStageStateCached(stage, D3DTSS_COLORARG1, arg1);
  SetTextureStageStateCached(stage, D3DTSS_COLORARG2, arg2);
}

void StageAlpha(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2) {
  SetTextureStageStateCached(stage, D3DTSS_ALPHAOP, static_cast<DWORD>(op));
  SetTextureStageStateCached(stage, D3DTSS_ALPHAARG1, arg1);
  SetTextureStageStateCached(stage, D3DTSS_ALPHAARG2, arg2);
}

// ARG2 keeps its old value, which has no effect while the op is SELECTARG1; switching to a
// two-argument op must set it again.
void StageColorSelect(DWORD stage, DWORD arg1) {
  SetTextureStageStateCached(stage, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
  SetTextureStageStateCached(stage, D3DTSS_COLORARG1, arg1);
}

void StageAlphaSelect(DWORD stage, DWORD arg1) {
  SetTextureStageStateCached(stage, D3DTSS_ALPHAOP, D3DTOP_SELECTARG1);
  SetTextureStageStateCached(stage, D3DTSS_ALPHAARG1, arg1);
}

void StageColorOff(DWORD stage) { SetTextureStageStateCached(stage, D3DTSS_COLOROP, D3DTOP_DISABLE); }
void StageAlphaOff(DWORD stage) { SetTextureStageStateCached(stage, D3DTSS_ALPHAOP, D3DTOP_DISABLE); }

// Direct3D ends the cascade at the first stage whose colour op is DISABLE, so turning off one
// stage also silences those above it.
void StageOff(DWORD stage) {
  StageColorOff(stage);
  StageAlphaOff(stage);
}

// The transform flags are reset along with the index because a reflection or projector type may
// have left the stage with a COUNT2 or COUNT3 transform, which would distort plain vertex
// coordinates.
void StageTexCoord(DWORD stage, DWORD index) {
  SetTextureStageStateCached(stage, D3DTSS_TEXCOORDINDEX, index);
  SetTextureStageStateCached(stage, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_DISABLE);
}

void StageSamplerAddress(DWORD sampler, DWORD u, DWORD v) {
  SetSamplerStateCached(sampler, D3DSAMP_ADDRESSU, u);
  SetSamplerStateCached(sampler, D3DSAMP_ADDRESSV, v);
}

void SetStageTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  // Textures bypass the state caches, so each call reaches the device. Null unbinds the stage, and
  // without a draw device the call does nothing.
  if (IDirect3DDevice9* device = DrawDevice()) device->SetTexture(stage, texture);
}

void SetBlend(D3DBLEND source, D3DBLEND destination) {
  // The factors have no effect unless blending is enabled, so all three states are set together.
  SetRenderStateCached(D3DRS_ALPHABLENDENABLE, TRUE);
  SetRenderStateCached(D3DRS_SRCBLEND, static_cast<DWORD>(source));
  SetRenderStateCached(D3DRS_DESTBLEND, static_cast<DWORD>(destination));
}

void SetNoBlend() { SetRenderStateCached(D3DRS_ALPHABLENDENABLE, FALSE); }

void ApplyProjectorStage(CTextureProjector& projector) {
  SetStageTexture(1, DeviceTextureOf(projector.GetTexture()));
  StageColor(1, (projector.m_Flags & kProjectorModulate2x) != 0 ? MOD2X : MOD, T, C);
  StageSamplerAddress(1, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
  // The projector's matrix receives view-space positions, so it must map from camera space, not
  // world space, to texture coordinates. COUNT2 without the projected flag means there is no
  // divide by a further component.
  SetTextureStageStateCached(1, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
  SetTextureStageStateCached(1, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
  if (IDirect3DDevice9* device = DrawDevice()) {
    const CMatrix44& m = projector.GetMatrix();
    // The cast relies on CMatrix44 having the same layout as D3DMATRIX: sixteen consecutive floats
    // in the same order.
    device->SetTransform(D3DTS_TEXTURE1, reinterpret_cast<const D3DMATRIX*>(&m));
  }
  // The alpha op of stage 1 is not touched here. Each caller sets it afterwards: off, the current
  // alpha passed on, or the current alpha times the factor.
  StageOff(2);
}

void ApplyShadingType(const CMaterial& m) {
  // Projector and second layer both need stage 1, so in the cases that know both the projector
  // wins and the light map is not shown. Types that do not test this pointer ignore a current
  // projector.
  CTextureProjector* projector = GetCurrentProjector();
  const bool secondLayer = (m.m_Flags & kMaterialSecondLayer) != 0;
  switch (m.m_ShadingType) {
    case kShadingFactorColour:
      SetStageTexture(0, nullptr);
      // Untextured and opaque: a diffuse channel of 0.5 with a factor channel of 0.5 gives 0.25.
      StageColor(0, MOD, D, F);
      StageAlphaOff(0);
      StageColorOff(1);
      SetNoBlend();
      Factor(m.m_FactorColor);
      break;
    case kShadingDiffuse:
      SetStageTexture(0, nullptr);
      StageColorSelect(0, D);
      StageAlphaSelect(0, D);
      StageOff(1);
      Blended();
      break;
    case kShadingLightMapped:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      StageAlphaOff(0);
      if (projector != nullptr) {
        ApplyProjectorStage(*projector);
        StageAlphaOff(1);
      } else if (secondLayer) {
        LightMapStage(m);
        StageAlphaOff(1);
      } else {
        StageOff(1);
      }
      SetNoBlend();
      break;
    case kShadingPicture:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      // Opacity comes from the vertices alone; the alpha of the base texture is ignored.
      StageAlphaSelect(0, D);
      if (secondLayer) {
        LightMapStage(m);
        StageAlphaOff(1);
      } else {
        StageOff(1);
      }
      Blended();
      break;
    case kShadingTextureAlpha:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      StageAlphaSelect(0, T);
      if (projector != nullptr) {
        ApplyProjectorStage(*projector);
        // Stage 1 is active for colour here, so its alpha must be chosen explicitly; selecting C
        // carries the base texture's alpha on to the blend.
        StageAlphaSelect(1, C);
      } else if (secondLayer) {
        LightMapStage(m);
        StageAlphaSelect(1, C);
      } else {
        StageOff(1);
      }
      Blended();
      break;
    case kShadingSprite:
    case kShadingAdditive:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      // Vertex alpha fades the texture's own alpha: 0.5 x 0.5 gives 0.25. The two types differ
      // only in the blend below.
      StageAlpha(0, MOD, D, T);
      StageOff(1);
      if (m.m_ShadingType == kShadingSprite) {
        Blended();
      } else {
        // The target is kept whole and the source, scaled by its alpha, is added, so black or
        // fully transparent texels change nothing.
        SetBlend(D3DBLEND_SRCALPHA, D3DBLEND_ONE);
      }
      break;
    case kShadingMultiply:
    case kShadingMultiplyToo:
    case kShadingMultiply2x:
      BaseAtSet0(m);
      StageColorSelect(0, T);
      StageAlphaOff(0);
      StageOff(1);
      if (m.m_ShadingType == kShadingMultiply2x) {
        // Source and target are multiplied twice and summed, giving 2 x source x target: 0.5
        // leaves the target unchanged and 1 doubles it.
        SetBlend(D3DBLEND_DESTCOLOR, D3DBLEND_SRCCOLOR);
      } else {
        // The target is multiplied by the source colour, so white leaves it alone and black
        // blackens it.
        SetBlend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
      }
      break;
    case kShadingMaskedMultiply:
      BaseAtSet0(m);
      StageColorSelect(0, C);
      StageAlphaSelect(0, T);
      Second(m);
      StageTexCoord(1, 1);
      // The second texture replaces the colour of stage 0 entirely, so it alone multiplies the
      // target, while the base supplies the alpha that stage 1 passes on.
      StageColorSelect(1, T);
      StageAlphaSelect(1, C);
      StageOff(2);
      // Only the final factors are sent: the alpha-blend pair set before them never reached a draw.
      SetBlend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
      break;
    case kShadingMasked:
      BaseAtSet0(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, T);
      // The final alpha is the product of both textures: base 0.5 with mask 0.5 gives 0.25.
      SecondOver(m, 0, MOD, T, C);
      StageOff(2);
      Blended();
      break;
    case kShadingMaskedDiffuse:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      StageAlphaSelect(0, D);
      // C is the vertex alpha chosen on stage 0, so the result is mask times vertex alpha and the
      // base's alpha plays no part.
      SecondOver(m, 0, MOD, T, C);
      StageOff(2);
      Blended();
      break;
    case kShadingMaskedSet1:
      BaseAtSet0(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, T);
      // Stage 1 reads the vertex alpha directly instead of C, so the alpha selected on stage 0
      // does not reach the blend.
      SecondOver(m, 1, MOD, T, D);
      StageOff(2);
      Blended();
      break;
    case kShadingShadowReceiver: {
      StageColorSelect(0, T);
      StageAlphaOff(0);
      // For this type the alpha reference holds the number of stages in use. With 3 and a device
      // limit of 8, stages 1 and 2 multiply their textures in and stage 3 is turned off; at the
      // limit there is no further stage to turn off. No texture is bound here, so the stages use
      // those already set.
      const DWORD n = m.m_AlphaRef;
      const DWORD maxStages = MaxTextureBlendStages();
      for (DWORD s = 1; s < n && s < maxStages; ++s) StageColor(s, MOD, C, T);
      if (n < maxStages) StageOff(n);
      SetBlend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
      break;
    }
    case kShadingCameraSpace:
      Base(m);
      // Coordinates are the view-space position through the stage 0 texture matrix. That matrix is
      // not set here, so it must already hold the wanted mapping.
      SetTextureStageStateCached(0, D3DTSS_TEXCOORDINDEX, D3DTSS_TCI_CAMERASPACEPOSITION);
      SetTextureStageStateCached(0, D3DTSS_TEXTURETRANSFORMFLAGS, D3DTTFF_COUNT2);
      StageColorSelect(0, T);
      StageAlphaSelect(0, T);
      StageOff(1);
      Blended();
      break;
    case kShadingReflection:
      Reflection(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, T);
      if (projector != nullptr) {
        ApplyProjectorStage(*projector);
        StageAlphaSelect(1, C);
      } else {
        StageOff(1);
      }
      Blended();
      break;
    case kShadingMaskedReflection:
      Reflection(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, T);
      Second(m);
      // The mask can use vertex set 0 because stage 0 generates its own coordinates.
      StageTexCoord(1, 0);
      StageSamplerAddress(1, D3DTADDRESS_WRAP, D3DTADDRESS_WRAP);
      StageColorSelect(1, C);
      StageAlpha(1, MOD, T, C);
      StageOff(2);
      Blended();
      break;
    case kShadingFadedReflection:
      Reflection(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, T);
      StageColorSelect(1, C);
      // Stage 1 samples nothing; it exists only to multiply the alpha by the factor's alpha.
      StageAlpha(1, MOD, C, F);
      StageOff(2);
      Blended();
      // The extra alpha moves to the top byte over white: 128 becomes 0x80FFFFFF, about half
      // opacity. Only the alpha is read by this recipe.
      Factor((static_cast<D3DCOLOR>(m.m_ExtraAlpha) << 24) | 0x00FFFFFFu);
      break;
    case kShadingDiffuseMultiply:
      BaseAtSet0(m);
      // The vertex colour, not the texture, multiplies the target; the texture contributes only
      // alpha.
      StageColorSelect(0, D);
      StageAlphaSelect(0, T);
      StageOff(1);
      SetBlend(D3DBLEND_ZERO, D3DBLEND_SRCCOLOR);
      break;
    case kShadingDiffuseColourBlend:
      SetStageTexture(0, nullptr);
      StageTexCoord(0, 0);
      StageColorSelect(0, D);
      StageAlphaSelect(0, D);
      StageOff(1);
      // Each channel acts as its own opacity: source 0.5 over target 1 gives 0.25 + 0.5 = 0.75.
      SetBlend(D3DBLEND_SRCCOLOR, D3DBLEND_INVSRCCOLOR);
      break;
    case kShadingWater:
    case kShadingBumpWater:
      ApplyWaterStages(m);
      break;
    case kShadingFading:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      StageAlphaSelect(0, T);
      if (projector != nullptr) {
        ApplyProjectorStage(*projector);
        // Both branches end with texture alpha times factor alpha, so the fade is the same with or
        // without a projector. ApplyProjectorStage has already turned off stage 2.
        StageAlpha(1, MOD, C, F);
      } else {
        StageColorSelect(1, C);
        StageAlpha(1, MOD, C, F);
        StageOff(2);
      }
      Blended();
      Factor(m.m_SecondColor);
      break;
    case kShadingDepthOnly:
      BaseAtSet0(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, T);
      StageOff(1);
      // These factors keep the target colour exactly as it is, so a draw can affect depth without
      // showing.
      SetBlend(D3DBLEND_ZERO, D3DBLEND_ONE);
      break;
    case kShadingDiffuseTextureAlpha:
      BaseAtSet0(m);
      StageColorSelect(0, D);
      StageAlpha(0, MOD, T, D);
      StageOff(1);
      Blended();
      break;
    case kShadingStage1Mask:
      BaseAtSet0(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, T);
      // The stage 1 texture is not bound here; its alpha masks the base, so the right one must be
      // in place at the draw.
      StageTexCoord(1, 0);
      StageColorSelect(1, C);
      StageAlpha(1, MOD, C, T);
      StageOff(2);
      Blended();
      break;
    case kShadingModulated:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      StageAlpha(0, MOD, T, D);
      StageOff(1);
      Blended();
      break;
    case kShadingMaskedSet1Clamped:
      BaseAtSet0(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, T);
      // Unlike the unclamped variant, stage 1 reads C, so base and mask alpha are multiplied and
      // the vertex alpha is not used.
      SecondOver(m, 1, MOD, C, T);
      StageSamplerAddress(1, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
      StageOff(2);
      Blended();
      break;
    case kShadingTwoLayer:
      BaseAtSet0(m);
      StageColorSelect(0, T);
      // The vertex alpha enters here and the second texture's alpha on stage 1: three values of
      // 0.5 give 0.125. The vertex colour is not used.
      StageAlpha(0, MOD, D, T);
      Second(m);
      StageTexCoord(1, 1);
      StageColor(1, MOD, C, T);
      StageAlpha(1, MOD, C, T);
      StageOff(2);
      Blended();
      break;
    case kShadingDiffuseOpaque:
      StageTexCoord(0, 0);
      StageColorSelect(0, D);
      StageAlphaSelect(0, D);
      StageOff(1);
      // Blending stays enabled, but these factors simply replace the target.
      SetBlend(D3DBLEND_ONE, D3DBLEND_ZERO);
      break;
    case kShadingMaskedDiffuseAlpha:
      BaseAtSet0(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, D);
      SecondOver(m, 0, MOD, T, C);
      StageOff(2);
      Blended();
      break;
    case kShadingText:
      BaseAtSet0(m);
      // The colour is the constant factor alone, so the texture shapes the glyphs only through its
      // alpha.
      SetTextureStageStateCached(0, D3DTSS_COLOROP, D3DTOP_SELECTARG2);
      SetTextureStageStateCached(0, D3DTSS_COLORARG2, F);
      StageAlpha(0, MOD, F, T);
      StageOff(1);
      Blended();
      Factor(m.m_FactorColor);
      break;
    case kShadingFactorAlpha:
      BaseAtSet0(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, F);
      StageOff(1);
      Blended();
      Factor(m.m_FactorColor);
      break;
    case kShadingRefraction:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      StageAlpha(0, MOD, D, T);
      // Stage 1 is left without a texture but fully set up, so one bound after this call supplies
      // alpha while the colour passes through.
      SetStageTexture(1, nullptr);
      StageTexCoord(1, 1);
      StageColorSelect(1, C);
      StageAlpha(1, MOD, C, T);
      StageSamplerAddress(1, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
      StageOff(2);
      Blended();
      break;
    case kShadingThumbnail:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      StageAlphaSelect(0, D);
      SecondOver(m, 0, MOD, C, T);
      // Each axis clamps unless its own wrap flag is set, so a picture may repeat in one direction
      // only.
      StageSamplerAddress(1, (m.m_Flags & kMaterialWrapU) != 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP,
                          (m.m_Flags & kMaterialWrapV) != 0 ? D3DTADDRESS_WRAP : D3DTADDRESS_CLAMP);
      StageOff(2);
      Blended();
      break;
    case kShadingDetail:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      StageAlphaOff(0);
      Second(m);
      StageTexCoord(1, 1);
      // Plain modulation can only darken the base or leave it alone, unlike the 2x light-map
      // stage.
      StageColor(1, MOD, T, C);
      StageSamplerAddress(1, D3DTADDRESS_CLAMP, D3DTADDRESS_CLAMP);
      StageOff(2);
      SetNoBlend();
      break;
    case kShadingMaskedSet1Alpha:
      BaseAtSet0(m);
      StageColorSelect(0, T);
      StageAlphaSelect(0, T);
      // The second texture's alpha replaces the base's; the trailing 0 is never written.
      SecondOver(m, 1, D3DTOP_SELECTARG1, T, 0);
      StageOff(2);
      Blended();
      break;
    case kShadingKeyFill:
      BaseAtSet0(m);
      StageColor(0, MOD, T, D);
      StageAlphaSelect(0, T);
      SecondOver(m, 1, MOD, T, C);
      StageOff(2);
      Blended();
      break;
    case kShadingBright:
      BaseAtSet0(m);
      // A vertex colour of 0.25 shows the texture at its own brightness and a vertex alpha of 0.5
      // keeps its own alpha; higher values boost both until they saturate.
      StageColor(0, MOD4X, T, D);
      StageAlpha(0, MOD2X, D, T);
      StageOff(1);
      Blended();
      // Set explicitly because kShadingScreenSubtract leaves a subtracting blend op behind.
      SetRenderStateCached(D3DRS_BLENDOP, D3DBLENDOP_ADD);
      break;
    case kShadingAdd2x:
      BaseAtSet0(m);
      StageColor(0, MOD2X, T, D);
      StageAlphaOff(0);
      StageOff(1);
      SetBlend(D3DBLEND_ONE, D3DBLEND_ONE);
      SetRenderStateCached(D3DRS_BLENDOP, D3DBLENDOP_ADD);
      break;
    case kShadingScreen:
    case kShadingScreenSubtract:
      BaseAtSet0(m);
      StageColor(0, MOD4X, T, D);
      StageAlphaOff(0);
      StageOff(1);
      SetBlend(D3DBLEND_ONE, D3DBLEND_INVSRCCOLOR);
      // Adding gives s + d(1 - s): 0.5 over 0.5 is 0.75. Reverse subtraction gives d(1 - s) - s:
      // 0.2 over 0.5 is 0.2, and negative results clamp to 0. The blend op persists, so it must be
      // back at ADD before a type that does not name it draws.
      SetRenderStateCached(D3DRS_BLENDOP, m.m_ShadingType == kShadingScreen ? D3DBLENDOP_ADD : D3DBLENDOP_REVSUBTRACT);
      break;
    default:  // kShadingCommon2, 23, 24, 40 and anything above 46: the common states only
      break;
  }
}

}  // namespace RZ
