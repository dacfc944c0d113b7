/*
 * Keeps the list of projectors and the view state they share. UpdateProjectorView stores the
 * camera's inverse view and raises a counter; GetMatrix compares that counter with the projector's
 * own stamp and rebuilds the camera-space matrix only when the two differ.
 */
#include "engine/render/texture_projector.h"

#include <new>

#include "engine/render/camera.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"

namespace RZ {
namespace {

struct ProjectorState {
  CTextureProjector* first = nullptr;
  CMatrix44 inverseView;
  int32_t counter = 0;
  CTextureProjector* current = nullptr;
};

ProjectorState& State() {
  static ProjectorState state;
  return state;
}

}  // namespace

CTextureProjector* CTextureProjector::Create() {
  auto* p = new (std::nothrow) CTextureProjector;
  if (p == nullptr) return nullptr;
  p->m_Next = State().first;
  State().first = p;
  return p;
}

void CTextureProjector::SetTexture(CTextureRecord* texture) {
  if (texture != nullptr) ++texture->m_RefCount;
  ReleaseTexture(m_Texture);
  m_Texture = texture;
}

void CTextureProjector::Release() {
  if (--m_RefCount > 0) return;
  ProjectorState& s = State();
  for (CTextureProjector** p = &s.first; *p != nullptr; p = &(*p)->m_Next) {
    if (*p == this) {
      *p = m_Next;
      break;
    }
  }
  // The current projector is held without a reference, so the pointer has to be cleared before the
  // object goes.
  if (s.current == this) s.current = nullptr;
  ReleaseTexture(m_Texture);
  m_Texture = nullptr;
  delete this;
}

const CMatrix44& CTextureProjector::GetMatrix() {
  ProjectorState& s = State();
  // The stamp begins at -1 and the counter at 0, so the first call builds the matrix even before
  // any view update. A later write to m_Source shows only after the next view change.
  if (m_ChangeStamp != s.counter) {
    m_CameraMatrix.FromMatrix43(m_Source);
    m_CameraMatrix.PreMultiply(s.inverseView);
    m_ChangeStamp = s.counter;
  }
  return m_CameraMatrix;
}

void UpdateProjectorView() {
  ProjectorState& s = State();
  s.inverseView = GetCamera().m_InverseView;
  ++s.counter;
}

int32_t ProjectorViewCounter() { return State().counter; }
CTextureProjector* FirstTextureProjector() { return State().first; }
void SetCurrentProjector(CTextureProjector* projector) { State().current = projector; }
CTextureProjector* GetCurrentProjector() { return State().current; }

}  // namespace RZ
