/*
 * Connects the renderer's device, texture, material, light and water functions to the hook tables
 * that engine start and the frame call through. The two fill functions write only their own
 * members of a table given to them, and InstallRenderServices builds both tables and registers
 * them.
 */
#include "engine/render/render_hooks.h"

#include "engine/render/light.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_projector.h"
#include "engine/render/water.h"

namespace RZ {

void FillDeviceHooks(EngineDeviceHooks& hooks) {
  hooks.createRenderDevice = CreateRenderDevice;
  hooks.releaseDevice = ReleaseDevice;
  hooks.setTextureFolder = SetTextureFolder;
  hooks.fillRenderStateCache = FillRenderStateCache;
  hooks.setMainLight = SetMainLight;
  hooks.textureFormatBits = TextureFormatBits;
  hooks.getTexture = [](const char* name, int32_t format) { return GetTexture(name, format); };
  hooks.releaseTexture = ReleaseTexture;
  hooks.releaseWaterResources = ReleaseWaterResources;
  hooks.releaseAllTextures = ReleaseAllTextures;
}

void FillRendererHooks(RendererHooks& hooks) {
  hooks.handleDeviceLost = HandleDeviceLost;
  hooks.animateMaterials = AnimateMaterials;
  hooks.animateWater = AnimateWater;
  hooks.sweepTextures = SweepTextures;
  hooks.updateProjectorView = UpdateProjectorView;
  hooks.setFillLight = SetFillLight;
  // The hook accepts a null material and does nothing for it.
  hooks.applyMaterial = [](CMaterial* material) {
    if (material != nullptr) material->Apply();
  };
  hooks.prepareQuadMaterial = PrepareQuadMaterial;
  hooks.materialShadingType = [](const CMaterial* material) {
    // -1 tells the caller there is no material.
    return material != nullptr ? static_cast<int>(material->m_ShadingType) : -1;
  };
  hooks.setSamplerStateCached = SetSamplerStateCached;
  hooks.getSamplerStateCached = GetSamplerStateCached;
}

void InstallRenderServices(const EngineDeviceHooks& fontHooks) {
  // The device table starts from its defaults, so it replaces the one registered before; the
  // renderer table below starts from the current one, so members set by others survive.
  EngineDeviceHooks device;
  FillDeviceHooks(device);
  device.flushText = fontHooks.flushText;
  device.fontSystemStart = fontHooks.fontSystemStart;
  device.fontSystemStop = fontHooks.fontSystemStop;
  SetEngineDeviceHooks(device);
  RendererHooks renderer = GetRendererHooks();
  FillRendererHooks(renderer);
  SetRendererHooks(renderer);
}

}  // namespace RZ
