// The two fixed directional lights: the main light (a white sun with a grey ambient term, device
// light 0) and a weaker bluish fill light shining from the opposite side (device light 1). Both
// follow one global light vector; engine start and every device reset put the sun back at its
// default place, and the fill light is set again on every view change. Main thread only.
#pragma once

#include <cstdint>

#include "engine/foundation/vector.h"
#include "platform/d3d9/d3d9.h"

namespace RZ {

// Where the sun stands by default.
inline const CVector3 kDefaultSunPosition{7100.0f, -9300.0f, 14800.0f};

class CLight {
 public:
  // The default sun (index 0).
  CLight();

  // The device light zeroed; colours from 0xRRGGBB values (alpha 1), specular 0; the position
  // stored as given and the direction pointing from it to the origin.
  void Init(uint32_t diffuse, uint32_t ambient, const CVector3& position, D3DLIGHTTYPE type, float range,
            int32_t index);
  // Position p, direction -p normalised.
  void SetPosition(const CVector3& p);
  // Sets and enables the light on the device and makes sure lighting is on.
  void Apply();
  void SetDefaultSun();

  D3DLIGHT9 m_Light{};
  int32_t m_Index = 0;
  CVector3 m_Position{0.0f, 0.0f, 0.0f};
};

CLight& GetMainLight();
CLight& GetFillLight();
// The position given to the main light ((1, 1, 1) at start).
const CVector3& GetLightVector();
// The light vector normalised; (0, 0, 0) until SetMainLight runs.
const CVector3& GetUnitLightVector();

void SetMainLight(const CVector3& position);
// Only with a device: colour 0x707080, no ambient, from the opposite side of the light vector.
void SetFillLight();

}  // namespace RZ
