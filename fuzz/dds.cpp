// DDS texture files: the header and level checks, the block decoders and the whole texture
// creation path on the recording device (stored upload, CPU decode and resampling).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/d3dx/dds_reader.h"
#include "platform/d3dx/pixel_format.h"

namespace {

IDirect3DDevice9* Device() {
  static IDirect3DDevice9* device = qim::d3d9::CreateRecordingDevice(64, 64, false);
  return device;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so reads past the input show up under AddressSanitizer.
  std::vector<uint8_t> bytes(data, data + size);
  qim::d3dx::DdsImage image;
  if (qim::d3dx::ParseDds(bytes.data(), bytes.size(), image) == qim::d3dx::DdsError::kNone) {
    for (const auto& level : image.levels) {
      std::vector<uint32_t> argb(size_t(level.width) * level.height);
      qim::d3dx::LevelToArgb(image.format, bytes.data() + level.offset, level.pitch, level.width, level.height,
                             argb.data());
    }
  }
  if (size == 0) return 0;
  IDirect3DDevice9* dev = Device();
  if (!dev) return 0;
  const UINT sizes[][2] = {
      {D3DX_DEFAULT, D3DX_DEFAULT}, {image.width ? image.width : 16, image.height ? image.height : 16}, {16, 8}};
  for (int pass = 0; pass < 3; ++pass) {
    qim::d3dx::SetSoftwareBlockDecode(pass == 1);
    IDirect3DTexture9* tex = nullptr;
    D3DXIMAGE_INFO info{};
    if (SUCCEEDED(D3DXCreateTextureFromFileInMemoryEx(dev, bytes.data(), UINT(bytes.size()), sizes[pass][0],
                                                      sizes[pass][1], 4, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED,
                                                      D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &tex)) &&
        tex)
      tex->Release();
  }
  qim::d3dx::SetSoftwareBlockDecode(false);
  return 0;
}
