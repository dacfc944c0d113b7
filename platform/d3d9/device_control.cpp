/*
 * Connects the free functions of the control interface to the device object behind an
 * IDirect3DDevice9 pointer, and picks the backend when Direct3D is created. A per-device function
 * first converts its pointer through Base, then forwards to the matching DeviceBase method, or
 * gives a neutral result when the conversion fails. The device holds the log, counters and
 * settings; nothing is stored here. Describe stands apart from this: it turns one logged call into
 * text using the two tables at the top, which have to stay in step with CallKind.
 */
#include "platform/d3d9/device_control.h"

#include <cstdlib>
#include <cstring>

#include "platform/d3d9/device_base.h"

namespace qim::d3d9 {

namespace {

// dynamic_cast gives null both for a null pointer and for a device of some other class, so callers
// need only one test. A static_cast would accept a foreign device and corrupt memory.
DeviceBase* Base(IDirect3DDevice9* device) { return dynamic_cast<DeviceBase*>(device); }

// There is no default case, so compilers that check enum switches can warn when a new kind has no
// name.
const char* KindName(CallKind kind) {
  switch (kind) {
    case CallKind::kSetRenderState:
      return "SetRenderState";
    case CallKind::kSetTextureStageState:
      return "SetTextureStageState";
    case CallKind::kSetSamplerState:
      return "SetSamplerState";
    case CallKind::kSetTexture:
      return "SetTexture";
    case CallKind::kSetTransform:
      return "SetTransform";
    case CallKind::kSetViewport:
      return "SetViewport";
    case CallKind::kSetMaterial:
      return "SetMaterial";
    case CallKind::kSetLight:
      return "SetLight";
    case CallKind::kLightEnable:
      return "LightEnable";
    case CallKind::kSetFVF:
      return "SetFVF";
    case CallKind::kSetStreamSource:
      return "SetStreamSource";
    case CallKind::kSetIndices:
      return "SetIndices";
    case CallKind::kDrawPrimitive:
      return "DrawPrimitive";
    case CallKind::kDrawIndexedPrimitive:
      return "DrawIndexedPrimitive";
    case CallKind::kClear:
      return "Clear";
    case CallKind::kBeginScene:
      return "BeginScene";
    case CallKind::kEndScene:
      return "EndScene";
    case CallKind::kPresent:
      return "Present";
    case CallKind::kReset:
      return "Reset";
    case CallKind::kCreateTexture:
      return "CreateTexture";
    case CallKind::kCreateVertexBuffer:
      return "CreateVertexBuffer";
    case CallKind::kCreateIndexBuffer:
      return "CreateIndexBuffer";
    case CallKind::kLockRect:
      return "LockRect";
    case CallKind::kUnlockRect:
      return "UnlockRect";
    case CallKind::kLockBuffer:
      return "LockBuffer";
    case CallKind::kUnlockBuffer:
      return "UnlockBuffer";
  }
  // Reached only by a value outside the enumerators, such as a bad cast.
  return "?";
}

// How many of the fields a to f Describe prints. Has to match the field list beside each CallKind
// and never exceed 6, the size of the array in Describe. Kinds that fall to the default print
// empty brackets, even when they carry an object, as kSetIndices does.
int ArgCount(CallKind kind) {
  switch (kind) {
    case CallKind::kSetRenderState:
      return 2;
    case CallKind::kSetTextureStageState:
      return 3;
    case CallKind::kSetSamplerState:
      return 3;
    case CallKind::kSetTexture:
      return 1;
    case CallKind::kSetTransform:
      return 1;
    case CallKind::kSetViewport:
      return 4;
    case CallKind::kSetLight:
      return 1;
    case CallKind::kLightEnable:
      return 2;
    case CallKind::kSetFVF:
      return 1;
    case CallKind::kSetStreamSource:
      return 3;
    case CallKind::kDrawPrimitive:
      return 3;
    case CallKind::kDrawIndexedPrimitive:
      return 6;
    // The third value is the depth as raw float bits, so a clear to 1.0 prints 1065353216.
    case CallKind::kClear:
      return 3;
    case CallKind::kCreateTexture:
      return 6;
    case CallKind::kCreateVertexBuffer:
      return 4;
    case CallKind::kCreateIndexBuffer:
      return 4;
    case CallKind::kLockRect:
      return 2;
    case CallKind::kUnlockRect:
      return 1;
    case CallKind::kLockBuffer:
      return 3;
    default:
      return 0;
  }
}

}  // namespace

std::string Describe(const RecordedCall& call) {
  std::string s = KindName(call.kind);
  s += '(';
  // The order has to follow a to f, because ArgCount takes a prefix of this array.
  const uint32_t args[6] = {call.a, call.b, call.c, call.d, call.e, call.f};
  int n = ArgCount(call.kind);
  for (int i = 0; i < n; ++i) {
    if (i > 0) s += ", ";
    // The base vertex may be negative but is stored unsigned: -4 is held as 4294967292, and the
    // int32_t cast brings back -4. Other arguments widen to int64_t first, so a high flag bit
    // prints as 2147483648 and not as a negative number.
    s += std::to_string(call.kind == CallKind::kDrawIndexedPrimitive && i == 1 ? static_cast<int32_t>(args[i])
                                                                               : static_cast<int64_t>(args[i]));
  }
  s += ')';
  return s;
}

void SetRecording(IDirect3DDevice9* device, bool on) {
  if (DeviceBase* d = Base(device)) d->SetRecording(on);
}

std::vector<RecordedCall> RecordedCalls(IDirect3DDevice9* device) {
  if (DeviceBase* d = Base(device)) return d->RecordedCallsCopy();
  return {};
}

void ClearRecordedCalls(IDirect3DDevice9* device) {
  if (DeviceBase* d = Base(device)) d->ClearLog();
}

// Copies the whole log on each call. To count several kinds in a long log, fetch RecordedCalls
// once and count there. A null device gives 0.
size_t CountCalls(IDirect3DDevice9* device, CallKind kind) {
  size_t n = 0;
  for (const RecordedCall& c : RecordedCalls(device))
    if (c.kind == kind) ++n;
  return n;
}

void InjectDeviceLoss(IDirect3DDevice9* device, const std::vector<HRESULT>& answers) {
  if (DeviceBase* d = Base(device)) d->InjectLoss(answers);
}

bool WindowToBackBuffer(IDirect3DDevice9* device, int wx, int wy, int* bx, int* by) {
  if (DeviceBase* d = Base(device)) return d->MapWindowToBackBuffer(wx, wy, bx, by);
  // Without a device the point passes through unchanged, and either output may be null on this
  // path. The false result is the same as for a point in the bars.
  if (bx) *bx = wx;
  if (by) *by = wy;
  return false;
}

DeviceStats GetDeviceStats(IDirect3DDevice9* device) {
  if (DeviceBase* d = Base(device)) return d->stats();
  return {};
}

void ResetDeviceStats(IDirect3DDevice9* device) {
  if (DeviceBase* d = Base(device)) d->ResetStats();
}

// On a null result the width and height may be unwritten, so check the pointer first.
uint32_t* RecordingBackBuffer(IDirect3DDevice9* device, UINT* width, UINT* height) {
  if (DeviceBase* d = Base(device)) return d->CpuBackBuffer(width, height);
  return nullptr;
}

void SetMappedBufferUploads(IDirect3DDevice9* device, bool on) {
  if (DeviceBase* d = Base(device)) d->SetMappedBufferUploads(on);
}

// `user` is passed on as a bare pointer; the caller keeps ownership and has to keep it valid while
// the callbacks are installed.
void SetPresentClock(IDirect3DDevice9* device, PresentClock clock, PresentSleep sleep, void* user) {
  if (DeviceBase* d = Base(device)) d->SetPresentClock(clock, sleep, user);
}

void SetFramePacing(IDirect3DDevice9* device, bool on) {
  if (DeviceBase* d = Base(device)) d->SetFramePacing(on);
}

int LiveResourceCount(IDirect3DDevice9* device) {
  if (DeviceBase* d = Base(device)) return d->LiveResources();
  return 0;
}

}  // namespace qim::d3d9

// A version other than D3D_SDK_VERSION gives null, so callers have to check the result before
// using it.
IDirect3D9* Direct3DCreate9(UINT sdkVersion) {
  if (sdkVersion != D3D_SDK_VERSION) return nullptr;
  // Read again at each call, so a change to the variable affects the next object created, not
  // existing ones.
  const char* backend = std::getenv("QIM_D3D9_BACKEND");
  // The null test has to come first, since strcmp on an unset variable is undefined. The match is
  // exact: "Recording" still selects OpenGL.
  if (backend != nullptr && std::strcmp(backend, "recording") == 0) return qim::d3d9::CreateRecordingDirect3D9();
  return qim::d3d9::CreateGLDirect3D9();
}
