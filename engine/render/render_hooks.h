// Where the device set-up, texture cache, materials and lights plug into the frame and engine
// start (which reach them through hooks), and the hooks these services themselves leave open
// for the floors above (the shell's message pump during the device-loss wait, the object floor's
// meshes with animated materials).
#pragma once

#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"

namespace RZ {

// Fills the members of these services (device, textures, states, lights, water) and leaves the
// others as they are.
void FillDeviceHooks(EngineDeviceHooks& hooks);
void FillRendererHooks(RendererHooks& hooks);

// Registers the services with engine start and the frame. The font members of engine start's
// hooks are taken from fontHooks (the font system registers nothing of its own there).
void InstallRenderServices(const EngineDeviceHooks& fontHooks = {});

}  // namespace RZ
