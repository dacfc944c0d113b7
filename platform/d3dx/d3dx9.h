// The part of the D3DX utility library the game uses, written over our Direct3D 9 layer:
// textures from DDS and JPEG files in memory, surface copies with format conversion and scaling,
// saving a surface as a JPEG file, and the matrix helpers (d3dx_math.h).
#pragma once

#include "platform/d3d9/d3d9.h"
#include "platform/d3dx/d3dx_math.h"

// Size, level count and format arguments: "take it from the file" / "the default".
constexpr UINT D3DX_DEFAULT = 0xFFFFFFFFu;
constexpr UINT D3DX_DEFAULT_NONPOW2 = 0xFFFFFFFEu;
constexpr UINT D3DX_FROM_FILE = 0xFFFFFFFDu;

// Filters (the low byte), with the dither flag. D3DX_DEFAULT means triangle with dither.
constexpr DWORD D3DX_FILTER_NONE = 1;
constexpr DWORD D3DX_FILTER_POINT = 2;
constexpr DWORD D3DX_FILTER_LINEAR = 3;
constexpr DWORD D3DX_FILTER_TRIANGLE = 4;
constexpr DWORD D3DX_FILTER_BOX = 5;
constexpr DWORD D3DX_FILTER_DITHER = 0x00080000;

constexpr HRESULT D3DXERR_INVALIDDATA = MakeD3DHResult(2905);

enum D3DXIMAGE_FILEFORMAT : int32_t {
  D3DXIFF_BMP = 0,
  D3DXIFF_JPG = 1,
  D3DXIFF_TGA = 2,
  D3DXIFF_PNG = 3,
  D3DXIFF_DDS = 4,
  D3DXIFF_PPM = 5,
  D3DXIFF_DIB = 6,
  D3DXIFF_HDR = 7,
  D3DXIFF_PFM = 8,
};

// What the file held, as the loader found it.
struct D3DXIMAGE_INFO {
  UINT Width, Height, Depth, MipLevels;
  D3DFORMAT Format;
  D3DRESOURCETYPE ResourceType;
  D3DXIMAGE_FILEFORMAT ImageFileFormat;
};

struct PALETTEENTRY {
  BYTE peRed, peGreen, peBlue, peFlags;
};

// Creates a texture from a DDS or JPEG file image. Width, height: the texture's size (0 or
// D3DX_DEFAULT*: the file's); a different size resamples with the filter. mipLevels: the levels
// wanted (0 or D3DX_DEFAULT: a full chain; D3DX_FROM_FILE: the file's), limited to the full chain
// of the size; a DDS file's own levels are used, missing ones are built with a 2 x 2 box filter.
// format D3DFMT_UNKNOWN keeps the file's format (JPEG: X8R8G8B8). Block-compressed files are
// uploaded as they are when the device takes the format, else decoded to A8R8G8B8. colorKey: 0 for
// none, else pixels of exactly that ARGB value become transparent black. Palettes are not used.
// D3DXERR_INVALIDDATA for a file that is not a complete, supported DDS or JPEG picture.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD mipFilter, D3DCOLOR colorKey, D3DXIMAGE_INFO* srcInfo,
                                            PALETTEENTRY* palette, IDirect3DTexture9** texture);

// Copies a rectangle (null: the whole surface) of one surface into a rectangle of another,
// converting the format and scaling with the filter (D3DX_DEFAULT: triangle; POINT or NONE: nearest
// pixel). The source may be the back buffer. Source and destination may be the same surface.
HRESULT D3DXLoadSurfaceFromSurface(IDirect3DSurface9* dst, const PALETTEENTRY* dstPalette, const RECT* dstRect,
                                   IDirect3DSurface9* src, const PALETTEENTRY* srcPalette, const RECT* srcRect,
                                   DWORD filter, D3DCOLOR colorKey);

// Saves a rectangle (null: the whole surface) as a file. Only D3DXIFF_JPG is written (quality 90).
// The path is UTF-16 and goes through the path layer; the file is written to a temporary file in
// the same folder and renamed over the target, so a failed save leaves any older file whole.
HRESULT D3DXSaveSurfaceToFileW(const char16_t* path, D3DXIMAGE_FILEFORMAT format, IDirect3DSurface9* src,
                               const PALETTEENTRY* palette, const RECT* srcRect);

namespace qim::d3dx {
// The JPEG quality of saved files.
inline constexpr int kSaveJpegQuality = 90;
// Block-compressed files are decoded on the CPU (to A8R8G8B8) even when the device takes them:
// for drivers whose S3TC support misbehaves. Also set by QIM_D3DX_SOFTWARE_DXT=1.
void SetSoftwareBlockDecode(bool on);
bool SoftwareBlockDecode();
}  // namespace qim::d3dx
