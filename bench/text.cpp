// Text benchmarks on the recording device:
// - a 200-character text drawn with a warm glyph cache (no glyph is read from its font in the loop);
// - 1,000 glyphs new to the cache placed into pages, raw and run-length fonts;
// - the peer: FreeType rendering the same 1,000 glyphs from the TrueType face.
#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/render/frame_bracket.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/text/font.h"
#include "engine/render/text/font_setup.h"
#include "engine/render/text/glyph_cache.h"
#include "platform/d3d9/d3d9.h"
#include "platform/d3d9/device_control.h"
#include "tests/fixtures/fnt_writer.h"

namespace {

// Holds what the two font benchmarks draw with: a device with its geometry buffers and shared
// glyph pages. Construction goes from the device up to the pages, and destruction runs the other
// way, so fonts go before the pages and the device is released only after the renderer has been
// given a null one.
struct Device {
  IDirect3D9* d3d = nullptr;
  IDirect3DDevice9* dev = nullptr;
  Device() {
    // The last argument makes this value replace one already set in the environment, so runs do
    // not depend on the shell they start from.
    setenv("QIM_TEXTURE_MEM_MIB", "16", 1);
    d3d = qim::d3d9::CreateRecordingDirect3D9();
    D3DPRESENT_PARAMETERS pp{};
    pp.BackBufferWidth = 1024;
    pp.BackBufferHeight = 768;
    pp.BackBufferFormat = D3DFMT_X8R8G8B8;
    pp.EnableAutoDepthStencil = TRUE;
    pp.AutoDepthStencilFormat = D3DFMT_D16;
    d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_HARDWARE_VERTEXPROCESSING, &pp, &dev);
    qim::d3d9::SetRecording(dev, false);
    RZ::SetDrawDevice(dev);
    RZ::CreateGeomBuffers();
    RZ::CFontSys::CreateSharedPageSets(4, 4, 512, 512);
  }
  ~Device() {
    RZ::CFontSys::DestroyAllFonts();
    RZ::CFontSys::DestroySharedPageSets();
    RZ::FreeGeomBuffers();
    RZ::SetDrawDevice(nullptr);
    dev->Release();
    d3d->Release();
  }
};

// The first 1,000 codes from U+0021 on that DejaVu Sans has.
std::u16string ThousandCodes(const std::string& ttf) {
  std::u16string codes;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  if (FT_Init_FreeType(&lib) != 0 || FT_New_Face(lib, ttf.c_str(), 0, &face) != 0) return codes;
  for (uint32_t c = 0x21; c < 0xFFFF && codes.size() < 1000; ++c) {
    // Passes over 0x7F to 0xA0: delete, the C1 control codes and the no-break space, none of which
    // has a visible shape.
    if (c >= 0x7F && c < 0xA1) continue;
    // FreeType returns index 0 for a code the face has no glyph for. The cast loses nothing,
    // because the loop ends below 0xFFFF.
    if (FT_Get_Char_Index(face, c) != 0) codes.push_back(static_cast<char16_t>(c));
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  return codes;
}

// Renders the codes from the TrueType face at 24 pixels, serialises the result in memory and
// registers it under the name, so no font file is written. Returns null when the rendering fails.
RZ::CFont* MakeFont(const char* name, const std::u16string& codes, bool raw) {
  qimtest::FntFont f;
  // Space and question mark are added to the set because ThousandCodes starts at U+0021 and so
  // does not supply a space.
  if (!qimtest::RenderTrueTypeFont(qimtest::DejaVuSansPath(), 24, raw, codes + u" ?", &f)) return nullptr;
  const std::string bytes = SerializeFnt(f);
  RZ::FontSetup setup;
  setup.bigPages = 16;
  setup.smallPages = 16;
  setup.pageWidth = 512;
  setup.pageHeight = 512;
  return RZ::CFontSys::AddFontFromMemory(name, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &setup);
}

void BM_RenderText200WarmCache(benchmark::State& state) {
  if (qimtest::DejaVuSansPath().empty()) return state.SkipWithError("DejaVu Sans is not installed");
  Device device;
  std::u16string text;
  // Each tenth character is a space; the others step by 7 through the 58 codes from 'A' to 'z'.
  // For example, i = 1 gives 'H', i = 8 gives 'y' and i = 9 gives a space.
  for (int i = 0; i < 200; ++i) text.push_back(static_cast<char16_t>(i % 10 == 9 ? u' ' : u'A' + (i * 7) % 58));
  RZ::CFont* font = MakeFont("bench", text, state.range(0) != 0);
  const int32_t n = static_cast<int32_t>(text.size());
  font->RenderText(text.c_str(), n, 10, 10, 24, 0xFFFFFFFFu, false);  // warms the cache
  for (auto _ : state) {
    font->RenderText(text.c_str(), n, 10, 10, 24, 0xFFFFFFFFu, false);
  }
  // Counts characters, the 20 spaces included, so the reported rate is per character and not per
  // call.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * n);
}
BENCHMARK(BM_RenderText200WarmCache)->ArgName("raw")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

void BM_Rasterise1000NewGlyphs(benchmark::State& state) {
  const std::string ttf = qimtest::DejaVuSansPath();
  if (ttf.empty()) return state.SkipWithError("DejaVu Sans is not installed");
  Device device;
  const std::u16string codes = ThousandCodes(ttf);
  RZ::CFont* font = MakeFont("bench", codes, state.range(0) != 0);
  for (auto _ : state) {
    state.PauseTiming();
    // Emptied with the timer paused: without this, the second and later iterations would find the
    // glyphs already cached, and with the timer running the clearing would be measured too.
    RZ::CFontSys::ClearGlyphCache();
    state.ResumeTiming();
    for (char16_t c : codes) benchmark::DoNotOptimize(RZ::CFontSys::AllocGlyphSlot(c, font, false));
  }
  // Uses the real number of codes, since a face with fewer glyphs yields fewer than 1,000.
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(codes.size()));
}
BENCHMARK(BM_Rasterise1000NewGlyphs)->ArgName("raw")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The peer: FreeType hinting and rendering the same glyphs at the same pixel size.
void BM_FreeTypeRender1000Glyphs(benchmark::State& state) {
  const std::string ttf = qimtest::DejaVuSansPath();
  if (ttf.empty()) return state.SkipWithError("DejaVu Sans is not installed");
  const std::u16string codes = ThousandCodes(ttf);
  FT_Library lib = nullptr;
  FT_Face face = nullptr;
  FT_Init_FreeType(&lib);
  FT_New_Face(lib, ttf.c_str(), 0, &face);
  // A width of 0 means the same as the height, so this is 24 by 24, the size MakeFont renders at.
  FT_Set_Pixel_Sizes(face, 0, 24);
  for (auto _ : state) {
    for (char16_t c : codes) {
      // Each load overwrites the face's single glyph slot, so every pass renders again and no
      // cache has to be cleared between iterations.
      FT_Load_Char(face, c, FT_LOAD_RENDER);
      benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
    }
  }
  FT_Done_Face(face);
  FT_Done_FreeType(lib);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(codes.size()));
}
BENCHMARK(BM_FreeTypeRender1000Glyphs)->Unit(benchmark::kMicrosecond);

}  // namespace
