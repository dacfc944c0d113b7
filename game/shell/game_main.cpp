/*
 * Brings the program up and takes it down in phases that a caller places around the window and the
 * engine. ShellStartUp reads the command line, switches and scripts, enters the data folder and
 * starts the subsystems; GameMain then runs the screens one after another, and the two stop
 * functions release what is left. The phases share the photo flag, the trace flag and the window
 * wrapper, and they must run in order because later ones release what earlier ones made.
 */
#include "game/shell/game_main.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "capture/scripted_camera.h"
#include "capture/webcam.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/foundation/async_entry.h"
#include "engine/foundation/clock.h"
#include "engine/foundation/display_modes.h"
#include "engine/foundation/engine_settings.h"
#include "engine/foundation/input.h"
#include "engine/foundation/log.h"
#include "engine/foundation/pak_archive.h"
#include "engine/foundation/random.h"
#include "engine/foundation/sound/audio_system.h"
#include "engine/foundation/text/system_settings.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/battery.h"
#include "game/shell/camera_message.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/instance_lock.h"
#include "game/shell/intro.h"
#include "game/shell/main_menu.h"
#include "game/shell/menu_item.h"
#include "game/shell/menu_music.h"
#include "game/shell/play_session.h"
#include "game/shell/screen_loop.h"
#include "game/shell/shell_open.h"
#include "game/shell/test_switches.h"
#include "platform/fs/path.h"
#include "platform/window/window.h"

namespace {

constexpr const char* kWindowTitle = "Qim - Brisvel";

bool g_photoTaken = false;
bool g_trace = false;
qim::Window* g_window = nullptr;

// Silent until ShellStartUp has read the environment and set g_trace.
void Trace(const char* step) {
  if (g_trace) QIM_LOG("shell", "%s", step);
}

// The window of a run played by an input script counts as always in front: the script is its
// only player, and another program taking the display's focus (parallel test runs share one X
// server) must not drop the script's pointer moves. Everything else goes to the real window.
class CScriptedInputWindow final : public qim::window::IInputWindow {
 public:
  // The window is borrowed and may be null; the forwarded calls are then dropped.
  explicit CScriptedInputWindow(qim::window::IInputWindow* window) : m_Window(window) {}
  bool IsForeground() const override { return true; }
  void SetMouseCapture(bool on) override {
    if (m_Window != nullptr) m_Window->SetMouseCapture(on);
  }
  void ReleaseCursorClip() override {
    if (m_Window != nullptr) m_Window->ReleaseCursorClip();
  }

 private:
  qim::window::IInputWindow* m_Window;
};
// Owned here while SetInputWindow works with the raw pointer, so it must be replaced there before
// it is destroyed.
std::unique_ptr<CScriptedInputWindow> g_scriptedWindow;

uint32_t MonotonicMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Computed in 64 bits and then cut to 32, so it wraps after about 49.7 days; its one use here is
  // as a random seed.
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u);
}

// Appends to what the text already holds; an empty file is a success that adds nothing.
bool ReadFile(const std::string& path, std::string* text) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  char buffer[4096];
  size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text->append(buffer, n);
  std::fclose(f);
  return true;
}

// The early exits leave what came up before them in the shutdown's order.
void EarlyShutdown(bool audio) {
  RZ::FreeWebcam();
  FreeBattery();
  FreeErrorBeeps();
  // Both callers pass true, since InitAudio has already run when either of them can be reached.
  if (audio) ShutdownAudio();
  FreeTextTable();
  ClosePakFiles();
}

}  // namespace

void SetPhotoTaken() { g_photoTaken = true; }
bool IsPhotoTaken() { return g_photoTaken; }
namespace shell_testing {
void ClearPhotoTaken() { g_photoTaken = false; }
}  // namespace shell_testing

std::string PhotoFolder() {
  const std::string documents = qim::fs::DocumentsFolder();
  // Passed on as empty, since adding the suffix would give "/Qim/Images/" at the root of the disk.
  if (documents.empty()) return std::string();
  return documents + "/Qim/Images/";
}

bool IsAcceptedDisplaySize(int32_t width, int32_t height) {
  // Width and height must match as a pair: 1280 x 720 is refused although 1280 is in the list.
  static constexpr int32_t kSizes[][2] = {{800, 600},  {1024, 768},  {1152, 864},
                                          {1280, 960}, {1280, 1024}, {1600, 1200}};
  for (const auto& s : kSizes)
    if (s[0] == width && s[1] == height) return true;
  return false;
}

int GameMain() {
  // Taken before the camera is looked at, so both ways out of this function have to release them.
  AcquireUiSounds();
  Trace("game: camera view");
  auto view = std::make_unique<RZ::CWebcamView>();
  // Read only after the view has been constructed. On an error the view stays alive under the
  // message and goes once that has closed.
  const int32_t error = RZ::GetCameraError();
  if (error != RZ::kCameraErrorNone) {
    ReleaseUiSounds();
    Trace("game: camera message");
    ShowCameraMessage(error);
    view.reset();
    Trace("game: camera view destroyed");
    return 0;
  }
  StartMenuMusic();
  // One switch leaves out the closing sequence as well as the opening.
  const bool skipIntro = GetTestSwitches().skipIntro;
  if (!skipIntro) {
    Trace("game: intro");
    CIntro opening(CIntro::kModeStart);
    opening.Run();
  }
  // The battery gauge shows between the opening and the closing sequences. The frame-rate check
  // follows the opening, once the camera's rate has been measured (not when the program is
  // leaving).
  SetBatteryGaugeAllowed(true);
  // The null test stands before the sample count, and a count of zero skips the check because
  // there would be no rate to judge.
  if (!IsQuitRequested() && RZ::GetWebcam() != nullptr && RZ::GetWebcam()->GetFpsSampleCount() > 0) CheckWebcamFps();
  // A quit request passes over the menu and the closing, but the release steps further down still
  // run.
  if (!IsQuitRequested()) {
    Trace("game: menu");
    CMainMenu menu;
    menu.Run();
  }
  SetBatteryGaugeAllowed(false);
  if (!IsQuitRequested() && !skipIntro) {
    Trace("game: closing");
    CIntro closing(CIntro::kModeEnd);
    closing.Run();
  }
  Trace("game: end");
  StopMusic();
  ShowPointer(true);
  ReleaseUiSounds();
  ReleaseInstanceLock();
  // Reset by hand and not left to the end of the scope, so that the trace line after it is true.
  view.reset();
  Trace("game: camera view destroyed");
  return 0;
}

int ShellStartUp(int argc, char** argv, CShellDisplay* display) {
  // The data folder first: the game reads "Data\..." relative to its working folder.
  std::string dataDir;
  // The environment gives the default and the command line overrides it. An empty variable counts
  // as unset.
  if (const char* e = std::getenv("QIM_DATA_DIR"); e != nullptr && *e != 0) dataDir = e;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // "--data" as the last argument has no value, so it falls through to the usage message.
    if (arg == "--data" && i + 1 < argc) {
      dataDir = argv[++i];
    } else if (arg.rfind("--data=", 0) == 0) {
      dataDir = std::string(arg.substr(7));
    } else {
      std::fprintf(stderr, "usage: qim [--data DIR]\n");
      return kExitUsage;
    }
  }
  g_trace = std::getenv("QIM_SHELL_TRACE") != nullptr && std::getenv("QIM_SHELL_TRACE")[0] == '1';

  CTestSwitches switches;
  std::string why;
  if (!ReadTestSwitches(&switches, &why)) {
    std::fprintf(stderr, "qim: %s\n", why.c_str());
    return kExitUsage;
  }
  if (!switches.cameraScript.empty()) {
    // Both scripts are read before the folder change further down, so relative paths count from
    // the folder the program was started in. A script that fails to load ends the start while no
    // subsystem is up yet.
    RZ::CCameraScript script;
    if (!RZ::LoadCameraScript(switches.cameraScript.c_str(), &script, &why)) {
      std::fprintf(stderr, "qim: camera script %s\n", why.c_str());
      return kExitUsage;
    }
    RZ::InstallScriptedCamera(script);
  }
  if (!switches.inputScript.empty()) {
    std::string text;
    std::vector<CInputEvent> events;
    int32_t line = 0;
    if (!ReadFile(switches.inputScript, &text)) {
      std::fprintf(stderr, "qim: input script %s: cannot be read\n", switches.inputScript.c_str());
      return kExitUsage;
    }
    // On failure the parser supplies the line and the reason for the message.
    if (!ParseInputScript(text, &events, &line, &why)) {
      std::fprintf(stderr, "qim: input script %s:%d: %s\n", switches.inputScript.c_str(), line, why.c_str());
      return kExitUsage;
    }
    SetInputScript(std::move(events));
  }
  if (!switches.frameDumpDir.empty()) {
    // Named from the folder the program was started in, like the scripts.
    if (switches.frameDumpDir[0] != '/') {
      // Made absolute because the dumps are written after the folder change: "dumps" started from
      // "/tmp/run" becomes "/tmp/run/dumps". If getcwd fails, the name stays relative.
      char here[4096];
      if (getcwd(here, sizeof here) != nullptr) switches.frameDumpDir = std::string(here) + "/" + switches.frameDumpDir;
    }
    qim::fs::MakeFolder(switches.frameDumpDir);
  }
  // Stored only now, so that later readers get the absolute dump folder.
  SetTestSwitches(switches);
  // Without a folder given, the program stays where it was started.
  if (!dataDir.empty() && chdir(dataDir.c_str()) != 0) {
    std::fprintf(stderr, "qim: cannot enter the data folder %s: %s\n", dataDir.c_str(), std::strerror(errno));
    return kExitUsage;
  }
  if (switches.fixedStepMs > 0) {
    // The clock moves only by the fixed step, so the picture pacing of the device has no time to hold.
    SetManualClock(0);
    setenv("QIM_NO_FRAME_PACING", "1", 1);
  }
  InitTimer();

  // The program's settings object, with its run counter.
  static RZ::CEngineSettings settings;

  Trace("start: system settings");
  ReadSystemSettings();
  Trace("start: webcam");
  RZ::StartWebcam();
  Trace("start: paks");
  InitPakFiles();
  Trace("start: text table");
  LoadTextTable();
  Trace("start: battery");
  InitBattery();
  Trace("start: audio");
  InitAudio();
  Trace("start: instance check");
  // By now the camera, paks, text table, battery and sound are up, so a second instance has to
  // release them all before it leaves.
  if (CheckSingleInstance()) {
    Trace("exit: another instance");
    EarlyShutdown(true);
    return kExitAnotherInstance;
  }
  // A fixed-step run gets a constant seed, so that its random numbers repeat from run to run.
  SeedRandom(switches.fixedStepMs > 0 ? 1u : MonotonicMs());

  int32_t depth = 1, width = 800, height = 600;
  RZ::ReadDisplaySettings(&depth, &width, &height);
  if (!IsAcceptedDisplaySize(width, height)) {
    QIM_LOG("shell", "stored screen size %dx%d is not a display size; 800x600 is used", width, height);
    width = 800;
    height = 600;
  }
  // Written back in either case, so a refused size is replaced in the settings and not met again
  // at the next start.
  RZ::WriteDisplaySettings(depth, width, height);
  ResetKeyboardState();

  display->title = kWindowTitle;
  display->width = width;
  display->height = height;
  display->fullscreen = !switches.windowed;
  // Only a stored depth of 1 asks for 32 bits; other values do not.
  display->want32 = depth == 1;
  return kContinue;
}

void ShellEngineStarted(qim::Window* window) {
  g_window = window;
  SetShellWindow(window);
  if (!GetTestSwitches().inputScript.empty()) {
    // Built before it is handed over, and kept until ShellBeforeEngineStop puts the real window
    // back.
    g_scriptedWindow = std::make_unique<CScriptedInputWindow>(window);
    SetInputWindow(g_scriptedWindow.get());
  }
  if (window != nullptr) {
    window->TakeFocus();
    window->ShowCursor(false);
  }
}

void ShellTrace(const char* step) { Trace(step); }

int ShellEngineFailed() {
  Trace("exit: engine failed");
  OpenProblemsPage();
  // Reached after a complete ShellStartUp, so the same full release applies as for a second
  // instance.
  EarlyShutdown(true);
  return kExitEngineFailed;
}

void ShellBeforeEngineStop(qim::Window* window) {
  // The battery's sounds and the beeps go while the sound system still runs.
  Trace("stop: battery");
  FreeBattery();
  Trace("stop: audio");
  FreeErrorBeeps();
  ShutdownAudio();
  // Out of the way before anything is opened for the player (the photo folder).
  Trace("stop: window aside");
  if (window != nullptr) {
    window->ShowCursor(true);
    window->Minimize();
  }
  SetShellWindow(nullptr);
  if (g_scriptedWindow != nullptr) {
    // The input side gets the real window first; destroying the wrapper before that would leave it
    // with a dangling pointer.
    SetInputWindow(window);
    g_scriptedWindow.reset();
  }
  g_window = nullptr;
  Trace("stop: engine");
}

int ShellAfterEngineStop() {
  Trace("stop: async list");
  RZ::DestroyAsyncList();
  Trace("stop: paks");
  ClosePakFiles();
  // The folder opens only if a photo was saved in this run and a documents folder exists.
  if (g_photoTaken) {
    Trace("stop: photo folder");
    const std::string folder = PhotoFolder();
    if (!folder.empty()) OpenInShell(folder);
  }
  Trace("stop: text table");
  FreeTextTable();
  Trace("exit: 0");
  return kExitOk;
}
