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
  static IDirect3DDevice9* device = qim::d3d9::CreateRecordingDevice(16, 16, false);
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
