// Entry point of every test program.
//
// Before any test runs, the user's folders (home, settings, documents) are pointed into the build
// tree, so no test can read or write the real user's settings or documents, whether it is started
// by CTest or by hand. Tests that need a folder of their own still make one (qimtest::TempDir).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

// Present when the program is built with a leak checker (AddressSanitizer or LeakSanitizer).
extern "C" void __lsan_do_leak_check() __attribute__((weak));

int main(int argc, char** argv) {
  const std::string home = QIM_TEST_HOME;
  std::error_code ec;
  std::filesystem::create_directories(home + "/.config", ec);
  std::filesystem::create_directories(home + "/Documents", ec);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("QIM_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("QIM_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
  setenv("QIM_SOURCE_DIR", QIM_SOURCE_DIR, 1);
  // No sound card, and the software GL driver rasterising on the calling thread (its worker
  // threads trip up the leak checker), unless a test run asks otherwise.
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("LP_NUM_THREADS", "0", 0);
  // No shader cache on disk: nothing to write into the test home, and no cache thread running
  // while the leak checker stops the program's threads.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // Look for leaks now, before static destructors and library teardown start stopping threads
  // under the checker. After this call the check at exit is skipped.
  if (__lsan_do_leak_check != nullptr) __lsan_do_leak_check();
  return result;
}
