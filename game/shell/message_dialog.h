// The one modal message screen: a turning blue background, a framed panel with up to six lines
// of the text table ("<key>_0".."<key>_5") and up to three mouse-driven buttons. The result is the
// chosen button's index; Esc, the quit flag and the window's quit message give 0.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/small_string.h"
#include "game/shell/menu_item.h"
#include "game/shell/screen_fader.h"

namespace RZ {
class CTextureRecord;
}

class CMessageDialog {
 public:
  static constexpr int32_t kMaxLines = 6;
  static constexpr int32_t kMaxButtons = 3;

  // One red "EXIT" button.
  CMessageDialog();
  ~CMessageDialog();
  CMessageDialog(const CMessageDialog&) = delete;
  CMessageDialog& operator=(const CMessageDialog&) = delete;

  // 0..3 buttons of 200 x 70 (1024 x 768 units), 100 apart, the row centred at y 658..728.
  void SetButtonCount(int32_t count);
  // The lines "<key>_0".."<key>_5" that the table holds; a missing line in the middle leaves a
  // gap and drops the last line (the first line-count slots are drawn).
  void SetMessage(const char* key);
  // One given line in place of a message of the table.
  void SetLine(const CSmallWString& text);
  // The loop; the volume index goes back to the saved one after 0.7 s.
  int32_t Run(int32_t savedVolumeIndex);
  void Update(float dt);
  void Draw();

  CMenuItem* Button(int32_t i) const { return m_Buttons[i].get(); }
  int32_t ButtonCount() const { return m_ButtonCount; }
  int32_t LineCount() const { return m_LineCount; }
  const CSmallWString& LineText(int32_t i) const { return m_LineTexts[i]; }
  // The top of line i in 1024 x 768 units.
  float LineTop(int32_t i) const;
  bool IsLeaving() const { return m_Leaving != 0; }

  uint32_t m_MessageColour = 0xFFFFFFFFu;

 private:
  CScreenFader m_Fader;
  uint8_t m_Leaving = 0;
  RZ::CTextureRecord* m_Background = nullptr;
  float m_BackgroundAngle = 0.0f;
  int32_t m_LineCount = 0;
  CSmallString m_LineKeys[kMaxLines];
  CSmallWString m_LineTexts[kMaxLines];
  int32_t m_ButtonCount = 0;
  std::unique_ptr<CMenuItem> m_Buttons[kMaxButtons];
};
