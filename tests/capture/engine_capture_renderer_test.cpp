/*
 * Runs against a recording Direct3D 9 device and checks that bytes written through the capture
 * renderer's lock are the ones the engine's own texture lock reads back, and that locking a null
 * texture fails.
 */
#include "capture/engine_capture_renderer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/render/frame_bracket.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"

namespace {

TEST(EngineCaptureRenderer, CameraPictureWritesThroughTheLockReachTheTexture) {
  IDirect3D9* d3d = qim::d3d9::CreateRecordingDirect3D9();
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 64;
  pp.BackBufferHeight = 64;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  IDirect3DDevice9* dev = nullptr;
  ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
  RZ::SetDrawDevice(dev);
  RZ::ICaptureRenderer* renderer = RZ::GetEngineCaptureRenderer();

  RZ::CTextureRecord* picture = renderer->CreateTexture("WebCam", RZ::kCapturePictureFormat, 6, 3);
  ASSERT_NE(picture, nullptr);
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  ASSERT_TRUE(renderer->LockTexture(picture, bits, pitch));
  ASSERT_NE(bits, nullptr);
  // Rows are tightly packed: 6 pixels of 4 bytes give 24.
  EXPECT_EQ(pitch, 24);
  // Fills the first pixel of the last row, bytes 48 to 51.
  std::memset(bits + 2 * pitch, 0xAB, 4);
  renderer->UnlockTexture(picture);
  D3DLOCKED_RECT lr{};
  ASSERT_TRUE(RZ::LockTexture(picture, &lr));
  // Reads that pixel's last byte, with the row offset taken from this lock's own pitch.
  EXPECT_EQ(static_cast<uint8_t*>(lr.pBits)[2 * lr.Pitch + 3], 0xAB);
  RZ::UnlockTexture(picture);

  // Nothing to lock: no memory handed out.
  bits = nullptr;
  pitch = 0;
  EXPECT_FALSE(renderer->LockTexture(nullptr, bits, pitch));
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(pitch, 0);

  // Texture first, then the draw device: the final Release must return 0, so no reference to the
  // device may remain.
  renderer->ReleaseTexture(picture);
  RZ::SetDrawDevice(nullptr);
  EXPECT_EQ(dev->Release(), 0u);
  d3d->Release();
}

}  // namespace
