// Display modes: the 16-bit and 32-bit colour mode lists that the device set-up fills, the choice
// of the mode for a stored screen size, and the stored screen settings themselves.
//
// Modes are numbered across both lists: the 16-bit list's modes are 0 .. M - 1, the 32-bit list's
// follow from M on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace RZ {

struct CDisplayMode {
  int32_t width = 0;
  int32_t height = 0;
};

class CDisplayModeList {
 public:
  // Back-buffer format both lists start with (the Direct3D number of X8R8G8B8).
  static constexpr uint32_t kInitialFormat = 21;

  // Adds a mode unless the list already holds one of that size; true when it was added.
  bool Add(int32_t width, int32_t height);
  // Empties the list: no modes, not found, the initial format.
  void Clear();
  int32_t Count() const { return static_cast<int32_t>(m_Modes.size()); }
  bool IsEmpty() const { return m_Modes.empty(); }
  const CDisplayMode& operator[](int32_t i) const { return m_Modes[static_cast<size_t>(i)]; }
  const std::vector<CDisplayMode>& Modes() const { return m_Modes; }

  bool m_Found = false;                // some mode was found for this colour depth
  uint32_t m_Format = kInitialFormat;  // the back-buffer format the device uses for this depth

 private:
  std::vector<CDisplayMode> m_Modes;
};

// The combined index of the mode to use for a colour depth (1 = 32-bit, 0 = 16-bit) and a size:
// the first mode of exactly that size in the depth's list, else the one whose pixel count lies
// nearest (the earlier on a tie). When the depth's list is empty the choice is made in the other
// list; when both are empty the result is -1 (the device then keeps the desktop's mode).
int32_t ChooseDisplayMode(const CDisplayModeList& modes16, const CDisplayModeList& modes32, int32_t depthFlag,
                          int32_t width, int32_t height);
// The same over the lists of the engine settings; -1 when there are none.
int32_t ChooseDisplayMode(int32_t depthFlag, int32_t width, int32_t height);

// Reads "Screen Depth :", "Screen Width :" and "Screen Height :" from the program's key: depth 1
// when missing or empty, else 1 for any non-zero number and 0 for zero; width 800 and height 600
// when missing or empty, else their decimal values as they are (a text that is no number gives 0).
void ReadDisplaySettings(int32_t* depthFlag, int32_t* width, int32_t* height);
// Writes the three values as decimal strings.
void WriteDisplaySettings(int32_t depthFlag, int32_t width, int32_t height);

// The decimal value of a stored setting text as the settings have always been read: leading
// blanks, an optional sign, then digits; 0 when no digit follows. Values beyond the 32-bit range
// stop at its ends.
int32_t ParseSettingNumber(const char* text);

}  // namespace RZ
