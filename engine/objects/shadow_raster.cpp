/*
 * Turns a caster's vertices into a soft ground shadow on the CPU. ComputeShadowCoverage projects
 * the vertices, scales them to a byte grid, lets CShadowRasterizer keep the darkest shade per
 * cell, blurs the grid and builds the matrix that looks it up. UploadShadowTexels then halves the
 * grid into a texture which MakeShadowTexture has cleared beforehand, because uploads leave the
 * border as it was. The remaining functions find receiver rectangles, carry a finished shadow
 * along with a moved owner and draw the textured ground quads.
 */
#include "engine/objects/shadow_raster.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/objects/mesh_record.h"
#include "engine/render/camera.h"
#include "engine/render/device.h"
#include "engine/render/geometry_pool.h"
#include "engine/render/material.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"

namespace RZ {
namespace {

constexpr float kShadeSlope = 0.66334987f;

// lrintf follows the current rounding mode, by default nearest with ties to even: 2.5 gives 2 and
// 3.5 gives 4.
int32_t Round(float v) { return static_cast<int32_t>(std::lrintf(v)); }

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

struct CProjected {
  float x, y;
  int32_t shade;
};

}  // namespace

CVector3 ShadowLightPoint() { return {50.121f, -61.797f, 125.398f}; }

// With x and y negated and z positive, dividing by z gives the sideways shift per unit of height:
// about -0.40 in x and +0.49 in y, away from the light point.
CVector3 ShadowLightDirection() {
  const CVector3 p = ShadowLightPoint();
  CVector3 l(-p.x, -p.y, std::fabs(p.z));
  const float len = std::sqrt(l.x * l.x + l.y * l.y + l.z * l.z);
  return l * (1.0f / len);
}

// A point on the ground (d = 0) gives 100, d from about 1.51 upwards gives 200 and d from about
// -1.51 downwards gives 0, all before the shift by 16.
int32_t ShadowShade(float d) {
  float t = d * kShadeSlope;
  if (t > 1.0f) t = 1.0f;
  const int32_t shade = Round((t + 1.0f) * 100.0f);
  return (shade < 0 ? 0 : shade) << 16;
}

// ---- Rasteriser ----

CShadowRasterizer::CShadowRasterizer(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch)
    : m_Buffer(buffer), m_Width(width), m_Height(height), m_Pitch(pitch) {
  m_Left.assign(static_cast<size_t>(height), CEdgeEntry{0, 0});
  m_Right.assign(static_cast<size_t>(height), CEdgeEntry{0, 0});
}

// The direction of the walk picks the table: down fills the left one, up the right one.
// DrawTriangle therefore has to pass the corners as a closed loop. A level edge has no direction
// and sets both tables.
void CShadowRasterizer::WalkEdge(const CShadowPoint& first, const CShadowPoint& second) {
  if (first.row == second.row) {
    const bool firstLeft = first.column <= second.column;
    const CShadowPoint& l = firstLeft ? first : second;
    const CShadowPoint& r = firstLeft ? second : first;
    m_Left[static_cast<size_t>(l.row)] = {l.shade, l.column << 16};
    m_Right[static_cast<size_t>(r.row)] = {r.shade, r.column << 16};
    return;
  }
  const bool down = first.row < second.row;  // walked from the first point: the left table
  const CShadowPoint& upper = down ? first : second;
  const CShadowPoint& lower = down ? second : first;
  std::vector<CEdgeEntry>& table = down ? m_Left : m_Right;
  const int32_t n = lower.row - upper.row;
  // Dividing by n + 1 stops the steps short of the lower end, which is written exactly after the
  // loop. From column 0, row 0 to column 8, row 3 the step is 2, so the rows get 0, 2, 4 and then
  // 8.
  const float k = 1.0f / static_cast<float>(n + 1);
  const int32_t columnStep = Round(k * static_cast<float>(lower.column - upper.column) * 65536.0f);
  const int32_t shadeStep = Round(k * static_cast<float>(lower.shade - upper.shade));
  int32_t x = upper.column << 16;
  int32_t shade = upper.shade;
  for (int32_t row = upper.row; row < lower.row; ++row) {
    table[static_cast<size_t>(row)] = {shade, x};
    x += columnStep;
    shade += shadeStep;
  }
  table[static_cast<size_t>(lower.row)] = {lower.shade, lower.column << 16};
}

void CShadowRasterizer::Fill(int32_t top, int32_t bottom) {
  for (int32_t row = top; row <= bottom; ++row) {
    CEdgeEntry l = m_Left[static_cast<size_t>(row)];
    CEdgeEntry r = m_Right[static_cast<size_t>(row)];
    int32_t x0 = l.x >> 16;
    int32_t x1 = r.x >> 16;
    // The sides can arrive crossed, because DrawTriangle orders two corners by column alone. With
    // q at column 0, row 0, r at column 5, row 1 and p at column 6, row 10, row 1 has 5 on the
    // left and 0 on the right.
    if (x1 < x0) {
      std::swap(l, r);
      std::swap(x0, x1);
    }
    x0 = Clamp(x0, 0, m_Width - 1);
    x1 = Clamp(x1, 0, m_Width - 1);
    const int32_t width = x1 - x0;
    // A span of one texel (every apex) has no step.
    const int32_t step = width > 0 ? (r.value - l.value) / width : 0;
    int32_t shade = l.value;
    uint8_t* line = m_Buffer + static_cast<ptrdiff_t>(row) * m_Pitch;
    for (int32_t x = x0; x <= x1; ++x) {
      int32_t v = shade >> 16;
      if (v < 0) v = 0;
      // Keeping the minimum makes the result independent of triangle order, and overlapping parts
      // of a caster do not darken a cell twice.
      if (v < line[x]) line[x] = static_cast<uint8_t>(v);
      shade += step;
    }
  }
}

// The walks q to r, r to p and p to q must set both tables on each row from top to bottom, since
// the tables are not cleared between triangles and a missed row would reuse an old edge. A corner
// outside the buffer drops the whole triangle; nothing is clipped.
void CShadowRasterizer::DrawTriangle(const CShadowPoint& a, const CShadowPoint& b, const CShadowPoint& c) {
  const CShadowPoint* v[3] = {&a, &b, &c};
  for (const CShadowPoint* p : v) {
    if (p->row < 0 || p->row >= m_Height || p->column < 0 || p->column >= m_Width) return;
  }
  // q: the topmost (on equal rows the larger column).
  int qi = 0;
  for (int i = 1; i < 3; ++i) {
    if (v[i]->row < v[qi]->row || (v[i]->row == v[qi]->row && v[i]->column > v[qi]->column)) qi = i;
  }
  const CShadowPoint& q = *v[qi];
  const CShadowPoint* r = v[(qi + 1) % 3];
  const CShadowPoint* p = v[(qi + 2) % 3];
  if (p->column < r->column) std::swap(r, p);
  // When r and p share a column, their rows decide. If they lie left of q, r must be the upper one
  // so that q, r, p runs down the left side; otherwise r must be the lower one so that r to p
  // climbs the right side.
  if (r->column == p->column) {
    if (r->column < q.column) {
      if (r->row >= p->row) std::swap(r, p);
    } else {
      if (p->row >= r->row) std::swap(r, p);
    }
  }
  const int32_t top = q.row;
  const int32_t bottom = r->row > p->row ? r->row : p->row;
  WalkEdge(q, *r);
  WalkEdge(*r, *p);
  WalkEdge(*p, q);
  Fill(top, bottom);
}

// ---- Filtering and texels ----

void BoxFilterCoverage(uint8_t* c) {
  for (int pass = 0; pass < 2; ++pass) {
    for (int r = 0; r < kCoverageSize - 2; ++r) {
      uint8_t* row = c + r * kCoverageSize;
      const uint8_t* next = row + kCoverageSize;
      for (int x = 0; x < kCoverageSize - 2; ++x) {
        row[x] = static_cast<uint8_t>((row[x] + row[x + 1] + next[x] + next[x + 1]) >> 2);
      }
    }
  }
}

uint16_t ShadowTexelValue(int32_t a, int32_t format) {
  switch (format) {
    case kShadowA4R4G4B4:
      // The level 0 to 15 times 273 (0x111) fills the three colour nibbles, and subtracting 4096
      // wraps in 16 bits to make the alpha nibble F. For a = 1020 this is 4095 - 4096 = -1, stored
      // as 0xFFFF.
      return static_cast<uint16_t>((a >> 6) * 273 - 4096);
    case kShadowX1R5G5B5:
      // The level 0 to 31 times 1057 (0x421) puts one copy in each 5-bit channel; a = 1020 gives
      // 0x7FFF.
      return static_cast<uint16_t>((a >> 5) * 1057);
    default:
      return static_cast<uint16_t>(a >> 2);
  }
}

// Texel t of row m averages coverage columns 2(t - 1) and the next, on rows 2(m - 1) and the next.
// Texel 62 thus ends at 123, the last row and column of the grid.
void WriteShadowTexels(const uint8_t* coverage, int32_t format, uint8_t* bits, int32_t pitch) {
  for (int m = 1; m <= 62; ++m) {
    uint8_t* line = bits + static_cast<ptrdiff_t>(m) * pitch;
    const uint8_t* c0 = coverage + 2 * (m - 1) * kCoverageSize;
    const uint8_t* c1 = c0 + kCoverageSize;
    for (int t = 1; t <= 62; ++t) {
      const int x = 2 * (t - 1);
      const int32_t a = c0[x] + c0[x + 1] + c1[x] + c1[x + 1];
      const uint16_t value = ShadowTexelValue(a, format);
      if (format == kShadowL8) {
        line[t] = static_cast<uint8_t>(value);
      } else {
        std::memcpy(line + 2 * t, &value, 2);
      }
    }
  }
}

void ClearShadowTexels(int32_t format, uint8_t* bits, int32_t pitch) {
  // Rows are set one by one because the pitch of a locked texture can exceed the width of its
  // texels.
  const int32_t bytes = format == kShadowL8 ? kShadowTextureSize : 2 * kShadowTextureSize;
  for (int r = 0; r < kShadowTextureSize; ++r) std::memset(bits + static_cast<ptrdiff_t>(r) * pitch, 255, bytes);
}

// ---- Computation ----

bool ComputeShadowCoverage(const CShadowCasterInput& in, uint8_t* coverage, std::vector<CShadowPoint>& scratch,
                           CShadowResult& out) {
  // Cleared ahead of every early return, so a failed call leaves no older shadow in the buffer.
  std::memset(coverage, 255, kCoverageBytes);
  float x0 = FLT_MAX, y0 = FLT_MAX, x1 = -FLT_MAX, y1 = -FLT_MAX;
  const CVector3 l = ShadowLightDirection();
  const float kx = l.x / l.z;
  const float ky = l.y / l.z;
  // Scratch kept per thread: the posing threads each compute their own shadows.
  thread_local std::vector<CProjected> projected;
  thread_local std::vector<uint32_t> triangles;
  projected.clear();
  triangles.clear();
  // Slides the point along the light to the ground height and grows the extent. The world matrix
  // is applied here, so a bone transform has to come before the call.
  auto project = [&](CVector3 p) {
    in.world.TransformPoint(p);
    const float d = p.z - in.ground;
    const float x = p.x + kx * d;
    const float y = p.y + ky * d;
    projected.push_back({x, y, ShadowShade(d)});
    if (x < x0) x0 = x;
    if (y < y0) y0 = y;
    if (x > x1) x1 = x;
    if (y > y1) y1 = y;
  };
  // Triangles as indices into the projected points.
  if (in.mesh != nullptr) {
    const int64_t total = in.mesh->TotalVertexCount();
    if (total > kMaxShadowVertices) return false;
    projected.reserve(static_cast<size_t>(total));
    for (const CSubMesh& sub : in.mesh->m_SubMeshes) {
      for (const CMeshPart& part : sub.m_Groups) {
        const CMeshVertex* v = part.Vertices();
        if (v == nullptr) continue;
        const int32_t n = part.m_VertexList->VertexCount();
        // Indices count from their own part's first vertex. base shifts them into the shared array
        // and must be read before this part's points are added.
        const uint32_t base = static_cast<uint32_t>(projected.size());
        const CSkinRecord* skin = part.IsSkinned() && in.bones != nullptr ? part.SkinRecords() : nullptr;
        if (skin != nullptr && part.m_Skin->Count() < n) skin = nullptr;
        for (int32_t i = 0; i < n; ++i) {
          CVector3 p(v[i].x, v[i].y, v[i].z);
          if (skin != nullptr && skin[i].bone[0] < in.boneCount) in.bones[skin[i].bone[0]].TransformPoint(p);
          project(p);
        }
        const int32_t t = part.TriangleCount();
        const uint16_t* idx = part.m_Triangles ? part.m_Triangles->Triangles() : nullptr;
        for (int32_t k = 0; idx != nullptr && k < t * 3; ++k) {
          if (idx[k] >= n) {
            // A bad index drops its whole triangle: corners already pushed are taken back and k
            // jumps to the last corner. If k = 7 is bad, one corner is removed, k becomes 8 and
            // the loop resumes at 9, so the list stays in threes.
            triangles.resize(triangles.size() - static_cast<size_t>(k % 3));
            k += 2 - k % 3;
            continue;
          }
          triangles.push_back(base + idx[k]);
        }
      }
    }
  } else {
    if (in.pointCount > kMaxShadowVertices) return false;
    for (int32_t i = 0; i < in.pointCount; ++i) project(in.points[i]);
    for (int32_t i = 0; i + 2 < in.pointCount; ++i) {
      triangles.push_back(0);
      triangles.push_back(static_cast<uint32_t>(i));
      triangles.push_back(static_cast<uint32_t>(i + 1));
    }
  }
  // A caster without width or depth on the ground cannot be scaled to the grid. out is still
  // untouched here.
  if (projected.empty() || x1 - x0 < 1e-6f || y1 - y0 < 1e-6f) return false;
  const float sx = 123.0f / (x1 - x0);
  const float sy = 123.0f / (y1 - y0);
  scratch.resize(projected.size());
  for (size_t i = 0; i < projected.size(); ++i) {
    scratch[i].column = Clamp(Round((projected[i].x - x0) * sx), 0, 123);
    scratch[i].row = Clamp(Round((projected[i].y - y0) * sy), 0, 123);
    scratch[i].shade = projected[i].shade;
  }
  CShadowRasterizer raster(coverage, kCoverageSize, kCoverageSize, kCoverageSize);
  for (size_t i = 0; i + 2 < triangles.size(); i += 3) {
    raster.DrawTriangle(scratch[triangles[i]], scratch[triangles[i + 1]], scratch[triangles[i + 2]]);
  }
  BoxFilterCoverage(coverage);
  out.rect[0] = x0;
  out.rect[1] = y0;
  out.rect[2] = x1;
  out.rect[3] = y1;
  CMatrix44 t;
  // The grid mapping again, scaled to texture coordinates: x0 goes to 0 and x1 to 123 *
  // 0.008064516, about 0.992. The inverse view comes first in the product, so camera-space
  // positions are brought into the world before being mapped.
  t.m[0][0] = sx * 0.008064516f;
  t.m[1][1] = sy * 0.008064516f;
  t.m[2][2] = 0.008064516f;
  t.m[3][0] = -x0 * sx * 0.008064516f;
  t.m[3][1] = -y0 * sy * 0.008064516f;
  out.textureMatrix = in.inverseView;
  out.textureMatrix.Multiply(t);
  return true;
}

int32_t ChooseShadowFormat() {
  const uint32_t bits = TextureFormatBits();
  if ((bits & kTextureFormatL8) != 0) return kShadowL8;
  if ((bits & kTextureFormatX1R5G5B5) != 0) return kShadowX1R5G5B5;
  return kShadowA4R4G4B4;
}

CTextureRecord* MakeShadowTexture(int32_t format) {
  CTextureRecord* texture = GetTexture("Dyn. Shadow", format, kShadowTextureSize, kShadowTextureSize);
  if (texture == nullptr) return nullptr;
  D3DLOCKED_RECT locked{};
  if (LockTexture(texture, &locked) && locked.pBits != nullptr) {
    ClearShadowTexels(format, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
    UnlockTexture(texture);
  }
  return texture;
}

// format must be the one the texture was made with, since it alone decides whether one or two
// bytes are written per texel.
bool UploadShadowTexels(CTextureRecord* texture, const uint8_t* coverage, int32_t format) {
  D3DLOCKED_RECT locked{};
  if (texture == nullptr || !LockTexture(texture, &locked) || locked.pBits == nullptr) return false;
  WriteShadowTexels(coverage, format, static_cast<uint8_t*>(locked.pBits), locked.Pitch);
  UnlockTexture(texture);
  return true;
}

// ---- Receivers and following ----

void GetShadowReceiverRect(float out[4], const CBoundingBox& box, const CMatrix43& matrix) {
  const CVector3 light = ShadowLightPoint();
  // The rectangle starts inverted. If every corner is skipped it stays so, and RectsOverlap then
  // reports no overlap with an ordinary rectangle.
  out[0] = out[1] = FLT_MAX;
  out[2] = out[3] = -FLT_MAX;
  for (int k = 0; k < 8; ++k) {
    CVector3 c(box.m_Centre.x + ((k & 1) != 0 ? box.m_HalfExtents.x : -box.m_HalfExtents.x),
               box.m_Centre.y + ((k & 2) != 0 ? box.m_HalfExtents.y : -box.m_HalfExtents.y),
               box.m_Centre.z + ((k & 4) != 0 ? box.m_HalfExtents.z : -box.m_HalfExtents.z));
    matrix.TransformPoint(c);
    // A corner at or above the light casts no point on the ground.
    if (c.z >= light.z) continue;
    float x = 0.0f, y = 0.0f;
    IntersectGroundPlane(x, y, light, c);
    if (x < out[0]) out[0] = x;
    if (y < out[1]) out[1] = y;
    if (x > out[2]) out[2] = x;
    if (y > out[3]) out[3] = y;
  }
}

// Rectangles that merely touch count as overlapping.
bool RectsOverlap(const float a[4], const float b[4]) {
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

CMatrix44 FollowOwnerTextureMatrix(const CMatrix44& m, const CMatrix44& view, const CMatrix44& inverseView,
                                   const CMatrix43& oldWorld, const CMatrix43& newWorld) {
  CMatrix43 inverseNew(CMatrix43::kUninitialised);
  inverseNew.SetInverse(newWorld);
  CMatrix44 a, b;
  a.FromMatrix43(inverseNew);
  b.FromMatrix43(oldWorld);
  // The product goes from camera to world, into the owner's space at its new placement, out again
  // at the old one, then through the view. That view cancels the inverse view at the start of m,
  // which works only with the camera m was built with.
  CMatrix44 out = inverseView;
  out.Multiply(a);
  out.Multiply(b);
  out.Multiply(view);
  out.Multiply(m);
  return out;
}

void DrawShadowQuads(const CShadowQuad* quads, int32_t count) {
  if (quads == nullptr || count <= 0) return;
  CMaterial material;
  material.m_ShadingType = 25;
  material.m_Flags &= static_cast<uint8_t>(~(kMaterialLighting | kMaterialZWrite));
  static const uint16_t kTriangles[6] = {0, 1, 2, 0, 2, 3};
  for (int32_t i = 0; i < count; ++i) {
    const float* r = quads[i].rect;
    const CFreeFormVertex v[4] = {{r[0], r[1], 0.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
                                  {r[2], r[1], 0.0f, 0xFFFFFFFFu, 1.0f, 0.0f},
                                  {r[2], r[3], 0.0f, 0xFFFFFFFFu, 1.0f, 1.0f},
                                  {r[0], r[3], 0.0f, 0xFFFFFFFFu, 0.0f, 1.0f}};
    material.SetBaseTexture(quads[i].texture);
    CFreeFormTriangles form;
    form.vertexCount = 4;
    form.triangleCount = 2;
    form.vertices = v;
    form.triangles = kTriangles;
    form.flags = kFreeFormIdentityWorld;
    form.material = &material;
    DrawFreeFormTriangles(form);
  }
  material.ReleaseTextures();
}

}  // namespace RZ
