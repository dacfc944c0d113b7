/*
 * Sets up five motion keys and turns their charges into sounds. Update first lets the key set hand
 * out the motion, then resets the keys that must stay empty, and only then looks for a newly full
 * PLAY or a stepped level value to sound. The owner sets the cool-down and the shown flags between
 * calls; Update reads them directly, while Draw passes the shown flags on to the keys as their
 * enabled state.
 */
#include "capture/keys_panel.h"

#include "engine/foundation/sound/sound.h"

namespace RZ {

namespace {
constexpr const char* kEmpty = "key_empty.dds";
constexpr const char* kFull = "key_full.dds";
constexpr int32_t kBigKey = 7;
}  // namespace

CKeysPanel::CKeysPanel(CWebcamView* view, bool wideLayout)
    : m_keySet(std::make_unique<CKeySet>(view)),
      m_playKey(std::make_unique<CMotionKey>()),
      m_exitKey(std::make_unique<CMotionKey>()),
      m_rightKey(std::make_unique<CMotionKey>()),
      m_leftKey(std::make_unique<CMotionKey>()),
      m_levelKey(std::make_unique<CMotionKey>()),
      m_selectSound(std::make_unique<CSound>(kSelectSound)) {
  m_playKey->Setup(nullptr, kEmpty, kFull, kBigKey);
  // Each PLAY and EXIT pair adds up to 41, the last grid column, so the two mirror each other: 4
  // and 37, or 11 and 30.
  m_playKey->column = wideLayout ? 4 : 11;
  m_playKey->row = 3;
  m_playKey->SetCaption("PLAY", 0xFF00FF00u);

  m_exitKey->Setup(nullptr, kEmpty, kFull, kBigKey);
  m_exitKey->column = wideLayout ? 37 : 30;
  m_exitKey->row = 3;
  m_exitKey->SetCaption("EXIT", 0xFFFF0000u);

  m_leftKey->Setup("key_left.dds", kEmpty, kFull, kBigKey);
  m_leftKey->column = 3;
  m_leftKey->row = 14;

  m_rightKey->Setup("key_right.dds", kEmpty, kFull, kBigKey);
  m_rightKey->column = 38;
  m_rightKey->row = 14;

  // The icon is never shown: a counter key shows its number.
  m_levelKey->Setup("1.dds", kEmpty, kFull, 6);
  m_levelKey->column = 21;
  m_levelKey->row = 3;
  m_levelKey->SetCounter(kLevelCount, "SELECT_LEVEL");

  m_keySet->AddKey(m_playKey.get());
  m_keySet->AddKey(m_exitKey.get());
  m_keySet->AddKey(m_leftKey.get());
  m_keySet->AddKey(m_rightKey.get());
  m_keySet->AddKey(m_levelKey.get());
}

CKeysPanel::~CKeysPanel() {
  // The key set goes before the keys it points to.
  m_keySet.reset();
  m_playKey.reset();
  m_exitKey.reset();
  m_rightKey.reset();
  m_leftKey.reset();
  m_levelKey.reset();
  m_selectSound.reset();
}

void CKeysPanel::Update(float dt) {
  coolDown -= dt;
  // The clamp lets the exact test against 0 below end the cool-down: 0.5 s at dt 0.2 goes 0.3,
  // 0.1, 0, so two updates reset the keys and the third does not.
  if (coolDown < 0.0f) coolDown = 0.0f;
  m_keySet->Update(dt);
  if (coolDown != 0.0f) ResetKeys();
  if (leftShown == 0) m_leftKey->Reset();
  if (rightShown == 0) m_rightKey->Reset();
  if (levelShown == 0) m_levelKey->Reset();
  // Once when PLAY becomes full; an owner that keeps it full for a while hears it once.
  const CKeyCharge& play = m_playKey->charge;
  if (play.charge >= 1.0f && play.previousCharge < 1.0f && m_selectSound) m_selectSound->Play(1.0f);
  if ((m_levelKey->flags & CMotionKey::kValueChanged) != 0 && m_selectSound) {
    // Cleared once heard, or the same step could sound again in the next update.
    m_levelKey->flags &= ~CMotionKey::kValueChanged;
    m_selectSound->Play(1.0f);
  }
}

void CKeysPanel::Draw(const CMatrix43* transform) {
  m_leftKey->SetEnabled(leftShown != 0);
  m_rightKey->SetEnabled(rightShown != 0);
  m_levelKey->SetEnabled(levelShown != 0);
  m_keySet->Draw(transform);
}

void CKeysPanel::ResetKeys() {
  m_playKey->Reset();
  m_exitKey->Reset();
  m_leftKey->Reset();
  m_rightKey->Reset();
  m_levelKey->Reset();
}

}  // namespace RZ
