#pragma once
// The meteors of Asteroid and the explosions they leave. Both live in process-wide lists, newest
// first: a meteor drifts across the screen (wrapping at the edges), paints its id into the game's
// id map every frame and bursts once its hit meter is full; a burst leaves an explosion and splits
// the meteor into two smaller ones flying apart, until the smallest size of the level is passed.
//
// Screen coordinates are fractions of the W x H viewport, x to the right and y upwards; a size
// unit is W / 84 pixels of radius, half a column of the 42 x 32 motion grid.

#include <cstdint>

#include "capture/key_charge.h"
#include "engine/foundation/angle.h"
#include "engine/render/quad.h"

class CAsteroidGame;
namespace RZ {
class CMaterial;
}

// The radius of one size unit as a share of the screen width.
inline constexpr float kMeteorSizeUnit = 0.011904762f;
// The turn that sends the two pieces of a burst apart (the float 0x3EFF5116).
inline constexpr float kMeteorSplitAngle = 0.4986655f;
// The speed of a new game's meteor, in screen fractions per second.
inline constexpr float kMeteorSpeed = 0.6f;

class CMeteor {
 public:
  // A size-8 meteor in the screen's centre flying in a random direction, with the next id and the
  // hit rate of now, linked at the head of the list.
  explicit CMeteor(CAsteroidGame* game);
  ~CMeteor();  // unlinks it
  CMeteor(const CMeteor&) = delete;
  CMeteor& operator=(const CMeteor&) = delete;

  // Moves by dt (wrapping 0 <-> 1), paints the id into the game's id map and turns the picture.
  void Move(float dt);
  // Charges the hit meter with the motion under the id; a full meter bursts the meteor, which may
  // delete it.
  void Update(float dt);
  // Boom, explosion, one size less; below the level's smallest size the meteor is deleted,
  // otherwise it splits in two.
  void Explode();
  // Drawn at its place and at the eight places one screen away, where they overlap the screen.
  void Draw();

  // The grid cell of the mask's top-left corner for the current place and size.
  int32_t GridRow() const;
  int32_t GridColumn() const;

  int32_t size = 8;
  RZ::CQuad quad;
  CAngle spin;
  float x = 0.5f, y = 0.5f;
  float vx = 0.0f, vy = 0.0f;
  RZ::CKeyCharge hitMeter;
  uint8_t id = 1;
  CMeteor* next = nullptr;
  CAsteroidGame* game = nullptr;
};

class CMeteorExplosion {
 public:
  // Linked at the head of the explosion list; its quad shows the first frame.
  CMeteorExplosion(float x, float y, float vx, float vy, float size);
  ~CMeteorExplosion();  // unlinks it
  CMeteorExplosion(const CMeteorExplosion&) = delete;
  CMeteorExplosion& operator=(const CMeteorExplosion&) = delete;

  // Drifts (slowing down, no wrap) and grows; done once older than 1 s.
  void Update(float dt);
  // Eight frames of the explosion strip, five times over while it fades out.
  void Draw();
  // The strip frame (0..7) and the alpha byte shown at the current age.
  int32_t Frame() const;
  int32_t Alpha() const;

  RZ::CQuad quad;
  uint8_t done = 0;
  float x = 0.0f, y = 0.0f, vx = 0.0f, vy = 0.0f;
  float size = 0.0f;
  float age = 0.0f;
  CMeteorExplosion* next = nullptr;
};

// What the program keeps of Asteroid between games.
struct CAsteroidShared {
  CMeteor* meteors = nullptr;  // newest first
  CMeteorExplosion* explosions = nullptr;
  RZ::CMaterial* meteorMaterial = nullptr;
  RZ::CMaterial* explosionMaterial = nullptr;
  float hitRate = 9.0f;
  uint8_t idCounter = 1;  // 1..255, never reset between games
  uint8_t firstTime[3] = {1, 1, 1};
};
CAsteroidShared& AsteroidShared();

// The camera viewport's size in pixels (at least 1 x 1).
float AsteroidScreenWidth();
float AsteroidScreenHeight();

void DeleteAllMeteors();
int32_t CountMeteors();
void DeleteAllExplosions();
// Updates every explosion and deletes the done ones.
void UpdateExplosions(float dt);
void DrawExplosions();
int32_t CountExplosions();

// True when the pixel rectangle overlaps the W x H screen, edges included.
bool IsQuadOnScreen(float x0, float y0, float x1, float y1, float width, float height);
// v turned by a radians about the axis out of the screen.
void TurnVelocity(float& vx, float& vy, float a);
