// The game scene driver as seen by the mini-game tests: no scene is ever loaded. Weak, so a
// driver linked into the test program takes their place.
#include "game/shell/game_scene.h"

__attribute__((weak)) void LoadGameScene(const char*) {}
__attribute__((weak)) int32_t StepGameScene() { return 0; }
__attribute__((weak)) void DrawGameScene() {}
__attribute__((weak)) void SetGameSceneDrawHook(void (*)()) {}
__attribute__((weak)) RZ::CScene* GetGameScene() { return nullptr; }
