// Textures, surfaces and vertex and index buffers, shared by both device backends.
//
// Every resource keeps a CPU copy of its contents: locks hand out pointers into it. A texture
// unlock only marks the level dirty (atomically, so another thread may lock and unlock); the
// backend uploads dirty levels when the texture is next used on the main thread. Buffers are
// main-thread objects: their unlock tells the device which range changed.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"

namespace qim::d3d9 {

class DeviceBase;

// COM-style reference count for one interface.
template <class Interface>
class RefCounted : public Interface {
 public:
  ULONG AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override {
    ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0) delete this;
    return left;
  }
  ULONG RefCount() const { return refs_.load(std::memory_order_relaxed); }

 private:
  std::atomic<ULONG> refs_{1};
};

class Texture final : public RefCounted<IDirect3DTexture9> {
 public:
  struct Level {
    UINT width = 0, height = 0;
    UINT pitch = 0, rows = 0;  // rows of pixels, or of 4x4 blocks when compressed
    std::vector<uint8_t> bytes;
  };

  Texture(DeviceBase* device, UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool);

  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_TEXTURE; }
  DWORD GetLevelCount() override { return static_cast<DWORD>(levels_.size()); }
  HRESULT GetLevelDesc(UINT level, D3DSURFACE_DESC* desc) override;
  HRESULT GetSurfaceLevel(UINT level, IDirect3DSurface9** surface) override;
  HRESULT LockRect(UINT level, D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect(UINT level) override;

  D3DFORMAT format() const { return format_; }
  D3DPOOL pool() const { return pool_; }
  DWORD usage() const { return usage_; }
  UINT width() const { return levels_[0].width; }
  UINT height() const { return levels_[0].height; }
  const Level& level(UINT i) const { return levels_[i]; }
  Level& level(UINT i) { return levels_[i]; }
  bool HasCpuCopy() const { return !levels_[0].bytes.empty() || levels_[0].pitch == 0; }

  // Levels written since the last call (bit i = level i); acquire ordering pairs with UnlockRect.
  uint32_t TakeDirtyLevels() { return dirty_.exchange(0, std::memory_order_acq_rel); }
  bool IsLevelLocked(UINT level) const;
  bool HasDirtyLevels() const { return dirty_.load(std::memory_order_acquire) != 0; }

  // Backend data (GL texture name, upload bookkeeping); only touched on the main thread.
  uint32_t glName = 0;
  bool glStorageMade = false;
  DWORD glAppliedSampler[D3DSAMP_STATE_COUNT] = {};
  bool glSamplerKnown = false;

 private:
  ~Texture() override;

  DeviceBase* device_;
  D3DFORMAT format_;
  D3DPOOL pool_;
  DWORD usage_;
  std::vector<Level> levels_;
  std::atomic<uint32_t> locked_{0};
  std::atomic<uint32_t> dirty_{0};
  std::atomic<uint32_t> readOnly_{0};  // levels locked with D3DLOCK_READONLY
};

class Surface final : public RefCounted<IDirect3DSurface9> {
 public:
  enum class Kind { kTextureLevel, kBackBuffer, kDepthBuffer };

  Surface(Texture* texture, UINT level);   // a view of one texture level
  Surface(DeviceBase* device, Kind kind);  // the back buffer or the depth buffer

  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return D3DRTYPE_SURFACE; }
  HRESULT GetDesc(D3DSURFACE_DESC* desc) override;
  HRESULT LockRect(D3DLOCKED_RECT* locked, const RECT* rect, DWORD flags) override;
  HRESULT UnlockRect() override;
  IDirect3DTexture9* GetContainerTexture() override;

  Kind kind() const { return kind_; }

 private:
  ~Surface() override;

  DeviceBase* device_;
  Kind kind_;
  Texture* texture_ = nullptr;
  UINT level_ = 0;
  std::vector<uint8_t> readBack_;
  bool locked_ = false;
};

// Vertex and index buffers share everything but their interface.
struct BufferData {
  DWORD usage = 0;
  D3DPOOL pool = D3DPOOL_DEFAULT;
  std::vector<uint8_t> bytes;
  bool locked = false;
  UINT lockOffset = 0, lockSize = 0;
  DWORD lockFlags = 0;
  // Backend data: GL buffer name and the size it was allocated with.
  uint32_t glName = 0;
  size_t glSize = 0;
  bool glStale = true;  // the GL copy must be refreshed from `bytes` before the next draw
};

template <class Interface, D3DRESOURCETYPE kType>
class Buffer final : public RefCounted<Interface> {
 public:
  Buffer(DeviceBase* device, UINT length, DWORD usage, D3DPOOL pool, DWORD fvfOrFormat);

  HRESULT GetDevice(IDirect3DDevice9** device) override;
  D3DRESOURCETYPE GetType() override { return kType; }
  HRESULT Lock(UINT offset, UINT size, void** data, DWORD flags) override;
  HRESULT Unlock() override;
  HRESULT GetDesc(typename std::conditional<kType == D3DRTYPE_VERTEXBUFFER, D3DVERTEXBUFFER_DESC,
                                            D3DINDEXBUFFER_DESC>::type* desc) override;

  BufferData& data() { return data_; }
  DWORD fvfOrFormat() const { return fvfOrFormat_; }

 private:
  ~Buffer() override;

  DeviceBase* device_;
  BufferData data_;
  DWORD fvfOrFormat_;
};

using VertexBuffer = Buffer<IDirect3DVertexBuffer9, D3DRTYPE_VERTEXBUFFER>;
using IndexBuffer = Buffer<IDirect3DIndexBuffer9, D3DRTYPE_INDEXBUFFER>;

}  // namespace qim::d3d9
