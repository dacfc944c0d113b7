/*
 * Routes the capture side's drawing to whichever renderer is registered, and supplies two of them.
 * One passes each call on to the engine's textures, quads and text; the other draws nothing and
 * keeps a record of the calls for later inspection. The free functions check the registered
 * pointer on each call, so they can be used before a renderer is set. The shell hooks are kept
 * next to it as a plain copy.
 */
#include "capture/capture_hooks.h"

#include <algorithm>

#include "engine/render/engine_start.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/text/text_state.h"
#include "engine/render/text/text_style.h"
#include "engine/render/texture_cache.h"

namespace RZ {

namespace {
// Borrowed, not owned: nothing here deletes it, so a renderer must outlive its registration or be
// replaced by null first.
ICaptureRenderer* g_renderer = nullptr;
CCaptureShellHooks g_shell;
}  // namespace

void SetCaptureRenderer(ICaptureRenderer* renderer) { g_renderer = renderer; }
ICaptureRenderer* GetCaptureRenderer() { return g_renderer; }

void SetCaptureShellHooks(const CCaptureShellHooks& hooks) { g_shell = hooks; }
// The reference is to the stored copy, so a caller holding it sees hooks that are set later.
const CCaptureShellHooks& GetCaptureShellHooks() { return g_shell; }

CTextureRecord* CaptureLoadTexture(const char* name) {
  return g_renderer != nullptr && name != nullptr ? g_renderer->LoadTexture(name) : nullptr;
}

void CaptureReleaseTexture(CTextureRecord*& texture) {
  if (texture != nullptr && g_renderer != nullptr) g_renderer->ReleaseTexture(texture);
  // Cleared even when no renderer is registered, so a second call with the same variable does
  // nothing.
  texture = nullptr;
}

void CaptureDrawQuad(const CCaptureQuad& quad) {
  if (g_renderer != nullptr) g_renderer->DrawQuad(quad);
}

// Zero without a renderer, so a caller must check before dividing by it.
int32_t CaptureScreenWidth() { return g_renderer != nullptr ? g_renderer->ScreenWidth() : 0; }
int32_t CaptureScreenHeight() { return g_renderer != nullptr ? g_renderer->ScreenHeight() : 0; }

// ---- the engine's renderer side -------------------------------------------------------------

namespace {

class CEngineCaptureRenderer final : public ICaptureRenderer {
 public:
  int32_t ScreenWidth() override { return EngineScreenWidth(); }
  int32_t ScreenHeight() override { return EngineScreenHeight(); }
  CTextureRecord* LoadTexture(const char* name) override { return GetTexture(name); }
  CTextureRecord* CreateTexture(const char* name, int32_t format, int32_t width, int32_t height) override {
    return GetTexture(name, format, width, height);
  }
  // The RZ:: prefix is needed: the bare name would find this method first and call itself without
  // end.
  void ReleaseTexture(CTextureRecord* texture) override { RZ::ReleaseTexture(texture); }
  // The outputs are written only on success; after false the caller's values are as they were.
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
    // The material stores the type in one byte, so shading types have to stay within 0 to 255.
    material.m_ShadingType = static_cast<uint8_t>(q.shadingType);
    // Both bits go together, so a quad without depth is neither hidden by earlier depth values nor
    // leaves its own behind.
    if (!q.depth) material.m_Flags = static_cast<uint8_t>(material.m_Flags & ~(kMaterialDepthTest | kMaterialZWrite));
    material.SetBaseTexture(q.baseTexture);
    material.SetSecondTexture(q.secondTexture);
    CQuad quad;
    // Points at the local material, so the quad must not be kept beyond this call.
    quad.m_Material = &material;
    quad.m_Color = q.colour;
    quad.m_Corner0 = CVector3(q.x0, q.y0, 0.0f);
    quad.m_Corner1 = CVector3(q.x1, q.y1, 0.0f);
    quad.m_TexCorner0 = CVector2(q.u0, q.v0);
    quad.m_TexCorner1 = CVector2(q.u1, q.v1);
    if (q.twoLayer) {
      // The second set of coordinates matters only here; the plain draw ignores su0 to sv1.
      quad.DrawTwoLayer(CRect(q.su0, q.sv0, q.su1, q.sv1));
    } else {
      quad.Draw();
    }
    material.ReleaseTextures();
  }

  // The caller owns the new style and gives it back through DeleteTextStyle.
  CTextStyle* CreateTextStyle(const char* face, float pixels, uint32_t flags, uint32_t outlineColour) override {
    return new CTextStyle(face, PixelsToPoints(pixels), flags, outlineColour);
  }
  void DeleteTextStyle(CTextStyle* style) override { delete style; }
  bool FitTextToBox(CTextStyle* style, float left, float top, float right, float bottom,
                    const char16_t* text) override {
    return style != nullptr && style->FitTextToBox(left, top, right, bottom, text);
  }
  void DrawText(CTextStyle* style, const char16_t* text, uint32_t colour, float x, float y) override {
    // Checked before the item is built, so a missing style or text draws nothing.
    if (style == nullptr || text == nullptr) return;
    CTextItem item(text);
    item.colour = colour;
    item.x = x;
    item.y = y;
    item.style = style;
    DrawTextItem(item);
  }
  // Ends what FitTextToBox began; text drawn before this call is still scaled into the box.
  void EndFit() override { SetTextMatrixRaised(false); }
};

}  // namespace

ICaptureRenderer* GetEngineCaptureRenderer() {
  // Built on the first call and kept until the program ends, so callers share one object and must
  // not delete it.
  static CEngineCaptureRenderer renderer;
  return &renderer;
}

// ---- the recording renderer side ----------------------------------------------------------
// Handles are the addresses of the records; they are never dereferenced as renderer types.

CRecordingCaptureRenderer::CRecordingCaptureRenderer(int32_t w, int32_t h) : width(w), height(h) {}
CRecordingCaptureRenderer::~CRecordingCaptureRenderer() = default;

// Compares addresses only, so an unknown or null handle gives null and is never read through. Each
// record has its own allocation, which keeps handles valid when the list grows.
CRecordingCaptureRenderer::Texture* CRecordingCaptureRenderer::Find(const CTextureRecord* texture) {
  for (auto& t : m_textures)
    if (reinterpret_cast<const CTextureRecord*>(t.get()) == texture) return t.get();
  return nullptr;
}

std::string CRecordingCaptureRenderer::NameOf(const CTextureRecord* texture) {
  const Texture* t = Find(texture);
  return t != nullptr ? t->name : std::string();
}

CRecordingCaptureRenderer::Style* CRecordingCaptureRenderer::FindStyle(const CTextStyle* style) {
  for (auto& s : m_styles)
    if (reinterpret_cast<const CTextStyle*>(s.get()) == style) return s.get();
  return nullptr;
}

// Returns to zero once every successful load and create has been matched by a release.
int32_t CRecordingCaptureRenderer::LiveReferences() const {
  int32_t n = 0;
  for (const auto& t : m_textures) n += t->references;
  return n;
}

CTextureRecord* CRecordingCaptureRenderer::LoadTexture(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  // Logged before the list of missing names is consulted, so a load that fails still shows among
  // the events.
  events.push_back(std::string("load ") + name);
  if (std::find(missing.begin(), missing.end(), name) != missing.end()) return nullptr;
  for (auto& t : m_textures) {
    // Only file textures are shared by name; a texture made by CreateTexture with another format
    // is passed over. A record released down to zero is found again and counts from there.
    if (t->format == kCaptureFileTexture && t->name == name) {
      ++t->references;
      return reinterpret_cast<CTextureRecord*>(t.get());
    }
  }
  auto t = std::make_unique<Texture>();
  t->name = name;
  t->references = 1;
  m_textures.push_back(std::move(t));
  return reinterpret_cast<CTextureRecord*>(m_textures.back().get());
}

CTextureRecord* CRecordingCaptureRenderer::CreateTexture(const char* name, int32_t format, int32_t w, int32_t h) {
  // The event is logged even when the size is then refused. Unlike a load, each accepted call
  // makes a new record, whatever its name.
  events.push_back(std::string("create ") + (name != nullptr ? name : ""));
  if (w <= 0 || h <= 0) return nullptr;
  auto t = std::make_unique<Texture>();
  t->name = name != nullptr ? name : "";
  t->format = format;
  t->width = w;
  t->height = h;
  // Rows can be longer than the pixels need: width 10 with a padding of 8 gives a pitch of 48.
  // This shows up callers that step by width times 4.
  t->pitch = w * 4 + padding;
  // Fresh video memory holds whatever was there before.
  t->bytes.assign(static_cast<size_t>(t->pitch) * static_cast<size_t>(h), 0xCD);
  t->references = 1;
  m_textures.push_back(std::move(t));
  return reinterpret_cast<CTextureRecord*>(m_textures.back().get());
}

void CRecordingCaptureRenderer::ReleaseTexture(CTextureRecord* texture) {
  Texture* t = Find(texture);
  if (t == nullptr) return;
  events.push_back("release " + t->name);
  // The record stays in the list at zero, so its name and lock counts can still be read; further
  // releases do not take it below zero.
  if (t->references > 0) --t->references;
}

bool CRecordingCaptureRenderer::LockTexture(CTextureRecord* texture, uint8_t*& bits, int32_t& pitch) {
  Texture* t = Find(texture);
  // Loading a file texture gives it no bytes here, so such a lock is refused and not counted.
  if (t == nullptr || t->bytes.empty()) return false;
  // Counted before the forced failure, so locks counts attempts and can exceed unlocks when
  // failLocks is set.
  ++t->locks;
  if (failLocks) return false;
  bits = t->bytes.data();
  pitch = t->pitch;
  return true;
}

void CRecordingCaptureRenderer::UnlockTexture(CTextureRecord* texture) {
  if (Texture* t = Find(texture)) ++t->unlocks;
}

CTextStyle* CRecordingCaptureRenderer::CreateTextStyle(const char* face, float pixels, uint32_t flags,
                                                       uint32_t outlineColour) {
  events.push_back("style");
  auto s = std::make_unique<Style>();
  s->face = face != nullptr ? face : "";
  s->pixels = pixels;
  s->flags = flags;
  s->outline = outlineColour;
  m_styles.push_back(std::move(s));
  return reinterpret_cast<CTextStyle*>(m_styles.back().get());
}

void CRecordingCaptureRenderer::DeleteTextStyle(CTextStyle* style) {
  events.push_back("delete style");
  // Marked and kept, not freed, so the handle in earlier text calls still leads to its style.
  if (Style* s = FindStyle(style)) s->deleted = true;
}

bool CRecordingCaptureRenderer::FitTextToBox(CTextStyle* style, float left, float top, float right, float bottom,
                                             const char16_t* t) {
  TextCall call;
  call.op = "fit";
  call.text = t != nullptr ? t : u"";
  call.x0 = left;
  call.y0 = top;
  call.x1 = right;
  call.y1 = bottom;
  call.style = style;
  text.push_back(call);
  // Nothing is measured here, so the answer is the same for every text and box.
  return false;
}

// Keeps calls with a null style too, and null text as an empty string, where the engine's renderer
// would skip both.
void CRecordingCaptureRenderer::DrawText(CTextStyle* style, const char16_t* t, uint32_t colour, float x, float y) {
  TextCall call;
  call.op = "draw";
  call.text = t != nullptr ? t : u"";
  call.colour = colour;
  call.x0 = x;
  call.y0 = y;
  call.style = style;
  text.push_back(call);
}

void CRecordingCaptureRenderer::EndFit() {
  TextCall call;
  call.op = "end";
  text.push_back(call);
}

}  // namespace RZ
