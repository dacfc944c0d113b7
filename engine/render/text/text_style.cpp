/*
 * Turns a style and an item into RenderText calls on the style's font, and holds the process-wide
 * clip rectangle, text matrix and default style. A style settles its font first, then its pixel
 * size, then the outline ring, each step using the one before. Drawing goes back to front: shadow,
 * twelve outline copies, then the text itself. Fitting leaves its result in the shared matrix, so
 * it affects text drawn afterwards until the flag is lowered.
 */
#include "engine/render/text/text_style.h"

#include <cmath>
#include <cstring>

#include "engine/render/text/font.h"
#include "engine/render/text/text_state.h"

namespace RZ {
namespace {

CTextStyle* g_defaultStyle = nullptr;
CRect g_clipRect;
CMatrix43 g_textMatrix;
bool g_textMatrixRaised = false;

uint32_t TextLength(const char16_t* text) {
  uint32_t n = 0;
  if (text != nullptr) {
    while (text[n] != 0) ++n;
  }
  return n;
}

uint32_t ColourSum(uint32_t c) { return ((c >> 16) & 0xFF) + ((c >> 8) & 0xFF) + (c & 0xFF); }

}  // namespace

const CRect& GetTextClipRect() { return g_clipRect; }
void SetTextClipRect(const CRect& rect) { g_clipRect = rect; }
bool TextMatrixRaised() { return g_textMatrixRaised; }
void SetTextMatrixRaised(bool raised) { g_textMatrixRaised = raised; }
const CMatrix43& GetTextMatrix() { return g_textMatrix; }
void SetTextMatrix(const CMatrix43& m) { g_textMatrix = m; }

// Works on magnitudes and adds half the divisor before dividing, so -3 * 1 / 2 gives -2. A result
// outside 32 bits also returns -1, which a caller can't tell from a true -1.
int32_t MulDiv(int32_t a, int32_t b, int32_t c) {
  if (c == 0) return -1;
  int64_t p = static_cast<int64_t>(a) * b;
  const bool negative = (p < 0) != (c < 0);
  uint64_t up = p < 0 ? static_cast<uint64_t>(-p) : static_cast<uint64_t>(p);
  uint64_t uc = c < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(c)) : static_cast<uint64_t>(c);
  uint64_t q = (up + uc / 2) / uc;
  int64_t r = negative ? -static_cast<int64_t>(q) : static_cast<int64_t>(q);
  if (r > INT32_MAX || r < INT32_MIN) return -1;
  return static_cast<int32_t>(r);
}

// Undoes the points-to-pixels step: 18 points become 24 pixels, and 2400 / 133 + 0.5 floors back
// to 18.
int32_t PixelsToPoints(float pixels) {
  return static_cast<int32_t>(std::floor(pixels * 100.0f / static_cast<float>(MulDiv(100, 96, 72)) + 0.5f));
}

// The default style is read once, at construction; an item made before it is set has no style and
// draws nothing.
CTextItem::CTextItem() : style(g_defaultStyle) {}
CTextItem::CTextItem(const char16_t* t) : text(t), style(g_defaultStyle) {}

CTextStyle::CTextStyle(const char* face, int32_t pointSize, uint32_t styleFlags, uint32_t outline)
    : outlineColour(outline), flags(styleFlags) {
  CSmallString name(face != nullptr ? face : "");
  name.MakeLower();
  if (name.View() == "lithograph" || name.View() == "arial rounded mt ex bd") name = CSmallString("default_bold");
  // Sizes up to 11 points, other than -1, ignore the face and use the "small" font unless the
  // second font is asked for.
  if (pointSize == -1 || pointSize > 11) {
    font =
        (flags & kTextStyleSecondFont) != 0 ? CFontSys::SecondDefaultFont() : CFontSys::GetFont(name.Text(), nullptr);
    SetSize(pointSize);
  } else if ((flags & kTextStyleSecondFont) != 0) {
    font = CFontSys::SecondDefaultFont();
    SetSize(pointSize);
  } else {
    font = CFontSys::GetFont("small", nullptr);
    // GetFont may have fallen back to the default font. If "small" really was found, its half line
    // height replaces the requested size.
    if (font != nullptr && font == CFontSys::FindFont("small")) {
      pixelSize = static_cast<float>(font->LineHeight()) * 0.5f;
      points = PixelsToPoints(pixelSize);
    } else {
      SetSize(pointSize);
    }
  }
  BuildOutlineRing();
}

CTextStyle::~CTextStyle() { font = nullptr; }

void CTextStyle::SetSize(int32_t pointSize) {
  if (pointSize == -1) {
    pixelSize = font != nullptr ? static_cast<float>(font->LineHeight()) : 0.0f;
    points = PixelsToPoints(pixelSize);
  } else {
    points = pointSize;
    pixelSize = static_cast<float>(MulDiv(pointSize, 96, 72));
  }
}

// The radius runs from 1 pixel at size 14 or less to 3 at size 24 or more; size 20 gives 2.2.
// SetSize does not rebuild the ring, so call this after changing the size.
void CTextStyle::BuildOutlineRing() {
  float s = pixelSize;
  if (s < 14.0f) s = 14.0f;
  if (s > 24.0f) s = 24.0f;
  const float radius = 1.0f + 0.2f * (s - 14.0f);
  for (int i = 0; i < 12; ++i) {
    const float a = static_cast<float>(i) * 30.0f * 3.14159265358979f / 180.0f;
    ring[i][0] = radius * std::cos(a);
    ring[i][1] = radius * std::sin(a);
  }
}

void CTextStyle::MeasureText(float* width, float* height, const char16_t* text) const {
  *width = 0.0f;
  *height = 0.0f;
  if (font == nullptr || text == nullptr) return;
  font->MeasureText(text, static_cast<int32_t>(TextLength(text)), pixelSize, width, height);
}

void CTextStyle::Draw(const CTextItem& item) const {
  if (font == nullptr || item.text == nullptr) return;
  const int32_t n = static_cast<int32_t>(TextLength(item.text));
  const float size = item.scale * pixelSize;
  const float x = std::floor(item.x), y = std::floor(item.y);
  const uint32_t a = item.colour >> 24;
  const uint32_t sum = ColourSum(item.colour);
  const bool clipped = clip != 0;
  if ((flags & kTextStyleShadow) != 0) {
    const float f = static_cast<float>(a) / 255.0f;
    // Squaring fades the shadow faster than the text: alpha 128 gives 64. The outline below does
    // the same in integers.
    const uint32_t shadowAlpha = static_cast<uint32_t>(f * f * 255.0f);
    const uint32_t rgb = sum <= 224 ? 0xFFFFFFu : 0x000000u;
    font->RenderText(item.text, n, x - 1.0f, y - 1.0f, size, (shadowAlpha << 24) | rgb, clipped);
  }
  uint32_t outline = outlineColour;
  bool drawOutline = true;
  // Must be tested before the alpha check, because the automatic value 1 has a zero alpha byte and
  // would otherwise switch the outline off.
  if (outline == kAutomaticOutline) {
    outline = sum > 383 ? 0x303F3Fu : 0xFFFFFFu;
  } else if ((outline >> 24) == 0) {
    drawOutline = false;
  }
  if (drawOutline) {
    // The outline colour's own alpha just turns it on; its strength comes from the text's alpha.
    const uint32_t colour = ((a * a / 255) << 24) | (outline & 0xFFFFFFu);
    for (int i = 0; i < 12; ++i) font->RenderText(item.text, n, x + ring[i][0], y + ring[i][1], size, colour, clipped);
  }
  font->RenderText(item.text, n, x, y, size, item.colour, clipped);
}

bool CTextStyle::FitTextToBox(float left, float top, float right, float bottom, const char16_t* text) const {
  if (text == nullptr || text[0] == 0) return false;
  // Raised before measuring, so it stays up even when false is returned for a text with no size.
  g_textMatrixRaised = true;
  float w = 0.0f, h = 0.0f;
  MeasureText(&w, &h, text);
  // A text with no size (no font, nothing drawable) keeps the plain matrix.
  if (!(w > 0.0f) || !(h > 0.0f)) {
    g_textMatrix.SetIdentity();
    return false;
  }
  const float boxW = right - left, boxH = bottom - top;
  // Tries the full height first, then shrinks if too wide. A 100 x 20 text in a 200 x 50 box
  // starts at 2.5, would be 250 wide, and ends at scale 2, 200 x 40.
  float f = boxH / h;
  float fittedW = w * f, fittedH = boxH;
  bool byWidth = false;
  if (fittedW > boxW) {
    const float s = boxW / fittedW;
    fittedW = boxW;
    fittedH = boxH * s;
    f *= s;
    byWidth = true;
  }
  CMatrix43 m;
  m.SetTranslation(CVector3{-left, -top, 0.0f});
  // Row 3 holds the translation and must be scaled too, so that the box corner stays at the origin
  // until the centring offset is added.
  for (int r = 0; r < 4; ++r) {
    m.m[r][0] *= f;
    m.m[r][1] *= f;
  }
  m.m[3][0] += left + (boxW - fittedW) / 2.0f;
  m.m[3][1] += top + (boxH - fittedH) / 2.0f;
  g_textMatrix = m;
  return byWidth;
}

void DrawTextItem(const CTextItem& item) {
  if (item.style != nullptr) item.style->Draw(item);
}

CTextStyle* GetDefaultTextStyle() { return g_defaultStyle; }
void SetDefaultTextStyle(CTextStyle* style) { g_defaultStyle = style; }

}  // namespace RZ
