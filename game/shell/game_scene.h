#pragma once
// The game scene driver and the shared presenter: every scored game shows, while its key panel is
// up, its own short film in which the presenter plays the game by itself. One presenter and one
// loaded game scene for the whole program; the scene runs in fixed 100 ms ticks.

#include <cstdint>

namespace RZ {
class CScene;
class CWebcamView;
class Object;
}  // namespace RZ

// Made by the camera view's construction: the presenter ("hero.msh", outlined, with its hat), the
// two frame textures; no scene yet.
void InitGameScene(RZ::CWebcamView* view);
// Releases the presenter, the textures and the scene (the camera view's destruction).
void FreeGameScene();

// Outline on, opaque black, width 0.02 (the presenter and RunningMan's runners).
void SetObjectOutline(RZ::Object* object);
// The hat on bone 29 of a character.
void PutHatOnActor(RZ::Object* object);

// Unloads the current scene and loads the named one (null: none), binds the presenter, places the
// scene at the origin, activates its set objects and runs one tick.
void LoadGameScene(const char* name);
// Turns the time of the frames before into 100 ms scene ticks; returns the last frame's length in
// milliseconds (0 without a scene).
int32_t StepGameScene();
// The panel-state frame: the camera picture, the two framed viewports showing the scene, the game
// message; opens and closes the frame.
void DrawGameScene();
// A function run inside the second viewport of DrawGameScene (null: none); a game sets it around
// its call.
void SetGameSceneDrawHook(void (*hook)());

// The loaded scene (null when none): the games read and write its channels.
RZ::CScene* GetGameScene();
RZ::Object* GetPresenter();
