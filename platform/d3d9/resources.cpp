/*
 * Implements the lock and unlock cycle over CPU memory and reports creation, locks, unlocks and
 * destruction to the device, which does the backend work. Texture locks are bits in atomic masks,
 * one per level, while surfaces and buffers use a plain flag. A surface over a texture level
 * forwards to its texture, and one over the back buffer hands out a fresh read-back. Resources
 * hold a reference to their device, and level surfaces also hold one to their texture, so either
 * outlives its users.
 */
#include "platform/d3d9/resources.h"

#include <cstring>

#include "platform/d3d9/device_base.h"
#include "platform/d3d9/formats.h"

namespace qim::d3d9 {

namespace {

// Byte offset of `rect` inside a level, or false when the rectangle is empty or leaves the level.
// Block-compressed levels lock whole blocks: the rectangle's corners must sit on block edges.
bool RectOffset(D3DFORMAT format, const Texture::Level& level, const RECT* rect, size_t* offset) {
  *offset = 0;
  if (rect == nullptr) return true;
  if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom) return false;
  // The check above leaves right and bottom positive, so the casts to unsigned cannot turn a
  // negative value into a large one.
  if (static_cast<UINT>(rect->right) > level.width || static_cast<UINT>(rect->bottom) > level.height) return false;
  FormatInfo info = GetFormatInfo(format);
  if (info.compressed) {
    // Pitch counts bytes per row of blocks here. With a pitch of 64 and 8 bytes per block, left 8
    // and top 4 give 1 * 64 + 2 * 8 = 80.
    if ((rect->left % 4) != 0 || (rect->top % 4) != 0) return false;
    *offset =
        static_cast<size_t>(rect->top / 4) * level.pitch + static_cast<size_t>(rect->left / 4) * info.bytesPerUnit;
  } else {
    *offset = static_cast<size_t>(rect->top) * level.pitch + static_cast<size_t>(rect->left) * info.bytesPerUnit;
  }
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
Texture::Texture(DeviceBase* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool)
    : device_(device), format_(format), pool_(pool), usage_(usage) {
  device_->AddRef();
  levels_.resize(levels);
  // Render targets have no CPU copy: nothing locks them.
  bool cpu = (usage & D3DUSAGE_RENDERTARGET) == 0;
  for (UINT i = 0; i < levels; ++i) {
    Level& l = levels_[i];
    l.width = MipSize(width, i);
    l.height = MipSize(height, i);
    l.pitch = LevelPitch(format, l.width);
    l.rows = LevelRows(format, l.height);
    if (cpu) l.bytes.assign(static_cast<size_t>(l.pitch) * l.rows, 0);
  }
  // Fresh contents count as written, so the first use uploads them.
  dirty_.store(levels >= 32 ? 0xFFFFFFFFu : ((1u << levels) - 1u), std::memory_order_release);
  // Comes last, so the device sees a texture whose levels and dirty mask are already filled in.
  device_->OnTextureCreated(this);
}

Texture::~Texture() {
  // The device must hear of this before the release, which may drop its last reference.
  device_->OnTextureDestroyed(this);
  device_->Release();
}

HRESULT Texture::GetDevice(IDirect3DDevice9** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

HRESULT Texture::GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) {
  if (desc == nullptr || level >= levels_.size()) return D3DERR_INVALIDCALL;
  desc->Format = format_;
  desc->Type = D3DRTYPE_SURFACE;
  desc->Usage = usage_;
  desc->Pool = pool_;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->MultiSampleQuality = 0;
  desc->Width = levels_[level].width;
  desc->Height = levels_[level].height;
  return D3D_OK;
}

// Each successful call makes a new surface whose first reference belongs to the caller. Two calls
// for one level give two objects that share the texture's lock bit.
HRESULT Texture::GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (level >= levels_.size()) return D3DERR_INVALIDCALL;
  *surface = new Surface(this, level);
  return D3D_OK;
}

bool Texture::IsLevelLocked(UINT level) const {
  // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
  return level < 32 && (locked_.load(std::memory_order_acquire) & (1u << level)) != 0;
}

// Hands out a pointer into the level's own bytes. The pitch stays that of the full level even for
// a small rectangle, so callers must step by Pitch and not by the rectangle's width.
HRESULT Texture::LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (locked == nullptr || level >= levels_.size() || level >= 32) return D3DERR_INVALIDCALL;
  locked->pBits = nullptr;
  locked->Pitch = 0;
  Level& l = levels_[level];
  if (l.bytes.empty()) return D3DERR_INVALIDCALL;  // render targets
  size_t offset = 0;
  if (!RectOffset(format_, l, rect, &offset)) return D3DERR_INVALIDCALL;
  uint32_t bit = 1u << level;
  // fetch_or returns the mask from before the call, so when two threads race for a level just one
  // sees its bit clear and wins. Level 2 uses bit 4. The argument checks come earlier, so a
  // rejected call leaves no bit set.
  if (locked_.fetch_or(bit, std::memory_order_acquire) & bit) return D3DERR_INVALIDCALL;  // already locked
  if (flags & D3DLOCK_READONLY)
    readOnly_.fetch_or(bit, std::memory_order_relaxed);
  else
    readOnly_.fetch_and(~bit, std::memory_order_relaxed);
  locked->pBits = l.bytes.data() + offset;
  locked->Pitch = static_cast<INT>(l.pitch);
  device_->OnTextureLock(this, level, flags);
  return D3D_OK;
}

HRESULT Texture::UnlockRect(UINT level) {
  if (level >= levels_.size() || level >= 32) return D3DERR_INVALIDCALL;
  uint32_t bit = 1u << level;
  if ((locked_.load(std::memory_order_relaxed) & bit) == 0) return D3DERR_INVALIDCALL;
  // A read-only lock changed nothing: no upload.
  bool wrote = (readOnly_.load(std::memory_order_relaxed) & bit) == 0;
  // The dirty bit is set before the lock bit is cleared, so a thread that sees this unlock through
  // IsLevelLocked also sees the level as dirty. The whole level is marked, whatever rectangle was
  // locked.
  if (wrote) dirty_.fetch_or(bit, std::memory_order_release);
  locked_.fetch_and(~bit, std::memory_order_release);
  device_->OnTextureUnlock(this, level);
  return D3D_OK;
}

// ---------------------------------------------------------------------------------------------
Surface::Surface(Texture* texture, UINT level)
    : device_(nullptr), kind_(Kind::kTextureLevel), texture_(texture), level_(level) {
  texture_->AddRef();
  IDirect3DDevice9* dev = nullptr;
  texture_->GetDevice(&dev);
  device_ = static_cast<DeviceBase*>(dev);  // holds the reference GetDevice took
  // By now the surface holds its references to both texture and device.
  device_->OnSurfaceCreated(this);
}

Surface::Surface(DeviceBase* device, Kind kind) : device_(device), kind_(kind) {
  device_->AddRef();
  device_->OnSurfaceCreated(this);
}

Surface::~Surface() {
  // A surface destroyed while locked gives its level back; otherwise the texture's bit would stay
  // set and later locks would fail. This needs the texture, so it precedes the releases.
  if (locked_ && texture_ != nullptr) texture_->UnlockRect(level_);
  device_->OnSurfaceDestroyed(this);
  if (texture_ != nullptr) texture_->Release();
  device_->Release();
}

HRESULT Surface::GetDevice(IDirect3DDevice9** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

HRESULT Surface::GetDesc(D3DSURFACE_DESC* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  if (texture_ != nullptr) return texture_->GetLevelDesc(level_, desc);
  // Size and formats are read from the device on each call, not stored in the surface, so they
  // follow the device's current values.
  const D3DPRESENT_PARAMETERS& p = device_->presentParameters();
  desc->Type = D3DRTYPE_SURFACE;
  desc->Pool = D3DPOOL_DEFAULT;
  desc->MultiSampleType = D3DMULTISAMPLE_NONE;
  desc->MultiSampleQuality = 0;
  desc->Width = device_->backBufferWidth();
  desc->Height = device_->backBufferHeight();
  if (kind_ == Kind::kBackBuffer) {
    desc->Format = p.BackBufferFormat == D3DFMT_UNKNOWN ? D3DFMT_X8R8G8B8 : p.BackBufferFormat;
    desc->Usage = D3DUSAGE_RENDERTARGET;
  } else {
    desc->Format = p.AutoDepthStencilFormat;
    desc->Usage = D3DUSAGE_DEPTHSTENCIL;
  }
  return D3D_OK;
}

HRESULT Surface::LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) {
  if (locked == nullptr) return D3DERR_INVALIDCALL;
  locked->pBits = nullptr;
  locked->Pitch = 0;
  // This flag covers only this object. A second surface on the same level passes here and is
  // refused by the texture's lock bit.
  if (locked_) return D3DERR_INVALIDCALL;
  if (kind_ == Kind::kTextureLevel) {
    HRESULT hr = texture_->LockRect(level_, locked, rect, flags);
    if (SUCCEEDED(hr)) locked_ = true;
    return hr;
  }
  if (kind_ == Kind::kDepthBuffer) return D3DERR_INVALIDCALL;
  UINT w = 0, h = 0;
  // The picture is copied into readBack_, so the pointer handed out shows the moment of the lock
  // and lasts until the next lock refills the vector or the surface is destroyed.
  if (!device_->ReadBackBuffer(readBack_, &w, &h)) return D3DERR_INVALIDCALL;
  size_t offset = 0;
  if (rect != nullptr) {
    if (rect->left < 0 || rect->top < 0 || rect->left >= rect->right || rect->top >= rect->bottom ||
        static_cast<UINT>(rect->right) > w || static_cast<UINT>(rect->bottom) > h)
      return D3DERR_INVALIDCALL;
    // Rows are packed at four bytes per pixel. With w = 640, left 10 and top 2 give 2 * 640 * 4 +
    // 10 * 4 = 5160.
    offset = static_cast<size_t>(rect->top) * w * 4 + static_cast<size_t>(rect->left) * 4;
  }
  locked->pBits = readBack_.data() + offset;
  locked->Pitch = static_cast<INT>(w * 4);
  locked_ = true;
  return D3D_OK;
}

HRESULT Surface::UnlockRect() {
  if (!locked_) return D3DERR_INVALIDCALL;
  locked_ = false;
  if (kind_ == Kind::kTextureLevel) return texture_->UnlockRect(level_);
  // Writes into a back-buffer read-back are dropped, as the picture is not lockable for writing.
  return D3D_OK;
}

// The caller receives its own reference and must release it. Back and depth buffers have no
// texture and give null.
IDirect3DTexture9* Surface::GetContainerTexture() {
  if (texture_ == nullptr) return nullptr;
  texture_->AddRef();
  return texture_;
}

// ---------------------------------------------------------------------------------------------
template <class Interface, D3DRESOURCETYPE kType>
Buffer<Interface, kType>::Buffer(DeviceBase* device, UINT length, DWORD usage, D3DPOOL pool, DWORD fvfOrFormat)
    : device_(device), fvfOrFormat_(fvfOrFormat) {
  device_->AddRef();
  data_.usage = usage;
  data_.pool = pool;
  data_.bytes.assign(length, 0);
  // The device gets the address of data_, a member, so it is valid only until this object's
  // destructor ends.
  device_->OnBufferCreated(&data_);
}

template <class Interface, D3DRESOURCETYPE kType>
Buffer<Interface, kType>::~Buffer() {
  device_->OnBufferDestroyed(this, &data_);
  device_->Release();
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT Buffer<Interface, kType>::GetDevice(IDirect3DDevice9** device) {
  if (device == nullptr) return D3DERR_INVALIDCALL;
  device_->AddRef();
  *device = device_;
  return D3D_OK;
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT Buffer<Interface, kType>::Lock(UINT offset, UINT size, void** out, DWORD flags) {
  if (out == nullptr) return D3DERR_INVALIDCALL;
  *out = nullptr;
  if (data_.locked) return D3DERR_INVALIDCALL;
  size_t total = data_.bytes.size();
  // Offset and size 0 lock the whole buffer; size 0 with an offset locks to the end.
  if (offset > total) return D3DERR_INVALIDCALL;
  // In a buffer of 100 bytes, offset 40 with size 0 gives a length of 60.
  size_t length = size == 0 ? total - offset : size;
  // Comparing with the remaining space avoids offset + size, which could wrap around in 32 bits.
  // The offset check above keeps the subtraction from going below zero.
  if (length > total - offset) return D3DERR_INVALIDCALL;
  data_.locked = true;
  data_.lockOffset = offset;
  data_.lockSize = static_cast<UINT>(length);
  data_.lockFlags = flags;
  // The hook receives the size as the caller gave it, possibly 0; data_.lockSize holds the
  // resolved length.
  device_->OnBufferLock(this, offset, size, flags);
  *out = data_.bytes.data() + offset;
  return D3D_OK;
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT Buffer<Interface, kType>::Unlock() {
  if (!data_.locked) return D3DERR_INVALIDCALL;
  // Only the flag is cleared. Offset, size and flags stay in data_, so the unlock hook can still
  // read which range was locked.
  data_.locked = false;
  device_->OnBufferUnlock(this, &data_);
  return D3D_OK;
}

template <class Interface, D3DRESOURCETYPE kType>
HRESULT Buffer<Interface, kType>::GetDesc(
    typename std::conditional<kType == D3DRTYPE_VERTEXBUFFER, D3DVERTEXBUFFER_DESC, D3DINDEXBUFFER_DESC>::type* desc) {
  if (desc == nullptr) return D3DERR_INVALIDCALL;
  desc->Type = kType;
  desc->Usage = data_.usage;
  desc->Pool = data_.pool;
  desc->Size = static_cast<UINT>(data_.bytes.size());
  // The branch must be chosen at compile time, since the index buffer description has no FVF
  // member.
  if constexpr (kType == D3DRTYPE_VERTEXBUFFER) {
    desc->Format = D3DFMT_VERTEXDATA;
    desc->FVF = fvfOrFormat_;
  } else {
    desc->Format = static_cast<D3DFORMAT>(fvfOrFormat_);
  }
  return D3D_OK;
}

// The template's member definitions are in this source file, so other files can link only against
// the two instantiations made here.
template class Buffer<IDirect3DVertexBuffer9, D3DRTYPE_VERTEXBUFFER>;
template class Buffer<IDirect3DIndexBuffer9, D3DRTYPE_INDEXBUFFER>;

}  // namespace qim::d3d9
