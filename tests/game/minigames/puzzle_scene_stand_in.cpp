// Until the game scene driver is linked into this test program: no scene, as when a game's film is
// missing (every channel read gives 0). Weak, so the real driver wins once it is there.
#include "game/shell/game_scene.h"

__attribute__((weak)) void LoadGameScene(const char*) {}
__attribute__((weak)) int32_t StepGameScene() { return 0; }
__attribute__((weak)) void DrawGameScene() {}
__attribute__((weak)) void SetGameSceneDrawHook(void (*)()) {}
__attribute__((weak)) RZ::CScene* GetGameScene() { return nullptr; }
