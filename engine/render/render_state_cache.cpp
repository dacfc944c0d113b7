/*
 * Keeps a copy of Direct3D 9 device state in three arrays indexed by state number, and lets a
 * setter return early when the copy already holds the value. FillRenderStateCache synchronises the
 * arrays with the device and then sets the engine's defaults through the same setters. The scheme
 * depends on state changes going through these setters: a cached state changed directly on the
 * device leaves a stale entry, and a later set may be skipped wrongly.
 */
#include "engine/render/render_state_cache.h"

#include <bit>

#include "engine/render/device.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/water.h"

namespace RZ {
namespace {

DWORD g_Render[kRenderStateCacheSize];
DWORD g_Stage[kCachedStages][kStageStateCacheSize];
DWORD g_Sampler[kCachedStages][kSamplerStateCacheSize];

struct CacheInit {
  // Runs during static initialisation. Without it the arrays would start as zeros, which read as
  // known values, and a first set to 0 would be skipped.
  CacheInit() { InvalidateRenderStateCache(); }
};
const CacheInit g_CacheInit;

// The gaps are numbers that are not read back from the device. The highest entry, 209, is why the
// cache has 210 places; a new higher number needs a larger array.
constexpr DWORD kRenderStates[] = {
    7,   8,   9,   14,  15,  16,  19,  20,  22,  23,  24,  25,  26,  27,  28,  29,  34,  35,  36,  37,  38,
    48,  52,  53,  54,  55,  56,  57,  58,  59,  60,  128, 129, 130, 131, 132, 133, 134, 135, 136, 137, 139,
    140, 141, 142, 143, 145, 146, 147, 148, 151, 152, 154, 155, 156, 157, 158, 159, 160, 161, 162, 163, 165,
    166, 167, 168, 170, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187, 188,
    189, 190, 191, 192, 193, 194, 195, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207, 208, 209};
constexpr DWORD kStageStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 22, 23, 24, 26, 27, 28, 32};
constexpr DWORD kSamplerStates[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

template <size_t N>
constexpr bool Contains(const DWORD (&table)[N], DWORD v) {
  for (DWORD t : table)
    if (t == v) return true;
  return false;
}

}  // namespace

bool IsDefinedRenderState(DWORD state) { return Contains(kRenderStates, state); }
bool IsDefinedTextureStageState(DWORD state) { return Contains(kStageStates, state); }
bool IsDefinedSamplerState(DWORD state) { return Contains(kSamplerStates, state); }

void InvalidateRenderStateCache() {
  for (DWORD& v : g_Render) v = kNoCachedValue;
  for (auto& stage : g_Stage)
    for (DWORD& v : stage) v = kNoCachedValue;
  for (auto& sampler : g_Sampler)
    for (DWORD& v : sampler) v = kNoCachedValue;
}

void SetRenderStateCached(D3DRENDERSTATETYPE state, DWORD value) {
  const auto i = static_cast<DWORD>(state);
  // A state outside the array skips the comparison and goes to the device on each call.
  if (i < kRenderStateCacheSize) {
    if (g_Render[i] == value) return;
    g_Render[i] = value;
  }
  if (IDirect3DDevice9* device = DrawDevice()) device->SetRenderState(state, value);
}

void SetTextureStageStateCached(DWORD stage, D3DTEXTURESTAGESTATETYPE state, DWORD value) {
  const auto i = static_cast<DWORD>(state);
  // Both indices must be in range: stage 3 is compared and stored, stage 4 goes straight to the
  // device.
  if (stage < kCachedStages && i < kStageStateCacheSize) {
    if (g_Stage[stage][i] == value) return;
    g_Stage[stage][i] = value;
  }
  if (IDirect3DDevice9* device = DrawDevice()) device->SetTextureStageState(stage, state, value);
}

void SetSamplerStateCached(DWORD sampler, D3DSAMPLERSTATETYPE state, DWORD value) {
  const auto i = static_cast<DWORD>(state);
  if (sampler < kCachedStages && i < kSamplerStateCacheSize) {
    if (g_Sampler[sampler][i] == value) return;
    g_Sampler[sampler][i] = value;
  }
  if (IDirect3DDevice9* device = DrawDevice()) device->SetSamplerState(sampler, state, value);
}

DWORD CachedRenderState(D3DRENDERSTATETYPE state) {
  const auto i = static_cast<DWORD>(state);
  return i < kRenderStateCacheSize ? g_Render[i] : kNoCachedValue;
}

DWORD CachedTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE state) {
  const auto i = static_cast<DWORD>(state);
  return stage < kCachedStages && i < kStageStateCacheSize ? g_Stage[stage][i] : kNoCachedValue;
}

DWORD CachedSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE state) {
  const auto i = static_cast<DWORD>(state);
  return sampler < kCachedStages && i < kSamplerStateCacheSize ? g_Sampler[sampler][i] : kNoCachedValue;
}

DWORD GetSamplerStateCached(DWORD sampler, D3DSAMPLERSTATETYPE state) {
  const DWORD cached = CachedSamplerState(sampler, state);
  // On a miss the device is asked but the answer is not stored, so the cache stays as it was.
  // Without a device the result is 0.
  if (cached != kNoCachedValue) return cached;
  DWORD value = 0;
  if (IDirect3DDevice9* device = DrawDevice()) device->GetSamplerState(sampler, state, &value);
  return value;
}

DWORD MaxTextureBlendStages() {
  D3DCAPS9 caps{};
  // A reported count of 0 is treated like missing capabilities and gives the Direct3D maximum
  // instead.
  if (GetRenderDeviceCaps(&caps) && caps.MaxTextureBlendStages > 0) return caps.MaxTextureBlendStages;
  return D3DMAX_TEXTURE_STAGES;
}

void FillRenderStateCache() {
  // Old entries must go first: after a reset the device has its own defaults again, and a state
  // whose read fails below has to stay unknown rather than keep its old value.
  InvalidateRenderStateCache();
  IDirect3DDevice9* device = DrawDevice();
  if (device != nullptr) {
    for (DWORD s : kRenderStates) {
      DWORD v = 0;
      if (s < kRenderStateCacheSize && SUCCEEDED(device->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s), &v)))
        g_Render[s] = v;
    }
    for (DWORD stage = 0; stage < kCachedStages; ++stage) {
      for (DWORD s : kStageStates) {
        DWORD v = 0;
        if (SUCCEEDED(device->GetTextureStageState(stage, static_cast<D3DTEXTURESTAGESTATETYPE>(s), &v)))
          g_Stage[stage][s] = v;
      }
      for (DWORD s : kSamplerStates) {
        DWORD v = 0;
        if (SUCCEEDED(device->GetSamplerState(stage, static_cast<D3DSAMPLERSTATETYPE>(s), &v))) g_Sampler[stage][s] = v;
      }
    }
  }

  // From here on the values read back above are compared, so only defaults that differ from the
  // device's state cause a call.
  SetRenderStateCached(D3DRS_CULLMODE, D3DCULL_NONE);
  SetRenderStateCached(D3DRS_ZENABLE, D3DZB_TRUE);
  SetRenderStateCached(D3DRS_ZFUNC, D3DCMP_LESSEQUAL);
  // Sampler states are passed as DWORD, so the float's bits are handed over unchanged
  // (0xBF800000); a numeric cast would give a different value.
  const DWORD lodBias = std::bit_cast<DWORD>(-1.0f);
  for (DWORD s = 0; s < kCachedStages; ++s) {
    SetSamplerStateCached(s, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetSamplerStateCached(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
    SetSamplerStateCached(s, D3DSAMP_MIPMAPLODBIAS, lodBias);
  }
  SetSamplerStateCached(0, D3DSAMP_ADDRESSU, D3DTADDRESS_WRAP);
  SetSamplerStateCached(0, D3DSAMP_ADDRESSV, D3DTADDRESS_WRAP);
  SetRenderStateCached(D3DRS_AMBIENT, 0);
  SetRenderStateCached(D3DRS_ALPHAFUNC, D3DCMP_GREATER);
  // With D3DCMP_GREATER, alpha 101 passes and alpha 100 fails whenever alpha testing is on.
  SetRenderStateCached(D3DRS_ALPHAREF, 100);
  const DWORD stages = MaxTextureBlendStages();
  // Starts at 1 because sampler 0 keeps the wrap addressing set above, while the others clamp.
  // With 8 stages, samplers 1 to 3 already hold these filters and skip the calls; samplers 4 to 7
  // are not cached and get their filters only here.
  for (DWORD s = 1; s < stages; ++s) {
    SetSamplerStateCached(s, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
    SetSamplerStateCached(s, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
    SetSamplerStateCached(s, D3DSAMP_MIPFILTER, D3DTEXF_POINT);
    SetSamplerStateCached(s, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    SetSamplerStateCached(s, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
  }

  CreateWaterRecord();

  if (device != nullptr) {
    // The braces zero the specular and emissive colours and the power, leaving white diffuse and
    // ambient only.
    D3DMATERIAL9 material{};
    material.Diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
    material.Ambient = {1.0f, 1.0f, 1.0f, 1.0f};
    device->SetMaterial(&material);
  }
}

}  // namespace RZ
