// The part of a device both backends share: the state block with Direct3D 9's defaults and its
// getters, resource creation, reference counting, the call log, and the device-loss injection.
// A backend supplies clearing, drawing, presenting and the GPU side of resources.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/d3d9/resources.h"

namespace qim::d3d9 {

// A default-made slot is a zeroed light that is switched off, so inserting an index into the map
// lights nothing by itself.
struct LightSlot {
  D3DLIGHT9 light{};
  bool enabled = false;
};

// Which groups of state changed since the backend last looked (bits of DeviceBase::dirty_).
enum DirtyBits : uint32_t {
  // Groups combine with OR: lights and textures together give 0x02 | 0x20 = 0x22.
  kDirtyTransforms = 1u << 0,
  kDirtyLights = 1u << 1,
  kDirtyStages = 1u << 2,
  kDirtySamplers = 1u << 3,
  kDirtyRaster = 1u << 4,  // blend, alpha test, depth, cull, lighting flags, ambient, factor
  kDirtyTextures = 1u << 5,
  kDirtyMaterial = 1u << 6,
  kDirtyViewport = 1u << 7,
  kDirtyVertexInput = 1u << 8,  // FVF, stream, indices
  // Has all 32 bits set, not only the nine named above, so a group added later is covered without
  // editing this line.
  kDirtyAll = 0xFFFFFFFFu,
};

// The initialisers here only zero the block. Zero is not the Direct3D default for every state, and
// a zero matrix is not an identity, so a fresh block is not usable until ResetStateToDefaults has
// run. It has no destructor or copy logic: copying or overwriting a block changes no reference
// count.
struct StateBlock {
  // Indexed directly by the state's number: state 137 lives in renderState[137]. A number of
  // D3DRS_STATE_COUNT or more would write past the array, so it has to be rejected before it is
  // used as an index.
  DWORD renderState[D3DRS_STATE_COUNT] = {};
  DWORD stageState[D3DMAX_TEXTURE_STAGES][D3DTSS_STATE_COUNT] = {};
  DWORD samplerState[D3DMAX_TEXTURE_STAGES][D3DSAMP_STATE_COUNT] = {};
  D3DMATRIX world{}, view{}, projection{};
  D3DMATRIX texture[D3DMAX_TEXTURE_STAGES] = {};
  D3DVIEWPORT9 viewport{};
  D3DMATERIAL9 material{};
  // A map because a light index can be any DWORD: lights 0 and 5000 take two entries, not 5001.
  // Iteration runs in ascending index order.
  std::map<DWORD, LightSlot> lights;
  Texture* textures[D3DMAX_TEXTURE_STAGES] = {};  // not referenced: a texture unbinds itself when destroyed
  DWORD fvf = 0;
  VertexBuffer* stream = nullptr;
  // Both are in bytes. Vertex v starts at streamOffset + v * streamStride, so with offset 64 and
  // stride 32, vertex 3 starts at byte 160.
  UINT streamOffset = 0, streamStride = 0;
  IndexBuffer* indices = nullptr;
};

bool IsValidRenderState(DWORD state);
bool IsValidStageState(DWORD type);
bool IsValidSamplerState(DWORD type);
D3DMATRIX IdentityMatrix();

class Direct3DBase;

// Splits each device into two layers: the Direct3D entry points work on the shared state here, and
// the protected Do* hooks carry the backend's work. The hooks read state_ and use dirty_ to see
// what changed, so a new setter has to raise its dirty bit or a backend may keep using the old
// value.
class DeviceBase : public RefCounted<IDirect3DDevice9> {
 public:
  // The backend's part does not exist yet while this runs, so the pure hooks such as DoReset
  // cannot be called from here.
  DeviceBase(Direct3DBase* d3d, const D3DPRESENT_PARAMETERS& params, UINT backWidth, UINT backHeight);

  // IDirect3DDevice9
  HRESULT TestCooperativeLevel() override;
  UINT GetAvailableTextureMem() override;
  HRESULT GetDeviceCaps(D3DCAPS9* caps) override;
  HRESULT Reset(D3DPRESENT_PARAMETERS* params) override;
  HRESULT Present(const RECT* source, const RECT* dest, HWND overrideWindow, const void* dirtyRegion) override;
  HRESULT GetRenderTarget(DWORD index, IDirect3DSurface9** surface) override;
  HRESULT GetDepthStencilSurface(IDirect3DSurface9** surface) override;
  HRESULT BeginScene() override;
  HRESULT EndScene() override;
  HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD stencil) override;
  HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
  HRESULT GetTransform(D3DTRANSFORMSTATETYPE state, D3DMATRIX* matrix) override;
  HRESULT SetViewport(const D3DVIEWPORT9* viewport) override;
  HRESULT GetViewport(D3DVIEWPORT9* viewport) override;
  HRESULT SetMaterial(const D3DMATERIAL9* material) override;
  HRESULT GetMaterial(D3DMATERIAL9* material) override;
  HRESULT SetLight(DWORD index, const D3DLIGHT9* light) override;
  HRESULT GetLight(DWORD index, D3DLIGHT9* light) override;
  HRESULT LightEnable(DWORD index, BOOL enable) override;
  HRESULT GetLightEnable(DWORD index, BOOL* enable) override;
  HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
  HRESULT GetRenderState(D3DRENDERSTATETYPE state, DWORD* value) override;
  HRESULT SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) override;
  HRESULT GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) override;
  HRESULT SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) override;
  HRESULT GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) override;
  HRESULT SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) override;
  HRESULT GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) override;
  HRESULT SetFVF(DWORD fvf) override;
  HRESULT GetFVF(DWORD* fvf) override;
  HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) override;
  HRESULT GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) override;
  HRESULT SetIndices(IDirect3DIndexBuffer9* indices) override;
  HRESULT GetIndices(IDirect3DIndexBuffer9** indices) override;
  HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
  HRESULT DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices, UINT startIndex,
                               UINT primitiveCount) override;
  HRESULT CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                        IDirect3DTexture9** texture, HANDLE* shared) override;
  HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool, IDirect3DVertexBuffer9** buffer,
                             HANDLE* shared) override;
  HRESULT CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool, IDirect3DIndexBuffer9** buffer,
                            HANDLE* shared) override;

  // Called by the resources.
  void OnTextureCreated(Texture* texture);
  void OnTextureDestroyed(Texture* texture);
  void OnTextureLock(Texture* texture, UINT level, DWORD flags);
  void OnTextureUnlock(Texture* texture, UINT level);
  void OnBufferCreated(BufferData* data);
  void OnBufferDestroyed(const void* object, BufferData* data);
  void OnBufferLock(const void* object, UINT offset, UINT size, DWORD flags);
  void OnBufferUnlock(const void* object, BufferData* data);
  void OnSurfaceCreated(Surface* surface);
  void OnSurfaceDestroyed(Surface* surface);
  // Reads the back buffer into `out` (A8R8G8B8, top row first, alpha 255); false when it cannot.
  virtual bool ReadBackBuffer(std::vector<uint8_t>& out, UINT* width, UINT* height) = 0;

  // Extensions (device_control.h).
  void SetRecording(bool on);
  // Returns a copy, so a caller can walk it while the device goes on logging.
  std::vector<RecordedCall> RecordedCallsCopy();
  void ClearLog();
  void InjectLoss(const std::vector<HRESULT>& answers);
  virtual bool MapWindowToBackBuffer(int wx, int wy, int* bx, int* by);
  DeviceStats stats() const { return stats_; }
  void ResetStats() { stats_ = {}; }
  // The base version leaves both size arguments unwritten, so test the returned pointer before
  // reading them.
  virtual uint32_t* CpuBackBuffer(UINT*, UINT*) { return nullptr; }
  // Empty here, like the two setters below, so callers need not know which backend they hold; one
  // without the feature ignores the call.
  virtual void SetMappedBufferUploads(bool) {}
  virtual void SetPresentClock(PresentClock, PresentSleep, void*) {}
  virtual void SetFramePacing(bool) {}
  int LiveResources() const { return liveResources_.load(); }

  // A view of the live block, not a snapshot: later Set calls show through the reference.
  const StateBlock& state() const { return state_; }
  UINT backBufferWidth() const { return backWidth_; }
  UINT backBufferHeight() const { return backHeight_; }
  const D3DPRESENT_PARAMETERS& presentParameters() const { return params_; }
  Direct3DBase* direct3d() const { return d3d_; }

 protected:
  // Protected, so outside code cannot delete a device and has to go through Release. The backend's
  // part is already gone when this body runs, so Do* calls made from it no longer reach the
  // backend.
  ~DeviceBase() override;

  // Backend work.
  virtual HRESULT DoClear(DWORD flags, D3DCOLOR color, float z) = 0;
  virtual HRESULT DoPresent() = 0;
  // One hook for both draw calls: `start` is a first vertex or, when `indexed` is true, a first
  // index. primitiveCount counts primitives, not vertices: 2 triangles need 6 vertices as a list
  // but 4 as a strip.
  virtual HRESULT DoDraw(D3DPRIMITIVETYPE type, bool indexed, INT baseVertex, UINT minIndex, UINT numVertices,
                         UINT start, UINT primitiveCount) = 0;
  // After the state was reset to its defaults and the back-buffer size possibly changed.
  virtual void DoReset() = 0;
  virtual void DoDestroyTexture(Texture*) {}
  virtual void DoDestroyBuffer(BufferData*) {}
  virtual void DoUnlockBuffer(BufferData*) {}

  void ResetStateToDefaults();
  void Record(const RecordedCall& call);
  // Relaxed order is enough because the flag guards no other data; access to the log itself needs
  // logMutex_.
  bool recording() const { return recording_.load(std::memory_order_relaxed); }

  StateBlock state_;
  // Starts with everything dirty, so the backend's first look takes in the whole state.
  uint32_t dirty_ = kDirtyAll;
  DeviceStats stats_;
  // Kept apart from params_, where Direct3D allows a zero size for a windowed device. Neither has
  // an initialiser, so the constructor has to set both.
  UINT backWidth_, backHeight_;

 private:
  // A lost device cannot go straight back to working: it first has to become resettable, and then
  // a successful Reset ends the loss.
  enum class Loss { kNone, kLost, kNotReset };

  // A plain pointer, so any reference held on it has to be released explicitly.
  Direct3DBase* d3d_;
  D3DPRESENT_PARAMETERS params_;
  bool inScene_ = false;
  std::atomic<bool> recording_{false};
  std::mutex logMutex_;
  std::vector<RecordedCall> log_;
  Loss loss_ = Loss::kNone;
  std::vector<HRESULT> lossAnswers_;
  // Index of the next answer in lossAnswers_. With two answers it goes 0, 1, 2, and 2 means the
  // list is used up. A new list needs it back at 0.
  size_t lossNext_ = 0;
  std::atomic<int> liveResources_{0};
  // Counted apart from the total because Reset is refused while default-pool resources live;
  // managed ones may survive it.
  std::atomic<int> liveDefaultPool_{0};
  std::atomic<int> liveSurfaces_{0};
  // Textures alive, so that the state block can drop a destroyed one.
  std::mutex textureMutex_;
};

// The Direct3D object: the adapter's modes and formats, and device creation.
class Direct3DBase : public RefCounted<IDirect3D9> {
 public:
  // With one adapter, 0 is the only valid adapter index for the methods below.
  UINT GetAdapterCount() override { return 1; }
  HRESULT GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) override;
  UINT GetAdapterModeCount(UINT adapter, D3DFORMAT format) override;
  HRESULT EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) override;
  HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT adapterFormat, DWORD usage,
                            D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) override;
  HRESULT GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) override;

  // Returned by value, so an override can take this result and change single fields without
  // touching shared data.
  virtual D3DCAPS9 Caps() const;
  // The desktop of adapter 0 (both backends report X8R8G8B8).
  virtual D3DDISPLAYMODE Desktop() const = 0;

 protected:
  ~Direct3DBase() override = default;
};

// The display sizes offered as modes (in this order), for X8R8G8B8 and R5G6B5.
extern const UINT kEmulatedModeSizes[6][2];

}  // namespace qim::d3d9
