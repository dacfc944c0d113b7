/*
 * Keeps the mode lists free of duplicates, picks the mode that best fits a wanted size, and stores
 * the screen settings as text in the registry key. The choice first settles which colour depth to
 * use, then searches that list alone, and returns an index counted across both lists. Stored
 * numbers pass through a tolerant parser, so damaged text still yields some 32-bit value.
 */
#include "engine/foundation/display_modes.h"

#include <cstdio>

#include "engine/foundation/engine_settings.h"
#include "engine/foundation/registry_key.h"

namespace RZ {

bool CDisplayModeList::Add(int32_t width, int32_t height) {
  for (const CDisplayMode& m : m_Modes)
    if (m.width == width && m.height == height) return false;
  m_Modes.push_back(CDisplayMode{width, height});
  return true;
}

void CDisplayModeList::Clear() {
  m_Modes.clear();
  m_Found = false;
  m_Format = kInitialFormat;
}

namespace {

// The list must not be empty, because list[0] seeds the search. base is added to turn a position
// in this list into a combined index.
int32_t ChooseInList(const CDisplayModeList& list, int32_t base, int32_t width, int32_t height) {
  for (int32_t i = 0; i < list.Count(); ++i)
    if (list[i].width == width && list[i].height == height) return base + i;
  // Pixel counts in 64 bits: stored sizes are not trusted and their product may not fit 32 bits.
  const int64_t wanted = static_cast<int64_t>(width) * height;
  auto distance = [wanted](const CDisplayMode& m) {
    int64_t d = static_cast<int64_t>(m.width) * m.height - wanted;
    return d < 0 ? -d : d;
  };
  // For 1024 x 768 (786432 pixels), 800 x 600 is 306432 away and 1280 x 1024 is 524288 away, so
  // 800 x 600 wins.
  int32_t best = 0;
  int64_t bestDistance = distance(list[0]);
  for (int32_t i = 1; i < list.Count(); ++i) {
    int64_t d = distance(list[i]);
    // The strict comparison keeps the earlier mode on a tie.
    if (d < bestDistance) {
      best = i;
      bestDistance = d;
    }
  }
  return base + best;
}

}  // namespace

int32_t ChooseDisplayMode(const CDisplayModeList& modes16, const CDisplayModeList& modes32, int32_t depthFlag,
                          int32_t width, int32_t height) {
  // The 32-bit modes are numbered after the 16-bit ones, so with 3 modes in the 16-bit list the
  // first 32-bit mode has index 3.
  const int32_t base32 = modes16.Count();
  bool want32 = depthFlag != 0;
  if (want32 && modes32.IsEmpty())
    want32 = false;
  else if (!want32 && modes16.IsEmpty())
    want32 = true;
  if (want32) return modes32.IsEmpty() ? -1 : ChooseInList(modes32, base32, width, height);
  return modes16.IsEmpty() ? -1 : ChooseInList(modes16, 0, width, height);
}

int32_t ChooseDisplayMode(int32_t depthFlag, int32_t width, int32_t height) {
  const CEngineSettings* s = GetEngineSettings();
  if (!s) return -1;
  return ChooseDisplayMode(s->m_Modes16, s->m_Modes32, depthFlag, width, height);
}

int32_t ParseSettingNumber(const char* text) {
  if (!text) return 0;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f') ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Digits are ignored once the value passes INT32_MAX, which keeps it far inside 64 bits:
    // 99999999999 stops at 9999999999 and is then clamped to 2147483647.
    if (value <= INT32_MAX) value = value * 10 + (*p - '0');
  }
  if (negative) value = -value;
  if (value > INT32_MAX) return INT32_MAX;
  if (value < INT32_MIN) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void ReadDisplaySettings(int32_t* depthFlag, int32_t* width, int32_t* height) {
  CRegistryKey key(kProgramKeyPath);
  CSmallString depth = key.ReadString("Screen Depth :", "");
  CSmallString w = key.ReadString("Screen Width :", "");
  CSmallString h = key.ReadString("Screen Height :", "");
  // An empty text is tested before parsing, because the parser would turn it into 0, which means
  // 16-bit here.
  if (depthFlag) *depthFlag = depth.IsEmpty() ? 1 : (ParseSettingNumber(depth.Text()) != 0 ? 1 : 0);
  if (width) *width = w.IsEmpty() ? 800 : ParseSettingNumber(w.Text());
  if (height) *height = h.IsEmpty() ? 600 : ParseSettingNumber(h.Text());
}

void WriteDisplaySettings(int32_t depthFlag, int32_t width, int32_t height) {
  CRegistryKey key(kProgramKeyPath);
  // The longest value, -2147483648, takes 11 characters and the terminator, so 16 bytes hold any
  // of the three.
  char text[16];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(depthFlag));
  key.WriteString("Screen Depth :", text);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(width));
  key.WriteString("Screen Width :", text);
  std::snprintf(text, sizeof text, "%d", static_cast<int>(height));
  key.WriteString("Screen Height :", text);
}

}  // namespace RZ
