/*
 * Holds a target, two angles and a distance, and derives the eye from them on every update. Mouse
 * and keys change those values first, then the wheel and the lower limit act on the distance, and
 * last the eye is computed and handed to the renderer's camera. Panning and sliding therefore use
 * the camera matrix as it stood before this update.
 */
#include "game/shell/fly_camera.h"

#include <algorithm>

#include "engine/foundation/angle.h"
#include "engine/foundation/input.h"
#include "engine/foundation/matrix.h"
#include "engine/render/camera.h"
#include "game/shell/input_snapshot.h"

namespace {

constexpr int32_t kKeyLeft = 37, kKeyUp = 38, kKeyRight = 39, kKeyDown = 40;
constexpr int32_t kKeyX = 'X', kKeyZ = 'Z';

bool LiveKey(int32_t key) { return (GetKeyboardInput().keyState[key] & 0x80) != 0; }

}  // namespace

// The start values agree with each other: this eye lies about 3.7577 from this target, which is
// the distance given.
CFlyCamera::CFlyCamera()
    : m_Target(0.3559072f, 0.15672475f, 1.6969911f),
      m_Eye(3.9359546f, -0.98107225f, 1.7913737f),
      m_Pitch(-0.02511983f),
      m_Yaw(-1.2630756f),
      m_Distance(3.7576892f) {}

void CFlyCamera::Update() {
  const CInputSnapshot& in = GetInputSnapshot();
  RZ::CCamera& camera = RZ::GetCamera();
  const float dx = static_cast<float>(in.deltaX), dy = static_cast<float>(in.deltaY);
  const bool left = in.buttons[kMouseLeft].down != 0;
  const bool middle = in.buttons[kMouseMiddle].down != 0;
  const bool right = in.buttons[kMouseRight].down != 0;
  bool pan = false;
  if (left && !middle && !right) {
    if (in.keys[kKeyZ] != 0) {
      m_Distance += dy * 0.1f;
    } else if (in.keys[kKeyX] != 0) {
      pan = true;
    } else {
      m_Yaw = WrapAngle(m_Yaw + dx * kOrbitPerPixel);
      // The limit of 1.5 stays short of a quarter turn (about 1.5708), so the view never points
      // straight up or down. A drag of 1000 pixels turns by 6.28, nearly a full circle.
      m_Pitch = std::clamp(WrapAngle(m_Pitch - dy * kOrbitPerPixel), -kPitchLimit, kPitchLimit);
    }
  } else if (!left && middle && !right) {
    pan = true;
  }
  // One stands in for a size not yet set, so the divisions below stay finite.
  const float H = camera.m_ScreenHeight > 0.0f ? camera.m_ScreenHeight : 1.0f;
  const float W = camera.m_ScreenWidth > 0.0f ? camera.m_ScreenWidth : 1.0f;
  if (pan) {
    // The camera's right and up axes in the world.
    const CVector3 r(camera.m_CameraToWorld.m[0][0], camera.m_CameraToWorld.m[0][1], camera.m_CameraToWorld.m[0][2]);
    const CVector3 u(camera.m_CameraToWorld.m[2][0], camera.m_CameraToWorld.m[2][1], camera.m_CameraToWorld.m[2][2]);
    // Scaled by distance: at distance 3 on 600 lines, 100 pixels move the target 0.5.
    const float k = m_Distance / H;
    m_Target.x += (-dx * r.x + dy * u.x) * k;
    m_Target.y += (-dx * r.y + dy * u.y) * k;
    m_Target.z += (-dx * r.z + dy * u.z) * k;
  } else if (in.keys[kKeyLeft] | in.keys[kKeyUp] | in.keys[kKeyRight] | in.keys[kKeyDown]) {
    // A key held now counts as 100 pixels; one only the snapshot has leaves the mouse movement in
    // use.
    const float sx = LiveKey(kKeyLeft) ? 100.0f : LiveKey(kKeyRight) ? -100.0f : dx;
    const float sy = LiveKey(kKeyUp) ? 100.0f : LiveKey(kKeyDown) ? -100.0f : dy;
    CVector3 v(-sx / W, sy / H, 0.0f);
    const float height = std::abs(camera.m_Eye.z);
    v = CVector3(v.x * height, v.y * height, 0.0f);
    camera.m_CameraToWorld.TransformVector(v);
    m_Target.x += v.x;
    m_Target.y += v.y;
  }
  CMouseInputState& mouse = GetMouseInput();
  const int32_t wheel = mouse.wheelDelta;
  // Taken and zeroed, so a wheel turn acts once. One notch of 120 removes a fifth: distance 5
  // becomes 4.
  mouse.wheelDelta = 0;
  if (wheel != 0) m_Distance -= m_Distance * 0.2f * static_cast<float>(wheel) / 120.0f;
  m_Distance = std::max(m_Distance, kMinDistance);

  RZ::CMatrix43 pitch, yaw;
  pitch.SetRotationX(m_Pitch);
  yaw.SetRotationZ(-m_Yaw);
  RZ::CMatrix43 m = RZ::CMatrix43::Product(pitch, yaw);
  CVector3 back(0.0f, -1.0f, 0.0f);
  m.TransformVector(back);
  m_Eye =
      CVector3(m_Target.x + back.x * m_Distance, m_Target.y + back.y * m_Distance, m_Target.z + back.z * m_Distance);
  camera.SetLookAt(m_Eye, m_Target, 0.0f);
}
