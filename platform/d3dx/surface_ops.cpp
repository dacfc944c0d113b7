// D3DXLoadSurfaceFromSurface and D3DXSaveSurfaceToFileW.
#include <vector>

#include "platform/d3dx/d3dx9.h"
#include "platform/d3dx/image_scale.h"
#include "platform/d3dx/jpeg_codec.h"
#include "platform/d3dx/pixel_format.h"
#include "platform/fs/path.h"

namespace qim::d3dx {

namespace {

// PickArea returns true only for a non-empty area that lies inside the surface, so the code that
// indexes with one does no bounds checks of its own.
struct Area {
  uint32_t left = 0, top = 0, width = 0, height = 0;
};

// A null rect means the whole surface. Right and bottom are exclusive: {2, 4, 10, 8} gives left 2,
// top 4, width 8, height 4. Empty, inverted or overhanging rects are refused, not clipped.
bool PickArea(const D3DSURFACE_DESC& d, const RECT* r, Area& out) {
  if (!r) {
    out = {0, 0, d.Width, d.Height};
    return d.Width > 0 && d.Height > 0;
  }
  // The sign and order tests come first; after them right and bottom are positive, so the casts to
  // UINT keep their values.
  if (r->left < 0 || r->top < 0 || r->right <= r->left || r->bottom <= r->top || UINT(r->right) > d.Width ||
      UINT(r->bottom) > d.Height)
    return false;
  out = {uint32_t(r->left), uint32_t(r->top), uint32_t(r->right - r->left), uint32_t(r->bottom - r->top)};
  return true;
}

// The whole surface as ARGB pixels.
HRESULT ReadSurface(IDirect3DSurface9* s, const D3DSURFACE_DESC& d, std::vector<uint32_t>& out) {
  const PixelFormat f = static_cast<PixelFormat>(uint32_t(d.Format));
  if (!BytesPerUnit(f)) return D3DERR_INVALIDCALL;
  D3DLOCKED_RECT lr{};
  if (FAILED(s->LockRect(&lr, nullptr, D3DLOCK_READONLY)) || !lr.pBits) return D3DERR_INVALIDCALL;
  // From here on a failure is kept in hr instead of returned, so the surface is unlocked on the
  // way out.
  HRESULT hr = D3D_OK;
  out.assign(size_t(d.Width) * d.Height, 0);
  // Pitch is signed, so it must be known to be positive before the casts. One shorter than a
  // packed row would let the converter read past the rows.
  if (lr.Pitch <= 0 || uint64_t(lr.Pitch) < LevelPitch(f, d.Width) ||
      !LevelToArgb(f, static_cast<const uint8_t*>(lr.pBits), size_t(lr.Pitch), d.Width, d.Height, out.data()))
    hr = D3DERR_INVALIDCALL;
  s->UnlockRect();
  return hr;
}

// Here width is the row length of px, not of the area. With width 8, left 2 and top 1, the first
// pixel comes from px[10].
std::vector<uint32_t> Crop(const std::vector<uint32_t>& px, uint32_t width, const Area& a) {
  std::vector<uint32_t> out(size_t(a.width) * a.height);
  for (uint32_t y = 0; y < a.height; ++y)
    for (uint32_t x = 0; x < a.width; ++x) out[size_t(y) * a.width + x] = px[size_t(a.top + y) * width + a.left + x];
  return out;
}

}  // namespace

}  // namespace qim::d3dx

using namespace qim::d3dx;

// Everything passes through ARGB: read, crop, scale to the destination area, apply the key, then
// convert to the destination's format. The palettes are ignored.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dst, const PALETTEENTRY* /*dstPalette*/, const RECT* dstRect,
                                   IDirect3DSurface9* src, const PALETTEENTRY* /*srcPalette*/, const RECT* srcRect,
                                   DWORD filter, D3DCOLOR colorKey) {
  if (!dst || !src) return D3DERR_INVALIDCALL;
  D3DSURFACE_DESC sd{}, dd{};
  if (FAILED(src->GetDesc(&sd)) || FAILED(dst->GetDesc(&dd))) return D3DERR_INVALIDCALL;
  Area sa, da;
  if (!PickArea(sd, srcRect, sa) || !PickArea(dd, dstRect, da)) return D3DERR_INVALIDCALL;
  const PixelFormat df = static_cast<PixelFormat>(uint32_t(dd.Format));
  if (!BytesPerUnit(df)) return D3DERR_INVALIDCALL;

  // The source is read whole before the destination is locked, so both may be one surface.
  std::vector<uint32_t> whole;
  if (HRESULT hr = ReadSurface(src, sd, whole); FAILED(hr)) return hr;
  const std::vector<uint32_t> part = Crop(whole, sd.Width, sa);
  std::vector<uint32_t> scaled(size_t(da.width) * da.height);
  ScaleArgb(part.data(), sa.width, sa.height, scaled.data(), da.width, da.height, filter);
  // The key is compared with all 32 bits of the scaled pixels, alpha included, and a match becomes
  // transparent black. A key of 0 turns this off.
  if (colorKey)
    for (uint32_t& p : scaled)
      if (p == colorKey) p = 0;

  // Blocks cannot be written pixel by pixel: a partly covered compressed surface is decoded,
  // patched and encoded again. Other formats are written in place.
  const bool wholeDst = da.left == 0 && da.top == 0 && da.width == dd.Width && da.height == dd.Height;
  std::vector<uint32_t> target;
  if (IsBlockCompressed(df) && !wholeDst) {
    // ReadSurface locks and unlocks dst itself, so this has to happen before the lock below.
    if (HRESULT hr = ReadSurface(dst, dd, target); FAILED(hr)) return hr;
    for (uint32_t y = 0; y < da.height; ++y)
      for (uint32_t x = 0; x < da.width; ++x)
        target[size_t(da.top + y) * dd.Width + da.left + x] = scaled[size_t(y) * da.width + x];
  }
  D3DLOCKED_RECT lr{};
  // Even a partial update locks the whole surface, since the offsets below count from its first
  // pixel.
  if (FAILED(dst->LockRect(&lr, nullptr, 0)) || !lr.pBits) return D3DERR_INVALIDCALL;
  HRESULT hr = D3D_OK;
  uint8_t* bits = static_cast<uint8_t*>(lr.pBits);
  if (lr.Pitch <= 0 || uint64_t(lr.Pitch) < LevelPitch(df, dd.Width)) {
    hr = D3DERR_INVALIDCALL;
  } else if (IsBlockCompressed(df)) {
    const std::vector<uint32_t>& all = wholeDst ? scaled : target;
    if (!ArgbToLevel(df, all.data(), dd.Width, dd.Height, bits, size_t(lr.Pitch))) hr = D3DERR_INVALIDCALL;
  } else {
    const size_t unit = BytesPerUnit(df);
    // For left 3, top 2, a pitch of 256 and 4 bytes per pixel the offset is 2 * 256 + 3 * 4 = 524.
    // Stepping by the surface's own pitch leaves pixels beside the area untouched.
    uint8_t* origin = bits + size_t(da.top) * size_t(lr.Pitch) + size_t(da.left) * unit;
    if (!ArgbToLevel(df, scaled.data(), da.width, da.height, origin, size_t(lr.Pitch))) hr = D3DERR_INVALIDCALL;
  }
  dst->UnlockRect();
  return hr;
}

// Writes JPEG only; other formats give E_NOTIMPL. The picture is encoded in memory first, and
// AtomicWriteFile replaces the target by a rename, so a failed encode or write leaves an existing
// file as it was.
HRESULT D3DXSaveSurfaceToFileW(const char16_t* path, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* src,
                               const PALETTEENTRY* /*palette*/, const RECT* srcRect) {
  if (!path || !path[0] || !src) return D3DERR_INVALIDCALL;
  if (format != D3DXIFF_JPG) return E_NOTIMPL;
  D3DSURFACE_DESC sd{};
  if (FAILED(src->GetDesc(&sd))) return D3DERR_INVALIDCALL;
  Area sa;
  if (!PickArea(sd, srcRect, sa)) return D3DERR_INVALIDCALL;
  std::vector<uint32_t> whole;
  if (HRESULT hr = ReadSurface(src, sd, whole); FAILED(hr)) return hr;
  const std::vector<uint32_t> part = Crop(whole, sd.Width, sa);
  std::vector<uint8_t> jpeg;
  if (!EncodeJpeg(reinterpret_cast<const uint8_t*>(part.data()), sa.width, sa.height, size_t(sa.width) * 4,
                  kSaveJpegQuality, jpeg))
    return E_FAIL;
  const std::string target = qim::fs::PathFromWide(path);
  if (!qim::fs::AtomicWriteFile(target, jpeg.data(), jpeg.size())) return E_FAIL;
  return D3D_OK;
}
