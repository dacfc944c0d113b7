/*
 * Keeps the main and fill lights in one lazily built state and turns them into device lights.
 * SetMainLight drives the flow: it stores the light vector, fills and applies the main light, then
 * has SetFillLight derive the opposite light from that stored vector. The accessors return
 * references into the same state, so their values change with the next SetMainLight call.
 */
#include "engine/render/light.h"

#include "engine/render/frame_bracket.h"
#include "engine/render/render_state_cache.h"

namespace RZ {
namespace {

// Scales each byte by about 1/255, so 0x60 (96) becomes about 0.376; bits above the low 24 are
// ignored.
D3DCOLORVALUE FromRgb(uint32_t rgb) {
  constexpr float kScale = 0.003921569f;
  return D3DCOLORVALUE{static_cast<float>((rgb >> 16) & 0xFF) * kScale, static_cast<float>((rgb >> 8) & 0xFF) * kScale,
                       static_cast<float>(rgb & 0xFF) * kScale, 1.0f};
}

// Built on first use, so no other file's static objects depend on construction order.
struct LightState {
  // Both lights are constructed as the default sun with index 0; fill gets index 1 only when
  // SetFillLight initialises it.
  CLight main;
  CLight fill;
  CVector3 vector{1.0f, 1.0f, 1.0f};
  CVector3 unit{0.0f, 0.0f, 0.0f};
};

LightState& State() {
  static LightState state;
  return state;
}

}  // namespace

CLight::CLight() { SetDefaultSun(); }

void CLight::Init(uint32_t diffuse, uint32_t ambient, const CVector3& position, D3DLIGHTTYPE type, float range,
                  int32_t index) {
  m_Light = D3DLIGHT9{};
  m_Light.Diffuse = FromRgb(diffuse);
  m_Light.Ambient = FromRgb(ambient);
  // Must come after the zeroing above, which would wipe the position and direction.
  SetPosition(position);
  m_Position = position;
  m_Light.Type = type;
  m_Light.Range = range;
  m_Index = index;
}

void CLight::SetPosition(const CVector3& p) {
  m_Light.Position = D3DVECTOR{p.x, p.y, p.z};
  CVector3 d(-p.x, -p.y, -p.z);
  NormalizeVector(d);
  m_Light.Direction = D3DVECTOR{d.x, d.y, d.z};
}

void CLight::Apply() {
  IDirect3DDevice9* device = DrawDevice();
  if (device == nullptr) return;
  const auto index = static_cast<DWORD>(m_Index);
  device->SetLight(index, &m_Light);
  device->LightEnable(index, TRUE);
  SetRenderStateCached(D3DRS_LIGHTING, TRUE);
}

void CLight::SetDefaultSun() { Init(0xFFFFFF, 0x606060, kDefaultSunPosition, D3DLIGHT_DIRECTIONAL, 1000.0f, 0); }

CLight& GetMainLight() { return State().main; }
CLight& GetFillLight() { return State().fill; }
const CVector3& GetLightVector() { return State().vector; }
const CVector3& GetUnitLightVector() { return State().unit; }

void SetMainLight(const CVector3& position) {
  LightState& s = State();
  // Stored before SetFillLight runs, since that reads the vector from the state.
  s.vector = position;
  s.main.Init(0xFFFFFF, 0x606060, position, D3DLIGHT_DIRECTIONAL, 1000.0f, 0);
  s.main.Apply();
  SetFillLight();
  CVector3 unit = position;
  NormalizeVector(unit);
  s.unit = unit;
}

void SetFillLight() {
  if (DrawDevice() == nullptr) return;
  LightState& s = State();
  const CVector3 opposite(-s.vector.x, -s.vector.y, -s.vector.z);
  s.fill.Init(0x707080, 0, opposite, D3DLIGHT_DIRECTIONAL, 1000.0f, 1);
  s.fill.Apply();
}

}  // namespace RZ
