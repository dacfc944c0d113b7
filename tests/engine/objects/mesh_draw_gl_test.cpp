// Pixel tests of mesh drawing on the GL backend under the test run's X server (Xvfb): a strip
// bent by one bone, the outline shell around a cube, and a floor darkened by a projected shadow
// through the receiver pass. Skipped without a display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "engine/objects/mesh_drawing.h"
#include "engine/objects/shadow_raster.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/draw_list.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/shell_services.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/window/window.h"
#include "tests/engine/objects/mesh_draw_fixture.h"

namespace {

using namespace RZ;
using meshdraw::MeshOf;
using meshdraw::StripGroup;

// Window, back buffer, viewport, camera and read-back all use this size; a pixel is found at y *
// kWidth + x, so they must agree.
constexpr int kWidth = 128;
constexpr int kHeight = 96;
constexpr D3DCOLOR kBackground = 0xFF000000u;
constexpr D3DCOLOR kGreen = 0xFF40C040u;

// Colours are laid out as ARGB, so shift 16 gives red, 8 green and 0 blue: kGreen splits into
// 0x40, 0xC0 and 0x40.
int Channel(uint32_t c, int shift) { return static_cast<int>((c >> shift) & 0xFF); }

// A cube of side 2 around the centre with flat face normals (24 vertices, 12 triangles).
CMeshPart CubeGroup(const CVector3& c) {
  std::vector<CMeshVertex> v;
  std::vector<uint16_t> t;
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    const CVector3 normal(n[f][0], n[f][1], n[f][2]);
    // Two axes across the face.
    const CVector3 a = f < 2 ? CVector3(0, 1, 0) : CVector3(1, 0, 0);
    // The x faces span y and z, the y faces x and z, and the z faces x and y.
    const CVector3 b = f < 4 ? CVector3(0, 0, 1) : CVector3(0, 1, 0);
    const uint16_t base = static_cast<uint16_t>(v.size());
    // The two bits of k choose the corner: 0 is (-1, -1), 1 is (1, -1), 2 is (-1, 1) and 3 is (1,
    // 1) along a and b.
    for (int k = 0; k < 4; ++k) {
      const float s = (k & 1) != 0 ? 1.0f : -1.0f;
      const float r = (k & 2) != 0 ? 1.0f : -1.0f;
      const CVector3 p = c + normal + a * s + b * r;
      v.push_back({p.x, p.y, p.z, normal.x, normal.y, normal.z, 0, 0});
    }
    // Both triangles share the diagonal from corner 1 to corner 2. Opposite faces use the same
    // axes and so the same winding, which means a one-sided material would cull one of each pair;
    // MeshOf makes its materials two-sided.
    for (uint16_t k : {0, 1, 2, 1, 3, 2}) t.push_back(static_cast<uint16_t>(base + k));
  }
  CMeshPart part;
  part.m_VertexList = CSharedVertexList::Get(24 * 32, -1, ShareKey::kNone, v, {});
  // Sizes are in bytes: 12 triangles take 36 indices of 2 bytes, which makes 72.
  part.m_Triangles = CMeshTriangleList::Get(72, -1, ShareKey::kNone, 12, t.data());
  part.m_VertexCount = 24;
  return part;
}

// Gives each test its own hidden window and device. The helpers are public because DrawStrip, a
// free function, calls them too.
class MeshPixelTest : public ::testing::Test {
 public:
  void SetUp() override {
    // Has to be set before the window is created, since SDL reads the driver choice when its video
    // starts.
    setenv("SDL_VIDEODRIVER", "x11", 1);
    setenv("QIM_NO_FRAME_PACING", "1", 1);
    const char* display = std::getenv("DISPLAY");
    // A skip leaves SetUp here with dev_ still null, and TearDown runs all the same.
    if (display == nullptr || *display == 0) GTEST_SKIP() << "no X display";
    qim::WindowOptions o;
    o.width = kWidth;
    o.height = kHeight;
    o.hidden = true;
    window_ = qim::Window::Create(o);
    ASSERT_NE(window_, nullptr);
    IDirect3D9* d3d = qim::d3d9::CreateGLDirect3D9();
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = kWidth;
    pp.BackBufferHeight = kHeight;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.Windowed = TRUE;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    IDirect3DDevice9* dev = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev), D3D_OK);
    // Stored only once creation has succeeded, so a non-null dev_ tells TearDown that there is a
    // device to release.
    dev_ = dev;
    AdoptRenderDevice(d3d, dev, window_, pp, true);
    SetCurrentViewport(D3DVIEWPORT9{0, 0, kWidth, kHeight, 0.0f, 1.0f});
    GetCamera().SetViewport(kWidth, kHeight, 0, 0, true);
    FillRenderStateCache();
  }

  void TearDown() override {
    // Covers a skipped or failed SetUp, where the engine never took over a device.
    if (dev_ == nullptr) return;
    // The draw state lived on the stack of the finished test, so the engine's pointer to it is
    // dropped before anything else runs.
    SetMeshDrawState(nullptr);
    ClearDrawLists();
    ReleaseDevice();
    ReleaseAllTextures();
    GetCamera().SetDefaults();
    // The window goes last because the device was created on it.
    delete window_;
  }

  // Call this before drawing and before At: the draw uses the transforms applied here, and At
  // projects through the same camera.
  void Look(const CVector3& eye, const CVector3& target) {
    GetCamera().SetLookAt(eye, target, 0.0f);
    GetCamera().SetWorldMatrix(CMatrix43(), true);
    ApplyCameraTransforms();
  }

  std::vector<uint32_t> ReadBack() {
    std::vector<uint32_t> out;
    IDirect3DSurface9* bb = nullptr;
    EXPECT_EQ(dev_->GetRenderTarget(0, &bb), D3D_OK);
    // EXPECT is used because ASSERT cannot return from a function with a result. An empty vector
    // signals the failure, and callers check for it before they index.
    if (bb == nullptr) return out;
    D3DLOCKED_RECT lr{};
    EXPECT_EQ(bb->LockRect(&lr, nullptr, D3DLOCK_READONLY), D3D_OK);
    out.resize(kWidth * kHeight);
    for (int y = 0; y < kHeight; ++y) {
      // Rows are copied one by one because the locked pitch may be larger than the 512 bytes of a
      // row.
      std::memcpy(&out[static_cast<size_t>(y) * kWidth], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch, kWidth * 4);
    }
    bb->UnlockRect();
    // GetRenderTarget added a reference, which is given back here.
    bb->Release();
    return out;
  }

  // The pixel where a world point lands.
  uint32_t At(const std::vector<uint32_t>& px, const CVector3& p) {
    CVector2 s;
    EXPECT_TRUE(GetCamera().WorldToScreen(p, s));
    const int x = static_cast<int>(s.x);
    const int y = static_cast<int>(s.y);
    EXPECT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight);
    // The check above only records a failure; this return keeps the read inside the buffer.
    if (x < 0 || x >= kWidth || y < 0 || y >= kHeight) return 0;
    return px[static_cast<size_t>(y) * kWidth + x];
  }

  // Each colour channel may differ by 3 to allow for rounding. Alpha is ignored, as the back
  // buffer format has none.
  void ExpectColour(uint32_t c, D3DCOLOR want, const char* what) {
    EXPECT_NEAR(Channel(c, 16), Channel(want, 16), 3) << what;
    EXPECT_NEAR(Channel(c, 8), Channel(want, 8), 3) << what;
    EXPECT_NEAR(Channel(c, 0), Channel(want, 0), 3) << what;
  }

  qim::Window* window_ = nullptr;
  IDirect3DDevice9* dev_ = nullptr;
};

// The strip of four quads with its right half on bone 1, lifted by 1, drawn posed or in the bind
// pose; frames lists which poses are drawn one after the other on the same device.
void DrawStrip(MeshPixelTest& t, std::initializer_list<bool> frames) {
  // The split at x = 2 puts columns 0 and 1 on bone 0 and columns 2 to 4 on bone 1. Only the quad
  // between 1 and 2 is stretched, and the probes at 0.5 and 3.5 stay clear of it.
  TRef<CMeshRecord> mesh = MeshOf({StripGroup(4, 1.0f, true, 2.0f)});
  mesh->m_Materials[0].m_FactorColor = kGreen;
  CMatrix43 bones[2];
  bones[1].SetTranslation(CVector3(0.0f, 0.0f, 1.0f));
  CMeshDrawState state;
  state.bones = bones;
  state.boneCount = 2;
  SetMeshDrawState(&state);
  t.Look(CVector3(2.0f, -8.0f, 1.0f), CVector3(2.0f, 0.0f, 1.0f));
  for (bool posed : frames) {
    // The engine holds a pointer to this state, so the change takes effect without setting it
    // again.
    state.poseApplied = posed;
    // Without a clear for every frame, the previous pose would still show where the background is
    // expected.
    ClearTarget(kBackground, true);
    BeginFrame();
    DrawMeshRecord(mesh.Get());
    EndFrame();
    const std::vector<uint32_t> px = t.ReadBack();
    ASSERT_FALSE(px.empty());
    t.ExpectColour(t.At(px, CVector3(0.5f, 0.0f, 0.5f)), kGreen, "bone 0's end stays");
    if (posed) {
      // The strip is 1 high, so lifting moves its right end from z 0..1 to 1..2: 1.6 is then
      // covered and 0.4 bare. The bind pose reverses the two.
      t.ExpectColour(t.At(px, CVector3(3.5f, 0.0f, 1.6f)), kGreen, "bone 1's end lifted");
      t.ExpectColour(t.At(px, CVector3(3.5f, 0.0f, 0.4f)), kBackground, "nothing left below it");
    } else {
      t.ExpectColour(t.At(px, CVector3(3.5f, 0.0f, 1.6f)), kBackground, "bind pose: nothing above");
      t.ExpectColour(t.At(px, CVector3(3.5f, 0.0f, 0.4f)), kGreen, "bind pose");
    }
  }
}

TEST_F(MeshPixelTest, AStripBentByOneBoneLandsWhereTheBoneMovedIt) { DrawStrip(*this, {true}); }

// The bone matrices are still supplied here; with poseApplied false they must have no effect.
TEST_F(MeshPixelTest, AStripWhosePoseFailedDrawsItsBindPose) { DrawStrip(*this, {false}); }

// The skinned vertices (dynamic ring) and the bind pose (static pool) come from two vertex
// buffers at the same offset and stride. The GL device keeps its vertex pointers by offset and
// stride only, so the second frame still reads the first frame's buffer. Enable once the device
// sets its pointers again whenever the bound buffer changes.
TEST_F(MeshPixelTest, PosedAndBindPoseFramesAlternateOnOneDevice) { DrawStrip(*this, {true, false, true}); }

// The cube reaches 1 from its centre and the shell adds 0.3, so the edge lies near 1.3. The probes
// at 1.15 fall inside the shell and the one at 1.6 outside it.
TEST_F(MeshPixelTest, TheOutlineShellOfACubeShowsAroundIt) {
  TRef<CMeshRecord> mesh = MeshOf({CubeGroup(CVector3(0, 0, 0))});
  mesh->m_Materials[0].m_FactorColor = kGreen;
  CMeshDrawState state;
  state.outlineColor = 0xFFFF0000u;
  state.outlineThickness = 0.3f;
  SetMeshDrawState(&state);
  Look(CVector3(0.0f, -8.0f, 0.0f), CVector3(0.0f, 0.0f, 0.0f));
  ClearTarget(kBackground, true);
  BeginFrame();
  // The flag turns the next draw into the shell. It is cleared before the second draw, which
  // paints the cube itself.
  mesh->m_Flags |= kMeshOutlinePass;
  DrawMeshRecord(mesh.Get());
  mesh->m_Flags &= ~kMeshOutlinePass;
  DrawMeshRecord(mesh.Get());
  EndFrame();
  const std::vector<uint32_t> px = ReadBack();
  ASSERT_FALSE(px.empty());
  // The shell surrounds the cube, so this also shows that its near side does not cover the cube.
  ExpectColour(At(px, CVector3(0.0f, -1.0f, 0.0f)), kGreen, "the cube");
  ExpectColour(At(px, CVector3(1.15f, -1.0f, 0.0f)), 0xFFFF0000u, "the shell beside it");
  ExpectColour(At(px, CVector3(0.0f, -1.0f, 1.15f)), 0xFFFF0000u, "the shell above it");
  ExpectColour(At(px, CVector3(1.6f, -1.0f, 0.0f)), kBackground, "beyond the shell");
}

TEST_F(MeshPixelTest, AReceiverFloorDarkensExactlyUnderTheShadowRectangle) {
  // A floor of 8 x 8 at z = 0.
  std::vector<CMeshVertex> v = {
      {-4, -4, 0, 0, 0, 1, 0, 0}, {4, -4, 0, 0, 0, 1, 1, 0}, {4, 4, 0, 0, 0, 1, 1, 1}, {-4, 4, 0, 0, 0, 1, 0, 1}};
  const uint16_t tris[6] = {0, 1, 2, 0, 2, 3};
  CMeshPart floor;
  floor.m_VertexList = CSharedVertexList::Get(128, -1, ShareKey::kNone, v, {});
  floor.m_Triangles = CMeshTriangleList::Get(12, -1, ShareKey::kNone, 2, tris);
  floor.m_VertexCount = 4;
  // The receiver flag is needed on the group and, below, on the mesh. MeshOf replaces only the
  // material bits of the group's flags, so this one survives.
  floor.m_Flags = kPartShadowReceiver;
  TRef<CMeshRecord> mesh = MeshOf({std::move(floor)}, "floor");
  mesh->m_Materials[0].m_FactorColor = 0xFFC0C0C0u;
  mesh->m_Flags |= kMeshShadowReceiver;
  Look(CVector3(1.0f, -7.0f, 9.0f), CVector3(0.0f, 0.0f, 0.0f));

  // A flat caster of 2 x 2 on the ground at (-1..1, -1..1): shade 100 inside.
  TRef<CMeshRecord> caster = MeshOf({StripGroup(1, 1.0f, false)}, "caster");
  // The strip's indices stay in use, so the new corners must keep its order of two per column: 0,
  // 2, 1 and 1, 2, 3 then cover the whole square.
  caster->m_SubMeshes[0].m_Groups[0].m_VertexList->m_Vertices = {
      {-1, -1, 0, 0, 0, 1, 0, 0}, {-1, 1, 0, 0, 0, 1, 0, 0}, {1, -1, 0, 0, 0, 1, 0, 0}, {1, 1, 0, 0, 0, 1, 0, 0}};
  CShadowCasterInput in;
  in.mesh = caster.Get();
  // Taken from the camera set by Look above, so the view must not change between here and the
  // receiver pass.
  in.inverseView = GetCamera().m_InverseView;
  std::vector<uint8_t> coverage(kCoverageBytes);
  std::vector<CShadowPoint> scratch;
  CShadowResult shadow;
  ASSERT_TRUE(ComputeShadowCoverage(in, coverage.data(), scratch, shadow));
  CTextureRecord* texture = MakeShadowTexture(ChooseShadowFormat());
  ASSERT_NE(texture, nullptr);
  // Creation and upload must use the same format, hence the same choice in both calls.
  ASSERT_TRUE(UploadShadowTexels(texture, coverage.data(), ChooseShadowFormat()));

  ClearTarget(kBackground, true);
  BeginFrame();
  DrawMeshRecord(mesh.Get());
  // Holds a pointer into the shadow's matrix, so that result must outlive the pass. The floor is
  // drawn first because the pass darkens what is already there.
  CReceiverShadow receiver{texture, &shadow.textureMatrix.m[0][0]};
  DrawMeshShadowReceiverPass(mesh.Get(), &receiver, 1);
  EndFrame();
  const std::vector<uint32_t> px = ReadBack();
  ASSERT_FALSE(px.empty());
  // 192 x 100 / 255.
  ExpectColour(At(px, CVector3(0.0f, 0.0f, 0.0f)), 0xFF4B4B4Bu, "under the caster");
  // A second point inside the square, off centre, shows that the shade covers an area and lands
  // where the matrix puts it. The next two points lie outside and must keep the floor's full 192.
  ExpectColour(At(px, CVector3(-0.5f, 0.5f, 0.0f)), 0xFF4B4B4Bu, "under the caster, off centre");
  ExpectColour(At(px, CVector3(2.5f, 2.5f, 0.0f)), 0xFFC0C0C0u, "beyond the rectangle");
  ExpectColour(At(px, CVector3(-2.5f, -1.5f, 0.0f)), 0xFFC0C0C0u, "beside the rectangle");
  ReleaseTexture(texture);
}

}  // namespace
