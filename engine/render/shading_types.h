// The texture-stage, blending and type-specific states of each of the 47 shading types, set
// through the render-state caches after the common states of RZ::CMaterial::Apply. A state a
// type does not name keeps whatever value it had.
#pragma once

#include "platform/d3d9/d3d9.h"

namespace RZ {

class CMaterial;
class CTextureProjector;

// The type's own states (types 2, 23, 24, 40 and values above 46 have none).
void ApplyShadingType(const CMaterial& material);

// The stage-1 recipe of a current texture projector: its texture modulated (2x with its flag
// bit 0) over the current colour at camera-space positions through its matrix; stage 2 off.
void ApplyProjectorStage(CTextureProjector& projector);

// Helpers of the stage notation (also used by the water stages): MOD(a, b) and its 2x / 4x
// forms, SEL(a) = SELECTARG1 with ARG1 a, SEL2(b) = SELECTARG2 with ARG2 b, off = DISABLE.
void StageColor(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2);
void StageAlpha(DWORD stage, D3DTEXTUREOP op, DWORD arg1, DWORD arg2);
void StageColorSelect(DWORD stage, DWORD arg1);
void StageAlphaSelect(DWORD stage, DWORD arg1);
void StageColorOff(DWORD stage);
void StageAlphaOff(DWORD stage);
// Colour and alpha op off.
void StageOff(DWORD stage);
// Coordinate set index with no texture transform.
void StageTexCoord(DWORD stage, DWORD index);
void StageSamplerAddress(DWORD sampler, DWORD u, DWORD v);
void SetStageTexture(DWORD stage, IDirect3DBaseTexture9* texture);
// ALPHABLENDENABLE 1 with the two factors.
void SetBlend(D3DBLEND source, D3DBLEND destination);
void SetNoBlend();

}  // namespace RZ
