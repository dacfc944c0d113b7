/*
 * Charges and draws one on-screen key of the 42 x 32 motion grid. Setup gives it textures and a
 * round mask, and PaintLabel stamps its label through that mask into a label map, from which the
 * share of moving cells under each label can be measured. Update turns that share into charge and
 * highlight and steps a counter; Draw reads this state to paint body, fill and content, in that
 * order. Setup must come first, since the mask marks no cell until it is loaded.
 */
#include "capture/motion_key.h"

#include <cmath>
#include <cstdio>

#include "capture/capture_renderer.h"
#include "capture/motion_grid.h"
#include "capture/webcam_view.h"
#include "engine/foundation/log.h"
#include "engine/foundation/matrix.h"
#include "engine/foundation/text/text_table.h"

namespace RZ {

namespace {

constexpr float kHighlightTime = 0.5f;
// Screen units of one grid cell and of half a key cell (keys are square in screen widths).
constexpr float kCellWidth = 0.023809524f;  // 1 / 42
constexpr float kCellHeight = 0.03125f;     // 1 / 32
constexpr float kHalfCellWidth = 0.011904762f;

// The held texture is released before the slot is overwritten, so Setup can be repeated; a null or
// empty name leaves the slot null.
void LoadInto(CTextureRecord*& slot, const char* name) {
  CaptureReleaseTexture(slot);
  slot = name != nullptr && name[0] != '\0' ? CaptureLoadTexture(name) : nullptr;
}

// Missing round masks make keys that can never charge; say so once per size.
void TraceMissingMask(int32_t size) {
  // Indexed directly by size, so callers must pass a size already brought into 1..7, as Setup
  // does.
  static bool told[CMotionKey::kMaxSize + 1] = {};
  if (told[size]) return;
  told[size] = true;
  QIM_LOG("motion key", "mask \"sphere_%d.raw\" missing or of the wrong length", size);
}

struct Point {
  float x, y;
};

Point Transformed(const CMatrix43* transform, float x, float y) {
  if (transform == nullptr) return {x, y};
  CVector3 p(x, y, 0.0f);
  transform->TransformPoint(p);
  return {p.x, p.y};
}

// "%d" in UTF-16.
void FormatNumber(int32_t value, char16_t (&out)[16]) {
  // The longest int32, "-2147483648", has 11 characters, so text and terminator fit; digits and
  // sign are ASCII and widen unchanged.
  char digits[16];
  const int n = std::snprintf(digits, sizeof digits, "%d", value);
  int i = 0;
  for (; i < n && i < 15; ++i) out[i] = static_cast<char16_t>(digits[i]);
  out[i] = 0;
}

uint32_t WhiteWithAlpha(int32_t alpha) {
  if (alpha < 0) alpha = 0;
  if (alpha > 255) alpha = 255;
  return (static_cast<uint32_t>(alpha) << 24) | 0x00FFFFFFu;
}

}  // namespace

CMotionKey::CMotionKey() = default;

CMotionKey::~CMotionKey() {
  CaptureReleaseTexture(m_icon);
  CaptureReleaseTexture(m_base);
  CaptureReleaseTexture(m_fill);
  CaptureReleaseTexture(m_fillMask);
}

void CMotionKey::Setup(const char* icon, const char* base, const char* fill, int32_t newSize) {
  LoadInto(m_icon, icon);
  LoadInto(m_base, base);
  LoadInto(m_fill, fill);
  LoadInto(m_fillMask, kFillMaskTexture);
  if (newSize < kMinSize) newSize = kMinSize;
  if (newSize > kMaxSize) newSize = kMaxSize;
  size = newSize;
  // Alloc must precede Load, which compares the file's length with the allocated size. If Load
  // fails the mask stays zeroed, so PaintLabel writes nothing for this key.
  mask.Alloc(size, size);
  char name[32];
  std::snprintf(name, sizeof name, "sphere_%d.raw", size);
  if (!mask.Load(name)) TraceMissingMask(size);
}

void CMotionKey::SetIcon(const char* icon) { LoadInto(m_icon, icon); }

void CMotionKey::SetCaption(const char* textKey, uint32_t colour) {
  caption = GetText(textKey);
  flags |= kCaption;
  captionColour = colour;
}

// Leaves captionColour and kCaption alone: the text keeps the colour of an earlier SetCaption, or
// white, and Draw tests kCounter first.
void CMotionKey::SetCounter(int32_t count, const char* textKey) {
  caption = GetText(textKey);
  counterValue = 0;
  // A counter needs at least one value to step through.
  counterCount = count < 1 ? 1 : count;
  flags |= kCounter;
}

// The counter's value and the flags, kValueChanged included, survive a reset.
void CMotionKey::Reset() {
  charge.state = CKeyCharge::kIdle;
  charge.graceTime = 0.0f;
  charge.charge = 0.0f;
  charge.previousCharge = 0.0f;
  highlight.Reset(0.0f);
}

// Without wrap, mask cells beyond the grid's edge are dropped. The label is stored as one byte, so
// it must lie in 0..255.
void CMotionKey::PaintLabel(uint8_t* labelMap) const {
  if (!IsEnabled() || labelMap == nullptr) return;
  mask.Paint(labelMap, kGridColumns, kGridRows, MaskRow(), MaskColumn(), static_cast<uint8_t>(label), false);
}

void CMotionKey::Update(float dt, float motion) {
  if (!IsEnabled()) return;
  charge.SetDisabled((flags & kDisabledLook) != 0);
  charge.Update(dt, motion);
  highlight.MoveTo(charge.IsCharging() ? 1.0f : 0.0f, kHighlightTime);
  // A full counter key empties itself here, so IsPressed is false again after Update and the owner
  // has to watch kValueChanged instead. With a count of 3 the value runs 0, 1, 2, 0.
  if ((flags & kCounter) != 0 && charge.charge >= 1.0f) {
    charge.charge = 0.0f;
    counterValue = (counterValue + 1) % (counterCount < 1 ? 1 : counterCount);
    flags |= kValueChanged;
  }
  highlight.Update(dt);
}

void CMotionKey::Draw(const CMatrix43* transform) {
  if (!IsEnabled()) return;
  const float W = static_cast<float>(CaptureScreenWidth());
  const float H = static_cast<float>(CaptureScreenHeight());
  // Centres the drawing on the mask's cells: at column 21, size 3 covers cells 20..22 with centre
  // 21.5, while size 4 covers 19..22 with centre 21.0.
  const float o = (size & 1) != 0 ? 0.5f : 0.0f;
  const float x = (static_cast<float>(column) + o) * W * kCellWidth;
  const float y = (static_cast<float>(row) + o) * H * kCellHeight;
  // Half the side, used for both axes: size 3 on a 1280 wide screen gives 3 x 1280 / 84, about
  // 45.7.
  const float c = static_cast<float>(size) * W * kHalfCellWidth;

  const bool faint = (flags & kDisabledLook) != 0;
  float hx, hy;
  if (faint) {
    hx = hy = 0.7f * c;
  } else {
    CWebcamView* view = GetWebcamView();
    const float a = view != nullptr ? view->GetRingAngle() : 0.0f;
    const float f = c * highlight.Value() * 0.25f;
    // The highlight makes the body wobble by up to a quarter of its half side; at highlight 0 both
    // extents are exactly c.
    hx = c + f * std::cos(a);
    hy = c + f * std::sin(a + 3.0f);
  }

  // Body.
  const Point b0 = Transformed(transform, x - hx, y - hy);
  const Point b1 = Transformed(transform, x + hx, y + hy);
  CCaptureQuad quad;
  quad.shadingType = kShadingSprite;
  quad.baseTexture = m_base;
  quad.secondTexture = m_fillMask;
  quad.colour = faint ? 0x40FFFFFFu : 0xFFFFFFFFu;
  quad.x0 = b0.x;
  quad.y0 = b0.y;
  quad.x1 = b1.x;
  quad.y1 = b1.y;
  CaptureDrawQuad(quad);

  // Fill: the mask's second coordinates slide up with the level, so the fill rises from the
  // bottom of the key.
  float level = charge.charge;
  if ((flags & kFixedFill) != 0) level = (flags & kFixedFillFull) != 0 ? 1.0f : 0.0f;
  // The quad is reused, so the fill inherits the body's corners, colour and mask texture.
  quad.shadingType = kShadingKeyFill;
  quad.baseTexture = m_fill;
  quad.twoLayer = true;
  quad.su0 = 0.0f;
  // The window is always 1 high: level 0.25 gives -0.75..0.25, and level 1 gives 0..1, the whole
  // mask.
  quad.sv0 = level - 1.0f;
  quad.su1 = 1.0f;
  quad.sv1 = level;
  CaptureDrawQuad(quad);

  // Content.
  const Point c0 = Transformed(transform, x - hy, y - hx);
  // The half extents are swapped, so the content stretches in height when the body stretches in
  // width.
  const Point c1 = Transformed(transform, x + hy, y + hx);
  if ((flags & kCounter) != 0) {
    DrawCounter(c0.x, c0.y, c1.x, c1.y, b0.x, b0.y, b1.x, b1.y);
  } else if ((flags & kCaption) != 0) {
    DrawCaption(b0.x, b0.y, b1.x, b1.y);
  } else if (m_icon != nullptr) {
    // A key without its icon shows its body and fill only, not a blank square over them.
    CCaptureQuad icon;
    icon.shadingType = kShadingSprite;
    icon.baseTexture = m_icon;
    icon.secondTexture = m_fillMask;
    icon.x0 = c0.x;
    icon.y0 = c0.y;
    icon.x1 = c1.x;
    icon.y1 = c1.y;
    CaptureDrawQuad(icon);
  }
}

void CMotionKey::DrawCounter(float left, float top, float right, float bottom, float bodyLeft, float bodyTop,
                             float bodyRight, float bodyBottom) {
  ICaptureRenderer* renderer = GetCaptureRenderer();
  CWebcamView* view = GetWebcamView();
  CTextStyle* style = view != nullptr ? view->GetLargeTextStyle() : nullptr;
  if (renderer == nullptr) return;

  // The number's box: 45% of the content rectangle, its centre 0.2 of the height lower.
  const float w = right - left;
  const float h = bottom - top;
  const float cx = (left + right) * 0.5f;
  const float cy = (top + bottom) * 0.5f + 0.2f * h;
  // For a content rectangle of 0..100 both ways the box is 27.5..72.5 across and 47.5..92.5 down.
  const float nl = cx - 0.45f * w * 0.5f, nr = cx + 0.45f * w * 0.5f;
  const float nt = cy - 0.45f * h * 0.5f, nb = cy + 0.45f * h * 0.5f;
  const int32_t count = counterCount < 1 ? 1 : counterCount;
  auto number = [&](int32_t shown, uint32_t colour) {
    char16_t text[16];
    FormatNumber(shown, text);
    renderer->FitTextToBox(style, nl, nt, nr, nb, text);
    renderer->DrawText(style, text, colour, nl, nt);
    renderer->EndFit();
  };
  const int32_t current = counterValue + 1;
  if (charge.charge > 0.6f) {
    // The next number fades in over the last 40% of the charge.
    const float t = (charge.charge - 0.6f) * 2.5000002f;
    const int32_t next = counterValue + 1 >= count ? 1 : counterValue + 2;
    number(next, WhiteWithAlpha(static_cast<int32_t>(t * 255.0f)));
    number(current, WhiteWithAlpha(static_cast<int32_t>((1.0f - t) * 255.0f)));
  } else {
    number(current, 0xFFFFFFFFu);
  }

  if (caption.Length() == 0) return;
  const float bw = bodyRight - bodyLeft;
  const float bh = bodyBottom - bodyTop;
  // The caption may overhang the body by a third of its width on either side; for a body 210 high
  // it spans 30..100 from the top.
  const float l = bodyLeft - bw / 3.0f, r = bodyRight + bw / 3.0f;
  const float t = bodyTop + bh / 7.0f, b = t + bh / 3.0f;
  renderer->FitTextToBox(style, l, t, r, b, caption.Text());
  renderer->DrawText(style, caption.Text(), captionColour, l, t);
  renderer->EndFit();
}

void CMotionKey::DrawCaption(float bodyLeft, float bodyTop, float bodyRight, float bodyBottom) {
  ICaptureRenderer* renderer = GetCaptureRenderer();
  CWebcamView* view = GetWebcamView();
  CTextStyle* style = view != nullptr ? view->GetLargeTextStyle() : nullptr;
  if (renderer == nullptr || caption.Length() == 0) return;
  const float h = bodyBottom - bodyTop;
  const float l = bodyLeft, r = bodyRight;
  const float t = bodyTop + h / 3.0f, b = bodyBottom - h / 3.0f;
  const float shadow = h / 35.0f;
  renderer->FitTextToBox(style, l, t, r, b, caption.Text());
  // The shadow goes first so that the text covers it; both use the same fit.
  renderer->DrawText(style, caption.Text(), 0x32000000u, l + shadow, t + shadow);
  renderer->DrawText(style, caption.Text(), captionColour, l, t);
  renderer->EndFit();
}

}  // namespace RZ
