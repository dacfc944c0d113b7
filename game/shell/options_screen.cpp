/*
 * Runs the options screen as its own loop: a pass pumps messages, polls the input, updates, draws,
 * then tests Back and Esc. For a cycling item, Update takes down m_Selected, moves to the next
 * value, stores it and refreshes the texts. Volume and screen mode are read back from their global
 * settings, so the setter has to run before RefreshTexts. Leaving is a flag plus a fade-out, and
 * the loop ends once the fade is over. While the delete question is open, m_Confirming limits the
 * item updates to the two answers.
 */
#include "game/shell/options_screen.h"

#include <chrono>
#include <cstdio>
#include <thread>

#include "capture/capture_renderer.h"
#include "capture/webcam.h"
#include "capture/webcam_capture.h"
#include "engine/foundation/angle.h"
#include "engine/foundation/display_modes.h"
#include "engine/foundation/engine_settings.h"
#include "engine/foundation/files.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/input.h"
#include "engine/foundation/registry_key.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/sound/sound.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/camera.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/device_chooser.h"
#include "game/shell/game_main.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/main_menu.h"
#include "game/shell/photo.h"
#include "game/shell/screen_loop.h"
#include "platform/window/messages.h"

namespace {

// A full turn takes 2 * pi / 0.22, about 28.6 seconds.
constexpr float kBackgroundTurn = 0.22f;  // radians per second
constexpr int32_t kTopVolumeIndex = 5;    // volume index 0 (off) .. 5
constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kConfirmShade = 0xB2000000u;

float ScreenW() { return static_cast<float>(RZ::CaptureScreenWidth()); }
float ScreenH() { return static_cast<float>(RZ::CaptureScreenHeight()); }

void Pause1ms() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

// The mode of a combined index; false without settings or for an index naming no mode.
bool ModeOf(int32_t index, RZ::CDisplayMode* mode, int32_t* depthFlag) {
  const RZ::CEngineSettings* settings = RZ::GetEngineSettings();
  return settings != nullptr && settings->GetMode(index, mode, depthFlag);
}

int32_t ModeCount() {
  const RZ::CEngineSettings* settings = RZ::GetEngineSettings();
  return settings != nullptr ? settings->GetModeCount() : 0;
}

// -1 without settings; ModeCount is then 0, so NextDisplayMode gives -1 as well and the click
// changes nothing.
int32_t ChosenMode() {
  const RZ::CEngineSettings* settings = RZ::GetEngineSettings();
  return settings != nullptr ? settings->m_ChosenMode : -1;
}

int32_t StartMode() {
  const RZ::CEngineSettings* settings = RZ::GetEngineSettings();
  return settings != nullptr ? settings->m_StartMode : -1;
}

}  // namespace

// With 12 modes, 3 gives 4 and 11 gives 0; a chosen mode of -1 also gives 0, the first mode.
int32_t NextDisplayMode(int32_t chosenMode, int32_t modeCount) {
  if (modeCount <= 0) return -1;
  const int32_t next = chosenMode + 1;
  return (next < 0 || next >= modeCount) ? 0 : next;
}

CSmallWString GetScoresFolder() {
  CSmallWString folder = GetMyDocumentsFolder();
  // Returning before the append keeps the result empty, which the delete step tests for; otherwise
  // it would be a path starting at the root.
  if (folder.IsEmpty()) return folder;
  folder.Append(u"\\Qim\\Scores");
  return folder;
}

// Lays out the items, loads the current values, then builds the texts. The values have to come
// first, because RefreshTexts looks up the camera name by the item's m_Value.
COptionsMenu::COptionsMenu() {
  const float W = ScreenW(), H = ScreenH();
  for (int32_t i = 0; i <= kItemCaptureDevice; ++i) {
    // Rows are 0.1 H high and 0.15 H apart: item 0 starts at 0.10 H, item 3 at 0.55 H and item 4
    // at 0.70 H.
    const float y0 = 0.1f * H + 0.15f * H * static_cast<float>(i);
    m_Items[i] = std::make_unique<CMenuItem>(0.2f * W, y0, 0.8f * W, y0 + 0.1f * H);
  }
  m_Items[kItemBack] = std::make_unique<CMenuItem>(0.4f * W, 0.85f * H, 0.6f * W, 0.95f * H);
  const CMenuItem& del = *m_Items[kItemDeleteWalls];
  // The answers sit right under the delete item, at 0.65 H to 0.75 H: Yes from 0.25 W to 0.45 W,
  // No from 0.55 W to 0.75 W. They overlap the camera row, which starts at 0.70 H.
  const float below0 = del.m_Corner1.y, below1 = del.m_Corner1.y + 0.1f * H;
  m_Items[kItemYes] =
      std::make_unique<CMenuItem>(del.m_Corner0.x + 0.05f * W, below0, del.m_Corner0.x + 0.25f * W, below1);
  m_Items[kItemNo] =
      std::make_unique<CMenuItem>(del.m_Corner1.x - 0.25f * W, below0, del.m_Corner1.x - 0.05f * W, below1);

  const int32_t language = GetCurrentLanguage() < 0 ? 0 : GetCurrentLanguage();
  m_Items[kItemLanguage]->m_Value = m_Items[kItemLanguage]->m_AppliedValue = language;
  m_Items[kItemVolume]->m_Value = m_Items[kItemVolume]->m_AppliedValue = GetVolumeIndex();
  // The value is the mode picked last and the applied value the one the program started with, so a
  // change made on an earlier visit still counts as pending and blinks again below.
  m_Items[kItemScreenMode]->m_Value = ChosenMode();
  m_Items[kItemScreenMode]->m_AppliedValue = StartMode();
  if (RZ::CWebcamCapture* capture = Capture()) {
    m_Items[kItemCaptureDevice]->m_Value = m_Items[kItemCaptureDevice]->m_AppliedValue = capture->GetChosenDevice();
  }

  {
    RZ::CWebcamCapture* capture = Capture();
    char line[64];
    std::snprintf(line, sizeof line, "options: camera %d of %d", capture != nullptr ? capture->GetChosenDevice() : -1,
                  capture != nullptr ? capture->GetDeviceCount() : 0);
    ShellTrace(line);
  }
  RefreshTexts();
  m_Items[kItemScreenMode]->SetBlinking(m_Items[kItemScreenMode]->m_Value != m_Items[kItemScreenMode]->m_AppliedValue);
  m_Background = RZ::CaptureLoadTexture("blue.dds");
  m_Fader.Start(true);
}

COptionsMenu::~COptionsMenu() { RZ::CaptureReleaseTexture(m_Background); }

// Null without a webcam or without its capture object, so callers test the result or ask
// HasDeviceChoice first.
RZ::CWebcamCapture* COptionsMenu::Capture() const {
  RZ::CWebcam* webcam = RZ::GetWebcam();
  return webcam != nullptr ? webcam->capture : nullptr;
}

bool COptionsMenu::HasDeviceChoice() const {
  const RZ::CWebcamCapture* capture = Capture();
  return capture != nullptr && capture->GetDeviceCount() > 1;
}

// Rebuilds every text from its key. Step 4 overwrites m_FirstText with the filled-in text, so the
// keys have to be set again before each new fill.
void COptionsMenu::RefreshTexts() {
  char text[64];
  // 1. The value keys.
  m_ValueKeys[kItemLanguage] = CSmallString("LANGUAGE");
  const int32_t volume = GetVolumeIndex();
  // Volume 3 gives "3/5"; volume 0 has a text key of its own.
  if (volume != 0) {
    std::snprintf(text, sizeof text, "%d/%d", volume, kTopVolumeIndex);
    m_ValueKeys[kItemVolume] = CSmallString(text);
  } else {
    m_ValueKeys[kItemVolume] = CSmallString("VOLUME_OFF");
  }
  RZ::CDisplayMode mode;
  int32_t depthFlag = 1;
  if (!ModeOf(ChosenMode(), &mode, &depthFlag)) {
    // No mode lists: the stored size stands for the mode in force.
    RZ::ReadDisplaySettings(&depthFlag, &mode.width, &mode.height);
  }
  // The flag stands for the colour depth: 1024 x 768 with a nonzero flag reads "1024x768x32", with
  // 0 "1024x768x16".
  std::snprintf(text, sizeof text, "%dx%dx%d", mode.width, mode.height, depthFlag != 0 ? 32 : 16);
  m_ValueKeys[kItemScreenMode] = CSmallString(text);

  // 2. The item keys and colours.
  m_Items[kItemLanguage]->SetTextKeys("OPT_LANGUAGE", "");
  m_Items[kItemDeleteWalls]->SetTextKeys("OPT_DELETE_SAVE", "");
  m_Items[kItemVolume]->SetTextKeys("OPT_VOLUME", "");
  m_Items[kItemScreenMode]->SetTextKeys("OPT_SCREEN_RES", "NEXT_TIME");
  m_Items[kItemBack]->SetTextKeys("BACK", "");
  m_Items[kItemBack]->m_Colour = kRed;
  m_Items[kItemYes]->SetTextKeys("YES", "");
  m_Items[kItemYes]->m_Colour = kRed;
  m_Items[kItemNo]->SetTextKeys("NO", "");

  // 3. The camera's own name.
  if (HasDeviceChoice()) {
    m_Items[kItemCaptureDevice]->SetText(Capture()->GetDeviceName(m_Items[kItemCaptureDevice]->m_Value), "NEXT_TIME");
  }

  // 4. Each value's text in its item's marker.
  for (int32_t i = 0; i < kItemCount; ++i) {
    CMenuItem& item = *m_Items[i];
    item.m_FirstText = FormatText(item.m_FirstText, GetText(m_ValueKeys[i].Text()));
  }
}

void COptionsMenu::Update(float dt) {
  m_BackgroundAngle = WrapAngle(m_BackgroundAngle + kBackgroundTurn * dt);
  const CMouseInputState& mouse = GetMouseInput();
  RZ::GetCamera().m_Pointer = CVector2(static_cast<float>(mouse.cursorX), static_cast<float>(mouse.cursorY));
  m_Fader.Update(dt);

  // The answers cover part of the camera row, so the other items get no update while the question
  // is open.
  if (m_Confirming != 0) {
    m_Items[kItemYes]->Update(dt);
    m_Items[kItemNo]->Update(dt);
  } else {
    for (int32_t i = 0; i <= kItemBack; ++i) m_Items[i]->Update(dt);
  }

  CMenuItem& language = *m_Items[kItemLanguage];
  if (language.m_Selected != 0) {
    language.m_Selected = 0;
    // At least 1, so that the remainder below cannot divide by zero. With 3 languages, 2 is
    // followed by 0.
    const int32_t count = GetLanguageCount() < 1 ? 1 : GetLanguageCount();
    const int32_t next = (language.m_Value + 1) % count;
    SetLanguage(next);
    language.m_Value = next;
    RefreshTexts();
  }

  CMenuItem& volume = *m_Items[kItemVolume];
  if (volume.m_Selected != 0) {
    volume.m_Selected = 0;
    // Steps 0, 1 .. 5 and back to 0, so one click past the loudest setting turns the sound off.
    const int32_t next = GetVolumeIndex() >= kTopVolumeIndex ? 0 : GetVolumeIndex() + 1;
    SetVolumeIndex(next);
    volume.m_Value = next;
    RefreshTexts();
    ApplySoundVolumes();
    RZ::CRegistryKey().WriteDword(kVolumeAudioValue, static_cast<uint32_t>(next));
  }

  CMenuItem& screenMode = *m_Items[kItemScreenMode];
  if (screenMode.m_Selected != 0) {
    screenMode.m_Selected = 0;
    // Without mode lists the item stays as it is.
    const int32_t next = NextDisplayMode(ChosenMode(), ModeCount());
    RZ::CDisplayMode mode;
    int32_t depthFlag = 1;
    // ModeOf succeeds only when the settings exist, which is what lets the next line use the
    // pointer untested.
    if (next >= 0 && ModeOf(next, &mode, &depthFlag)) {
      RZ::GetEngineSettings()->m_ChosenMode = next;
      RefreshTexts();
      screenMode.m_Value = next;
      RZ::WriteDisplaySettings(depthFlag, mode.width, mode.height);
      // Cycling round to the mode in force stops the blinking, since nothing is left to wait for.
      screenMode.SetBlinking(next != screenMode.m_AppliedValue);
    }
  }

  CMenuItem& deleteWalls = *m_Items[kItemDeleteWalls];
  // Its selection stays up until the question is answered.
  if (deleteWalls.m_Selected != 0) m_Confirming = 1;

  // Both answers clear the delete item's selection along with m_Confirming; if it stayed set, the
  // next Update would open the question again.
  CMenuItem& yes = *m_Items[kItemYes];
  if (yes.m_Selected != 0) {
    yes.m_Selected = 0;
    deleteWalls.m_Selected = 0;
    m_Confirming = 0;
    // A missing documents or scores folder: nothing to delete.
    const CSmallWString folder = GetScoresFolder();
    // DeleteFolderTreeW itself refuses a folder that is missing or not strictly inside the
    // documents folder; its result is not used here.
    if (!folder.IsEmpty()) DeleteFolderTreeW(folder.Text());
    yes.Reset();
  }

  CMenuItem& no = *m_Items[kItemNo];
  if (no.m_Selected != 0) {
    no.m_Selected = 0;
    deleteWalls.m_Selected = 0;
    m_Confirming = 0;
    no.Reset();
  }

  CMenuItem& device = *m_Items[kItemCaptureDevice];
  if (device.m_Selected != 0) {
    device.m_Selected = 0;
    // With one camera or none the item is not shown and does nothing.
    if (HasDeviceChoice()) {
      RZ::CWebcamCapture* capture = Capture();
      // With 3 cameras the order is 0, 1, 2, 0. The new index goes into m_Value before
      // RefreshTexts, which fetches the name by it.
      const int32_t next = device.m_Value + 1 >= capture->GetDeviceCount() ? 0 : device.m_Value + 1;
      capture->SetChosenDevice(next);
      device.m_Value = next;
      RefreshTexts();
      device.SetBlinking(next != device.m_AppliedValue);
      // What is stored is the camera's name, not its index.
      StoreCaptureDeviceName(capture->GetDeviceName(next));
    }
  }
}

// Paints back to front: background, items, the question if open, the mouse hint, and the fader
// last so that it covers everything.
void COptionsMenu::Draw() {
  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();
  DrawTurningBackground(m_Background, m_BackgroundAngle);
  const bool device = HasDeviceChoice();
  for (int32_t i = 0; i <= kItemBack; ++i) {
    if (i == kItemCaptureDevice && !device) continue;
    m_Items[i]->Draw();
  }
  if (m_Confirming != 0) {
    // A black sheet of about 70 % opacity (0xB2 of 0xFF) dims the whole screen; the delete item is
    // then drawn a second time to stand out above it with its answers.
    RZ::CCaptureQuad shade;
    shade.colour = kConfirmShade;
    shade.x1 = ScreenW();
    shade.y1 = ScreenH();
    RZ::CaptureDrawQuad(shade);
    m_Items[kItemDeleteWalls]->Draw();
    m_Items[kItemYes]->Draw();
    m_Items[kItemNo]->Draw();
  }
  DrawMouseHint(static_cast<float>(RZ::FrameDtMs()) * 0.001f);
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}

// Callers test m_Leaving first, so that the fade-out is started once and not again on each frame.
void COptionsMenu::Leave() {
  m_Leaving = 1;
  m_Fader.Start(false);
}

void COptionsMenu::Step(float dt) {
  Update(dt);
  Draw();
  Pause1ms();
  // Back's selection is not cleared, so m_Leaving is what stops a repeat. Tested before Esc, Back
  // also wins when both come in one frame, and the exit sound is then not played here.
  if (m_Items[kItemBack]->m_Selected != 0 && m_Leaving == 0) Leave();
  // Esc as seen at this poll (also while a question is open: it stays unanswered).
  if (IsKeyPressed(VK_ESCAPE) && m_Leaving == 0) {
    Leave();
    if (CSound* exitSound = GetUiSound(kUiSoundMainExit)) exitSound->Play(1.0f);
  }
}

// Returns at once on the quit flag, but after Back, Esc or the window's quit message it goes on
// drawing until the fade-out is done.
void COptionsMenu::Run() {
  while (true) {
    if (m_Leaving != 0 && !m_Fader.IsBusy()) return;
    if (IsQuitRequested()) return;
    const float dt = static_cast<float>(RZ::FrameDtMs()) * 0.001f;
    // PumpMessages stands first in the condition so that it runs on every pass, also during the
    // fade-out; with the operands swapped, messages would wait until the screen closed.
    if (PumpMessages() && m_Leaving == 0) Leave();
    PollInput();
    Step(dt);
  }
}
