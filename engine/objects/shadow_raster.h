// The software side of projected shadows: a caster's vertices projected along the fixed light
// direction onto the ground below it, rasterised into a 124 x 124 coverage buffer (darker nearer
// the ground, the darkest value winning), softened by two box passes and written into the 64 x 64
// shadow texture in its format; plus the texture matrix that maps camera-space positions onto the
// texture, the receiver rectangle and the car-shadow follow step. Any thread: each posing thread
// brings its own coverage buffer and scratch vertices.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/matrix.h"
#include "engine/foundation/vector.h"
#include "engine/objects/bounding_box.h"

namespace RZ {

class CMeshRecord;
class CTextureRecord;

constexpr int kCoverageSize = 124;
constexpr int kCoverageBytes = kCoverageSize * kCoverageSize;
constexpr int kShadowTextureSize = 64;
constexpr int kMaxShadowVertices = 32768;

// The light point and the unit direction shadows are cast along: normalise(-x, -y, |z|).
CVector3 ShadowLightPoint();
CVector3 ShadowLightDirection();

// Texture formats of the shadow texture (the device's numbers).
enum ShadowTexelFormat : int32_t {
  kShadowL8 = 50,
  kShadowX1R5G5B5 = 24,
  kShadowA4R4G4B4 = 26,
};

// A projected vertex: texel column and row, shade in 16.16 fixed point.
struct CShadowPoint {
  int32_t column = 0;
  int32_t row = 0;
  int32_t shade = 0;
};

class CShadowRasterizer {
 public:
  CShadowRasterizer(uint8_t* buffer, int32_t width, int32_t height, int32_t pitch);
  // Fills the triangle's rows with its interpolated shades where they are darker than the texel.
  void DrawTriangle(const CShadowPoint& a, const CShadowPoint& b, const CShadowPoint& c);

 private:
  struct CEdgeEntry {
    int32_t value;  // shade, 16.16
    int32_t x;      // column, 16.16
  };
  void WalkEdge(const CShadowPoint& first, const CShadowPoint& second);
  void Fill(int32_t top, int32_t bottom);

  uint8_t* m_Buffer;
  int32_t m_Width, m_Height, m_Pitch;
  std::vector<CEdgeEntry> m_Left, m_Right;
};

// The 16.16 shade of a point d above the ground: round((min(0.66334987 d, 1) + 1) x 100), never
// below 0 (points far below the ground would wrap to nearly white).
int32_t ShadowShade(float d);
// Two in-place 2 x 2 box passes over rows and columns 0..121.
void BoxFilterCoverage(uint8_t* coverage);
// One texel of the format from a 2 x 2 coverage sum a (0..1020).
uint16_t ShadowTexelValue(int32_t a, int32_t format);
// Texels 1..62 of every row 1..62 from the coverage; the border is left alone.
void WriteShadowTexels(const uint8_t* coverage, int32_t format, uint8_t* bits, int32_t pitch);
// A 64 x 64 texture of the format filled with 255 bytes (no shadow).
void ClearShadowTexels(int32_t format, uint8_t* bits, int32_t pitch);

// What a shadow computation gives.
struct CShadowResult {
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // ground rectangle x0, y0, x1, y1
  CMatrix44 textureMatrix;                   // camera space to texture coordinates
};

// The caster of a shadow: the mesh's vertices (skinned by their first bone when posed) through the
// world matrix; or points with a triangle fan (caster blocks, at height 1.4).
struct CShadowCasterInput {
  const CMeshRecord* mesh = nullptr;
  const CVector3* points = nullptr;  // caster-block outline (used when mesh is null)
  int32_t pointCount = 0;
  CMatrix43 world;
  const CMatrix43* bones = nullptr;  // posed skinning matrices, or null
  int32_t boneCount = 0;
  float ground = 0.0f;
  CMatrix44 inverseView;
};

// Fills the coverage (124 x 124, one thread's own) and the result. False when no shadow can be
// made (more than 32768 vertices, none, or a ground extent below 1e-6): the slot is then freed.
bool ComputeShadowCoverage(const CShadowCasterInput& in, uint8_t* coverage, std::vector<CShadowPoint>& scratch,
                           CShadowResult& out);

// The shadow texture "Dyn. Shadow" of a slot (64 x 64 in the format, cleared to 255), and the
// texel upload of a coverage into it. Main thread for the texture's creation.
CTextureRecord* MakeShadowTexture(int32_t format);
bool UploadShadowTexels(CTextureRecord* texture, const uint8_t* coverage, int32_t format);
// The shadow format of the device: L8 when supported, else X1R5G5B5, else A4R4G4B4.
int32_t ChooseShadowFormat();

// The ground rectangle a receiver's box (through the matrix) can receive shadows on: each corner
// cast from the light point onto z = 0; corners at or above the light point are left out.
void GetShadowReceiverRect(float out[4], const CBoundingBox& box, const CMatrix43& matrix);
bool RectsOverlap(const float a[4], const float b[4]);

// The car-shadow follow step: the texture matrix M (= inverse view x ground mapping) of a shadow
// made when the owner stood at oldWorld, for the owner now at newWorld: inverse view x
// inverse(newWorld) x oldWorld x view x M, so that the shadow stays under the car.
CMatrix44 FollowOwnerTextureMatrix(const CMatrix44& m, const CMatrix44& view, const CMatrix44& inverseView,
                                   const CMatrix43& oldWorld, const CMatrix43& newWorld);

// The ground quads of the used shadows: shading type 25, lighting and z-write off, corners of
// each rectangle at height 0.
struct CShadowQuad {
  CTextureRecord* texture = nullptr;
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};
void DrawShadowQuads(const CShadowQuad* quads, int32_t count);

}  // namespace RZ
