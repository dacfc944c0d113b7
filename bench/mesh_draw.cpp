/*
 * Times the skinned mesh path on synthetic geometry: whole frames of eight shadow-casting
 * characters over a ground grid, on a recording device or through GL, and separately the shadow
 * computation and the vertex skinning on the CPU. Character, Set and Pose build the inputs that
 * DrawFrame consumes. RunFrames brings up a CRig, creates the scene on it, times DrawFrame plus
 * Present, and releases the scene before the device. Camera, render state and mesh draw state are
 * reached through free functions instead of being passed along, so each step depends on what
 * earlier ones left set.
 */
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/objects/group_paths.h"
#include "engine/objects/mesh_draw_state.h"
#include "engine/objects/mesh_drawing.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/shadow_raster.h"
#include "engine/objects/shared_geometry.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_cache.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/window/window.h"

namespace {

using namespace RZ;

constexpr int kBones = 30;

// A tube of rings x segments quads (2 triangles each) around the z axis, 0.3 in radius and 1.8
// high, skinned to 30 bones up its height with two influences.
TRef<CMeshRecord> Character(int rings, int segments) {
  std::vector<CMeshVertex> v;
  std::vector<CSkinRecord> s;
  std::vector<uint16_t> t;
  for (int r = 0; r <= rings; ++r) {
    const float z = 1.8f * static_cast<float>(r) / static_cast<float>(rings);
    // The height maps to a position along the bones, whose whole part is the lower bone and whose
    // fraction is the upper bone's weight. With 25 rings, ring 10 has z = 0.72 and bonePos = 11.6,
    // so bone 11 weighs 0.4 and bone 12 weighs 0.6.
    const float bonePos = z / 1.8f * (kBones - 1);
    const int b0 = static_cast<int>(bonePos);
    const float w1 = bonePos - static_cast<float>(b0);
    // Runs one step past the last segment, because the seam needs two vertices at the same place
    // with texture coordinates 0 and 1. A 25 x 40 tube therefore has 26 x 41 = 1066 vertices.
    for (int k = 0; k <= segments; ++k) {
      const float a = 6.2831855f * static_cast<float>(k) / static_cast<float>(segments);
      v.push_back({0.3f * std::cos(a), 0.3f * std::sin(a), z, std::cos(a), std::sin(a), 0.0f,
                   static_cast<float>(k) / static_cast<float>(segments), z / 1.8f});
      // The upper index is clamped at the top ring, where bonePos reaches about 29 and b0 + 1
      // would lie outside the palette.
      s.push_back({{1.0f - w1, w1, 0, 0},
                   {static_cast<uint8_t>(b0), static_cast<uint8_t>(b0 < kBones - 1 ? b0 + 1 : b0), 0, 0}});
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int k = 0; k < segments; ++k) {
      // Indices are 16 bits wide, so (rings + 1) * (segments + 1) must not exceed 65536. With 40
      // segments, the quad at r = 1, k = 0 has a = 41 and b = 82, giving triangles 41, 42, 82 and
      // 42, 83, 82.
      const uint16_t a = static_cast<uint16_t>(r * (segments + 1) + k);
      const uint16_t b = static_cast<uint16_t>(a + segments + 1);
      for (uint16_t i :
           {a, static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1), b}) {
        t.push_back(i);
      }
    }
  }
  TRef<CMeshRecord> mesh = CMeshRecord::Create("bench_character");
  CSubMesh sub;
  CMeshPart part;
  const int32_t n = static_cast<int32_t>(v.size());
  // The byte sizes are written out by hand: 32 is the eight floats of a vertex, and the 20 used
  // for the skin below is four float weights plus four index bytes. They have to follow any change
  // to those records.
  part.m_VertexList = CSharedVertexList::Get(n * 32, -1, ShareKey::kNone, v, {});
  part.m_Triangles = CMeshTriangleList::Get(static_cast<int32_t>(t.size() * 2), -1, ShareKey::kNone,
                                            static_cast<int32_t>(t.size() / 3), t.data());
  part.m_Skin = CSharedSkin::Get(n * 20, -1, ShareKey::kNone, s);
  part.m_VertexCount = n;
  // The influence field gets 1 for two influences, the same count-minus-one form that is passed to
  // SkinPosition further down.
  part.m_Flags = kPartSkinned | (1u << kPartInfluenceShift);
  sub.m_Groups.push_back(std::move(part));
  mesh->m_SubMeshes.push_back(std::move(sub));
  mesh->m_Materials.push_back(CMaterial());
  mesh->m_Flags |= kMeshLoaded;
  mesh->m_Bounds.SetMinMax(CVector3(-0.3f, -0.3f, 0.0f), CVector3(0.3f, 0.3f, 1.8f));
  return mesh;
}

// A ground grid of 10,000 triangles (50 x 100 quads over 20 x 20), receiving shadows.
TRef<CMeshRecord> Set() {
  std::vector<CMeshVertex> v;
  std::vector<uint16_t> t;
  // Gives 101 x 51 = 5151 vertices, well within 16-bit indices, and 5000 quads. RunFrames adds the
  // resulting 10,000 triangles as a literal, so it must change with these numbers.
  const int nx = 100, ny = 50;
  for (int y = 0; y <= ny; ++y) {
    for (int x = 0; x <= nx; ++x) {
      v.push_back({-10.0f + 20.0f * x / nx, -10.0f + 20.0f * y / ny, 0.0f, 0, 0, 1, 0, 0});
    }
  }
  for (int y = 0; y < ny; ++y) {
    for (int x = 0; x < nx; ++x) {
      const uint16_t a = static_cast<uint16_t>(y * (nx + 1) + x);
      const uint16_t b = static_cast<uint16_t>(a + nx + 1);
      for (uint16_t i :
           {a, static_cast<uint16_t>(a + 1), b, static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b + 1), b}) {
        t.push_back(i);
      }
    }
  }
  TRef<CMeshRecord> mesh = CMeshRecord::Create("bench_set");
  CSubMesh sub;
  CMeshPart part;
  const int32_t n = static_cast<int32_t>(v.size());
  part.m_VertexList = CSharedVertexList::Get(n * 32, -1, ShareKey::kNone, v, {});
  part.m_Triangles = CMeshTriangleList::Get(static_cast<int32_t>(t.size() * 2), -1, ShareKey::kNone,
                                            static_cast<int32_t>(t.size() / 3), t.data());
  part.m_VertexCount = n;
  // Receiving shadows is flagged twice, on the part here and on the mesh below.
  part.m_Flags = kPartShadowReceiver;
  sub.m_Groups.push_back(std::move(part));
  mesh->m_SubMeshes.push_back(std::move(sub));
  CMaterial m;
  m.m_FactorColor = 0xFFA0A0A0u;
  mesh->m_Materials.push_back(m);
  mesh->m_Flags |= kMeshLoaded | kMeshShadowReceiver;
  return mesh;
}

// A posed 30-bone palette: each bone swings a little about x around its height.
std::vector<CMatrix43> Pose(float phase) {
  std::vector<CMatrix43> out(kBones);
  // Bones must be built in ascending order, because each one multiplies in the finished matrix of
  // the bone below it. Each bone's own turn stays within 0.02 radians about its pivot height, but
  // the turns accumulate up the chain.
  for (int b = 0; b < kBones; ++b) {
    CMatrix43 to, turn, back;
    const float z = 1.8f * static_cast<float>(b) / (kBones - 1);
    to.SetTranslation(CVector3(0, 0, -z));
    turn.SetRotationX(0.02f * std::sin(phase + 0.3f * static_cast<float>(b)));
    back.SetTranslation(CVector3(0, 0, z));
    out[static_cast<size_t>(b)] = CMatrix43::Product(CMatrix43::Product(to, turn), back);
    if (b > 0) out[static_cast<size_t>(b)].Multiply(out[static_cast<size_t>(b - 1)]);
  }
  return out;
}

// Owns the window, which Free deletes. The device is handed to the renderer in Make, so Free goes
// through ReleaseDevice and dev is only a borrowed pointer for Present.
struct CRig {
  qim::Window* window = nullptr;
  IDirect3DDevice9* dev = nullptr;

  bool Make(bool gl) {
    IDirect3D9* d3d = nullptr;
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 800;
    pp.BackBufferHeight = 600;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.BackBufferCount = 1;
    pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    // Present must not wait for the display's refresh, or the measured frame time would be rounded
    // up to it.
    pp.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    if (gl) {
      // An SDL_VIDEODRIVER already in the environment is kept (overwrite 0), while the pacing
      // switch is forced. Both are set before the window is created.
      setenv("SDL_VIDEODRIVER", "x11", 0);
      setenv("QIM_NO_FRAME_PACING", "1", 1);
      const char* display = std::getenv("DISPLAY");
      if (display == nullptr || *display == 0) return false;
      qim::WindowOptions o;
      o.width = 800;
      o.height = 600;
      o.hidden = true;
      window = qim::Window::Create(o);
      if (window == nullptr) return false;
      d3d = qim::d3d9::CreateGLDirect3D9();
      pp.Windowed = TRUE;
    } else {
      setenv("QIM_TEXTURE_MEM_MIB", "64", 1);
      d3d = qim::d3d9::CreateRecordingDirect3D9();
      pp.Windowed = FALSE;
    }
    if (d3d == nullptr) return false;
    if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, window, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK) {
      d3d->Release();
      return false;
    }
    // Recording is turned off before any frame is drawn, so that the timings do not include it.
    if (!gl) qim::d3d9::SetRecording(dev, false);
    AdoptRenderDevice(d3d, dev, window, pp, !gl);
    SetCurrentViewport(D3DVIEWPORT9{0, 0, 800, 600, 0.0f, 1.0f});
    GetCamera().SetViewport(800, 600, 0, 0, true);
    FillRenderStateCache();
    return true;
  }
  void Free() {
    ReleaseDevice();
    ReleaseAllTextures();
    delete window;
    window = nullptr;
  }
};

// The frame: 8 characters in a row, each casting its shadow (computed, uploaded), outlined and
// skinned; the set drawn and its receiver pass with the 8 shadows; the shadow ground quads.
void DrawFrame(const std::vector<TRef<CMeshRecord>>& characters, CMeshRecord* set,
               std::vector<CTextureRecord*>& textures, float phase) {
  CCamera& camera = GetCamera();
  // Both buffers are static so their memory carries over between frames. The one coverage buffer
  // serves all characters in turn, which works because each result is uploaded before the next is
  // computed.
  static std::vector<uint8_t> coverage(kCoverageBytes);
  static std::vector<CShadowPoint> scratch;
  // Sized up front and never grown: receivers stores pointers to the matrices inside these
  // elements, and they must stay valid until the receiver pass.
  std::vector<CShadowResult> shadows(characters.size());
  std::vector<CReceiverShadow> receivers;
  std::vector<CShadowQuad> quads;
  const std::vector<CMatrix43> bones = Pose(phase);
  ClearTarget(0xFF203040u, true);
  BeginFrame();
  std::vector<CMeshDrawState> states(characters.size());
  for (size_t i = 0; i < characters.size(); ++i) {
    CMeshDrawState& s = states[i];
    // Spaces the row 1.5 apart and centres it, from x = -5.25 for the first of eight to 5.25 for
    // the last.
    s.world.SetTranslation(CVector3(-5.25f + 1.5f * static_cast<float>(i), 0.0f, 0.0f));
    s.bones = bones.data();
    s.boneCount = kBones;
    s.poseApplied = true;
    s.outlineColor = 0xFF000000u;
    s.outlineScale = 3.0f;
    CShadowCasterInput in;
    in.mesh = characters[i].Get();
    in.world = s.world;
    in.bones = s.bones;
    in.boneCount = s.boneCount;
    in.inverseView = camera.m_InverseView;
    // The upload is tried only if coverage was computed. If either step fails, the character gets
    // no ground quad and no receiver entry but is still drawn below.
    if (ComputeShadowCoverage(in, coverage.data(), scratch, shadows[i]) &&
        UploadShadowTexels(textures[i], coverage.data(), ChooseShadowFormat())) {
      receivers.push_back({textures[i], &shadows[i].textureMatrix.m[0][0]});
      CShadowQuad q;
      q.texture = textures[i];
      for (int k = 0; k < 4; ++k) q.rect[k] = shadows[i].rect[k];
      quads.push_back(q);
    }
  }
  camera.SetWorldMatrix(CMatrix43(), true);
  SetMeshDrawState(nullptr);
  DrawMeshRecord(set);
  DrawShadowQuads(quads.data(), static_cast<int32_t>(quads.size()));
  // Puts the identity back after the quads, so the receiver pass starts from the same placement as
  // the set's own draw.
  camera.SetWorldMatrix(CMatrix43(), true);
  DrawMeshShadowReceiverPass(set, receivers.data(), static_cast<int32_t>(receivers.size()));
  for (size_t i = 0; i < characters.size(); ++i) {
    camera.SetWorldMatrix(states[i].world, true);
    SetMeshDrawState(&states[i]);
    // The outline flag lives on the mesh record, so it is raised for the first draw only and
    // cleared before the normal one.
    characters[i]->m_Flags |= kMeshOutlinePass;
    DrawMeshRecord(characters[i].Get());
    characters[i]->m_Flags &= ~kMeshOutlinePass;
    DrawMeshRecord(characters[i].Get());
  }
  // The states vector dies with this function, so the pointer to its last element must not stay
  // installed.
  SetMeshDrawState(nullptr);
  EndDeviceScene();
}

void RunFrames(benchmark::State& state, bool gl) {
  CRig rig;
  if (!rig.Make(gl)) {
    state.SkipWithError(gl ? "no display" : "no recording device");
    return;
  }
  {
    // This inner scope destroys the meshes, and the loop at its end releases the textures, before
    // rig.Free() takes the device away.
    std::vector<TRef<CMeshRecord>> characters;
    for (int i = 0; i < 8; ++i) characters.push_back(Character(25, 40));
    TRef<CMeshRecord> set = Set();
    std::vector<CTextureRecord*> textures;
    for (int i = 0; i < 8; ++i) textures.push_back(MakeShadowTexture(ChooseShadowFormat()));
    GetCamera().SetLookAt(CVector3(0.0f, -9.0f, 4.0f), CVector3(0.0f, 0.0f, 0.9f), 0.0f);
    ApplyCameraTransforms();
    float phase = 0.0f;
    for (auto _ : state) {
      DrawFrame(characters, set.Get(), textures, phase);
      rig.dev->Present(nullptr, nullptr, nullptr, nullptr);
      // Moves the pose on so that successive frames do not repeat the same skinning and shadows.
      phase += 0.1f;
    }
    // Comes to 8 x 2000 + 10000 = 26000, counting each mesh once and leaving out the extra outline
    // and receiver passes.
    state.counters["triangles"] = 8 * characters[0]->m_SubMeshes[0].m_Groups[0].TriangleCount() + 10000;
    for (CTextureRecord* t : textures) ReleaseTexture(t);
  }
  rig.Free();
}

void BM_MeshDrawFrameRecordingDevice(benchmark::State& state) { RunFrames(state, false); }
BENCHMARK(BM_MeshDrawFrameRecordingDevice)->Unit(benchmark::kMillisecond);

void BM_MeshDrawFrameGL(benchmark::State& state) { RunFrames(state, true); }
// Wall time is used because CPU time would miss any waiting on the graphics driver.
BENCHMARK(BM_MeshDrawFrameGL)->Unit(benchmark::kMillisecond)->UseRealTime();

// One character's shadow: projection of about 1,000 skinned vertices, 2,000 triangles rasterised,
// the box passes.
void BM_ShadowOfOneCharacter(benchmark::State& state) {
  TRef<CMeshRecord> mesh = Character(25, 40);
  const std::vector<CMatrix43> bones = Pose(0.5f);
  CShadowCasterInput in;
  in.mesh = mesh.Get();
  in.bones = bones.data();
  in.boneCount = kBones;
  std::vector<uint8_t> coverage(kCoverageBytes);
  std::vector<CShadowPoint> scratch;
  CShadowResult out;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ComputeShadowCoverage(in, coverage.data(), scratch, out));
  }
}
BENCHMARK(BM_ShadowOfOneCharacter)->Unit(benchmark::kMicrosecond);

// CPU skinning of 10,000 vertices with one, two and four influences.
void BM_SkinTenThousandVertices(benchmark::State& state) {
  // Turns the influence count into the highest influence index, so an argument of 4 gives k = 3.
  const int k = static_cast<int>(state.range(0)) - 1;
  const std::vector<CMatrix43> bones = Pose(0.5f);
  std::vector<CSkinRecord> skin(10000);
  for (size_t i = 0; i < skin.size(); ++i) {
    // The remainder stays within 0 to 26, so b + 3 reaches at most 29, the last bone.
    const uint8_t b = static_cast<uint8_t>(i % (kBones - 3));
    skin[i] = {{0.4f, k >= 1 ? 0.3f : 0.0f, k >= 2 ? 0.2f : 0.0f, k >= 3 ? 0.1f : 0.0f},
               {b, static_cast<uint8_t>(b + 1), static_cast<uint8_t>(b + 2), static_cast<uint8_t>(b + 3)}};
  }
  std::vector<CVector3> out(skin.size());
  for (auto _ : state) {
    for (size_t i = 0; i < skin.size(); ++i) {
      out[i] = SkinPosition(CVector3(0.1f, 0.2f, static_cast<float>(i) * 1e-4f), skin[i], k, bones.data(), kBones);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(skin.size()));
}
BENCHMARK(BM_SkinTenThousandVertices)->Arg(1)->Arg(2)->Arg(4);

}  // namespace
