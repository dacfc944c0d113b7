// The capture floor's port to the renderer: what the camera view and the motion keys draw with.
//
// The renderer side (textures by name or of a given format, texture locks, quads drawn at once
// with a shading type, text styles with box fitting) is one interface, ICaptureRenderer; the
// engine's implementation is GetEngineCaptureRenderer (engine_capture_renderer.h), registered at
// start-up; without one nothing is drawn, no texture exists and the screen measures 0 x 0. What
// the camera view asks of the shell goes through RZ::IShellServices (engine/render).
//
// Every capture drawing call names its material completely in a CCaptureQuad, so the renderer
// side may keep one material per caller or make a local one per call: nothing is allocated per
// frame on this side.
#pragma once

#include <cstdint>

#include "engine/render/material.h"

namespace RZ {

class CTextureRecord;  // the renderer's texture record; only passed along here
class CTextStyle;      // the renderer's text style; only passed along here

// Texture formats of the textures the capture side asks for (Direct3D's values): file textures
// are format 0.
inline constexpr int32_t kCaptureFileTexture = 0;
inline constexpr int32_t kCapturePictureFormat = 21;  // D3DFMT_A8R8G8B8

// One quad drawn at once, in screen pixels.
struct CCaptureQuad {
  int32_t shadingType = kShadingSprite;  // an EShadingType (engine/render/material.h)
  // Depth testing and depth writing as a new material has them (on); off for every capture
  // quad but the ring sprites.
  bool depth = false;
  CTextureRecord* baseTexture = nullptr;    // null: untextured, in its colour
  CTextureRecord* secondTexture = nullptr;  // stage-1 texture (two-layer quads)
  uint32_t colour = 0xFFFFFFFFu;            // 0xAARRGGBB on all four corners
  float x0 = 0.0f, y0 = 0.0f;               // corner 0
  float x1 = 0.0f, y1 = 0.0f;               // the opposite corner
  float u0 = 0.0f, v0 = 0.0f;               // texture coordinates at corner 0
  float u1 = 1.0f, v1 = 1.0f;               // and at corner 1
  bool twoLayer = false;                    // with the second set below
  float su0 = 0.0f, sv0 = 0.0f, su1 = 1.0f, sv1 = 1.0f;
};

class ICaptureRenderer {
 public:
  virtual ~ICaptureRenderer() = default;

  // The back buffer's size in pixels.
  virtual int32_t ScreenWidth() = 0;
  virtual int32_t ScreenHeight() = 0;

  // A file texture through the texture cache, shared by name (null name or failure: null).
  virtual CTextureRecord* LoadTexture(const char* name) = 0;
  // A private texture of the given format and size, one level.
  virtual CTextureRecord* CreateTexture(const char* name, int32_t format, int32_t width, int32_t height) = 0;
  // Drops one reference; null is ignored.
  virtual void ReleaseTexture(CTextureRecord* texture) = 0;
  // Level 0, whole surface. False when there is nothing to lock.
  virtual bool LockTexture(CTextureRecord* texture, uint8_t*& bits, int32_t& pitch) = 0;
  virtual void UnlockTexture(CTextureRecord* texture) = 0;

  virtual void DrawQuad(const CCaptureQuad& quad) = 0;

  // A text style of the face (empty: the default face), a size in pixels (turned into points
  // by the renderer's own rule), style flags and outline colour. Null when there is no font
  // system.
  virtual CTextStyle* CreateTextStyle(const char* face, float pixels, uint32_t flags, uint32_t outlineColour) = 0;
  virtual void DeleteTextStyle(CTextStyle* style) = 0;
  // Fits the text into the box: text drawn at (left, top) until EndFit is scaled and centred
  // into it. False when the height decided the size (or there is no text).
  virtual bool FitTextToBox(CTextStyle* style, float left, float top, float right, float bottom,
                            const char16_t* text) = 0;
  virtual void DrawText(CTextStyle* style, const char16_t* text, uint32_t colour, float x, float y) = 0;
  virtual void EndFit() = 0;
};

// The registered renderer side; null (the default) draws nothing.
void SetCaptureRenderer(ICaptureRenderer* renderer);
ICaptureRenderer* GetCaptureRenderer();

// Shorthands over the registered renderer that do nothing without one.
CTextureRecord* CaptureLoadTexture(const char* name);
void CaptureReleaseTexture(CTextureRecord*& texture);  // releases and clears
void CaptureDrawQuad(const CCaptureQuad& quad);
int32_t CaptureScreenWidth();
int32_t CaptureScreenHeight();

}  // namespace RZ
