/*
 * Manages reusable vertex and index arrays for free-form triangles, plus one global descriptor
 * that exists between Init and Shutdown. Allocate sets the counts and grows the arrays where
 * needed, and Draw passes pointers to them on to the renderer.
 */
#include "engine/objects/free_form.h"

#include <new>

#include "engine/render/camera.h"

namespace RZ {
namespace {

CFreeForm::CDesc* g_GlobalDesc = nullptr;

// A zero-filled array of count elements, or null when memory runs out.
template <typename T>
T* NewZeroed(size_t count) {
  return new (std::nothrow) T[count]();
}

// A new vertex is opaque white, the rest zero.
void InitVertices(CFreeFormVertex* vertices, size_t count) {
  for (size_t i = 0; i < count; ++i) vertices[i] = CFreeFormVertex{0.0f, 0.0f, 0.0f, 0xFFFFFFFFu, 0.0f, 0.0f};
}

}  // namespace

// Arrays only grow: with room for 100 vertices, a request for 40 keeps the array and its old
// contents and just sets the count. Growing replaces the array without copying, so vertices must
// be filled in again afterwards.
bool CFreeForm::CDesc::Allocate(int32_t vertexCount, int32_t triangleCount) {
  if (vertexCount < 0) vertexCount = 0;
  if (triangleCount < 0) triangleCount = 0;
  if (m_VertexCapacity < vertexCount) {
    CFreeFormVertex* vertices = NewZeroed<CFreeFormVertex>(static_cast<size_t>(vertexCount));
    if (vertices == nullptr) {
      // Zero counts make Draw skip the descriptor after a failure, while the old arrays stay owned
      // and can be reused.
      m_VertexCount = m_TriangleCount = 0;
      return false;
    }
    InitVertices(vertices, static_cast<size_t>(vertexCount));
    delete[] m_Vertices;
    m_Vertices = vertices;
    m_VertexCapacity = vertexCount;
  }
  if (m_TriangleCapacity < triangleCount) {
    // Three indices per triangle, so 10 triangles take 30 entries; the capacity is counted in
    // triangles.
    uint16_t* triangles = NewZeroed<uint16_t>(static_cast<size_t>(triangleCount) * 3);
    if (triangles == nullptr) {
      m_VertexCount = m_TriangleCount = 0;
      return false;
    }
    delete[] m_Triangles;
    m_Triangles = triangles;
    m_TriangleCapacity = triangleCount;
  }
  m_VertexCount = vertexCount;
  m_TriangleCount = triangleCount;
  return true;
}

float CFreeForm::CDesc::GetDepth() { return VectorLength(m_Centre - GetCamera().m_Eye); }

void CFreeForm::CDesc::Draw() {
  if (m_VertexCount == 0 || m_TriangleCount == 0) return;
  CFreeFormTriangles form;
  form.vertexCount = m_VertexCount;
  form.triangleCount = m_TriangleCount;
  form.vertices = m_Vertices;
  form.triangles = m_Triangles;
  form.flags = m_FormFlags;
  form.material = m_Material;
  DrawFreeFormTriangles(form);
  // Must stay last, as the descriptor may be gone after Release.
  if ((m_FormFlags & kOneShot) != 0) Release();
}

CFreeForm::CDesc::~CDesc() {
  delete[] m_Vertices;
  delete[] m_Triangles;
}

// Returns null when memory runs out, so the global descriptor can be null even after Init.
CFreeForm::CDesc* CFreeForm::CreateDesc() { return new (std::nothrow) CDesc(); }

void CFreeForm::Init() {
  if (g_GlobalDesc == nullptr) g_GlobalDesc = CreateDesc();
}

void CFreeForm::Shutdown() {
  if (g_GlobalDesc != nullptr) g_GlobalDesc->Release();
  g_GlobalDesc = nullptr;
}

CFreeForm::CDesc* CFreeForm::GetGlobalDesc() { return g_GlobalDesc; }

void DrawFreeForm(CFreeForm::CDesc* desc) {
  if (desc != nullptr) desc->Draw();
}

}  // namespace RZ
