#pragma once
// The floating pieces of SoapBubble: a bubble or a gift (`CSoapBubble`), a drifting cloud
// (`CSoapCloud`) and a rising score label (`CScorePopup`).
//
// Positions are fractions of the camera viewport (W x H pixels), x to the right and y downwards;
// the strip above kSoapTopEdge stays free for the score bar.

#include <cstdint>

#include "engine/foundation/angle.h"
#include "engine/foundation/damped_value.h"
#include "engine/foundation/vector.h"

class CSoapBubbleGame;
namespace RZ {
class Object;
class CTextStyle;
class CTextureRecord;
}  // namespace RZ

inline constexpr float kSoapTopEdge = 0.08203125f;  // 84 of 768
inline constexpr float kSoapBubbleSpeed = 0.35f;
inline constexpr float kSoapRadius = 0.1f;

class CSoapBubble {
 public:
  enum EKind { KIND_BUBBLE = 0, KIND_GIFT = 1 };
  enum EPhase { PHASE_APPEAR = 0, PHASE_NORMAL = 1, PHASE_VANISH = 2 };

  // A new piece at a random place (a bubble also with a random heading); a gift gets its 3-D
  // object. `game` is null for the panel's demonstration gift.
  CSoapBubble(int32_t kind, CSoapBubbleGame* game);
  ~CSoapBubble();
  CSoapBubble(const CSoapBubble&) = delete;
  CSoapBubble& operator=(const CSoapBubble&) = delete;

  // One frame: spin, wobbles, then the phase's step. `active` is true while the game plays (a
  // gift waits unseen before it, and only active pieces can be touched).
  void Update(float dt, bool active, CSoapBubbleGame* game);
  void Draw();
  // More than a tenth of the piece's 9 x 9 mask cells move (false without a game).
  bool IsTouched(const CSoapBubbleGame* game) const;
  // The centre and the half sizes in viewport pixels.
  CVector2 GetScreenPos() const;
  CVector2 GetHalfSize() const;

  static float AppearTime(int32_t kind);
  static float VanishTime(int32_t kind);
  // A gift caught after g seconds fully visible: trunc(300 / (g + 1)^2 + 100).
  static int32_t GiftValue(float seconds);

  int32_t kind = KIND_BUBBLE;
  int32_t phase = PHASE_APPEAR;
  float x = 0.5f, y = 0.5f;
  float vx = 0.0f, vy = 0.0f;
  float rx = kSoapRadius, ry = kSoapRadius;
  float scale = 1.0f;
  float touchTimer = 0.0f;
  int32_t touches = 0;
  uint8_t done = 0;
  float vanishLeft = 0.0f;
  float appearLeft = 0.0f;
  int32_t alpha = 0;
  CDampedValue wobbleX, wobbleY;
  CAngle wobblePhaseX, wobblePhaseY;
  float giftTimer = 0.0f;
  int32_t value = 0;
  CAngle spin;

 private:
  void UpdateAppear(float dt, bool active, CSoapBubbleGame* game);
  void UpdateNormal(float dt, bool active, CSoapBubbleGame* game);
  void UpdateVanish(float dt);
  void Move(float dt);

  RZ::CTextureRecord* m_Texture = nullptr;
  RZ::Object* m_Object = nullptr;
  CSoapBubbleGame* m_Game = nullptr;
};

// A cloud of the play picture's sky: the bigger ones drift slower.
class CSoapCloud {
 public:
  explicit CSoapCloud(int32_t index);
  void Update(float dt);
  void Draw(RZ::CTextureRecord* even, RZ::CTextureRecord* odd) const;

  float size = 2.0f;
  float x = 0.0f, y = 0.0f;
  int32_t index = 0;
};

// The points of one event over the piece that earned them: rises by its own height a second and
// fades out over 3 s.
class CScorePopup {
 public:
  CScorePopup(float cx, float cy, float hx, float hy, int32_t value);
  void Update(float dt);
  int32_t GetAlpha() const;
  void Draw(RZ::CTextStyle* style) const;

  float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;
  int32_t value = 0;
  float age = 0.0f;
  uint8_t done = 0;
};
