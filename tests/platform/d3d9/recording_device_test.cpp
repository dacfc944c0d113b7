/*
 * Puts a device from CreateRecordingDirect3D9 through Direct3D's rules for textures: formats and
 * pitches, locking, mip levels, reference counts, binding and use from a second thread. Each test
 * starts with a device of its own from SetUp and works with it through dev_. TearDown releases the
 * device before the interface that made it and wants both counts at zero, so a texture left
 * unreleased fails the test there. A test that gives up the device itself must therefore set dev_
 * to null.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <thread>

#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"

namespace {

using qim::d3d9::CallKind;

class RecordingDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    d3d_ = qim::d3d9::CreateRecordingDirect3D9();
    ASSERT_NE(d3d_, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 64;
    pp.BackBufferHeight = 48;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = FALSE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    params_ = pp;
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, nullptr,
                                 D3DCREATE_HARDWARE_VERTEXPROCESSING | D3DCREATE_MULTITHREADED, &pp, &dev_),
              D3D_OK);
  }
  void TearDown() override {
    // Either pointer can be null here: TearDown also runs after a failed assertion in SetUp, and a
    // test may have released the device itself.
    if (dev_) {
      EXPECT_EQ(dev_->Release(), 0u);
    }
    if (d3d_) {
      EXPECT_EQ(d3d_->Release(), 0u);
    }
  }

  IDirect3D9* d3d_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
  D3DPRESENT_PARAMETERS params_{};
};

TEST_F(RecordingDeviceTest, CreatesLocksAndUnlocksTexturesOfEveryUsedFormat) {
  struct Case {
    D3DFORMAT format;
    UINT width, height;
    INT pitch;
  };
  // Pitches are in bytes and rows are packed without padding: 5 texels of 4 bytes give 20. Block
  // formats count 4x4 blocks, rounded up: 10 texels are 3 blocks of 8 bytes in DXT1, 24 in all,
  // and a 1x1 DXT5 level still takes a block of 16.
  const Case cases[] = {
      {D3DFMT_A8R8G8B8, 5, 3, 20}, {D3DFMT_X8R8G8B8, 4, 4, 16}, {D3DFMT_R5G6B5, 3, 2, 6},
      {D3DFMT_X1R5G5B5, 7, 1, 14}, {D3DFMT_A1R5G5B5, 2, 2, 4},  {D3DFMT_A4R4G4B4, 64, 64, 128},
      {D3DFMT_X4R4G4B4, 1, 1, 2},  {D3DFMT_L8, 9, 9, 9},        {D3DFMT_A8L8, 3, 3, 6},
      {D3DFMT_A8, 5, 1, 5},        {D3DFMT_V8U8, 64, 64, 128},  {D3DFMT_DXT1, 10, 10, 24},
      {D3DFMT_DXT3, 4, 4, 16},     {D3DFMT_DXT5, 1, 1, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    IDirect3DTexture9* tex = nullptr;
    ASSERT_EQ(dev_->CreateTexture(c.width, c.height, 1, 0, c.format, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
    D3DSURFACE_DESC desc{};
    ASSERT_EQ(tex->GetLevelDesc(0, &desc), D3D_OK);
    EXPECT_EQ(desc.Width, c.width);
    EXPECT_EQ(desc.Height, c.height);
    EXPECT_EQ(desc.Format, c.format);
    EXPECT_EQ(desc.Pool, D3DPOOL_MANAGED);
    D3DLOCKED_RECT lr{};
    ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK), D3D_OK);
    EXPECT_EQ(lr.Pitch, c.pitch);
    ASSERT_NE(lr.pBits, nullptr);
    std::memset(lr.pBits, 0xAB, static_cast<size_t>(lr.Pitch));  // first row is writable
    // The refused lock must leave the first one in place, as the next UnlockRect has to succeed.
    EXPECT_EQ(tex->LockRect(0, &lr, nullptr, 0), D3DERR_INVALIDCALL) << "a level cannot be locked twice";
    EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
    EXPECT_EQ(tex->UnlockRect(0), D3DERR_INVALIDCALL);
    EXPECT_EQ(tex->Release(), 0u);
  }
}

TEST_F(RecordingDeviceTest, RejectsBadTextureRequests) {
  // Starts as a non-null marker, which is not dereferenced, to show that a failed call writes
  // null.
  IDirect3DTexture9* tex = reinterpret_cast<IDirect3DTexture9*>(1);
  EXPECT_EQ(dev_->CreateTexture(0, 4, 1, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(tex, nullptr);
  EXPECT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_UNKNOWN, D3DPOOL_MANAGED, &tex, nullptr), D3DERR_INVALIDCALL);
  EXPECT_EQ(dev_->CreateTexture(1 << 20, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &tex, nullptr), D3DERR_INVALIDCALL);
  // Direct3D allows render targets in the default pool alone.
  EXPECT_EQ(dev_->CreateTexture(4, 4, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr),
            D3DERR_INVALIDCALL);
}

TEST_F(RecordingDeviceTest, MipChainsAndSubRectangles) {
  IDirect3DTexture9* tex = nullptr;
  // Zero levels asks for the whole chain. Sides halve and stop at 1, so level 3 is 16 >> 3 = 2 by
  // 1.
  ASSERT_EQ(dev_->CreateTexture(16, 4, 0, 0, D3DFMT_A8R8G8B8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  EXPECT_EQ(tex->GetLevelCount(), 5u);  // 16x4, 8x2, 4x1, 2x1, 1x1
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(tex->GetLevelDesc(3, &desc), D3D_OK);
  EXPECT_EQ(desc.Width, 2u);
  EXPECT_EQ(desc.Height, 1u);
  EXPECT_EQ(tex->GetLevelDesc(5, &desc), D3DERR_INVALIDCALL);

  D3DLOCKED_RECT whole{}, part{};
  ASSERT_EQ(tex->LockRect(0, &whole, nullptr, 0), D3D_OK);
  ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
  RECT r{3, 2, 5, 4};
  ASSERT_EQ(tex->LockRect(0, &part, &r, 0), D3D_OK);
  // Row 2 at 64 bytes a row plus column 3 at 4 bytes: 140. whole is unlocked by now, so the check
  // also relies on the level staying at the same address between locks.
  EXPECT_EQ(static_cast<uint8_t*>(part.pBits) - static_cast<uint8_t*>(whole.pBits), 2 * 64 + 3 * 4);
  ASSERT_EQ(tex->UnlockRect(0), D3D_OK);
  RECT outside{0, 0, 17, 1};
  EXPECT_EQ(tex->LockRect(0, &part, &outside, 0), D3DERR_INVALIDCALL);
  RECT empty{2, 2, 2, 3};
  EXPECT_EQ(tex->LockRect(0, &part, &empty, 0), D3DERR_INVALIDCALL);
  // Levels lock independently.
  D3DLOCKED_RECT a{}, b{};
  ASSERT_EQ(tex->LockRect(0, &a, nullptr, 0), D3D_OK);
  ASSERT_EQ(tex->LockRect(1, &b, nullptr, 0), D3D_OK);
  EXPECT_EQ(b.Pitch, 32);
  EXPECT_EQ(tex->UnlockRect(1), D3D_OK);
  EXPECT_EQ(tex->UnlockRect(0), D3D_OK);
  tex->Release();
}

TEST_F(RecordingDeviceTest, SurfaceLevelSharesTheTextureMemoryAndKeepsItAlive) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(8, 8, 2, 0, D3DFMT_X8R8G8B8, D3DPOOL_SYSTEMMEM, &tex, nullptr), D3D_OK);
  IDirect3DSurface9* surf = nullptr;
  ASSERT_EQ(tex->GetSurfaceLevel(1, &surf), D3D_OK);
  D3DSURFACE_DESC desc{};
  ASSERT_EQ(surf->GetDesc(&desc), D3D_OK);
  EXPECT_EQ(desc.Width, 4u);
  EXPECT_EQ(desc.Format, D3DFMT_X8R8G8B8);
  EXPECT_EQ(desc.Pool, D3DPOOL_SYSTEMMEM);
  D3DLOCKED_RECT viaSurface{}, viaTexture{};
  ASSERT_EQ(surf->LockRect(&viaSurface, nullptr, 0), D3D_OK);
  // The level is 4 texels wide, so index 5 is the second texel of the second row.
  static_cast<uint32_t*>(viaSurface.pBits)[5] = 0x12345678u;
  EXPECT_EQ(tex->LockRect(1, &viaTexture, nullptr, 0), D3DERR_INVALIDCALL) << "the surface holds the level's lock";
  ASSERT_EQ(surf->UnlockRect(), D3D_OK);
  EXPECT_EQ(tex->Release(), 1u) << "the surface keeps its texture";
  // Returns a counted reference, which is why container is released before the surface brings the
  // count to zero.
  IDirect3DTexture9* container = surf->GetContainerTexture();
  ASSERT_EQ(container, tex);
  ASSERT_EQ(container->LockRect(1, &viaTexture, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<uint32_t*>(viaTexture.pBits)[5], 0x12345678u);
  container->UnlockRect(1);
  container->Release();
  EXPECT_EQ(surf->Release(), 0u);
  EXPECT_EQ(qim::d3d9::LiveResourceCount(dev_), 0);
}

TEST_F(RecordingDeviceTest, ChildrenKeepTheDeviceAlive) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  dev_->SetTexture(0, tex);
  EXPECT_EQ(dev_->Release(), 1u) << "the texture still holds the device";
  // Keeps TearDown from releasing the device again; from here the texture holds its last
  // reference.
  dev_ = nullptr;
  IDirect3DDevice9* owner = nullptr;
  ASSERT_EQ(tex->GetDevice(&owner), D3D_OK);
  EXPECT_EQ(owner->Release(), 1u);
  EXPECT_EQ(tex->Release(), 0u);  // the device goes with it; ASan checks nothing dangles
}

TEST_F(RecordingDeviceTest, ReleasedTextureIsUnbound) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(4, 4, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  // Binding adds nothing to the count the caller sees, so the single Release of tex below reaches
  // zero and clears the slot. GetTexture does hand out a reference, hence bound->Release().
  ASSERT_EQ(dev_->SetTexture(3, tex), D3D_OK);
  IDirect3DBaseTexture9* bound = nullptr;
  ASSERT_EQ(dev_->GetTexture(3, &bound), D3D_OK);
  EXPECT_EQ(bound, tex);
  bound->Release();
  EXPECT_EQ(tex->Release(), 0u);
  ASSERT_EQ(dev_->GetTexture(3, &bound), D3D_OK);
  EXPECT_EQ(bound, nullptr);
}

TEST_F(RecordingDeviceTest, TextureLockedOnAnotherThreadIsSeenOnThisOne) {
  IDirect3DTexture9* tex = nullptr;
  ASSERT_EQ(dev_->CreateTexture(64, 64, 1, 0, D3DFMT_L8, D3DPOOL_MANAGED, &tex, nullptr), D3D_OK);
  std::thread worker([tex] {
    for (int round = 0; round < 50; ++round) {
      D3DLOCKED_RECT lr{};
      // A failed lock ends the worker early; the last byte then does not hold 49, and the check
      // after the join fails.
      if (tex->LockRect(0, &lr, nullptr, D3DLOCK_NOSYSLOCK) != D3D_OK) return;
      for (int y = 0; y < 64; ++y) std::memset(static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, round, 64);
      tex->UnlockRect(0);
    }
  });
  worker.join();
  D3DLOCKED_RECT lr{};
  ASSERT_EQ(tex->LockRect(0, &lr, nullptr, D3DLOCK_READONLY), D3D_OK);
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[63 * lr.Pitch + 63], 49);
  tex->UnlockRect(0);
  tex->Release();
}

}  // namespace
