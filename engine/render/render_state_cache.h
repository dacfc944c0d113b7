// The three write-through caches of render, texture-stage and sampler states: a set whose value
// the cache already holds reaches no device call. Stages and samplers 0..3 are cached; higher
// ones always go to the device. Entries are -1 (no value) until FillRenderStateCache reads the
// device back; it runs after device creation and after every reset. Main thread only.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace RZ {

constexpr DWORD kCachedStages = 4;
constexpr DWORD kRenderStateCacheSize = 210;
constexpr DWORD kStageStateCacheSize = 33;
constexpr DWORD kSamplerStateCacheSize = 14;
// The cache value that stands for "not known".
constexpr DWORD kNoCachedValue = 0xFFFFFFFFu;

void SetRenderStateCached(D3DRENDERSTATETYPE state, DWORD value);
void SetTextureStageStateCached(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value);
void SetSamplerStateCached(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value);

// What the cache holds (kNoCachedValue when unknown or outside the cached range).
DWORD CachedRenderState(D3DRENDERSTATETYPE state);
DWORD CachedTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state);
DWORD CachedSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state);
// The cached sampler value, else the device's (for callers that save and restore a state).
DWORD GetSamplerStateCached(DWORD sampler, D3DSAMPLERSTATETYPE state);

// Every entry forgotten (-1).
void InvalidateRenderStateCache();

// Every entry read back from the device, then the engine's default states through the caches,
// a new water record and the default device material. After creation and after every reset.
void FillRenderStateCache();

// The state numbers Direct3D 9 defines (the tables the cache is filled from).
bool IsDefinedRenderState(DWORD state);
bool IsDefinedTextureStageState(DWORD state);
bool IsDefinedSamplerState(DWORD state);

// The device's MaxTextureBlendStages (from the capabilities kept at device creation, else asked
// of the current device; 8 without one).
DWORD MaxTextureBlendStages();

}  // namespace RZ
