// The play screen's free camera: the mouse orbits it about its target (left button), pans it
// ('X' with the left button, or the middle button), zooms it ('Z' with the left button, or the
// wheel); the arrow keys slide the target over the ground. Screens and games that place the
// camera themselves override it when they draw.
#pragma once

#include "engine/foundation/vector.h"

class CFlyCamera {
 public:
  static constexpr float kOrbitPerPixel = 0.00628f;
  static constexpr float kPitchLimit = 1.5f;
  static constexpr float kMinDistance = 0.5f;

  CFlyCamera();
  // One step from the input snapshot (the previous poll's) and the live key state; sets the
  // renderer's camera.
  void Update();

  CVector3 m_Target;
  CVector3 m_Eye;
  float m_Pitch;
  float m_Yaw;
  float m_Distance;
};
