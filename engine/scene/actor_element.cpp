// The actor's frame step: where a character stands and faces each drawn frame.
#include <algorithm>
#include <cmath>

#include "engine/foundation/angle.h"
#include "engine/objects/animation.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"

namespace RZ {

void CActorElement::UpdateFrame() {
  if (!m_Object || !(m_Flags & kPropActive)) return;

  // The turn reference fades out over the turn timer.
  if (m_TurnTimer == 0.0f) {
    m_TurnReference = 0.0f;
  } else {
    m_TurnTimer -= static_cast<float>(m_Scene->GetFrameDelta());
    if (m_TurnTimer <= 0.0f) {
      m_TurnTimer = 0.0f;
      m_TurnReference = 0.0f;
    }
  }
  if (m_CurrentElement == nullptr) return;

  const int32_t time = m_CurrentElement->GetTime();
  m_Object->SetAnimationTime(time);

  CVector3 position;
  float heading = 0.0f;
  const uint8_t slot = GetCurrentSlot();
  if (m_CurrentElement->GetFlags() & kElemGlide) {
    // A straight glide from the element's start place to its hand-over place, paced by the
    // animation's loop (a clip of one tick has no span to glide over and stands at the start).
    const int32_t frames = GetAnimKeyCount(m_CurrentElement->GetAnimation());
    float u = 0.0f;
    if (frames > 1) {
      const int64_t period = static_cast<int64_t>(frames) * 100;
      const int64_t into = time - static_cast<int64_t>(std::floor(static_cast<double>(time) / period)) * period;
      u = std::clamp(static_cast<float>(static_cast<double>(into) * 0.01 / (frames - 1)), 0.0f, 1.0f);
    }
    CVector3 start, end;
    float startHeading = 0.0f, endHeading = 0.0f;
    m_CurrentElement->GetTarget(slot, start, startHeading, 0);
    m_CurrentElement->GetTarget(slot, end, endHeading, kHandOverTime);
    position =
        CVector3(start.x + (end.x - start.x) * u, start.y + (end.y - start.y) * u, start.z + (end.z - start.z) * u);
    heading = LerpAngle(startHeading, endHeading, u).Value();
    const float height = position.z;
    m_Scene->PlaceTarget(position, heading, false, this);
    position.z = height;
    m_Object->SetGroundAltitude(m_Scene->GetMainObject() != nullptr ? 0.0f : m_Scene->GetPlacedHeight());
  } else {
    m_CurrentElement->GetTarget(slot, position, heading, time);
    m_Scene->PlaceTarget(position, heading, false, this);
    m_Object->SetGroundAltitude(position.z);
  }

  // Easing out of the last turn.
  if (m_TurnTimer > 0.0f) heading = LerpAngle(heading, m_TurnReference, 1.0f - (200.0f - m_TurnTimer) * 0.005f).Value();

  if (m_Role != 15) m_Object->SetPosition(position, heading, 1.0f);
  if (m_Role == 4) m_Object->Submit();
}

}  // namespace RZ
