// A tiny program that starts the way the game does as far as the settings go: its static settings
// object counts the run before main, then main reads the stored screen settings and stores them
// back. It prints what it saw, one "name=value" per line, for the tests that run it twice.
#include <cstdio>

#include "engine/foundation/display_modes.h"
#include "engine/foundation/engine_settings.h"
#include "engine/foundation/registry_key.h"

static RZ::CEngineSettings g_EngineSettings;

int main() {
  RZ::CEngineSettings* s = RZ::GetEngineSettings();
  if (s != &g_EngineSettings) return 2;
  int32_t depth = 0, width = 0, height = 0;
  RZ::ReadDisplaySettings(&depth, &width, &height);
  RZ::WriteDisplaySettings(depth, width, height);
  RZ::CRegistryKey key;
  std::printf("run=%u\nfirst=%d\nshadow=%d/%d\nscreen=%d/%d/%d\nstored=%s/%s/%s\n", s->m_RunCount,
              RZ::IsFirstRun() ? 1 : 0, s->m_ShadowMode, s->m_ShadowSlotCount, depth, width, height,
              key.ReadString("Screen Depth :", "-").Text(), key.ReadString("Screen Width :", "-").Text(),
              key.ReadString("Screen Height :", "-").Text());
  return 0;
}
