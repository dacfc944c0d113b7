/*
 * Loads DDS and JPEG files from memory through the D3DX entry points onto a recording Direct3D 9
 * device, then reads the textures back to check format, size, levels and texels. The fixture makes
 * a fresh device for each test; Load issues the usual texture call, and LevelBytes and Texel lock
 * a level and copy out what was stored. Later tests copy between surfaces and save the back buffer
 * as a JPEG. Tests release what they obtain, since the device's reference count must end at zero.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/d3dx/jpeg_codec.h"
#include "platform/d3dx/pixel_format.h"
#include "platform/fs/utf.h"
#include "tests/fixtures/dds_writer.h"
#include "tests/support/temp_dir.h"

namespace {

using qimtest::DdsKind;

class D3DXTest : public ::testing::Test {
 protected:
  // The block-decode switch does not belong to the device, so a value set by another test could
  // carry over; it is reset here and in TearDown. A failed ASSERT leaves this method early, with
  // dev_ or d3d_ still null.
  void SetUp() override {
    qim::d3dx::SetSoftwareBlockDecode(false);
    d3d_ = qim::d3d9::CreateRecordingDirect3D9();
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 48;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev_), D3D_OK);
  }
  // Runs even when SetUp failed, hence the null checks. A count other than 0 from the device's
  // Release means that something still holds a reference to it.
  void TearDown() override {
    qim::d3dx::SetSoftwareBlockDecode(false);
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    if (d3d_) d3d_->Release();
  }

  // The call the texture cache makes for a file texture.
  HRESULT Load(const std::string& file, UINT w, UINT h, IDirect3DTexture9** tex, D3DXIMAGE_INFO* info) {
    // Asks for four levels, the format of the file, and colour key 0, which turns keying off. w
    // and h are the wanted texture size and may differ from the picture's. info may be null. On
    // success the caller must release the texture.
    return D3DXCreateTextureFromFileInMemoryEx(dev_, file.data(), UINT(file.size()), w, h, 4, 0, D3DFMT_UNKNOWN,
                                               D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, info, nullptr, tex);
  }

  // Copies a whole level, row padding included, so callers must step between rows by the returned
  // pitch and not by the width. The LockRect check is an EXPECT because ASSERT macros need a
  // function that returns void.
  static std::vector<uint8_t> LevelBytes(IDirect3DTexture9* tex, UINT level, D3DSURFACE_DESC* desc, INT* pitch) {
    tex->GetLevelDesc(level, desc);
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(tex->LockRect(level, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    *pitch = lr.Pitch;
    // Block formats keep one line of memory per four texel rows, rounded up: a height of 8 gives 2
    // lines, and a height of 1 still gives 1. Copying Height lines would run past the locked data.
    UINT rows = desc->Height;
    if (desc->Format == D3DFMT_DXT1 || desc->Format == D3DFMT_DXT3 || desc->Format == D3DFMT_DXT5)
      rows = (desc->Height + 3) / 4;
    const uint8_t* p = static_cast<const uint8_t*>(lr.pBits);
    std::vector<uint8_t> out(p, p + size_t(lr.Pitch) * rows);
    tex->UnlockRect(level);
    return out;
  }

  // Works for formats of four bytes per texel; for narrower or block formats the x * 4 offset
  // would land on the wrong data.
  static uint32_t Texel(IDirect3DTexture9* tex, UINT level, UINT x, UINT y) {
    D3DSURFACE_DESC d{};
    INT pitch = 0;
    const auto bytes = LevelBytes(tex, level, &d, &pitch);
    uint32_t v = 0;
    std::memcpy(&v, bytes.data() + size_t(y) * pitch + x * 4, 4);
    return v;
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
};

// Neighbouring texels differ, so a shifted row or swapped channel shows. Alpha may pass 255 and
// wraps in the top byte: x 12, y 6 gives 510, stored as 254. The other channels are not masked, so
// the picture must stay small: red peaks at 12 * 20 = 240 for a width of 13, while x 13 would give
// 260 and spill into alpha.
std::vector<uint32_t> Pattern(uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      px[y * w + x] = (x * 37 + y * 11) << 24 | (x * 20) << 16 | (y * 40) << 8 | ((x + y) * 9);
  return px;
}

TEST_F(D3DXTest, UncompressedDdsKeepsItsFormatAndTexels) {
  const struct {
    DdsKind kind;
    D3DFORMAT format;
    uint32_t bpp;
  } cases[] = {
      {DdsKind::kA8R8G8B8, D3DFMT_A8R8G8B8, 4}, {DdsKind::kX8R8G8B8, D3DFMT_X8R8G8B8, 4},
      {DdsKind::kR5G6B5, D3DFMT_R5G6B5, 2},     {DdsKind::kX1R5G5B5, D3DFMT_X1R5G5B5, 2},
      {DdsKind::kA1R5G5B5, D3DFMT_A1R5G5B5, 2}, {DdsKind::kA4R4G4B4, D3DFMT_A4R4G4B4, 2},
      {DdsKind::kX4R4G4B4, D3DFMT_X4R4G4B4, 2}, {DdsKind::kL8, D3DFMT_L8, 1},
      {DdsKind::kA8L8, D3DFMT_A8L8, 2},         {DdsKind::kA8, D3DFMT_A8, 1},
  };
  for (const auto& c : cases) {
    // A non-power-of-two picture with all four levels in the file.
    const uint32_t w = 13, h = 7;
    std::string data;
    for (uint32_t i = 0; i < 4; ++i) {
      // Sides halve and round down but stop at 1: 13 x 7, 6 x 3, 3 x 1, 1 x 1. Without the max, 7
      // >> 3 would give a height of 0.
      const uint32_t lw = std::max(1u, w >> i), lh = std::max(1u, h >> i);
      data += qimtest::PackPixels(c.kind, lw, lh, Pattern(lw, lh));
    }
    const std::string file = qimtest::SerializeDds(qimtest::MakeDdsHeader(c.kind, w, h, 4), data);
    IDirect3DTexture9* tex = nullptr;
    D3DXIMAGE_INFO info{};
    ASSERT_EQ(Load(file, w, h, &tex, &info), D3D_OK) << int(c.kind);
    ASSERT_NE(tex, nullptr);
    EXPECT_EQ(info.Width, w);
    EXPECT_EQ(info.Height, h);
    EXPECT_EQ(info.Format, c.format);
    EXPECT_EQ(info.ImageFileFormat, D3DXIFF_DDS);
    EXPECT_EQ(tex->GetLevelCount(), 4u);
    // The file packs rows and levels without gaps, while locked rows sit a pitch apart, so the two
    // sides are tracked separately. offset runs on from level to level and must not be reset.
    size_t offset = 0;
    for (UINT i = 0; i < 4; ++i) {
      D3DSURFACE_DESC d{};
      INT pitch = 0;
      const auto bytes = LevelBytes(tex, i, &d, &pitch);
      EXPECT_EQ(d.Format, c.format);
      EXPECT_EQ(d.Width, std::max(1u, w >> i));
      EXPECT_EQ(d.Height, std::max(1u, h >> i));
      for (UINT y = 0; y < d.Height; ++y) {
        ASSERT_EQ(std::memcmp(bytes.data() + size_t(y) * pitch, data.data() + offset, d.Width * c.bpp), 0)
            << int(c.kind) << " level " << i << " row " << y;
        offset += d.Width * c.bpp;
      }
    }
    tex->Release();
  }
}

TEST_F(D3DXTest, TwentyFourBitAndBgrDdsAreConvertedToDeviceFormats) {
  const std::vector<uint32_t> px = {0xFF102030u, 0x80405060u, 0x00708090u, 0xFFA0B0C0u};
  const struct {
    DdsKind kind;
    D3DFORMAT format;
    // R8G8B8 has no alpha in the file, so its texels must read as opaque: 0x80405060 becomes
    // 0xFF405060. A8B8G8R8 keeps its alpha, and its red and blue change places.
    uint32_t alphaOr;
  } cases[] = {{DdsKind::kR8G8B8, D3DFMT_X8R8G8B8, 0xFF000000u}, {DdsKind::kA8B8G8R8, D3DFMT_A8R8G8B8, 0}};
  for (const auto& c : cases) {
    const std::string file =
        qimtest::SerializeDds(qimtest::MakeDdsHeader(c.kind, 2, 2, 1), qimtest::PackPixels(c.kind, 2, 2, px));
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(Load(file, 2, 2, &tex, nullptr), D3D_OK);
    D3DSURFACE_DESC d{};
    tex->GetLevelDesc(0, &d);
    EXPECT_EQ(d.Format, c.format);
    EXPECT_EQ(Texel(tex, 0, 1, 0), px[1] | c.alphaOr);
    EXPECT_EQ(Texel(tex, 0, 0, 1), px[2] | c.alphaOr);
    tex->Release();
  }
}

TEST_F(D3DXTest, CompressedDdsIsUploadedAsStoredWithItsLevels) {
  for (DdsKind kind : {DdsKind::kDxt1, DdsKind::kDxt3, DdsKind::kDxt5}) {
    // 8 x 8 with levels 8, 4, 2, 1: 4 + 1 + 1 + 1 blocks of distinct bytes.
    std::string data;
    // The 4, 2 and 1 texel levels each take a whole block, hence three times the 4 x 4 size: 32 +
    // 24 = 56 bytes for DXT1, 64 + 48 = 112 for the others. Steps of 7 repeat no byte value within
    // 256 bytes, so a misplaced block cannot match by chance.
    for (uint32_t i = 0; i < qimtest::DdsLevelBytes(kind, 8, 8) + 3 * qimtest::DdsLevelBytes(kind, 4, 4); ++i)
      data.push_back(char(i * 7 + 1));
    const std::string file = qimtest::SerializeDds(qimtest::MakeDdsHeader(kind, 8, 8, 4), data);
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(Load(file, 8, 8, &tex, nullptr), D3D_OK);
    EXPECT_EQ(tex->GetLevelCount(), 4u);
    D3DSURFACE_DESC d{};
    INT pitch = 0;
    const auto level0 = LevelBytes(tex, 0, &d, &pitch);
    EXPECT_EQ(uint32_t(d.Format), kind == DdsKind::kDxt1   ? 0x31545844u
                                  : kind == DdsKind::kDxt3 ? 0x33545844u
                                                           : 0x35545844u);
    // An 8 x 8 level is two lines of two blocks, so half its bytes make one line: 16 for DXT1, 32
    // otherwise. The second line is found by pitch, which may be larger.
    const uint32_t rowBytes = qimtest::DdsLevelBytes(kind, 8, 8) / 2;
    EXPECT_EQ(std::memcmp(level0.data(), data.data(), rowBytes), 0);
    EXPECT_EQ(std::memcmp(level0.data() + pitch, data.data() + rowBytes, rowBytes), 0);
    const auto level3 = LevelBytes(tex, 3, &d, &pitch);
    const size_t last = data.size() - qimtest::DdsLevelBytes(kind, 1, 1);
    EXPECT_EQ(std::memcmp(level3.data(), data.data() + last, qimtest::DdsLevelBytes(kind, 1, 1)), 0);
    tex->Release();
  }
}

TEST_F(D3DXTest, CompressedDdsDecodedOnTheCpuGivesTheRightTexels) {
  qim::d3dx::SetSoftwareBlockDecode(true);
  // A 6 x 4 DXT1 picture (two blocks): red/blue four-colour block, then a three-colour block.
  const std::string data =
      qimtest::Dxt1Block(0xF800, 0x001F, 0xE4E4E4E4) + qimtest::Dxt1Block(0x001F, 0xF800, 0xFFFFFF00);
  // The picture is 6 wide, so the second block supplies just its first two columns. Its lowest
  // index byte, 0x00, is row 0 and selects blue; the 0xFF bytes give index 3 for rows 1 to 3.
  const std::string file = qimtest::SerializeDds(qimtest::MakeDdsHeader(DdsKind::kDxt1, 6, 4, 1), data);
  IDirect3DTexture9* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(file, 6, 4, &tex, &info), D3D_OK);
  // info still names the file's format, while the texture holds decoded 32-bit texels, which is
  // what lets Texel read it.
  EXPECT_EQ(info.Format, D3DFMT_DXT1);
  D3DSURFACE_DESC d{};
  tex->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, D3DFMT_A8R8G8B8);
  EXPECT_EQ(d.Width, 6u);
  EXPECT_EQ(tex->GetLevelCount(), 3u);  // 6 x 4 has a chain of 3
  EXPECT_EQ(Texel(tex, 0, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Texel(tex, 0, 1, 0), 0xFF0000FFu);
  EXPECT_EQ(Texel(tex, 0, 2, 0), 0xFFAA0055u);
  EXPECT_EQ(Texel(tex, 0, 3, 3), 0xFF5500AAu);
  EXPECT_EQ(Texel(tex, 0, 4, 0), 0xFF0000FFu);  // second block, index 0
  EXPECT_EQ(Texel(tex, 0, 5, 2), 0x00000000u);  // index 3: transparent black
  tex->Release();
}

TEST_F(D3DXTest, MissingLevelsAreBuiltWithABoxFilter) {
  // One level in the file, four wanted: level 1 averages 2 x 2 texels.
  std::vector<uint32_t> px(8 * 8, 0xFF000000u);
  px[0] = px[1] = px[8] = 0xFF0000FFu;  // three blue texels in the top-left 2 x 2
  const std::string file = qimtest::SerializeDds(qimtest::MakeDdsHeader(DdsKind::kA8R8G8B8, 8, 8, 1),
                                                 qimtest::PackPixels(DdsKind::kA8R8G8B8, 8, 8, px));
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(Load(file, 8, 8, &tex, nullptr), D3D_OK);
  ASSERT_EQ(tex->GetLevelCount(), 4u);
  // Three blue texels and one black, with 2 added for rounding: (3 * 255 + 2) / 4 = 191.
  EXPECT_EQ(Texel(tex, 1, 0, 0), 0xFF0000BFu);
  EXPECT_EQ(Texel(tex, 1, 1, 0), 0xFF000000u);
  EXPECT_EQ(Texel(tex, 2, 0, 0), 0xFF000030u);  // (191 + 2) / 4 = 48
  EXPECT_EQ(Texel(tex, 3, 0, 0), 0xFF00000Cu);  // (48 + 2) / 4 = 12
  tex->Release();
  // The same for a compressed file: generated levels keep the format.
  std::string blocks;
  for (int i = 0; i < 4; ++i) blocks += qimtest::Dxt1Block(0xF800, 0xF800, 0);
  const std::string red = qimtest::SerializeDds(qimtest::MakeDdsHeader(DdsKind::kDxt1, 8, 8, 1), blocks);
  ASSERT_EQ(Load(red, 8, 8, &tex, nullptr), D3D_OK);
  ASSERT_EQ(tex->GetLevelCount(), 4u);
  D3DSURFACE_DESC d{};
  INT pitch = 0;
  // Level 2 is 2 x 2 yet stored as a full 8-byte block, so DecodeBlock can read it. The real
  // texels are the top-left 2 x 2 of the sixteen.
  const auto level2 = LevelBytes(tex, 2, &d, &pitch);
  EXPECT_EQ(d.Format, D3DFMT_DXT1);
  uint32_t decoded[16];
  qim::d3dx::DecodeBlock(qim::d3dx::PixelFormat::kDxt1, level2.data(), decoded);
  EXPECT_EQ(decoded[0], 0xFFFF0000u);
  tex->Release();
}

TEST_F(D3DXTest, ColourKeyMakesMatchingTexelsTransparentBlack) {
  const std::vector<uint32_t> px = {0xFF00FF00u, 0xFFFF00FFu, 0x80FF00FFu, 0xFF000000u};
  const std::string file = qimtest::SerializeDds(qimtest::MakeDdsHeader(DdsKind::kA8R8G8B8, 2, 2, 1),
                                                 qimtest::PackPixels(DdsKind::kA8R8G8B8, 2, 2, px));
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev_, file.data(), UINT(file.size()), 2, 2, 1, 0, D3DFMT_UNKNOWN,
                                                D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0xFFFF00FFu, nullptr,
                                                nullptr, &tex),
            D3D_OK);
  EXPECT_EQ(Texel(tex, 0, 0, 0), 0xFF00FF00u);
  EXPECT_EQ(Texel(tex, 0, 1, 0), 0x00000000u);
  EXPECT_EQ(Texel(tex, 0, 0, 1), 0x80FF00FFu);  // only the exact value, alpha included
  tex->Release();
}

TEST_F(D3DXTest, BadDdsFailsCleanlyWithNoTexture) {
  const std::string good = qimtest::SerializeDds(qimtest::MakeDdsHeader(DdsKind::kDxt5, 16, 16, 1),
                                                 std::string(qimtest::DdsLevelBytes(DdsKind::kDxt5, 16, 16), 'x'));
  // This header claims 4096 x 4096, which needs 1024 * 1024 blocks of 16 bytes, while just 256
  // bytes follow it.
  auto lying = qimtest::MakeDdsHeader(DdsKind::kDxt5, 16, 16, 1);
  lying.width = 4096;
  lying.height = 4096;
  // The header ends at byte 128. The cuts fall inside it three times, then right after it with no
  // pixel data, then one byte short of the full 384.
  const std::string cases[] = {good.substr(0, 4),
                               good.substr(0, 19),
                               good.substr(0, 127),
                               good.substr(0, 128),
                               good.substr(0, good.size() - 1),
                               qimtest::SerializeDds(lying, good.substr(128))};
  for (const auto& c : cases) {
    // A std::string has a readable terminator after its last character, which could hide a
    // one-byte overrun; the vector's contents end with the input.
    std::vector<char> exact(c.begin(), c.end());
    // The non-null start value is never dereferenced; it proves that the loader itself clears the
    // pointer on failure. In the same way, the 77 below must survive, as info is left alone when
    // loading fails.
    IDirect3DTexture9* tex = reinterpret_cast<IDirect3DTexture9*>(this);
    D3DXIMAGE_INFO info{};
    info.Width = 77;
    EXPECT_EQ(D3DXCreateTextureFromFileInMemoryEx(dev_, exact.data(), UINT(exact.size()), 16, 16, 4, 0, D3DFMT_UNKNOWN,
                                                  D3DPOOL_MANAGED, D3DX_DEFAULT, D3DX_DEFAULT, 0, &info, nullptr, &tex),
              D3DXERR_INVALIDDATA)
        << c.size();
    EXPECT_EQ(tex, nullptr);
    EXPECT_EQ(info.Width, 77u);
  }
  EXPECT_EQ(qim::d3d9::LiveResourceCount(dev_), 0);
}

// Red on the left, blue on the right, with green added in the lower half, so a flip along either
// axis changes the corners.
std::string MakeJpeg(uint32_t w, uint32_t h) {
  std::vector<uint32_t> px(size_t(w) * h);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      px[y * w + x] = 0xFF000000u | (x < w / 2 ? 0xE00000u : 0x0000E0u) | (y < h / 2 ? 0 : 0x00E000u);
  std::vector<uint8_t> out;
  EXPECT_TRUE(qim::d3dx::EncodeJpeg(reinterpret_cast<const uint8_t*>(px.data()), w, h, size_t(w) * 4, 95, out));
  return std::string(out.begin(), out.end());
}

TEST_F(D3DXTest, JpegIsScaledToTheRequestedSizeAndReportsItsOwnSize) {
  const std::string file = MakeJpeg(640, 480);
  IDirect3DTexture9* tex = nullptr;
  D3DXIMAGE_INFO info{};
  ASSERT_EQ(Load(file, 512, 512, &tex, &info), D3D_OK);
  EXPECT_EQ(info.Width, 640u);
  EXPECT_EQ(info.Height, 480u);
  EXPECT_EQ(info.ImageFileFormat, D3DXIFF_JPG);
  EXPECT_EQ(tex->GetLevelCount(), 4u);
  D3DSURFACE_DESC d{};
  tex->GetLevelDesc(0, &d);
  EXPECT_EQ(d.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(d.Width, 512u);
  EXPECT_EQ(d.Height, 512u);
  // Quadrants keep their place: red top left, blue top right, green mixed in at the bottom.
  const uint32_t tl = Texel(tex, 0, 10, 10), tr = Texel(tex, 0, 500, 10), bl = Texel(tex, 0, 10, 500);
  EXPECT_GT(tl >> 16 & 0xFF, 200u);
  EXPECT_LT(tl & 0xFF, 40u);
  EXPECT_GT(tr & 0xFF, 200u);
  EXPECT_GT(bl >> 8 & 0xFF, 200u);
  EXPECT_LT(tl >> 8 & 0xFF, 40u);
  EXPECT_EQ(Texel(tex, 3, 0, 0) >> 24, 0xFFu);
  tex->Release();
}

TEST_F(D3DXTest, NotAPictureIsInvalidData) {
  const std::string cases[] = {"x", "BM not a bitmap we read", std::string(64, '\xFF')};
  for (const auto& c : cases) {
    IDirect3DTexture9* tex = nullptr;
    EXPECT_EQ(Load(c, 512, 512, &tex, nullptr), D3DXERR_INVALIDDATA);
    EXPECT_EQ(tex, nullptr);
  }
  IDirect3DTexture9* tex = nullptr;
  // An empty buffer counts as a bad argument and not as bad data, so the error differs from the
  // cases above.
  EXPECT_EQ(Load("", 512, 512, &tex, nullptr), D3DERR_INVALIDCALL);
}

TEST_F(D3DXTest, LoadSurfaceFromSurfaceCopiesTheBackBufferTopRowFirst) {
  UINT bw = 0, bh = 0;
  uint32_t* back = qim::d3d9::RecordingBackBuffer(dev_, &bw, &bh);
  ASSERT_NE(back, nullptr);
  for (UINT i = 0; i < bw * bh; ++i) back[i] = 0xFF202020u;
  back[0] = 0xFFFF0000u;            // top-left red
  back[bw * bh - 1] = 0xFF00FF00u;  // bottom-right green
  IDirect3DSurface9* rt = nullptr;
  ASSERT_EQ(dev_->GetRenderTarget(0, &rt), D3D_OK);
  IDirect3DTexture9* shot = nullptr;
  ASSERT_EQ(dev_->CreateTexture(bw, bh, 1, D3DUSAGE_DYNAMIC, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &shot, nullptr),
            D3D_OK);
  IDirect3DSurface9* surf = nullptr;
  ASSERT_EQ(shot->GetSurfaceLevel(0, &surf), D3D_OK);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(surf, nullptr, nullptr, rt, nullptr, nullptr, D3DX_DEFAULT, 0), D3D_OK);
  EXPECT_EQ(Texel(shot, 0, 0, 0), 0xFFFF0000u);
  EXPECT_EQ(Texel(shot, 0, bw - 1, bh - 1), 0xFF00FF00u);
  EXPECT_EQ(Texel(shot, 0, 5, 5), 0xFF202020u);

  // Scaled into a smaller picture, and into a rectangle of it.
  IDirect3DTexture9* small = nullptr;
  ASSERT_EQ(dev_->CreateTexture(16, 12, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &small, nullptr), D3D_OK);
  IDirect3DSurface9* smallSurf = nullptr;
  small->GetSurfaceLevel(0, &smallSurf);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(smallSurf, nullptr, nullptr, rt, nullptr, nullptr, D3DX_DEFAULT, 0), D3D_OK);
  EXPECT_EQ(Texel(small, 0, 8, 6), 0xFF202020u);
  const uint32_t corner = Texel(small, 0, 0, 0);
  EXPECT_GT(corner >> 16 & 0xFF, 0x20u);  // the red texel still shows in the corner
  const RECT srcRect{0, 0, 2, 2}, dstRect{4, 4, 8, 8};
  // Point sampling from 2 x 2 to 4 x 4 turns each source pixel into a 2 x 2 group: (4,4) and (5,5)
  // take the red (0,0), (7,7) the grey (1,1). (3,3) lies outside dstRect and keeps the grey of the
  // earlier copy.
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(smallSurf, nullptr, &dstRect, rt, nullptr, &srcRect, D3DX_FILTER_POINT, 0),
            D3D_OK);
  EXPECT_EQ(Texel(small, 0, 4, 4), 0xFFFF0000u);
  EXPECT_EQ(Texel(small, 0, 5, 5), 0xFFFF0000u);
  EXPECT_EQ(Texel(small, 0, 7, 7), 0xFF202020u);
  EXPECT_EQ(Texel(small, 0, 3, 3), 0xFF202020u);
  // The back buffer is 64 wide, so a right edge of 100 is out of range; the call fails and does
  // not clip the rectangle.
  const RECT outside{0, 0, 100, 2};
  EXPECT_EQ(D3DXLoadSurfaceFromSurface(smallSurf, nullptr, nullptr, rt, nullptr, &outside, D3DX_DEFAULT, 0),
            D3DERR_INVALIDCALL);

  smallSurf->Release();
  small->Release();
  surf->Release();
  shot->Release();
  rt->Release();
}

TEST_F(D3DXTest, LoadSurfaceFromSurfaceWithinOneSurfaceAndAcrossFormats) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3D_OK);
  // Each texel holds its own index, 0 to 15, so a copied value tells where it came from. The pitch
  // is in bytes, hence the division by 4.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x)
      static_cast<uint32_t*>(lr.pBits)[y * (lr.Pitch / 4) + x] = 0xFF000000u | uint32_t(y * 4 + x);
  tex->UnlockRect(0);
  IDirect3DSurface9* s = nullptr;
  tex->GetSurfaceLevel(0, &s);
  const RECT from{0, 0, 2, 2}, to{2, 2, 4, 4};
  // One surface is both source and destination, with rectangles that do not overlap. Texel (1,1),
  // value 5, lands on (3,3) and replaces 15.
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(s, nullptr, &to, s, nullptr, &from, D3DX_DEFAULT, 0), D3D_OK);
  EXPECT_EQ(Texel(tex, 0, 2, 2), 0xFF000000u);
  EXPECT_EQ(Texel(tex, 0, 3, 3), 0xFF000005u);
  EXPECT_EQ(Texel(tex, 0, 1, 1), 0xFF000005u);  // the source part is unchanged

  // Into a 16-bit texture: channels are narrowed with rounding.
  IDirect3DTexture9* t16 = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_R5G6B5, D3DPOOL_MANAGED, &t16, nullptr), D3D_OK);
  IDirect3DSurface9* s16 = nullptr;
  t16->GetSurfaceLevel(0, &s16);
  ASSERT_EQ(D3DXLoadSurfaceFromSurface(s16, nullptr, nullptr, s, nullptr, nullptr, D3DX_FILTER_NONE, 0), D3D_OK);
  ASSERT_EQ(t16->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<const uint16_t*>(lr.pBits)[3], 0x0000u);  // blue 3 of 255 rounds to 0 of 31
  // Relies on the copy above: 5 * 31 / 255 = 0.61 rounds to 1, while cutting would give 0 and the
  // former 15 would give 2.
  EXPECT_EQ(static_cast<const uint16_t*>(lr.pBits)[(lr.Pitch / 2) * 3 + 3], 0x0001u);  // blue 5 rounds to 1
  t16->UnlockRect(0);
  s16->Release();
  t16->Release();
  s->Release();
  tex->Release();
}

TEST_F(D3DXTest, ScreenshotSavedAsJpegDecodesWithRedTopLeft) {
  UINT bw = 0, bh = 0;
  uint32_t* back = qim::d3d9::RecordingBackBuffer(dev_, &bw, &bh);
  // The red square is 16 wide, a multiple of JPEG's 8 x 8 blocks, so its edges do not cut through
  // a block and its inside stays close to pure red.
  for (UINT y = 0; y < bh; ++y)
    for (UINT x = 0; x < bw; ++x) back[y * bw + x] = (x < 16 && y < 16) ? 0xFFFF0000u : 0xFF000000u;
  IDirect3DSurface9* rt = nullptr;
  ASSERT_EQ(dev_->GetRenderTarget(0, &rt), D3D_OK);
  qimtest::TempDir dir;
  const std::string path = dir.path() + "/Date(5_3_7)Time(9_4_3).jpg";
  const std::u16string wide = qim::Utf8ToUtf16(path);
  ASSERT_EQ(D3DXSaveSurfaceToFileW(wide.c_str(), D3DXIFF_JPG, rt, nullptr, nullptr), D3D_OK);
  // Saving again replaces the file.
  ASSERT_EQ(D3DXSaveSurfaceToFileW(wide.c_str(), D3DXIFF_JPG, rt, nullptr, nullptr), D3D_OK);
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  qim::d3dx::JpegPicture pic;
  ASSERT_TRUE(qim::d3dx::DecodeJpeg(bytes.data(), bytes.size(), 0, 0, pic));
  EXPECT_EQ(pic.width, bw);
  EXPECT_EQ(pic.height, bh);
  const uint32_t tl = pic.pixels[2 * bw + 2], br = pic.pixels[(bh - 3) * bw + bw - 3];
  EXPECT_GT(tl >> 16 & 0xFF, 200u);
  EXPECT_LT(tl >> 8 & 0xFF, 50u);
  EXPECT_LT(br >> 16 & 0xFF, 50u);
  // Only the photo is left in the folder (no temporary file).
  size_t files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);
  // A folder that does not exist fails without a crash; other formats are not written.
  const std::u16string bad = qim::Utf8ToUtf16(dir.path() + "/missing/x.jpg");
  EXPECT_NE(D3DXSaveSurfaceToFileW(bad.c_str(), D3DXIFF_JPG, rt, nullptr, nullptr), D3D_OK);
  // This path was written successfully above, so the failure comes from the format and not from
  // the folder.
  EXPECT_NE(D3DXSaveSurfaceToFileW(wide.c_str(), D3DXIFF_BMP, rt, nullptr, nullptr), D3D_OK);
  rt->Release();
}

}  // namespace
