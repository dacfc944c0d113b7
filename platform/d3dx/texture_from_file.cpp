// D3DXCreateTextureFromFileInMemoryEx over the DDS reader and the JPEG decoder.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/d3dx/d3dx9.h"
#include "platform/d3dx/dds_reader.h"
#include "platform/d3dx/image_scale.h"
#include "platform/d3dx/jpeg_codec.h"
#include "platform/d3dx/pixel_format.h"

namespace qim::d3dx {

namespace {

std::atomic<int> g_softwareDxt{-1};  // -1: not yet read from the environment

}  // namespace

// When called before the first SoftwareBlockDecode, this keeps the environment variable from being
// consulted.
void SetSoftwareBlockDecode(bool on) { g_softwareDxt.store(on ? 1 : 0); }

// The first use reads the variable and caches the answer. Only the first character counts: "1" and
// "10" turn it on, "true" does not.
bool SoftwareBlockDecode() {
  int v = g_softwareDxt.load();
  if (v < 0) {
    const char* e = std::getenv("QIM_D3DX_SOFTWARE_DXT");
    v = (e && e[0] == '1') ? 1 : 0;
    g_softwareDxt.store(v);
  }
  return v == 1;
}

namespace {

// These values leave a dimension to the file, and width and height are tested separately. The
// file's size is taken as it is: 300 stays 300, with no rounding to a power of two.
bool IsFileDefault(UINT v) { return v == 0 || v == D3DX_DEFAULT || v == D3DX_DEFAULT_NONPOW2 || v == D3DX_FROM_FILE; }

// The format a file's pixels are stored in on the device when the caller leaves it open.
PixelFormat StorageFormat(PixelFormat f) {
  // A format changed here no longer equals the file's, which sends the picture through
  // FillConverted instead of the direct copy.
  switch (f) {
    case PixelFormat::kR8G8B8:
    case PixelFormat::kX8B8G8R8:
      return PixelFormat::kX8R8G8B8;
    case PixelFormat::kA8B8G8R8:
      return PixelFormat::kA8R8G8B8;
    default:
      return f;
  }
}

// The picture to build the texture from: either a DDS file's levels as they are stored, or
// level 0 as ARGB pixels.
struct Source {
  // Tells which half is filled: image and bytes serve a DDS file, jpeg the other case.
  bool dds = false;
  DdsImage image;
  // Borrowed from the caller and needed until the last level is filled, because level offsets
  // count from here.
  const uint8_t* bytes = nullptr;
  JpegPicture jpeg;
  // The decoded JPEG can be smaller than this, so its pixels must be walked with jpeg.width and
  // jpeg.height.
  uint32_t width = 0, height = 0;  // the file's size
};

bool DecodeDdsLevel(const Source& s, size_t i, std::vector<uint32_t>& out) {
  const DdsLevel& l = s.image.levels[i];
  out.assign(size_t(l.width) * l.height, 0);
  return LevelToArgb(s.image.format, s.bytes + l.offset, l.pitch, l.width, l.height, out.data());
}

void ApplyColourKey(std::vector<uint32_t>& px, D3DCOLOR key) {
  if (!key) return;
  for (uint32_t& p : px)
    if (p == key) p = 0;
}

// Expects w * h packed pixels, where w and h are the size of this level, not of the texture.
HRESULT WriteLevel(IDirect3DTexture9* tex, UINT level, PixelFormat f, const std::vector<uint32_t>& argb, uint32_t w,
                   uint32_t h) {
  D3DLOCKED_RECT lr{};
  if (FAILED(tex->LockRect(level, &lr, nullptr, 0)) || !lr.pBits) return D3DERR_INVALIDCALL;
  // The result is held in a flag so that the level is unlocked whether or not the conversion
  // worked.
  const bool ok = lr.Pitch > 0 && uint64_t(lr.Pitch) >= LevelPitch(f, w) &&
                  ArgbToLevel(f, argb.data(), w, h, static_cast<uint8_t*>(lr.pBits), size_t(lr.Pitch));
  tex->UnlockRect(level);
  return ok ? D3D_OK : D3DERR_INVALIDCALL;
}

HRESULT CopyStoredLevel(IDirect3DTexture9* tex, UINT level, const Source& s, size_t i) {
  const DdsLevel& l = s.image.levels[i];
  D3DLOCKED_RECT lr{};
  if (FAILED(tex->LockRect(level, &lr, nullptr, 0)) || !lr.pBits) return D3DERR_INVALIDCALL;
  HRESULT hr = D3D_OK;
  // Each copied row is l.pitch bytes long, so a shorter device pitch would make rows overlap and
  // the last one overrun.
  if (lr.Pitch <= 0 || size_t(lr.Pitch) < l.pitch) {
    hr = D3DERR_INVALIDCALL;
  } else {
    // Rows are copied one at a time because the device may pad its rows beyond the file's pitch.
    // For compressed formats a row is a row of blocks.
    for (uint32_t r = 0; r < l.rows; ++r)
      std::memcpy(static_cast<uint8_t*>(lr.pBits) + size_t(r) * size_t(lr.Pitch), s.bytes + l.offset + r * l.pitch,
                  l.pitch);
  }
  tex->UnlockRect(level);
  return hr;
}

// Halving stops at 1: a size of 5 gives 5, 2, 1, 1 for levels 0 to 3.
uint32_t MipSizeOf(uint32_t size, uint32_t level) {
  const uint32_t v = size >> level;
  return v ? v : 1;
}

// Levels stored as the file holds them; missing levels are box-filtered from the last one.
HRESULT FillStored(IDirect3DTexture9* tex, UINT levels, const Source& s) {
  const PixelFormat f = s.image.format;
  std::vector<uint32_t> prev;
  uint32_t pw = 0, ph = 0;
  for (UINT i = 0; i < levels; ++i) {
    if (i < s.image.levels.size()) {
      if (HRESULT hr = CopyStoredLevel(tex, i, s, i); FAILED(hr)) return hr;
      continue;
    }
    // Only the first missing level decodes from the file; later ones continue from prev. With 3
    // stored levels and 5 wanted, level 3 is halved from decoded level 2, and level 4 from the
    // ARGB pixels of level 3, so encoding losses do not add up.
    if (prev.empty()) {
      if (!DecodeDdsLevel(s, i - 1, prev)) return D3DXERR_INVALIDDATA;
      pw = s.image.levels[i - 1].width;
      ph = s.image.levels[i - 1].height;
    }
    prev = BoxHalve(prev.data(), pw, ph);
    pw = pw > 1 ? pw / 2 : 1;
    ph = ph > 1 ? ph / 2 : 1;
    if (HRESULT hr = WriteLevel(tex, i, f, prev, pw, ph); FAILED(hr)) return hr;
  }
  return D3D_OK;
}

// Every level converted from ARGB: level 0 resampled to the texture's size, the others taken from
// the file when it holds them at the right size, else box-filtered from the level above.
HRESULT FillConverted(IDirect3DTexture9* tex, UINT levels, PixelFormat f, const Source& s, uint32_t w, uint32_t h,
                      DWORD filter, D3DCOLOR colorKey) {
  std::vector<uint32_t> base;
  if (s.dds) {
    if (!DecodeDdsLevel(s, 0, base)) return D3DXERR_INVALIDDATA;
  } else {
    base = s.jpeg.pixels;
  }
  // The size of the pixels in base, which for a JPEG is the decoded size and not the file's. Using
  // the file's size would misplace the rows.
  const uint32_t bw = s.dds ? s.width : s.jpeg.width, bh = s.dds ? s.height : s.jpeg.height;
  std::vector<uint32_t> level(size_t(w) * h);
  ScaleArgb(base.data(), bw, bh, level.data(), w, h, filter);
  // The file's smaller levels fit the texture's chain only when level 0 was not resized.
  const bool sameSize = bw == w && bh == h;
  uint32_t lw = w, lh = h;
  for (UINT i = 0; i < levels; ++i) {
    if (i > 0) {
      if (s.dds && sameSize && i < s.image.levels.size()) {
        if (!DecodeDdsLevel(s, i, level)) return D3DXERR_INVALIDDATA;
      } else {
        // At this point lw and lh still describe the level above; they move on to level i just
        // below.
        level = BoxHalve(level.data(), lw, lh);
      }
      lw = MipSizeOf(w, i);
      lh = MipSizeOf(h, i);
    }
    // The key is applied to a copy, so the next level is filtered from pixels that have not been
    // zeroed.
    std::vector<uint32_t> keyed = level;
    ApplyColourKey(keyed, colorKey);
    if (HRESULT hr = WriteLevel(tex, i, f, keyed, lw, lh); FAILED(hr)) return hr;
  }
  return D3D_OK;
}

}  // namespace

}  // namespace qim::d3dx

using namespace qim::d3dx;

// Settles size, level count and format, then copies DDS levels as stored or converts through ARGB.
// The output pointer is cleared first and set only on success, when the caller receives the
// reference to release.
HRESULT D3DXCreateTextureFromFileInMemoryEx(IDirect3DDevice9* device, const void* data, UINT size, UINT width,
                                            UINT height, UINT mipLevels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                            DWORD filter, DWORD /*mipFilter*/, D3DCOLOR colorKey,
                                            D3DXIMAGE_INFO* srcInfo, PALETTEENTRY* /*palette*/,
                                            IDirect3DTexture9** texture) {
  if (texture) *texture = nullptr;
  if (!device || !data || size == 0 || !texture) return D3DERR_INVALIDCALL;
  const uint8_t* bytes = static_cast<const uint8_t*>(data);

  Source s;
  s.bytes = bytes;
  D3DXIMAGE_INFO info{};
  info.Depth = 1;
  info.ResourceType = D3DRTYPE_TEXTURE;
  if (LooksLikeDds(bytes, size)) {
    if (ParseDds(bytes, size, s.image) != DdsError::kNone) return D3DXERR_INVALIDDATA;
    s.dds = true;
    s.width = s.image.width;
    s.height = s.image.height;
    info.MipLevels = s.image.declaredLevels;
    info.Format = static_cast<D3DFORMAT>(s.image.format);
    info.ImageFileFormat = D3DXIFF_DDS;
  } else {
    uint32_t fw = 0, fh = 0;
    // The size is read ahead of decoding because a dimension left to the file must be known before
    // a decode size can be asked for.
    if (!ReadJpegSize(bytes, size, fw, fh)) return D3DXERR_INVALIDDATA;
    // Decode no larger than needed: the smallest scaled size that still covers the texture.
    const uint32_t wantW = IsFileDefault(width) ? fw : width, wantH = IsFileDefault(height) ? fh : height;
    if (!DecodeJpeg(bytes, size, wantW, wantH, s.jpeg)) return D3DXERR_INVALIDDATA;
    s.width = s.jpeg.fileWidth;
    s.height = s.jpeg.fileHeight;
    info.MipLevels = 1;
    info.Format = D3DFMT_X8R8G8B8;
    info.ImageFileFormat = D3DXIFF_JPG;
  }
  info.Width = s.width;
  info.Height = s.height;

  const uint32_t w = IsFileDefault(width) ? s.width : width;
  const uint32_t h = IsFileDefault(height) ? s.height : height;
  if (w == 0 || h == 0 || w > kDdsMaxDimension || h > kDdsMaxDimension) return D3DERR_INVALIDCALL;
  const UINT chain = FullMipChain(w, h);
  UINT levels = chain;
  if (mipLevels == D3DX_FROM_FILE)
    levels = s.dds ? UINT(s.image.declaredLevels) : 1u;
  else if (mipLevels != 0 && mipLevels != D3DX_DEFAULT)
    levels = mipLevels;
  // Requests beyond the full chain are cut down: a 256x64 texture has 9 levels, so asking for 12
  // gives 9.
  if (levels > chain) levels = chain;
  if (levels == 0) levels = 1;

  PixelFormat target = PixelFormat::kUnknown;
  if (format == D3DFMT_UNKNOWN || UINT(format) == D3DX_FROM_FILE)
    target = s.dds ? StorageFormat(s.image.format) : PixelFormat::kX8R8G8B8;
  else
    target = static_cast<PixelFormat>(uint32_t(format));
  if (BytesPerUnit(target) == 0) return D3DERR_INVALIDCALL;

  // The file's bytes can be copied unchanged only if format and size both match and no key has to
  // alter pixels.
  const bool stored = s.dds && target == s.image.format && w == s.width && h == s.height && colorKey == 0;
  IDirect3DTexture9* tex = nullptr;
  HRESULT hr = D3DERR_INVALIDCALL;
  if (stored && !(IsBlockCompressed(target) && SoftwareBlockDecode())) {
    hr = device->CreateTexture(w, h, levels, usage, static_cast<D3DFORMAT>(target), pool, &tex, nullptr);
    if (SUCCEEDED(hr) && tex) {
      hr = FillStored(tex, levels, s);
      // A failed copy ends the call here; conversion is the fallback only for a texture that was
      // not created.
      if (FAILED(hr)) {
        tex->Release();
        return hr;
      }
    } else {
      tex = nullptr;
    }
  }
  if (!tex) {
    // Converted on the CPU: into the wanted format, or, when the device refuses a format the file
    // chose (block compression without S3TC, say), into 32-bit ARGB.
    PixelFormat tries[2] = {target, HasAlpha(target) ? PixelFormat::kA8R8G8B8 : PixelFormat::kX8R8G8B8};
    // A compressed file reaches this point because the device refused its format or software
    // decoding is on, so the compressed format is not tried again.
    if (stored && IsBlockCompressed(target)) tries[0] = PixelFormat::kA8R8G8B8;
    const bool fileFormat = format == D3DFMT_UNKNOWN || UINT(format) == D3DX_FROM_FILE;
    // The second candidate is used only when the format was left to the file. An R5G6B5 file, for
    // example, falls back to X8R8G8B8.
    for (int t = 0; t < (fileFormat ? 2 : 1) && !tex; ++t) {
      if (t == 1 && tries[1] == tries[0]) break;
      hr = device->CreateTexture(w, h, levels, usage, static_cast<D3DFORMAT>(tries[t]), pool, &tex, nullptr);
      if (FAILED(hr) || !tex) {
        tex = nullptr;
        continue;
      }
      // A failed fill leaves tex set, which ends the loop; the texture is then released below.
      hr = FillConverted(tex, levels, tries[t], s, w, h, filter, colorKey);
    }
  }
  if (FAILED(hr) || !tex) {
    if (tex) tex->Release();
    return FAILED(hr) ? hr : D3DERR_INVALIDCALL;
  }
  // This describes the file, so its size and format can differ from those of the texture.
  if (srcInfo) *srcInfo = info;
  *texture = tex;
  return D3D_OK;
}
