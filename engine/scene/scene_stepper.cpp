#include "engine/scene/scene_stepper.h"

#include <algorithm>

#include "engine/foundation/frame_clock.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"

namespace RZ {

void CSceneStepper::Step(CScene& scene, int32_t frameMs) {
  while (m_Account > 100) {
    scene.Tick();
    m_Account -= 100;
  }
  SetSceneTickTime(m_Account);
  // A frame is at most 200 ms long; a negative one (a clock that went back) adds nothing.
  m_Account += std::clamp(frameMs, 0, 200);
}

void CSceneStepper::StepByFrameClock(CScene& scene) { Step(scene, FrameDtMs()); }

}  // namespace RZ
