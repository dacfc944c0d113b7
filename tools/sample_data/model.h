// The modelling module of the sample data: low-polygon shapes (boxes, rounded boxes, cylinders,
// capsules, spheres, lathes, extrusions) with smooth normals and texture coordinates, gathered
// into one model per material and written as ".msh" groups, skinned to a rig by the bones each
// shape may follow.
//
// Coordinates: z up, characters face +x, their left is +y (a right-handed world). Triangles are
// counter-clockwise seen from outside, which the renderer's default culling draws. Matrices are
// 4x3 with rows X, Y, Z, T and points as row vectors (p' = p x M), as in the mesh files.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/fixtures/msh_writer.h"

namespace qimdata {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 operator*(float s, Vec3 a) { return a * s; }
float Dot(Vec3 a, Vec3 b);
Vec3 Cross(Vec3 a, Vec3 b);
float Length(Vec3 a);
Vec3 Normalized(Vec3 a);

// A 4x3 matrix: rows X, Y, Z (rotation) and T (translation).
struct Mat43 {
  float m[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
  Vec3 Row(int r) const { return {m[r][0], m[r][1], m[r][2]}; }
  void SetRow(int r, Vec3 v) { m[r][0] = v.x, m[r][1] = v.y, m[r][2] = v.z; }
  Vec3 Point(Vec3 p) const;   // p x M
  Vec3 Vector(Vec3 v) const;  // v x rotation rows
  qimtest::MshMatrix ToMsh() const;
};
Mat43 operator*(const Mat43& a, const Mat43& b);  // apply a, then b
Mat43 Inverse(const Mat43& a);                    // of a rotation (orthonormal rows) and translation
Mat43 Translation(Vec3 t);
Mat43 Scaling(Vec3 s);
// The one-axis rotations of the engine's Euler convention (x, y, z as the file's three angles).
Mat43 RotX(float a);
Mat43 RotY(float a);
Mat43 RotZ(float a);
// The rotation the engine builds from three angles: RotX(x) then RotY(y) then RotZ(z) in the
// row-vector order the engine multiplies them.
Mat43 Euler(float x, float y, float z);
// Three angles that Euler() turns back into the rotation of `m` (its translation ignored).
Vec3 EulerAngles(const Mat43& m);
// A rotation whose first axis is `x` and whose third axis is as near `zHint` as it can be.
Mat43 Frame(Vec3 x, Vec3 zHint, Vec3 origin);

// Bone weights of one vertex: up to four bones, weights summing to 1.
struct Skin {
  uint8_t bones[4] = {0, 0, 0, 0};
  float weights[4] = {1, 0, 0, 0};
};
// Gives the weights of a vertex from its (model-space) position.
using SkinFn = std::function<Skin(Vec3)>;
SkinFn RigidSkin(int bone);

// One vertex of a model.
struct Vertex {
  Vec3 p, n;
  float u = 0, v = 0;
  Skin skin;
};

// A set of triangles with one material, built shape by shape.
class CModel {
 public:
  // Every shape is placed by `place` (a similarity transform: rotation, uniform or per-axis
  // scale and translation; normals are corrected for the scale), textured at the colour cell
  // (u, v) of the palette (or, with `uvRect`, spread over that rectangle) and skinned by `skin`.
  struct Style {
    Mat43 place;
    float u = 0.5f, v = 0.5f;
    bool spread = false;  // texture coordinates cover [u0, u1] x [v0, v1] instead of one point
    float u0 = 0, v0 = 0, u1 = 1, v1 = 1;
    SkinFn skin;
  };

  // Unit shapes, scaled by `place`:
  // a sphere of radius 1 (rings x segments), an ellipsoid when scaled.
  void Sphere(const Style& s, int rings = 8, int segments = 12);
  // A box of half sizes (hx, hy, hz) whose edges are rounded with radius r (r = 0: sharp box
  // with flat faces).
  void Box(const Style& s, Vec3 half, float r = 0.0f, int roundSteps = 2);
  // A cylinder along z from z0 to z1 of radius r, with caps.
  void Cylinder(const Style& s, float r, float z0, float z1, int segments = 12, bool caps = true);
  // A capsule from point a to point b (model space before `place`), radius r.
  void Capsule(const Style& s, Vec3 a, Vec3 b, float r, int segments = 10, int capRings = 3);
  // A surface of revolution about z of the profile (radius, z) pairs, from the bottom up.
  void Lathe(const Style& s, const std::vector<std::array<float, 2>>& profile, int segments = 14);
  // A flat polygon (x, y, counter-clockwise, convex or star-shaped about its first point's
  // centroid) extruded along z from z0 to z1, with front and back faces.
  void Extrude(const Style& s, const std::vector<std::array<float, 2>>& outline, float z0, float z1);
  // A single quad a-b-c-d (counter-clockwise seen from the front), texture rectangle over it.
  void Quad(const Style& s, Vec3 a, Vec3 b, Vec3 c, Vec3 d);

  const std::vector<Vertex>& Vertices() const { return m_vertices; }
  const std::vector<uint16_t>& Triangles() const { return m_triangles; }
  size_t TriangleCount() const { return m_triangles.size() / 3; }

  // The model as one mesh-file group on `material`; with `skinned` the skin records too.
  qimtest::MshGroup ToGroup(uint32_t material, bool skinned, int influences = 2) const;

 private:
  uint16_t Add(const Style& s, Vec3 p, Vec3 n, float fu, float fv);
  void Tri(uint16_t a, uint16_t b, uint16_t c);

  std::vector<Vertex> m_vertices;
  std::vector<uint16_t> m_triangles;
};

// The shared palette texture of the characters and props: 8 x 8 cells of flat colours; the
// cell of colour i has its centre at CellU(i), CellV(i).
inline constexpr const char* kPaletteTexture = "qim_palette.dds";
enum PaletteColour : int {
  kPalSkin,
  kPalSkinShade,
  kPalWhite,
  kPalBlack,
  kPalTeal,
  kPalTealDark,
  kPalNavy,
  kPalNavyDark,
  kPalYellow,
  kPalOrange,
  kPalCoral,
  kPalRed,
  kPalGreen,
  kPalGreenDark,
  kPalPurple,
  kPalCream,
  kPalGrey,
  kPalGreyDark,
  kPalBrown,
  kPalBrownDark,
  kPalSky,
  kPalPink,
  kPalGold,
  kPalSilver,
  kPalScreen,  // the TV screen's dark glass
  kPalGrass,
  kPalWood,
  kPalWall,
  kPalFloor,
  kPalCount
};
uint32_t PaletteRgb(int colour);
float CellU(int colour);
float CellV(int colour);
// A style at a palette colour.
CModel::Style Paint(int colour, const Mat43& place, SkinFn skin = nullptr);

// The palette picture (256 x 256, 0xAARRGGBB).
std::vector<uint32_t> PalettePixels();

// Flat-shaded picture of groups of a mesh (model-space vertices, already posed) seen from the
// front (+x) and the side, written as a PNG; for looking at the models by eye.
bool RenderPreview(const std::string& pngPath, const std::vector<Vertex>& vertices,
                   const std::vector<uint16_t>& triangles, int size = 512);

}  // namespace qimdata
