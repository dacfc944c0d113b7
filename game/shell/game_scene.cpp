/*
 * Shows a game as two boxes over the camera picture: the 3D scene on the left, and on the right
 * its silhouettes with the camera picture multiplied over them. One shared state holds the
 * presenter, the current scene, the tick remainder and the game's draw hook. InitGameScene comes
 * first, LoadGameScene swaps scenes while the presenter stays, and StepGameScene and DrawGameScene
 * then work on the loaded scene. FreeGameScene lets everything go.
 */
#include "game/shell/game_scene.h"

#include <bit>
#include <cmath>

#include "capture/capture_renderer.h"
#include "capture/webcam_view.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/log.h"
#include "engine/objects/list_node.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"
#include "game/shell/hud.h"

namespace {

// Scenes advance in fixed ticks of this length; the time left over is passed on as the position
// inside the tick.
constexpr int32_t kTickMs = 100;
constexpr uint32_t kOutlineColour = 0xFF000000u;
constexpr float kOutlineWidth = 0.02f;
constexpr int kHatBone = 29;
constexpr float kSceneFov = 0.5235988f;  // 30 degrees
const CVector3 kEye(3.5f, 0.0f, 1.08f);
const CVector3 kTarget(-0.4f, 0.0f, 1.48f);

struct CGameSceneState {
  // Borrowed from the caller of InitGameScene and never released here.
  RZ::CWebcamView* view = nullptr;
  RZ::Object* presenter = nullptr;  // one reference
  RZ::CScene* scene = nullptr;
  int32_t accumulator = 0;
  void (*drawHook)() = nullptr;
  RZ::CTextureRecord* frameTexture = nullptr;
  RZ::CTextureRecord* borderTexture = nullptr;
};
CGameSceneState g_state;

void DeleteScene() {
  if (g_state.scene == nullptr) return;
  // The presenter outlives the scene, so it is unbound before the scene is deleted.
  g_state.scene->BindObject(0, 0, nullptr);
  g_state.scene->Delete();
  g_state.scene = nullptr;
}

// The camera picture over a rectangle, its texture turned half a turn.
void DrawCameraPicture(float x0, float y0, float x1, float y1, int32_t shading) {
  RZ::CCaptureQuad quad;
  quad.shadingType = shading;
  quad.depth = false;
  quad.baseTexture = g_state.view != nullptr ? g_state.view->GetTexture() : nullptr;
  quad.colour = 0xFFFFFFFFu;
  quad.x0 = x0;
  quad.y0 = y0;
  quad.x1 = x1;
  quad.y1 = y1;
  FlipQuadUV(quad);
  RZ::CaptureDrawQuad(quad);
}

// The fixed camera of every game scene.
void SetSceneCamera() {
  RZ::CCamera& camera = RZ::GetCamera();
  camera.SetFov(kSceneFov);
  camera.SetLookAt(kEye, kTarget, 0.0f);
}

void SubmitPresenterAndDraw() {
  if (g_state.presenter != nullptr) g_state.presenter->Submit(true);
  RZ::RunFrameLayers();
}

}  // namespace

CGameSceneBoxes GameSceneBoxes(int32_t width) {
  const float w = static_cast<float>(width);
  CGameSceneBoxes boxes{};
  boxes.left0x = 0.0375f * w;
  boxes.left1x = boxes.left0x + 0.45f * w;
  boxes.right1x = w - 0.0375f * w;
  boxes.right0x = boxes.right1x - 0.45f * w;
  boxes.top = 0.2f * w;
  boxes.bottom = boxes.top + 0.3375f * w;
  return boxes;
}

void SetObjectOutline(RZ::Object* object) {
  if (object == nullptr) return;
  object->SetOutlined(true);
  object->m_OutlineColor = CColor(kOutlineColour);
  object->m_OutlineWidth = kOutlineWidth;
}

void PutHatOnActor(RZ::Object* object) {
  if (object == nullptr) return;
  RZ::TRef<RZ::CMeshRecord> hat = RZ::GetMesh("hat.msh", true);
  // Without the mesh the object simply stays bareheaded.
  if (!hat) return;
  // OR only sets bits, so doing it again to the same record changes nothing.
  if (!hat->m_Materials.empty()) hat->m_Materials[0].m_FactorColor |= 0x0000FF00u;  // colour byte 1 := 255
  // AddPart gives back an id and not the part, so the list is searched for the part carrying it.
  const int id = object->AddPart(hat.Get(), false);
  RZ::CObjectPart* part = nullptr;
  for (RZ::CListNode* node = object->FirstPartNode(); node != nullptr; node = node->next) {
    auto* candidate = static_cast<RZ::CObjectPart*>(node->item);
    if (candidate != nullptr && candidate->id == id) {
      part = candidate;
      break;
    }
  }
  // A hat with a skeleton of its own stays attached but is not pinned to the head bone.
  if (hat->m_Skeleton || part == nullptr) return;
  // The hat's place on the head bone: its axes turned onto the bone's, lifted to the crown.
  RZ::CMatrix43 place;
  place.SetRow(0, CVector3(0.0f, 0.0f, 1.0f));
  place.SetRow(1, CVector3(-1.0f, 0.0f, 0.0f));
  place.SetRow(2, CVector3(0.0f, -1.0f, 0.0f));
  // Bit patterns give the exact floats with no decimal rounding, about 0.0363 and 1.638.
  place.SetTranslation(CVector3(std::bit_cast<float>(0x3D14AE43u), 0.0f, std::bit_cast<float>(0x3FD1ADDAu)));
  part->SetBoneIndex(kHatBone);
  // The part takes the inverse of the matrix built above, so a change to the hat's place belongs
  // in the rows and not here.
  part->offset.SetInverse(place);
}

void InitGameScene(RZ::CWebcamView* view) {
  g_state.view = view;
  // Built once: a second call without FreeGameScene keeps the existing presenter, mesh and hat.
  if (g_state.presenter == nullptr) {
    g_state.presenter = RZ::Object::Create();
    g_state.presenter->GetAnimController();
    RZ::TRef<RZ::CMeshRecord> hero = RZ::GetMesh("hero.msh", true);
    if (hero) g_state.presenter->SetMesh(hero.Get());
    SetObjectOutline(g_state.presenter);
    g_state.presenter->SetFlag(RZ::kObjProjectedTexture, true);
    PutHatOnActor(g_state.presenter);
  }
  if (g_state.frameTexture == nullptr) g_state.frameTexture = RZ::CaptureLoadTexture("square_button_frame.dds");
  if (g_state.borderTexture == nullptr) g_state.borderTexture = RZ::CaptureLoadTexture("border.dds");
  g_state.scene = nullptr;
  g_state.accumulator = 0;
  g_state.drawHook = nullptr;
}

void FreeGameScene() {
  // The scene goes first because it is still bound to the presenter, whose reference is dropped
  // next.
  DeleteScene();
  if (g_state.presenter != nullptr) g_state.presenter->Release();
  g_state.presenter = nullptr;
  RZ::CaptureReleaseTexture(g_state.frameTexture);
  RZ::CaptureReleaseTexture(g_state.borderTexture);
  g_state.view = nullptr;
  g_state.drawHook = nullptr;
  g_state.accumulator = 0;
}

void LoadGameScene(const char* name) {
  // The hook belongs to the previous game, so a game must set its own after loading and not
  // before.
  g_state.drawHook = nullptr;
  DeleteScene();
  // A null name only unloads.
  if (name != nullptr) {
    g_state.scene = RZ::LoadScene(name);
    if (g_state.scene != nullptr) {
      // The presenter is bound before the first tick, so that this tick already finds it in place.
      g_state.scene->BindObject(0, 0, g_state.presenter);
      g_state.scene->Place(CVector3(0.0f, 0.0f, 0.0f), 0.0f, nullptr);
      for (int32_t i = 0; i < g_state.scene->GetSetObjectCount(); ++i) {
        if (RZ::CPropElement* setObject = g_state.scene->GetSetObject(i)) setObject->Activate();
      }
      if (g_state.presenter != nullptr) g_state.presenter->SetCastsShadow(false);
      g_state.scene->Tick();
    } else {
      // The game goes on without a scene: stepping then returns 0 and drawing leaves both views
      // out.
      QIM_LOG("scene", "game scene %s: none", name);
    }
  }
  g_state.accumulator = 0;
  RZ::SetSceneTickTime(0);
}

int32_t StepGameScene() {
  if (g_state.scene == nullptr) return 0;
  // The comparison is strict, so exactly 100 waits. With 230 stored, two ticks run and 30 remains.
  while (g_state.accumulator > kTickMs) {
    g_state.scene->Tick();
    g_state.accumulator -= kTickMs;
  }
  RZ::SetSceneTickTime(g_state.accumulator);
  const int32_t frame = RZ::FrameDtMs();
  // This frame's time is added after the ticks and so counts from the next call on: 30 left plus a
  // 16 ms frame makes 46.
  g_state.accumulator += frame;
  return frame;
}

void DrawGameScene() {
  const int32_t width = RZ::CaptureScreenWidth();
  const int32_t height = RZ::CaptureScreenHeight();
  const float W = static_cast<float>(width);
  const float H = static_cast<float>(height);

  // Set before either view submits the presenter, so both use the same projector.
  if (g_state.presenter != nullptr) g_state.presenter->SetProjector(GetShadowProjector());
  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();

  DrawCameraPicture(0.0f, 0.0f, W, H, RZ::kShadingPicture);

  const CGameSceneBoxes b = GameSceneBoxes(width);
  DrawPanelFrame(CVector2(b.left0x - 2.0f, b.top - 2.0f), CVector2(b.left1x + 2.0f, b.bottom + 2.0f), 0.0f, 32.0f, 2,
                 255);

  // The boxes shrunk by the insets, in whole pixels.
  const int32_t ix = width * 10 / 1024;
  const int32_t iy = height * 10 / 768;
  // The corners are cut to whole pixels before the inset is applied. At 1024 x 768 the left view
  // starts at 48, 214 and measures 441 x 326; the right one starts at 534 with the same size.
  const auto inner = [&](float x0, float x1, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
    x = static_cast<int32_t>(x0) + ix;
    y = static_cast<int32_t>(b.top) + iy;
    w = static_cast<int32_t>(x1) - ix - x;
    h = static_cast<int32_t>(b.bottom) - iy - y;
  };
  int32_t rx = 0, ry = 0, rw = 0, rh = 0;
  inner(b.right0x, b.right1x, rx, ry, rw, rh);

  if (g_state.scene != nullptr) {
    // The silhouettes: everything drawn with one plain unlit material on white.
    RZ::CSavedViewport saved;
    RZ::PushViewport(saved, rw, rh, rx, ry, false);
    SetSceneCamera();
    g_state.scene->UpdateFrame();
    RZ::ClearTarget(0xFFFFFFFFu, true);
    RZ::CMaterial plain;
    plain.m_Flags = static_cast<uint8_t>(plain.m_Flags & ~RZ::kMaterialLighting);
    plain.Apply();
    // While locked, the objects' own materials cannot replace the plain one, which is why it is
    // applied first. The lock has to be off again before the left view, or that would be drawn
    // plain too.
    RZ::SetMaterialLock(true);
    SubmitPresenterAndDraw();
    RZ::SetMaterialLock(false);
    RZ::PopViewport(saved);

    // The scene as it is, with the game's own drawing.
    int32_t lx = 0, ly = 0, lw = 0, lh = 0;
    inner(b.left0x, b.left1x, lx, ly, lw, lh);
    RZ::CSavedViewport savedLeft;
    RZ::PushViewport(savedLeft, lw, lh, lx, ly, false);
    SetSceneCamera();
    // The frame update is repeated for each view, after its viewport and camera are set.
    g_state.scene->UpdateFrame();
    SubmitPresenterAndDraw();
    // Called only here, with the left viewport and scene camera still active, so a game's own
    // drawing does not show up among the silhouettes.
    if (g_state.drawHook != nullptr) g_state.drawHook();
    RZ::PopViewport(savedLeft);
  }

  // The camera picture multiplied over the silhouettes.
  DrawCameraPicture(static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rx + rw),
                    static_cast<float>(ry + rh), 8);

  // Both frames come after the views and the multiplied picture, so that they lie on top.
  DrawPanelFrame(CVector2(b.right0x - 1.0f, b.top - 2.0f), CVector2(b.right1x + 2.0f, b.bottom + 2.0f), 0.0f, 32.0f, 1,
                 255);
  DrawPanelFrame(CVector2(b.left0x - 2.0f, b.top - 2.0f), CVector2(b.left1x + 2.0f, b.bottom + 2.0f), 0.0f, 32.0f, 1,
                 255);
  DrawGameMessage();
  // The frame is ended but not presented here, unlike in CCaptureChoice::Draw.
  RZ::EndFrame();
}

void SetGameSceneDrawHook(void (*hook)()) { g_state.drawHook = hook; }

// Null while no scene is loaded; the pointer is good only until the next load or free.
RZ::CScene* GetGameScene() { return g_state.scene; }
RZ::Object* GetPresenter() { return g_state.presenter; }

namespace game_scene_testing {
int32_t GetTickAccumulator() { return g_state.accumulator; }
void SetTickAccumulator(int32_t ms) { g_state.accumulator = ms; }
}  // namespace game_scene_testing
