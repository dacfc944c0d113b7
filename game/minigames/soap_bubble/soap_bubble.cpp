/*
 * Steps and draws the bubbles, gifts, clouds and score labels that float over the camera picture.
 * A piece passes through appearing, normal and vanishing, and each step leaves its outcome in
 * `phase`, `touches`, `value` and `done`, which the owning game compares afterwards to score and
 * replace it. Bubbles, gifts and clouds keep viewport fractions and turn them into pixels when
 * needed, while labels hold pixels from the start. Gifts are 3-D objects placed under their screen
 * point, so the game's camera must be set before they are drawn.
 */
#include "game/minigames/soap_bubble/soap_bubble.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "capture/capture_renderer.h"
#include "capture/webcam_view.h"
#include "engine/foundation/random.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/texture_cache.h"
#include "game/minigames/soap_bubble/soap_bubble_game.h"
#include "game/shell/hud.h"

namespace {

constexpr float kBubbleAppear = 2.0f;
constexpr float kGiftAppear = 2.0f / 3.0f;
// About 0.29 s.
constexpr float kBubbleVanish = 0.5f / 1.7f;
constexpr float kGiftVanish = 0.5f;
constexpr float kWobbleRate = 16.0f;  // radians a second
constexpr float kWobbleFade = 4.0f;   // seconds
// A fraction of the viewport: at full strength on a 1024-pixel width, the half width swings by
// about 20 pixels.
constexpr float kWobbleSize = 0.02f;
constexpr float kBounceWobble = 0.3f;
constexpr float kTouchMotion = 0.1f;
constexpr float kLabelLife = 3.0f;
constexpr uint32_t kOutlineBlack = 0xFF000000u;
constexpr float kGiftOutline = 0.02f;

float ViewportW() { return static_cast<float>(RZ::GetCamera().m_ViewportWidth); }
float ViewportH() { return static_cast<float>(RZ::GetCamera().m_ViewportHeight); }

// A screen quad of shading type 6 (the texture's alpha times the colour's).
void DrawSprite(RZ::CTextureRecord* texture, float x0, float y0, float x1, float y1, uint32_t colour, uint8_t flags) {
  // The quad keeps a pointer to this local material, so both must live until Draw has run.
  RZ::CMaterial material;
  material.m_ShadingType = RZ::kShadingSprite;
  material.m_Flags = flags;
  material.m_BaseTexture = texture;
  RZ::CQuad quad;
  quad.m_Material = &material;
  quad.m_Color = colour;
  quad.m_Corner0 = CVector3(x0, y0, 0.0f);
  quad.m_Corner1 = CVector3(x1, y1, 0.0f);
  quad.Draw();
}

}  // namespace

// ---- bubble or gift ----

float CSoapBubble::AppearTime(int32_t kind) { return kind == KIND_GIFT ? kGiftAppear : kBubbleAppear; }
float CSoapBubble::VanishTime(int32_t kind) { return kind == KIND_GIFT ? kGiftVanish : kBubbleVanish; }

// The value falls quickly at first: 400 at once, 175 after one second, 133 after two, and it
// levels out just above 100.
int32_t CSoapBubble::GiftValue(float seconds) {
  const float g = seconds + 1.0f;
  return static_cast<int32_t>(300.0f / (g * g) + 100.0f);
}

CSoapBubble::CSoapBubble(int32_t kindIn, CSoapBubbleGame* game) : kind(kindIn), m_Game(game) {
  const float W = ViewportW(), H = ViewportH();
  rx = kSoapRadius;
  // Scaled by the aspect ratio so that the piece is round in pixels: at 1024 x 768, ry is 0.133
  // and both half sizes come to 102.4 pixels.
  ry = H > 0.0f ? kSoapRadius * W / H : kSoapRadius;
  vanishLeft = VanishTime(kind);
  appearLeft = AppearTime(kind);
  m_Texture = RZ::GetTexture(kind == KIND_GIFT ? "gift.dds" : "Soap_bubble.dds");
  if (kind == KIND_GIFT) {
    m_Object = RZ::Object::Create();
    if (m_Object != nullptr) {
      RZ::TRef<RZ::CMeshRecord> sun = RZ::GetMesh("sun.msh", true);
      if (sun) m_Object->SetMesh(sun.Get());
      m_Object->SetFlag(RZ::kObjProjectedTexture, true);
      m_Object->SetProjector(GetShadowProjector());
      m_Object->SetOutlined(true);
      m_Object->m_OutlineColor = CColor(kOutlineBlack);
      m_Object->m_OutlineWidth = kGiftOutline;
    }
  }
  CVector2 v(RandomFloat(-kSoapBubbleSpeed, kSoapBubbleSpeed), RandomFloat(-kSoapBubbleSpeed, kSoapBubbleSpeed));
  // Only the direction stays random; every bubble gets the same speed.
  v.SetLength(kSoapBubbleSpeed);
  vx = v.x;
  vy = v.y;
  x = RandomFloat(rx, 1.0f - rx);
  // The start range keeps the whole piece between the walls that Move enforces, so a new bubble
  // does not begin with a bounce.
  y = RandomFloat(ry + kSoapTopEdge, 1.0f - ry);
}

CSoapBubble::~CSoapBubble() {
  RZ::ReleaseTexture(m_Texture);
  if (m_Object != nullptr) m_Object->Release();
}

CVector2 CSoapBubble::GetScreenPos() const { return CVector2(x * ViewportW(), y * ViewportH()); }

CVector2 CSoapBubble::GetHalfSize() const {
  float hx = rx * scale, hy = ry * scale;
  if (kind == KIND_BUBBLE) {
    // The wobble changes only the drawn size and the label's box. Bounces and touches use the
    // plain rx and ry.
    hx += std::sin(wobblePhaseX.Value()) * wobbleX.Value() * kWobbleSize;
    hy += std::sin(wobblePhaseY.Value()) * wobbleY.Value() * kWobbleSize;
  }
  return CVector2(hx * ViewportW(), hy * ViewportH());
}

bool CSoapBubble::IsTouched(const CSoapBubbleGame* game) const {
  if (game == nullptr || game->GetView() == nullptr) return false;
  // Converts the top left corner of the piece to mask cells, the viewport counting as 42 x 32.
  // With rx = 0.1, x reaches at most 0.9, so the column is at most 33 and nine cells end exactly
  // at 42.
  const int32_t column = static_cast<int32_t>((x - rx) * 42.0f);
  const int32_t row = static_cast<int32_t>((y - ry) * 32.0f);
  return game->GetView()->GetMaskMotion(game->GetMask(kind), column, row) > kTouchMotion;
}

void CSoapBubble::Update(float dt, bool active, CSoapBubbleGame* game) {
  spin.Add(3.0f * dt);
  // Counts only time in which the gift could be caught, so neither the fade-in nor the countdown
  // lowers its value.
  if (phase == PHASE_NORMAL && active) giftTimer += dt;
  wobblePhaseX.Add(kWobbleRate * dt);
  wobblePhaseY.Add(kWobbleRate * dt);
  wobbleX.Update(dt);
  wobbleX.MoveTo(0.0f, kWobbleFade);
  wobbleY.Update(dt);
  wobbleY.MoveTo(0.0f, kWobbleFade);
  switch (phase) {
    case PHASE_APPEAR:
      // A gift waits, unseen, for the play state.
      if (kind == KIND_BUBBLE || active) UpdateAppear(dt, active, game);
      break;
    case PHASE_NORMAL:
      UpdateNormal(dt, active, game);
      break;
    default:
      UpdateVanish(dt);
      break;
  }
}

void CSoapBubble::UpdateAppear(float dt, bool, CSoapBubbleGame*) {
  const float A = AppearTime(kind);
  scale = 1.0f - appearLeft / A;
  appearLeft -= dt;
  // Clamped before alpha is worked out, so the last appearing step ends at exactly 255.
  if (appearLeft < 0.0f) {
    appearLeft = 0.0f;
    phase = PHASE_NORMAL;
  }
  alpha = 255 - static_cast<int32_t>(appearLeft * 255.0f / A);
  Move(dt);
}

void CSoapBubble::UpdateNormal(float dt, bool active, CSoapBubbleGame* game) {
  alpha = 255;
  if (active && IsTouched(game)) {
    bool counted = false;
    if (kind == KIND_GIFT) {
      // The first touch catches a gift, without the one-second wait that bubbles have.
      phase = PHASE_VANISH;
      value = GiftValue(giftTimer);
      // The timer starts at zero when the bubble is made and runs in the normal phase, so a bubble
      // cannot be hit during its first second there. It also runs while the game is inactive.
      counted = true;
    } else if (touchTimer > 1.0f) {
      // One counted touch a second; the third bursts the bubble.
      ++touches;
      touchTimer = 0.0f;
      wobbleX.Reset(1.0f);
      wobbleY.Reset(1.0f);
      // With the phase at zero the sine is zero, so the label made below gets the bubble's plain
      // size and the swing starts from rest.
      wobblePhaseX.Set(0.0f);
      wobblePhaseY.Set(0.0f);
      if (touches == 3) {
        value = -1000;
        phase = PHASE_VANISH;
      } else {
        value = -200;
      }
      counted = true;
    }
    // Must follow the assignments above, because the label copies `value` and the current place
    // and size.
    if (counted && game != nullptr) game->AddPopup(*this);
  }
  Move(dt);
  touchTimer += dt;
}

// The piece no longer moves in this phase. Scale and alpha use the time left before this step, so
// the first vanishing frame starts at full alpha.
void CSoapBubble::UpdateVanish(float dt) {
  const float V = VanishTime(kind);
  const float t = vanishLeft;
  alpha = static_cast<int32_t>(t * 255.0f / V);
  if (kind == KIND_GIFT) {
    // Swells to twice its size in the first third, then shrinks to nothing.
    const float e = V - t;
    const float third = 0.33f * V;
    // Both branches give 2 where they meet. For a gift V is 0.5, so it grows for 0.165 s and
    // shrinks for the remaining 0.335 s.
    scale = e < third ? e / third + 1.0f : (1.0f - (e - third) / (V - third)) * 2.0f;
  } else {
    scale = t / V;
  }
  vanishLeft -= dt;
  if (vanishLeft < 0.0f) {
    vanishLeft = 0.0f;
    // Tells the owner to book the points and replace the piece.
    done = 1;
  }
}

void CSoapBubble::Move(float dt) {
  if (kind != KIND_BUBBLE) return;
  x += vx * dt;
  y += vy * dt;
  bool bounceX = false, bounceY = false;
  if (x + rx > 1.0f) {
    vx = -vx;
    // Put back on the wall as well as turned round; a bubble left outside could flip again on the
    // next step and stick there.
    x = 1.0f - rx;
    bounceX = true;
  }
  if (x - rx < 0.0f) {
    x = rx;
    vx = -vx;
    bounceX = true;
  }
  if (bounceX) {
    // Raises a weak wobble to the bounce's strength but leaves the stronger one of a recent touch
    // alone.
    if (wobbleX.Value() < kBounceWobble) wobbleX.Reset(kBounceWobble);
    wobblePhaseX.Set(0.0f);
  }
  if (y + ry > 1.0f) {
    vy = -vy;
    y = 1.0f - ry;
    bounceY = true;
  }
  if (y - ry < kSoapTopEdge) {
    vy = -vy;
    y = ry + kSoapTopEdge;
    bounceY = true;
  }
  if (bounceY) {
    if (wobbleY.Value() < kBounceWobble) wobbleY.Reset(kBounceWobble);
    wobblePhaseY.Set(0.0f);
  }
}

void CSoapBubble::Draw() {
  const CVector2 c = GetScreenPos();
  if (kind == KIND_GIFT) {
    // A gift waiting for play has alpha 0 but still its initial scale of 1, so it would show at
    // full size. The next appearing step works the scale out afresh.
    if (alpha == 0) scale = 0.001f;
    if (m_Object == nullptr) return;
    const RZ::CCamera& camera = RZ::GetCamera();
    CVector3 world;
    // The game's eye looks at the origin along y, so its distance from the plane y = 0 is |eye.y|.
    // The line after removes any remaining offset from that plane.
    camera.ScreenToWorld(c, world, std::fabs(camera.m_Eye.y));
    world.y = 0.0f;
    m_Object->SetPosition(world, spin.Value(), scale);
    m_Object->Draw();
    return;
  }
  const CVector2 h = GetHalfSize();
  const uint32_t a = static_cast<uint32_t>(std::clamp(alpha, 0, 255));
  DrawSprite(m_Texture, c.x - h.x, c.y - h.y, c.x + h.x, c.y + h.y, (a << 24) | 0x00FFFFFFu, RZ::kMaterialDepthTest);
}

// ---- cloud ----

CSoapCloud::CSoapCloud(int32_t i) : size(2.0f - static_cast<float>(i) * 0.125f), index(i) {
  y = RandomFloat(0.75f, 0.85f);
  x = RandomFloat(-0.3f, 1.3f);
}

void CSoapCloud::Update(float dt) {
  x += 0.1f / size * dt;
  // Subtracting the whole span keeps the overshoot. The largest cloud is a quarter of the width,
  // so at -0.3 it is still wholly off screen.
  if (x > 1.3f) x -= 1.6f;
}

void CSoapCloud::Draw(RZ::CTextureRecord* even, RZ::CTextureRecord* odd) const {
  const float W = ViewportW(), H = ViewportH();
  const float x0 = x * W, y0 = y * H;
  DrawSprite((index & 1) == 0 ? even : odd, x0, y0, x0 + size * 128.0f * W / 1024.0f, y0 + size * 64.0f * H / 768.0f,
             0xFFFFFFFFu, 0);
}

// ---- score label ----

CScorePopup::CScorePopup(float cx, float cy, float hx, float hy, int32_t v)
    : x0(cx - 0.4f * hx), y0(cy - 0.4f * hy), x1(cx + 0.4f * hx), y1(cy + 0.4f * hy), value(v) {}

void CScorePopup::Update(float dt) {
  age += dt;
  if (age >= kLabelLife) {
    age = kLabelLife;
    done = 1;
  }
}

int32_t CScorePopup::GetAlpha() const {
  // Linear over the label's life: at 1.5 s it is 127.
  return static_cast<int32_t>((1.0f - std::min(age, kLabelLife) * 0.33333334f) * 255.0f);
}

void CScorePopup::Draw(RZ::CTextStyle* style) const {
  RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
  if (renderer == nullptr || style == nullptr) return;
  char digits[16];
  // A negative number brings its own sign; zero and gains get a plus.
  std::snprintf(digits, sizeof digits, value >= 0 ? "+%d" : "%d", static_cast<int>(value));
  char16_t text[16] = {};
  for (size_t i = 0; digits[i] != '\0' && i + 1 < 16; ++i) text[i] = static_cast<char16_t>(digits[i]);
  // The box is moved rather than the stored corners, so the rise depends on age alone: after 2 s
  // the label stands two box heights up.
  const float up = (y1 - y0) * age;
  const uint32_t a = static_cast<uint32_t>(std::clamp(GetAlpha(), 0, 255)) << 24;
  const uint32_t colour = a | (value >= 0 ? 0x00FFFFFFu : 0x00FF0000u);
  renderer->FitTextToBox(style, x0, y0 - up, x1, y1 - up, text);
  renderer->DrawText(style, text, colour, x0, y0 - up);
  renderer->EndFit();
}
