// The game's process entry: the shell's start-up, then the composition root brings up the window
// and the engine with the shell's services, the game runs, and both come down in the shutdown
// order. The exit codes are the shell's (game/shell/game_main.h).
#include "engine/objects/object_services.h"
#include "game/app/composition_root.h"
#include "game/app/game_factory.h"
#include "game/shell/game_main.h"
#include "game/shell/shell_services.h"
#include "platform/window/window.h"

int main(int argc, char** argv) {
  CShellDisplay display;
  const int code = ShellStartUp(argc, argv, &display);
  if (code != kContinue) return code;

  CStartOptions options;
  options.title = display.title;
  options.width = display.width;
  options.height = display.height;
  options.fullscreen = display.fullscreen;
  options.want32 = display.want32;
  CShellServices shell;
  CCompositionRoot root;
  ShellTrace("start: window");
  ShellTrace("start: engine");
  if (!root.Start(options, RZ::ObjectFloorServices(), shell)) return ShellEngineFailed();
  ShellEngineStarted(root.Window());
  InstallGameFactory();

  GameMain();

  ShellBeforeEngineStop(root.Window());
  root.Stop();
  return ShellAfterEngineStop();
}
