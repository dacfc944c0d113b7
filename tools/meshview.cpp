// meshview: shows a ".msh" (with its ".inf" and an ".anm") in a window, turned about its centre
// with the mouse (drag to orbit, wheel to zoom, Escape to quit) and playing the animation, with
// its outline and its projected shadow on a floor. With --png it draws N frames without showing
// the window and writes the last one as a PNG (run under X or Xvfb).
//
//   meshview <file.msh> [--inf F.inf] [--anm F.anm] [--textures DIR] [--size WxH] [--yaw DEG]
//            [--pitch DEG] [--zoom F] [--outline] [--png OUT --frames N]
//
// The first frame shows the mesh's whole height (or its width, for a flat mesh) filling the
// picture's height with a small margin; --zoom F brings the camera F times nearer (F < 1: farther).
#include <SDL.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/files.h"
#include "engine/foundation/frame_clock.h"
#include "engine/objects/animation.h"
#include "engine/objects/mesh_assembly.h"
#include "engine/objects/mesh_draw_state.h"
#include "engine/objects/mesh_drawing.h"
#include "engine/objects/mesh_info.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/msh_file.h"
#include "engine/objects/shadow_raster.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/light.h"
#include "engine/render/render_state_cache.h"
#include "engine/render/texture_cache.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "platform/window/window.h"
#include "tools/meshview_pose.h"

namespace {

using namespace RZ;

// Callers test the pointer alone: a zero or negative length or read count gives null with *size
// left at 0, so an empty file counts as unreadable. On success *size is the count really read, not
// the length asked for beforehand.
std::unique_ptr<uint8_t[]> ReadFile(const char* path, size_t* size) {
  *size = 0;
  const int32_t length = GetFileLength(path);
  if (length <= 0) return nullptr;
  std::unique_ptr<uint8_t[]> bytes(new uint8_t[static_cast<size_t>(length)]);
  const int32_t got = ReadWholeFile(path, bytes.get(), length);
  if (got <= 0) return nullptr;
  *size = static_cast<size_t>(got);
  return bytes;
}

// The folder is cut off first so that a dot in a folder name cannot be taken for the extension's.
// Just the last extension goes and the case is kept: "a.b/Hat.v2.msh" gives "Hat.v2".
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  return dot == std::string::npos ? base : base.substr(0, dot);
}

bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // The null tests stand before setjmp because png_jmpbuf needs a valid png. One cleanup serves a
  // half-made pair too, since png_destroy_write_struct accepts pointers to null.
  if (png == nullptr || info == nullptr || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<uint8_t> row(static_cast<size_t>(w) * 3);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t c = argb[static_cast<size_t>(y) * w + x];
      // The top byte is dropped, as the back buffer is X8R8G8B8 and that byte carries no defined
      // alpha. 0xFF303840 becomes the bytes 30 38 40, in the red, green, blue order PNG wants.
      row[static_cast<size_t>(x) * 3 + 0] = static_cast<uint8_t>(c >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(c >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // stdio may hold data back until the close, so a full disk can show up here first; the result of
  // fclose decides success.
  return std::fclose(f) == 0;
}

// Everything that lasts from one frame to the next, shared by the event handler and DrawFrame. The
// mesh is counted by its TRef, while animation and shadowTexture are raw pointers that main
// releases by hand.
struct CViewer {
  TRef<CMeshRecord> mesh;
  CAnimation* animation = nullptr;
  // Storage behind state.bones, so it must live and stay unresized while the state is set for
  // drawing.
  std::vector<CMatrix43> bones;
  CMeshDrawState state;
  float yaw = 0.6f, pitch = 0.35f, distance = 4.0f;
  bool dragging = false;
  bool quit = false;
  bool outline = false;
  CTextureRecord* shadowTexture = nullptr;
  // Sized once and refilled by the shadow step of a frame, which saves an allocation per frame.
  std::vector<uint8_t> coverage = std::vector<uint8_t>(kCoverageBytes);
  std::vector<CShadowPoint> scratch;
};

// Runs inside PumpMessages with the viewer as its user pointer. It changes just the viewer's
// fields; the next DrawFrame turns them into a camera, and the main loop checks quit after that
// frame.
void OnEvent(void* user, const SDL_Event& e) {
  auto* v = static_cast<CViewer*>(user);
  switch (e.type) {
    case SDL_MOUSEBUTTONDOWN:
      v->dragging = true;
      break;
    case SDL_MOUSEBUTTONUP:
      v->dragging = false;
      break;
    case SDL_MOUSEMOTION:
      if (v->dragging) {
        // A hundredth of a radian per pixel: dragging 100 pixels turns the view by 1 radian, about
        // 57 degrees.
        v->yaw -= static_cast<float>(e.motion.xrel) * 0.01f;
        v->pitch += static_cast<float>(e.motion.yrel) * 0.01f;
        // Stops a drag at about 86 degrees, short of a right angle, where the eye would stand
        // straight above or below the target and the yaw would no longer move it.
        if (v->pitch > 1.5f) v->pitch = 1.5f;
        if (v->pitch < -1.5f) v->pitch = -1.5f;
      }
      break;
    case SDL_MOUSEWHEEL:
      // Scaling by a factor, not by a fixed step, makes a notch feel alike near and far and keeps
      // the distance positive: 4.0 goes to 3.6 and then 3.24.
      v->distance *= e.wheel.y > 0 ? 0.9f : 1.1f;
      break;
    case SDL_KEYDOWN:
      if (e.key.keysym.sym == SDLK_ESCAPE) v->quit = true;
      break;
    case SDL_QUIT:
      v->quit = true;
      break;
    default:
      break;
  }
}

// Sets the camera and the pose first, because the shadow and the mesh both depend on them, then
// draws between BeginFrame and EndFrame. Presenting is left to the caller, so that the back buffer
// can still be read afterwards.
void DrawFrame(CViewer& v, int32_t timeMs) {
  const CBoundingBox& b = v.mesh->m_Bounds;
  const CVector3 target = b.m_Centre;
  // Spherical coordinates about the centre with z up. Yaw 0 and pitch 0 put the eye at distance
  // along -y, yaw of 90 degrees moves it to +x, and a positive pitch raises it. The offset's
  // length equals distance at whatever angles.
  const CVector3 eye(target.x + v.distance * std::cos(v.pitch) * std::sin(v.yaw),
                     target.y - v.distance * std::cos(v.pitch) * std::cos(v.yaw),
                     target.z + v.distance * std::sin(v.pitch));
  // The near plane set below is a fifth of the distance within limits: a distance of 4 gives 0.8,
  // from 5 upwards it stays at 1, and below 0.05 it stays at 0.01.
  CCamera& camera = GetCamera();
  // Near enough not to cut a close-up mesh, far enough to keep the depth buffer's precision.
  camera.SetNear(std::clamp(v.distance * 0.2f, 0.01f, 1.0f));
  camera.SetLookAt(eye, target, 0.0f);
  camera.SetWorldMatrix(CMatrix43(), true);
  ApplyCameraTransforms();

  // The state outlives the frame, so the flag is cleared before each attempt; otherwise a failed
  // pose would leave the previous frame's bones in use.
  v.state.poseApplied = false;
  if (v.animation != nullptr && v.mesh->m_Skeleton && v.animation->GetPart(0) != nullptr &&
      meshview::PosePart(*v.animation->GetPart(0), *v.mesh->m_Skeleton, timeMs, v.bones)) {
    // Taken again after every successful pose, because PosePart refills the vector and may move
    // its storage.
    v.state.bones = v.bones.data();
    v.state.boneCount = static_cast<int32_t>(v.bones.size());
    v.state.poseApplied = true;
  }

  ClearTarget(0xFF303840u, true);
  BeginFrame();
  // The shadow on the ground, then the mesh with its outline.
  CShadowCasterInput in;
  in.mesh = v.mesh.Get();
  in.bones = v.state.poseApplied ? v.state.bones : nullptr;
  in.boneCount = v.state.boneCount;
  // The floor lies at the bottom of the mesh's bounds: a centre at z 0.9 with a half height of 0.9
  // gives 0. It comes from the record's bounds, not from the pose, so it does not bob with the
  // animation.
  in.ground = b.m_Centre.z - b.m_HalfExtents.z;
  CShadowResult shadow;
  // The coverage is computed in memory, uploaded, and then drawn as a quad. A missing texture or a
  // failing step leaves out the shadow and the rest of the frame goes on. The format must be the
  // one the texture was made with, hence the same ChooseShadowFormat call as in main.
  if (v.shadowTexture != nullptr && ComputeShadowCoverage(in, v.coverage.data(), v.scratch, shadow) &&
      UploadShadowTexels(v.shadowTexture, v.coverage.data(), ChooseShadowFormat())) {
    CShadowQuad quad;
    quad.texture = v.shadowTexture;
    for (int i = 0; i < 4; ++i) quad.rect[i] = shadow.rect[i];
    DrawShadowQuads(&quad, 1);
    // Puts the identity back after the quads, so the mesh is drawn in the same space the camera
    // and shadow were worked out for.
    camera.SetWorldMatrix(CMatrix43(), true);
  }
  SetMeshDrawState(&v.state);
  if (v.outline) {
    v.state.outlineColor = 0xFF000000u;
    // Grows in step with the camera's distance, so zooming out widens the outline in the mesh's
    // own units: a distance of 4 gives about 0.229, and 8 gives twice that.
    v.state.outlineScale = v.distance * 0.03f * 1.9098592f;
    // The flag lives on the shared record and must be set for this one draw. It is cleared at once
    // so that the ordinary draw below, and the next frame's, are not outline passes.
    v.mesh->m_Flags |= kMeshOutlinePass;
    DrawMeshRecord(v.mesh.Get());
    v.mesh->m_Flags &= ~kMeshOutlinePass;
  }
  DrawMeshRecord(v.mesh.Get());
  // Detaches the viewer's state, so no pointer into it stays set between frames.
  SetMeshDrawState(nullptr);
  EndFrame();
}

// Must be called after DrawFrame and before PresentFrame: with the DISCARD swap effect the back
// buffer's contents are undefined once presented. An empty vector means failure. The width and
// height must be those of the render target.
std::vector<uint32_t> ReadBack(IDirect3DDevice9* dev, int w, int h) {
  std::vector<uint32_t> out;
  IDirect3DSurface9* bb = nullptr;
  if (dev->GetRenderTarget(0, &bb) != D3D_OK || bb == nullptr) return out;
  D3DLOCKED_RECT lr{};
  if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    out.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
      // Copies row by row because Pitch, the bytes from one row to the next, may exceed w * 4.
      std::memcpy(&out[static_cast<size_t>(y) * w], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                  static_cast<size_t>(w) * 4);
    }
    bb->UnlockRect();
  }
  // GetRenderTarget adds a reference, which has to be given back even when the lock failed.
  bb->Release();
  return out;
}

// The camera's distance from the mesh's centre at which its height (or, for a mesh wider than
// tall, its width) fills the picture's height with a margin of a tenth, the near half of its
// depth in front of the centre counted in.
float FramingDistance(const CBoundingBox& b, const CCamera& camera) {
  const CVector3 size = b.m_HalfExtents * 2.0f;
  // The diagonal of the footprint, not its width, so that the mesh still fits when turned to
  // another yaw.
  const float across = std::sqrt(size.x * size.x + size.y * size.y);
  // For half extents (0.3, 0.4, 0.9), across is 1.0; at an aspect of 4/3 it needs 0.75, so the
  // height 1.8 wins and frame is 1.98. The 0.05 floor keeps the distance above zero for a mesh
  // with empty bounds.
  const float frame = std::max({size.z, across / camera.m_Aspect, 0.05f}) * 1.1f;
  const float halfTan = camera.m_ZScale > 0.0f ? 1.0f / camera.m_ZScale : 0.5f;
  // Continuing that example with m_ZScale 2, halfTan is 0.5 and the result is 0.99 / 0.5 + 0.5 =
  // 2.48.
  return frame * 0.5f / halfTan + across * 0.5f;
}

int Usage() {
  std::fprintf(stderr,
               "usage: meshview <file.msh> [--inf F.inf] [--anm F.anm] [--textures DIR] [--size WxH] [--yaw DEG]\n"
               "                [--pitch DEG] [--zoom F] [--outline] [--png OUT --frames N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const char* msh = nullptr;
  const char* inf = nullptr;
  const char* anm = nullptr;
  const char* textures = nullptr;
  const char* png = nullptr;
  int frames = 1;
  int width = 800, height = 600;
  float zoom = 1.0f;
  CViewer viewer;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool more = i + 1 < argc;
    // An option that lacks its value fails this test and the ones like it, then falls through to
    // the usage message because it starts with a dash.
    if (a == "--inf" && more) {
      inf = argv[++i];
    } else if (a == "--anm" && more) {
      anm = argv[++i];
    } else if (a == "--textures" && more) {
      textures = argv[++i];
    } else if (a == "--png" && more) {
      png = argv[++i];
    } else if (a == "--frames" && more) {
      frames = std::atoi(argv[++i]);
    } else if (a == "--yaw" && more) {
      viewer.yaw = static_cast<float>(std::atof(argv[++i])) * 0.017453292f;
    } else if (a == "--pitch" && more) {
      viewer.pitch = static_cast<float>(std::atof(argv[++i])) * 0.017453292f;
    } else if (a == "--zoom" && more) {
      zoom = static_cast<float>(std::atof(argv[++i]));
      // Written as a negated range so that NaN is refused as well. Text that is no number reads as
      // 0 and is refused too, which keeps the later division by zoom sound.
      if (!(zoom >= 0.01f && zoom <= 100.0f)) return Usage();
    } else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 || width > 4096 ||
          height > 4096) {
        return Usage();
      }
    } else if (a == "--outline") {
      viewer.outline = true;
    } else if (a[0] != '-' && msh == nullptr) {
      msh = argv[i];
    } else {
      return Usage();
    }
  }
  if (msh == nullptr || frames < 1) return Usage();

  qim::WindowOptions o;
  o.title = "meshview";
  o.width = width;
  o.height = height;
  o.hidden = png != nullptr;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  if (!window) {
    std::fprintf(stderr, "meshview: no window (is there an X display?)\n");
    return 1;
  }
  IDirect3D9* d3d = qim::d3d9::CreateGLDirect3D9();
  D3DPRESENT_PARAMETERS pp{};
  pp.BackBufferWidth = static_cast<UINT>(width);
  pp.BackBufferHeight = static_cast<UINT>(height);
  pp.BackBufferFormat = D3DFMT_X8R8G8B8;
  pp.BackBufferCount = 1;
  pp.SwapEffect = D3DSWAPEFFECT_DISCARD;
  pp.Windowed = TRUE;
  pp.EnableAutoDepthStencil = TRUE;
  // With 16 bits of depth the choice of near plane matters much, which is why DrawFrame moves it
  // with the distance.
  pp.AutoDepthStencilFormat = D3DFMT_D16;
  IDirect3DDevice9* dev = nullptr;
  if (d3d == nullptr ||
      d3d->CreateDevice(0, D3DDEVTYPE_HAL, window.get(), D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev) != D3D_OK) {
    std::fprintf(stderr, "meshview: no GL device\n");
    return 1;
  }
  AdoptRenderDevice(d3d, dev, window.get(), pp, false);
  SetCurrentViewport(D3DVIEWPORT9{0, 0, static_cast<DWORD>(width), static_cast<DWORD>(height), 0.0f, 1.0f});
  // Has to come before FramingDistance, which reads the camera's aspect and scale.
  GetCamera().SetViewport(width, height, 0, 0, true);
  FillRenderStateCache();
  SetMainLight(CVector3(1.0f, -1.0f, 1.5f));
  if (textures != nullptr) SetTextureFolder(textures);

  // From here on failures set status instead of returning, so that the release steps at the end
  // still run.
  int status = 0;
  {
    size_t size = 0;
    std::unique_ptr<uint8_t[]> bytes = ReadFile(msh, &size);
    if (!bytes) {
      std::fprintf(stderr, "meshview: cannot read %s\n", msh);
      status = 1;
    } else {
      viewer.mesh = CMeshRecord::Create(BaseName(msh).c_str());
      BuildMeshFromBytes(*viewer.mesh, bytes.get(), size, true, false);
      if (inf != nullptr) {
        size_t infSize = 0;
        std::unique_ptr<uint8_t[]> infBytes = ReadFile(inf, &infSize);
        if (!infBytes || !ReadMeshExtraInfo(*viewer.mesh, infBytes.get(), infSize)) {
          // A bad extra-information file is a warning, not an error: the mesh is still shown and
          // the rules below are applied either way.
          std::fprintf(stderr, "meshview: %s ignored\n", inf);
        }
        assembly::ApplyRulesAfterExtraInfo(*viewer.mesh);
      }
      if (viewer.mesh->m_SubMeshes.empty()) {
        std::fprintf(stderr, "meshview: %s holds no mesh the engine can draw\n", msh);
        status = 1;
      }
    }
    if (status == 0 && anm != nullptr) {
      size_t anmSize = 0;
      std::unique_ptr<uint8_t[]> anmBytes = ReadFile(anm, &anmSize);
      // Stays as the reason when there are no bytes to parse; otherwise ParseAnimation gets the
      // chance to replace it. Without an animation the mesh is shown unposed.
      const char* why = "cannot read the file";
      if (anmBytes) viewer.animation = ParseAnimation(anmBytes.get(), anmSize, BaseName(anm).c_str(), &why);
      if (viewer.animation == nullptr) std::fprintf(stderr, "meshview: %s: %s\n", anm, why);
    }
    if (status == 0) {
      // A zoom of 2 halves the framing distance.
      viewer.distance = FramingDistance(viewer.mesh->m_Bounds, GetCamera()) / zoom;
      viewer.shadowTexture = MakeShadowTexture(ChooseShadowFormat());
      int32_t timeMs = 0;
      if (png != nullptr) {
        std::vector<uint32_t> pixels;
        for (int f = 0; f < frames; ++f) {
          DrawFrame(viewer, timeMs);
          if (f + 1 == frames) pixels = ReadBack(dev, width, height);
          PresentFrame();
          // A fixed step instead of the clock makes the picture depend on the frame count alone:
          // with --frames 10 the written frame is the one at 297 ms.
          timeMs += 33;
        }
        if (pixels.empty() || !WritePng(png, width, height, pixels)) {
          std::fprintf(stderr, "meshview: cannot write %s\n", png);
          status = 1;
        }
      } else {
        uint32_t last = SDL_GetTicks();
        while (!viewer.quit && !window->closed()) {
          window->PumpMessages(nullptr, nullptr, OnEvent, &viewer);
          const uint32_t now = SDL_GetTicks();
          // The unsigned subtraction stays right when the tick counter wraps round.
          timeMs += static_cast<int32_t>(now - last);
          last = now;
          DrawFrame(viewer, timeMs);
          PresentFrame();
        }
      }
    }
  }
  // The viewer is declared ahead of the window and would outlive the device, so its texture,
  // animation and mesh are let go by hand before ReleaseDevice.
  if (viewer.shadowTexture != nullptr) ReleaseTexture(viewer.shadowTexture);
  if (viewer.animation != nullptr) viewer.animation->Release();
  viewer.mesh = TRef<CMeshRecord>();
  ReleaseDevice();
  ReleaseAllTextures();
  return status;
}
