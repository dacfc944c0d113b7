// filmview: plays a ".flm" film from a data folder in a window, as a game panel shows it: the
// presenter ("hero.msh" with its hat, outlined) bound to the film's role-0 slot, every set object
// activated, ticks of 100 ms, and the fixed camera of the game scenes. Props draw themselves.
//
// Keys: Space pauses and resumes, Right (or '.') steps one tick and pauses, Tab picks the next
// channel, Up and Down move it by 0.1, '0' and '1' set it to 0 or 1, Escape quits. Lines typed on
// the standard input as "NAME VALUE" set a channel by name. Every change prints the channels.
//
// With --png the window stays hidden: N frames of 33 ms are drawn and the last is written as a
// PNG (with --shots F1,F2,... the frames F1, F2, ... are written as OUT_F1.png, ...). Run under X
// or Xvfb.
//
//   filmview <film.flm> [--data DIR] [--size WxH] [--set NAME=VALUE[@TICK]]... [--png OUT
//            [--frames N] [--shots F1,F2,...]]
#include <SDL.h>
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/list_node.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/shell_services.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "platform/d3d9/d3d9.h"
#include "platform/fs/path.h"
#include "platform/window/window.h"

namespace {

// Plays one film as a scene in fixed ticks and draws a frame on each pass of a loop. main reads
// the options, starts window and engine, then runs one of two loops: a set number of 33 ms frames
// for pictures, or a real-time loop with keys and typed commands. Both call Advance, Draw and
// PresentFrame in that order. CViewer carries the scene, the tick count and the pause state
// between these steps, the key handler and the command reader. Teardown unbinds the presenter,
// deletes the scene, releases the presenter and only then stops the engine.
constexpr int32_t kTickMs = 100;
// Used by the picture loop only, which makes its output independent of the machine's speed; the
// window loop measures real time.
constexpr int32_t kFrameMs = 33;
constexpr int kHatBone = 29;

// One --set option. The value is applied once, when the tick counter reaches tick; counting starts
// at 1.
struct CChannelSet {
  std::string name;
  float value = 0.0f;
  int tick = 1;
};

// main owns what the two pointers lead to and gives it back at the end; presenter may be null,
// scene may not once the loops run.
struct CViewer {
  RZ::CScene* scene = nullptr;
  RZ::Object* presenter = nullptr;
  // Milliseconds that have passed but have not yet been turned into ticks.
  int32_t accumulator = 0;
  int ticks = 0;
  bool paused = false;
  bool stepOnce = false;
  bool quit = false;
  int selected = 0;
};

// Takes pixels as 0xAARRGGBB, w * h of them without gaps, and writes 8-bit RGB, dropping the
// alpha. False means that the file could not be opened, written or closed.
bool WritePng(const std::string& path, int w, int h, const std::vector<uint32_t>& argb) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
  // The null tests must come before setjmp, because png_jmpbuf needs a valid struct. libpng
  // reports later errors by jumping back here.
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
      // The shifts pick red, green and blue by value, whatever the byte order of the machine:
      // 0xFF6F8FA8 becomes the bytes 6F, 8F, A8.
      const uint32_t c = argb[static_cast<size_t>(y) * w + x];
      row[static_cast<size_t>(x) * 3 + 0] = static_cast<uint8_t>(c >> 16);
      row[static_cast<size_t>(x) * 3 + 1] = static_cast<uint8_t>(c >> 8);
      row[static_cast<size_t>(x) * 3 + 2] = static_cast<uint8_t>(c);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  // Buffered data may reach the disk only at fclose, so a full disk can show up here first.
  return std::fclose(f) == 0;
}

// Copies the current render target. The target must be at least w by h with 4 bytes a pixel; an
// empty result tells the caller that it could not be read.
std::vector<uint32_t> ReadBack(IDirect3DDevice9* dev, int w, int h) {
  std::vector<uint32_t> out;
  IDirect3DSurface9* bb = nullptr;
  if (dev == nullptr || dev->GetRenderTarget(0, &bb) != D3D_OK || bb == nullptr) return out;
  D3DLOCKED_RECT lr{};
  if (bb->LockRect(&lr, nullptr, D3DLOCK_READONLY) == D3D_OK) {
    out.resize(static_cast<size_t>(w) * h);
    // Copied row by row because Pitch, the distance between rows in bytes, may be larger than w *
    // 4.
    for (int y = 0; y < h; ++y)
      std::memcpy(&out[static_cast<size_t>(y) * w], static_cast<uint8_t*>(lr.pBits) + y * lr.Pitch,
                  static_cast<size_t>(w) * 4);
    bb->UnlockRect();
  }
  // GetRenderTarget added a reference to the surface, which has to be given back even when the
  // lock failed.
  bb->Release();
  return out;
}

// The presenter as the game scenes show him: outlined, with his hat on the head bone.
RZ::Object* MakePresenter() {
  RZ::Object* object = RZ::Object::Create();
  if (object == nullptr) return nullptr;
  object->GetAnimController();
  RZ::TRef<RZ::CMeshRecord> hero = RZ::GetMesh("hero.msh", true);
  if (hero) object->SetMesh(hero.Get());
  object->SetOutlined(true);
  object->m_OutlineColor = CColor(0xFF000000u);
  object->m_OutlineWidth = 0.02f;
  RZ::TRef<RZ::CMeshRecord> hat = RZ::GetMesh("hat.msh", true);
  // Without a hat mesh, or with one that has its own skeleton, the presenter is returned
  // bareheaded instead of failing.
  if (!hat || hat->m_Skeleton) return object;
  const int id = object->AddPart(hat.Get(), false);
  // AddPart gives back an id and not the part itself, so the part is looked up in the object's
  // list.
  for (RZ::CListNode* node = object->FirstPartNode(); node != nullptr; node = node->next) {
    auto* part = static_cast<RZ::CObjectPart*>(node->item);
    if (part == nullptr || part->id != id) continue;
    RZ::CMatrix43 place;  // the head bone's frame in the model
    place.SetRow(0, CVector3(0.0f, 0.0f, 1.0f));
    place.SetRow(1, CVector3(-1.0f, 0.0f, 0.0f));
    place.SetRow(2, CVector3(0.0f, -1.0f, 0.0f));
    // The bit patterns give the exact float values, with no rounding from a decimal text.
    place.SetTranslation(CVector3(std::bit_cast<float>(0x3D14AE43u), 0.0f, std::bit_cast<float>(0x3FD1ADDAu)));
    part->SetBoneIndex(kHatBone);
    // The inverse turns model coordinates into coordinates relative to the head bone, so a hat
    // modelled in place on the figure stays there while it follows the bone.
    part->offset.SetInverse(place);
  }
  return object;
}

// Prints one line with the tick, the pause state and each channel's value; the star marks the
// channel that the arrow keys change.
void PrintChannels(const CViewer& v) {
  std::printf("tick %d%s:", v.ticks, v.paused ? " (paused)" : "");
  for (int32_t i = 0; i < v.scene->GetChannelCount(); ++i) {
    const char* name = v.scene->GetName(i);
    std::printf(" %s%s=%.3f", i == v.selected ? "*" : "", name != nullptr ? name : "?", v.scene->GetChannelValue(i));
  }
  std::printf("\n");
  // Makes the line appear at once when the output goes to a pipe, where it would otherwise wait in
  // the buffer.
  std::fflush(stdout);
}

// SetVariable works by name, so a channel without a name keeps its value and the line printed
// shows the old one. The value is not limited to 0 to 1 here.
void SetSelected(CViewer& v, float value) {
  if (v.scene->GetChannelCount() == 0) return;
  const char* name = v.scene->GetName(v.selected);
  if (name != nullptr) v.scene->SetVariable(name, value);
  PrintChannels(v);
}

void OnEvent(void* user, const SDL_Event& e) {
  auto* v = static_cast<CViewer*>(user);
  if (e.type == SDL_QUIT) v->quit = true;
  if (e.type != SDL_KEYDOWN) return;
  const int32_t channels = v->scene->GetChannelCount();
  switch (e.key.keysym.sym) {
    case SDLK_ESCAPE:
      v->quit = true;
      break;
    case SDLK_SPACE:
      v->paused = !v->paused;
      PrintChannels(*v);
      break;
    case SDLK_RIGHT:
    case SDLK_PERIOD:
      // Only flags are set here; Advance runs the tick on its next call, on the same path as
      // ordinary ticks.
      v->paused = true;
      v->stepOnce = true;
      break;
    case SDLK_TAB:
      // The test avoids a remainder by zero. With 3 channels the selection goes 0, 1, 2 and back
      // to 0.
      if (channels > 0) v->selected = (v->selected + 1) % channels;
      PrintChannels(*v);
      break;
    case SDLK_UP:
      if (channels > 0) SetSelected(*v, v->scene->GetChannelValue(v->selected) + 0.1f);
      break;
    case SDLK_DOWN:
      if (channels > 0) SetSelected(*v, v->scene->GetChannelValue(v->selected) - 0.1f);
      break;
    case SDLK_0:
      SetSelected(*v, 0.0f);
      break;
    case SDLK_1:
      SetSelected(*v, 1.0f);
      break;
    default:
      break;
  }
}

// "NAME VALUE" lines from the standard input (read without blocking).
void ReadCommands(CViewer& v, std::string& pending) {
  char buffer[256];
  // Reads until nothing is left. This relies on main having made the standard input non-blocking;
  // otherwise read would wait for typing and hold up the frames.
  for (;;) {
    const ssize_t got = read(0, buffer, sizeof buffer);
    if (got <= 0) break;
    pending.append(buffer, static_cast<size_t>(got));
  }
  size_t end;
  // Only complete lines are taken. A line that arrives in pieces stays in pending until a later
  // pass brings its line end.
  while ((end = pending.find('\n')) != std::string::npos) {
    const std::string line = pending.substr(0, end);
    pending.erase(0, end + 1);
    char name[64];
    float value = 0.0f;
    // The width 63 leaves room for the terminating zero in name. A line without both a word and a
    // number is skipped silently.
    if (std::sscanf(line.c_str(), "%63s %f", name, &value) == 2) {
      if (!v.scene->SetVariable(name, value)) std::printf("no channel %s\n", name);
      PrintChannels(v);
    }
  }
}

// One tick of the film as the game driver runs it.
void Tick(CViewer& v, const std::vector<CChannelSet>& sets) {
  // The counter rises before the comparison, and values are set before the scene ticks, so "@1"
  // already affects the first tick counted here.
  ++v.ticks;
  for (const CChannelSet& s : sets)
    if (s.tick == v.ticks) v.scene->SetVariable(s.name.c_str(), s.value);
  v.scene->Tick();
}

// Turns elapsed time into ticks and passes on the rest as the time within the tick. dtMs is added
// last, so it counts from the next frame on. With 33 ms frames the accumulator reads 0, 33, 66,
// 99, 132: frame 5 runs the first tick and keeps 32, and frame 8 runs the second.
void Advance(CViewer& v, int32_t dtMs, const std::vector<CChannelSet>& sets) {
  // Handled before the pause test because the step key sets both flags. Clearing the accumulator
  // shows the new tick from its beginning.
  if (v.stepOnce) {
    v.stepOnce = false;
    Tick(v, sets);
    v.accumulator = 0;
    PrintChannels(v);
  }
  // While paused dtMs is dropped, so resuming continues from the same moment instead of catching
  // up.
  if (v.paused) {
    RZ::SetSceneTickTime(v.accumulator);
    return;
  }
  // Exactly 100 ms does not yet tick; the rest left by the loop is therefore 0 to 100.
  while (v.accumulator > kTickMs) {
    Tick(v, sets);
    v.accumulator -= kTickMs;
  }
  RZ::SetSceneTickTime(v.accumulator);
  v.accumulator += dtMs;
}

// Draws the scene at the time Advance has set, so Advance must run first in each pass.
void Draw(CViewer& v) {
  RZ::CCamera& camera = RZ::GetCamera();
  // The angle is pi / 6 radians, which is 30 degrees.
  camera.SetFov(0.5235988f);  // the game scenes' camera
  camera.SetLookAt(CVector3(3.5f, 0.0f, 1.08f), CVector3(-0.4f, 0.0f, 1.48f), 0.0f);
  RZ::ClearTarget(0xFF6F8FA8u, true);
  RZ::BeginFrame();
  v.scene->UpdateFrame();
  // Follows UpdateFrame, so that changes the scene makes to the bound presenter are in place, and
  // precedes RunFrameLayers, as the presenter must be handed in by then.
  if (v.presenter != nullptr) v.presenter->Submit(true);
  RZ::RunFrameLayers();
  RZ::EndFrame();
}

int Usage() {
  std::fprintf(stderr,
               "usage: filmview <film.flm> [--data DIR] [--size WxH] [--set NAME=VALUE[@TICK]]...\n"
               "                [--png OUT [--frames N] [--shots F1,F2,...]]\n");
  return 2;
}

// Splits at the first '=': "mouth=0.5@20" gives the name mouth, the value 0.5 and tick 20; without
// "@" the tick is 1. An empty name, a missing number or other text after the value is refused.
bool ParseSet(const char* text, CChannelSet& out) {
  const char* eq = std::strchr(text, '=');
  if (eq == nullptr || eq == text) return false;
  out.name.assign(text, static_cast<size_t>(eq - text));
  char* end = nullptr;
  out.value = std::strtof(eq + 1, &end);
  if (end == eq + 1) return false;
  out.tick = 1;
  if (*end == '@') {
    out.tick = std::atoi(end + 1);
    // atoi gives 0 for text that is not a number, so this also refuses "@x".
    if (out.tick < 1) return false;
  } else if (*end != '\0') {
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* film = nullptr;
  const char* data = nullptr;
  const char* png = nullptr;
  int frames = 1;
  int width = 640, height = 480;
  std::vector<int> shots;
  std::vector<CChannelSet> sets;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    // Guards each ++i below. An option that lacks its value matches no branch and ends in the
    // usage text.
    const bool more = i + 1 < argc;
    if (a == "--data" && more) {
      data = argv[++i];
    } else if (a == "--png" && more) {
      png = argv[++i];
    } else if (a == "--frames" && more) {
      frames = std::atoi(argv[++i]);
    } else if (a == "--shots" && more) {
      for (const char* p = argv[++i]; *p != '\0';) {
        char* end = nullptr;
        const long f = std::strtol(p, &end, 10);
        if (end == p || f < 1 || f > 100000) return Usage();
        shots.push_back(static_cast<int>(f));
        // Steps over one comma, so "3,10" yields 3 and 10; the next test refuses a number followed
        // by anything else.
        p = *end == ',' ? end + 1 : end;
        if (*end != ',' && *end != '\0') return Usage();
      }
    } else if (a == "--set" && more) {
      CChannelSet s;
      if (!ParseSet(argv[++i], s)) return Usage();
      sets.push_back(s);
    } else if (a == "--size" && more) {
      if (std::sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 16 || height < 16 || width > 4096 ||
          height > 4096)
        return Usage();
    } else if (a[0] != '-' && film == nullptr) {
      film = argv[i];
    } else {
      return Usage();
    }
  }
  if (film == nullptr || frames < 1 || frames > 100000) return Usage();
  // Raises the frame count to the largest shot: --frames 10 with --shots 5,40 draws 40 frames.
  for (int f : shots) frames = std::max(frames, f);
  // From here on relative paths start at the data folder, and that includes the film and the --png
  // output.
  if (data != nullptr && chdir(data) != 0) {
    std::fprintf(stderr, "filmview: no folder %s\n", data);
    return 1;
  }
  qim::fs::ClearFolderCache();

  qim::WindowOptions o;
  o.title = "filmview";
  o.width = width;
  o.height = height;
  o.hidden = png != nullptr;
  std::unique_ptr<qim::Window> window(qim::Window::Create(o));
  if (!window) {
    std::fprintf(stderr, "filmview: no window (is there an X display?)\n");
    return 1;
  }
  // Both sets of services are in place before the engine starts and are taken away after it stops,
  // or at once if it fails to start.
  RZ::SetObjectServices(&RZ::ObjectFloorServices());
  RZ::SetShellServices(&RZ::NullShellServices());
  if (!RZ::EngineStart(width, height, window.get(), false, true)) {
    std::fprintf(stderr, "filmview: no GL device\n");
    RZ::SetShellServices(nullptr);
    RZ::SetObjectServices(nullptr);
    return 1;
  }

  int status = 0;
  CViewer v;
  v.scene = RZ::LoadScene(film);
  if (v.scene == nullptr) {
    std::fprintf(stderr, "filmview: %s gives no scene\n", film);
    status = 1;
  } else {
    v.presenter = MakePresenter();
    v.scene->BindObject(0, 0, v.presenter);
    v.scene->Place(CVector3(0.0f, 0.0f, 0.0f), 0.0f, nullptr);
    for (int32_t i = 0; i < v.scene->GetSetObjectCount(); ++i)
      if (RZ::CPropElement* p = v.scene->GetSetObject(i)) p->Activate();
    if (v.presenter != nullptr) v.presenter->SetCastsShadow(false);
    // This first tick is not counted in v.ticks, so the loops begin at tick 0 with a scene that
    // has already ticked once.
    v.scene->Tick();
    RZ::SetSceneTickTime(0);
    std::printf("%s: %d elements, %d set objects, %d channels\n", film, v.scene->GetElementCount(),
                v.scene->GetSetObjectCount(), v.scene->GetChannelCount());
    PrintChannels(v);

    if (png != nullptr) {
      for (int f = 1; f <= frames; ++f) {
        Advance(v, kFrameMs, sets);
        Draw(v);
        const bool wanted = shots.empty() ? f == frames : std::find(shots.begin(), shots.end(), f) != shots.end();
        if (wanted) {
          std::string out = png;
          if (!shots.empty()) {
            // For "out.png" and frame 5 the name becomes "out_5.png"; a name without ".png" just
            // gets the ending added.
            const size_t dot = out.rfind(".png");
            out = (dot == std::string::npos ? out : out.substr(0, dot)) + "_" + std::to_string(f) + ".png";
          }
          // Read before PresentFrame, since the contents of a back buffer cannot be relied on
          // after it is presented.
          const std::vector<uint32_t> pixels = ReadBack(RZ::DrawDevice(), width, height);
          if (pixels.empty() || !WritePng(out, width, height, pixels)) {
            std::fprintf(stderr, "filmview: cannot write %s\n", out.c_str());
            // A failed picture only changes the exit code; the remaining shots are still tried.
            status = 1;
          }
        }
        RZ::PresentFrame();
      }
      PrintChannels(v);
    } else {
      fcntl(0, F_SETFL, fcntl(0, F_GETFL) | O_NONBLOCK);
      std::string pending;
      uint32_t last = SDL_GetTicks();
      while (!v.quit && !window->closed()) {
        window->PumpMessages(nullptr, nullptr, OnEvent, &v);
        ReadCommands(v, pending);
        const uint32_t now = SDL_GetTicks();
        // The unsigned difference stays right when the millisecond counter wraps. The limit of 250
        // keeps a long stall from being replayed: with at most 100 ms left over, one pass runs no
        // more than 3 ticks.
        Advance(v, static_cast<int32_t>(std::min<uint32_t>(now - last, 250)), sets);
        last = now;
        Draw(v);
        RZ::PresentFrame();
        SDL_Delay(1);
      }
    }
    // The scene lets go of the presenter before either is given up, so it never holds a pointer to
    // a released object.
    v.scene->BindObject(0, 0, nullptr);
    v.scene->Delete();
    if (v.presenter != nullptr) v.presenter->Release();
  }
  RZ::SetSceneTickTime(0);
  RZ::EngineStop();
  RZ::SetShellServices(nullptr);
  RZ::SetObjectServices(nullptr);
  return status;
}
