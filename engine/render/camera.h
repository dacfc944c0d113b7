// The renderer's one camera: the screen viewport, the view and projection (right-handed, z up in
// the world, depth 0..1), the 4x3 matrices the engine's own projection code uses, the frustum
// side planes and the current world matrix. Screen points are back-buffer pixels, top left origin.
//
// The camera is built on first use (GetCamera), so nothing depends on the order in which static
// objects of other files are constructed. Main thread only.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"
#include "engine/foundation/plane.h"
#include "engine/foundation/vector.h"
#include "platform/d3d9/d3d9.h"

namespace RZ {

// The far clip distance of every projection sent to the device.
constexpr float kEngineFarPlane = 1300.0f;

// What SaveParams keeps: ten floats.
struct CCameraParams {
  float fov = 0.0f;
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  CVector3 eye{0.0f, 0.0f, 0.0f};
  CVector3 target{0.0f, 0.0f, 0.0f};
  float roll = 0.0f;
};

class CCamera {
 public:
  // Identity matrices on an 800 x 600 viewport; GetCamera's camera then takes SetDefaults.
  CCamera();

  void SetDefaults();
  // A negative x or y puts the origin at (0, 0). With defaults the camera is reset, else the
  // current fov and look-at are applied again (roll 0).
  void SetViewport(int32_t width, int32_t height, int32_t x, int32_t y, bool defaults);
  // Horizontal field of view in radians.
  void SetFov(float fov);
  // At least 0.01.
  void SetNear(float nearDistance);
  void SetLookAt(const CVector3& eye, const CVector3& target, float roll);
  // Camera space at the near distance (or at `depth` along the forward axis when it is not 0)
  // to the world. Screen points are relative to the viewport origin.
  void ScreenToWorld(const CVector2& screen, CVector3& out, float depth) const;
  // World to screen pixels, viewport origin added; false (out untouched) for a point nearer than
  // the near distance.
  bool WorldToScreen(const CVector3& point, CVector2& out) const;
  void SetWorldMatrix(const CMatrix43& matrix, bool send);
  void SaveParams(CCameraParams& out) const;
  void RestoreParams(const CCameraParams& params);
  void UpdateFrustumPlanes();

  // Sent to the device as view and projection.
  CMatrix44 m_View;
  CMatrix44 m_InverseView;
  CMatrix44 m_Projection;
  CVector3 m_Eye{0.0f, 0.0f, 0.0f};
  CVector3 m_Target{0.0f, 0.0f, 0.0f};
  CVector3 m_Forward{0.0f, 1.0f, 0.0f};
  CVector3 m_Position{0.0f, 0.0f, 0.0f};
  float m_Roll = 0.0f;
  float m_Fov = 0.0f;
  float m_Near = 1.0f;
  float m_Far = 2000.0f;
  float m_NearHalfWidth = 0.0f;
  float m_NearHalfHeight = 0.0f;
  float m_Aspect = 4.0f / 3.0f;
  float m_NearCopy = 1.0f;
  int32_t m_ViewportWidth = 800;
  int32_t m_ViewportHeight = 600;
  // The screen size every 2-D user reads.
  float m_ScreenWidth = 800.0f;
  float m_ScreenHeight = 600.0f;
  int32_t m_ViewportX = 0;
  int32_t m_ViewportY = 0;
  float m_HalfWidth = 400.0f;
  float m_HalfHeight = 300.0f;
  float m_InvHalfWidth = 0.0025f;
  float m_InvHalfHeight = 1.0f / 300.0f;
  float m_XScale = 1.0f;  // 1 / tan(fov / 2)
  float m_ZScale = 1.0f;  // aspect / tan(fov / 2)
  float m_Width = 800.0f;
  float m_Height = 600.0f;
  // The mouse pointer in screen pixels, written by the screen loops.
  CVector2 m_Pointer;
  CVector3 m_Right{1.0f, 0.0f, 0.0f};
  CVector3 m_Up{0.0f, 0.0f, 1.0f};
  // The view with its x column scaled by the x scale, its z column by the z scale, then its y and
  // z columns exchanged: x horizontal, y vertical, z forward.
  CMatrix43 m_ScreenProjection;
  // Columns right, forward, up.
  CMatrix43 m_WorldToCamera;
  CMatrix43 m_CameraToWorld;
  CMatrix43 m_World;
  CMatrix43 m_WorldToScreen;
  CVector3 m_LookAtUp{0.0f, 0.0f, 1.0f};
  // Top, bottom, left, right.
  CPlane m_Frustum[4];
};

CCamera& GetCamera();

// View and projection to the device (nothing without one); the far distance becomes 1300.
void ApplyCameraTransforms();
// The world matrix to the device, widened to 4x4; the identity constant is not sent twice running.
void SetWorldTransform(const CMatrix43& matrix);
// The engine's identity constant, which SetWorldTransform recognises by address.
const CMatrix43& IdentityMatrix43();
// Forgets which world matrix the device holds (after a device reset).
void ForgetWorldTransform();

// Mirror view: the world reflected in the ground plane z = 0 before viewing; one-sided surfaces
// then cull counter-clockwise.
void SetMirrorView(bool on);
bool IsMirrorView();

// The cull mode of one-sided materials: clockwise, counter-clockwise in the mirror view.
D3DCULL DefaultCullMode();
void SetDefaultCullMode(D3DCULL mode);

// Where the line from a to b meets z = 0.
void IntersectGroundPlane(float& x, float& y, const CVector3& a, const CVector3& b);
// Multiplies the first, second and third component of each of the four rows by sx, sy, sz.
void ScaleMatrixColumns(CMatrix43& m, float sx, float sy, float sz);
// value minus its whole part, plus 1 when negative: into [0, 1).
float WrapToUnit(float value);

}  // namespace RZ
