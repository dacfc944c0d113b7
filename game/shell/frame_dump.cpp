/*
 * Saves the current render target as an image file. DumpBackBuffer locks the surface and passes
 * its pixels to WritePicture, which packs them into RGB rows, builds the whole file in memory as
 * PNG or PPM and writes it in one call. The surface stays locked until that write has returned.
 */
#include "game/shell/frame_dump.h"

#include <zlib.h>

#include <cstdio>
#include <vector>

#include "engine/foundation/log.h"
#include "engine/render/device.h"
#include "platform/fs/path.h"

namespace {

// Most significant byte first, as PNG wants: 800 goes out as 00 00 03 20.
void PutBe32(std::vector<uint8_t>& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  PutBe32(out, static_cast<uint32_t>(data.size()));
  // Marked after the length field, because a chunk's CRC covers its type and data but not its
  // length.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  PutBe32(out, static_cast<uint32_t>(crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start))));
}

}  // namespace

bool WritePicture(const std::string& path, const uint8_t* bgra, int32_t width, int32_t height, int32_t pitch) {
  if (width <= 0 || height <= 0) return false;
  // The match is case-sensitive: "a.PNG" gets a PPM.
  const bool png = path.size() >= 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  std::vector<uint8_t> out;
  std::vector<uint8_t> rows;
  rows.reserve(static_cast<size_t>(height) * (static_cast<size_t>(width) * 3 + 1));
  for (int32_t y = 0; y < height; ++y) {
    // PNG needs this filter byte before each row; in a PPM it would shift the pixels.
    if (png) rows.push_back(0);  // no filter
    // Rows are found by pitch, which may exceed width * 4; the product is widened before it can
    // overflow.
    const uint8_t* src = bgra + static_cast<ptrdiff_t>(y) * pitch;
    for (int32_t x = 0; x < width; ++x) {
      rows.push_back(src[x * 4 + 2]);
      rows.push_back(src[x * 4 + 1]);
      rows.push_back(src[x * 4]);
    }
  }
  if (png) {
    static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.assign(kSignature, kSignature + 8);
    std::vector<uint8_t> header;
    PutBe32(header, static_cast<uint32_t>(width));
    PutBe32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    PutChunk(out, "IHDR", header);
    // The worst-case size goes in; compress2 replaces it with the real one, to which the buffer is
    // then cut.
    uLongf packed = compressBound(static_cast<uLong>(rows.size()));
    std::vector<uint8_t> data(packed);
    if (compress2(data.data(), &packed, rows.data(), static_cast<uLong>(rows.size()), 6) != Z_OK) return false;
    data.resize(packed);
    PutChunk(out, "IDAT", data);
    PutChunk(out, "IEND", {});
  } else {
    char head[64];
    const int n = std::snprintf(head, sizeof head, "P6\n%d %d\n255\n", width, height);
    out.assign(head, head + n);
    out.insert(out.end(), rows.begin(), rows.end());
  }
  return qim::fs::AtomicWriteFile(path, out.data(), out.size());
}

bool DumpBackBuffer(const std::string& path) {
  IDirect3DDevice9* dev = RZ::GetRenderDevice();
  IDirect3DSurface9* bb = nullptr;
  if (dev == nullptr || FAILED(dev->GetRenderTarget(0, &bb)) || bb == nullptr) return false;
  D3DSURFACE_DESC desc{};
  bb->GetDesc(&desc);
  bool ok = false;
  D3DLOCKED_RECT lr{};
  if (SUCCEEDED(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY))) {
    ok = WritePicture(path, static_cast<const uint8_t*>(lr.pBits), static_cast<int32_t>(desc.Width),
                      static_cast<int32_t>(desc.Height), lr.Pitch);
    bb->UnlockRect();
  }
  // GetRenderTarget added a reference, so it is given back whether or not the lock succeeded.
  bb->Release();
  if (!ok) QIM_LOG("shell", "frame dump %s failed", path.c_str());
  return ok;
}
