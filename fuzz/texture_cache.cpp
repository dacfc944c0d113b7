// The texture cache's own reading of picture files and height maps (the DDS size words, the
// square side of a height map), over a recording device: any bytes give a record, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/render/frame_bracket.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"

namespace {

IDirect3DDevice9* Device() {
  static IDirect3DDevice9* device = [] {
    IDirect3D9* d3d = qim::d3d9::CreateRecordingDirect3D9();
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 16;
    pp.BackBufferHeight = 16;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    IDirect3DDevice9* dev = nullptr;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
    qim::d3d9::SetRecording(dev, false);
    return dev;
  }();
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RZ::SetDrawDevice(Device());
  RZ::CTextureRecord* picture = RZ::LoadTextureFromMemory(data, size);
  if (picture != nullptr && !picture->IsReady()) std::abort();
  RZ::ReleaseTexture(picture);
  // Height maps beyond a 1024 x 1024 side are not worth the time here.
  RZ::CTextureRecord* bump = RZ::CreateBumpTextureFromMemory(data, size < (1u << 20) ? size : (1u << 20));
  RZ::ReleaseTexture(bump);
  RZ::ReleaseAllTextures();
  if (RZ::TextureRecordCount() != 0) std::abort();
  return 0;
}
