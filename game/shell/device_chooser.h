// The capture-device chooser: when the capture finds more than one camera and none matches the
// stored choice, a modal screen offers the first three camera names with two lines of
// explanation; the chosen name is stored in the settings ("CAPTURE DEVICE NAME", UTF-16 code
// units without terminator) and its index goes back to the capture.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/small_string.h"
#include "game/shell/menu_item.h"
#include "game/shell/screen_fader.h"

namespace RZ {
class CTextureRecord;
}

// Stores the camera's name as the choice for the next start (UTF-16LE code units, no terminator).
void StoreCaptureDeviceName(const CSmallWString& name);

// The capture's choice callback: (device count, names 0 and 1, name 2 or null with two devices)
// -> the chosen index 0..2, or -1 when the screen was left without a choice (nothing is stored).
int32_t ChooseCaptureDevice(int32_t count, const CSmallWString* name0, const CSmallWString* name1,
                            const CSmallWString* name2);

class CCaptureChoice {
 public:
  static constexpr int32_t kMaxShown = 3;

  // The names shown (at most three; null past the last device); not owned.
  CCaptureChoice(int32_t count, const CSmallWString* const names[kMaxShown]);
  ~CCaptureChoice();
  CCaptureChoice(const CCaptureChoice&) = delete;
  CCaptureChoice& operator=(const CCaptureChoice&) = delete;

  void SetTexts();
  void Update(float dt);
  void Draw();
  // The screen's loop; returns once it has faded out (or the program must end).
  void Run();
  // One iteration after the pump and the poll: update, draw, then Esc (leaves without a choice).
  void Step(float dt);

  int32_t Count() const { return m_Count; }
  int32_t Chosen() const { return m_Chosen; }
  bool IsLeaving() const { return m_Leaving != 0; }
  CMenuItem* Item(int32_t index) const { return m_Items[index].get(); }
  const CScreenFader& Fader() const { return m_Fader; }

 private:
  void Leave();

  std::unique_ptr<CMenuItem> m_Items[kMaxShown];
  const CSmallWString* m_Names[kMaxShown] = {nullptr, nullptr, nullptr};
  int32_t m_Count = 0;
  int32_t m_Chosen = -1;
  RZ::CTextureRecord* m_Background = nullptr;
  uint8_t m_Leaving = 0;
  CScreenFader m_Fader;
  float m_BackgroundAngle = 0.0f;
};
