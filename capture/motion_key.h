// A motion key: an on-screen button pressed by moving in front of it. It covers a square of
// grid cells (a round mask of size x size cells), fills while those cells move and fires when
// full. A key shows an icon, a caption, or a counter that steps each time the key fires.
#pragma once

#include <cstdint>

#include "capture/key_charge.h"
#include "capture/motion_mask.h"
#include "engine/foundation/damped_value.h"
#include "engine/foundation/small_string.h"

namespace RZ {

class CTextureRecord;
struct CMatrix43;

class CMotionKey {
 public:
  enum Flags : uint32_t {
    kEnabled = 0x1,       // painted into the label map, updated and drawn
    kDisabledLook = 0x2,  // charge held at 0, drawn smaller and faint
    kFixedFill = 0x4,     // the fill shows kFixedFillFull instead of the charge
    kFixedFillFull = 0x8,
    kCounter = 0x10,
    kCaption = 0x20,
    kValueChanged = 0x40,  // raised by a counter key when it steps; cleared by its owner
  };
  static constexpr int32_t kMinSize = 1;
  static constexpr int32_t kMaxSize = 7;
  // The texture every key's fill is masked with.
  static constexpr const char* kFillMaskTexture = "key_alpha.dds";

  CMotionKey();
  ~CMotionKey();
  CMotionKey(const CMotionKey&) = delete;
  CMotionKey& operator=(const CMotionKey&) = delete;

  // Loads the three textures by name (null: none), releasing the ones held; size is brought
  // into 1..7 and the mask becomes the round mask of that size ("sphere_<size>.raw").
  void Setup(const char* icon, const char* base, const char* fill, int32_t size);
  // Replaces the icon texture only (null: none).
  void SetIcon(const char* icon);
  // Caption := the text of the key; the key shows it.
  void SetCaption(const char* textKey, uint32_t colour);
  // The key becomes a counter of count values (at least 1), starting at 0, with the text of
  // the key as its caption.
  void SetCounter(int32_t count, const char* textKey);
  // Empty at once, highlight off.
  void Reset();
  // When enabled, writes the key's label into the 42 x 32 map under its mask.
  void PaintLabel(uint8_t* labelMap) const;
  // One display update with the share of the key's cells that move; only when enabled.
  void Update(float dt, float motion);
  // Draws the key at once (only when enabled); corners go through the transform when given.
  void Draw(const CMatrix43* transform);

  bool IsEnabled() const { return (flags & kEnabled) != 0; }
  void SetEnabled(bool on) { flags = on ? (flags | kEnabled) : (flags & ~kEnabled); }
  bool IsPressed() const { return charge.charge >= 1.0f; }
  // The grid cell of the mask's top-left corner.
  int32_t MaskColumn() const { return column - static_cast<int32_t>(size * 0.5f); }
  int32_t MaskRow() const { return row - static_cast<int32_t>(size * 0.5f); }
  CTextureRecord* GetIcon() const { return m_icon; }
  CTextureRecord* GetBase() const { return m_base; }
  CTextureRecord* GetFill() const { return m_fill; }
  CTextureRecord* GetFillMask() const { return m_fillMask; }

  CKeyCharge charge;
  int32_t size = 3;
  int32_t column = 21;
  int32_t row = 16;
  CMotionMask mask;
  int32_t label = 1;
  uint32_t flags = kEnabled;
  int32_t counterValue = 0;
  int32_t counterCount = 1;
  CDampedValue highlight;
  CSmallWString caption;
  uint32_t captionColour = 0xFFFFFFFFu;

 private:
  void DrawCounter(float left, float top, float right, float bottom, float bodyLeft, float bodyTop, float bodyRight,
                   float bodyBottom);
  void DrawCaption(float bodyLeft, float bodyTop, float bodyRight, float bodyBottom);

  CTextureRecord* m_icon = nullptr;
  CTextureRecord* m_base = nullptr;
  CTextureRecord* m_fill = nullptr;
  CTextureRecord* m_fillMask = nullptr;
};

}  // namespace RZ
