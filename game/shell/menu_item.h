// The framed, mouse-driven item of every menu-like screen (the main menu, the message dialog's
// buttons, the options): a rectangle that lights up under the pointer, is chosen when the left
// button is released over it, and shows one text fitted inside its frame (or two texts taking
// turns each second while it blinks). Also the two interface sounds those screens share.
#pragma once

#include <cstdint>

#include "engine/foundation/small_string.h"
#include "engine/foundation/vector.h"

class CSound;

// The shared highlight and select sounds, with a use count: the first acquisition makes them,
// the last release deletes them.
void AcquireUiSounds();
void ReleaseUiSounds();
int32_t UiSoundUsers();
CSound* GetHighlightSound();
CSound* GetSelectSound();

// The text fitted into the box in the camera view's large text style and drawn in the colour
// (nothing without a renderer).
void DrawFittedText(const CSmallWString& text, float left, float top, float right, float bottom, uint32_t colour);

class CMenuItem {
 public:
  // The frame size is (y1 - y0) x 0.6727273; the colour opaque white.
  CMenuItem(float x0, float y0, float x1, float y1);

  // Both texts looked up from their keys.
  void SetTextKeys(const char* firstKey, const char* secondKey);
  // A literal first text; the second from its key.
  void SetText(const CSmallWString& text, const char* secondKey);
  // Blink, hover and selection cleared; the texts looked up again (a language change shows).
  void Reset();
  void SetBlinking(bool on);
  // Edges included.
  bool IsHovered(const CVector2& point) const;
  // Hover from the camera's pointer (a change sounds), choice on the left button's released edge
  // (with the select sound), the blink step.
  void Update(float dt);
  void Draw();

  // The text shown now: the second one while blinking in the clear phase.
  const CSmallWString& ShownText() const;

  CVector2 m_Corner0;
  CVector2 m_Corner1;
  uint8_t m_Hovered = 0;
  uint8_t m_Selected = 0;
  CSmallString m_FirstKey;
  CSmallString m_SecondKey;
  CSmallWString m_FirstText;
  CSmallWString m_SecondText;
  float m_FrameSize = 0.0f;
  uint32_t m_Colour = 0xFFFFFFFFu;
  int32_t m_Value = 0;
  int32_t m_AppliedValue = 0;
  uint8_t m_Blinking = 0;
  float m_BlinkTimer = 0.0f;
  uint8_t m_BlinkPhase = 1;
  uint8_t m_LiteralFirst = 0;
};
