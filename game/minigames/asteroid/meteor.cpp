/*
 * Runs the meteors and explosions of the asteroid game as two process-wide linked lists.
 * Constructors link an object at the head of its list and destructors take it out, so new and
 * delete are all the bookkeeping a caller needs. A meteor's Move paints its id into the game's id
 * map, and its Update charges the hit meter with the motion the game reports for that id. A full
 * meter leads to Explode, which adds an explosion and then either deletes the meteor or shrinks it
 * and adds a second one. Drawing turns screen fractions, y upwards, into pixels with y downwards.
 */
#include "game/minigames/asteroid/meteor.h"

#include <algorithm>
#include <cmath>

#include "capture/motion_grid.h"
#include "engine/foundation/random.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/camera.h"
#include "game/minigames/asteroid/asteroid_game.h"

namespace {

constexpr uint32_t kExplosionColour = 0xc8f28221u;

// Walks the links rather than the items, so removing the head needs no special case. An item that
// is not in the list leaves the list unchanged.
template <class T>
void Unlink(T*& head, T* item) {
  for (T** at = &head; *at != nullptr; at = &(*at)->next) {
    if (*at == item) {
      *at = item->next;
      // Clearing the link means that a loop which deletes items must read next beforehand, as
      // UpdateExplosions does.
      item->next = nullptr;
      return;
    }
  }
}

}  // namespace

CAsteroidShared& AsteroidShared() {
  static CAsteroidShared shared;
  return shared;
}

// The minimum of 1 keeps the divisions by width and height in GridRow and GridColumn defined for
// an empty viewport.
float AsteroidScreenWidth() { return static_cast<float>(std::max(RZ::GetCamera().m_ViewportWidth, 1)); }
float AsteroidScreenHeight() { return static_cast<float>(std::max(RZ::GetCamera().m_ViewportHeight, 1)); }

// Expects ordered corners, x0 <= x1 and y0 <= y1.
bool IsQuadOnScreen(float x0, float y0, float x1, float y1, float width, float height) {
  return x0 <= width && y0 <= height && x1 >= 0.0f && y1 >= 0.0f;
}

void TurnVelocity(float& vx, float& vy, float a) {
  const float c = std::cos(a), s = std::sin(a);
  // Both results need the old vx and vy, hence the temporaries. For example (0.6, 0) turned by
  // 0.4987 becomes about (0.527, 0.287).
  const float x = vx * c - vy * s;
  const float y = vx * s + vy * c;
  vx = x;
  vy = y;
}

// ---- meteor ----

CMeteor::CMeteor(CAsteroidGame* owner) : game(owner) {
  CAsteroidShared& shared = AsteroidShared();
  hitMeter.chargeRate = shared.hitRate;
  id = shared.idCounter;
  // After 255 the counter goes back to 1, so 0 is not handed out. Two meteors share an id, and
  // with it their motion, if one still lives when the counter comes round again.
  shared.idCounter = shared.idCounter == 255 ? uint8_t{1} : static_cast<uint8_t>(shared.idCounter + 1);
  quad.m_Material = shared.meteorMaterial;
  quad.m_Color = 0xFFFFFFFFu;
  x = y = 0.5f;
  const float a = RandomFloat(0.0f, kTwoPi);
  vx = kMeteorSpeed * std::cos(a);
  vy = kMeteorSpeed * std::sin(a);
  size = 8;
  next = shared.meteors;
  shared.meteors = this;
  spin = CAngle(RandomFloat(0.0f, kTwoPi));
}

CMeteor::~CMeteor() { Unlink(AsteroidShared().meteors, this); }

// y points up while rows count down, hence 1 - y. At 640 x 480 a size-8 meteor at y = 0.5 has r =
// 60.95, so its top is at 179.05 pixels, or 11.94 rows; adding 0.5 and truncating gives 12.
int32_t CMeteor::GridRow() const {
  const float W = AsteroidScreenWidth(), H = AsteroidScreenHeight();
  const float r = static_cast<float>(size) * W * kMeteorSizeUnit;
  return static_cast<int32_t>(((1.0f - y) * H - r) / H * 32.0f + 0.5f);
}

// Negative near the left edge: size 8 at x = 0 gives -4 + 0.5 = -3.5, which the cast cuts to -3.
int32_t CMeteor::GridColumn() const {
  const float W = AsteroidScreenWidth();
  const float r = static_cast<float>(size) * W * kMeteorSizeUnit;
  return static_cast<int32_t>((x * W - r) / W * 42.0f + 0.5f);
}

void CMeteor::Move(float dt) {
  x += vx * dt;
  y += vy * dt;
  // The overshoot is dropped: x = -0.01 becomes exactly 1, which the strict comparisons then leave
  // alone.
  if (x < 0.0f) {
    x = 1.0f;
  } else if (x > 1.0f) {
    x = 0.0f;
  }
  if (y < 0.0f) {
    y = 1.0f;
  } else if (y > 1.0f) {
    y = 0.0f;
  }
  if (game != nullptr) {
    if (const RZ::CMotionMask* mask = game->GetSphereMask(size)) {
      mask->Paint(game->GetIdMap(), RZ::kGridColumns, RZ::kGridRows, GridRow(), GridColumn(), id, true);
    }
  }
  // Small meteors spin faster; the spin follows the horizontal direction.
  spin.Add((vx < 0.0f ? 1.0f : -1.0f) * 5.0f / static_cast<float>(size) * dt);
}

void CMeteor::Update(float dt) {
  hitMeter.Update(dt, game != nullptr ? game->GetMotion(id) : 0.0f);
  // Must stay the last statement, because Explode may have deleted this meteor.
  if (hitMeter.charge >= 1.0f) Explode();
}

// On level 0, where 4 is the smallest size, one size-8 meteor takes 1 + 2 + 4 + 8 + 16 = 31 bursts
// to clear, through the sizes 8 to 4.
void CMeteor::Explode() {
  if (game != nullptr) {
    game->CountBurst();
    if (game->GetBoomSound() != nullptr) game->GetBoomSound()->Play(1.0f);
  }
  // Made before the size drops, so the explosion starts as large as the meteor that burst. The
  // pointer is not kept, since the explosion has linked itself into its list.
  new CMeteorExplosion(x, y, vx, vy, static_cast<float>(size));
  size -= 1;
  if (size < (game != nullptr ? game->GetMinMeteorSize() : 4)) {
    delete this;
    return;
  }
  // This object lives on as one of the two pieces, so its full meter has to be emptied; the other
  // piece starts with a meter of its own.
  hitMeter.state = RZ::CKeyCharge::kIdle;
  hitMeter.graceTime = 0.0f;
  hitMeter.charge = 0.0f;
  hitMeter.previousCharge = 0.0f;
  // The constructor gives a centred size-8 meteor with a random direction, so size, place and
  // velocity are all overwritten below. Its new id and random spin stay.
  CMeteor* piece = new CMeteor(game);
  piece->size = size;
  piece->x = x;
  piece->y = y;
  // Copied before the first turn, which overwrites vx and vy. The pieces end up about 57 degrees
  // apart at the old speed.
  float pvx = vx, pvy = vy;
  TurnVelocity(vx, vy, kMeteorSplitAngle);
  TurnVelocity(pvx, pvy, -kMeteorSplitAngle);
  piece->vx = pvx;
  piece->vy = pvy;
}

void CMeteor::Draw() {
  const float W = AsteroidScreenWidth(), H = AsteroidScreenHeight();
  const float r = static_cast<float>(size) * W * kMeteorSizeUnit;
  const float cx = x * W, cy = (1.0f - y) * H;
  quad.m_Material = AsteroidShared().meteorMaterial;
  quad.m_Rotation = spin.Value();
  quad.m_TexCorner0 = CVector2(0.0f, 0.0f);
  quad.m_TexCorner1 = CVector2(1.0f, 1.0f);
  // The copies make a meteor that hangs over one edge show up at the opposite one. At W = 640,
  // size 8 at x = 0.02 starts at -48 pixels, and the copy with i = 1 fills in from 592.
  for (int32_t j = -1; j <= 1; ++j) {
    const float dy = static_cast<float>(j) * H;
    for (int32_t i = -1; i <= 1; ++i) {
      const float dx = static_cast<float>(i) * W;
      const float x0 = cx - r + dx, y0 = cy - r + dy, x1 = cx + r + dx, y1 = cy + r + dy;
      if (!IsQuadOnScreen(x0, y0, x1, y1, W, H)) continue;
      quad.m_Corner0 = CVector3(x0, y0, 0.0f);
      quad.m_Corner1 = CVector3(x1, y1, 0.0f);
      quad.Draw();
    }
  }
}

// Ends because each destructor moves the list head on to the next meteor.
void DeleteAllMeteors() {
  while (AsteroidShared().meteors != nullptr) delete AsteroidShared().meteors;
}

int32_t CountMeteors() {
  int32_t n = 0;
  for (CMeteor* m = AsteroidShared().meteors; m != nullptr; m = m->next) ++n;
  return n;
}

// ---- explosion ----

CMeteorExplosion::CMeteorExplosion(float px, float py, float pvx, float pvy, float psize) {
  CAsteroidShared& shared = AsteroidShared();
  next = shared.explosions;
  shared.explosions = this;
  x = px;
  y = py;
  vx = pvx;
  vy = pvy;
  size = psize;
  quad.m_Material = shared.explosionMaterial;
  quad.m_Color = kExplosionColour;
  quad.m_TexCorner0 = CVector2(0.0f, 0.0f);
  quad.m_TexCorner1 = CVector2(0.125f, 0.125f);
}

CMeteorExplosion::~CMeteorExplosion() { Unlink(AsteroidShared().explosions, this); }

void CMeteorExplosion::Update(float dt) {
  x += vx * dt;
  y += vy * dt;
  // Grows by 6 size units per second, so an explosion of size 8 has reached about 14 after one
  // second.
  size += 6.0f * dt;
  // Each component slows down, but never turns round.
  for (float* c : {&vx, &vy}) {
    // With dt of 1 or more the result would be zero or change sign, and the component then keeps
    // its old value.
    const float slowed = *c - *c * dt;
    if ((*c > 0.0f && slowed > 0.0f) || (*c < 0.0f && slowed < 0.0f)) *c = slowed;
  }
  // The age is tested before it grows. With steps of 0.5 s the third update brings it to 1.5, and
  // the fourth marks the explosion done.
  if (age > 1.0f) done = 1;
  age += dt;
}

int32_t CMeteorExplosion::Alpha() const {
  const float h = std::min(age, 1.0f);
  return static_cast<int32_t>((1.0f - h) * 255.0f);
}

// Each fifth of a second is one pass through the strip. At age 0.3, h is 1.5, reduced to 0.5, and
// 0.5 * 7 = 3.5 gives frame 3.
int32_t CMeteorExplosion::Frame() const {
  float h = std::min(age, 1.0f) * 5.0f;
  while (h > 1.0f) h -= 1.0f;
  return std::clamp(static_cast<int32_t>(h * 7.0f), 0, 7);
}

void CMeteorExplosion::Draw() {
  if (done != 0) return;
  const float W = AsteroidScreenWidth(), H = AsteroidScreenHeight();
  const float e = W * size * kMeteorSizeUnit;
  const float cx = x * W, cy = (1.0f - y) * H;
  quad.m_Material = AsteroidShared().explosionMaterial;
  quad.m_Corner0 = CVector3(cx - e, cy - e, 0.0f);
  quad.m_Corner1 = CVector3(cx + e, cy + e, 0.0f);
  // The fading alpha replaces the constant's own top byte; only its colour bytes are kept.
  quad.m_Color = (static_cast<uint32_t>(Alpha()) << 24) | (kExplosionColour & 0x00FFFFFFu);
  const float u = static_cast<float>(Frame()) * 0.125f;
  quad.m_TexCorner0 = CVector2(u, 0.0f);
  quad.m_TexCorner1 = CVector2(u + 0.125f, 0.125f);
  quad.Draw();
}

void DeleteAllExplosions() {
  while (AsteroidShared().explosions != nullptr) delete AsteroidShared().explosions;
}

void UpdateExplosions(float dt) {
  CMeteorExplosion* e = AsteroidShared().explosions;
  while (e != nullptr) {
    // Read before the delete, as the destructor clears the link and frees the object.
    CMeteorExplosion* following = e->next;
    e->Update(dt);
    if (e->done != 0) delete e;
    e = following;
  }
}

void DrawExplosions() {
  for (CMeteorExplosion* e = AsteroidShared().explosions; e != nullptr; e = e->next) e->Draw();
}

int32_t CountExplosions() {
  int32_t n = 0;
  for (CMeteorExplosion* e = AsteroidShared().explosions; e != nullptr; e = e->next) ++n;
  return n;
}
