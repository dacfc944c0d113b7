#pragma once
// The ball of Baballe and its two bonus items, in normalized picture coordinates: x from 0 at the
// left edge of the shown (mirrored) camera picture to 1 at its right edge, y from 0 at the top to
// 1 at the bottom, so that grid column = x * 42 and row = y * 32.
//
// The ball falls under a light gravity, bounces off the floor, a ceiling line and both side walls,
// and is pushed away from the grid cells that move against it.

#include <cstdint>

#include "capture/motion_mask.h"
#include "engine/foundation/angle.h"
#include "engine/foundation/vector.h"

namespace RZ {
class CWebcamView;
class Object;
}  // namespace RZ

inline constexpr float kBallHalfWidth = 0.071428575f;  // 3 / 42
inline constexpr float kBallHalfHeight = 0.09375f;     // 3 / 32
inline constexpr float kBallCeiling = 0.07f;
inline constexpr float kBallGravity = 0.2f;
inline constexpr float kBallPushForce = 3.0f;
inline constexpr float kBallSquaredSpeedLimit = 25.0f;
inline constexpr float kBallBounce = -0.65f;
inline constexpr float kBallFloorRest = 0.1f;
inline constexpr float kBallWallRest = 0.01f;
inline constexpr float kBallPushDelay = 0.3f;
inline constexpr float kBallKickInterval = 0.1f;
inline constexpr float kBallSubStep = 0.01f;
inline constexpr float kBallSamplePeriod = 0.1f;
inline constexpr float kBallRoll = 0.2f;
inline constexpr float kItemHitWidth = 0.107142866f;  // 4.5 / 42
inline constexpr float kItemHitHeight = 0.140625f;    // 4.5 / 32
// The world size of the picture's width; the height is three quarters of it.
inline constexpr float kBaballeWorldWidth = 0.263f;

// The most sub-steps one update runs: the growing steps of a 200 ms frame need 7, and 64 of
// them cover more than 20 s, far beyond any frame the clock hands out.
inline constexpr int32_t kMaxBallSubSteps = 64;

// The sub-steps by which one update of dt seconds advances the ball; returns their count. Up to
// 0.01 s: one step of dt. Longer: steps that grow by 0.01 s (0.01, 0.02, 0.03, ...) until their
// sum exceeds dt, then one last step of (sum - dt), so that the ball runs ahead of the clock (a
// frame of 0.035 s is simulated as 0.01 + 0.02 + 0.03 + 0.025 s). A dt that is not a finite
// number gives no step.
int32_t BaballeSubSteps(float dt, float (&steps)[kMaxBallSubSteps]);

// The world point at which a normalized picture point is drawn (seen by the game's 1-degree
// camera from (0, -15, 0)); `depth` moves it along the view axis.
CVector3 BaballeWorldPoint(float x, float y, float depth = 0.0f);

class CBall {
 public:
  // `view` answers the motion queries (null: the ball is never pushed).
  explicit CBall(RZ::CWebcamView* view);
  ~CBall();
  CBall(const CBall&) = delete;
  CBall& operator=(const CBall&) = delete;

  // Back to (0.5, 0.25) at rest, with no push, distance or age.
  void Reset();
  // One update: the roll and the kick timer; unless it is the panel ball, the sub-steps and the
  // distance samples.
  void Update(float dt, bool panel);
  // One sub-step of h seconds.
  void Step(float h);
  // Gravity (none while lying on the floor) plus the push; turns the velocity halfway towards a
  // push, keeping its speed.
  CVector2 ComputeForce();
  // The push direction from the moving cells against the ball (none during the first 0.3 s).
  CVector2 GetPush();
  // Raises the kick flag at most once per 0.1 s.
  void CheckKick();
  // Adds the way from the last sample to the path length.
  void SampleDistance();
  // Moves by h with the current velocity, then takes the force's acceleration unless it would pass
  // the speed limit, then bounces off the floor, ceiling and walls.
  void Advance(const CVector2& force, float h);
  // The floor, ceiling and wall rules on the current position and velocity.
  void Collide();
  void Draw(bool panel);

  RZ::Object* GetObject() const { return m_Object; }

  float x = 0.5f, y = 0.25f;
  float sampleX = 0.5f, sampleY = 0.25f;
  float vx = 0.0f, vy = 0.0f;
  float mass = 1.0f;
  CVector2 push;
  float distance = 0.0f;
  float sampleTimer = 0.0f;
  CAngle rollX, rollY, rollZ;
  float age = 0.0f;
  uint8_t kicked = 0;
  float kickTimer = 0.0f;

 private:
  RZ::CWebcamView* m_View = nullptr;
  RZ::CMotionMask m_BallMask;
  RZ::CMotionMask m_PushMask;
  RZ::Object* m_Object = nullptr;
};

class CBonusItem {
 public:
  enum EState { STATE_GROWING = 0, STATE_READY = 1, STATE_HIDDEN = 2, STATE_HIT = 3 };
  enum EType { TYPE_SKULL = 0, TYPE_HEART = 1 };

  explicit CBonusItem(int32_t type);
  ~CBonusItem();
  CBonusItem(const CBonusItem&) = delete;
  CBonusItem& operator=(const CBonusItem&) = delete;

  // A new place: y in [0.17, 0.9), then x in [0.1, 0.9).
  void PlaceRandomly();
  // Hidden 1.5 s, growing 1 s, ready to be hit by the ball at (bx, by), shrinking 0.5 s once hit.
  void Update(float dt, float bx, float by);
  // The drawn size by state: growing with its age, 1 when ready, 0 hidden, shrinking once hit.
  float Scale() const;
  void Draw();

  int32_t state = STATE_HIDDEN;
  float x = 0.5f, y = 0.5f;
  float timer = 1.5f;
  float age = 0.0f;
  uint8_t hit = 0;
  CAngle angle;
  uint8_t type = TYPE_HEART;

 private:
  RZ::Object* m_Object = nullptr;
};
