// Text as the game draws it: an item (a UTF-16 text, colour, position, scale) in a style (font,
// size in points, drop shadow, outline). A style draws its item at once, optionally with a
// one-pixel drop shadow and a twelve-fold outline ring; FitTextToBox fits one text into a
// rectangle through the text matrix.
#pragma once

#include <cstdint>

#include "engine/foundation/small_string.h"

namespace RZ {

class CFont;
class CTextStyle;

// Style flags.
constexpr uint32_t kTextStyleSecondFont = 0x2;  // the second default font
constexpr uint32_t kTextStyleShadow = 0x4;      // drop shadow one pixel up and to the left
// Outline colour that picks dark or white from the text colour.
constexpr uint32_t kAutomaticOutline = 1;

// a * b / c with a 64-bit product, rounded half away from zero; -1 when c is 0.
int32_t MulDiv(int32_t a, int32_t b, int32_t c);
// Pixels to points at 96 dots per inch: pixels * 100 / 133, rounded to the nearest integer.
int32_t PixelsToPoints(float pixels);

struct CTextItem {
  CTextItem();
  explicit CTextItem(const char16_t* text);

  const char16_t* text = nullptr;  // zero-terminated, not owned
  uint32_t colour = 0xFFFFFFFFu;
  float x = 0.0f;
  float y = 0.0f;
  CTextStyle* style = nullptr;
  float scale = 1.0f;
};

class CTextStyle {
 public:
  CTextStyle(const char* face, int32_t points, uint32_t flags, uint32_t outlineColour);
  ~CTextStyle();
  CTextStyle(const CTextStyle&) = delete;
  CTextStyle& operator=(const CTextStyle&) = delete;

  // -1: the font's own line height; else points, drawn MulDiv(points, 96, 72) pixels high.
  void SetSize(int32_t points);
  void BuildOutlineRing();
  // The text's size at the style's pixel size; (0, 0) without a font.
  void MeasureText(float* width, float* height, const char16_t* text) const;
  void Draw(const CTextItem& item) const;
  // Fits a text into the box (left, top)-(right, bottom) through the text matrix, scaled about
  // the box's top-left corner and centred in it. True when the width decided the scale. The
  // caller draws at (left, top) and lowers the text-matrix flag afterwards.
  bool FitTextToBox(float left, float top, float right, float bottom, const char16_t* text) const;

  CFont* font = nullptr;
  uint8_t clip = 0;
  uint32_t outlineColour = 0;
  uint32_t flags = 0;
  float pixelSize = 0.0f;
  int32_t points = 0;
  float ring[12][2] = {};
};

// Draws an item at once in its style; nothing without a style.
void DrawTextItem(const CTextItem& item);

// The style made at font-system start (18 points in the "default" font); null while stopped.
CTextStyle* GetDefaultTextStyle();
void SetDefaultTextStyle(CTextStyle* style);

}  // namespace RZ
