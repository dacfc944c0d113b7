// RZ::CEngineSettings: the run counter, the engine's shadow settings, and the display-mode lists
// with the chosen mode.
//
// The game executable owns the one instance, as a static object built before main: its
// constructor reads "Count Run :" (0 marks the first run) and stores it plus one. Nothing in the
// libraries creates an instance, so tests and tools never count runs; they reach the instance,
// when there is one, through GetEngineSettings().
#pragma once

#include <cstdint>

#include "engine/foundation/display_modes.h"

namespace RZ {

class CEngineSettings {
 public:
  // Counts this run in the settings and registers the object as the program's settings.
  CEngineSettings();
  ~CEngineSettings();
  CEngineSettings(const CEngineSettings&) = delete;
  CEngineSettings& operator=(const CEngineSettings&) = delete;

  // Number of modes in both lists together.
  int32_t GetModeCount() const { return m_Modes16.Count() + m_Modes32.Count(); }
  // The mode of a combined index and its depth flag (0 = 16-bit, 1 = 32-bit); false when the
  // index names no mode.
  bool GetMode(int32_t index, CDisplayMode* mode, int32_t* depthFlag) const;
  // Empties both lists (engine stop).
  void ClearModes();

  bool m_FirstRun = false;   // "Count Run :" was 0 at this start
  uint32_t m_RunCount = 0;   // "Count Run :" as it was at this start
  int32_t m_ShadowMode = 3;  // 0 turns the dynamic shadow slots off
  int32_t m_ShadowSlotCount = 40;
  CDisplayModeList m_Modes16;
  CDisplayModeList m_Modes32;
  int32_t m_ChosenMode = -1;  // combined index; -1 until the device set-up chooses
  int32_t m_StartMode = -1;   // the chosen mode at device creation, to tell a change
};

// The program's settings object, or null when the executable has none (tests, tools).
CEngineSettings* GetEngineSettings();
// True when the program's settings object saw a run counter of 0 at this start.
bool IsFirstRun();

}  // namespace RZ
