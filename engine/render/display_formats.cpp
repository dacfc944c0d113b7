/*
 * Collects the adapter's display modes of the accepted sizes into a 16-bit and a 32-bit list, then
 * chooses the mode that fits the requested size. The lists live in the engine settings when those
 * exist, otherwise in two objects here. Device creation builds them first and then reads the
 * back-buffer format for fullscreen from them.
 */
#include "engine/render/display_formats.h"

#include "engine/foundation/engine_settings.h"

namespace RZ {
namespace {

CDisplayModeList g_Own16;
CDisplayModeList g_Own32;

}  // namespace

bool IsSupportedDisplaySize(int32_t width, int32_t height) {
  static constexpr int32_t kSizes[][2] = {{800, 600},  {1024, 768},  {1152, 864},
                                          {1280, 960}, {1280, 1024}, {1600, 1200}};
  for (const auto& s : kSizes)
    if (s[0] == width && s[1] == height) return true;
  return false;
}

void FillDisplayModeList(IDirect3D9* d3d, int32_t count, const D3DFORMAT* formats, CDisplayModeList& list) {
  if (count <= 0 || formats == nullptr) return;
  // Set before any query, so the list has a usable format even without a Direct3D object or a
  // matching mode.
  list.m_Format = static_cast<uint32_t>(formats[0]);
  if (d3d == nullptr) return;
  bool produced = false;
  // If the first candidate yields nothing and the second yields 800x600, the third is never asked.
  for (int32_t f = 0; f < count && !produced; ++f) {
    const UINT modes = d3d->GetAdapterModeCount(0, formats[f]);
    for (UINT i = 0; i < modes; ++i) {
      D3DDISPLAYMODE mode{};
      if (FAILED(d3d->EnumAdapterModes(0, formats[f], i, &mode))) continue;
      const auto w = static_cast<int32_t>(mode.Width);
      const auto h = static_cast<int32_t>(mode.Height);
      if (!IsSupportedDisplaySize(w, h)) continue;
      list.m_Format = static_cast<uint32_t>(formats[f]);
      list.m_Found = true;
      produced = true;
      list.Add(w, h);
    }
  }
}

// Looked up anew on each call, so lists built before the settings object exists are not the ones
// returned afterwards.
CDisplayModeList& DisplayModes16() {
  CEngineSettings* s = GetEngineSettings();
  return s != nullptr ? s->m_Modes16 : g_Own16;
}

CDisplayModeList& DisplayModes32() {
  CEngineSettings* s = GetEngineSettings();
  return s != nullptr ? s->m_Modes32 : g_Own32;
}

void BuildDisplayModeLists(IDirect3D9* d3d, bool want32, int32_t width, int32_t height) {
  static constexpr D3DFORMAT k16[] = {D3DFMT_A1R5G5B5, D3DFMT_X1R5G5B5, D3DFMT_R5G6B5, D3DFMT_A4R4G4B4,
                                      D3DFMT_X4R4G4B4};
  static constexpr D3DFORMAT k32[] = {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8, D3DFMT_R8G8B8};
  CDisplayModeList& l16 = DisplayModes16();
  CDisplayModeList& l32 = DisplayModes32();
  l16.Clear();
  l32.Clear();
  FillDisplayModeList(d3d, 5, k16, l16);
  FillDisplayModeList(d3d, 3, k32, l32);
  const int32_t chosen = ChooseDisplayMode(l16, l32, want32 ? 1 : 0, width, height);
  // Without settings the chosen mode is not stored.
  if (CEngineSettings* s = GetEngineSettings()) {
    s->m_ChosenMode = chosen;
    s->m_StartMode = chosen;
  }
}

}  // namespace RZ
