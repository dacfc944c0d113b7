#include "engine/render/vertex_layouts.h"

namespace RZ {
namespace {

struct Layout {
  uint32_t size;
  DWORD fvf;
};

constexpr Layout kLayouts[kVertexTypeCount] = {
    {sizeof(Vertex0), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1},
    {sizeof(Vertex1), D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {sizeof(Vertex2), D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2},
    {sizeof(Vertex3), D3DFVF_XYZ | D3DFVF_DIFFUSE},
    {sizeof(Vertex4), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {sizeof(Vertex5), D3DFVF_XYZ | D3DFVF_TEX1},
    {sizeof(Vertex6), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {sizeof(Vertex7), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2},
    {sizeof(Vertex8), D3DFVF_XYZ},
    {sizeof(Vertex9), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2},
    {sizeof(Vertex10), D3DFVF_XYZRHW | D3DFVF_TEX1},
};

}  // namespace

uint32_t VertexSizeOfType(int32_t type) {
  if (type < 0 || type >= kVertexTypeCount) return 0;
  return kLayouts[type].size;
}

DWORD FvfOfType(int32_t type) {
  if (type < 0 || type >= kVertexTypeCount) return 0;
  return kLayouts[type].fvf;
}

}  // namespace RZ
