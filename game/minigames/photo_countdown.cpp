/*
 * Delays a photo by five seconds after the camera key is filled, and turns a key panel into the
 * one that the countdown reads.
 */
#include "game/minigames/photo_countdown.h"

#include "capture/keys_panel.h"

void CPhotoCountdown::Step(float dt, RZ::CKeysPanel& panel, bool& hintFlag, PhotoDrawFunction draw, CMiniGame* game) {
  m_Seconds -= dt;
  RZ::CMotionKey& camera = panel.PlayKey();
  if (!m_Running && camera.IsPressed()) {
    m_Running = true;
    m_Seconds = kSeconds;
    camera.Reset();
  }
  if (!m_Running) return;
  camera.Reset();
  if (m_Seconds <= 0.0f) {
    // Falls before the photo, so a draw function that reads the flag already finds it false.
    hintFlag = false;
    TakeScreenshot(draw, game);
    m_Running = false;
  }
}

void SetUpPhotoPanel(RZ::CKeysPanel& panel, int count, const char* captionKey) {
  panel.SetSelector(count, captionKey);
  panel.levelShown = 1;
  panel.LevelKey().SetEnabled(true);
  RZ::CMotionKey& camera = panel.PlayKey();
  camera.SetIcon("key_camera.dds");
  camera.flags &= ~RZ::CMotionKey::kCaption;
}
