// A capture renderer side that draws nothing and records everything: the quads drawn, the text
// calls, and textures as plain memory with their names and reference counts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "capture/capture_renderer.h"

namespace qimtest {

// Handles are the addresses of its records; they are never dereferenced as renderer types.
class CRecordingCaptureRenderer final : public RZ::ICaptureRenderer {
 public:
  struct Texture {
    std::string name;
    int32_t format = RZ::kCaptureFileTexture;
    int32_t width = 0;
    int32_t height = 0;
    int32_t pitch = 0;
    int32_t references = 0;
    int32_t locks = 0;
    int32_t unlocks = 0;
    std::vector<uint8_t> bytes;  // textures of a given format only: height x pitch
  };
  struct TextCall {
    std::string op;  // "fit", "draw", "end"
    std::u16string text;
    uint32_t colour = 0;
    float x0 = 0.0f, y0 = 0.0f, x1 = 0.0f, y1 = 0.0f;  // box (fit) or position (draw: x0, y0)
    RZ::CTextStyle* style = nullptr;
  };
  struct Style {
    std::string face;
    float pixels = 0.0f;
    uint32_t flags = 0;
    uint32_t outline = 0;
    bool deleted = false;
  };

  CRecordingCaptureRenderer(int32_t width = 1024, int32_t height = 768);
  ~CRecordingCaptureRenderer() override;

  // Test controls.
  int32_t width;
  int32_t height;
  std::vector<std::string> missing;  // file textures of these names do not exist
  bool failLocks = false;
  int32_t padding = 12;  // bytes after each row of a created texture
  std::vector<RZ::CCaptureQuad> quads;
  std::vector<TextCall> text;
  std::vector<std::string> events;  // "load x", "create x", "release x", "style", "delete style"

  // The record behind a texture handle (null for a handle this renderer did not make).
  Texture* Find(const RZ::CTextureRecord* texture);
  // The name of a texture handle, "" for null.
  std::string NameOf(const RZ::CTextureRecord* texture);
  Style* FindStyle(const RZ::CTextStyle* style);
  // Live references over all textures.
  int32_t LiveReferences() const;

  int32_t ScreenWidth() override { return width; }
  int32_t ScreenHeight() override { return height; }
  RZ::CTextureRecord* LoadTexture(const char* name) override;
  RZ::CTextureRecord* CreateTexture(const char* name, int32_t format, int32_t w, int32_t h) override;
  void ReleaseTexture(RZ::CTextureRecord* texture) override;
  bool LockTexture(RZ::CTextureRecord* texture, uint8_t*& bits, int32_t& pitch) override;
  void UnlockTexture(RZ::CTextureRecord* texture) override;
  void DrawQuad(const RZ::CCaptureQuad& quad) override { quads.push_back(quad); }
  RZ::CTextStyle* CreateTextStyle(const char* face, float pixels, uint32_t flags, uint32_t outlineColour) override;
  void DeleteTextStyle(RZ::CTextStyle* style) override;
  bool FitTextToBox(RZ::CTextStyle* style, float left, float top, float right, float bottom,
                    const char16_t* text) override;
  void DrawText(RZ::CTextStyle* style, const char16_t* text, uint32_t colour, float x, float y) override;
  void EndFit() override;

 private:
  std::vector<std::unique_ptr<Texture>> m_textures;
  std::vector<std::unique_ptr<Style>> m_styles;
};

}  // namespace qimtest
