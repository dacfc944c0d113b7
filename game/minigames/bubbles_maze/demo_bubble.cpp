/*
 * Moves and draws the panel's falling bubbles and tells the scene's presenter when and where to
 * reach for the blue one. Update advances the position and sets the scene's variables, while Draw
 * only reads the state; positions are fractions of the viewport.
 */
#include "game/minigames/bubbles_maze/demo_bubble.h"

#include "engine/foundation/random.h"
#include "engine/render/camera.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/scene/scene.h"

namespace {

constexpr float kFallSpeed = 0.25f;
constexpr float kRestartBelow = 1.2f;
constexpr float kRestartLift = 1.5f;
constexpr float kReachAt = 0.25f;
constexpr float kCaughtAt = 0.45f;
constexpr float kSize = 0.1f;  // of the viewport width, both ways

}  // namespace

CDemoBubble::CDemoBubble() : x(RandomFloat(0.0f, 1.0f)), y(-0.3f) {}

void CDemoBubble::Update(float dt, RZ::CScene* scene) {
  y += dt * kFallSpeed;
  if (y > kRestartBelow) {
    // Subtracts instead of assigning a start height, so the overshoot is kept and the bubbles stay
    // evenly spaced.
    y -= kRestartLift;
    touched = false;
    if (kind == kBlue) {
      x = RandomFloat(0.0f, 100.0f) > 50.0f ? 0.12f : RandomFloat(0.65f, 0.85f);
    } else {
      x = RandomFloat(0.0f, 1.0f);
    }
  }
  // Fires once per fall, 2.2 seconds after a start at -0.3. An x of 0.12 gives position 0, and
  // 0.65 to 0.85 gives 1.
  if (kind == kBlue && y > kReachAt && !touched) {
    touched = true;
    if (scene != nullptr) {
      scene->SetVariable("ai_touch", 1.0f);
      scene->SetVariable("ai_pos", x > 0.475f ? 1.0f : 0.0f);
    }
  }
}

void CDemoBubble::Draw(RZ::CTextureRecord* blue, RZ::CTextureRecord* red) const {
  // Hidden 0.8 seconds after the reach begins, but Update keeps it falling so that it holds its
  // place among the others.
  if (kind == kBlue && y > kCaughtAt) return;
  const RZ::CCamera& camera = RZ::GetCamera();
  const float w = static_cast<float>(camera.m_ViewportWidth);
  const float h = static_cast<float>(camera.m_ViewportHeight);
  const float left = x * w + static_cast<float>(camera.m_ViewportX);
  const float top = y * h + static_cast<float>(camera.m_ViewportY);
  RZ::CMaterial material;
  material.m_ShadingType = RZ::kShadingSprite;
  material.m_Flags = 0;
  material.m_BaseTexture = kind == kBlue ? blue : red;
  RZ::CQuad quad;
  quad.m_Material = &material;
  quad.m_Corner0 = CVector3(left, top, 0.0f);
  quad.m_Corner1 = CVector3(left + kSize * w, top + kSize * w, 0.0f);
  quad.Draw();
}
