/*
 * Keeps the one registered capture renderer and forwards loads, releases, quads and screen sizes
 * to it, giving null, nothing or zero while none is set.
 */
#include "capture/capture_renderer.h"

namespace RZ {

namespace {
ICaptureRenderer* g_renderer = nullptr;
}  // namespace

void SetCaptureRenderer(ICaptureRenderer* renderer) { g_renderer = renderer; }
ICaptureRenderer* GetCaptureRenderer() { return g_renderer; }

CTextureRecord* CaptureLoadTexture(const char* name) {
  return g_renderer != nullptr && name != nullptr ? g_renderer->LoadTexture(name) : nullptr;
}

void CaptureReleaseTexture(CTextureRecord*& texture) {
  if (texture != nullptr && g_renderer != nullptr) g_renderer->ReleaseTexture(texture);
  // Runs with or without a renderer, so the caller's handle is null afterwards in either case.
  texture = nullptr;
}

void CaptureDrawQuad(const CCaptureQuad& quad) {
  if (g_renderer != nullptr) g_renderer->DrawQuad(quad);
}

int32_t CaptureScreenWidth() { return g_renderer != nullptr ? g_renderer->ScreenWidth() : 0; }
int32_t CaptureScreenHeight() { return g_renderer != nullptr ? g_renderer->ScreenHeight() : 0; }

}  // namespace RZ
