// The water effect of shading types 21 and 22: a bump stage whose rotating matrix perturbs the
// base texture, laid over the scene at camera-space positions through four texture matrices
// that follow the camera. The record lives from the state-cache fill after device creation to
// the next device loss or engine stop. Main thread only.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"
#include "platform/d3d9/d3d9.h"

namespace RZ {

class CMaterial;
class CTextureRecord;

struct CWaterRecord {
  float m_Bump[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // m00, m01, m10, m11 feed the bump stage
  CMatrix44 m_A, m_B, m_C, m_D;                            // scrolling (A, B) and still (C, D) texture matrices
  float m_UOffset = 0.0f;
  float m_VOffset = 0.0f;
  D3DCOLOR m_FactorColor = 0xFF000000u;
};

// A new record (the old one, if any, is replaced).
void CreateWaterRecord();
// Device loss and engine stop: the texture slots released, the record deleted, and the screen
// mapping of the free-form refraction path reset to offset (0, 0), scale (1 / width, 1 / height).
void ReleaseWaterResources();
CWaterRecord* GetWaterRecord();
float GetWaterPhase();

// Per frame with the dt of the frame before: the bump matrix turns, the texture matrices follow
// the camera and scroll, the factor alpha follows how level the camera looks.
void AnimateWater();

// Water parts of a mesh: type 22 when the adapter takes V8U8 textures, else type 6 over "eau.dds".
void MakeWaterMaterial(CMaterial& material);

// The water stages of types 21 and 22; nothing without a record.
void ApplyWaterStages(const CMaterial& material);

// The auxiliary texture slots released with the water resources: the water bump texture, the
// default texture and the two thumbnail masks. They stay empty in this program.
CTextureRecord*& WaterBumpTextureSlot();

}  // namespace RZ
