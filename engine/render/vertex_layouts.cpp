/*
 * Looks up the stride and the Direct3D 9 vertex format code of a layout number in one constant
 * table, so both answers for a number come from the same row.
 */
#include "engine/render/vertex_layouts.h"

namespace RZ {
namespace {

struct Layout {
  uint32_t size;
  DWORD fvf;
};

// Rows must stand in VertexType order, because the enum value is the index: kVertexColor = 3 picks
// the fourth row, 16 bytes with XYZ | DIFFUSE. A swapped row would hand the device another
// layout's stride and format.
constexpr Layout kLayouts[kVertexTypeCount] = {
    {sizeof(CVertexLitTex1), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX1},
    {sizeof(CVertexScreenTex1), D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {sizeof(CVertexScreenTex2), D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX2},
    {sizeof(CVertexColor), D3DFVF_XYZ | D3DFVF_DIFFUSE},
    {sizeof(CVertexColorTex1), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {sizeof(CVertexTex1), D3DFVF_XYZ | D3DFVF_TEX1},
    {sizeof(CVertexLitColorTex1), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1},
    {sizeof(CVertexLitTex2), D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_TEX2},
    {sizeof(CVertexPosition), D3DFVF_XYZ},
    {sizeof(CVertexColorTex2), D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX2},
    {sizeof(CVertexScreenPlainTex1), D3DFVF_XYZRHW | D3DFVF_TEX1},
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
