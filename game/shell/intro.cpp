/*
 * Shows the splash pictures once per process and then a scripted film of a television in a room,
 * in an opening or a closing form set by the mode. Run is the film's loop: it reads the input,
 * starts the closing fade and calls DrawFilm, which asks Script for the state at the elapsed time.
 * Script also raises the flags for the bump, the credits and the end, which the drawing and Run
 * pick up. The splashes have their own loop but share the fader and the leaving flag, and reset
 * both before the film begins.
 */
#include "game/shell/intro.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "capture/capture_renderer.h"
#include "capture/webcam.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/foundation/files.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/sound/sound.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/foundation/text/text_table.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/animation.h"
#include "engine/objects/animation_cache.h"
#include "engine/objects/mesh_drawing.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/menu_item.h"
#include "game/shell/menu_music.h"
#include "game/shell/screen_loop.h"
#include "platform/window/messages.h"

namespace {

constexpr float kIntroFov = 1.3962634f;  // 80 degrees
const CVector3 kEye(3.120173f, -1.0791292f, 1.6316283f);
const CVector3 kTarget(0.25613493f, -0.1688915f, 1.5561222f);
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr float kClosingMusicFade = 11.0f;

bool g_SplashPending = true;

void Pause1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

float ScreenW() { return static_cast<float>(RZ::CaptureScreenWidth()); }
float ScreenH() { return static_cast<float>(RZ::CaptureScreenHeight()); }

// A quad in 1024 x 768 reference units scaled to the screen.
void DrawScreenQuad(RZ::CTextureRecord* texture, int32_t shading, float x0, float y0, float x1, float y1,
                    uint32_t colour = 0xFFFFFFFFu) {
  RZ::CCaptureQuad q;
  q.shadingType = shading;
  q.baseTexture = texture;
  q.colour = colour;
  q.x0 = x0;
  q.y0 = y0;
  q.x1 = x1;
  q.y1 = y1;
  RZ::CaptureDrawQuad(q);
}

void SetIntroCamera() {
  RZ::CCamera& camera = RZ::GetCamera();
  camera.SetFov(kIntroFov);
  camera.SetLookAt(kEye, kTarget, 0.0f);
}

void PlayExitSound() {
  if (CSound* s = GetUiSound(kUiSoundMainExit)) s->Play(1.0f);
}

}  // namespace

// A damped swing around 1 that starts at 1 and squashes first: x = 0.05 gives about 0.52. One
// swing lasts about 0.31 s, and at the limit of x = 3 the divisor is 256, so the result is within
// 0.004 of 1.
float BounceScale(float x) {
  if (x > 3.0f) x = 3.0f;
  const float d = 5.0f * x + 1.0f;
  return 1.0f + std::sin(20.0f * x + kPi) * 0.9f / (d * d);
}

bool IsCameraReady() {
  const RZ::CWebcam* capture = RZ::GetWebcam();
  // No camera counts as ready, or the intro could not be skipped on a machine without one.
  if (capture == nullptr) return true;
  return capture->GetFpsSampleCount() > 5;
}

const CSmallWString& IntroCreditsLine() {
  static const CSmallWString line(u"Qim - a game by Brisvel");
  return line;
}

namespace intro_testing {
void ResetSplashPending() { g_SplashPending = true; }
bool IsSplashPending() { return g_SplashPending; }
}  // namespace intro_testing

CIntro::CIntro(int32_t mode) : m_Mode(mode), m_Fader(std::make_unique<CScreenFader>()) {
  m_Television = RZ::Object::Create();
  if (RZ::TRef<RZ::CMeshRecord> tv = RZ::GetMesh("tv.msh", true)) m_Television->SetMesh(tv.Get());
  if (RZ::TRef<RZ::CMeshRecord> screen = RZ::GetMesh("tv_screen.msh", true)) {
    // The screen shows the live picture under the noise overlay, whose alpha the film fades.
    screen->m_Flags |= RZ::kMeshNoiseOverlay;
    const int id = m_Television->AddPart(screen.Get(), false);
    if (RZ::CWebcamView* view = RZ::GetWebcamView(); view != nullptr && view->GetTexture() != nullptr) {
      // Every texture slot of the screen part gets the live picture; without a webcam view the
      // part keeps its own textures.
      for (int32_t i = 0; i < screen->TextureCount(); ++i) m_Television->SetPartTexture(i, view->GetTexture(), id);
    }
  }
  m_Television->SetCastsShadow(true);

  m_Room = RZ::Object::Create();
  if (RZ::TRef<RZ::CMeshRecord> room = RZ::GetMesh("intro_world.msh", true)) m_Room->SetMesh(room.Get());

  m_Presenter = RZ::Object::Create();
  m_Presenter->GetAnimController();
  if (RZ::TRef<RZ::CMeshRecord> hero = RZ::GetMesh("hero.msh", true)) m_Presenter->SetMesh(hero.Get());
  m_Presenter->SetCastsShadow(true);
  PutHatOnActor(m_Presenter);
  m_Lean = RZ::LoadAnimation("lean_wall.anm");
  if (m_Lean != nullptr) m_Presenter->GetAnimController()->Play(m_Lean, -1);

  m_White = RZ::CaptureLoadTexture("white.dds");
  m_Backdrop = RZ::CaptureLoadTexture("blue_intro.dds");
  m_Logo = RZ::CaptureLoadTexture("vantrel.dds");
  m_Bump = std::make_unique<CSound>("snd_bump.wav");
}

CIntro::~CIntro() {
  m_Fader.reset();
  m_Bump.reset();
  // Goes through the members' addresses so that each pointer is nulled after its release.
  for (RZ::Object** o : {&m_Television, &m_Room, &m_Presenter}) {
    if (*o != nullptr) (*o)->Release();
    *o = nullptr;
  }
  if (m_Lean != nullptr) m_Lean->Release();
  RZ::CaptureReleaseTexture(m_White);
  RZ::CaptureReleaseTexture(m_Backdrop);
  RZ::CaptureReleaseTexture(m_Logo);
  // The meshes drawn after the intro show their noise overlay at full strength again.
  RZ::SetNoiseOverlayAlpha(255);
}

void CIntro::ShowSplashes() {
  if (!g_SplashPending) return;
  // Cleared before the first picture, so an intro built later in the same run goes straight to its
  // film.
  g_SplashPending = false;
  const bool brandFirst = IsBrandSplashFirst();
  if (brandFirst) ShowSplash("brisvel");
  // A length of 0 skips the picture. Only the first of its four tiles is tested.
  if (GetFileLength("Data\\Textures\\splash_a_0.dds") != 0) ShowSplash("splash_a");
  if (GetFileLength("Data\\Textures\\splash_b_0.dds") != 0) ShowSplash("splash_b");
  if (!brandFirst) ShowSplash("brisvel");
}

// Shows one picture, stored as four tiles for the quarters of the screen, until input or the time
// limit fades it out. IsAnyInputDown also reports held keys, so a key kept down skips the
// following splash too.
void CIntro::ShowSplash(const char* name) {
  ShowPointer(false);
  RZ::CTextureRecord* tiles[4] = {};
  for (int i = 0; i < 4; ++i) {
    char file[64];
    std::snprintf(file, sizeof file, "%s_%d.dds", name, i);
    tiles[i] = RZ::CaptureLoadTexture(file);
  }
  float elapsed = 0.0f;
  bool escape = false;
  while (true) {
    if (IsKeyPressed(VK_ESCAPE)) {
      escape = true;
      if (m_Mode == kModeEnd) FadeOutMusic(GetMenuMusic());
    }
    // The leaving flag lets the fade start only once; otherwise a held key would restart it on
    // every turn.
    if ((IsAnyInputDown() || m_EndReached != 0 || elapsed > kSplashSeconds) && m_Leaving == 0) {
      m_Leaving = 1;
      m_Fader->Start(false);
      if (escape) PlayExitSound();
    }
    if (m_Leaving != 0 && m_Fader->Value() > 254.0f) break;
    const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
    elapsed += dt;
    m_Fader->Update(dt);
    if (PumpMessages()) break;
    PollInput();
    SetIntroCamera();
    RZ::ClearTarget(kRed, true);
    RZ::BeginFrame();
    const float W = ScreenW(), H = ScreenH();
    DrawScreenQuad(tiles[0], RZ::kShadingSprite, 0.0f, 0.0f, W * 0.5f, H * 0.5f);
    DrawScreenQuad(tiles[1], RZ::kShadingSprite, W * 0.5f, 0.0f, W, H * 0.5f);
    DrawScreenQuad(tiles[2], RZ::kShadingSprite, 0.0f, H * 0.5f, W * 0.5f, H);
    DrawScreenQuad(tiles[3], RZ::kShadingSprite, W * 0.5f, H * 0.5f, W, H);
    m_Fader->Draw();
    RZ::EndFrame();
    RZ::PresentFrame();
    Pause1ms();
    if (IsQuitRequested()) break;
  }
  for (RZ::CTextureRecord*& t : tiles) RZ::CaptureReleaseTexture(t);
  // The next splash and the film test the same flag, so it has to be clear again, and the fader is
  // started the other way to bring the picture back.
  m_Leaving = 0;
  m_Fader->Start(true);
}

// Works out the film's state from the time alone, apart from the flags it raises. In the opening,
// each phase subtracts its length from t, so t counts from the start of the current phase.
CIntro::CScriptState CIntro::Script(float t) {
  CScriptState s;
  if (m_Mode == kModeStart) {
    if (t < kDropSeconds) {
      // Falls at an even speed: half way through the phase the television hangs at half of
      // kDropHeight.
      s.offset.z = (1.0f - t / kDropSeconds) * kDropHeight;
      return s;
    }
    // Set again on every later frame; m_BumpPlayed in Run keeps the sound to one.
    m_BumpAllowed = 1;
    t -= kDropSeconds;
    if (t < kBounceSeconds) {
      s.scale.z = BounceScale(t);
      if (t > 0.7f) s.text = "INTRO_M2";
      return s;
    }
    t -= kBounceSeconds;
    if (t < kFadeSeconds) {
      s.text = "INTRO_M3";
      // The noise fades from 255 to 0, and the text changes once alpha is under 80, a little over
      // two thirds into the phase.
      s.screenAlpha = static_cast<int32_t>(255.0f - t / kFadeSeconds * 255.0f);
      if (s.screenAlpha < 80) s.text = "INTRO_M4";
      return s;
    }
    t -= kFadeSeconds;
    s.screenAlpha = 0;
    s.text = "INTRO_M4";
    // The last text stands for five seconds before the film ends by itself.
    if (t > 5.0f) m_EndReached = 1;
    return s;
  }
  s.text = "INTRO_M5";
  if (t < 4.0f) {
    s.screenAlpha = 0;
    return s;
  }
  m_Credits = 1;
  // The closing holds a clear screen for 4 s, then brings the noise up over the next 4: e = 2
  // gives 127. The last text comes above 200, at about e = 3.15, and the film ends at t = 11, when
  // the music fade begins as well.
  const float e = t - 4.0f;
  if (e > 7.0f) m_EndReached = 1;
  s.screenAlpha = static_cast<int32_t>((e < 4.0f ? e : 4.0f) / 4.0f * 255.0f);
  if (s.screenAlpha > 200) s.text = "INTRO_M6";
  return s;
}

void CIntro::DrawTexts(const char* text) {
  const float sx = ScreenW() / 1024.0f, sy = ScreenH() / 768.0f;
  DrawFittedText(GetText(text), 50.0f * sx, 50.0f * sy, 974.0f * sx, 121.0f * sy, 0xFFFFFFFFu);
  // The line starts beside the logo until the credits begin; then DrawFilm drops the logo and the
  // line takes its space.
  const float x0 = m_Credits != 0 ? 23.0f : 116.0f;
  const float x1 = m_Credits != 0 ? 1024.0f : 798.0f;
  DrawFittedText(IntroCreditsLine(), x0 * sx, 725.0f * sy, x1 * sx, 755.0f * sy, 0xFFFFFFFFu);
}

// Draws in three frame passes, back to front: room and backdrop, then the television and
// presenter, then the flat layers with the fader over everything.
void CIntro::DrawFilm(float dt) {
  const float W = ScreenW(), H = ScreenH();
  SetIntroCamera();
  if (RZ::CWebcamView* view = RZ::GetWebcamView()) view->Update(dt);
  RZ::ClearTarget(kRed, true);
  RZ::BeginFrame();
  m_Room->Draw();
  DrawScreenQuad(m_Backdrop, RZ::kShadingSprite, 0.0f, 0.0f, W, H * 5.0f / 9.0f);
  RZ::EndFrame();

  RZ::BeginFrame();
  // Has to come before the last pass, which reads m_Credits from this same frame.
  const CScriptState s = Script(m_Elapsed);
  // Clamped before the cast, since a value such as 256 would wrap to 0 in a byte.
  RZ::SetNoiseOverlayAlpha(static_cast<uint8_t>(s.screenAlpha < 0 ? 0 : (s.screenAlpha > 255 ? 255 : s.screenAlpha)));
  m_Television->SetPositionScale(s.offset, s.angle, s.scale);
  m_Television->Submit(true);
  if (m_Mode == kModeEnd) {
    if (m_Elapsed > kClosingMusicFade) FadeOutMusic(GetMenuMusic());
    m_Presenter->SetPosition(CVector3(1.35f, 1.0f, 0.0f), kPi, 1.0f);
    m_Presenter->Submit(true);
  }
  RZ::EndFrame();

  RZ::BeginFrame();
  DrawScreenQuad(m_White, RZ::kShadingMultiply2x, 0.0f, 0.0f, W, H);
  DrawTexts(s.text);
  if (m_Credits == 0) {
    DrawScreenQuad(m_Logo, RZ::kShadingSprite, 23.0f * W / 1024.0f, 657.0f * H / 768.0f, 123.0f * W / 1024.0f,
                   757.0f * H / 768.0f);
  }
  m_Fader->Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}

void CIntro::Run() {
  ShowSplashes();
  bool done = false;
  ShowPointer(false);
  bool escape = false;
  while (!done) {
    // The presenter's animation is moved on by hand, by the frame's milliseconds.
    if (RZ::CAnimController* c = m_Presenter->FindAnimController()) c->SetTime(c->Time() + RZ::FrameDtMs());
    const bool ready = IsCameraReady();
    if (IsKeyPressed(VK_ESCAPE) && ready) {
      escape = true;
      if (m_Mode == kModeEnd) FadeOutMusic(GetMenuMusic());
    }
    // Input counts only when the camera is ready, but the film's own end does not wait for it.
    if (((IsAnyInputDown() && ready) || m_EndReached != 0) && m_Leaving == 0) {
      m_Leaving = 1;
      m_Fader->Start(false);
      if (escape) PlayExitSound();
    }
    if (m_Leaving != 0 && m_Fader->Value() > 254.0f) break;
    m_Television->SetFlag(RZ::kObjPassNextVisibility, true);
    const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
    m_Fader->Update(dt);
    // Unlike the splash loop, this one still draws the current frame before it stops.
    if (PumpMessages()) done = true;
    PollInput();
    DrawFilm(dt);
    // Checked after DrawFilm, because Script raises the flag in there; the sound then starts on
    // the frame of the landing.
    if (m_BumpAllowed != 0 && m_BumpPlayed == 0) {
      m_BumpPlayed = 1;
      if (m_Bump) m_Bump->Play(1.0f);
    }
    Pause1ms();
    // Added after drawing, so the first frame shows the film at time 0.
    m_Elapsed += dt;
    if (IsQuitRequested()) break;
  }
}
