// The actor: its tick turns it in place toward its face target; its frame step places it where
// its element says, turns and eases its heading, and eases its height.
#include <algorithm>
#include <cmath>

#include "engine/foundation/angle.h"
#include "engine/objects/animation.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"

namespace RZ {

namespace {
constexpr float kTurnThreshold = 0.08726647f;  // 5 degrees
constexpr float kTurnAngles[6] = {-0.7853982f, -0.38397244f, -0.17453294f, 0.17453294f, 0.38397244f, 0.7853982f};
constexpr float kHeightEaseMs = 160.0f;
}  // namespace

int32_t ChooseTurnClass(float d) {
  if (!std::isfinite(d) || std::fabs(d) < kTurnThreshold) return -1;
  const float a = std::fabs(d);
  // Nearest of 10, 22 and 45 degrees: 22 against 45 goes to 45 on a tie, 10 loses every tie.
  const float to10 = std::fabs(a - kTurnAngles[3]), to22 = std::fabs(a - kTurnAngles[4]),
              to45 = std::fabs(a - kTurnAngles[5]);
  int32_t step = 0;  // 0: 10, 1: 22, 2: 45
  if (to22 <= to10) step = 1;
  if (to45 <= to22 && to45 <= to10) step = 2;
  return d > 0.0f ? 3 + step : 2 - step;
}

float TurnClassAngle(int32_t turnClass) { return turnClass >= 0 && turnClass < 6 ? kTurnAngles[turnClass] : 0.0f; }

void CActorElement::Tick() {
  CPropElement::Tick();
  if (m_CurrentElement == nullptr || !m_Object) return;
  // The body's animation before this tick's play: a turn that starts replays it, then the
  // current one, so the body blends from one into the other under the turn.
  const CAnimation* previous = m_Object->GetPlayingAnimation();
  if (const CAnimation* animation = m_CurrentElement->GetAnimation())
    m_Object->PlayAnimation(animation, GetCurrentSlot());
  bool turnAnimationEnded = false;
  const auto endTurn = [this, &turnAnimationEnded] {
    m_Flags &= ~kPropTurning;
    if (m_TurnAnimation != nullptr) {
      m_Object->StopTurnAnimation();
      turnAnimationEnded = true;
    }
    m_TurnAnimation = nullptr;
    m_TurnTicks = 0;
  };
  if (!m_FaceTarget || m_Role == 1) {
    if ((m_Flags & kPropTurning) && m_TurnAnimation != nullptr) endTurn();
    return;
  }
  if (m_Flags & kPropTurning) {
    ++m_TurnTicks;
    const int32_t length = m_TurnAnimation != nullptr ? GetAnimKeyCount(m_TurnAnimation) - 1 : m_TurnLength;
    if (m_TurnTicks >= length) endTurn();
  }
  if (m_Flags & kPropTurning) return;
  const CVector3 own = m_Object->GetPosition();
  const CVector3 target = m_FaceTarget->GetPosition();
  const float direction = WrapAngle(HeadingAngle(CVector3(target.x - own.x, target.y - own.y, 0.0f)));
  const float d = WrapAngle(direction - m_Object->GetYaw());
  const int32_t turnClass = ChooseTurnClass(d);
  if (turnClass < 0) return;
  m_Flags |= kPropTurning;
  m_TurnTicks = 0;
  m_TurnStartYaw = m_Object->GetYaw();
  m_TurnClass = turnClass;
  const CAnimation* turn = m_CurrentElement->GetAnimationAt(turnClass);
  if (turn != nullptr && GetAnimKeyCount(turn) > 1 && turn->GetPart(0) != nullptr) {
    m_TurnAnimation = turn;
    m_Object->PlayTurnAnimation(turn);
    const CAnimation* current = m_Object->GetPlayingAnimation();
    if (!turnAnimationEnded && previous != nullptr && current != nullptr) {
      m_Object->ReplayAnimation(previous);
      m_Object->ReplayAnimation(current);
    }
  } else {
    m_TurnAngle = TurnClassAngle(turnClass);
    m_TurnLength = (turnClass == 2 || turnClass == 3) ? 5 : 6;
  }
}

void CActorElement::UpdateFrame() {
  // A proxy of the scene's main object shows that object for the frame when it has none of its
  // own to show.
  if (m_Role == 15 && (!m_Object || !(m_Flags & kPropActive))) {
    ISceneObject* main = m_Scene->GetMainObject();
    if (main == nullptr) return;
    TRef<ISceneObject> own = m_Object;
    m_Object = main;
    StepFrame();
    m_Object = own;
    return;
  }
  if (!m_Object || !(m_Flags & kPropActive)) return;
  StepFrame();
}

void CActorElement::StepFrame() {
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

  // Facing: the turners keep the yaw they have turned to, and while a turn runs they sweep its
  // angle over its length.
  const bool turner = m_Role == 2 || m_Role == 3 || m_Role == 5 || m_Role == 10 || m_Role == 11;
  if (turner && m_FaceTarget) {
    heading = m_Object->GetYaw();
    if (m_Flags & kPropTurning) {
      float angle = m_TurnAngle;
      int32_t length = m_TurnLength;
      if (m_TurnAnimation != nullptr) {
        angle = m_TurnAnimation->GetPart(0)->Turn();
        length = GetAnimKeyCount(m_TurnAnimation) - 1;
      }
      const float p =
          length > 0 ? std::clamp((static_cast<float>(m_TurnTicks) * 100.0f + static_cast<float>(GetSceneTickTime())) /
                                      (static_cast<float>(length) * 100.0f),
                                  0.0f, 1.0f)
                     : 1.0f;
      heading = WrapAngle(m_TurnStartYaw + LerpAngle(0.0f, angle, p).Value());
      if (m_TurnAnimation != nullptr) m_Object->SetTurnAnimationTime(GetSceneTickTime() + m_TurnTicks * 100);
    }
  } else if (m_Role == 1 && m_FaceTarget) {
    m_Object->SetLookTarget(nullptr, 1000, 0, m_FaceTarget.Get());
  }

  // Easing out of the last turn.
  if (m_TurnTimer > 0.0f) heading = LerpAngle(heading, m_TurnReference, 1.0f - (200.0f - m_TurnTimer) * 0.005f).Value();

  // Height easing: the height follows over 160 ms while the actor is on screen, and jumps when
  // it was not drawn (or has just entered its element).
  if (m_CurrentElement->GetFlags() & kElemAttach) {
    if (m_HeightMoverValue != -11111.0f && m_Object->WasDrawnLastFrame()) {
      m_HeightMover.Update(static_cast<float>(std::max<int32_t>(m_Scene->GetFrameDelta(), 0)));
      const float eased = m_HeightMover.Value();
      m_HeightMover.Start(position.z, 0.0f, kHeightEaseMs);
      position.z = eased;
    } else {
      m_HeightMover.Reset(position.z);
    }
    m_HeightMoverValue = m_HeightMover.Value();
  }

  if (m_Role != 15) {
    m_Object->SetPosition(position, heading, 1.0f);
    // A dolly rider stands on the dolly while it rides.
    if (m_Role == 11 && (m_Scene->GetFlags() & kSceneDollyRider))
      m_Object->SetPosition(m_Scene->GetDollyPlace(), m_Object->GetYaw(), 1.0f);
  }

  // Drawing: extras of roles 1 and 5 pass their next visibility test (role 5 with the objects
  // it carries); a role-4 actor draws itself, the others are drawn through their links to the
  // scene's main object.
  if (m_Role == 1 || m_Role == 5) m_Object->PassNextVisibilityTest(m_Role == 5);
  if (m_Role == 4) m_Object->Submit();
}

}  // namespace RZ
