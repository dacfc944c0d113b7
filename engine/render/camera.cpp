/*
 * Keeps the shared camera and derives from its eye, target, roll, field of view and viewport what
 * is needed to project, pick and cull. SetFov and SetNear change only scale values; SetLookAt
 * rebuilds the matrices and frustum planes from them, so it has to come after. It also sends view
 * and projection to the Direct3D device when there is one. World transforms go through
 * SetWorldTransform, which skips a repeated identity, and SetMirrorView temporarily swaps in a
 * reflected view.
 */
#include "engine/render/camera.h"

#include <cmath>
#include <cstring>

#include "engine/foundation/angle.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/light.h"
#include "engine/render/texture_projector.h"
#include "platform/d3dx/d3dx_math.h"

namespace RZ {
namespace {

const CMatrix43 kIdentity43;
bool g_LastWorldWasIdentity = false;
bool g_MirrorView = false;
CMatrix44 g_SavedView;
CMatrix44 g_SavedInverseView;
D3DCULL g_DefaultCull = D3DCULL_CW;

D3DXMATRIX ToD3DX(const CMatrix44& m) {
  D3DXMATRIX out;
  std::memcpy(out.m, m.m, sizeof(out.m));
  return out;
}
CMatrix44 FromD3DX(const D3DXMATRIX& m) {
  CMatrix44 out;
  std::memcpy(out.m, m.m, sizeof(out.m));
  return out;
}
const D3DMATRIX* AsD3D(const CMatrix44& m) {
  static_assert(sizeof(CMatrix44) == sizeof(D3DMATRIX));
  return reinterpret_cast<const D3DMATRIX*>(&m);
}
void SendViewAndProjection(IDirect3DDevice9* device, const CCamera& c) {
  device->SetTransform(D3DTS_VIEW, AsD3D(c.m_View));
  device->SetTransform(D3DTS_PROJECTION, AsD3D(c.m_Projection));
}

}  // namespace

// Sends the view and projection of a camera (nothing without a device).
void ApplyTransformsOf(CCamera& c);

CCamera::CCamera() = default;

CCamera& GetCamera() {
  // Built on first use; the defaults run after construction, so that the services they reach
  // (projectors, fill light) may read the camera already.
  static CCamera camera;
  static bool defaulted = false;
  if (!defaulted) {
    // Set before the call, so that a GetCamera made from inside SetDefaults returns the camera
    // instead of starting the defaults again.
    defaulted = true;
    camera.SetDefaults();
  }
  return camera;
}

void CCamera::SetDefaults() {
  m_View.SetIdentity();
  m_InverseView.SetIdentity();
  m_Projection.SetIdentity();
  m_ScreenProjection.SetIdentity();
  m_WorldToCamera.SetIdentity();
  m_CameraToWorld.SetIdentity();
  m_World.SetIdentity();
  m_WorldToScreen.SetIdentity();
  m_Pointer = CVector2(0.0f, 0.0f);
  SetNear(1.0f);
  m_Far = 2000.0f;
  m_NearCopy = m_Near;
  SetFov(WrapAngle(1.3962634f));
  SetLookAt(CVector3(10.0f, 10.0f, 10.0f), CVector3(0.0f, 0.0f, 0.0f), 0.0f);
}

void CCamera::SetViewport(int32_t width, int32_t height, int32_t x, int32_t y, bool defaults) {
  // One negative offset resets both: (-5, 20) becomes (0, 0).
  if (x < 0 || y < 0) {
    x = 0;
    y = 0;
  }
  m_ViewportWidth = width;
  m_ViewportHeight = height;
  m_ScreenWidth = static_cast<float>(width);
  m_ScreenHeight = static_cast<float>(height);
  m_Width = m_ScreenWidth;
  m_Height = m_ScreenHeight;
  m_ViewportX = x;
  m_ViewportY = y;
  m_HalfWidth = m_ScreenWidth * 0.5f;
  m_HalfHeight = m_ScreenHeight * 0.5f;
  m_InvHalfWidth = 1.0f / m_HalfWidth;
  m_InvHalfHeight = 1.0f / m_HalfHeight;
  m_Aspect = m_ScreenWidth / m_ScreenHeight;
  m_Roll = 0.0f;
  if (defaults) {
    SetDefaults();
  } else {
    // SetFov needs the new aspect, and SetLookAt needs the scales SetFov computes.
    SetFov(m_Fov);
    SetLookAt(m_Eye, m_Target, 0.0f);
  }
}

void CCamera::SetFov(float fov) {
  m_Fov = fov;
  // The angle is horizontal; the aspect gives the vertical scale. For 80 degrees at 4:3, t is
  // about 0.839, so m_XScale is 1.19 and m_ZScale 1.59, and a near distance of 1 has a half width
  // of 0.839 and a half height of 0.629.
  const float t = std::tan(fov * 0.5f);
  m_XScale = 1.0f / t;
  m_ZScale = m_Aspect / t;
  m_NearHalfWidth = t * m_Near;
  m_NearHalfHeight = m_NearHalfWidth / m_Aspect;
}

void CCamera::SetNear(float nearDistance) {
  // Near must stay above zero because ScreenToWorld and the vertical angle divide by it; 0 becomes
  // 0.01.
  m_Near = nearDistance > 0.01f ? nearDistance : 0.01f;
  const float t = std::tan(m_Fov * 0.5f);
  m_NearHalfWidth = t * m_Near;
  m_NearHalfHeight = m_NearHalfWidth / m_Aspect;
  m_NearCopy = m_Near;
}

void CCamera::SetLookAt(const CVector3& eye, const CVector3& target, float roll) {
  m_Eye = eye;
  m_Target = target;
  m_Roll = roll;
  m_Position = eye;

  CVector3 f = target - eye;
  // Looking straight up or down would leave no up vector below, so the direction is tilted
  // slightly along x. With eye equal to target this also yields a usable direction, (-1, 0, 0).
  if (std::fabs(f.x) < 0.001f && std::fabs(f.y) < 0.001f) f.x = f.x > 0.0f ? 0.001f : -0.001f;
  NormalizeVector(f);
  m_Forward = f;

  // World up minus its part along f is perpendicular to f. For f = (0, 1, 0), up is (0, 0, 1) and
  // right is (1, 0, 0).
  CVector3 up = CVector3(0.0f, 0.0f, 1.0f) - f * f.z;
  NormalizeVector(up);
  CVector3 right = CrossProduct(f, up);
  if (roll != 0.0f) {
    // (-sin roll, 0, cos roll) in the camera frame (right, forward, up), taken to the world.
    const float s = std::sin(roll), c = std::cos(roll);
    up = right * -s + up * c;
    right = CrossProduct(f, up);
  }

  CMatrix43& w = m_WorldToCamera;
  // The axes become columns and the last row moves the eye to the origin, so camera space has x
  // right, y forward and z up.
  const CVector3 axes[3] = {right, f, up};
  for (int col = 0; col < 3; ++col) {
    w.m[0][col] = axes[col].x;
    w.m[1][col] = axes[col].y;
    w.m[2][col] = axes[col].z;
  }
  w.m[3][0] = -DotProduct(eye, right);
  w.m[3][1] = -DotProduct(eye, f);
  w.m[3][2] = -DotProduct(eye, up);
  m_CameraToWorld.SetInverse(w);

  m_ScreenProjection = w;
  ScaleMatrixColumns(m_ScreenProjection, m_XScale, 1.0f, m_ZScale);
  // Swaps the last two columns, so that a transformed point has its scaled height in y and its
  // forward distance in z, the divisor WorldToScreen uses.
  for (int r = 0; r < 4; ++r) {
    const float t = m_ScreenProjection.m[r][1];
    m_ScreenProjection.m[r][1] = m_ScreenProjection.m[r][2];
    m_ScreenProjection.m[r][2] = t;
  }
  m_WorldToScreen = CMatrix43::Product(m_World, m_ScreenProjection);
  m_Right = right;
  m_Up = up;
  m_LookAtUp = up;

  // Needs m_LookAtUp from above, which already includes the roll.
  ApplyTransformsOf(*this);
  UpdateProjectorView();
  UpdateFrustumPlanes();
  SetFillLight();
}

void ApplyCameraTransforms() { ApplyTransformsOf(GetCamera()); }

void ApplyTransformsOf(CCamera& c) {
  IDirect3DDevice9* device = DrawDevice();
  // Without a device m_View and m_Projection keep their old values; WorldToScreen and
  // ScreenToWorld do not depend on them.
  if (device == nullptr) return;
  // Replaces whatever far distance SetDefaults or RestoreParams stored, so theirs lasts only while
  // there is no device.
  c.m_Far = kEngineFarPlane;
  const D3DXVECTOR3 eye{c.m_Eye.x, c.m_Eye.y, c.m_Eye.z};
  const D3DXVECTOR3 at{c.m_Target.x, c.m_Target.y, c.m_Target.z};
  const D3DXVECTOR3 up{c.m_LookAtUp.x, c.m_LookAtUp.y, c.m_LookAtUp.z};
  D3DXMATRIX view;
  D3DXMatrixLookAtRH(&view, &eye, &at, &up);
  c.m_View = FromD3DX(view);
  device->SetTransform(D3DTS_VIEW, AsD3D(c.m_View));
  D3DXMATRIX inverse;
  // A view that cannot be inverted leaves the previous inverse in place.
  if (D3DXMatrixInverse(&inverse, nullptr, &view) != nullptr) c.m_InverseView = FromD3DX(inverse);
  // Direct3D wants the vertical angle, which the near rectangle gives: 80 degrees across at 4:3 is
  // about 64.4 degrees high.
  const float fovy = 2.0f * std::atan(c.m_NearHalfHeight / c.m_Near);
  D3DXMATRIX projection;
  D3DXMatrixPerspectiveFovRH(&projection, fovy, c.m_Aspect, c.m_Near, c.m_Far);
  c.m_Projection = FromD3DX(projection);
  device->SetTransform(D3DTS_PROJECTION, AsD3D(c.m_Projection));
}

void CCamera::ScreenToWorld(const CVector2& screen, CVector3& out, float depth) const {
  CVector3 p((screen.x - m_HalfWidth) * m_NearHalfWidth / m_HalfWidth, m_Near,
             (m_HalfHeight - screen.y) * m_NearHalfHeight / m_HalfHeight);
  // The point lies on the near plane until it is scaled along its ray to the forward distance
  // depth. With near 1 and depth 10, (0.839, 1, 0) becomes (8.39, 10, 0). A depth of 0 keeps the
  // near plane point.
  if (depth != 0.0f) p *= depth / m_Near;
  m_CameraToWorld.TransformPoint(p);
  out = p;
}

bool CCamera::WorldToScreen(const CVector3& point, CVector2& out) const {
  CVector3 p = point;
  m_ScreenProjection.TransformPoint(p);
  const float d = p.z;
  // Rejects points behind the near plane, and NaN as well, leaving out untouched. Points beyond
  // the screen edges still return true.
  if (!(d >= m_Near)) return false;
  out.x = (p.x / d + 1.0f) * m_HalfWidth + static_cast<float>(m_ViewportX);
  out.y = static_cast<float>(m_ViewportY) + m_HalfHeight - (p.y / d) * m_HalfHeight;
  return true;
}

void CCamera::SetWorldMatrix(const CMatrix43& matrix, bool send) {
  if (&matrix != &m_World) m_World = matrix;
  m_WorldToScreen = CMatrix43::Product(m_World, m_ScreenProjection);
  // Passes the caller's reference, not m_World, because SetWorldTransform recognises the identity
  // by its address.
  if (send) SetWorldTransform(matrix);
}

void CCamera::SaveParams(CCameraParams& out) const {
  out.fov = m_Fov;
  out.nearDistance = m_Near;
  out.farDistance = m_Far;
  out.eye = m_Eye;
  out.target = m_Target;
  out.roll = m_Roll;
}

void CCamera::RestoreParams(const CCameraParams& params) {
  // SetLookAt comes last so that the matrices and planes are built from the restored angle and
  // near distance.
  SetFov(WrapAngle(params.fov));
  SetNear(params.nearDistance);
  m_Far = params.farDistance;
  m_NearCopy = m_Near;
  SetLookAt(params.eye, params.target, params.roll);
}

void CCamera::UpdateFrustumPlanes() {
  CVector3 c00, cw0, cwh, c0h;
  ScreenToWorld(CVector2(0.0f, 0.0f), c00, 0.0f);
  ScreenToWorld(CVector2(m_Width, 0.0f), cw0, 0.0f);
  ScreenToWorld(CVector2(m_Width, m_Height), cwh, 0.0f);
  ScreenToWorld(CVector2(0.0f, m_Height), c0h, 0.0f);
  // The corners are taken in the same turning direction for top, bottom, left and right, so the
  // four planes face the same way relative to the view. Swapping two corners would flip a plane.
  // Near and far have no plane here.
  m_Frustum[0].FromPoints(m_Eye, cw0, c00);
  m_Frustum[1].FromPoints(m_Eye, c0h, cwh);
  m_Frustum[2].FromPoints(m_Eye, c00, c0h);
  m_Frustum[3].FromPoints(m_Eye, cwh, cw0);
}

const CMatrix43& IdentityMatrix43() { return kIdentity43; }

// Makes the next identity go to the device even if the last one was an identity too; needed after
// the device's world transform was changed by other means.
void ForgetWorldTransform() { g_LastWorldWasIdentity = false; }

void SetWorldTransform(const CMatrix43& matrix) {
  // Only the object IdentityMatrix43 returns counts; an equal matrix elsewhere is sent each time.
  const bool identity = &matrix == &kIdentity43;
  if (identity && g_LastWorldWasIdentity) return;
  IDirect3DDevice9* device = DrawDevice();
  if (device != nullptr) {
    CMatrix44 wide;
    wide.FromMatrix43(matrix);
    device->SetTransform(D3DTS_WORLD, AsD3D(wide));
  }
  g_LastWorldWasIdentity = identity;
}

void SetMirrorView(bool on) {
  CCamera& c = GetCamera();
  if (on) {
    // Calls must alternate on and off: a second on would save the mirrored view as the one to
    // restore. SetLookAt in between would rebuild the view without the reflection.
    g_SavedView = c.m_View;
    g_SavedInverseView = c.m_InverseView;
    CMatrix44 reflect;
    reflect.m[2][2] = -1.0f;
    c.m_View.PreMultiply(reflect);
    D3DXMATRIX view = ToD3DX(c.m_View), inverse;
    if (D3DXMatrixInverse(&inverse, nullptr, &view) != nullptr) c.m_InverseView = FromD3DX(inverse);
    // A reflection reverses triangle winding, so the culled side changes with it.
    g_DefaultCull = D3DCULL_CCW;
  } else {
    c.m_View = g_SavedView;
    c.m_InverseView = g_SavedInverseView;
    g_DefaultCull = D3DCULL_CW;
  }
  if (IDirect3DDevice9* device = DrawDevice()) SendViewAndProjection(device, c);
  g_MirrorView = on;
}

bool IsMirrorView() { return g_MirrorView; }

D3DCULL DefaultCullMode() { return g_DefaultCull; }
// Lasts until the next SetMirrorView, which sets the mode whether turning on or off.
void SetDefaultCullMode(D3DCULL mode) { g_DefaultCull = mode; }

void IntersectGroundPlane(float& x, float& y, const CVector3& a, const CVector3& b) {
  // Solves for height 0 on the line through a and b, which need different heights. From (0, 0, 10)
  // to (4, 0, 2), t is 1.25 and x is 5, so the result may lie beyond b.
  const float t = -a.z / (b.z - a.z);
  x = a.x + (b.x - a.x) * t;
  y = a.y + (b.y - a.y) * t;
}

void ScaleMatrixColumns(CMatrix43& m, float sx, float sy, float sz) {
  // The fourth row is scaled too, so the scale applies after the translation.
  for (int r = 0; r < 4; ++r) {
    m.m[r][0] *= sx;
    m.m[r][1] *= sy;
    m.m[r][2] *= sz;
  }
}

float WrapToUnit(float value) {
  float v = value - std::trunc(value);
  // trunc rounds toward zero, so negatives need the shift: -0.25 gives 0.75, while 2.25 gives
  // 0.25. A tiny negative such as -1e-9 rounds to exactly 1.
  if (v < 0.0f) v += 1.0f;
  return v;
}

}  // namespace RZ
