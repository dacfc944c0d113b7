/*
 * Counts program runs in the registry and publishes the settings object through one global
 * pointer, which the free functions read. Construction sets the pointer and destruction clears it,
 * so those functions must cope with null before and after the object's life.
 */
#include "engine/foundation/engine_settings.h"

#include "engine/foundation/registry_key.h"

namespace RZ {

namespace {
// Constant-initialised, so it is valid before any static constructor runs.
constinit CEngineSettings* g_Settings = nullptr;
}  // namespace

CEngineSettings::CEngineSettings() {
  CRegistryKey key(kProgramKeyPath);
  m_RunCount = key.ReadDword("Count Run :", 0);
  // Uses the count read before the increment; the stored value is already 1 when the first run
  // goes on.
  m_FirstRun = m_RunCount == 0;
  key.WriteDword("Count Run :", m_RunCount + 1);
  m_ShadowMode = 3;
  m_ShadowSlotCount = 40;
  g_Settings = this;
}

CEngineSettings::~CEngineSettings() {
  // A later instance may have taken over the pointer, and destroying an older one must not
  // unregister it.
  if (g_Settings == this) g_Settings = nullptr;
}

bool CEngineSettings::GetMode(int32_t index, CDisplayMode* mode, int32_t* depthFlag) const {
  if (index < 0 || index >= GetModeCount()) return false;
  const bool is32 = index >= m_Modes16.Count();
  const CDisplayModeList& list = is32 ? m_Modes32 : m_Modes16;
  // With 3 modes of 16 bits, index 4 is entry 4 - 3 = 1 of the 32-bit list.
  if (mode) *mode = list[is32 ? index - m_Modes16.Count() : index];
  if (depthFlag) *depthFlag = is32 ? 1 : 0;
  return true;
}

void CEngineSettings::ClearModes() {
  m_Modes16.Clear();
  m_Modes32.Clear();
}

CEngineSettings* GetEngineSettings() { return g_Settings; }

bool IsFirstRun() { return g_Settings != nullptr && g_Settings->m_FirstRun; }

}  // namespace RZ
