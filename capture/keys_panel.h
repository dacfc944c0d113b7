// The standard key panel of every game screen: PLAY, EXIT, the left and right arrows and the
// level chooser, in one key set. The owner decides which of the arrows and the level key are
// shown; keys that are not shown, and every key during a cool-down, stay empty.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/key_set.h"
#include "capture/motion_key.h"

class CSound;

namespace RZ {

class CWebcamView;
struct CMatrix43;

class CKeysPanel {
 public:
  static constexpr int32_t kLevelCount = 3;
  static constexpr const char* kSelectSound = "snd_main_select.wav";

  // Builds the five keys; the wide layout puts PLAY and EXIT further apart.
  CKeysPanel(CWebcamView* view, bool wideLayout);
  ~CKeysPanel();
  CKeysPanel(const CKeysPanel&) = delete;
  CKeysPanel& operator=(const CKeysPanel&) = delete;

  void Update(float dt);
  void Draw(const CMatrix43* transform);
  void ResetKeys();
  // The level key becomes a counter of `count` values with the caption of the text key: each time
  // it fills its value steps on, wrapping to 0 (the picture toys' selectors).
  void SetSelector(int32_t count, const char* captionKey) { m_levelKey->SetCounter(count, captionKey); }
  // The level key's counter value (0..2 for the games' levels).
  int32_t GetLevel() const { return m_levelKey->counterValue; }

  CKeySet& GetKeySet() { return *m_keySet; }
  CMotionKey& PlayKey() { return *m_playKey; }
  CMotionKey& ExitKey() { return *m_exitKey; }
  CMotionKey& RightKey() { return *m_rightKey; }
  CMotionKey& LeftKey() { return *m_leftKey; }
  CMotionKey& LevelKey() { return *m_levelKey; }
  CSound* GetSelectSound() const { return m_selectSound.get(); }

  // While above 0 (seconds), every key stays reset.
  float coolDown = 0.0f;
  uint8_t leftShown = 0;
  uint8_t rightShown = 0;
  uint8_t levelShown = 0;
  int32_t reserved = 2;

 private:
  std::unique_ptr<CKeySet> m_keySet;
  std::unique_ptr<CMotionKey> m_playKey;
  std::unique_ptr<CMotionKey> m_exitKey;
  std::unique_ptr<CMotionKey> m_rightKey;
  std::unique_ptr<CMotionKey> m_leftKey;
  std::unique_ptr<CMotionKey> m_levelKey;
  std::unique_ptr<CSound> m_selectSound;
};

}  // namespace RZ
