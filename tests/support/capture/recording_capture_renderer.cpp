/*
 * Stands in for a real renderer in capture tests by turning calls into records that a test reads
 * afterwards. Texture and style handles are the addresses of heap records owned by m_textures and
 * m_styles, and a handle is resolved by comparing addresses. Records stay until the renderer is
 * destroyed, so a released texture or deleted style can still be inspected. Order is kept within
 * events and within text, but nothing relates an entry in one list to an entry in the other.
 */
#include "tests/support/capture/recording_capture_renderer.h"

#include <algorithm>

namespace qimtest {

using RZ::CTextStyle;
using RZ::CTextureRecord;
using RZ::kCaptureFileTexture;

CRecordingCaptureRenderer::CRecordingCaptureRenderer(int32_t w, int32_t h) : width(w), height(h) {}
CRecordingCaptureRenderer::~CRecordingCaptureRenderer() = default;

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

// Zero means no texture is still held. A surplus release does not show here, since ReleaseTexture
// stops at zero; it shows only in events.
int32_t CRecordingCaptureRenderer::LiveReferences() const {
  int32_t n = 0;
  for (const auto& t : m_textures) n += t->references;
  return n;
}

CTextureRecord* CRecordingCaptureRenderer::LoadTexture(const char* name) {
  if (name == nullptr || name[0] == '\0') return nullptr;
  // Logged before the missing check, so a failed load is recorded too.
  events.push_back(std::string("load ") + name);
  if (std::find(missing.begin(), missing.end(), name) != missing.end()) return nullptr;
  for (auto& t : m_textures) {
    // The format test keeps a created texture of another format from being shared by name. A fully
    // released record is reused: load, release, load counts 1, 0, 1 on the same handle.
    if (t->format == kCaptureFileTexture && t->name == name) {
      ++t->references;
      return reinterpret_cast<CTextureRecord*>(t.get());
    }
  }
  auto t = std::make_unique<Texture>();
  t->name = name;
  t->references = 1;
  // The vector may reallocate, but only the unique_ptrs move, so handles given out earlier stay
  // valid.
  m_textures.push_back(std::move(t));
  return reinterpret_cast<CTextureRecord*>(m_textures.back().get());
}

CTextureRecord* CRecordingCaptureRenderer::CreateTexture(const char* name, int32_t format, int32_t w, int32_t h) {
  events.push_back(std::string("create ") + (name != nullptr ? name : ""));
  if (w <= 0 || h <= 0) return nullptr;
  auto t = std::make_unique<Texture>();
  t->name = name != nullptr ? name : "";
  t->format = format;
  t->width = w;
  t->height = h;
  // Rows are wider than their pixels: width 100 with padding 12 gives a pitch of 412, not 400, so
  // a caller that ignores the pitch writes to the wrong place.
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
  if (t->references > 0) --t->references;
}

bool CRecordingCaptureRenderer::LockTexture(CTextureRecord* texture, uint8_t*& bits, int32_t& pitch) {
  Texture* t = Find(texture);
  // File textures have no bytes, so they cannot be locked, and such a refusal is not counted.
  if (t == nullptr || t->bytes.empty()) return false;
  // Counted before failLocks is checked: a forced failure gives locks 1 and unlocks 0, with bits
  // and pitch untouched.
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
  // Marked rather than erased, so the handle still resolves through FindStyle.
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
  return false;
}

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

// Marks the place in text where a fit ends, so the draws between "fit" and "end" can be told
// apart.
void CRecordingCaptureRenderer::EndFit() {
  TextCall call;
  call.op = "end";
  text.push_back(call);
}

}  // namespace qimtest
