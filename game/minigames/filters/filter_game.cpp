/*
 * Shows the live camera picture through one exchangeable filter and lets the player photograph it.
 * Update steps the view, has the filter write the shared texture, then reads the keys and steps
 * the photo countdown; Draw puts the filter's output on screen with either the keys or the
 * countdown over it. The game owns the shared texture and the filters only borrow it.
 */
#include "game/minigames/filters/filter_game.h"

#include <cstdio>

#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/frame_clock.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/texture_cache.h"
#include "game/shell/game_main.h"
#include "game/shell/input_snapshot.h"

namespace {
constexpr int32_t kEscape = 27;
}

bool& CFilterGame::PhotoHint() {
  // Static, so the hint's state carries over to later games in the same run.
  static bool hint = true;
  return hint;
}

CFilterGame::CFilterGame(RZ::CWebcamView* view) {
  m_View = view;
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  SetUpPhotoPanel(*m_KeyPanel, kFilterCount, "SELECT_FILTER");
  // The shared texture is made before the first filter, which may clear its alpha.
  if (view != nullptr) {
    m_Texture = RZ::GetTexture(kFilterTextureName, kFilterTextureFormat, view->GetWidth(), view->GetHeight());
  }
  // m_FilterIndex starts at -1, so index 0 counts as a change and is built.
  SelectFilter(0);
}

CFilterGame::~CFilterGame() {
  // The filter goes first because it holds a bare pointer to the texture released below.
  m_Filter.reset();
  m_KeyPanel.reset();
  RZ::ReleaseTexture(m_Texture);
}

CSmallWString CFilterGame::GetName() { return CSmallWString(u"Filters"); }

int32_t CFilterGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

void CFilterGame::SelectFilter(int32_t index) {
  if (index == m_FilterIndex) return;
  std::unique_ptr<CImageFilter> filter = CreateImageFilter(index, m_View, m_Texture);
  // An unknown index keeps the old filter and its index, so a working filter is replaced only by
  // another.
  if (filter == nullptr) return;
  m_FilterIndex = index;
  m_Filter.reset();
  m_Filter = std::move(filter);
  char line[64];
  std::snprintf(line, sizeof line, "filters: filter %d at %d ms", static_cast<int>(index),
                static_cast<int>(RZ::FrameTimeMs()));
  ShellTrace(line);
}

void CFilterGame::UpdateKeys(float dt) {
  // While a photo is counting down the keys are held reset, so no new press can change the filter
  // or leave by the exit key.
  if (m_Countdown.IsRunning()) {
    m_KeyPanel->ResetKeys();
  } else {
    m_KeyPanel->Update(dt);
  }
  SelectFilter(m_KeyPanel->GetLevel());
  if (m_KeyPanel->ExitKey().IsPressed()) {
    m_Fader.Start(false);
    m_Finished = 1;
  }
}

void CFilterGame::Update(float dt) {
  m_Fader.Update(dt);
  if (IsKeyPressed(kEscape)) {
    m_Finished = 1;
    m_Fader.Start(false);
  }
  if (m_View != nullptr) m_View->Update(dt);
  if (m_Filter != nullptr) m_Filter->Process(dt);
  if (m_Finished == 0) UpdateKeys(dt);
  // Follows Process, so a photo drawn through the callback shows this update's picture.
  m_Countdown.Step(dt, *m_KeyPanel, PhotoHint(), &CFilterGame::DrawFilterPhoto, this);
}

void CFilterGame::DrawFilterPhoto(CMiniGame* game) {
  // The cast holds because Update passes its own object along with this callback.
  auto* self = static_cast<CFilterGame*>(game);
  if (self != nullptr && self->m_Filter != nullptr) self->m_Filter->Draw();
}

void CFilterGame::Draw() {
  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();
  if (m_Filter != nullptr) m_Filter->Draw();
  if (m_Countdown.IsRunning()) {
    DrawPhotoPanel(m_Countdown.SecondsLeft());
  } else {
    m_KeyPanel->Draw(nullptr);
  }
  if (PhotoHint()) DrawPhotoHint();
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}
