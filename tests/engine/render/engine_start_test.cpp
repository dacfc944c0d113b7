/*
 * Checks that EngineStart and EngineStop call the object services in a fixed order and that
 * stopping undoes what starting made. A logging double of those services notes each call, some
 * tagged with whether the device or the fonts existed at that moment, so one list of strings
 * proves both the order and the surrounding state. Further tests cover a device that cannot be
 * made, the choice of shadow texture format, and debug starts without services, which must end the
 * process.
 */
#include "engine/render/engine_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/frame_clock.h"
#include "engine/render/device.h"
#include "engine/render/draw_list.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/material.h"
#include "engine/render/object_services.h"
#include "engine/render/quad.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/text/text_system.h"
#include "engine/render/texture_cache.h"
#include "tests/engine/render/device_fixture.h"
#include "tests/support/engine_services.h"

namespace {

// The object floor as engine start and stop see it: each call logged, some with what the renderer
// had done by then (the fonts, the device, the texture records).
class CLoggingObjects final : public RZ::CNullObjectServices {
 public:
  std::vector<std::string> log;

  void SetMeshFolder(const char* path) override {
    log.push_back(std::string("mesh folder ") + path + (RZ::GetRenderDevice() != nullptr ? " (device)" : ""));
  }
  void AllocClipBuffer() override { log.push_back(Fonts("clip buffer")); }
  void FreeFormInit() override { log.push_back(Fonts("free forms")); }
  void InitAnimations() override { log.push_back("animations"); }
  void InitShadows() override { log.push_back("shadows"); }
  void ClearAnimatedObjects() override { log.push_back("animated objects"); }
  void StartAnimWorker() override { log.push_back("start worker"); }
  void StopAnimWorker() override { log.push_back("stop worker"); }
  // Ignores its argument, which lets a test register a pointer that is no real mesh.
  void ReleaseMesh(RZ::CMeshRecord*) override { log.push_back("release mesh"); }
  void ReleaseAnimatedObjects() override { log.push_back("release animated"); }
  void ReleasePendingTransparent() override { log.push_back("pending transparent"); }
  void ReleaseShadows() override { log.push_back("release shadows"); }
  void FreeListNodePool() override { log.push_back("node pool"); }
  void FreeFormShutdown() override { log.push_back("free forms stop"); }
  void FreeAllMeshes() override { log.push_back("meshes"); }
  void ShutdownAnimations() override { log.push_back(Fonts("animations stop")); }
  void FreeClipBuffer() override {
    log.push_back(std::string("free clip buffer") + (RZ::GetRenderDevice() != nullptr ? " (device)" : ""));
  }

 private:
  // The tag is decided at the moment of the call, so it shows on which side of the font system's
  // start or stop the call falls.
  static std::string Fonts(const char* what) { return std::string(what) + (FontSystemStarted() ? " (fonts)" : ""); }
};

class EngineStartTest : public qimtest::CreateDeviceFixture {
 protected:
  void TearDown() override {
    // Frame layers and the clock are global, so both are put back before the device goes away.
    RZ::ClearFrameLayers();
    RZ::testing::SetFrameClock(0, 0);
    CreateDeviceFixture::TearDown();
  }
  CLoggingObjects objects_;
  // Declared after objects_, so the double is built before it is installed here and destroyed only
  // after this scope has ended.
  qimtest::ScopedEngineServices services_{objects_};
};

TEST_F(EngineStartTest, StartAndStopCallTheObjectServicesInTheirPlaces) {
  // Starts from a used clock, so the zero frame counter and frame time checked below must come
  // from EngineStart.
  RZ::testing::SetFrameClock(41, 5000, 16);
  ASSERT_TRUE(RZ::EngineStart(1024, 768, nullptr, true, true));
  // The device exists before the mesh folder is set. The clip buffer carries no font tag and the
  // free forms do, so the fonts start between those two.
  const std::vector<std::string> start = {"mesh folder Data\\Meshes (device)",
                                          "clip buffer",
                                          "free forms (fonts)",
                                          "animations",
                                          "shadows",
                                          "animated objects",
                                          "start worker"};
  EXPECT_EQ(objects_.log, start);
  EXPECT_STREQ(RZ::GetTextureFolder(), "Data\\Textures");
  EXPECT_EQ(RZ::CachedRenderState(D3DRS_ALPHAREF), 100u);
  D3DLIGHT9 sun{};
  EXPECT_EQ(RZ::GetRenderDevice()->GetLight(0, &sun), D3D_OK);
  ASSERT_NE(RZ::EngineNoiseTexture(), nullptr);
  EXPECT_EQ(RZ::EngineScreenWidth(), 1024);
  EXPECT_TRUE(RZ::IsEngineFullscreen());
  EXPECT_FLOAT_EQ(RZ::GetCamera().m_ScreenWidth, 1024.0f);
  EXPECT_FLOAT_EQ(RZ::GetCamera().m_Aspect, 4.0f / 3.0f);
  EXPECT_EQ(RZ::CurrentViewport().Width, 1024u);
  EXPECT_EQ(RZ::FrameCounter(), 0u);
  EXPECT_EQ(RZ::FrameDtMs(), 0);
  EXPECT_EQ(RZ::GetFrameLayer(RZ::kSlotDrawLists).callback, &RZ::RenderDrawLists);
  EXPECT_EQ(RZ::GetFrameLayer(RZ::kSlotQuads).callback, &RZ::FlushQuads);
  EXPECT_EQ(RZ::GetFrameLayer(RZ::kSlotText).callback, &::FlushText);
  for (int s : {1, 6, 13}) EXPECT_EQ(RZ::GetFrameLayer(s).flags, 3u) << s;
  // Counts the filled slots, so a layer installed beyond the three named above would also fail.
  int filled = 0;
  for (int s = 0; s < RZ::kFrameLayerCount; ++s) filled += RZ::GetFrameLayer(s).callback != nullptr;
  EXPECT_EQ(filled, 3);
  RZ::PresentFrame();
  EXPECT_EQ(RZ::FrameCounter(), 1u);

  // One mesh with animated materials, released by the renderer between the worker and the objects.
  int mesh = 0;
  // Only the address is used, as the double logs the release without reading the mesh.
  RZ::AddAnimatedMaterialMesh(reinterpret_cast<RZ::CMeshRecord*>(&mesh));
  // Drops the start's entries, so the comparison below covers the stop alone.
  objects_.log.clear();
  ASSERT_TRUE(RZ::EngineStop());
  // The worker stops before any mesh or animated object is released, so it can't be using one that
  // goes away. The fonts are still up when the animations shut down, and the missing device tag on
  // the last entry shows that the device is gone before the clip buffer is freed.
  const std::vector<std::string> stop = {
      "stop worker", "release mesh",    "release animated", "pending transparent",     "release shadows",
      "node pool",   "free forms stop", "meshes",           "animations stop (fonts)", "free clip buffer"};
  EXPECT_EQ(objects_.log, stop);
  EXPECT_EQ(RZ::DrawDevice(), nullptr);
  EXPECT_EQ(RZ::AnimatedMaterialMeshCount(), 0);
  EXPECT_FALSE(FontSystemStarted());
  EXPECT_EQ(RZ::TextureRecordCount(), 0);
}

TEST_F(EngineStartTest, AFailedDeviceReleasesWhatWasMadeAndStartsNothing) {
  // A fullscreen device of no size cannot be made.
  EXPECT_FALSE(RZ::EngineStart(0, 0, nullptr, true, false));
  // An empty log means the device is tried before the first object service is called, so a failure
  // leaves nothing on that side to undo.
  EXPECT_TRUE(objects_.log.empty());
  EXPECT_EQ(RZ::DrawDevice(), nullptr);
  EXPECT_EQ(RZ::GetRenderDevice(), nullptr);
  EXPECT_FALSE(FontSystemStarted());
}

TEST_F(EngineStartTest, ShadowFormatFollowsTheAdapter) {
  // Bit 0x01 decides first: 0x13 has it and gives L8. 0x12 lacks it but has 0x02, which gives
  // X1R5G5B5. 0x10 and 0 have neither and end at A4R4G4B4.
  const struct {
    uint32_t bits;
    D3DFORMAT format;
  } cases[] = {{0x13, D3DFMT_L8}, {0x12, D3DFMT_X1R5G5B5}, {0x10, D3DFMT_A4R4G4B4}, {0, D3DFMT_A4R4G4B4}};
  for (const auto& c : cases) EXPECT_EQ(RZ::ShadowTextureFormatFor(c.bits), c.format) << c.bits;
  ASSERT_TRUE(RZ::EngineStart(800, 600, nullptr, true, true));
  EXPECT_EQ(RZ::ShadowTextureFormat(), RZ::ShadowTextureFormatFor(RZ::TextureFormatBits()));
  RZ::EngineStop();
}

#if defined(QIM_DEBUG)
using EngineStartDeathTest = qimtest::CreateDeviceFixture;

TEST_F(EngineStartDeathTest, ADebugStartWithoutObjectServicesStopsNamingThem) {
  // This style runs the test binary afresh for the dying child, which avoids forking a process
  // that may already have threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The shell services are supplied so that only the object services are missing and the message
  // has to name those.
  RZ::SetShellServices(&RZ::NullShellServices());
  RZ::SetObjectServices(nullptr);
  EXPECT_DEATH(RZ::EngineStart(800, 600, nullptr, true, true), "RZ::IObjectServices.*RZ::SetObjectServices");
  // EngineStart dies in the child process only; this one carries on and must take the services out
  // again.
  RZ::SetShellServices(nullptr);
}

TEST_F(EngineStartDeathTest, ADebugStartWithoutShellServicesStopsNamingThem) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The mirror case: with the objects supplied, the message must name the shell interface and its
  // setter.
  RZ::SetObjectServices(&RZ::NullObjectServices());
  RZ::SetShellServices(nullptr);
  EXPECT_DEATH(RZ::EngineStart(800, 600, nullptr, true, true), "RZ::IShellServices.*RZ::SetShellServices");
  RZ::SetObjectServices(nullptr);
}
#endif

}  // namespace
