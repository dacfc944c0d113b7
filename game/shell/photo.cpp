#include "game/shell/photo.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "capture/capture_renderer.h"
#include "capture/webcam_view.h"
#include "engine/foundation/files.h"
#include "engine/foundation/log.h"
#include "engine/foundation/sound/sound.h"
#include "engine/foundation/text/text_table.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/texture_cache.h"
#include "game/shell/game_main.h"
#include "game/shell/hud.h"
#include "game/shell/menu_item.h"
#include "platform/d3dx/d3dx9.h"
#include "platform/fs/path.h"
#include "platform/fs/utf.h"

namespace {

bool g_HasPhotoTime = false;
std::tm g_PhotoTime{};
bool g_Waits = true;

void Wait(int milliseconds) {
  if (g_Waits) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::tm LocalNow() {
  if (g_HasPhotoTime) return g_PhotoTime;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

CSmallWString Widen(const std::string& text) {
  CSmallWString out;
  const std::u16string wide = qim::Utf8ToUtf16(text);
  out.Append(wide.c_str());
  return out;
}

float ScreenW() { return static_cast<float>(RZ::CaptureScreenWidth()); }
float ScreenH() { return static_cast<float>(RZ::CaptureScreenHeight()); }

// The caption under every photo: the game's name.
constexpr const char16_t* kPhotoCaption = u"Qim";

// Copies the back buffer into a system-memory texture and saves it as a JPEG file (written aside
// and renamed into place). True once the file is there.
bool SaveBackBuffer(const CSmallWString& path) {
  IDirect3DDevice9* device = RZ::DrawDevice();
  if (device == nullptr) return false;
  IDirect3DSurface9* target = nullptr;
  if (FAILED(device->GetRenderTarget(0, &target)) || target == nullptr) return false;
  bool saved = false;
  D3DSURFACE_DESC desc{};
  target->GetDesc(&desc);
  RZ::CTextureRecord* shot =
      RZ::GetTexture("ScreenShot", -2, static_cast<int32_t>(desc.Width), static_cast<int32_t>(desc.Height));
  IDirect3DSurface9* surface = nullptr;
  if (shot != nullptr && shot->m_Texture != nullptr && SUCCEEDED(shot->m_Texture->GetSurfaceLevel(0, &surface))) {
    if (SUCCEEDED(D3DXLoadSurfaceFromSurface(surface, nullptr, nullptr, target, nullptr, nullptr, D3DX_DEFAULT, 0))) {
      saved = SUCCEEDED(D3DXSaveSurfaceToFileW(path.Text(), D3DXIFF_JPG, surface, nullptr, nullptr));
      if (!saved) QIM_LOG("photo", "the photo could not be saved");
    }
    surface->Release();
  }
  target->Release();
  RZ::ReleaseTexture(shot);
  return saved;
}

// The photo's path in the folder: the name of the time, or with " (2)", " (3)"... before the
// extension when a photo of the same second is already there, so that none is overwritten.
CSmallWString UniquePhotoPath(const CSmallWString& folder, const CSmallWString& name) {
  CSmallWString path = folder;
  path.AppendString(name);
  const std::u16string base(name.View().substr(0, name.Length() >= 4 ? name.Length() - 4 : name.Length()));
  for (int n = 2; n < 1000 && WideFileExists(path.Text()); ++n) {
    path = folder;
    path.Append((base + u" (" + qim::Utf8ToUtf16(std::to_string(n)) + u").jpg").c_str());
  }
  return path;
}

// Removes what is below a host folder, deepest first, then the folder. A symbolic link is removed
// as a link: its target is never entered.
void RemoveTree(const std::string& folder) {
  std::vector<qim::fs::FolderItem> items;
  if (qim::fs::ListFolder(folder, items)) {
    for (const qim::fs::FolderItem& item : items) {
      if (item.name == "." || item.name == "..") continue;
      const std::string child = folder + "/" + item.name;
      if (item.folder && !item.symlink) {
        RemoveTree(child);
      } else if (::unlink(child.c_str()) != 0) {
        QIM_LOG("photo", "could not delete %s", child.c_str());
      }
    }
  }
  ::rmdir(folder.c_str());
  qim::fs::InvalidateFolder(folder);
}

std::string RealPath(const std::string& path) {
  if (path.empty()) return std::string();
  char* real = ::realpath(path.c_str(), nullptr);
  if (real == nullptr) return std::string();
  std::string out(real);
  std::free(real);
  return out;
}

bool DeleteHostTree(const std::string& path) {
  std::string host;
  if (path.empty() || !qim::fs::ResolveExisting(path, host)) return false;
  while (host.size() > 1 && host.back() == '/') host.pop_back();
  // Only a real folder (not a link to one) strictly inside the documents folder, and never the
  // root or the home folder, whatever the documents folder is set to.
  struct stat st {};
  if (::lstat(host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  const std::string real = RealPath(host);
  const std::string documents = RealPath(qim::fs::DocumentsFolder());
  const char* home = std::getenv("HOME");
  if (real.empty() || real == "/" || documents.empty() || documents == "/") return false;
  if (home != nullptr && real == RealPath(home)) return false;
  if (real.size() <= documents.size() + 1 || real.compare(0, documents.size(), documents) != 0 ||
      real[documents.size()] != '/') {
    QIM_LOG("photo", "not deleting %s: it is not inside the documents folder", host.c_str());
    return false;
  }
  RemoveTree(real);
  return true;
}

}  // namespace

CSmallWString PhotoFileName(const std::tm& local) {
  char name[96];
  std::snprintf(name, sizeof name, "Date(%d_%d_%d)Time(%d_%d_%d).jpg", local.tm_mday, local.tm_mon + 1,
                local.tm_year + 1900 - 2000, local.tm_hour, local.tm_min, local.tm_sec);
  return Widen(name);
}

CSmallWString GetPhotoFolder() {
  CSmallWString folder = GetMyDocumentsFolder();
  // Without a documents folder there is no photo folder (never one at the root).
  if (folder.Length() == 0) return folder;
  folder.Append(u"\\Qim\\Images\\");
  CreateDirectories(folder.Text());
  return folder;
}

void TakeScreenshot(PhotoDrawFunction draw, CMiniGame* game) {
  if (CSound* sound = GetUiSound(kUiSoundCamera)) sound->Play(1.0f);

  RZ::ClearTarget(0xFFFFFFFFu, true);
  RZ::BeginFrame();
  RZ::EndFrame();
  RZ::PresentFrame();
  Wait(100);

  const float w = ScreenW(), h = ScreenH();
  for (int i = 0; i < 5; ++i) {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    if (draw != nullptr) draw(game);
    DrawFittedText(CSmallWString(kPhotoCaption), 0.0f, 0.9479167f * h, w, h, 0xFFFFFFFFu);
    RZ::EndFrame();
    if (i < 4) RZ::PresentFrame();
  }

  // The folder opens at exit only when a photo is really in it.
  const CSmallWString folder = GetPhotoFolder();
  if (folder.Length() > 0 && SaveBackBuffer(UniquePhotoPath(folder, PhotoFileName(LocalNow())))) SetPhotoTaken();
  Wait(500);
}

void DrawPhotoPanel(float seconds) {
  const float w = ScreenW(), h = ScreenH();
  RZ::CTextureRecord* lens = GetUiTexture(kUiCameraLens);
  const float d = w > 0.0f ? 2.0f * h / w : 0.0f;
  const float shifts[4][2] = {{-2.0f, -d}, {2.0f, d}, {2.0f, -d}, {-2.0f, d}};
  RZ::CCaptureQuad q;
  q.shadingType = RZ::kShadingSprite;
  q.baseTexture = lens;
  for (const auto& s : shifts) {
    q.colour = 0xFF000000u;
    q.x0 = s[0];
    q.y0 = s[1];
    q.x1 = w + s[0];
    q.y1 = h + s[1];
    RZ::CaptureDrawQuad(q);
  }
  q.colour = 0xFFFFFFFFu;
  q.x0 = 0.0f;
  q.y0 = 0.0f;
  q.x1 = w;
  q.y1 = h;
  RZ::CaptureDrawQuad(q);

  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(seconds + 1.0f));
  const CSmallWString text = Widen(number);
  DrawFittedText(text, 0.2724609375f * w, 0.20963542f * h, 0.3505859375f * w, 0.3138021f * h, 0xFFFFFFFFu);
}

void DrawPhotoHint() {
  const float w = ScreenW(), h = ScreenH();
  const CSmallWString text = GetText("ABOUT_PHOTO");
  DrawFittedText(text, 0.0f, 703.0f / 768.0f * h, w, 745.0f / 768.0f * h, 0xFFFFFFFFu);
}

bool DeleteFolderTree(const char* path) {
  if (path == nullptr || path[0] == '\0') return false;
  return DeleteHostTree(qim::fs::ToHostPath(path));
}

bool DeleteFolderTreeW(const char16_t* path) {
  if (path == nullptr || path[0] == u'\0') return false;
  return DeleteHostTree(qim::fs::ToHostPath(qim::fs::PathFromWide(path)));
}

namespace photo_testing {
void SetPhotoTime(const std::tm* local) {
  g_HasPhotoTime = local != nullptr;
  if (local != nullptr) g_PhotoTime = *local;
}
void SetPhotoWaits(bool wait) { g_Waits = wait; }
}  // namespace photo_testing
