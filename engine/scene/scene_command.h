// Scene commands: short text commands carried by command and setup elements ("noshadow",
// "hide_3", "setpropindex7", "look_at", "set_global_altitude", ...). A command with a delay waits
// in the scene's command queue and runs in a later tick, before that tick's elements.
#pragma once

#include <cstdint>

#include "engine/scene/scene_element.h"

namespace RZ {

class CScene;
class CSetupElement;
class ISceneObject;

// Runs one command at once. `lookAtSource` is the setup element whose look-at fields "look_at"
// reads (null: the element the record names, when it is a setup element).
void RunSceneCommand(const char* name, const char* argument, CScene* scene, ISceneObject* object,
                     const CSceneCommand& record, const CSetupElement* lookAtSource = nullptr);
// Runs the command now when its delay is 0 or less; otherwise queues it with one reference on
// the object.
void RunOrQueueCommand(const CSceneCommand& record, CScene* scene, ISceneObject* object,
                       const CSetupElement* lookAtSource = nullptr);
// The number after a command's prefix: -1 without digits, saturated at INT32_MAX.
int32_t ParseCommandNumber(const char* text);

}  // namespace RZ
