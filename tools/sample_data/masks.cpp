// Motion masks, BubblesMaze level files and MadMirror distortion maps, computed from formulas.
#include "tools/sample_data/masks.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "tools/sample_data/data_folder.h"

namespace qimdata {
namespace {

constexpr double kPi = 3.14159265358979323846;

// A disc of diameter n on an n x n grid of cells: cells whose centre lies inside a circle a
// little smaller than the box, so the corners of 3 x 3 and larger are left out.
std::string Disc(int n) {
  std::string bytes(static_cast<size_t>(n) * n, '\0');
  const double c = n / 2.0, r = n <= 2 ? n : n / 2.0 - 0.2;
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const double dx = x + 0.5 - c, dy = y + 0.5 - c;
      if (dx * dx + dy * dy <= r * r) bytes[static_cast<size_t>(y) * n + x] = 1;
    }
  return bytes;
}

// A small fixed generator, so every run writes the same files.
struct Lcg {
  uint32_t s;
  uint32_t Next() {
    s = s * 1664525u + 1013904223u;
    return s >> 8;
  }
  double Unit() { return Next() / 16777216.0; }
};

// A level: a winding lane of blue bubbles, walled by short runs of red ones, with calm rows at
// the start and the end. Row 0 is the last to enter the screen, so the lane is laid out from the
// last row backwards. Higher levels have a narrower lane, more walls and a few red bubbles in it.
std::string BubbleLevel(int level) {
  const int rows = 36 + 12 * level;
  const int lane = 7 - level;                 // lane width in cells
  const int wallEvery = 3 - (level + 1) / 2;  // a wall row every 3, 2, 2 rows
  Lcg rng{static_cast<uint32_t>(17 + level * 101)};
  std::string bytes(static_cast<size_t>(rows) * 17, '\2');
  for (int i = 0; i < rows; ++i) {
    const int r = rows - 1 - i;  // the i-th row to enter the screen
    const double centre = 8.0 + (4.5 - level * 0.5) * std::sin(i * (0.2 + 0.04 * level)) + std::sin(i * 0.57 + level);
    const int left = static_cast<int>(std::lround(centre - lane / 2.0));
    const int right = left + lane - 1;
    if (i < 3 || i >= rows - 2) continue;  // calm rows
    const bool wallRow = i % wallEvery == 0;
    const int wall = 3 + level;  // cells of red beside the lane
    for (int k = 0; k < 17; ++k) {
      char v = 2;
      if (k >= left && k <= right) {
        if (rng.Unit() < 0.5 + 0.1 * level) v = 1;
        if (level == 2 && v == 2 && rng.Unit() < 0.12) v = 0;
      } else if (wallRow && ((k < left && k >= left - wall) || (k > right && k <= right + wall))) {
        v = 0;
      }
      bytes[static_cast<size_t>(r) * 17 + k] = v;
    }
  }
  return bytes;
}

// A mirror: the camera picture point (sx, sy) in 0..1 that lattice point (x, y) in 0..1 shows,
// where sy(x, y) must equal sx(y, x): one byte map serves u at M[Y][X] and v at M[X][Y].
using SourceX = std::function<double(double x, double y)>;

std::string MirrorMap(const SourceX& sx) {
  std::string bytes(200 * 200, '\0');
  for (int row = 0; row < 200; ++row)
    for (int col = 0; col < 200; ++col) {
      // M[row][col] serves u at lattice (X = col, Y = row): u = 1 - M / 255, and the picture is
      // shown mirrored, so u = 1 - sx.
      const double x = std::min(col, 198) / 198.0, y = std::min(row, 198) / 198.0;
      const double s = std::clamp(sx(x, y), 0.0, 1.0);
      bytes[static_cast<size_t>(row) * 200 + col] = static_cast<char>(std::lround(255.0 * s));
    }
  return bytes;
}

double Radius(double x, double y) { return std::hypot(x - 0.5, y - 0.5); }
// Radial warp: the distance from the centre scaled by f(r).
SourceX Radial(std::function<double(double)> scale) {
  return [scale](double x, double y) { return 0.5 + (x - 0.5) * scale(Radius(x, y)); };
}
double Fold(double t) { return 0.5 - std::fabs(t - 0.5); }
double Triangle(double t) { return 2.0 * std::fabs(t - std::floor(t + 0.5)); }

struct Mirror {
  const char* name;
  SourceX sx;
};

std::vector<Mirror> Mirrors() {
  return {
      // A swirl about the centre, strongest in the middle (symmetric in x and y by the format).
      {"twirl",
       [](double x, double y) {
         const double r = Radius(x, y), a = r < 0.6 ? 2.4 * (1 - r / 0.6) * (1 - r / 0.6) : 0.0;
         return 0.5 + (x - 0.5) * std::cos(a) + (y - 0.5) * std::sin(a);
       }},
      // A square lens: magnified in a box around the centre (distance measured square-wise).
      {"square",
       [](double x, double y) {
         const double d = std::max(std::fabs(x - 0.5), std::fabs(y - 0.5));
         const double s = d < 0.35 ? 0.6 + 0.4 * (d / 0.35) * (d / 0.35) : 1.0;
         return 0.5 + (x - 0.5) * s;
       }},
      // Pinch: the game takes u from the lattice column; only v is read, at M[X][Y], so here the
      // first argument is the lattice row and the second the column. The picture is squeezed
      // towards the middle row, most in the middle columns.
      {"pinch",
       [](double x, double y) {
         const double squeeze = 0.6 * std::sin(kPi * y), d = x - 0.5;
         return 0.5 + d * (1.0 + squeeze * (1.0 - 2.0 * std::fabs(d)));
       }},
      // Frosted glass: small, busy ripples.
      {"glass", [](double x, double y) { return x + 0.025 * std::sin(2 * kPi * 23 * x) * std::cos(2 * kPi * 19 * y); }},
      // Polar: the picture wrapped onto a disc (corners pulled in), a big round eye.
      {"polar", Radial([](double r) {
         const double rr = std::min(r / 0.5, 1.0);
         return 0.35 + 0.65 * rr;
       })},
      // Ripples: rings spreading from the centre, fading outwards.
      {"ripples", Radial([](double r) {
         return 1.0 + 0.04 * std::sin(2 * kPi * 6 * r) * std::exp(-1.5 * r) / std::max(r, 0.02);
       })},
      // Sphere: a fish-eye bulge in the middle.
      {"sphere", Radial([](double r) {
         const double R = 0.45;
         if (r >= R) return 1.0;
         const double t = r / R;
         return std::asin(t) / (kPi / 2) / std::max(t, 1e-6) * 0.55 + 0.45 * t;
       })},
      // Wave: the picture sways, three waves across each way.
      {"wave", [](double x, double y) { return x + 0.035 * std::sin(2 * kPi * 3 * y); }},
      // Zigzag: sharp folds along the other axis.
      {"zigzag", [](double x, double y) { return x + 0.04 * (Triangle(4 * y) - 0.5); }},
      // Kaleidoscope of two: the left half mirrored onto the right (and the top onto the bottom).
      {"kv0", [](double x, double) { return Fold(x); }},
      // Kaleidoscope of four: each half folded once more.
      {"kv1", [](double x, double) { return 0.25 + Fold(2.0 * Fold(x)); }},
      // Crystal: facets, each cell of a 6 x 6 lattice a small mirrored lens.
      {"cristal",
       [](double x, double) {
         const double k = 6.0, cell = std::floor(x * k), f = x * k - cell;
         return (cell + 0.5 + 0.8 * (0.5 - f)) / k;
       }},
      // Mosaic: 24 x 24 tiles, each showing one point of the picture.
      {"mosaic", [](double x, double) { return (std::floor(x * 24.0) + 0.5) / 24.0; }},
      // Extrude: the middle pushed towards the viewer, a flat plateau with steep sides.
      {"extrude", Radial([](double r) {
         if (r < 0.18) return 0.45;
         if (r < 0.32) return 0.45 + 0.55 * (r - 0.18) / 0.14;
         return 1.0;
       })},
      // Solarize: the game takes v from the lattice row; u stretches and squeezes the rows in
      // turn, like rays around the middle column.
      {"solarize", [](double x, double y) { return 0.5 + (x - 0.5) * (1.0 + 0.3 * std::sin(2 * kPi * 6 * y)); }},
      // Distort: two slow waves crossing, like a warped funfair mirror.
      {"distord",
       [](double x, double y) {
         return x + 0.05 * std::sin(2 * kPi * (1.3 * y + 0.6 * x)) + 0.03 * std::sin(2 * kPi * 2.7 * x);
       }},
  };
}

}  // namespace

std::vector<uint8_t> ExclusionMask(int zone) {
  std::vector<uint8_t> m(static_cast<size_t>(kGridColumns) * kGridRows, 0);
  for (int r = 0; r < kGridRows; ++r)
    for (int c = 0; c < kGridColumns; ++c) {
      bool in = false;
      if (zone == 0) in = r < 9 + std::lround(1.5 * std::sin(c * 0.45));         // top band
      if (zone == 1) in = c >= 30 + std::lround(1.5 * std::sin(r * 0.5));        // right side
      if (zone == 2) in = c <= 11 + std::lround(1.5 * std::sin(r * 0.5 + 1.0));  // left side
      m[static_cast<size_t>(r) * kGridColumns + c] = in ? 1 : 0;
    }
  return m;
}

bool WriteMasks(CDataFolder& out) {
  bool ok = true;
  for (int n = 1; n <= 9; ++n) ok = out.Write("Data\\Mask\\sphere_" + std::to_string(n) + ".raw", Disc(n)) && ok;
  for (int z = 0; z < 3; ++z) {
    const std::vector<uint8_t> m = ExclusionMask(z);
    ok = out.Write("Data\\Mask\\Asteroid\\exclusion_mask_" + std::to_string(z) + ".raw",
                   std::string(m.begin(), m.end())) &&
         ok;
  }
  for (int level = 0; level < 3; ++level)
    ok = out.Write("Data\\Bubbles\\level_" + std::to_string(level + 1) + ".raw", BubbleLevel(level)) && ok;
  for (const Mirror& m : Mirrors())
    ok = out.Write(std::string("Data\\DidediRirOvudur\\") + m.name + ".raw", MirrorMap(m.sx)) && ok;
  return ok;
}

}  // namespace qimdata
