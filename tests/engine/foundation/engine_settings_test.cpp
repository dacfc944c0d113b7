/*
 * Checks the settings object that counts program runs in the registry store and owns the two
 * display mode lists. Building one reads the stored count, writes it back plus one and makes the
 * object the current instance; destroying it leaves no instance. One test starts a separate probe
 * program twice to see the count carried between processes, and the others build an instance on
 * the stack. QIM_CONFIG_HOME keeps the store in a temporary directory.
 */
#include "engine/foundation/engine_settings.h"

#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "engine/foundation/display_modes.h"
#include "engine/foundation/registry_key.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace {

// Runs a program and returns what it printed; the exit status goes to *status.
std::string RunProgram(const char* path, int* status) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char* argv[] = {const_cast<char*>(path), nullptr};
  pid_t pid;
  // The child gets this process's environment, and with it the QIM_CONFIG_HOME set by the fixture.
  int rc = posix_spawn(&pid, path, &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  // Must be closed before the loop: while the parent holds a write end, read never reports the end
  // and the loop would hang.
  close(fds[1]);
  std::string out;
  char buf[256];
  ssize_t n;
  while ((n = read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  *status = -1;
  // Waits only after the output is drained, since a child blocked on a full pipe would never exit.
  // After a failed spawn there is no pid to wait for, and the status stays -1.
  if (rc == 0) waitpid(pid, status, 0);
  return out;
}

class EngineSettingsTest : public ::testing::Test {
 protected:
  qimtest::TempDir dir_;
  qimtest::ScopedEnv env_{"QIM_CONFIG_HOME", dir_.path().c_str()};
};

#ifdef QIM_SETTINGS_PROBE
TEST_F(EngineSettingsTest, TwoRunsOfTheProbeCountRunsAndStoreTheDefaults) {
  int status = 0;
  std::string first = RunProgram(QIM_SETTINGS_PROBE, &status);
  ASSERT_EQ(status, 0) << first;
  EXPECT_EQ(first, "run=0\nfirst=1\nshadow=3/40\nscreen=1/800/600\nstored=1/800/600\n");
  std::string second = RunProgram(QIM_SETTINGS_PROBE, &status);
  ASSERT_EQ(status, 0);
  // Only the first two lines change: the count stored by the first run is now found.
  EXPECT_EQ(second, "run=1\nfirst=0\nshadow=3/40\nscreen=1/800/600\nstored=1/800/600\n");
  RZ::CRegistryKey key;
  // This process loaded no copy before the probes ran, so it reads their final file.
  EXPECT_EQ(key.ReadDword("Count Run :", 99), 2u);
}
#endif

TEST_F(EngineSettingsTest, ConstructorCountsTheRunAndRegistersItself) {
  {
    RZ::CRegistryKey key;
    key.WriteDword("Count Run :", 41);
  }
  EXPECT_EQ(RZ::GetEngineSettings(), nullptr);  // no library makes an instance of its own
  {
    RZ::CEngineSettings s;
    EXPECT_EQ(RZ::GetEngineSettings(), &s);
    EXPECT_FALSE(RZ::IsFirstRun());
    // The object keeps the count it found, 41, while the store already holds 42 for the next run.
    EXPECT_EQ(s.m_RunCount, 41u);
    EXPECT_EQ(s.m_ShadowMode, 3);
    EXPECT_EQ(s.m_ShadowSlotCount, 40);
    EXPECT_TRUE(s.m_Modes16.IsEmpty());
    EXPECT_EQ(s.m_Modes32.m_Format, 21u);
    EXPECT_FALSE(s.m_Modes32.m_Found);
    RZ::CRegistryKey key;
    EXPECT_EQ(key.ReadDword("Count Run :", 0), 42u);
  }
  EXPECT_EQ(RZ::GetEngineSettings(), nullptr);
  EXPECT_FALSE(RZ::IsFirstRun());
}

TEST_F(EngineSettingsTest, CombinedModeNumbering) {
  RZ::CEngineSettings s;
  s.m_Modes16.Add(640, 480);
  s.m_Modes16.Add(800, 600);
  s.m_Modes32.Add(1024, 768);
  EXPECT_FALSE(s.m_Modes32.Add(1024, 768));  // no duplicates
  EXPECT_EQ(s.GetModeCount(), 3);
  RZ::CDisplayMode m;
  int32_t depth = -1;
  // Indexes 0 and 1 are the 16-bit modes, so 2 is the first 32-bit one.
  ASSERT_TRUE(s.GetMode(2, &m, &depth));
  EXPECT_EQ(m.width, 1024);
  EXPECT_EQ(depth, 1);
  ASSERT_TRUE(s.GetMode(1, &m, &depth));
  EXPECT_EQ(m.height, 600);
  EXPECT_EQ(depth, 0);
  EXPECT_FALSE(s.GetMode(3, &m, &depth));
  EXPECT_FALSE(s.GetMode(-1, &m, &depth));
  // This overload takes its lists from the current settings object, so it follows ClearModes
  // below.
  EXPECT_EQ(RZ::ChooseDisplayMode(1, 1024, 768), 2);
  s.ClearModes();
  EXPECT_EQ(s.GetModeCount(), 0);
  EXPECT_EQ(RZ::ChooseDisplayMode(1, 1024, 768), -1);
}

}  // namespace
