/*
 * Turns shape descriptions into indexed triangles. A shape method works out points and normals in
 * its own space and hands them to Add, which applies the style's place, texture point and skin and
 * returns the new index. Tri then joins indices and settles the winding from the stored normals,
 * so vertices must be added before their triangles. The two vectors of a CModel only grow, and
 * separate shapes share no vertices. ToGroup copies them out for the mesh writer, while
 * RenderPreview draws such arrays with cairo, finding each colour again from the palette cell that
 * the texture coordinates fall in.
 */
#include "tools/sample_data/model.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace qimdata {

namespace {
constexpr float kPi = 3.14159265358979f;
}

float Dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec3 Cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
float Length(Vec3 a) { return std::sqrt(Dot(a, a)); }
// A vector too short to have a direction becomes +z, so callers get a unit vector and no division
// by zero.
Vec3 Normalized(Vec3 a) {
  const float l = Length(a);
  return l > 1e-12f ? a * (1.0f / l) : Vec3{0, 0, 1};
}

Vec3 Mat43::Point(Vec3 p) const {
  return {p.x * m[0][0] + p.y * m[1][0] + p.z * m[2][0] + m[3][0],
          p.x * m[0][1] + p.y * m[1][1] + p.z * m[2][1] + m[3][1],
          p.x * m[0][2] + p.y * m[1][2] + p.z * m[2][2] + m[3][2]};
}
// Row 3 is left out, since a direction or an offset must turn and scale but not move.
Vec3 Mat43::Vector(Vec3 v) const {
  return {v.x * m[0][0] + v.y * m[1][0] + v.z * m[2][0], v.x * m[0][1] + v.y * m[1][1] + v.z * m[2][1],
          v.x * m[0][2] + v.y * m[1][2] + v.z * m[2][2]};
}
qimtest::MshMatrix Mat43::ToMsh() const {
  qimtest::MshMatrix out{};
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 3; ++c) out[static_cast<size_t>(r * 3 + c)] = m[r][c];
  return out;
}

// With row vectors p x (a x b) = (p x a) x b, so each row of a is carried through b. The first
// three rows are directions and take only b's 3x3 part; row 3 is a point and picks up b's
// translation as well.
Mat43 operator*(const Mat43& a, const Mat43& b) {
  Mat43 out;
  for (int r = 0; r < 3; ++r) out.SetRow(r, b.Vector(a.Row(r)));
  out.SetRow(3, b.Point(a.Row(3)));
  return out;
}

Mat43 Inverse(const Mat43& a) {
  // General 3x3 inverse (the places of the shapes may scale), then the translation.
  const float(&m)[4][3] = a.m;
  const float det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                    m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                    m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // A singular matrix gives k = 0 and an all-zero result instead of infinities. Add's normals then
  // come out as the +z of Normalized.
  const float k = det != 0.0f ? 1.0f / det : 0.0f;
  Mat43 out;
  out.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) * k;
  out.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) * k;
  out.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) * k;
  out.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) * k;
  out.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) * k;
  out.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) * k;
  out.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) * k;
  out.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) * k;
  out.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) * k;
  // From p' = p x R + t follows p = p' x inverse(R) - t x inverse(R), so the 3x3 part must be
  // filled in before Vector is called here. With scale 2 and t = 10 along x the result is scale
  // 0.5 and t = -5, which takes 14 back to 2.
  const Vec3 t = out.Vector(a.Row(3));
  out.SetRow(3, t * -1.0f);
  return out;
}

Mat43 Translation(Vec3 t) {
  Mat43 out;
  out.SetRow(3, t);
  return out;
}
Mat43 Scaling(Vec3 s) {
  Mat43 out;
  out.m[0][0] = s.x, out.m[1][1] = s.y, out.m[2][2] = s.z;
  return out;
}
// Each row is where an axis lands: a positive angle turns y towards z here, z towards x in RotY
// and x towards y in RotZ.
Mat43 RotX(float a) {
  Mat43 out;
  const float c = std::cos(a), s = std::sin(a);
  out.SetRow(1, {0, c, s});
  out.SetRow(2, {0, -s, c});
  return out;
}
Mat43 RotY(float a) {
  Mat43 out;
  const float c = std::cos(a), s = std::sin(a);
  out.SetRow(0, {c, 0, -s});
  out.SetRow(2, {s, 0, c});
  return out;
}
Mat43 RotZ(float a) {
  Mat43 out;
  const float c = std::cos(a), s = std::sin(a);
  out.SetRow(0, {c, s, 0});
  out.SetRow(1, {-s, c, 0});
  return out;
}
Mat43 Euler(float x, float y, float z) { return RotX(x) * RotY(y) * RotZ(z); }

// Reads the angles out of the product that Euler forms: row 0 is (cos y cos z, cos y sin z, -sin
// y) and the last column is (-sin y, sin x cos y, cos x cos y). The clamp keeps rounding just past
// 1 from making asin return NaN. The second angle stays within a quarter turn of 0, so the three
// may differ from those given to Euler while the rotation is the same.
Vec3 EulerAngles(const Mat43& r) {
  const float s = std::clamp(-r.m[0][2], -1.0f, 1.0f);
  // Beyond about 89.7 degrees cos y is almost 0, and the two atan2 calls of the normal case would
  // work on little more than rounding error.
  if (std::fabs(s) > 0.99999f) {
    // The first axis lies on z: only x - z (or x + z) is fixed; z is taken as 0.
    return {std::atan2(-r.m[2][1], r.m[1][1]), s > 0 ? kPi / 2 : -kPi / 2, 0.0f};
  }
  return {std::atan2(r.m[1][2], r.m[2][2]), std::asin(s), std::atan2(r.m[0][1], r.m[0][0])};
}

Mat43 Frame(Vec3 x, Vec3 zHint, Vec3 origin) {
  Mat43 out;
  const Vec3 ax = Normalized(x);
  // Crossing the hint with the first axis gives a second axis at right angles to both. The third
  // axis is then the hint with its part along the first removed, and this order of the factors
  // keeps the frame right-handed.
  Vec3 ay = Cross(zHint, ax);
  // When the hint is parallel to x the cross product vanishes and says nothing about the roll, so
  // the y axis stands in for the hint.
  if (Length(ay) < 1e-5f) ay = Cross(Vec3{0, 1, 0}, ax);
  ay = Normalized(ay);
  const Vec3 az = Cross(ax, ay);
  out.SetRow(0, ax);
  out.SetRow(1, ay);
  out.SetRow(2, az);
  out.SetRow(3, origin);
  return out;
}

// The vertex position is ignored: slot 0 keeps its default weight of 1 and the other three stay at
// 0. The bone is captured by value, so the function may outlive this call, and it must fit in 8
// bits.
SkinFn RigidSkin(int bone) {
  return [bone](Vec3) {
    Skin s;
    s.bones[0] = static_cast<uint8_t>(bone);
    return s;
  };
}

// ---------------------------------------------------------------------------------------------
// Shapes.

uint16_t CModel::Add(const Style& s, Vec3 p, Vec3 n, float fu, float fv) {
  Vertex v;
  v.p = s.place.Point(p);
  // Normals go through the inverse transpose of the place's rotation and scale.
  const Mat43 inv = Inverse(s.place);
  // A plain rotation and scale would tilt normals on stretched shapes. With scale (2, 1, 1) the
  // normal (1, 1, 0) must become (0.5, 1, 0) before it is normalized, which the rows of the
  // inverse give.
  v.n = Normalized({Dot(n, inv.Row(0)), Dot(n, inv.Row(1)), Dot(n, inv.Row(2))});
  // Without spread every vertex of the shape lands on the same texel, which gives it one flat
  // palette colour, and fu and fv are not used.
  if (s.spread) {
    v.u = s.u0 + (s.u1 - s.u0) * fu;
    v.v = s.v0 + (s.v1 - s.v0) * fv;
  } else {
    v.u = s.u;
    v.v = s.v;
  }
  // The skin function sees the placed position, so its bone regions are laid out in model space
  // and not in the shape's own space. Without one the vertex keeps the default of bone 0 at full
  // weight.
  if (s.skin) v.skin = s.skin(v.p);
  m_vertices.push_back(v);
  // Indices are 16 bits wide, so one model can address vertices 0 to 65535 over all its shapes
  // together.
  return static_cast<uint16_t>(m_vertices.size() - 1);
}

// Callers may pass the corners in either order. The face normal is compared with the sum of the
// three vertex normals and two corners are swapped if they disagree, so a place that mirrors the
// shape still gives outward faces.
void CModel::Tri(uint16_t a, uint16_t b, uint16_t c) {
  const Vertex &va = m_vertices[a], &vb = m_vertices[b], &vc = m_vertices[c];
  const Vec3 face = Cross(vb.p - va.p, vc.p - va.p);
  if (Length(face) < 1e-10f) return;  // the poles' slivers
  // Counter-clockwise seen from the side the normals point to.
  if (Dot(face, va.n + vb.n + vc.n) >= 0.0f) {
    m_triangles.insert(m_triangles.end(), {a, b, c});
  } else {
    m_triangles.insert(m_triangles.end(), {a, c, b});
  }
}

void CModel::Sphere(const Style& s, int rings, int segments) {
  const uint16_t base = static_cast<uint16_t>(m_vertices.size());
  for (int r = 0; r <= rings; ++r) {
    const float th = kPi * r / rings;
    // The loop runs to k = segments inclusive: the last column repeats the positions of the first
    // but carries fu = 1, so a spread texture does not run backwards across the seam. With 8 rings
    // and 12 segments that makes 9 x 13 = 117 vertices.
    for (int k = 0; k <= segments; ++k) {
      const float ph = 2 * kPi * k / segments;
      const Vec3 n{std::sin(th) * std::cos(ph), std::sin(th) * std::sin(ph), std::cos(th)};
      Add(s, n, n, static_cast<float>(k) / segments, static_cast<float>(r) / rings);
    }
  }
  const int w = segments + 1;
  for (int r = 0; r < rings; ++r)
    for (int k = 0; k < segments; ++k) {
      const uint16_t a = static_cast<uint16_t>(base + r * w + k), b = static_cast<uint16_t>(a + 1);
      const uint16_t c = static_cast<uint16_t>(a + w), d = static_cast<uint16_t>(c + 1);
      // On the first ring sin(th) is exactly 0, so a and b coincide there and Tri drops this
      // triangle, leaving one per segment.
      Tri(a, c, b);
      Tri(b, c, d);
    }
}

void CModel::Box(const Style& s, Vec3 half, float r, int roundSteps) {
  // The radius can't exceed the smallest half size, or the inner box that the rounding is measured
  // from would turn inside out.
  r = std::min({r, half.x, half.y, half.z});
  if (r <= 0.0f) roundSteps = 0;
  // Grid positions along one axis, dense in the rounded margins and with a single span between
  // them. For h = 1, r = 0.2 and two steps they are -1, -0.941, -0.8, 0.8, 0.941 and 1. When the
  // radius uses up the whole half size the two inner positions meet at 0 and only one is kept.
  const auto coords = [&](float h) {
    if (r <= 0.0f) return std::vector<float>{-h, h};
    std::vector<float> c;
    const float inner = h - r;
    for (int j = 0; j < roundSteps; ++j) c.push_back(-inner - r * std::cos(0.5f * kPi * j / roundSteps));
    c.push_back(-inner);
    if (inner > 1e-6f) c.push_back(inner);
    for (int j = roundSteps - 1; j >= 0; --j) c.push_back(inner + r * std::cos(0.5f * kPi * j / roundSteps));
    return c;
  };
  const float hs[3] = {half.x, half.y, half.z};
  const std::vector<float> axis[3] = {coords(half.x), coords(half.y), coords(half.z)};
  for (int face = 0; face < 6; ++face) {
    // Faces go +x, -x, +y, -y, +z, -z; b and c are the two axes that span the face.
    const int a = face / 2, sign = face % 2 == 0 ? 1 : -1;
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    const uint16_t base = static_cast<uint16_t>(m_vertices.size());
    const std::vector<float>&cb = axis[b], &cc = axis[c];
    for (size_t i = 0; i < cb.size(); ++i)
      for (size_t j = 0; j < cc.size(); ++j) {
        float q[3];
        q[a] = sign * hs[a], q[b] = cb[i], q[c] = cc[j];
        float inner[3], n[3];
        // The nearest point of the box shrunk by r. The direction from it to the grid point is the
        // normal, and a step of r along that lands on the rounded surface. With half sizes 1 and r
        // = 0.2 the corner (1, 1, 1) goes to about 0.915 on each axis. Neighbouring faces compute
        // the same points and normals along their common edge, so the shading runs smoothly across
        // it.
        for (int k = 0; k < 3; ++k) inner[k] = std::clamp(q[k], -(hs[k] - r), hs[k] - r);
        Vec3 nv{q[0] - inner[0], q[1] - inner[1], q[2] - inner[2]};
        if (r <= 0.0f || Length(nv) < 1e-7f) {
          n[0] = n[1] = n[2] = 0, n[a] = static_cast<float>(sign);
          nv = {n[0], n[1], n[2]};
        }
        nv = Normalized(nv);
        const Vec3 p = r > 0.0f ? Vec3{inner[0], inner[1], inner[2]} + nv * r : Vec3{q[0], q[1], q[2]};
        Add(s, p, nv, (cb[i] / hs[b] + 1) * 0.5f, (cc[j] / hs[c] + 1) * 0.5f);
      }
    const size_t w = cc.size();
    for (size_t i = 0; i + 1 < cb.size(); ++i)
      for (size_t j = 0; j + 1 < w; ++j) {
        const uint16_t p0 = static_cast<uint16_t>(base + i * w + j), p1 = static_cast<uint16_t>(p0 + 1);
        const uint16_t p2 = static_cast<uint16_t>(p0 + w), p3 = static_cast<uint16_t>(p2 + 1);
        Tri(p0, p2, p1);
        Tri(p1, p2, p3);
      }
  }
}

void CModel::Lathe(const Style& s, const std::vector<std::array<float, 2>>& profile, int segments) {
  const size_t n = profile.size();
  if (n < 2) return;
  const uint16_t base = static_cast<uint16_t>(m_vertices.size());
  for (size_t i = 0; i < n; ++i) {
    const auto& prev = profile[i == 0 ? 0 : i - 1];
    const auto& next = profile[i + 1 < n ? i + 1 : n - 1];
    // Outward normal of the profile at point i (the profile goes up).
    float dr = next[0] - prev[0], dz = next[1] - prev[1];
    // The slope between the neighbouring points, turned a quarter turn clockwise. A vertical wall
    // (0, 1) gives (1, 0), straight out; a profile that narrows upwards, (-1, 1), gives (1, 1),
    // out and up. A profile listed from the top down would get inward normals, and Tri would wind
    // the faces to match.
    float nr = dz, nz = -dr;
    const float l = std::sqrt(nr * nr + nz * nz);
    if (l > 1e-9f) nr /= l, nz /= l;
    // On the axis the normals around the ring would point different ways at one spot, so they are
    // all made vertical. The tolerance also takes in the ends of a capsule, where the cosine of a
    // rounded quarter turn is not exactly 0.
    if (profile[i][0] < 1e-6f) nr = 0, nz = i == 0 ? -1.0f : 1.0f;  // the poles
    for (int k = 0; k <= segments; ++k) {
      const float ph = 2 * kPi * k / segments;
      const float c = std::cos(ph), sn = std::sin(ph);
      Add(s, {profile[i][0] * c, profile[i][0] * sn, profile[i][1]}, {nr * c, nr * sn, nz},
          static_cast<float>(k) / segments, static_cast<float>(i) / static_cast<float>(n - 1));
    }
  }
  const int w = segments + 1;
  for (size_t i = 0; i + 1 < n; ++i)
    for (int k = 0; k < segments; ++k) {
      const uint16_t a = static_cast<uint16_t>(base + i * w + k), b = static_cast<uint16_t>(a + 1);
      const uint16_t c = static_cast<uint16_t>(a + w), d = static_cast<uint16_t>(c + 1);
      Tri(a, b, c);
      Tri(b, d, c);
    }
}

// z0 must lie below z1 for the side to face outwards, as Lathe expects.
void CModel::Cylinder(const Style& s, float r, float z0, float z1, int segments, bool caps) {
  Lathe(s, {{r, z0}, {r, z1}}, segments);
  // The lathe's two-point profile has horizontal normals; the caps are flat discs.
  if (!caps) return;
  for (int end = 0; end < 2; ++end) {
    const float z = end == 0 ? z0 : z1;
    const Vec3 n{0, 0, end == 0 ? -1.0f : 1.0f};
    // The caps get vertices of their own instead of sharing the side's rim, because the normals
    // differ there and the edge should look sharp. The texture point follows the disc, with its
    // centre at (0.5, 0.5).
    const uint16_t centre = Add(s, {0, 0, z}, n, 0.5f, 0.5f);
    const uint16_t first = static_cast<uint16_t>(m_vertices.size());
    for (int k = 0; k <= segments; ++k) {
      const float ph = 2 * kPi * k / segments;
      Add(s, {r * std::cos(ph), r * std::sin(ph), z}, n, 0.5f + 0.5f * std::cos(ph), 0.5f + 0.5f * std::sin(ph));
    }
    for (int k = 0; k < segments; ++k)
      Tri(centre, static_cast<uint16_t>(first + k), static_cast<uint16_t>(first + k + 1));
  }
}

// Builds a profile along z, from -r to len + r, and lets Lathe turn it. The lower quarter circle
// ends at height 0 and the upper one starts at len, so the span between them forms the straight
// wall. If a equals b the axis becomes +z, the wall has no area and is dropped, and a sphere
// remains.
void CModel::Capsule(const Style& s, Vec3 a, Vec3 b, float r, int segments, int capRings) {
  const Vec3 d = b - a;
  const float len = Length(d);
  std::vector<std::array<float, 2>> profile;
  for (int i = 0; i <= capRings; ++i) {
    const float th = 0.5f * kPi * (1.0f - static_cast<float>(i) / capRings);
    profile.push_back({r * std::cos(th), -r * std::sin(th)});
  }
  for (int i = 0; i <= capRings; ++i) {
    const float th = 0.5f * kPi * static_cast<float>(i) / capRings;
    profile.push_back({r * std::cos(th), len + r * std::sin(th)});
  }
  // The capsule's axis frame: z along a -> b.
  const Vec3 z = Normalized(d);
  // The helper direction must not be nearly parallel to the axis, or its cross product would be
  // too short to give a steady x axis.
  Vec3 hint = std::fabs(z.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  const Vec3 x = Normalized(Cross(hint, z));
  const Vec3 y = Cross(z, x);
  Mat43 axisFrame;
  axisFrame.SetRow(0, x), axisFrame.SetRow(1, y), axisFrame.SetRow(2, z), axisFrame.SetRow(3, a);
  Style t = s;
  // The profile is first laid along a to b and only then placed, so the axis frame stands on the
  // left.
  t.place = axisFrame * s.place;
  Lathe(t, profile, segments);
}

void CModel::Extrude(const Style& s, const std::vector<std::array<float, 2>>& outline, float z0, float z1) {
  const size_t n = outline.size();
  if (n < 3) return;
  float cx = 0, cy = 0, minx = 1e9f, maxx = -1e9f, miny = 1e9f, maxy = -1e9f;
  for (const auto& p : outline) {
    cx += p[0], cy += p[1];
    minx = std::min(minx, p[0]), maxx = std::max(maxx, p[0]);
    miny = std::min(miny, p[1]), maxy = std::max(maxy, p[1]);
  }
  // The fan's centre is the average of the outline's points, so each edge must be visible from
  // there.
  cx /= static_cast<float>(n), cy /= static_cast<float>(n);
  const float sx = std::max(maxx - minx, 1e-6f), sy = std::max(maxy - miny, 1e-6f);
  for (int end = 0; end < 2; ++end) {
    const float z = end == 0 ? z0 : z1;
    const Vec3 nz{0, 0, end == 0 ? -1.0f : 1.0f};
    const uint16_t centre = Add(s, {cx, cy, z}, nz, (cx - minx) / sx, (cy - miny) / sy);
    const uint16_t first = static_cast<uint16_t>(m_vertices.size());
    for (const auto& p : outline) Add(s, {p[0], p[1], z}, nz, (p[0] - minx) / sx, (p[1] - miny) / sy);
    for (size_t k = 0; k < n; ++k)
      Tri(centre, static_cast<uint16_t>(first + k), static_cast<uint16_t>(first + (k + 1) % n));
  }
  for (size_t k = 0; k < n; ++k) {
    const auto &p = outline[k], &q = outline[(k + 1) % n];
    const Vec3 edge{q[0] - p[0], q[1] - p[1], 0};
    // For a counter-clockwise outline, edge x z points outwards: the bottom edge (1, 0, 0) gives
    // (0, -1, 0). Each wall has four vertices of its own, which keeps the corners sharp.
    const Vec3 nrm = Normalized(Cross(edge, Vec3{0, 0, 1}));
    const uint16_t a = Add(s, {p[0], p[1], z0}, nrm, 0, 0), b = Add(s, {q[0], q[1], z0}, nrm, 1, 0);
    const uint16_t c = Add(s, {q[0], q[1], z1}, nrm, 1, 1), d = Add(s, {p[0], p[1], z1}, nrm, 0, 1);
    Tri(a, b, c);
    Tri(a, c, d);
  }
}

// The normal comes from corners a, b and d alone, so the four points should lie in one plane. With
// spread, a gets (u0, v1) and c gets (u1, v0).
void CModel::Quad(const Style& s, Vec3 a, Vec3 b, Vec3 c, Vec3 d) {
  const Vec3 n = Normalized(Cross(b - a, d - a));
  const uint16_t ia = Add(s, a, n, 0, 1), ib = Add(s, b, n, 1, 1), ic = Add(s, c, n, 1, 0), id = Add(s, d, n, 0, 0);
  Tri(ia, ib, ic);
  Tri(ia, ic, id);
}

qimtest::MshGroup CModel::ToGroup(uint32_t material, bool skinned, int influences) const {
  qimtest::MshGroup g;
  g.material = material;
  g.triangles = m_triangles;
  for (const Vertex& v : m_vertices) {
    g.vertices.push_back({v.p.x, v.p.y, v.p.z, v.n.x, v.n.y, v.n.z, v.u, v.v});
    if (skinned) {
      qimtest::MshSkin s;
      for (int k = 0; k < 4; ++k) s.weights[k] = v.skin.weights[k], s.bones[k] = v.skin.bones[k];
      g.skin.push_back(s);
    }
  }
  // The group stores the number of bones less one, so 2 is written as 1. All four slots are copied
  // to the skin records whatever the number is.
  if (skinned) g.influence = static_cast<uint8_t>(std::clamp(influences, 1, 4) - 1);
  return g;
}

// ---------------------------------------------------------------------------------------------
// The palette.

uint32_t PaletteRgb(int colour) {
  // The rows follow the order of PaletteColour, and a colour inserted in one must go to the same
  // place in the other. A row left off the end would read as 0, black, and not as the magenta
  // returned for numbers out of range.
  static const uint32_t kRgb[kPalCount] = {
      0xF2C29B,  // skin
      0xD99A74,  // skin shade
      0xFAFAF5,  // white
      0x1A1A22,  // black
      0x2EC4B6,  // teal
      0x1B8A80,  // teal dark
      0x1F3A68,  // navy
      0x14213D,  // navy dark
      0xFFD166,  // yellow
      0xF78C3B,  // orange
      0xEF476F,  // coral
      0xD62839,  // red
      0x06D6A0,  // green
      0x118A5E,  // green dark
      0x8E6CCF,  // purple
      0xF4F1E8,  // cream
      0x9AA0A8,  // grey
      0x4A4F57,  // grey dark
      0x8A5A35,  // brown
      0x5A3820,  // brown dark
      0x8ECAE6,  // sky
      0xFFAFCC,  // pink
      0xE9B949,  // gold
      0xC9D1D9,  // silver
      0x203040,  // screen glass
      0x5DBB4B,  // grass
      0xC68E58,  // wood
      0xE8DCC8,  // wall
      0xB7A58C,  // floor
  };
  return colour >= 0 && colour < kPalCount ? kRgb[colour] : 0xFF00FF;
}

// The half aims at the middle of the cell, away from the neighbours that texture filtering could
// blend in. Colour 10 is column 2, row 1, so u = 2.5 / 8 = 0.3125 and v = 1.5 / 8 = 0.1875.
float CellU(int colour) { return ((colour % 8) + 0.5f) / 8.0f; }
float CellV(int colour) { return ((colour / 8) + 0.5f) / 8.0f; }

CModel::Style Paint(int colour, const Mat43& place, SkinFn skin) {
  CModel::Style s;
  s.place = place;
  s.u = CellU(colour);
  s.v = CellV(colour);
  s.skin = std::move(skin);
  return s;
}

std::vector<uint32_t> PalettePixels() {
  std::vector<uint32_t> px(256 * 256);
  for (int y = 0; y < 256; ++y)
    for (int x = 0; x < 256; ++x) {
      const int cell = (y / 32) * 8 + x / 32;
      // Cells past the last colour are filled with grey, as RenderPreview also assumes.
      const uint32_t rgb = PaletteRgb(cell < kPalCount ? cell : kPalGrey);
      px[static_cast<size_t>(y * 256 + x)] = 0xFF000000u | rgb;
    }
  return px;
}

// ---------------------------------------------------------------------------------------------
// Previews.

bool RenderPreview(const std::string& pngPath, const std::vector<Vertex>& vertices,
                   const std::vector<uint16_t>& triangles, int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size * 2, size);
  cairo_t* cr = cairo_create(surface);
  cairo_set_source_rgb(cr, 0.93, 0.94, 0.96);
  cairo_paint(cr);
  Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
  for (const Vertex& v : vertices) {
    lo = {std::min(lo.x, v.p.x), std::min(lo.y, v.p.y), std::min(lo.z, v.p.z)};
    hi = {std::max(hi.x, v.p.x), std::max(hi.y, v.p.y), std::max(hi.z, v.p.z)};
  }
  const Vec3 centre = (lo + hi) * 0.5f;
  // The lower bound avoids dividing by zero for a single point. With no vertices at all nothing is
  // drawn and the picture holds just the background.
  const float extent = std::max({hi.x - lo.x, hi.y - lo.y, hi.z - lo.z, 1e-6f});
  const float scale = size * 0.85f / extent;
  const Vec3 light = Normalized({0.6f, 0.35f, 0.75f});
  for (int view = 0; view < 2; ++view) {
    // View 0 from the front (+x, screen right = +y); view 1 from the character's right (-y,
    // screen right = +x).
    const Vec3 toEye = view == 0 ? Vec3{1, 0, 0} : Vec3{0.35f, -1, 0.15f};
    const Vec3 f = Normalized(toEye);
    const Vec3 right = Normalized(Cross(Vec3{0, 0, 1}, f));
    const Vec3 up = Cross(f, right);
    struct Face {
      float depth;
      float xy[6];
      uint32_t rgb;
      float shade;
    };
    std::vector<Face> faces;
    for (size_t t = 0; t + 2 < triangles.size(); t += 3) {
      const Vertex* v[3] = {&vertices[triangles[t]], &vertices[triangles[t + 1]], &vertices[triangles[t + 2]]};
      const Vec3 n = Normalized(Cross(v[1]->p - v[0]->p, v[2]->p - v[0]->p));
      if (Dot(n, f) <= 0.0f) continue;  // back faces: the winding is checked by eye too
      Face face{};
      for (int k = 0; k < 3; ++k) {
        const Vec3 q = v[k]->p - centre;
        face.xy[2 * k] = size * (view + 0.5f) + Dot(q, right) * scale;
        // Minus, because cairo's y grows downwards.
        face.xy[2 * k + 1] = size * 0.5f - Dot(q, up) * scale;
        face.depth += Dot(q, f);
      }
      // The whole triangle takes the colour of its first corner's cell, which is exact for shapes
      // made with Paint. The clamp puts a coordinate of exactly 1 in the last cell.
      const int cell =
          std::clamp(static_cast<int>(v[0]->v * 8), 0, 7) * 8 + std::clamp(static_cast<int>(v[0]->u * 8), 0, 7);
      face.rgb = PaletteRgb(cell < kPalCount ? cell : kPalGrey);
      face.shade = 0.45f + 0.55f * std::max(0.0f, Dot(n, light));
      faces.push_back(face);
    }
    // There is no depth buffer: the farthest faces are painted first and nearer ones cover them.
    // Depth is the sum over the three corners, which sorts just as their mean would.
    std::sort(faces.begin(), faces.end(), [](const Face& a, const Face& b) { return a.depth < b.depth; });
    for (const Face& face : faces) {
      cairo_move_to(cr, face.xy[0], face.xy[1]);
      cairo_line_to(cr, face.xy[2], face.xy[3]);
      cairo_line_to(cr, face.xy[4], face.xy[5]);
      cairo_close_path(cr);
      const double k = face.shade / 255.0;
      cairo_set_source_rgb(cr, ((face.rgb >> 16) & 255) * k, ((face.rgb >> 8) & 255) * k, (face.rgb & 255) * k);
      // The path is kept so that a thin stroke in the same colour can close the hairline gaps that
      // antialiasing leaves between neighbouring triangles.
      cairo_fill_preserve(cr);
      cairo_set_line_width(cr, 0.4);
      cairo_stroke(cr);
    }
  }
  // A surface that cairo could not create carries an error status, so that failure is reported
  // here too.
  const bool ok = cairo_surface_write_to_png(surface, pngPath.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace qimdata
