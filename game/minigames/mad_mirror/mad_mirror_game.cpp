/*
 * Shows the camera texture on four screen meshes that share one material; choosing a mirror means
 * refilling their vertices. Update steps the fader, the view and the keys, then compares the key
 * panel's level with m_MirrorIndex and calls LoadMirrorMap when they differ. The countdown gets
 * DrawMirrorPhoto as its callback, and that draws the same meshes as Draw but without panel, hint
 * or fader.
 */
#include "game/minigames/mad_mirror/mad_mirror_game.h"

#include <cstdio>
#include <vector>

#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "game/shell/countdown.h"
#include "game/shell/game_main.h"
#include "game/shell/input_snapshot.h"

namespace {
constexpr int32_t kEscape = 27;
constexpr int32_t kShadingOpaque = 4;
}  // namespace

// One flag for all instances, returned by reference so that it outlives a single game and the
// countdown can be handed the variable itself.
bool& CMadMirrorGame::PhotoHint() {
  static bool hint = true;
  return hint;
}

CMadMirrorGame::CMadMirrorGame(RZ::CWebcamView* view) {
  m_View = view;
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  SetUpPhotoPanel(*m_KeyPanel, kMirrorCount, "SELECT_MIRROR");
  m_Material = std::make_unique<RZ::CMaterial>();
  m_Material->m_ShadingType = kShadingOpaque;
  m_Material->m_Flags = static_cast<uint8_t>((m_Material->m_Flags | RZ::kMaterialTwoSided) &
                                             ~(RZ::kMaterialDepthTest | RZ::kMaterialZWrite));
  if (view != nullptr) m_Material->SetBaseTexture(view->GetTexture());
  // The four meshes have the same topology, so one index list is built and copied into each.
  std::vector<uint16_t> triangles(3 * kMirrorMeshTriangles);
  BuildMirrorTriangles(triangles.data());
  for (RZ::CFreeForm::CDesc*& mesh : m_Meshes) {
    mesh = RZ::CFreeForm::CreateDesc();
    if (mesh == nullptr) continue;
    mesh->m_FormFlags |= RZ::CFreeForm::kScreen;
    mesh->m_Material = m_Material.get();
    // A mesh without buffers stays in its slot; LoadMirrorMap skips it by its vertex count.
    if (!mesh->Allocate(kMirrorMeshVertices, kMirrorMeshTriangles)) continue;
    std::copy(triangles.begin(), triangles.end(), mesh->Triangles());
  }
  Reset();
}

// The meshes hold a plain pointer to the material, so they are released before it, and the view's
// texture is detached before the material goes.
CMadMirrorGame::~CMadMirrorGame() {
  m_KeyPanel.reset();
  for (RZ::CFreeForm::CDesc*& mesh : m_Meshes) {
    if (mesh != nullptr) mesh->Release();
    mesh = nullptr;
  }
  if (m_Material != nullptr) m_Material->SetBaseTexture(nullptr);
  m_Material.reset();
  if (m_View != nullptr) m_View->ResetDisplay();
}

int32_t CMadMirrorGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

void CMadMirrorGame::Reset() {
  if (m_View != nullptr) m_View->ResetDisplay();
  m_KeyPanel->ResetKeys();
  ResetCountdown();
  m_MirrorIndex = 0;
  LoadMirrorMap(0);
}

void CMadMirrorGame::LoadMirrorMap(int32_t index) {
  std::vector<uint8_t> map(kMirrorMapBytes);
  ReadMirrorMap(index, map.data());
  const float w = static_cast<float>(RZ::EngineScreenWidth());
  const float h = static_cast<float>(RZ::EngineScreenHeight());
  for (int q = 0; q < 4; ++q) {
    RZ::CFreeForm::CDesc* mesh = m_Meshes[static_cast<size_t>(q)];
    if (mesh == nullptr || mesh->m_VertexCount < kMirrorMeshVertices) continue;
    FillMirrorMesh(q, map.data(), index, w, h, mesh->Vertices());
  }
}

void CMadMirrorGame::UpdateKeys(float dt) {
  // Resetting the keys throughout the countdown keeps the mirror from being changed before the
  // photo is taken.
  if (m_Countdown.IsRunning()) {
    m_KeyPanel->ResetKeys();
  } else {
    m_KeyPanel->Update(dt);
  }
  if (m_KeyPanel->ExitKey().IsPressed()) {
    m_Finished = 1;
    m_Fader.Start(false);
  }
  m_Countdown.Step(dt, *m_KeyPanel, PhotoHint(), &CMadMirrorGame::DrawMirrorPhoto, this);
}

void CMadMirrorGame::Update(float dt) {
  m_Fader.Update(dt);
  if (IsKeyPressed(kEscape)) {
    m_Fader.Start(false);
    m_Finished = 1;
  }
  if (m_View != nullptr) m_View->Update(dt);
  if (!m_Fader.IsBusy()) UpdateKeys(dt);
  // Read after UpdateKeys, so a new choice reaches the meshes before the next Draw. Loading only
  // on a change avoids reading the map file every frame.
  const int32_t level = m_KeyPanel->GetLevel();
  if (level != m_MirrorIndex) {
    m_MirrorIndex = level;
    LoadMirrorMap(level);
    char line[32];
    std::snprintf(line, sizeof line, "mad_mirror: mirror %d", static_cast<int>(level));
    ShellTrace(line);
  }
}

void CMadMirrorGame::DrawMeshes() {
  for (RZ::CFreeForm::CDesc* mesh : m_Meshes) RZ::DrawFreeForm(mesh);
}

void CMadMirrorGame::DrawMirrorPhoto(CMiniGame* game) {
  // The downcast holds because UpdateKeys passes this together with the callback.
  if (game != nullptr) static_cast<CMadMirrorGame*>(game)->DrawMeshes();
}

void CMadMirrorGame::Draw() {
  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();
  DrawMeshes();
  if (m_Countdown.IsRunning()) {
    DrawPhotoPanel(m_Countdown.SecondsLeft());
  } else {
    m_KeyPanel->Draw(nullptr);
  }
  if (PhotoHint()) DrawPhotoHint();
  // Drawn last so that the fade covers the picture, the panel and the hint.
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}
