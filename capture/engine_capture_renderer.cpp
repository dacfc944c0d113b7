/*
 * Carries out the capture side's renderer calls with the engine's texture cache, quads and text
 * styles. The single object it hands out has no fields, so whatever lasts between calls lives in
 * the engine or in the handles the caller holds. Quads are complete in one call, while fitted text
 * spans several: fit, draw, then end.
 */
#include "capture/engine_capture_renderer.h"

#include "engine/render/engine_start.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/text/text_state.h"
#include "engine/render/text/text_style.h"
#include "engine/render/texture_cache.h"

namespace RZ {

namespace {

class CEngineCaptureRenderer final : public ICaptureRenderer {
 public:
  int32_t ScreenWidth() override { return EngineScreenWidth(); }
  int32_t ScreenHeight() override { return EngineScreenHeight(); }
  CTextureRecord* LoadTexture(const char* name) override { return GetTexture(name); }
  CTextureRecord* CreateTexture(const char* name, int32_t format, int32_t width, int32_t height) override {
    return GetTexture(name, format, width, height);
  }
  // Qualified so that it reaches the engine's function; unqualified, the method would call itself.
  void ReleaseTexture(CTextureRecord* texture) override { RZ::ReleaseTexture(texture); }
  // Fills in bits and pitch only when it returns true, so a caller must not use them after false.
  bool LockTexture(CTextureRecord* texture, uint8_t*& bits, int32_t& pitch) override {
    D3DLOCKED_RECT locked{};
    if (!RZ::LockTexture(texture, &locked)) return false;
    if (locked.pBits == nullptr) return false;  // the lock itself failed
    bits = static_cast<uint8_t*>(locked.pBits);
    pitch = locked.Pitch;
    return true;
  }
  void UnlockTexture(CTextureRecord* texture) override { RZ::UnlockTexture(texture); }

  void DrawQuad(const CCaptureQuad& q) override {
    // One material per call: the quad is drawn at once, and the material's references go with it.
    CMaterial material;
    material.m_ShadingType = static_cast<uint8_t>(q.shadingType);
    // A new material starts with its own flags; only the two depth bits are removed and the rest
    // stay.
    if (!q.depth) material.m_Flags = static_cast<uint8_t>(material.m_Flags & ~(kMaterialDepthTest | kMaterialZWrite));
    material.SetBaseTexture(q.baseTexture);
    material.SetSecondTexture(q.secondTexture);
    CQuad quad;
    quad.m_Material = &material;
    quad.m_Color = q.colour;
    quad.m_Corner0 = CVector3(q.x0, q.y0, 0.0f);
    quad.m_Corner1 = CVector3(q.x1, q.y1, 0.0f);
    quad.m_TexCorner0 = CVector2(q.u0, q.v0);
    quad.m_TexCorner1 = CVector2(q.u1, q.v1);
    // Two-layer quads need separate coordinates for the second texture, for example to cover the
    // whole of it while the first shows a part.
    if (q.twoLayer) {
      quad.DrawTwoLayer(CRect(q.su0, q.sv0, q.su1, q.sv1));
    } else {
      quad.Draw();
    }
    material.ReleaseTextures();
  }

  CTextStyle* CreateTextStyle(const char* face, float pixels, uint32_t flags, uint32_t outlineColour) override {
    // The size arrives in pixels but the style takes points, so it is converted first. The caller
    // must return the style through DeleteTextStyle.
    return new CTextStyle(face, PixelsToPoints(pixels), flags, outlineColour);
  }
  void DeleteTextStyle(CTextStyle* style) override { delete style; }
  bool FitTextToBox(CTextStyle* style, float left, float top, float right, float bottom,
                    const char16_t* text) override {
    return style != nullptr && style->FitTextToBox(left, top, right, bottom, text);
  }
  void DrawText(CTextStyle* style, const char16_t* text, uint32_t colour, float x, float y) override {
    if (style == nullptr || text == nullptr) return;
    CTextItem item(text);
    item.colour = colour;
    item.x = x;
    item.y = y;
    item.style = style;
    DrawTextItem(item);
  }
  // Must follow a fit once its text is drawn, or later text would keep the fitted scale.
  void EndFit() override { SetTextMatrixRaised(false); }
};

}  // namespace

ICaptureRenderer* GetEngineCaptureRenderer() {
  // One shared object, made on first use and never deleted by callers.
  static CEngineCaptureRenderer renderer;
  return &renderer;
}

}  // namespace RZ
