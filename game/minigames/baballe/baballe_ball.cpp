/*
 * Simulates the ball and the bonus items that it can touch, and draws them as outlined 3D objects.
 * A ball update is cut into sub-steps; each one asks the camera view for motion around the ball,
 * turns that into a force, moves the ball and then resolves collisions. The distance travelled is
 * sampled afterwards, at a slower pace. A bonus item runs through its states on its own timers and
 * compares its place with the ball position passed in. Both kinds of object only raise flags,
 * kicked and hit, and leave it to their user to act on them and clear them.
 */
#include "game/minigames/baballe/baballe_ball.h"

#include <cmath>

#include "capture/webcam_view.h"
#include "engine/foundation/matrix.h"
#include "engine/foundation/random.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "game/shell/hud.h"

namespace {

constexpr uint32_t kOutlineColour = 0xFF000000u;
constexpr float kOutlineWidth = 0.001f;
constexpr float kPanelOutlineWidth = 0.002f;
constexpr float kPanelBallScale = 5.0f;
constexpr float kSkullDepth = -0.263f;  // nearer the camera than the ball and the heart

// A shared mesh on a new object, outlined in black, with the shadow projected onto it.
RZ::Object* MakeOutlinedObject(const char* meshName) {
  // The caller owns the result and has to Release it. If the mesh cannot be had, the object comes
  // back without one; only a failed Create gives null.
  RZ::Object* object = RZ::Object::Create();
  if (object == nullptr) return nullptr;
  RZ::TRef<RZ::CMeshRecord> mesh = RZ::GetMesh(meshName, true);
  if (mesh) object->SetMesh(mesh.Get());
  object->SetFlag(RZ::kObjProjectedTexture, true);
  object->SetProjector(GetShadowProjector());
  object->SetOutlined(true);
  object->m_OutlineColor = CColor(kOutlineColour);
  object->m_OutlineWidth = kOutlineWidth;
  return object;
}

}  // namespace

int32_t BaballeSubSteps(float dt, float (&steps)[kMaxBallSubSteps]) {
  // A NaN would fail both comparisons below and run the loop to its limit.
  if (!std::isfinite(dt)) return 0;
  if (dt <= kBallSubStep) {
    steps[0] = dt;
    return 1;
  }
  int32_t count = 0;
  float h = kBallSubStep;
  float sum = 0.0f;
  // The bound keeps one slot free: the last pass can fill index 62, and the closing step then goes
  // to index 63.
  while (count < kMaxBallSubSteps - 1) {
    steps[count++] = h;
    sum += h;
    h += kBallSubStep;
    if (sum > dt) {
      steps[count++] = sum - dt;
      break;
    }
  }
  return count;
}

// The picture's centre maps to the origin, and y is flipped because it grows downwards while the
// world's z grows upwards. The top-left corner (0, 0) becomes (-0.1315, depth, 0.0986).
CVector3 BaballeWorldPoint(float x, float y, float depth) {
  return CVector3((x - 0.5f) * kBaballeWorldWidth, depth, (0.5f - y) * kBaballeWorldWidth * 0.75f);
}

// ---- ball ----

CBall::CBall(RZ::CWebcamView* view) : m_View(view) {
  Reset();
  m_BallMask.Alloc(6, 6);
  m_BallMask.Load("sphere_6.raw");
  m_PushMask.Alloc(9, 9);
  m_PushMask.Load("sphere_9.raw");
  m_Object = MakeOutlinedObject("foot.msh");
  kickTimer = 0.0f;
  kicked = 0;
}

CBall::~CBall() {
  if (m_Object != nullptr) m_Object->Release();
  m_BallMask.Free();
  m_PushMask.Free();
}

// The kick timer, the kick flag and the roll angles are left as they are.
void CBall::Reset() {
  // The sample point moves along with the ball; otherwise the jump back to the start would count
  // as distance travelled.
  x = sampleX = 0.5f;
  y = sampleY = 0.25f;
  vx = vy = 0.0f;
  push = CVector2();
  distance = 0.0f;
  sampleTimer = 0.0f;
  age = 0.0f;
}

void CBall::Update(float dt, bool panel) {
  kickTimer += dt;
  // Once per update, not scaled by dt: the roll follows the speed, not the time.
  rollX.Add(kBallRoll * vy);
  rollY.Add(kBallRoll * vx);
  // The panel ball stops here, so its place, age and distance do not change.
  if (panel) return;

  float steps[kMaxBallSubSteps];
  const int32_t count = BaballeSubSteps(dt, steps);
  for (int32_t i = 0; i < count; ++i) Step(steps[i]);

  // The age grows after the sub-steps, so all the steps of one update see the same age in GetPush.
  age += dt;
  sampleTimer += dt;
  if (sampleTimer > kBallSamplePeriod) SampleDistance();
}

void CBall::Step(float h) {
  // Has to come before Advance: ComputeForce also turns vx and vy towards the push, and Advance
  // starts from the turned velocity.
  const CVector2 force = ComputeForce();
  Advance(force, h);
}

void CBall::Advance(const CVector2& force, float h) {
  const CVector2 u(vx, vy);
  // The position below moves with the old velocity u. From rest, gravity of 0.2 over h = 0.01
  // gives vy = 0.002 but no movement until the next step.
  CVector2 w(u.x + force.x / mass * h, u.y + force.y / mass * h);
  // A step that would pass the speed limit drops its acceleration.
  if (w.x * w.x + w.y * w.y > kBallSquaredSpeedLimit) w = u;
  x += h * u.x;
  y += h * u.y;
  vx = w.x;
  vy = w.y;
  Collide();
}

void CBall::Collide() {
  // The test is strict, so a ball put exactly on the floor does not collide again. A speed of 1
  // comes back as -0.65, while 0.15 comes back as -0.0975, which is under the rest limit and
  // becomes 0.
  if (y + kBallHalfHeight > 1.0f) {
    y = 1.0f - kBallHalfHeight;
    vy *= kBallBounce;
    if (std::fabs(vy) < kBallFloorRest) vy = 0.0f;
  } else if (y - kBallHalfHeight < kBallCeiling) {
    y = kBallCeiling + kBallHalfHeight;
    vy *= kBallBounce;
  }
  bool wall = false;
  if (x + kBallHalfWidth > 1.0f) {
    // This is 1 - 3/42, the mirror image of the left wall's limit.
    x = 0.9285714f;
    wall = true;
  } else if (x - kBallHalfWidth < 0.0f) {
    x = kBallHalfWidth;
    wall = true;
  }
  if (wall) {
    vx *= kBallBounce;
    if (std::fabs(vx) < kBallWallRest) vx = 0.0f;
  }
}

CVector2 CBall::ComputeForce() {
  // Multiplied by the mass here and divided by it again in Advance, so the fall does not depend on
  // the mass; the effect of a push does.
  CVector2 gravity(0.0f, kBallGravity * mass);
  // Lying on the floor: no gravity, so the ball rests there.
  if (vy == 0.0f && y + kBallHalfHeight == 1.0f) gravity = CVector2();
  CVector2 p = GetPush();
  p.Normalize();
  if (p.x != 0.0f || p.y != 0.0f) {
    const float speed = CVector2(vx, vy).Length();
    // Averages the velocity with an equally fast one along the push, then restores the speed.
    // Velocity (1, 0) and push (0, -1) give (0.5, -0.5), which is stretched to about (0.707,
    // -0.707).
    CVector2 turned((speed * p.x + vx) * 0.5f, (speed * p.y + vy) * 0.5f);
    turned.SetLength(speed);
    vx = turned.x;
    vy = turned.y;
  }
  return CVector2(kBallPushForce * p.x + gravity.x, kBallPushForce * p.y + gravity.y);
}

CVector2 CBall::GetPush() {
  // Reset cleared the push along with the age, so what is returned during the delay is zero.
  if (age < kBallPushDelay) return push;
  push = CVector2();
  if (m_View == nullptr) return push;
  // The top-left cell of the 6 x 6 ball mask around the ball's centre.
  const int32_t column = static_cast<int32_t>(x * 42.0f - 3.0f);
  const int32_t row = static_cast<int32_t>(y * 32.0f - 3.0f);
  // Motion has to touch the inner 6 x 6 mask first; movement only in the surrounding cells of the
  // 9 x 9 mask does not push the ball.
  if (m_View->GetMaskMotion(&m_BallMask, column, row) != 0.0f) {
    push = m_View->GetPushDirection(&m_PushMask, column - 1, row - 1);
    CheckKick();
  }
  return push;
}

void CBall::CheckKick() {
  if (kickTimer >= kBallKickInterval) {
    kicked = 1;
    kickTimer = 0.0f;
  }
}

// Takes one straight line per call, however many periods have passed. A timer of 0.25 s drops to
// 0.05 s and adds a single distance.
void CBall::SampleDistance() {
  while (sampleTimer > kBallSamplePeriod) sampleTimer -= kBallSamplePeriod;
  distance += CVector2(sampleX - x, sampleY - y).Length();
  sampleX = x;
  sampleY = y;
}

void CBall::Draw(bool panel) {
  if (m_Object == nullptr) return;
  // On the panel the place is read back from the object's own matrix, so the caller has to set
  // that matrix before each draw.
  const CVector3 position = panel ? m_Object->World().Translation() : BaballeWorldPoint(x, y);
  RZ::CMatrix43 m;
  m.SetRotationEuler(rollX.Value(), rollY.Value(), rollZ.Value());
  m.SetTranslation(position);
  if (panel) {
    m.ScaleAxes(kPanelBallScale);
    m_Object->SetFlag(RZ::kObjProjectedTexture, false);
    m_Object->SetProjector(nullptr);
    m_Object->m_OutlineWidth = kPanelOutlineWidth;
  } else {
    m_Object->SetFlag(RZ::kObjProjectedTexture, true);
    m_Object->SetProjector(GetShadowProjector());
    m_Object->m_OutlineWidth = kOutlineWidth;
  }
  m_Object->SetMatrix(m);
  m_Object->Draw();
}

// ---- bonus item ----

CBonusItem::CBonusItem(int32_t kind) {
  // A kind other than the heart's becomes a skull.
  type = static_cast<uint8_t>(kind == TYPE_HEART ? TYPE_HEART : TYPE_SKULL);
  PlaceRandomly();
  state = STATE_HIDDEN;
  timer = 1.5f;
  age = 0.0f;
  hit = 0;
  m_Object = MakeOutlinedObject(type == TYPE_HEART ? "heart.msh" : "skull.msh");
}

CBonusItem::~CBonusItem() {
  if (m_Object != nullptr) m_Object->Release();
}

void CBonusItem::PlaceRandomly() {
  y = RandomFloat(0.17f, 0.9f);
  x = RandomFloat(0.1f, 0.9f);
}

// The states run hidden, growing, ready, hit and back to hidden. The order of the tests matters: a
// hit that runs out falls through to the hidden branch in the same update, so the new 1.5 s wait
// already loses this dt.
void CBonusItem::Update(float dt, float bx, float by) {
  angle.Add(dt);
  age += dt;
  if (state == STATE_HIT) {
    timer -= dt;
    if (timer < 0.0f) {
      timer = 1.5f;
      state = STATE_HIDDEN;
    }
  }
  if (state == STATE_HIDDEN) {
    timer -= dt;
    if (timer < 0.0f) {
      PlaceRandomly();
      state = STATE_GROWING;
      timer = 0.0f;
      // Growth is measured by age, so it restarts at zero whenever the item appears.
      age = 0.0f;
    }
  }
  if (state == STATE_READY && std::fabs(x - bx) < kItemHitWidth && std::fabs(y - by) < kItemHitHeight) {
    hit = 1;
    state = STATE_HIT;
    timer = 0.5f;
  }
  // Comes after the hit test, so an item that has just finished growing can be hit from the next
  // update on.
  if (state == STATE_GROWING && age >= 1.0f) state = STATE_READY;
}

float CBonusItem::Scale() const {
  switch (state) {
    case STATE_GROWING:
      return age < 1.0f ? age : 1.0f;
    case STATE_READY:
      return 1.0f;
    case STATE_HIT:
      // The hit timer runs from 0.5 to 0, so the scale goes from 1 to 0; at 0.25 s it is 0.5.
      return timer * 2.0f;
    default:
      return 0.0f;
  }
}

void CBonusItem::Draw() {
  if (m_Object == nullptr) return;
  const float s = Scale();
  const bool heart = type == TYPE_HEART;
  m_Object->SetPosition(BaballeWorldPoint(x, y, heart ? 0.0f : kSkullDepth), angle.Value(), heart ? s : s * 0.9f);
  m_Object->Draw();
}
