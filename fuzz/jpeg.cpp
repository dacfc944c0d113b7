// JPEG pictures (file textures and the player's own pictures): the decoder at full and scaled
// sizes, and texture creation from the file on the recording device.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/d3dx/jpeg_codec.h"

namespace {

IDirect3DDevice9* Device() {
  static IDirect3DDevice9* device = qim::d3d9::CreateRecordingDevice(64, 64, false);
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes(data, data + size);
  qim::d3dx::JpegPicture picture;
  qim::d3dx::DecodeJpeg(bytes.data(), bytes.size(), 0, 0, picture);
  qim::d3dx::DecodeJpeg(bytes.data(), bytes.size(), 64, 64, picture);
  if (size == 0) return 0;
  IDirect3DDevice9* dev = Device();
  if (!dev) return 0;
  IDirect3DTexture9* tex = nullptr;
  if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(dev, bytes.data(), UINT(bytes.size()), 128, 128, 4, 0,
                                                    D3DFMT_UNKNOWN, D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0,
                                                    nullptr, nullptr, &tex)) &&
      tex)
    tex->Release();
  return 0;
}
