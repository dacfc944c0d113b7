// What the benchmarks of whole screens and games share: the engine started on the recording
// device at 800 x 600 in a data folder, with a temporary documents folder for the walls of fame,
// the engine clock moved on by hand, the shell's services, the object floor's (or none) and the
// scripted camera; and the small data folders some benchmarks write for themselves.
#pragma once

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "capture/capture_renderer.h"
#include "capture/engine_capture_renderer.h"
#include "capture/scripted_camera.h"
#include "capture/webcam_capture.h"
#include "engine/foundation/clock.h"
#include "engine/objects/object_services.h"
#include "engine/render/device.h"
#include "engine/render/engine_start.h"
#include "engine/render/object_services.h"
#include "engine/render/shell_services.h"
#include "game/shell/hud.h"
#include "game/shell/shell_services.h"
#include "platform/d3d9/device_control.h"
#include "platform/fs/path.h"
#include "tests/fixtures/dds_writer.h"
#include "tests/fixtures/fnt_writer.h"

namespace qimbench {

// A fresh folder under /tmp whose name starts with prefix; empty when none can be made.
inline std::string TemporaryFolder(const char* prefix) {
  std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

// Writes bytes to root/rel, making the folders on the way.
inline void WriteDataFile(const std::string& root, const std::string& rel, const std::string& bytes) {
  const std::string path = root + "/" + rel;
  for (size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    qim::fs::MakeFolder(path.substr(0, at));
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

// A font of solid glyphs as the default font, and the shared interface pictures in one grey.
inline void WriteFixtureFontAndInterface(const std::string& root) {
  qimtest::FntFont font;
  for (char16_t c = 32; c < 127; ++c) font.glyphs.push_back(qimtest::SolidGlyph(c, 10, font.size, 255));
  WriteDataFile(root, "Data/Fonts/fixture.fnt", qimtest::SerializeFnt(font));
  WriteDataFile(root, "Data/Fonts/FontSetup.txt",
                "default_font \"Fixture\" bigtextures 2 smalltextures 2 texture_dims 256 256\n");
  for (const char* name : kUiTextureNames)
    WriteDataFile(root, std::string("Data/Textures/") + name, qimtest::SolidArgbDds(64, 64, 0xFF808080u));
}

class CEngineBench {
 public:
  // Starts everything in dataDir; on a failure the benchmark is skipped with the reason and
  // Started() is false. objectFloor: the object floor's own services (characters, films), else
  // none.
  CEngineBench(benchmark::State& state, const std::string& dataDir, const RZ::CCameraScript& camera, bool objectFloor) {
    setenv("QIM_D3D9_BACKEND", "recording", 1);
    m_Documents = TemporaryFolder("qim-bench-documents-");
    if (m_Documents.empty()) {
      state.SkipWithError("no documents folder");
      return;
    }
    setenv("QIM_DOCUMENTS_DIR", m_Documents.c_str(), 1);
    if (getcwd(m_Old, sizeof m_Old) == nullptr || dataDir.empty() || chdir(dataDir.c_str()) != 0) {
      m_Old[0] = 0;
      state.SkipWithError("no data folder (the sample data is the sample_data target)");
      return;
    }
    qim::fs::ClearFolderCache();
    SetManualClock(0);
    InitTimer();
    RZ::SetObjectServices(objectFloor ? &RZ::ObjectFloorServices() : &RZ::NullObjectServices());
    RZ::SetShellServices(&m_Shell);
    if (!RZ::EngineStart(800, 600, nullptr, true, true)) {
      state.SkipWithError("no recording device");
      return;
    }
    m_Started = true;
    qim::d3d9::SetRecording(RZ::GetRenderDevice(), false);
    RZ::SetCaptureRenderer(RZ::GetEngineCaptureRenderer());
    RZ::InstallScriptedCamera(camera);
    RZ::StartWebcam();
  }
  ~CEngineBench() {
    RZ::SetCaptureRenderer(nullptr);
    if (m_Started) RZ::EngineStop();
    RZ::SetShellServices(nullptr);
    RZ::SetObjectServices(nullptr);
    if (m_Old[0] != 0 && chdir(m_Old) != 0) std::abort();
    std::error_code ignored;
    if (!m_Documents.empty()) std::filesystem::remove_all(m_Documents, ignored);
  }
  CEngineBench(const CEngineBench&) = delete;
  CEngineBench& operator=(const CEngineBench&) = delete;

  bool Started() const { return m_Started; }
  // Moves the engine clock on by ms and delivers the camera frames due by then.
  void Step(int32_t ms) {
    m_Now += ms;
    AdvanceManualClock(int64_t{ms} * 1'000'000);
    RZ::PumpScriptedCamera(m_Now);
  }

 private:
  CShellServices m_Shell;
  std::string m_Documents;
  char m_Old[4096] = {};
  bool m_Started = false;
  int32_t m_Now = 0;
};

// The HUD's shared pictures and sounds for as long as it lives (declare it before the games that
// use them).
class CSharedUi {
 public:
  CSharedUi() { LoadSharedUiResources(); }
  ~CSharedUi() { FreeSharedUiResources(); }
  CSharedUi(const CSharedUi&) = delete;
  CSharedUi& operator=(const CSharedUi&) = delete;
};

// A camera script over a background of noise in which the player moves over grid cells
// c0..c1 x r0..r1 all the time (or picture pixels, with cells false).
inline RZ::CCameraScript MovingPlayer(int32_t c0, int32_t r0, int32_t c1, int32_t r1, bool cells = true) {
  RZ::CCameraScript script;  // 352 x 288 at 30 frames per second
  script.background = RZ::CCameraScript::Background::kNoise;
  script.spans.push_back({0, int64_t{1} << 40, cells, c0, r0, c1, r1});
  return script;
}

}  // namespace qimbench
