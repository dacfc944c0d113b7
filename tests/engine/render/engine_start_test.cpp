#include "engine/render/engine_start.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/foundation/raw_file_cache.h"
#include "engine/render/draw_list.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/quad.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"

namespace {

std::vector<std::string> g_Log;
IDirect3D9* g_D3D = nullptr;
IDirect3DDevice9* g_Dev = nullptr;
bool g_DeviceFails = false;
uint32_t g_Formats = 0;
int g_Noise = 0;

#define LOG(name) [] { g_Log.push_back(name); }

bool CreateDevice(HWND, bool want32) {
  g_Log.push_back(want32 ? "device 32" : "device 16");
  if (g_DeviceFails) return false;
  g_D3D = qim::d3d9::CreateRecordingDirect3D9();
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = 1024;
  pp.BackBufferHeight = 768;
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  if (FAILED(g_D3D->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &g_Dev))) {
    return false;
  }
  RZ::SetDrawDevice(g_Dev);
  return true;
}

bool ReleaseDevice() {
  g_Log.push_back("release device");
  if (g_Dev != nullptr) g_Dev->Release();
  if (g_D3D != nullptr) g_D3D->Release();
  g_Dev = nullptr;
  g_D3D = nullptr;
  return true;
}

class EngineStartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_Log.clear();
    g_DeviceFails = false;
    g_Formats = 0x01;
    RZ::EngineDeviceHooks d;
    d.createRenderDevice = CreateDevice;
    d.releaseDevice = ReleaseDevice;
    d.setTextureFolder = [](const char* p) { g_Log.push_back(std::string("texture folder ") + p); };
    d.fillRenderStateCache = LOG("fill caches");
    d.setMainLight = [](const CVector3& p) {
      g_Log.push_back("main light " + std::to_string(static_cast<int>(p.x)) + " " +
                      std::to_string(static_cast<int>(p.y)) + " " + std::to_string(static_cast<int>(p.z)));
    };
    d.textureFormatBits = [] { return g_Formats; };
    d.getTexture = [](const char* name, int32_t format) {
      g_Log.push_back(std::string("get ") + name + " " + std::to_string(format));
      return reinterpret_cast<RZ::CTextureRecord*>(&g_Noise);
    };
    d.releaseTexture = [](RZ::CTextureRecord* r) {
      g_Log.push_back(r == reinterpret_cast<RZ::CTextureRecord*>(&g_Noise) ? "release noise" : "release ?");
    };
    d.releaseWaterResources = LOG("water");
    d.releaseAllTextures = LOG("all textures");
    d.flushText = [](uint32_t) {};
    d.fontSystemStart = LOG("fonts start");
    d.fontSystemStop = LOG("fonts stop");
    RZ::SetEngineDeviceHooks(d);
    RZ::EngineObjectHooks o;
    o.setMeshFolder = [](const char* p) { g_Log.push_back(std::string("mesh folder ") + p); };
    o.allocClipBuffer = LOG("clip buffer");
    o.freeFormInit = LOG("free forms");
    o.initAnimations = LOG("animations");
    o.initShadows = LOG("shadows");
    o.clearAnimatedObjects = LOG("animated objects");
    o.startAnimWorker = LOG("start worker");
    o.stopAnimWorker = LOG("stop worker");
    o.releaseAnimatedMaterialMeshes = LOG("material meshes");
    o.releaseAnimatedObjects = LOG("release animated");
    o.releasePendingTransparent = LOG("pending transparent");
    o.releaseShadows = LOG("release shadows");
    o.freeListNodePool = LOG("node pool");
    o.freeFormShutdown = LOG("free forms stop");
    o.freeAllMeshes = LOG("meshes");
    o.shutdownAnimations = LOG("animations stop");
    o.freeClipBuffer = LOG("free clip buffer");
    RZ::SetEngineObjectHooks(o);
  }
  void TearDown() override {
    RZ::SetEngineDeviceHooks({});
    RZ::SetEngineObjectHooks({});
    RZ::ClearFrameLayers();
    if (g_Dev != nullptr) ReleaseDevice();
    RZ::SetDrawDevice(nullptr);
  }
};

TEST_F(EngineStartTest, StartAndStopCallTheServicesInOrder) {
  ASSERT_TRUE(RZ::EngineStart(1024, 768, nullptr, true, true));
  const std::vector<std::string> start = {"device 32",
                                          "texture folder Data\\Textures",
                                          "mesh folder Data\\Meshes",
                                          "fill caches",
                                          "clip buffer",
                                          "fonts start",
                                          "main light 7100 -9300 14800",
                                          "free forms",
                                          "animations",
                                          "shadows",
                                          "animated objects",
                                          "start worker",
                                          "get noise.dds 0"};
  EXPECT_EQ(g_Log, start);
  EXPECT_EQ(RZ::EngineScreenWidth(), 1024);
  EXPECT_TRUE(RZ::IsEngineFullscreen());
  EXPECT_FLOAT_EQ(RZ::GetCamera().m_ScreenWidth, 1024.0f);
  EXPECT_FLOAT_EQ(RZ::GetCamera().m_Aspect, 4.0f / 3.0f);
  EXPECT_EQ(RZ::CurrentViewport().Width, 1024u);
  EXPECT_EQ(RZ::FrameCounter(), 0u);
  EXPECT_EQ(RZ::FrameDtMs(), 0);
  EXPECT_EQ(RZ::GetFrameLayer(RZ::kSlotDrawLists).callback, &RZ::RenderDrawLists);
  EXPECT_EQ(RZ::GetFrameLayer(RZ::kSlotQuads).callback, &RZ::FlushQuads);
  EXPECT_NE(RZ::GetFrameLayer(RZ::kSlotText).callback, nullptr);
  for (int s : {1, 6, 13}) EXPECT_EQ(RZ::GetFrameLayer(s).flags, 3u) << s;
  int filled = 0;
  for (int s = 0; s < RZ::kFrameLayerCount; ++s) filled += RZ::GetFrameLayer(s).callback != nullptr;
  EXPECT_EQ(filled, 3);
  EXPECT_EQ(RZ::ShadowTextureFormat(), D3DFMT_L8);
  RZ::PresentFrame();
  EXPECT_EQ(RZ::FrameCounter(), 1u);

  g_Log.clear();
  ASSERT_TRUE(RZ::EngineStop());
  const std::vector<std::string> stop = {
      "release noise",   "stop worker", "material meshes", "release animated", "pending transparent",
      "release shadows", "node pool",   "free forms stop", "meshes",           "animations stop",
      "fonts stop",      "water",       "release device",  "all textures",     "free clip buffer"};
  EXPECT_EQ(g_Log, stop);
  EXPECT_EQ(RZ::DrawDevice(), nullptr);
}

TEST_F(EngineStartTest, AFailedDeviceReleasesWhatWasMadeAndStartsNothing) {
  g_DeviceFails = true;
  EXPECT_FALSE(RZ::EngineStart(800, 600, nullptr, true, false));
  EXPECT_EQ(g_Log, (std::vector<std::string>{"device 16", "release device"}));
  EXPECT_EQ(RZ::DrawDevice(), nullptr);
}

TEST_F(EngineStartTest, ShadowFormatFollowsTheAdapter) {
  const struct {
    uint32_t bits;
    D3DFORMAT format;
  } cases[] = {{0x13, D3DFMT_L8}, {0x12, D3DFMT_X1R5G5B5}, {0x10, D3DFMT_A4R4G4B4}, {0, D3DFMT_A4R4G4B4}};
  for (const auto& c : cases) {
    g_Formats = c.bits;
    ASSERT_TRUE(RZ::EngineStart(800, 600, nullptr, true, true));
    EXPECT_EQ(RZ::ShadowTextureFormat(), c.format) << c.bits;
    RZ::EngineStop();
  }
}

}  // namespace
