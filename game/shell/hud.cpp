/*
 * Keeps the shared interface textures, sounds and shadow projector in one file-wide record and
 * draws the common 2-D pieces from it. LoadSharedUiResources has to run before the pieces have
 * their pictures, and FreeSharedUiResources gives everything back. Nearly all drawing goes through
 * two helpers, one for a textured rectangle and one for text fitted to a box, into the current
 * capture renderer; the grass strip builds engine quads itself. The message lines, pointer fade
 * and hint blink are file-wide state as well, changed by setters and per-frame updates and read by
 * the draw functions.
 */
#include "game/shell/hud.h"

#include <memory>
#include <vector>

#include "capture/webcam_view.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "engine/foundation/text/text_table.h"
#include "capture/engine_capture_renderer.h"
#include "engine/foundation/random.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_projector.h"
#include "engine/render/texture_record.h"
#include "game/shell/battery.h"
#include "game/shell/picture_list.h"

namespace {

constexpr int32_t kShadingSprite = 6;

// The textures are references that FreeSharedUiResources releases by hand, while the sounds are
// owned and go with their unique_ptr.
struct CSharedUi {
  bool loaded = false;
  RZ::CTextureRecord* textures[kUiTextureCount] = {};
  std::unique_ptr<CSound> sounds[kUiSoundCount];
  RZ::CTextureProjector* projector = nullptr;
};
CSharedUi g_ui;

CSmallWString g_messageLines[2];
bool g_messageSecondShown = false;

CDampedValue g_pointerFade;
bool g_pointerHidden = true;
CDampedValue g_hintBlink;

// Owns each beep beyond the call that started it. The list grows by one per error until
// FreeErrorBeeps empties it.
std::vector<std::unique_ptr<CSound>> g_beeps;

float ScreenW() { return static_cast<float>(RZ::CaptureScreenWidth()); }
float ScreenH() { return static_cast<float>(RZ::CaptureScreenHeight()); }

// The null test comes first because two null renderers would compare equal and pass for the
// engine's.
bool EngineRendererActive() {
  return RZ::GetCaptureRenderer() != nullptr && RZ::GetCaptureRenderer() == RZ::GetEngineCaptureRenderer();
}

// The style belongs to the webcam view, so without a view the text calls receive a null style.
RZ::CTextStyle* LargeStyle() {
  RZ::CWebcamView* view = RZ::GetWebcamView();
  return view != nullptr ? view->GetLargeTextStyle() : nullptr;
}

void Sprite(RZ::CTextureRecord* texture, float x0, float y0, float x1, float y1, uint32_t colour, float u0 = 0.0f,
            float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f) {
  RZ::CCaptureQuad q;
  q.shadingType = kShadingSprite;
  q.baseTexture = texture;
  q.colour = colour;
  q.x0 = x0;
  q.y0 = y0;
  q.x1 = x1;
  q.y1 = y1;
  q.u0 = u0;
  q.v0 = v0;
  q.u1 = u1;
  q.v1 = v1;
  RZ::CaptureDrawQuad(q);
}

// Fit, draw and EndFit form one bracket: the text starts at the box's top left corner, and EndFit
// must follow before other text is drawn.
void FitAndDraw(const CSmallWString& text, float l, float t, float r, float b, uint32_t colour) {
  RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
  if (renderer == nullptr) return;
  RZ::CTextStyle* style = LargeStyle();
  renderer->FitTextToBox(style, l, t, r, b, text.Text());
  renderer->DrawText(style, text.Text(), colour, l, t);
  renderer->EndFit();
}

}  // namespace

void LoadSharedUiResources() {
  for (int i = 0; i < kUiTextureCount; ++i) g_ui.textures[i] = RZ::CaptureLoadTexture(kUiTextureNames[i]);
  for (int i = 0; i < kUiSoundCount; ++i) g_ui.sounds[i] = std::make_unique<CSound>(kUiSoundNames[i]);
  // The shadow projector needs the engine's own texture records.
  if (EngineRendererActive() && g_ui.projector == nullptr) {
    g_ui.projector = RZ::CTextureProjector::Create();
    RZ::CTextureRecord* shadow = RZ::GetTexture("shadmap.dds");
    g_ui.projector->SetTexture(shadow);
    RZ::ReleaseTexture(shadow);
    g_ui.projector->m_Flags |= 1u;
  }
  // UpdatePointerFade picks its target from g_pointerHidden, so the flag has to be set before that
  // call.
  g_pointerFade.Reset(0.0f);
  g_pointerHidden = true;
  UpdatePointerFade(0.0f);
  FillPictureLists();
  g_ui.loaded = true;
}

RZ::CTextureProjector* GetShadowProjector() { return g_ui.projector; }

void FreeSharedUiResources() {
  ClearPictureLists();
  for (RZ::CTextureRecord*& t : g_ui.textures) RZ::CaptureReleaseTexture(t);
  for (auto& s : g_ui.sounds) s.reset();
  if (g_ui.projector != nullptr) g_ui.projector->Release();
  g_ui.projector = nullptr;
  g_ui.loaded = false;
}

bool SharedUiResourcesLoaded() { return g_ui.loaded; }
RZ::CTextureRecord* GetUiTexture(UiTexture which) { return g_ui.textures[which]; }
// Null before loading and after freeing, so callers test the result.
CSound* GetUiSound(UiSound which) { return g_ui.sounds[which].get(); }

// Cuts the panel into 3 x 3 sprites: the corners keep the size l, the edges stretch one way and
// the middle stretches both ways.
void DrawPanelFrame(const CVector2& c0, const CVector2& c1, float, float size, int32_t style, int32_t alpha) {
  RZ::CTextureRecord* texture = nullptr;
  switch (style) {
    case 0:
      texture = g_ui.textures[kUiSquareButton];
      break;
    case 1:
      texture = g_ui.textures[kUiSquareButtonHole];
      break;
    case 2:
      texture = g_ui.textures[kUiSquareButtonFrame];
      break;
    case 4:
      texture = g_ui.textures[kUiSquareButtonHoleHighlit];
      break;
    case 5:
      texture = g_ui.textures[kUiSquareButtonFrameHighlit];
      break;
    default:
      break;
  }
  const float width = c1.x - c0.x;
  const float height = c1.y - c0.y;
  // The corner shrinks until three of them fit in each direction. On a 1024-wide screen size 32
  // gives l = 32; a panel 60 wide lowers it to 20, and a height of 30 then lowers it to 10.
  float l = ScreenW() * size / 1024.0f;
  if (3.0f * l > width) l = width / 3.0f;
  if (3.0f * l > height) l = height / 3.0f;
  const float xs[4] = {c0.x, c0.x + l, c1.x - l, c1.x};
  const float ys[4] = {c0.y, c0.y + l, c1.y - l, c1.y};
  const float uv[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
  // Alpha goes in the top byte over white, so 128 gives 0x80FFFFFF. The mask keeps only the low
  // eight bits: 256 would come out as 0, not as opaque.
  const uint32_t colour = (static_cast<uint32_t>(alpha) & 0xFFu) << 24 | 0x00FFFFFFu;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col)
      Sprite(texture, xs[col], ys[row], xs[col + 1], ys[row + 1], colour, uv[col], uv[row], uv[col + 1], uv[row + 1]);
}

// The second line is found by name: key "ABC" also looks up "ABC1".
void SetGameMessage(const char* key) {
  g_messageLines[0] = GetText(key);
  CSmallString second(key);
  second.Append("1");
  if (IsTextEmpty(second.Text())) {
    // Clears the second line, or the text of the previous message would stay readable through
    // GetGameMessageLine.
    g_messageLines[1] = CSmallWString();
    g_messageSecondShown = false;
    return;
  }
  g_messageLines[1] = GetText(second.Text());
  // A text of exactly one blank counts as no second line, although the key exists in the table.
  g_messageSecondShown = !(g_messageLines[1].Length() == 1 && g_messageLines[1][0] == u' ');
}

const CSmallWString& GetGameMessageLine(int32_t line) { return g_messageLines[line == 1 ? 1 : 0]; }
void SetGameMessageLine(int32_t line, const CSmallWString& text) { g_messageLines[line == 1 ? 1 : 0] = text; }
bool IsGameMessageSecondLineShown() { return g_messageSecondShown; }

void DrawGameMessage() {
  const float W = ScreenW(), H = ScreenH();
  // At 1024 x 768 these fractions are the pixels 7, 557 to 1017, 761.
  DrawPanelFrame(CVector2(0.0068359375f * W, 0.72526044f * H), CVector2(0.9931640625f * W, 0.99088544f * H), 0.0f,
                 32.0f, 0, 255);
  const float sx = W / 1024.0f, sy = H / 768.0f;
  if (g_messageSecondShown) {
    FitAndDraw(g_messageLines[0], 20 * sx, 600 * sy, 1004 * sx, 640 * sy, 0xFFFFFFFFu);
    FitAndDraw(g_messageLines[1], 20 * sx, 680 * sy, 1004 * sx, 720 * sy, 0xFFFFFFFFu);
  } else {
    // A single line takes the band 640 to 680, midway between the two bands used for a pair.
    FitAndDraw(g_messageLines[0], 20 * sx, 640 * sy, 1004 * sx, 680 * sy, 0xFFFFFFFFu);
  }
}

void DrawScoreBar(int32_t score, float fraction, bool atBottom) {
  const float W = ScreenW(), H = ScreenH();
  // The bar's contents are laid out on an 800 x 600 reference, unlike the message's 1024 x 768.
  const float ux = W / 800.0f, uy = H / 600.0f;
  if (!(fraction >= 0.0f)) fraction = 0.0f;  // NaN too
  if (fraction > 1.0f) fraction = 1.0f;
  // The top offset and the bar height of 0.08203125 add up to exactly 1, so the lower bar ends at
  // the screen edge.
  const float y0 = atBottom ? 0.91796875f * H : 0.0f;
  DrawPanelFrame(CVector2(0.0f, y0), CVector2(W, y0 + 0.08203125f * H), 0.0f, 64.0f, 0, 255);
  Sprite(g_ui.textures[kUiTimeBorder], 50 * ux, y0 + 12 * uy, W - 150 * ux, y0 + 28 * uy, 0xFFFFFFFFu);
  // The gauge empties from the left while its right end stays at 647. With fraction 0.25 it starts
  // at 52 + 0.75 * 595 = 498.25 and its texture at u = 0.75, so the gradient is cut off rather
  // than squeezed. Both v values are 0.5, which samples one row.
  Sprite(g_ui.textures[kUiGradient], 52 * ux + (1.0f - fraction) * 595 * ux, y0 + 14 * uy, 647 * ux, y0 + 25 * uy,
         0xFFFFFFFFu, 1.0f - fraction, 0.5f, 1.0f, 0.5f);
  // Sixteen characters hold any 32-bit score: the longest, -2147483648, needs 11 and the
  // terminator.
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", score);
  char16_t wide[16];
  int i = 0;
  for (; digits[i] != 0; ++i) wide[i] = static_cast<char16_t>(digits[i]);
  wide[i] = 0;
  FitAndDraw(CSmallWString(wide), 664 * ux, y0 + 12 * uy, 735 * ux, y0 + 35 * uy, 0xFFFFFFFFu);
}

// One factor serves both axes, so shapes keep their proportions. At 1024 x 768 the corner 0, 0
// lands on 43, 210 and the corner 1024, 768 on 486, 542.25.
CVector2 MapToCameraArea(const CVector2& p) {
  return CVector2(ScreenW() * 43.0f / 1024.0f + 0.4326171875f * p.x, ScreenH() * 210.0f / 768.0f + 0.4326171875f * p.y);
}

void MapPointToCameraArea(CVector2& point) { point = MapToCameraArea(point); }

// Mirrors both axes about 0.5, so a u range of 0.25 to 0.5 becomes 0.75 to 0.5. A second call
// restores the quad.
void FlipQuadUV(RZ::CCaptureQuad& q) {
  q.u0 = 1.0f - q.u0;
  q.v0 = 1.0f - q.v0;
  q.u1 = 1.0f - q.u1;
  q.v1 = 1.0f - q.v1;
}

// The volume index stays at 5 after the beep; nothing here puts an earlier value back.
void PlayErrorBeep() {
  SetVolumeIndex(5);
  g_beeps.push_back(std::make_unique<CSound>("snd_wrong.wav"));
  g_beeps.back()->Play(1.0f);
}

void FreeErrorBeeps() { g_beeps.clear(); }

// The zero-length update lets a finished fade set off in the new direction at once. A running one
// is left alone and turns round at a later update.
void ShowPointer(bool show) {
  g_pointerHidden = !show;
  UpdatePointerFade(0.0f);
}

void UpdatePointerFade(float dt) {
  g_pointerFade.Update(dt);
  if (g_pointerFade.IsDone()) g_pointerFade.MoveTo(g_pointerHidden ? 0.0f : 1.0f, 1.0f);
}

float GetPointerFade() { return g_pointerFade.Value(); }
bool IsPointerHidden() { return g_pointerHidden; }

void DrawPointer() {
  // Being hidden is not enough to skip drawing, because the fade-out still has to be seen.
  if (g_pointerHidden && g_pointerFade.IsDone()) return;
  RZ::CTextureRecord* texture = g_ui.textures[kUiMousePointer];
  float w = 32.0f, h = 32.0f;
  const bool engine = EngineRendererActive();
  // The picture's own size is used only with the engine's renderer and a known width; otherwise
  // the pointer stays 32 x 32.
  if (engine && texture != nullptr && texture->m_ActualWidth > 0) {
    w = static_cast<float>(texture->m_ActualWidth);
    h = static_cast<float>(texture->m_ActualHeight);
  }
  const CVector2 at = RZ::GetCamera().m_Pointer;
  const int32_t alpha = static_cast<int32_t>(g_pointerFade.Value() * 255.0f);
  const bool point = engine && RZ::DrawDevice() != nullptr;
  // The pointer is drawn one texel to one pixel, and point sampling keeps it sharp. Sampler 0 is
  // shared, so linear filtering has to return right after the sprite.
  if (point) {
    RZ::SetSamplerStateCached(0, D3DSAMP_MINFILTER, D3DTEXF_POINT);
    RZ::SetSamplerStateCached(0, D3DSAMP_MAGFILTER, D3DTEXF_POINT);
  }
  Sprite(texture, at.x, at.y, at.x + w, at.y + h, (static_cast<uint32_t>(alpha) & 0xFFu) << 24 | 0x00FFFFFFu);
  if (point) {
    RZ::SetSamplerStateCached(0, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    RZ::SetSamplerStateCached(0, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  }
}

void DrawMouseHint(float dt) {
  g_hintBlink.Update(dt);
  // Each finished move starts the opposite one, 0.7 s each way, so a full blink takes 1.4 s. The
  // comparison with 0 relies on a finished move resting exactly on its target.
  if (g_hintBlink.IsDone()) g_hintBlink.MoveTo(g_hintBlink.Value() == 0.0f ? 1.0f : 0.0f, 0.7f);
  const float W = ScreenW();
  const int32_t alpha = static_cast<int32_t>(g_hintBlink.Value() * 255.0f);
  // Both axes scale with the width, which keeps the hint square: 128 pixels a side at 1024.
  Sprite(g_ui.textures[kUiMouse], 0.04f * W, 0.02f * W, 0.165f * W, 0.145f * W,
         (static_cast<uint32_t>(alpha) & 0xFFu) << 24 | 0x00FFFFFFu);
}

void DrawFrameOverlay() {
  // Without a device the frame bracket is skipped but the draw calls still run, so a recording
  // renderer receives them.
  const bool device = RZ::DrawDevice() != nullptr;
  if (device) RZ::BeginFrame();
  DrawPointer();
  DrawBatteryGauge();
  if (device) RZ::EndFrame();
}

namespace hud_testing {
void ResetHud() {
  g_messageLines[0] = CSmallWString();
  g_messageLines[1] = CSmallWString();
  g_messageSecondShown = false;
  g_pointerFade.Reset(0.0f);
  g_pointerHidden = true;
  g_hintBlink.Reset(0.0f);
}
}  // namespace hud_testing

void DrawGrassTufts(RZ::CTextureRecord* grass) {
  const float kx = static_cast<float>(RZ::EngineScreenWidth()) / 1024.0f;
  const float ky = static_cast<float>(RZ::EngineScreenHeight()) / 768.0f;
  // The quads below hold a pointer to this local material, so they must be drawn before the
  // function returns.
  RZ::CMaterial material;
  material.m_ShadingType = 6;
  material.m_Flags = 0;  // no depth test, no depth writes
  material.m_BaseTexture = grass;
  // Seeded alike on every call: the same 80 tufts on every frame.
  CRandom tufts(0);
  for (int32_t i = 0; i < 16; ++i) {
    // Steps through the picture's 4 x 4 cells, five tufts each: i = 6 is column 2, row 1, so u =
    // 0.5 and v = 0.27.
    const float u = static_cast<float>(i % 4) * 0.25f;
    const float v = static_cast<float>((i / 4) % 4) * 0.25f + 0.02f;
    for (int32_t n = 0; n < 5; ++n) {
      // Each tuft takes two random numbers, first its place and then its size. An extra draw or a
      // swapped order would move the tufts that follow.
      const float x0 = -128.0f * kx + tufts.Next() * 1280.0f * kx;
      const float x1 = x0 + 128.0f * kx;
      const float y0 = 668.0f * ky;
      const float y1 = 796.0f * ky;
      const float s = 0.8f + tufts.Next() * 0.4f;
      const float cx = (x0 + x1) * 0.5f;
      const float cy = (y0 + y1) * 0.5f;
      RZ::CQuad quad;
      quad.m_Material = &material;
      // Scales about the tuft's centre. Even at 0.8 the bottom edge lies at 732 + 51.2 = 783.2,
      // below the 768 line, so the cut end of the grass stays out of view.
      quad.m_Corner0 = CVector3(cx + (x0 - cx) * s, cy + (y0 - cy) * s, 0.0f);
      quad.m_Corner1 = CVector3(cx + (x1 - cx) * s, cy + (y1 - cy) * s, 0.0f);
      quad.m_TexCorner0 = CVector2(u, v);
      quad.m_TexCorner1 = CVector2(u + 0.25f, v + 0.25f);
      quad.Draw();
    }
  }
}
