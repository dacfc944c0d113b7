/*
 * Implements the device-independent half of a Direct3D 9 device and its parent object. Setters
 * validate their input, store it in state_ and raise dirty_ bits that tell the backend which
 * groups to rebuild; draw, clear, present and reset calls are checked here, then passed to the Do*
 * functions. Creation and destruction hooks keep live counts, which decide whether Reset may
 * proceed, and unbind objects that die while bound. A simulated device loss can be injected, and a
 * mutex-guarded log can record calls. Direct3DBase answers the adapter, format and capability
 * queries that the device also relies on.
 */
#include "platform/d3d9/device_base.h"

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/formats.h"

namespace qim::d3d9 {

// Mode order matters: EnumAdapterModes uses the caller's index directly as the row, so index 1
// reports 1024x768. The row count must stay equal to the 6 returned by GetAdapterModeCount, which
// is the only bound on that index.
const UINT kEmulatedModeSizes[6][2] = {{800, 600}, {1024, 768}, {1152, 864}, {1280, 960}, {1280, 1024}, {1600, 1200}};

namespace {

// Copies the bit pattern rather than converting the number, so 1.0f becomes 0x3F800000 and not 1.
// Direct3D passes float render states in DWORDs the same way.
DWORD FloatBits(float f) { return std::bit_cast<DWORD>(f); }

// Bitwise comparison, not numeric: 0.0f and -0.0f count as different, which costs at most a
// needless dirty bit, while a NaN with the same bits counts as equal and does not dirty the state
// on every call.
bool SameBytes(const void* a, const void* b, size_t n) { return std::memcmp(a, b, n) == 0; }

// Render states and their documented defaults (ZENABLE depends on the depth buffer; set apart).
struct RenderStateDefault {
  // Float-valued states hold raw float bits in value, so 0x42800000 stands for 64.0f.
  DWORD state, value;
};
// The table does two jobs: it supplies the defaults for ResetStateToDefaults and defines which
// states exist. A state without a row is refused by SetRenderState and GetRenderState, so adding a
// row also makes the state settable. Every state number must be below D3DRS_STATE_COUNT, because
// it indexes arrays without a further check.
const RenderStateDefault kRenderStateDefaults[] = {
    {D3DRS_ZENABLE, D3DZB_TRUE},
    {D3DRS_FILLMODE, D3DFILL_SOLID},
    {D3DRS_SHADEMODE, D3DSHADE_GOURAUD},
    {D3DRS_ZWRITEENABLE, TRUE},
    {D3DRS_ALPHATESTENABLE, FALSE},
    {D3DRS_LASTPIXEL, TRUE},
    {D3DRS_SRCBLEND, D3DBLEND_ONE},
    {D3DRS_DESTBLEND, D3DBLEND_ZERO},
    {D3DRS_CULLMODE, D3DCULL_CCW},
    {D3DRS_ZFUNC, D3DCMP_LESSEQUAL},
    {D3DRS_ALPHAREF, 0},
    {D3DRS_ALPHAFUNC, D3DCMP_ALWAYS},
    {D3DRS_DITHERENABLE, FALSE},
    {D3DRS_ALPHABLENDENABLE, FALSE},
    {D3DRS_FOGENABLE, FALSE},
    {D3DRS_SPECULARENABLE, FALSE},
    {D3DRS_FOGCOLOR, 0},
    {D3DRS_FOGTABLEMODE, D3DFOG_NONE},
    {D3DRS_FOGSTART, 0x00000000u},  // 0.0f
    {D3DRS_FOGEND, 0x3F800000u},    // 1.0f
    {D3DRS_FOGDENSITY, 0x3F800000u},
    {D3DRS_RANGEFOGENABLE, FALSE},
    {D3DRS_STENCILENABLE, FALSE},
    {D3DRS_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_STENCILREF, 0},
    {D3DRS_STENCILMASK, 0xFFFFFFFFu},
    {D3DRS_STENCILWRITEMASK, 0xFFFFFFFFu},
    {D3DRS_TEXTUREFACTOR, 0xFFFFFFFFu},
    {D3DRS_WRAP0, 0},
    {D3DRS_WRAP1, 0},
    {D3DRS_WRAP2, 0},
    {D3DRS_WRAP3, 0},
    {D3DRS_WRAP4, 0},
    {D3DRS_WRAP5, 0},
    {D3DRS_WRAP6, 0},
    {D3DRS_WRAP7, 0},
    {D3DRS_CLIPPING, TRUE},
    {D3DRS_LIGHTING, TRUE},
    {D3DRS_AMBIENT, 0},
    {D3DRS_FOGVERTEXMODE, D3DFOG_NONE},
    {D3DRS_COLORVERTEX, TRUE},
    {D3DRS_LOCALVIEWER, TRUE},
    {D3DRS_NORMALIZENORMALS, FALSE},
    {D3DRS_DIFFUSEMATERIALSOURCE, D3DMCS_COLOR1},
    {D3DRS_SPECULARMATERIALSOURCE, D3DMCS_COLOR2},
    {D3DRS_AMBIENTMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_EMISSIVEMATERIALSOURCE, D3DMCS_MATERIAL},
    {D3DRS_VERTEXBLEND, D3DVBF_DISABLE},
    {D3DRS_CLIPPLANEENABLE, 0},
    {D3DRS_POINTSIZE, 0x3F800000u},
    {D3DRS_POINTSIZE_MIN, 0x3F800000u},
    {D3DRS_POINTSPRITEENABLE, FALSE},
    {D3DRS_POINTSCALEENABLE, FALSE},
    {D3DRS_POINTSCALE_A, 0x3F800000u},
    {D3DRS_POINTSCALE_B, 0},
    {D3DRS_POINTSCALE_C, 0},
    {D3DRS_MULTISAMPLEANTIALIAS, TRUE},
    {D3DRS_MULTISAMPLEMASK, 0xFFFFFFFFu},
    {D3DRS_PATCHEDGESTYLE, D3DPATCHEDGE_DISCRETE},
    {D3DRS_DEBUGMONITORTOKEN, 0},
    {D3DRS_POINTSIZE_MAX, 0x42800000u},  // 64.0f
    {D3DRS_INDEXEDVERTEXBLENDENABLE, FALSE},
    {D3DRS_COLORWRITEENABLE, 0x0000000Fu},
    {D3DRS_TWEENFACTOR, 0},
    {D3DRS_BLENDOP, D3DBLENDOP_ADD},
    {D3DRS_POSITIONDEGREE, D3DDEGREE_CUBIC},
    {D3DRS_NORMALDEGREE, D3DDEGREE_LINEAR},
    {D3DRS_SCISSORTESTENABLE, FALSE},
    {D3DRS_SLOPESCALEDEPTHBIAS, 0},
    {D3DRS_ANTIALIASEDLINEENABLE, FALSE},
    {D3DRS_MINTESSELLATIONLEVEL, 0x3F800000u},
    {D3DRS_MAXTESSELLATIONLEVEL, 0x3F800000u},
    {D3DRS_ADAPTIVETESS_X, 0},
    {D3DRS_ADAPTIVETESS_Y, 0},
    {D3DRS_ADAPTIVETESS_Z, 0x3F800000u},
    {D3DRS_ADAPTIVETESS_W, 0},
    {D3DRS_ENABLEADAPTIVETESSELLATION, FALSE},
    {D3DRS_TWOSIDEDSTENCILMODE, FALSE},
    {D3DRS_CCW_STENCILFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILZFAIL, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILPASS, D3DSTENCILOP_KEEP},
    {D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS},
    {D3DRS_COLORWRITEENABLE1, 0x0000000Fu},
    {D3DRS_COLORWRITEENABLE2, 0x0000000Fu},
    {D3DRS_COLORWRITEENABLE3, 0x0000000Fu},
    {D3DRS_BLENDFACTOR, 0xFFFFFFFFu},
    {D3DRS_SRGBWRITEENABLE, 0},
    {D3DRS_DEPTHBIAS, 0},
    {D3DRS_WRAP8, 0},
    {D3DRS_WRAP9, 0},
    {D3DRS_WRAP10, 0},
    {D3DRS_WRAP11, 0},
    {D3DRS_WRAP12, 0},
    {D3DRS_WRAP13, 0},
    {D3DRS_WRAP14, 0},
    {D3DRS_WRAP15, 0},
    {D3DRS_SEPARATEALPHABLENDENABLE, FALSE},
    {D3DRS_SRCBLENDALPHA, D3DBLEND_ONE},
    {D3DRS_DESTBLENDALPHA, D3DBLEND_ZERO},
    {D3DRS_BLENDOPALPHA, D3DBLENDOP_ADD},
};

// Lookup form of the defaults table, so a validity test costs one array read instead of a search
// through the rows.
struct ValidTable {
  bool render[D3DRS_STATE_COUNT] = {};
  ValidTable() {
    for (const RenderStateDefault& d : kRenderStateDefaults) render[d.state] = true;
  }
};
const ValidTable& Valid() {
  // Built on first use; C++ guarantees that the initialisation of a function-local static runs
  // once, even if several threads arrive together.
  static const ValidTable table;
  return table;
}

// Which raster-group a render state belongs to for the backend's dirty tracking.
uint32_t DirtyForRenderState(DWORD state) {
  // States that feed fixed-function lighting also invalidate the light and material groups.
  // Anything without a case falls to the raster group, so a new state whose value is consumed by
  // another group needs its own case or that group will keep stale data.
  switch (state) {
    case D3DRS_LIGHTING:
    case D3DRS_AMBIENT:
    case D3DRS_COLORVERTEX:
    case D3DRS_DIFFUSEMATERIALSOURCE:
    case D3DRS_SPECULARMATERIALSOURCE:
    case D3DRS_AMBIENTMATERIALSOURCE:
    case D3DRS_EMISSIVEMATERIALSOURCE:
    case D3DRS_NORMALIZENORMALS:
    case D3DRS_SPECULARENABLE:
      return kDirtyRaster | kDirtyLights | kDirtyMaterial;
    // The texture factor is an input to the stage combiners, so it leaves the raster group alone.
    case D3DRS_TEXTUREFACTOR:
      return kDirtyStages;
    default:
      return kDirtyRaster;
  }
}

}  // namespace

// The range test must come first, since it guards the array read that follows.
bool IsValidRenderState(DWORD state) { return state < D3DRS_STATE_COUNT && Valid().render[state]; }

// The stage state numbers have gaps, so the first run is tested as a range and the later values
// one by one. SetTextureStageState and GetTextureStageState rely on this before they index
// stageState.
bool IsValidStageState(DWORD type) {
  return (type >= D3DTSS_COLOROP && type <= D3DTSS_TEXCOORDINDEX) || type == D3DTSS_BUMPENVLSCALE ||
         type == D3DTSS_BUMPENVLOFFSET || type == D3DTSS_TEXTURETRANSFORMFLAGS || type == D3DTSS_COLORARG0 ||
         type == D3DTSS_ALPHAARG0 || type == D3DTSS_RESULTARG || type == D3DTSS_CONSTANT;
}

// Sampler states are numbered without gaps from D3DSAMP_ADDRESSU to D3DSAMP_DMAPOFFSET, so a range
// test is enough here.
bool IsValidSamplerState(DWORD type) { return type >= D3DSAMP_ADDRESSU && type <= D3DSAMP_DMAPOFFSET; }

D3DMATRIX IdentityMatrix() {
  D3DMATRIX m{};
  m._11 = m._22 = m._33 = m._44 = 1.0f;
  return m;
}

// ---------------------------------------------------------------------------------------------
DeviceBase::DeviceBase(Direct3DBase* d3d, const D3DPRESENT_PARAMETERS& params, UINT backWidth, UINT backHeight)
    : backWidth_(backWidth), backHeight_(backHeight), d3d_(d3d), params_(params) {
  // The device holds a reference on its parent for its whole life, because GetDeviceCaps and
  // CreateTexture call through d3d_. The destructor gives it back.
  d3d_->AddRef();
  // Needs params_ and the back-buffer size, which the initialiser list has already set.
  ResetStateToDefaults();
}

DeviceBase::~DeviceBase() { d3d_->Release(); }

// Builds a complete block on the side and then replaces state_ in one assignment. Fields not set
// here take whatever a newly constructed StateBlock holds, so old lights, material and bindings do
// not survive. params_, backWidth_ and backHeight_ must be current before the call, as the depth
// default and the viewport come from them.
void DeviceBase::ResetStateToDefaults() {
  StateBlock fresh;
  for (const RenderStateDefault& d : kRenderStateDefaults) fresh.renderState[d.state] = d.value;
  // Depth testing starts on only if the device was asked to create a depth buffer; otherwise there
  // would be nothing to test against.
  fresh.renderState[D3DRS_ZENABLE] = params_.EnableAutoDepthStencil ? D3DZB_TRUE : D3DZB_FALSE;
  for (DWORD s = 0; s < D3DMAX_TEXTURE_STAGES; ++s) {
    DWORD* t = fresh.stageState[s];
    // Only stage 0 is active at first. In the first stage D3DTA_CURRENT means the diffuse colour,
    // so the default result is texture colour times diffuse colour, with alpha taken from the
    // texture alone.
    t[D3DTSS_COLOROP] = s == 0 ? D3DTOP_MODULATE : D3DTOP_DISABLE;
    t[D3DTSS_COLORARG1] = D3DTA_TEXTURE;
    t[D3DTSS_COLORARG2] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAOP] = s == 0 ? D3DTOP_SELECTARG1 : D3DTOP_DISABLE;
    t[D3DTSS_ALPHAARG1] = D3DTA_TEXTURE;
    t[D3DTSS_ALPHAARG2] = D3DTA_CURRENT;
    // Each stage reads the texture coordinate set of its own number until told otherwise.
    t[D3DTSS_TEXCOORDINDEX] = s;
    t[D3DTSS_TEXTURETRANSFORMFLAGS] = D3DTTFF_DISABLE;
    t[D3DTSS_COLORARG0] = D3DTA_CURRENT;
    t[D3DTSS_ALPHAARG0] = D3DTA_CURRENT;
    t[D3DTSS_RESULTARG] = D3DTA_CURRENT;
    DWORD* p = fresh.samplerState[s];
    p[D3DSAMP_ADDRESSU] = p[D3DSAMP_ADDRESSV] = p[D3DSAMP_ADDRESSW] = D3DTADDRESS_WRAP;
    p[D3DSAMP_MAGFILTER] = D3DTEXF_POINT;
    p[D3DSAMP_MINFILTER] = D3DTEXF_POINT;
    p[D3DSAMP_MIPFILTER] = D3DTEXF_NONE;
    p[D3DSAMP_MAXANISOTROPY] = 1;
    p[D3DSAMP_DMAPOFFSET] = 256;
    fresh.texture[s] = IdentityMatrix();
  }
  fresh.world = fresh.view = fresh.projection = IdentityMatrix();
  // The default viewport covers the whole back buffer with the full depth range, as Direct3D does
  // after creation and reset.
  fresh.viewport = D3DVIEWPORT9{0, 0, backWidth_, backHeight_, 0.0f, 1.0f};
  state_ = fresh;
  // Everything the backend derived from the old block is stale, so all groups must be rebuilt
  // before the next draw.
  dirty_ = kDirtyAll;
}

// Returns before taking the lock when recording is off, so the many state calls per frame stay
// cheap. Methods differ in when they call this: some log before validation, so the log can hold
// calls that were then rejected. Object pointers in entries are not references and may outlive the
// object; use them for identity only.
void DeviceBase::Record(const RecordedCall& call) {
  if (!recording()) return;
  std::lock_guard<std::mutex> lock(logMutex_);
  log_.push_back(call);
}

// Relaxed order is enough because the flag guards no data; the mutex protects the log. Switching
// off keeps the entries already made, and a call that has just passed the check may still add one
// more.
void DeviceBase::SetRecording(bool on) { recording_.store(on, std::memory_order_relaxed); }

std::vector<RecordedCall> DeviceBase::RecordedCallsCopy() {
  // Returns a copy made under the lock, so the caller can walk it while other calls keep
  // recording.
  std::lock_guard<std::mutex> lock(logMutex_);
  return log_;
}

void DeviceBase::ClearLog() {
  std::lock_guard<std::mutex> lock(logMutex_);
  log_.clear();
}

// ---------------------------------------------------------------------------------------------
// Device loss

void DeviceBase::InjectLoss(const std::vector<HRESULT>& answers) {
  // The device counts as lost at once. Each later TestCooperativeLevel call uses up one entry of
  // answers, and when they run out it reports D3DERR_DEVICENOTRESET, so an empty list means the
  // first poll already allows a reset.
  loss_ = Loss::kLost;
  lossAnswers_ = answers;
  lossNext_ = 0;
}

// Polling drives the loss state forward. With answers {D3DERR_DEVICELOST, D3D_OK}, the first call
// returns lost and keeps kLost, the second returns D3D_OK and clears the loss without a Reset, and
// later calls take the early return and no longer read the list.
HRESULT DeviceBase::TestCooperativeLevel() {
  if (loss_ == Loss::kNone) return D3D_OK;
  HRESULT answer = lossNext_ < lossAnswers_.size() ? lossAnswers_[lossNext_++] : D3DERR_DEVICENOTRESET;
  if (answer == D3DERR_DEVICELOST) {
    loss_ = Loss::kLost;
  } else if (answer == D3D_OK) {
    loss_ = Loss::kNone;
  } else {
    loss_ = Loss::kNotReset;  // NOTRESET, or an injected driver error that still allows a reset
  }
  return answer;
}

// Succeeds only outside a scene, with no default-pool resources and no back-buffer or depth
// surfaces alive, and not while loss_ is kLost. A caller facing a loss must therefore poll
// TestCooperativeLevel until it stops answering D3DERR_DEVICELOST. A device that was never lost
// may be reset too, for example to change its size.
HRESULT DeviceBase::Reset(D3DPRESENT_PARAMETERS* params) {
  if (params == nullptr) return D3DERR_INVALIDCALL;
  Record({CallKind::kReset});
  if (loss_ == Loss::kLost) return D3DERR_DEVICELOST;
  if (inScene_) {
    std::fprintf(stderr, "d3d9: Reset inside BeginScene/EndScene\n");
    return D3DERR_INVALIDCALL;
  }
  // Managed and system-memory resources do not count here, because Direct3D lets them survive a
  // reset. Surfaces count even if they were merely fetched with GetRenderTarget and not released.
  if (liveDefaultPool_.load() > 0 || liveSurfaces_.load() > 0) {
    std::fprintf(stderr, "d3d9: Reset with %d default-pool resources and %d surfaces still alive\n",
                 liveDefaultPool_.load(), liveSurfaces_.load());
    return D3DERR_INVALIDCALL;
  }
  // All refusals lie above this line, so a failed Reset leaves parameters, size and state
  // untouched.
  params_ = *params;
  if (params_.Windowed && (params_.BackBufferWidth == 0 || params_.BackBufferHeight == 0)) {
    // Windowed with no size: keep the current back-buffer size (the window's client area).
  } else if (params_.BackBufferWidth != 0 && params_.BackBufferHeight != 0) {
    // The size changes only when both dimensions are given; a single zero keeps both old values.
    backWidth_ = params_.BackBufferWidth;
    backHeight_ = params_.BackBufferHeight;
  }
  loss_ = Loss::kNone;
  // Must follow the parameter and size updates, since the new viewport and depth default come from
  // them, and precede DoReset, so the backend sees the fresh state.
  ResetStateToDefaults();
  DoReset();
  return D3D_OK;
}

HRESULT DeviceBase::Present(const RECT*, const RECT*, HWND, const void*) {
  Record({CallKind::kPresent});
  // Counted even when the device is lost, so the figure is the number of calls and not of pictures
  // shown.
  ++stats_.presents;
  // Present is where a loss reaches the caller: Clear and the draw calls return D3D_OK while the
  // device is lost.
  if (loss_ != Loss::kNone) return D3DERR_DEVICELOST;
  return DoPresent();
}

// ---------------------------------------------------------------------------------------------

UINT DeviceBase::GetAvailableTextureMem() {
  // No portable query exists; a configured value keeps the geometry pools sized sanely.
  UINT mib = 128;
  // The variable must be plain decimal digits for a whole number of MiB. "256" gives 256 and "600"
  // is capped to 512, while "0", an empty string or "64MB" leaves the default of 128.
  if (const char* env = std::getenv("QIM_TEXTURE_MEM_MIB")) {
    unsigned long v = 0;
    const char* p = env;
    while (*p >= '0' && *p <= '9' && v < 100000) v = v * 10 + static_cast<unsigned long>(*p++ - '0');
    // A non-zero *p means parsing stopped early, either at a character that is no digit or because
    // v had reached 100000. The cap of 512 MiB also keeps the byte count below within 32 bits.
    if (*p == 0 && v > 0) mib = static_cast<UINT>(v > 512 ? 512 : v);
  }
  return mib * 1024u * 1024u;
}

HRESULT DeviceBase::GetDeviceCaps(D3DCAPS9* caps) {
  if (caps == nullptr) return D3DERR_INVALIDCALL;
  *caps = d3d_->Caps();
  return D3D_OK;
}

// Each successful call creates a new Surface object, so two calls give different pointers for the
// same back buffer. The caller must release it, or Reset will refuse to run.
HRESULT DeviceBase::GetRenderTarget(DWORD index, IDirect3DSurface9** surface) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  if (index != 0) return D3DERR_NOTFOUND;
  *surface = new Surface(this, Surface::Kind::kBackBuffer);
  return D3D_OK;
}

HRESULT DeviceBase::GetDepthStencilSurface(IDirect3DSurface9** surface) {
  if (surface == nullptr) return D3DERR_INVALIDCALL;
  *surface = nullptr;
  // Without an automatic depth buffer there is no surface to hand out; the output stays null.
  if (!params_.EnableAutoDepthStencil) return D3DERR_NOTFOUND;
  *surface = new Surface(this, Surface::Kind::kDepthBuffer);
  return D3D_OK;
}

HRESULT DeviceBase::BeginScene() {
  Record({CallKind::kBeginScene});
  // Scenes do not nest. inScene_ is also what the draw calls require and what Reset forbids.
  if (inScene_) return D3DERR_INVALIDCALL;
  inScene_ = true;
  return D3D_OK;
}

// Does not look at the loss state, so a scene interrupted by a loss can still be closed, which
// Reset needs.
HRESULT DeviceBase::EndScene() {
  Record({CallKind::kEndScene});
  if (!inScene_) return D3DERR_INVALIDCALL;
  inScene_ = false;
  return D3D_OK;
}

HRESULT DeviceBase::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR color, float z, DWORD) {
  // The depth value is logged as float bits, because the log's fields are integers.
  Record({CallKind::kClear, flags, color, FloatBits(z)});
  if (count != 0 || rects != nullptr) return D3DERR_INVALIDCALL;  // the game clears whole viewports only
  if ((flags & (D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL)) == 0) return D3DERR_INVALIDCALL;
  // Clearing depth needs a depth buffer, which exists only with EnableAutoDepthStencil.
  if ((flags & D3DCLEAR_ZBUFFER) && !params_.EnableAutoDepthStencil) return D3DERR_INVALIDCALL;
  // Comes after the argument checks, so a wrong call fails the same way whether or not the device
  // is lost.
  if (loss_ != Loss::kNone) return D3D_OK;
  return DoClear(flags, color, z);
}

// ---------------------------------------------------------------------------------------------
// State

HRESULT DeviceBase::SetTransform(D3DTRANSFORMSTATETYPE type, const D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  // Finds the slot before logging, so an unknown transform type is neither recorded nor stored.
  D3DMATRIX* target = nullptr;
  if (type == D3DTS_WORLD)
    target = &state_.world;
  else if (type == D3DTS_VIEW)
    target = &state_.view;
  else if (type == D3DTS_PROJECTION)
    target = &state_.projection;
  else if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
    target = &state_.texture[type - D3DTS_TEXTURE0];
  if (target == nullptr) return D3DERR_INVALIDCALL;
  Record({CallKind::kSetTransform, static_cast<uint32_t>(type)});
  if (!SameBytes(target, matrix, sizeof(D3DMATRIX))) {
    *target = *matrix;
    dirty_ |= kDirtyTransforms;
    // Direct3D takes lights in world space but computes fixed-function lighting in camera space,
    // so a new view matrix invalidates the converted lights even though no light was set.
    if (type == D3DTS_VIEW) dirty_ |= kDirtyLights;
    if (type >= D3DTS_TEXTURE0) dirty_ |= kDirtyStages;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetTransform(D3DTRANSFORMSTATETYPE type, D3DMATRIX* matrix) {
  if (matrix == nullptr) return D3DERR_INVALIDCALL;
  if (type == D3DTS_WORLD)
    *matrix = state_.world;
  else if (type == D3DTS_VIEW)
    *matrix = state_.view;
  else if (type == D3DTS_PROJECTION)
    *matrix = state_.projection;
  else if (type >= D3DTS_TEXTURE0 && type <= D3DTS_TEXTURE7)
    *matrix = state_.texture[type - D3DTS_TEXTURE0];
  else
    return D3DERR_INVALIDCALL;
  return D3D_OK;
}

// Checks the size as Width > backWidth_ - X, after X is known to be within the buffer, so nothing
// wraps as X + Width could. With an 800 wide buffer, X = 700 and Width = 200 fail because 200
// exceeds 100. The depth tests are written with a negation so that a NaN, for which every
// comparison is false, is refused too.
HRESULT DeviceBase::SetViewport(const D3DVIEWPORT9* vp) {
  if (vp == nullptr) return D3DERR_INVALIDCALL;
  Record({CallKind::kSetViewport, vp->X, vp->Y, vp->Width, vp->Height});
  // The viewport must lie inside the back buffer, as Direct3D requires.
  if (vp->Width == 0 || vp->Height == 0 || vp->X > backWidth_ || vp->Y > backHeight_ ||
      vp->Width > backWidth_ - vp->X || vp->Height > backHeight_ - vp->Y || !(vp->MinZ >= 0.0f) ||
      !(vp->MaxZ <= 1.0f) || vp->MinZ > vp->MaxZ)
    return D3DERR_INVALIDCALL;
  if (!SameBytes(&state_.viewport, vp, sizeof(*vp))) {
    state_.viewport = *vp;
    dirty_ |= kDirtyViewport;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetViewport(D3DVIEWPORT9* vp) {
  if (vp == nullptr) return D3DERR_INVALIDCALL;
  *vp = state_.viewport;
  return D3D_OK;
}

HRESULT DeviceBase::SetMaterial(const D3DMATERIAL9* material) {
  if (material == nullptr) return D3DERR_INVALIDCALL;
  Record({CallKind::kSetMaterial});
  if (!SameBytes(&state_.material, material, sizeof(*material))) {
    state_.material = *material;
    dirty_ |= kDirtyMaterial;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetMaterial(D3DMATERIAL9* material) {
  if (material == nullptr) return D3DERR_INVALIDCALL;
  *material = state_.material;
  return D3D_OK;
}

HRESULT DeviceBase::SetLight(DWORD index, const D3DLIGHT9* light) {
  if (light == nullptr) return D3DERR_INVALIDCALL;
  if (light->Type != D3DLIGHT_POINT && light->Type != D3DLIGHT_SPOT && light->Type != D3DLIGHT_DIRECTIONAL)
    return D3DERR_INVALIDCALL;
  Record({CallKind::kSetLight, index});
  // Creates the slot if the index is new; an existing slot keeps its enabled flag, because only
  // the light data is replaced. The light group is marked dirty without comparing old and new
  // values.
  LightSlot& slot = state_.lights[index];
  slot.light = *light;
  dirty_ |= kDirtyLights;
  return D3D_OK;
}

HRESULT DeviceBase::GetLight(DWORD index, D3DLIGHT9* light) {
  if (light == nullptr) return D3DERR_INVALIDCALL;
  auto it = state_.lights.find(index);
  // A light exists once SetLight or LightEnable has named its index; before that, reading it is an
  // error.
  if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *light = it->second.light;
  return D3D_OK;
}

// Creates the slot when it is missing even if enable is FALSE, so GetLight and GetLightEnable
// succeed for that index afterwards.
HRESULT DeviceBase::LightEnable(DWORD index, BOOL enable) {
  Record({CallKind::kLightEnable, index, static_cast<uint32_t>(enable)});
  auto it = state_.lights.find(index);
  if (it == state_.lights.end()) {
    // Enabling a light never set gives Direct3D's default light: white, directional, along +z.
    LightSlot slot;
    slot.light.Type = D3DLIGHT_DIRECTIONAL;
    slot.light.Diffuse = {1.0f, 1.0f, 1.0f, 0.0f};
    slot.light.Direction = {0.0f, 0.0f, 1.0f};
    it = state_.lights.emplace(index, slot).first;
  }
  // BOOL is an integer, so any non-zero value is folded to true; the comparison and GetLightEnable
  // then deal with two values only.
  bool on = enable != FALSE;
  if (it->second.enabled != on) {
    it->second.enabled = on;
    dirty_ |= kDirtyLights;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetLightEnable(DWORD index, BOOL* enable) {
  if (enable == nullptr) return D3DERR_INVALIDCALL;
  auto it = state_.lights.find(index);
  if (it == state_.lights.end()) return D3DERR_INVALIDCALL;
  *enable = it->second.enabled ? TRUE : FALSE;
  return D3D_OK;
}

HRESULT DeviceBase::SetRenderState(D3DRENDERSTATETYPE type, DWORD value) {
  DWORD s = static_cast<DWORD>(type);
  Record({CallKind::kSetRenderState, s, value});
  if (!IsValidRenderState(s)) return D3DERR_INVALIDCALL;
  // Games often set the same value again, so an unchanged value leaves dirty_ alone and costs the
  // backend no work.
  if (state_.renderState[s] != value) {
    state_.renderState[s] = value;
    dirty_ |= DirtyForRenderState(s);
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetRenderState(D3DRENDERSTATETYPE type, DWORD* value) {
  DWORD s = static_cast<DWORD>(type);
  if (value == nullptr || !IsValidRenderState(s)) return D3DERR_INVALIDCALL;
  *value = state_.renderState[s];
  return D3D_OK;
}

HRESULT DeviceBase::SetTexture(DWORD stage, IDirect3DBaseTexture9* texture) {
  Record({CallKind::kSetTexture, stage, 0, 0, 0, 0, 0, texture});
  if (stage >= D3DMAX_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
  // t is stored only after the GetType check on the next line has passed.
  Texture* t = static_cast<Texture*>(static_cast<IDirect3DTexture9*>(texture));
  if (texture != nullptr && texture->GetType() != D3DRTYPE_TEXTURE) return D3DERR_INVALIDCALL;
  if (state_.textures[stage] != t) {
    // Binding takes no reference. The pointer stays valid because OnTextureDestroyed clears it
    // from every stage when the texture dies.
    state_.textures[stage] = t;
    dirty_ |= kDirtyTextures | kDirtySamplers | kDirtyStages;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetTexture(DWORD stage, IDirect3DBaseTexture9** texture) {
  if (texture == nullptr || stage >= D3DMAX_TEXTURE_STAGES) return D3DERR_INVALIDCALL;
  *texture = state_.textures[stage];
  // Follows the COM rule that a returned interface carries a reference of its own, which the
  // caller must release. GetStreamSource and GetIndices do the same.
  if (*texture != nullptr) (*texture)->AddRef();
  return D3D_OK;
}

HRESULT DeviceBase::SetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD value) {
  DWORD t = static_cast<DWORD>(type);
  Record({CallKind::kSetTextureStageState, stage, t, value});
  if (stage >= D3DMAX_TEXTURE_STAGES || !IsValidStageState(t)) return D3DERR_INVALIDCALL;
  if (state_.stageState[stage][t] != value) {
    state_.stageState[stage][t] = value;
    dirty_ |= kDirtyStages;
    // This state selects which of the vertex's coordinate sets feeds the stage, so the vertex
    // input must be rebuilt along with the stage.
    if (t == D3DTSS_TEXCOORDINDEX) dirty_ |= kDirtyVertexInput;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetTextureStageState(DWORD stage, D3DTEXTURESTAGESTATETYPE type, DWORD* value) {
  DWORD t = static_cast<DWORD>(type);
  if (value == nullptr || stage >= D3DMAX_TEXTURE_STAGES || !IsValidStageState(t)) return D3DERR_INVALIDCALL;
  *value = state_.stageState[stage][t];
  return D3D_OK;
}

HRESULT DeviceBase::SetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD value) {
  DWORD t = static_cast<DWORD>(type);
  Record({CallKind::kSetSamplerState, sampler, t, value});
  if (sampler >= D3DMAX_TEXTURE_STAGES || !IsValidSamplerState(t)) return D3DERR_INVALIDCALL;
  if (state_.samplerState[sampler][t] != value) {
    state_.samplerState[sampler][t] = value;
    dirty_ |= kDirtySamplers;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetSamplerState(DWORD sampler, D3DSAMPLERSTATETYPE type, DWORD* value) {
  DWORD t = static_cast<DWORD>(type);
  if (value == nullptr || sampler >= D3DMAX_TEXTURE_STAGES || !IsValidSamplerState(t)) return D3DERR_INVALIDCALL;
  *value = state_.samplerState[sampler][t];
  return D3D_OK;
}

HRESULT DeviceBase::SetFVF(DWORD fvf) {
  Record({CallKind::kSetFVF, fvf});
  if (state_.fvf != fvf) {
    state_.fvf = fvf;
    // The vertex format decides more than the layout: it also says whether positions arrive
    // already transformed and whether vertices carry colours, so transforms, raster and material
    // data depend on it as well.
    dirty_ |= kDirtyVertexInput | kDirtyRaster | kDirtyTransforms | kDirtyMaterial;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetFVF(DWORD* fvf) {
  if (fvf == nullptr) return D3DERR_INVALIDCALL;
  *fvf = state_.fvf;
  return D3D_OK;
}

HRESULT DeviceBase::SetStreamSource(UINT stream, IDirect3DVertexBuffer9* buffer, UINT offset, UINT stride) {
  Record({CallKind::kSetStreamSource, stream, offset, stride, 0, 0, 0, buffer});
  // Only stream 0 exists, in line with MaxStreams = 1 in Caps.
  if (stream != 0) return D3DERR_INVALIDCALL;
  VertexBuffer* b = static_cast<VertexBuffer*>(buffer);
  if (state_.stream != b || state_.streamOffset != offset || state_.streamStride != stride) {
    // As with textures, no reference is taken; OnBufferDestroyed clears the binding when the
    // buffer dies.
    state_.stream = b;
    state_.streamOffset = offset;
    state_.streamStride = stride;
    dirty_ |= kDirtyVertexInput;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetStreamSource(UINT stream, IDirect3DVertexBuffer9** buffer, UINT* offset, UINT* stride) {
  if (stream != 0 || buffer == nullptr || offset == nullptr || stride == nullptr) return D3DERR_INVALIDCALL;
  *buffer = state_.stream;
  if (*buffer != nullptr) (*buffer)->AddRef();
  *offset = state_.streamOffset;
  *stride = state_.streamStride;
  return D3D_OK;
}

HRESULT DeviceBase::SetIndices(IDirect3DIndexBuffer9* indices) {
  Record({CallKind::kSetIndices, 0, 0, 0, 0, 0, 0, indices});
  IndexBuffer* b = static_cast<IndexBuffer*>(indices);
  if (state_.indices != b) {
    state_.indices = b;
    dirty_ |= kDirtyVertexInput;
  }
  return D3D_OK;
}

HRESULT DeviceBase::GetIndices(IDirect3DIndexBuffer9** indices) {
  if (indices == nullptr) return D3DERR_INVALIDCALL;
  *indices = state_.indices;
  if (*indices != nullptr) (*indices)->AddRef();
  return D3D_OK;
}

namespace {

// Vertices, or indices for an indexed draw, that a primitive count consumes. Four triangles take
// 12 as a list but 6 as a strip or fan, since each triangle after the first adds one. An unknown
// type gives 0, which both draw calls treat as invalid.
UINT VertexCountFor(D3DPRIMITIVETYPE type, UINT primitives) {
  switch (type) {
    case D3DPT_POINTLIST:
      return primitives;
    case D3DPT_LINELIST:
      return primitives * 2;
    case D3DPT_LINESTRIP:
      return primitives + 1;
    case D3DPT_TRIANGLELIST:
      return primitives * 3;
    case D3DPT_TRIANGLESTRIP:
    case D3DPT_TRIANGLEFAN:
      return primitives + 2;
  }
  return 0;
}

}  // namespace

HRESULT DeviceBase::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
  Record({CallKind::kDrawPrimitive, static_cast<uint32_t>(type), startVertex, primitiveCount});
  // A draw needs an open scene and a bound stream with a non-zero stride, even while the device is
  // lost.
  if (!inScene_ || state_.stream == nullptr || state_.streamStride == 0) return D3DERR_INVALIDCALL;
  UINT count = VertexCountFor(type, primitiveCount);
  if (count == 0) return D3DERR_INVALIDCALL;
  // First byte past the last vertex read; the cast makes the sum and the product 64-bit. With
  // offset 0, startVertex 4, two listed triangles and a stride of 24, end is (4 + 6) * 24 = 240,
  // so a buffer of 240 bytes just passes.
  uint64_t end = state_.streamOffset + (static_cast<uint64_t>(startVertex) + count) * state_.streamStride;
  if (end > state_.stream->data().bytes.size()) return D3DERR_INVALIDCALL;
  ++stats_.draws;
  // A lost device drops the draw but reports success, after validating and counting it as usual.
  if (loss_ != Loss::kNone) return D3D_OK;
  // DoDraw takes one start value for both kinds of draw: the first vertex here, the first index in
  // DrawIndexedPrimitive. The three zeros are the index-only arguments.
  return DoDraw(type, false, 0, 0, 0, startVertex, primitiveCount);
}

HRESULT DeviceBase::DrawIndexedPrimitive(D3DPRIMITIVETYPE type, INT baseVertex, UINT minIndex, UINT numVertices,
                                         UINT startIndex, UINT primitiveCount) {
  Record({CallKind::kDrawIndexedPrimitive, static_cast<uint32_t>(type), static_cast<uint32_t>(baseVertex), minIndex,
          numVertices, startIndex, primitiveCount});
  // A negative baseVertex is refused because the range calculation further down is unsigned.
  if (!inScene_ || state_.stream == nullptr || state_.indices == nullptr || state_.streamStride == 0 || baseVertex < 0)
    return D3DERR_INVALIDCALL;
  UINT count = VertexCountFor(type, primitiveCount);
  if (count == 0) return D3DERR_INVALIDCALL;
  // For an index buffer fvfOrFormat holds the format, as CreateIndexBuffer passes it in that
  // place.
  UINT indexSize = state_.indices->fvfOrFormat() == D3DFMT_INDEX32 ? 4 : 2;
  // Checks the indices that will be read. Starting at 6 with two listed triangles of 16-bit
  // indices needs (6 + 6) * 2 = 24 bytes.
  if ((static_cast<uint64_t>(startIndex) + count) * indexSize > state_.indices->data().bytes.size())
    return D3DERR_INVALIDCALL;
  // The vertex range comes from the caller's minIndex and numVertices; the index values themselves
  // are not read here. With baseVertex 100, minIndex 0, numVertices 4, a stride of 32 and no
  // offset, the buffer must hold 104 * 32 = 3328 bytes.
  uint64_t end =
      state_.streamOffset + (static_cast<uint64_t>(baseVertex) + minIndex + numVertices) * state_.streamStride;
  if (end > state_.stream->data().bytes.size()) return D3DERR_INVALIDCALL;
  ++stats_.draws;
  if (loss_ != Loss::kNone) return D3D_OK;
  return DoDraw(type, true, baseVertex, minIndex, numVertices, startIndex, primitiveCount);
}

// ---------------------------------------------------------------------------------------------
// Resources

HRESULT DeviceBase::CreateTexture(UINT width, UINT height, UINT levels, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                  IDirect3DTexture9** texture, HANDLE* shared) {
  // The output is set to null before the other checks, so a failed creation leaves the caller with
  // null and not an old pointer. The buffer creation methods keep the same rule.
  if (texture == nullptr) return D3DERR_INVALIDCALL;
  *texture = nullptr;
  if (shared != nullptr) return D3DERR_INVALIDCALL;
  const D3DCAPS9 caps = d3d_->Caps();
  if (width == 0 || height == 0 || width > caps.MaxTextureWidth || height > caps.MaxTextureHeight)
    return D3DERR_INVALIDCALL;
  if (!GetFormatInfo(format).supported) return D3DERR_INVALIDCALL;
  // Direct3D keeps render targets in the default pool and does not allow dynamic textures in the
  // managed pool.
  if ((usage & D3DUSAGE_RENDERTARGET) && pool != D3DPOOL_DEFAULT) return D3DERR_INVALIDCALL;
  if ((usage & D3DUSAGE_DYNAMIC) && pool == D3DPOOL_MANAGED) return D3DERR_INVALIDCALL;
  if (pool != D3DPOOL_DEFAULT && pool != D3DPOOL_MANAGED && pool != D3DPOOL_SYSTEMMEM && pool != D3DPOOL_SCRATCH)
    return D3DERR_INVALIDCALL;
  UINT full = FullMipCount(width, height);
  // Zero asks for the full mip chain, and a larger number than the chain has is cut to it, so the
  // texture and the log both get the real level count.
  if (levels == 0 || levels > full) levels = full;
  Texture* t = new Texture(this, width, height, levels, usage, format, pool);
  // Logged after construction so that the entry can carry the new object's pointer; rejected
  // requests are therefore not in the log.
  Record({CallKind::kCreateTexture, width, height, levels, usage, static_cast<uint32_t>(format),
          static_cast<uint32_t>(pool), t});
  *texture = t;
  return D3D_OK;
}

HRESULT DeviceBase::CreateVertexBuffer(UINT length, DWORD usage, DWORD fvf, D3DPOOL pool,
                                       IDirect3DVertexBuffer9** buffer, HANDLE* shared) {
  if (buffer == nullptr) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (shared != nullptr || length == 0 || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  VertexBuffer* b = new VertexBuffer(this, length, usage, pool, fvf);
  Record({CallKind::kCreateVertexBuffer, length, usage, fvf, static_cast<uint32_t>(pool), 0, 0, b});
  *buffer = b;
  return D3D_OK;
}

HRESULT DeviceBase::CreateIndexBuffer(UINT length, DWORD usage, D3DFORMAT format, D3DPOOL pool,
                                      IDirect3DIndexBuffer9** buffer, HANDLE* shared) {
  if (buffer == nullptr) return D3DERR_INVALIDCALL;
  *buffer = nullptr;
  if (shared != nullptr || length == 0 || pool == D3DPOOL_SCRATCH) return D3DERR_INVALIDCALL;
  // The format also sets the index size that DrawIndexedPrimitive uses, 2 or 4 bytes, so no other
  // format may get through.
  if (format != D3DFMT_INDEX16 && format != D3DFMT_INDEX32) return D3DERR_INVALIDCALL;
  IndexBuffer* b = new IndexBuffer(this, length, usage, pool, static_cast<DWORD>(format));
  Record({CallKind::kCreateIndexBuffer, length, usage, static_cast<uint32_t>(format), static_cast<uint32_t>(pool), 0, 0,
          b});
  *buffer = b;
  return D3D_OK;
}

void DeviceBase::OnTextureCreated(Texture* texture) {
  liveResources_.fetch_add(1);
  // Default-pool objects get a count of their own because they block Reset. OnTextureDestroyed
  // reads the pool again, so it must not change during the texture's life.
  if (texture->pool() == D3DPOOL_DEFAULT) liveDefaultPool_.fetch_add(1);
}

void DeviceBase::OnTextureDestroyed(Texture* texture) {
  liveResources_.fetch_sub(1);
  if (texture->pool() == D3DPOOL_DEFAULT) liveDefaultPool_.fetch_sub(1);
  // Walks all stages without stopping at the first match, since one texture may be bound to
  // several. This happens before DoDestroyTexture, so no binding points at the texture when the
  // backend drops its data.
  for (Texture*& bound : state_.textures) {
    if (bound == texture) {
      bound = nullptr;
      dirty_ |= kDirtyTextures;
    }
  }
  DoDestroyTexture(texture);
}

void DeviceBase::OnTextureLock(Texture* texture, UINT level, DWORD flags) {
  Record({CallKind::kLockRect, level, flags, 0, 0, 0, 0, texture});
}

void DeviceBase::OnTextureUnlock(Texture* texture, UINT level) {
  Record({CallKind::kUnlockRect, level, 0, 0, 0, 0, 0, texture});
}

void DeviceBase::OnBufferCreated(BufferData* data) {
  liveResources_.fetch_add(1);
  if (data->pool == D3DPOOL_DEFAULT) liveDefaultPool_.fetch_add(1);
}

// Serves both vertex and index buffers, so object is compared with both bindings by address alone.
// It must be the same address that the bound VertexBuffer or IndexBuffer pointer converts to, or
// the binding would be left dangling.
void DeviceBase::OnBufferDestroyed(const void* object, BufferData* data) {
  liveResources_.fetch_sub(1);
  if (data->pool == D3DPOOL_DEFAULT) liveDefaultPool_.fetch_sub(1);
  if (state_.stream == object) {
    state_.stream = nullptr;
    dirty_ |= kDirtyVertexInput;
  }
  if (state_.indices == object) {
    state_.indices = nullptr;
    dirty_ |= kDirtyVertexInput;
  }
  DoDestroyBuffer(data);
}

void DeviceBase::OnBufferLock(const void* object, UINT offset, UINT size, DWORD flags) {
  Record({CallKind::kLockBuffer, offset, size, flags, 0, 0, 0, object});
}

void DeviceBase::OnBufferUnlock(const void* object, BufferData* data) {
  Record({CallKind::kUnlockBuffer, 0, 0, 0, 0, 0, 0, object});
  // Unlocking is when the caller has finished writing, so the backend is told here and can pick up
  // the new contents.
  DoUnlockBuffer(data);
}

void DeviceBase::OnSurfaceCreated(Surface* surface) {
  liveResources_.fetch_add(1);
  // Surfaces of texture levels stay out of liveSurfaces_, so holding one does not by itself block
  // Reset; the pool of a live texture is counted in OnTextureCreated.
  if (surface->kind() != Surface::Kind::kTextureLevel) liveSurfaces_.fetch_add(1);
}

void DeviceBase::OnSurfaceDestroyed(Surface* surface) {
  liveResources_.fetch_sub(1);
  if (surface->kind() != Surface::Kind::kTextureLevel) liveSurfaces_.fetch_sub(1);
}

// Maps window and back-buffer coordinates one to one. Either output pointer may be null if the
// caller wants only the other axis.
bool DeviceBase::MapWindowToBackBuffer(int wx, int wy, int* bx, int* by) {
  if (bx) *bx = wx;
  if (by) *by = wy;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Direct3D object

HRESULT Direct3DBase::GetAdapterDisplayMode(UINT adapter, D3DDISPLAYMODE* mode) {
  if (adapter != 0 || mode == nullptr) return D3DERR_INVALIDCALL;
  *mode = Desktop();
  return D3D_OK;
}

// The back buffer is an offscreen picture scaled to the window, so every accepted size is
// offered at the desktop's refresh rate, whatever the monitor itself can show.
UINT Direct3DBase::GetAdapterModeCount(UINT adapter, D3DFORMAT format) {
  if (adapter != 0) return 0;
  // Both formats offer the same 6 sizes. Any other format, or an adapter other than 0, has no
  // modes, which makes every index invalid in EnumAdapterModes.
  if (format == D3DFMT_X8R8G8B8 || format == D3DFMT_R5G6B5) return 6;
  return 0;
}

HRESULT Direct3DBase::EnumAdapterModes(UINT adapter, D3DFORMAT format, UINT index, D3DDISPLAYMODE* mode) {
  if (mode == nullptr || index >= GetAdapterModeCount(adapter, format)) return D3DERR_INVALIDCALL;
  mode->Width = kEmulatedModeSizes[index][0];
  mode->Height = kEmulatedModeSizes[index][1];
  mode->RefreshRate = Desktop().RefreshRate;
  mode->Format = format;
  return D3D_OK;
}

// A wrong adapter or device type is an invalid call, while a combination that is merely
// unsupported gives D3DERR_NOTAVAILABLE, so callers can probe formats one after another. The
// display format argument has no influence on the answer.
HRESULT Direct3DBase::CheckDeviceFormat(UINT adapter, D3DDEVTYPE type, D3DFORMAT, DWORD usage,
                                        D3DRESOURCETYPE resourceType, D3DFORMAT checkFormat) {
  if (adapter != 0 || type != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
  if (resourceType != D3DRTYPE_TEXTURE) return D3DERR_NOTAVAILABLE;
  // Any usage bit besides dynamic and render target makes the request unavailable, whatever the
  // format.
  if ((usage & ~(D3DUSAGE_DYNAMIC | D3DUSAGE_RENDERTARGET)) != 0) return D3DERR_NOTAVAILABLE;
  if ((usage & D3DUSAGE_RENDERTARGET) && checkFormat != D3DFMT_A8R8G8B8 && checkFormat != D3DFMT_X8R8G8B8)
    return D3DERR_NOTAVAILABLE;
  return GetFormatInfo(checkFormat).supported ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3DBase::GetDeviceCaps(UINT adapter, D3DDEVTYPE type, D3DCAPS9* caps) {
  if (adapter != 0 || type != D3DDEVTYPE_HAL || caps == nullptr) return D3DERR_INVALIDCALL;
  *caps = Caps();
  return D3D_OK;
}

D3DCAPS9 Direct3DBase::Caps() const {
  // Zero-initialised, so every capability not set below reads as absent. Some limits are matched
  // by checks elsewhere: CreateTexture enforces the 4096 maximum, and SetStreamSource accepts one
  // stream.
  D3DCAPS9 caps{};
  caps.DeviceType = D3DDEVTYPE_HAL;
  caps.AdapterOrdinal = 0;
  caps.MaxTextureWidth = caps.MaxTextureHeight = 4096;
  caps.MaxTextureBlendStages = 8;
  caps.MaxSimultaneousTextures = 8;
  caps.MaxActiveLights = 8;
  caps.MaxPrimitiveCount = 0xFFFFF;
  caps.MaxVertexIndex = 0xFFFFFF;
  caps.MaxStreams = 1;
  return caps;
}

}  // namespace qim::d3d9
