/*
 * Runs the tutorial as a blocking loop: each pass of Run places the camera and the hand, then
 * calls Update and Draw until the closing fade is over or the program quits. Page 0 asks for four
 * rubs on the panel's play key before its exit key, captioned NEXT, is enabled; the later pages
 * enable NEXT at once. A page turn is a fade out, TurnPage in the dark and a fade in. The page
 * methods share the global camera, the material lock and the ground shadow switch, so whatever
 * they set must be put back within the frame.
 */
#include "game/shell/how_to_play.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "capture/capture_renderer.h"
#include "capture/keys_panel.h"
#include "capture/motion_key.h"
#include "capture/webcam_view.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/sound/sound.h"
#include "engine/foundation/text/text_table.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/animation.h"
#include "engine/objects/animation_cache.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/objects/shadows.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/menu_item.h"
#include "game/shell/screen_loop.h"
#include "platform/window/messages.h"

namespace {

constexpr float kTutorialFov = 0.17453292f;  // 10 degrees
constexpr float kWiggleRest = 0.10471976f;   // 6 degrees
constexpr float kWiggleOut = 0.6981317f;     // 40 degrees
constexpr float kWiggleSeconds = 0.18f;
constexpr float kSwing = 0.3490659f;  // 20 degrees
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;
// Top of the first line, indexed by the page's line count. Each further line raises the start by
// 30, about half of kLineStep, which keeps the block roughly centred: one line starts at 440, two
// at 410 and 473, seven at 260.
constexpr int32_t kLineTop[CHowToPlay::kMaxLines + 1] = {0, 440, 410, 380, 350, 320, 290, 260};
constexpr float kLineStep = 63.0f;
constexpr float kLineHeight = 45.0f;
// The picture box of the illustrations, in 1024 x 768 reference units.
constexpr float kBox[4] = {122.0f, 15.0f, 392.0f, 218.0f};

// Set as soon as a tutorial is constructed, whether or not it is played to its end.
bool g_TutorialShown = false;

void Pause1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }
// Factors from the 1024 x 768 reference units to screen pixels, read anew at each call.
float SX() { return static_cast<float>(RZ::CaptureScreenWidth()) / 1024.0f; }
float SY() { return static_cast<float>(RZ::CaptureScreenHeight()) / 768.0f; }

// Scales the corners from reference units; the border width is passed on as given.
void Frame(float x0, float y0, float x1, float y1, float border, int32_t style, int32_t alpha) {
  DrawPanelFrame(CVector2(x0 * SX(), y0 * SY()), CVector2(x1 * SX(), y1 * SY()), 0.0f, border, style, alpha);
}

// The camera picture, turned half a turn so that it is upright and mirrored.
void DrawCameraPictureQuad(int32_t shading, float x0, float y0, float x1, float y1, RZ::CTextureRecord* texture) {
  RZ::CCaptureQuad q;
  q.shadingType = shading;
  q.baseTexture = texture;
  q.x0 = x0;
  q.y0 = y0;
  q.x1 = x1;
  q.y1 = y1;
  FlipQuadUV(q);
  RZ::CaptureDrawQuad(q);
}

RZ::CTextureRecord* CameraTexture() {
  RZ::CWebcamView* view = RZ::GetWebcamView();
  return view != nullptr ? view->GetTexture() : nullptr;
}

void PlayExitSound() {
  if (CSound* s = GetUiSound(kUiSoundMainExit)) s->Play(1.0f);
}

// The local reference ends with this function, so the extra AddRef is what the caller holds. The
// destructor gives it back through ReleaseMesh; null means the mesh could not be had.
RZ::CMeshRecord* HeldMesh(const char* name) {
  RZ::TRef<RZ::CMeshRecord> mesh = RZ::GetMesh(name, true);
  if (!mesh) return nullptr;
  mesh->AddRef();
  return mesh.Get();
}

}  // namespace

bool IsTutorialShown() { return g_TutorialShown; }
namespace how_to_play_testing {
void ClearTutorialShown() { g_TutorialShown = false; }
}  // namespace how_to_play_testing

CHowToPlay::CHowToPlay() {
  g_TutorialShown = true;
  m_Panel = std::make_unique<RZ::CKeysPanel>(RZ::GetWebcamView(), true);
  m_Panel->ExitKey().SetCaption("NEXT", kGreen);
  m_Panel->ExitKey().SetEnabled(false);

  m_Hand = RZ::Object::Create();
  if (RZ::TRef<RZ::CMeshRecord> hand = RZ::GetMesh("hand.msh", true)) m_Hand->SetMesh(hand.Get());
  m_Hand->SetOutlined(true);
  m_Hand->m_OutlineColor = CColor(0xFF000000u);
  m_Hand->m_OutlineWidth = 0.005f;

  m_Presenter = RZ::Object::Create();
  m_Presenter->GetAnimController();
  if (RZ::TRef<RZ::CMeshRecord> hero = RZ::GetMesh("hero.msh", true)) m_Presenter->SetMesh(hero.Get());
  PutHatOnActor(m_Presenter);
  m_Flap = RZ::LoadAnimation("flap_arms.anm");
  if (m_Flap != nullptr) m_Presenter->GetAnimController()->Play(m_Flap, -1);

  m_Webcam = RZ::Object::Create();
  m_WebcamMesh = HeldMesh("webcam.msh");
  if (m_WebcamMesh != nullptr) m_Webcam->SetMesh(m_WebcamMesh);
  m_Webcam->SetFlag(RZ::kObjProjectedTexture, true);
  m_Webcam->SetProjector(GetShadowProjector());
  m_Webcam->SetOutlined(true);
  m_Webcam->m_OutlineColor = CColor(0xFF000000u);
  m_Webcam->m_OutlineWidth = 0.01f;
  m_Webcam->SetCastsShadow(true);

  m_Stand = RZ::Object::Create();
  m_StandMesh = HeldMesh("support_webcam.msh");
  if (m_StandMesh != nullptr) m_Stand->SetMesh(m_StandMesh);
  m_Stand->SetFlag(RZ::kObjProjectedTexture, true);
  m_Stand->SetProjector(GetShadowProjector());
  m_Stand->SetOutlined(true);
  m_Stand->m_OutlineColor = CColor(0xFF000000u);
  m_Stand->m_OutlineWidth = 0.01f;
  m_Stand->SetFlag(RZ::kObjShadowReceiver, true);

  m_Height.Reset(0.0f);
  m_Swing.Reset(0.0f);
  m_No = RZ::CaptureLoadTexture("Interface\\no.dds");
  for (int32_t p = 0; p < kPageCount; ++p) {
    int32_t n = 0;
    // Lines are numbered from 1 and counting stops at the first empty text, so a gap hides the
    // lines after it. The limit also keeps the count inside kLineTop.
    while (n < kMaxLines) {
      char key[32];
      std::snprintf(key, sizeof key, "HTP_%d_%d", p, n + 1);
      if (IsTextEmpty(key)) break;
      ++n;
    }
    m_LineCounts[p] = n;
  }
  m_Shape = RZ::CaptureLoadTexture("htp_shape.dds");
  // Gives the rub key its first caption before anything is drawn.
  UpdateRubKey();
}

CHowToPlay::~CHowToPlay() {
  // Goes through the members' addresses so that each pointer is also set to null.
  for (RZ::Object** o : {&m_Hand, &m_Presenter, &m_Webcam, &m_Stand}) {
    if (*o != nullptr) (*o)->Release();
    *o = nullptr;
  }
  if (m_Flap != nullptr) m_Flap->Release();
  RZ::ReleaseMesh(m_WebcamMesh);
  RZ::ReleaseMesh(m_StandMesh);
  RZ::CaptureReleaseTexture(m_No);
  RZ::CaptureReleaseTexture(m_Shape);
  m_Panel.reset();
  RZ::SetGroundShadowsOff(false);
}

// Esc stands in for a full NEXT on whatever page is showing. Raising the rub count first ends the
// rubbing on page 0, since UpdateRubKey would otherwise still see too few rubs. Once the tutorial
// is finished, further presses do nothing.
void CHowToPlay::PressEscape() {
  if (m_Finished != 0) return;
  if (m_RubCount < kRubsToHide) m_RubCount = kRubsToHide;
  m_Panel->PlayKey().SetEnabled(false);
  m_Panel->ExitKey().charge.charge = 1.0f;
  m_Panel->ExitKey().SetEnabled(true);
  m_EscapeNext = 1;
  m_Fader.Start(false);
  PlayExitSound();
}

void CHowToPlay::Run() {
  RZ::CCamera& camera = RZ::GetCamera();
  camera.SetFov(kTutorialFov);
  CDampedValue wiggle(kWiggleRest);
  ShowPointer(false);
  while (true) {
    // Finishing only sets a flag; the loop goes on until the fade out has been shown.
    if (m_Finished != 0 && !m_Fader.IsBusy()) return;
    // Page 2 looks through the same global camera from another place, so the view is set afresh in
    // each pass.
    if (m_Page == 0) {
      camera.SetLookAt(CVector3(0.0f, -8.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f), 0.0f);
    } else {
      camera.SetLookAt(CVector3(-12.923817f, -8.713124f, 5.630046f), CVector3(3.7435231f, 2.7211182f, -2.5153286f),
                       0.0f);
    }
    if (IsKeyPressed(VK_ESCAPE)) PressEscape();
    const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
    if (PumpMessages()) m_Finished = 1;
    PollInput();
    RZ::CMatrix43 m;
    // From the fourth rub on, when NEXT is enabled, the hand moves to the other side, given half a
    // turn and the opposite tilt. Both branches start from a new placement, so the wiggle does not
    // add up from pass to pass.
    if (m_RubCount > 3) {
      m_Hand->SetPosition(CVector3(0.4f, 0.0f, 0.2f), 0.0f, 1.5f);
      m = m_Hand->World();
      m.PreRotateY(-wiggle.Value());
      m.PreRotateZ(kPi);
    } else {
      m_Hand->SetPosition(CVector3(-0.4f, 0.0f, 0.2f), 0.0f, 1.5f);
      m = m_Hand->World();
      m.PreRotateY(wiggle.Value());
    }
    m_Hand->SetMatrix(m);
    Update(dt);
    Draw();
    Pause1ms();
    wiggle.Update(dt);
    if (wiggle.IsDone()) {
      // True within 0.001 of the rest angle on either side. The hand then heads for the other end,
      // 6 to 40 degrees and back, 0.18 s each way.
      const bool atRest = wiggle.Value() - kWiggleRest < 0.001f && kWiggleRest - wiggle.Value() < 0.001f;
      wiggle.MoveTo(atRest ? kWiggleOut : kWiggleRest, kWiggleSeconds);
    }
    // A quit request leaves at once, without waiting for a fade.
    if (IsQuitRequested()) return;
  }
}

// Runs while the screen is dark, which hides the swap. NEXT must be reset here, or its full charge
// would turn the following page too; clearing m_Turning lets the panel update again.
void CHowToPlay::TurnPage() {
  ++m_Page;
  m_Panel->ExitKey().Reset();
  m_Fader.Start(true);
  m_Turning = 0;
}

void CHowToPlay::Update(float dt) {
  if (RZ::CAnimController* c = m_Presenter->FindAnimController()) {
    c->SetTime(c->Time() + static_cast<int32_t>(dt * 1000.0f));
  }
  // The webcam repeats six moves of one second each: up to 0.2, down to 0.1, back to 0.15, then a
  // swing to +20 degrees, to -20 and to 0. m_HeightMoving tells which of the two values is moving,
  // and the value just reached selects the next target.
  if (m_HeightMoving != 0) {
    m_Height.Update(dt);
    if (m_Height.IsDone()) {
      // The exact comparison needs a finished move to hold precisely its target. Otherwise the
      // height would keep correcting itself and the swing would never start.
      if (m_Height.Value() == 0.15f) {
        m_HeightMoving = 0;
        m_Swing.MoveTo(kSwing, 1.0f);
      } else if (m_Height.Value() > 0.15f) {
        m_Height.MoveTo(0.1f, 1.0f);
      } else {
        m_Height.MoveTo(0.15f, 1.0f);
      }
    }
  } else {
    m_Swing.Update(dt);
    if (m_Swing.IsDone()) {
      if (m_Swing.Value() == 0.0f) {
        m_HeightMoving = 1;
        m_Height.MoveTo(0.2f, 1.0f);
      } else if (m_Swing.Value() > 0.0f) {
        m_Swing.MoveTo(-kSwing, 1.0f);
      } else {
        m_Swing.MoveTo(0.0f, 1.0f);
      }
    }
  }
  RZ::CMatrix43 w;
  w.SetTranslation(CVector3(0.0f, 0.0f, m_Height.Value()));
  w.PreRotateY(m_Swing.Value());
  m_Webcam->SetMatrix(w);

  // Tested before the fader advances, so the value is the one the previous Draw showed: the dark
  // frame has been on screen before the page changes.
  if (m_Turning != 0 && m_Fader.Value() > 254.0f) TurnPage();
  if (RZ::CWebcamView* view = RZ::GetWebcamView()) view->Update(dt);
  m_Fader.Update(dt);
  // After the end only the models, the camera picture and the fade go on; the keys no longer
  // count.
  if (m_Finished != 0) return;
  // The panel stands still while the old page fades out, so no new charge can build up on it.
  if (m_Turning == 0) m_Panel->Update(dt);
  RZ::CMotionKey& rub = m_Panel->PlayKey();
  // A full charge is one rub. The key is emptied for the next one until kRubsToHide is reached,
  // then switched off.
  if (rub.charge.charge >= 1.0f) {
    ++m_RubCount;
    if (m_RubCount >= kRubsToHide) {
      rub.SetEnabled(false);
    } else {
      rub.Reset();
    }
  }
  RZ::CMotionKey& next = m_Panel->ExitKey();
  // Set after the panel's update, which might have changed the charge that PressEscape put there.
  // The request lasts for one Update only.
  if (m_EscapeNext != 0) next.charge.charge = 1.0f;
  m_EscapeNext = 0;
  // m_Turning keeps a full key from starting the same turn twice. On the last page there is
  // nothing to turn to, so m_Finished is set and Run waits for the fade.
  if (next.charge.charge >= 1.0f && m_Turning == 0) {
    m_Fader.Start(false);
    PlayExitSound();
    if (m_Page >= kPageCount - 1) {
      m_Finished = 1;
    } else {
      m_Turning = 1;
    }
  }
  UpdateRubKey();
}

// Counts 0 to 3 select the texts HTP_RUB_ME_0 to HTP_RUB_ME_3, and any higher count stays on
// HTP_RUB_ME_4. The fourth rub is also the one that enables NEXT.
void CHowToPlay::UpdateRubKey() {
  if (m_RubCount > 3) m_Panel->ExitKey().SetEnabled(true);
  char key[32];
  std::snprintf(key, sizeof key, "HTP_RUB_ME_%d", m_RubCount < 4 ? m_RubCount : 4);
  m_Panel->PlayKey().SetCaption(key, kWhite);
}

void CHowToPlay::Draw() {
  RZ::ClearTarget(kWhite, true);
  RZ::BeginFrame();
  // The pages' own passes leave the ground shadows out: they are drawn once, by the closing pass.
  RZ::SetGroundShadowsOff(true);
  switch (m_Page) {
    case 0:
      DrawPage0();
      break;
    case 1:
      DrawPage1();
      break;
    case 2:
      DrawPage2();
      break;
    case 3:
      DrawPage3();
      break;
    case 4:
      DrawPage4();
      break;
    default:
      DrawPage5();
      break;
  }
  // Page 1 submits its webcam and stand without running the layers itself, so it relies on this
  // pass; pages 0 and 2 have already run theirs under their own material or viewport.
  RZ::RunFrameLayers();
  RZ::SetGroundShadowsOff(false);
  // Comes after the layers so that the fade covers the models as well.
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}

// With pageKeys the rub key goes off and NEXT on, the state of the pages after the first. Page 0
// does not come through here, because its keys depend on the rubs.
void CHowToPlay::DrawBackground(bool pageKeys) {
  if (pageKeys) {
    m_Panel->PlayKey().SetEnabled(false);
    m_Panel->ExitKey().SetEnabled(true);
  }
  if (RZ::CWebcamView* view = RZ::GetWebcamView()) view->Draw(CColor(kWhite));
  m_Panel->Draw(nullptr);
}

// Draws at most `shown` lines, but places them by the page's full count, so visible lines stay put
// when hidden ones appear. A negative `shown`, which page 0 passes when it has fewer than two
// lines, draws none.
void CHowToPlay::DrawTextPanel(int32_t shown, bool lastGreen) {
  Frame(40.0f, 230.0f, 984.0f, 728.0f, 74.0f, 2, 128);
  Frame(40.0f, 230.0f, 984.0f, 728.0f, 74.0f, 1, 255);
  const int32_t count = m_LineCounts[m_Page];
  float top = static_cast<float>(kLineTop[count]);
  for (int32_t i = 0; i < shown && i < count; ++i, top += kLineStep) {
    char key[32];
    std::snprintf(key, sizeof key, "HTP_%d_%d", m_Page, i + 1);
    // Green belongs to the last line of the page, not the last one shown, so it appears only when
    // no line is held back.
    const uint32_t colour = lastGreen && i == count - 1 ? kGreen : kWhite;
    DrawFittedText(GetText(key), 80.0f * SX(), top * SY(), 944.0f * SX(), (top + kLineHeight) * SY(), colour);
  }
}

void CHowToPlay::DrawPage0() {
  RZ::CMaterial plain;
  plain.m_Flags = static_cast<uint8_t>(plain.m_Flags & ~RZ::kMaterialLighting);
  plain.Apply();
  // Submit leaves the drawing to RunFrameLayers, so the lock has to last until that call has
  // returned; only then does the hand get the unlit material.
  RZ::SetMaterialLock(true);
  m_Hand->Submit(true);
  RZ::RunFrameLayers();
  RZ::SetMaterialLock(false);
  const float W = static_cast<float>(RZ::CaptureScreenWidth());
  const float H = static_cast<float>(RZ::CaptureScreenHeight());
  // The target was cleared to white, and multiplying by white leaves the camera picture unchanged;
  // where the hand was drawn, the two are combined.
  DrawCameraPictureQuad(RZ::kShadingMultiply, 0.0f, 0.0f, W, H, CameraTexture());
  m_Panel->Draw(nullptr);
  const int32_t count = m_LineCounts[0];
  // Until the fourth rub the last two lines (about NEXT) stay hidden.
  DrawTextPanel(m_RubCount <= 3 ? count - 2 : count, count >= 1);
}

void CHowToPlay::DrawPage1() {
  DrawBackground(true);
  m_Webcam->Submit(true);
  m_Stand->Submit(true);
  const float sx = SX(), sy = SY();
  DrawCameraPictureQuad(RZ::kShadingSprite, kBox[0] * sx, kBox[1] * sy, kBox[2] * sx, kBox[3] * sy, CameraTexture());
  // Multiplied onto the camera picture in the same box, so it has to come after it.
  DrawCameraPictureQuad(RZ::kShadingMultiply, kBox[0] * sx, kBox[1] * sy, kBox[2] * sx, kBox[3] * sy, m_Shape);
  Frame(kBox[0] - 10.0f, kBox[1] - 10.0f, kBox[2] + 10.0f, kBox[3] + 10.0f, 30.0f, 1, 255);
  // A second frame of the same size to the right: the first spans 112 to 402, this one 412 to 702.
  Frame(kBox[0] + 290.0f, kBox[1] - 10.0f, kBox[2] + 310.0f, kBox[3] + 10.0f, 30.0f, 2, 255);
  Frame(kBox[0] + 290.0f, kBox[1] - 10.0f, kBox[2] + 310.0f, kBox[3] + 10.0f, 30.0f, 1, 255);
  DrawTextPanel(m_LineCounts[1], false);
}

void CHowToPlay::DrawPage2() {
  DrawBackground(true);
  const float sx = SX(), sy = SY();
  Frame(kBox[0] - 10.0f, kBox[1] - 10.0f, kBox[2] + 10.0f, kBox[3] + 10.0f, 30.0f, 2, 255);
  // The viewport takes whole pixels. Width and height come from the truncated edges; at 1024 x 768
  // the box is 270 x 203 at (122, 15).
  const int32_t x = static_cast<int32_t>(kBox[0] * sx), y = static_cast<int32_t>(kBox[1] * sy);
  const int32_t w = static_cast<int32_t>(kBox[2] * sx) - x, h = static_cast<int32_t>(kBox[3] * sy) - y;
  const auto presenterView = [&]() {
    RZ::CCamera& camera = RZ::GetCamera();
    camera.SetFov(kTutorialFov);
    camera.SetLookAt(CVector3(10.0f, 0.0f, 2.0f), CVector3(0.0f, 0.0f, 1.65f), 0.0f);
  };
  {
    // The black silhouette, a little behind and aside.
    RZ::CSavedViewport saved;
    RZ::PushViewport(saved, w, h, x, y, false);
    presenterView();
    RZ::ClearDepth(1.0f);
    RZ::CMaterial black;
    black.m_FactorColor = 0xFF000000u;
    black.m_Flags = static_cast<uint8_t>(black.m_Flags & ~RZ::kMaterialLighting);
    black.Apply();
    // Keeps the presenter black in place of its own materials. It must be released before the
    // second pass, which shows the same object in its colours.
    RZ::SetMaterialLock(true);
    m_Presenter->SetPosition(CVector3(-0.2f, -0.2f, -0.2f), 0.0f, 1.0f);
    m_Presenter->Submit(true);
    RZ::RunFrameLayers();
    RZ::SetMaterialLock(false);
    RZ::PopViewport(saved);
  }
  // The half-transparent frame goes over the finished silhouette and under the presenter, so its
  // place between the two passes matters.
  Frame(kBox[0] - 10.0f, kBox[1] - 10.0f, kBox[2] + 10.0f, kBox[3] + 10.0f, 30.0f, 2, 128);
  Frame(kBox[0] - 10.0f, kBox[1] - 10.0f, kBox[2] + 10.0f, kBox[3] + 10.0f, 30.0f, 1, 255);
  {
    RZ::CSavedViewport saved;
    RZ::PushViewport(saved, w, h, x, y, false);
    presenterView();
    m_Presenter->SetPosition(CVector3(0.0f, 0.0f, 0.0f), 0.0f, 1.0f);
    // Placed by the page in the middle of its own view: the sphere test, which takes the root
    // point tracked by the silhouette's pose of this frame at the other placement, would refuse it.
    m_Presenter->SetFlag(RZ::kObjPassNextVisibility, true);
    m_Presenter->Submit(true);
    RZ::RunFrameLayers();
    RZ::PopViewport(saved);
  }
  RZ::CCaptureQuad no;
  no.shadingType = RZ::kShadingSprite;
  no.baseTexture = m_No;
  no.colour = 0xFFFF0000u;
  // A 120 x 120 unit mark tinted red, centred at x 206, left of the box's middle at 257, and
  // reaching 22 units below its bottom edge at 218.
  no.x0 = 146.0f * sx;
  no.y0 = 120.0f * sy;
  no.x1 = 266.0f * sx;
  no.y1 = 240.0f * sy;
  RZ::CaptureDrawQuad(no);
  DrawTextPanel(m_LineCounts[2], false);
}

void CHowToPlay::DrawPage3() {
  DrawBackground(true);
  DrawTextPanel(m_LineCounts[3], false);
}

void CHowToPlay::DrawPage4() {
  DrawBackground(true);
  // The hint is given the frame time in seconds here, in the drawing step, and not through Update.
  DrawMouseHint(static_cast<float>(RZ::FrameDtMs()) * 0.001f);
  DrawTextPanel(m_LineCounts[4], false);
}

// Draw comes here through its default branch, so any page number above 4 shows this text.
void CHowToPlay::DrawPage5() {
  DrawBackground(true);
  DrawTextPanel(m_LineCounts[5], false);
}
