/*
 * Builds a small two-bone character, its bending animation and a floor in memory, draws them with
 * the engine's mesh code on a hidden window and hands back the pixels. Both public render
 * functions pass their drawing to WithSceneDevice, which sets up the device and the engine's
 * global state and takes them down afterwards. One scene draws the meshes, outlines and shadow
 * step by step, while the other submits engine objects and leaves the shadow to the engine.
 * Camera, draw lists and textures are global, so each scene must empty the lists and release what
 * it made before the device goes.
 */
#include "tests/engine/objects/character_scene.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/objects/animation.h"
#include "engine/objects/mesh_draw_state.h"
#include "engine/objects/mesh_drawing.h"
#include "engine/objects/msh_file.h"
#include "engine/objects/object.h"
#include "engine/objects/shadows.h"
#include "engine/objects/shadow_raster.h"
#include "engine/objects/transparent_primitive.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/draw_list.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/light.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_cache.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/window/window.h"
#include "tests/fixtures/anm_writer.h"
#include "tests/fixtures/msh_writer.h"
#include "tools/meshview_pose.h"

namespace chartest {
namespace {

using namespace RZ;
using qimtest::MshFileDesc;
using qimtest::MshGroup;
using qimtest::MshVertex;

// Body and head name the same skeleton, so one set of bone matrices poses both.
constexpr uint32_t kSkeletonId = 900;

// A box from lo to hi with flat faces, every vertex on one bone.
void AddBox(MshGroup& g, const float lo[3], const float hi[3], uint8_t bone) {
  // Two faces per axis, positive side first, so f / 2 is the axis and n[f][axis] gives the side.
  const float n[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (int f = 0; f < 6; ++f) {
    const int axis = f / 2;
    // The other two axes in cyclic order, so that a cross b points along the positive axis. For
    // the y faces a is z and b is x.
    const int a = (axis + 1) % 3;
    const int b = (axis + 2) % 3;
    // Indices continue after the vertices already in the group, which lets two boxes share one.
    const uint16_t base = static_cast<uint16_t>(g.vertices.size());
    // Bit 0 of k picks the side along a and bit 1 the side along b. Faces share no corners, as
    // each needs its own normal: 24 vertices a box.
    for (int k = 0; k < 4; ++k) {
      float p[3];
      p[axis] = n[f][axis] > 0 ? hi[axis] : lo[axis];
      p[a] = (k & 1) != 0 ? hi[a] : lo[a];
      p[b] = (k & 2) != 0 ? hi[b] : lo[b];
      MshVertex v;
      v.x = p[0];
      v.y = p[1];
      v.z = p[2];
      v.nx = n[f][0];
      v.ny = n[f][1];
      v.nz = n[f][2];
      g.vertices.push_back(v);
      qimtest::MshSkin s;
      s.bones[0] = bone;
      g.skin.push_back(s);
    }
    // Wound so that the face normal points outwards.
    const bool outwards = n[f][axis] > 0;
    // A positive face uses 0 1 2, 1 3 2. A negative one swaps corners 1 and 2 and becomes 0 2 1, 2
    // 3 1, which turns it to face the other way.
    for (uint16_t k : {0, 1, 2, 1, 3, 2}) {
      g.triangles.push_back(static_cast<uint16_t>(base + (outwards ? k : (k == 1 ? 2 : (k == 2 ? 1 : k)))));
    }
  }
}

// The colour is not part of the description; Colour sets it on the mesh once that is built.
qimtest::MshMaterial Coloured() {
  qimtest::MshMaterial m = qimtest::MshMaterial::Textured(255);
  return m;
}

// The upper bone is a child of the root with its joint at z = 1, the height at which the two body
// boxes meet.
MshFileDesc Skinned() {
  MshFileDesc d;
  d.skeletonId = kSkeletonId;
  d.bones = {{"root", -1, qimtest::MshIdentity()}, {"upper", 0, qimtest::MshTranslation(0, 0, 1)}};
  return d;
}

// The description goes through real file bytes and the engine's own reader, so the fixture meshes
// are loaded rather than assembled by hand.
TRef<CMeshRecord> Build(const char* name, const MshFileDesc& d) {
  const std::string bytes = qimtest::WriteMshFile(d);
  TRef<CMeshRecord> mesh = CMeshRecord::Create(name);
  BuildMeshFromBytes(*mesh, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), true, false);
  return mesh;
}

// Changes a material after loading and leaves its other flag bits as they were. A material index
// that does not exist is ignored.
void Colour(CMeshRecord& mesh, size_t material, uint8_t type, D3DCOLOR colour, bool lit) {
  if (material >= mesh.m_Materials.size()) return;
  CMaterial& m = mesh.m_Materials[material];
  m.m_ShadingType = type;
  m.m_FactorColor = colour;
  m.m_Flags = static_cast<uint8_t>(lit ? (m.m_Flags | kMaterialLighting) : (m.m_Flags & ~kMaterialLighting));
}

}  // namespace

// Makes three meshes and the bytes of one animation. The file format gives the shapes; colours and
// some part flags are set on the built meshes afterwards.
CCharacter MakeCharacter() {
  CCharacter c;
  {
    MshFileDesc d = Skinned();
    d.materials = {Coloured()};
    qimtest::MshSubObject sub;
    MshGroup g;
    g.influence = 0;
    // The lower box moves with the root and the upper one with the upper bone. They touch at z =
    // 1, so a bend shows there.
    const float lo0[3] = {-0.3f, -0.2f, 0.0f}, hi0[3] = {0.3f, 0.2f, 1.0f};
    const float lo1[3] = {-0.3f, -0.2f, 1.0f}, hi1[3] = {0.3f, 0.2f, 2.0f};
    AddBox(g, lo0, hi0, 0);
    AddBox(g, lo1, hi1, 1);
    sub.groups.push_back(g);
    d.subObjects.push_back(sub);
    c.body = Build("chr_body", d);
    Colour(*c.body, 0, 0, 0xFF3070D0u, false);
  }
  {
    MshFileDesc d = Skinned();
    d.materials = {Coloured(), Coloured()};
    qimtest::MshSubObject sub;
    MshGroup g;
    // The whole head is on the upper bone, 0.05 above the top of the body, and follows its bend
    // rigidly.
    const float lo[3] = {-0.25f, -0.25f, 2.05f}, hi[3] = {0.25f, 0.25f, 2.55f};
    AddBox(g, lo, hi, 1);
    sub.groups.push_back(g);
    // The visor: a quad in front of the face.
    MshGroup visor;
    visor.material = 1;
    // The quad stands 0.15 in front of the head's face at y = -0.25 and reaches 0.1 past it on
    // both sides. It faces -y and, unlike the boxes, gets no skin entries.
    for (int k = 0; k < 4; ++k) {
      MshVertex v;
      v.x = (k & 1) != 0 ? 0.35f : -0.35f;
      v.y = -0.4f;
      v.z = (k & 2) != 0 ? 2.45f : 2.2f;
      v.ny = -1.0f;
      v.nz = 0.0f;
      visor.vertices.push_back(v);
    }
    visor.triangles = {0, 1, 2, 1, 3, 2};
    sub.groups.push_back(visor);
    d.subObjects.push_back(sub);
    c.head = Build("chr_head", d);
    Colour(*c.head, 0, 0, 0xFFE0B080u, false);
    // An alpha of 0x80 lets about half of what lies behind show through.
    Colour(*c.head, 1, 35, 0x80FF6000u, false);
    if (!c.head->m_SubMeshes.empty() && c.head->m_SubMeshes[0].m_Groups.size() > 1) {
      CMeshPart& v = c.head->m_SubMeshes[0].m_Groups[1];
      // Sorted as transparent with blend order 1, and left out of the outline pass. The size check
      // above keeps this from reaching into a group that was not built.
      v.m_Flags |= kPartSortedTransparent | (1u << kPartBlendOrderShift) | kPartNoOutline;
      // A scrolling visor: drawn from the dynamic vertices like the character.
      v.m_UOffset = 0.25f;
    }
  }
  {
    // No skeleton and no bones: the floor is a plain 6 by 6 quad.
    MshFileDesc d;
    d.materials = {Coloured()};
    qimtest::MshSubObject sub;
    MshGroup g;
    g.g = 0x80;  // receives projected shadows
    for (int k = 0; k < 4; ++k) {
      MshVertex v;
      v.x = (k & 1) != 0 ? 3.0f : -3.0f;
      v.y = (k & 2) != 0 ? 3.0f : -3.0f;
      g.vertices.push_back(v);
    }
    g.triangles = {0, 1, 2, 1, 3, 2};
    sub.groups.push_back(g);
    d.subObjects.push_back(sub);
    c.floor = Build("chr_floor", d);
    Colour(*c.floor, 0, 0, 0xFFB0B0A0u, false);
    // The receiver mark is set on the mesh and on its part, in addition to the group bit in the
    // file.
    c.floor->m_Flags |= kMeshShadowReceiver;
    if (!c.floor->m_SubMeshes.empty()) c.floor->m_SubMeshes[0].m_Groups[0].m_Flags |= kPartShadowReceiver;
  }
  // The animation: 5 frames, the upper bone bending forward about x to 40 degrees.
  qimtest::AnmFile a;
  a.frameCount = 5;
  qimtest::AnmPart part;
  part.frameCount = 5;
  part.parents = {255, 0};
  for (int t = 0; t < 2; ++t) {
    qimtest::AnmTrack track;
    track.constant = true;
    // The upper bone keeps its distance of 1 from the root in each frame, matching the skeleton's
    // joint.
    track.constantTranslation[2] = t == 1 ? 1.0f : 0.0f;
    for (int f = 0; f < 5; ++f) {
      // 0.17453292 is 10 degrees in radians, so the five frames bend by 0, 10, 20, 30 and 40
      // degrees. The root stays unturned.
      const float bend = t == 1 ? static_cast<float>(f) * 0.17453292f : 0.0f;
      track.angles[0].values.push_back(qimtest::AnmAngleWord(bend));
      track.angles[1].values.push_back(qimtest::AnmAngleWord(0.0f));
      track.angles[2].values.push_back(qimtest::AnmAngleWord(0.0f));
    }
    part.tracks.push_back(track);
  }
  a.parts.push_back(part);
  c.animationBytes = qimtest::WriteAnm(a).bytes;
  return c;
}

// Parses the stored bytes anew on each call. If that fails, or the body has no skeleton, the
// matrices keep their starting values and only the extra bend applies.
std::vector<CMatrix43> PoseCharacter(const CCharacter& c, int32_t timeMs, float extraBendDegrees) {
  std::vector<CMatrix43> bones(2);
  CAnimation* a =
      ParseAnimation(reinterpret_cast<const uint8_t*>(c.animationBytes.data()), c.animationBytes.size(), "chr_bend");
  if (a != nullptr && c.body->m_Skeleton && a->GetPart(0) != nullptr) {
    meshview::PosePart(*a->GetPart(0), *c.body->m_Skeleton, timeMs, bones);
  }
  if (a != nullptr) a->Release();
  if (extraBendDegrees != 0.0f && bones.size() > 1) {
    // A further turn of the upper bone about its joint at (0, 0, 1).
    CMatrix43 turn;
    // Degrees to radians: 15 degrees become about 0.262.
    turn.SetRotationX(extraBendDegrees * 0.017453292f);
    CMatrix43 to, back;
    to.SetTranslation(CVector3(0, 0, -1));
    back.SetTranslation(CVector3(0, 0, 1));
    // Moves the joint to the origin, turns, and moves it back. Without the two shifts the bone
    // would swing about the character's feet. The fixed point is right because the root does not
    // move in this animation.
    bones[1].Multiply(to);
    bones[1].Multiply(turn);
    bones[1].Multiply(back);
  }
  return bones;
}

// The camera must be set before this call, since the shadow uses its inverse view. Order matters
// from here on: floor, shadow on the floor, outlines, solid meshes, and last the queued
// transparent parts.
void DrawCharacterFrame(CCharacter& c, const std::vector<CMatrix43>& bones, const CMatrix43& world) {
  CCamera& camera = GetCamera();
  CMeshDrawState state;
  // The state borrows the caller's matrices, so they have to outlive this call.
  state.bones = bones.data();
  state.boneCount = static_cast<int32_t>(bones.size());
  state.poseApplied = true;
  state.world = world;
  state.outlineColor = 0xFF101010u;
  state.outlineScale = 3.0f;
  state.depth = 5.0f;

  // The shadow of the largest part (the body).
  CShadowCasterInput in;
  in.mesh = c.body.Get();
  in.world = world;
  in.bones = state.bones;
  in.boneCount = state.boneCount;
  in.inverseView = camera.m_InverseView;
  // Static, so the buffers are kept from one frame to the next.
  static std::vector<uint8_t> coverage(kCoverageBytes);
  static std::vector<CShadowPoint> scratch;
  CShadowResult shadow;
  // Made at the first draw and kept with the character; RenderCharacterScene releases it.
  if (c.shadowTexture == nullptr) c.shadowTexture = MakeShadowTexture(ChooseShadowFormat());
  CTextureRecord* texture = c.shadowTexture;
  // Texels are uploaded only if the coverage was computed, and if either step fails the floor is
  // drawn without a shadow. The upload asks for the same format the texture was made with.
  const bool shadowed = ComputeShadowCoverage(in, coverage.data(), scratch, shadow) &&
                        UploadShadowTexels(texture, coverage.data(), ChooseShadowFormat());

  // The floor has its own place and no pose, so the world matrix goes back to the identity and no
  // draw state is set.
  camera.SetWorldMatrix(CMatrix43(), true);
  SetMeshDrawState(nullptr);
  DrawMeshRecord(c.floor.Get());
  if (shadowed) {
    // Points into the local shadow result, which must stay alive during the receiver pass. That
    // pass draws over the floor and so has to come after it.
    CReceiverShadow r{texture, &shadow.textureMatrix.m[0][0]};
    DrawMeshShadowReceiverPass(c.floor.Get(), &r, 1);
  }
  camera.SetWorldMatrix(world, true);
  SetMeshDrawState(&state);
  // Both outlines are drawn before either solid mesh, so the head's outline does not land on a
  // finished body. The flag is cleared again because the next loop draws the same records
  // normally.
  for (CMeshRecord* m : {c.body.Get(), c.head.Get()}) {
    m->m_Flags |= kMeshOutlinePass;
    DrawMeshRecord(m);
    m->m_Flags &= ~kMeshOutlinePass;
  }
  for (CMeshRecord* m : {c.body.Get(), c.head.Get()}) DrawMeshRecord(m);
  // The draw state is a local variable, so the engine must let go of it before this function
  // returns.
  SetMeshDrawState(nullptr);
  // The transparent visor, queued to list 4 by the head's static path.
  RenderDrawLists(0);
}

// Writes three bytes per block, red, green and blue, row by row. Pixels beyond the last whole
// block are left out.
std::vector<uint8_t> BlockAverages(const std::vector<uint32_t>& picture, int width, int height, int block) {
  std::vector<uint8_t> out;
  for (int by = 0; by < height / block; ++by) {
    for (int bx = 0; bx < width / block; ++bx) {
      int sum[3] = {0, 0, 0};
      for (int y = 0; y < block; ++y) {
        for (int x = 0; x < block; ++x) {
          const uint32_t c = picture[static_cast<size_t>((by * block + y) * width + bx * block + x)];
          sum[0] += static_cast<int>((c >> 16) & 0xFF);
          sum[1] += static_cast<int>((c >> 8) & 0xFF);
          sum[2] += static_cast<int>(c & 0xFF);
        }
      }
      // Adding half the pixel count rounds to the nearest value: with 64 pixels a sum of 100 gives
      // (100 + 32) / 64 = 2, where plain division would give 1.
      for (int s : sum) out.push_back(static_cast<uint8_t>((s + block * block / 2) / (block * block)));
    }
  }
  return out;
}

namespace {

void ReadBack(IDirect3DDevice9* dev, std::vector<uint32_t>* picture) {
  // Zeroed first, so a failed lock leaves a black picture of the right size.
  picture->assign(static_cast<size_t>(kSceneWidth) * kSceneHeight, 0);
  IDirect3DSurface9* bb = nullptr;
  if (dev->GetRenderTarget(0, &bb) == D3D_OK && bb != nullptr) {
    D3DLOCKED_RECT lr{};
    if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
      for (int y = 0; y < kSceneHeight; ++y) {
        // Copied row by row, since the surface's pitch may be larger than the visible row.
        std::memcpy(&(*picture)[static_cast<size_t>(y) * kSceneWidth], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                    kSceneWidth * 4);
      }
      bb->UnlockRect();
    }
    // GetRenderTarget added a reference, which is given back whether or not the lock worked.
    bb->Release();
  }
}

// Opens a hidden window with a GL device of the scene's size, runs draw with it, and takes it all
// down again. False (with the reason) without a display.
template <typename Draw>
bool WithSceneDevice(std::string* error, Draw draw) {
  // An empty DISPLAY counts as none. The golden test uses the false result to skip rather than
  // fail.
  const char* display = std::getenv("DISPLAY");
  if (display == nullptr || *display == 0) {
    *error = "no X display";
    return false;
  }
  // Both variables are set before the window is created, replace any earlier value and stay set
  // for the rest of the process.
  setenv("SDL_VIDEODRIVER", "x11", 1);
  setenv("QIM_NO_FRAME_PACING", "1", 1);
  qim::WindowOptions o;
  o.width = kSceneWidth;
  o.height = kSceneHeight;
  o.hidden = true;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  if (!window) {
    *error = "no window";
    return false;
  }
  IDirect3D9* d3d = qim::d3d9::CreateGLDirect3D9();
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = kSceneWidth;
  pp.BackBufferHeight = kSceneHeight;
  // 32 bits a pixel, as ReadBack copies them straight into the picture's words.
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  IDirect3DDevice9* dev = nullptr;
  if (d3d == nullptr ||
      d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.get(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK) {
    *error = "no GL device";
    if (d3d != nullptr) d3d->Release();
    return false;
  }
  // From here on the engine holds the interface and the device, so they are not released in this
  // function but through ReleaseDevice.
  AdoptRenderDevice(d3d, dev, window.get(), pp, false);
  SetCurrentViewport(D3DVIEWPORT9{0, 0, kSceneWidth, kSceneHeight, 0.0f, 1.0f});
  CCamera& camera = GetCamera();
  camera.SetViewport(kSceneWidth, kSceneHeight, 0, 0, true);
  FillRenderStateCache();
  draw(dev);
  // Runs after draw has returned, while the window still exists: the window is closed only when
  // this function ends. The camera is global and is reset for the next scene.
  ReleaseDevice();
  ReleaseAllTextures();
  camera.SetDefaults();
  return true;
}

}  // namespace

bool RenderCharacterScene(std::vector<uint32_t>* picture, std::string* error, float extraBendDegrees) {
  return WithSceneDevice(error, [&](IDirect3DDevice9* dev) {
    // Lives inside the callback, so the meshes are gone before the device is released.
    CCharacter c = MakeCharacter();
    CCamera& camera = GetCamera();
    camera.SetLookAt(CVector3(-4.0f, -4.5f, 3.5f), CVector3(-0.4f, 0.2f, 0.9f), 0.0f);
    camera.SetWorldMatrix(CMatrix43(), true);
    ApplyCameraTransforms();
    // With keys 100 ms apart, 200 ms is exactly frame 2, a bend of 20 degrees before the extra
    // turn.
    const std::vector<CMatrix43> bones = PoseCharacter(c, 200, extraBendDegrees);
    ClearTarget(0xFF202830u, true);
    BeginFrame();
    DrawCharacterFrame(c, bones, CMatrix43());
    EndFrame();
    // Read before anything is released, once the frame has ended.
    ReadBack(dev, picture);
    // Pending transparent work and draw lists are emptied while the character's meshes still
    // exist.
    CPrimitiveTransparent::ReleasePending();
    ClearDrawLists();
    if (c.shadowTexture != nullptr) ReleaseTexture(c.shadowTexture);
  });
}

// Draws the body as an engine object above or beside the floor. It is given no bones, so it stands
// unposed, and casterAt alone decides where it is.
bool RenderObjectShadowScene(std::vector<uint32_t>* picture, std::string* error, const CVector3& casterAt,
                             bool groundShadowsOff) {
  return WithSceneDevice(error, [&](IDirect3DDevice9* dev) {
    CCharacter c = MakeCharacter();
    // The engine's own slots, quads and receiver pass, as at engine start.
    InitShadows();
    SetGroundShadowsOff(groundShadowsOff);
    Object* caster = Object::Create();
    caster->AddPart(c.body.Get(), false);
    caster->SetCastsShadow(true);
    caster->SetPosition(casterAt, 0.0f, 1.0f);
    Object* floor = Object::Create();
    floor->AddPart(c.floor.Get(), false);
    // The object needs its own receiver flag besides the marks on the floor's mesh.
    floor->SetFlag(kObjShadowReceiver, true);
    CCamera& camera = GetCamera();
    camera.SetLookAt(CVector3(-4.0f, -4.5f, 3.5f), CVector3(-0.4f, 0.2f, 0.9f), 0.0f);
    camera.SetWorldMatrix(CMatrix43(), true);
    ApplyCameraTransforms();
    ClearTarget(0xFF202830u, true);
    BeginFrame();
    // Submitting queues or draws the objects; the lists are rendered once both are in.
    floor->Submit(true);
    caster->Submit(true);
    RenderDrawLists(0);
    EndFrame();
    ReadBack(dev, picture);
    CPrimitiveTransparent::ReleasePending();
    ClearDrawLists();
    // Shadow state is reset before the two objects are released.
    ResetDynamicShadows();
    caster->Release();
    floor->Release();
    // A global setting, turned back so that the next scene starts with ground shadows on.
    SetGroundShadowsOff(false);
    ReleaseShadows();
  });
}

}  // namespace chartest
