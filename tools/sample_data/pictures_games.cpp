// The games' pictures, the carousel's game cards and the stock pictures of the picture lists.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/sample_data/masks.h"
#include "tools/sample_data/pictures.h"

namespace qimdata {
namespace {

using namespace colour;
// Builds a list of pictures, each with a name, size, storage format and a lambda that paints it
// later, once the caller has made a canvas of that size. The functions in the unnamed namespace
// are shared motifs that the stock pictures and carousel cards combine. They draw through the
// canvas's one cairo context, so colour, line width and transform carry over from call to call,
// and later shapes cover earlier ones. Scattered positions and sizes come from a hash of fixed
// seeds, so the pictures come out the same on every run.
constexpr double kPi = 3.14159265358979323846;

// Alternates xor-shifts with multiplications by odd constants. Each step can be undone in 32 bits,
// so two different inputs never give the same output. Unsigned overflow simply wraps. Zero maps to
// zero.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}
// Turns a seed and an index into a value from 0 to 0.99999 in steps of 0.00001, with no stored
// state, so the order of calls does not matter. The + 1 keeps seed 0 with index 0 away from
// Hash(0), which is 0. Callers give each purpose its own seed or index range, so that a shape's
// position and size do not follow the same draw.
double Rand(uint32_t seed, uint32_t i) { return (Hash(seed * 7919u + i * 104729u + 1u) % 100000) / 100000.0; }

// Layers a shaded ball, a thin half-clear white rim and a tilted oval highlight. Measures are
// fractions of r, so the look holds from the 60 pixel pictures down to the 18 pixel bubbles of the
// maze card.
void Bubble(CCanvas& c, double cx, double cy, double r, uint32_t tint) {
  c.Circle(cx, cy, r);
  // The small start circle sits about 0.49 r from the centre and has radius 0.1 r, so it lies
  // wholly inside the outer one. Cairo needs that to colour the whole disc; a start circle poking
  // out would leave part of it unpainted.
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.35, r * 0.1, cx, cy, r);
  // Splits 0xRRGGBB into cairo's 0 to 1 channels. For 0x2F80ED blue is 237 / 255 = 0.93, and
  // adding 0.45 for the bright stop gives 1.38, which the min brings back to 1.
  const double R = ((tint >> 16) & 0xFF) / 255.0, G = ((tint >> 8) & 0xFF) / 255.0, B = (tint & 0xFF) / 255.0;
  cairo_pattern_add_color_stop_rgba(p, 0, std::min(1.0, R + 0.45), std::min(1.0, G + 0.45), std::min(1.0, B + 0.45), 1);
  cairo_pattern_add_color_stop_rgba(p, 0.7, R, G, B, 1);
  cairo_pattern_add_color_stop_rgba(p, 1, R * 0.6, G * 0.6, B * 0.6, 1);
  cairo_set_source(c.cr(), p);
  cairo_fill(c.cr());
  // The context holds its own reference to the source pattern, so this releases just the one made
  // here.
  cairo_pattern_destroy(p);
  // The circle is drawn in by 0.04 r so that the line, 0.06 r wide, ends at 0.99 r and does not
  // widen the ball.
  c.Circle(cx, cy, r - r * 0.04);
  c.Colour(0xFFFFFF, 0.5);
  cairo_set_line_width(c.cr(), r * 0.06);
  cairo_stroke(c.cr());
  cairo_save(c.cr());
  cairo_translate(c.cr(), cx - r * 0.35, cy - r * 0.42);
  cairo_rotate(c.cr(), -0.6);
  cairo_scale(c.cr(), 1.0, 0.55);
  c.Circle(0, 0, r * 0.3);
  // Cairo fixes path points when they are added, and restore does not touch the path. The circle
  // therefore stays a tilted oval although the transform is gone by the time it is filled.
  cairo_restore(c.cr());
  c.Colour(0xFFFFFF, 0.75);
  cairo_fill(c.cr());
}

// The gradient is nearly clear (alpha 0.08) out to 0.55 r and rises to 0.8 at the rim, so the
// background shows through the middle. Unlike Bubble it takes no tint, because the colours are
// fixed in the stops.
void SoapBubble(CCanvas& c, double cx, double cy, double r) {
  c.Circle(cx, cy, r);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, r * 0.55, cx, cy, r);
  cairo_pattern_add_color_stop_rgba(p, 0, 0.8, 0.95, 1.0, 0.08);
  cairo_pattern_add_color_stop_rgba(p, 0.75, 0.7, 0.85, 1.0, 0.25);
  cairo_pattern_add_color_stop_rgba(p, 0.9, 1.0, 0.75, 0.95, 0.55);
  cairo_pattern_add_color_stop_rgba(p, 1, 0.6, 1.0, 0.9, 0.8);
  cairo_set_source(c.cr(), p);
  cairo_fill(c.cr());
  cairo_pattern_destroy(p);
  cairo_save(c.cr());
  cairo_translate(c.cr(), cx - r * 0.38, cy - r * 0.4);
  cairo_rotate(c.cr(), -0.7);
  cairo_scale(c.cr(), 1.0, 0.45);
  c.Circle(0, 0, r * 0.28);
  cairo_restore(c.cr());
  c.Colour(0xFFFFFF, 0.85);
  cairo_fill(c.cr());
  c.Circle(cx + r * 0.45, cy + r * 0.42, r * 0.07);
  c.Colour(0xFFFFFF, 0.6);
  cairo_fill(c.cr());
}

// Pulls 14 corners in to between 0.86 and 1.0 of r, shades the shape from the upper left and adds
// five craters. The seed alone decides the form. The meteor pictures use r 58 around 64 on a 128
// canvas, which leaves 6 pixels for the outline stroke.
void Meteor(CCanvas& c, double cx, double cy, double r, uint32_t tint, uint32_t seed) {
  std::vector<double> xy;
  for (int i = 0; i < 14; ++i) {
    const double a = i * 2 * kPi / 14, rr = r * (0.86 + 0.14 * Rand(seed, static_cast<uint32_t>(i)));
    xy.push_back(cx + rr * std::cos(a));
    xy.push_back(cy + rr * std::sin(a));
  }
  c.Polygon(xy);
  cairo_pattern_t* p = cairo_pattern_create_radial(cx - r * 0.3, cy - r * 0.3, r * 0.1, cx, cy, r * 1.05);
  const double R = ((tint >> 16) & 0xFF) / 255.0, G = ((tint >> 8) & 0xFF) / 255.0, B = (tint & 0xFF) / 255.0;
  cairo_pattern_add_color_stop_rgb(p, 0, std::min(1.0, R * 1.4), std::min(1.0, G * 1.4), std::min(1.0, B * 1.4));
  cairo_pattern_add_color_stop_rgb(p, 1, R * 0.35, G * 0.35, B * 0.35);
  cairo_set_source(c.cr(), p);
  // Keeps the path for the dark outline below; a plain fill would clear it and the stroke would
  // draw nothing.
  cairo_fill_preserve(c.cr());
  cairo_pattern_destroy(p);
  c.Colour(0x000000, 0.5);
  cairo_set_line_width(c.cr(), r * 0.05);
  cairo_stroke(c.cr());
  for (int i = 0; i < 5; ++i) {
    // Indices from 20, 40 and 60 stay clear of the 0 to 13 used for the corners. The farthest
    // crater reaches 0.55 r + 0.22 r = 0.77 r, which is inside even the most dented outline.
    const double a = Rand(seed, 20 + i) * 2 * kPi, d = r * 0.55 * Rand(seed, 40 + i),
                 cr = r * (0.1 + 0.12 * Rand(seed, 60 + i));
    c.Circle(cx + d * std::cos(a), cy + d * std::sin(a), cr);
    c.Colour(0x000000, 0.25);
    cairo_fill(c.cr());
    // A smaller, faintly light circle moved up and left leaves a darker crescent at the lower
    // right, which makes the crater look sunken.
    c.Circle(cx + d * std::cos(a) - cr * 0.2, cy + d * std::sin(a) - cr * 0.2, cr * 0.7);
    c.Colour(0xFFFFFF, 0.08);
    cairo_fill(c.cr());
  }
}

// Here s is the overall size, not a radius: the head reaches from cy - 0.44 s to cy + 0.35 s.
// Circle and jaw are gathered in one path and painted together, then the eyes and nose go on top.
void Skull(CCanvas& c, double cx, double cy, double s) {
  c.Circle(cx, cy - s * 0.08, s * 0.36);
  c.RoundedRect(cx - s * 0.2, cy + s * 0.1, s * 0.4, s * 0.25, s * 0.06);
  c.FillStroke(kCream, 1.0, kNavy, s * 0.04);
  c.Circle(cx - s * 0.13, cy - s * 0.05, s * 0.09);
  c.Circle(cx + s * 0.13, cy - s * 0.05, s * 0.09);
  c.FillStroke(kNavy, 1.0, 0, 0);
  c.Polygon({cx, cy + s * 0.04, cx - s * 0.04, cy + s * 0.12, cx + s * 0.04, cy + s * 0.12});
  c.FillStroke(kNavy, 1.0, 0, 0);
}

// Adds an outline and a small highlight to the canvas's own heart path. The highlight's offset and
// radius scale with s, so it keeps its place on small and large hearts.
void Heart(CCanvas& c, double cx, double cy, double s, uint32_t tint) {
  c.Heart(cx, cy, s);
  c.FillStroke(tint, 1.0, kNavy, s * 0.04);
  c.Circle(cx - s * 0.2, cy - s * 0.2, s * 0.07);
  c.Colour(0xFFFFFF, 0.6);
  cairo_fill(c.cr());
}

// Paints back to front: box, lid, ribbon, bow. The ribbon starts at the lid's top, cy - 0.32 s,
// and its height of 0.69 s takes it to cy + 0.37 s, exactly the bottom of the box. Changing the
// height of the lid or box means changing the ribbon too.
void Gift(CCanvas& c, double cx, double cy, double s) {
  c.RoundedRect(cx - s * 0.38, cy - s * 0.18, s * 0.76, s * 0.55, s * 0.05);
  c.FillStroke(kCoral, 1.0, kNavy, s * 0.035);
  c.RoundedRect(cx - s * 0.44, cy - s * 0.32, s * 0.88, s * 0.16, s * 0.04);
  c.FillStroke(0xF25C7E, 1.0, kNavy, s * 0.035);
  c.RoundedRect(cx - s * 0.07, cy - s * 0.32, s * 0.14, s * 0.69, 2);
  c.FillStroke(kYellow, 1.0, kNavy, s * 0.025);
  // The side runs through -1 and 1, which mirrors both the offset and the tilt of the bow's loops.
  for (int side = -1; side <= 1; side += 2) {
    cairo_save(c.cr());
    cairo_translate(c.cr(), cx + side * s * 0.13, cy - s * 0.4);
    cairo_rotate(c.cr(), side * 0.5);
    cairo_scale(c.cr(), 1.0, 0.6);
    c.Circle(0, 0, s * 0.13);
    // Restoring before FillStroke keeps the oval but outlines it with an unscaled pen. Under the
    // 0.6 scale the line would be thinner at the top and bottom than at the sides.
    cairo_restore(c.cr());
    c.FillStroke(kYellow, 1.0, kNavy, s * 0.025);
  }
}

// Builds the same outline twice, first in a half-clear blue and then in a white gradient. The
// outline has to be rebuilt because filling clears the path, and it matches because Rand gives the
// same values for the same seed and puff.
void Cloud(CCanvas& c, double cx, double cy, double w, uint32_t seed) {
  const double h = w * 0.5;
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < 5; ++i) {
      // Five puffs sit evenly from -0.32 w to +0.32 w. Their radii run from 0.26 h to 0.42 h, with
      // 0.12 h more for the middle one. The middle three are also raised by 0.3 of their radius,
      // so the cloud is domed.
      const double x = cx - w * 0.32 + i * w * 0.16,
                   r = h * (0.26 + 0.16 * Rand(seed, static_cast<uint32_t>(i)) + (i == 2 ? 0.12 : 0));
      c.Circle(x, cy + h * 0.08 - (i == 1 || i == 2 || i == 3 ? r * 0.3 : 0), r);
    }
    // The bar gives the cloud its flat base. Its corner radius is half its height, so both ends
    // are fully round.
    c.RoundedRect(cx - w * 0.38, cy, w * 0.76, h * 0.3, h * 0.15);
    if (pass == 0)
      c.Colour(0x8FA5C8, 0.6);
    else
      c.Gradient(0, cy - h * 0.5, 0, cy + h * 0.3, 0xFFFFFF, 0xDCE6F5);
    if (pass == 0) {
      cairo_save(c.cr());
      cairo_translate(c.cr(), 0, h * 0.05);
      cairo_fill(c.cr());
      cairo_restore(c.cr());
    } else {
      cairo_fill(c.cr());
    }
  }
}

// Fruits for Memory: 0 tangerine, 1 cherries, 2 apple, 3 grapes.
void Fruit(CCanvas& c, int kind, double cx, double cy, double s) {
  // Outline width follows the size: 4.2 pixels for the 120 wide tiles, about 2 for the 56 wide
  // fruit on the memory card.
  const double lw = s * 0.035;
  switch (kind) {
    case 0:
      c.Circle(cx, cy + s * 0.05, s * 0.34);
      c.FillStroke(kOrange, 1.0, kNavy, lw);
      c.Polygon({cx, cy - s * 0.27, cx + s * 0.28, cy - s * 0.42, cx + s * 0.1, cy - s * 0.22});
      c.FillStroke(kGreen, 1.0, kNavy, lw);
      break;
    case 1:
      // Both stems end at the same point, cx + 0.1 s, cy - 0.38 s. They start inside the circles
      // and are drawn first, so the cherries cover their lower ends.
      cairo_move_to(c.cr(), cx - s * 0.18, cy + s * 0.1);
      cairo_curve_to(c.cr(), cx - s * 0.1, cy - s * 0.2, cx, cy - s * 0.35, cx + s * 0.1, cy - s * 0.38);
      cairo_move_to(c.cr(), cx + s * 0.18, cy + s * 0.14);
      cairo_curve_to(c.cr(), cx + s * 0.15, cy - s * 0.15, cx + s * 0.12, cy - s * 0.3, cx + s * 0.1, cy - s * 0.38);
      c.Colour(0x2F7D32);
      cairo_set_line_width(c.cr(), lw * 1.3);
      cairo_stroke(c.cr());
      c.Circle(cx - s * 0.18, cy + s * 0.2, s * 0.17);
      c.FillStroke(0xD62839, 1.0, kNavy, lw);
      c.Circle(cx + s * 0.18, cy + s * 0.24, s * 0.17);
      c.FillStroke(0xD62839, 1.0, kNavy, lw);
      break;
    case 2:
      // One closed outline of three curves that starts and ends at the dip on top. The left and
      // right curves mirror each other, so a change to one needs the same change in the other.
      cairo_new_sub_path(c.cr());
      cairo_move_to(c.cr(), cx, cy - s * 0.2);
      cairo_curve_to(c.cr(), cx - s * 0.35, cy - s * 0.4, cx - s * 0.5, cy + s * 0.05, cx - s * 0.2, cy + s * 0.38);
      cairo_curve_to(c.cr(), cx - s * 0.1, cy + s * 0.45, cx + s * 0.1, cy + s * 0.45, cx + s * 0.2, cy + s * 0.38);
      cairo_curve_to(c.cr(), cx + s * 0.5, cy + s * 0.05, cx + s * 0.35, cy - s * 0.4, cx, cy - s * 0.2);
      cairo_close_path(c.cr());
      c.FillStroke(0x8BC34A, 1.0, kNavy, lw);
      c.Polygon(
          {cx, cy - s * 0.2, cx + s * 0.05, cy - s * 0.42, cx + s * 0.1, cy - s * 0.41, cx + s * 0.04, cy - s * 0.2});
      c.FillStroke(0x6D4C41, 1.0, kNavy, lw * 0.6);
      break;
    // A kind other than 0, 1 or 2 ends up here, so a number out of range also draws grapes.
    default:
      for (int row = 0; row < 4; ++row)
        for (int k = 0; k <= 3 - row; ++k) {
          // Row 0 has four berries and row 3 has one. Subtracting half the row's last index
          // centres it: row 0 gets offsets of -1.5, -0.5, 0.5 and 1.5 steps, row 3 gets 0. The
          // step of 0.19 s is less than a berry's width of 0.22 s, so they overlap.
          const double x = cx + (k - (3 - row) / 2.0) * s * 0.19, y = cy - s * 0.18 + row * s * 0.16;
          c.Circle(x, y, s * 0.11);
          c.FillStroke(kPurple, 1.0, kNavy, lw * 0.8);
        }
      c.Polygon({cx, cy - s * 0.3, cx + s * 0.25, cy - s * 0.42, cx + s * 0.05, cy - s * 0.25});
      c.FillStroke(kGreen, 1.0, kNavy, lw);
  }
  // The highlight is common to the four fruits and comes last so that no later shape hides it.
  c.Circle(cx - s * 0.12, cy - s * 0.02, s * 0.06);
  c.Colour(0xFFFFFF, 0.45);
  cairo_fill(c.cr());
}

// Uses three consecutive draws per star, for x, y and brightness. Raising count therefore adds
// stars without moving those already there. Positions are fractions of the canvas, so one seed
// gives the same arrangement at another size.
void Stars(CCanvas& c, int count, uint32_t seed, double alphaScale) {
  for (int i = 0; i < count; ++i) {
    const double x = Rand(seed, i * 3) * c.width(), y = Rand(seed, i * 3 + 1) * c.height();
    // Squaring b favours small stars: b = 0.5 gives a radius of 1.15, and b close to 1 gives about
    // 2.8.
    const double b = Rand(seed, i * 3 + 2), r = 0.6 + b * b * 2.2;
    c.Circle(x, y, r);
    // The test for 7 comes first, so star 35 is yellow and star 5 is pale blue. The min matters
    // once alphaScale exceeds 1.
    c.Colour(i % 7 == 0 ? kYellow : (i % 5 == 0 ? 0xAFCBFF : 0xFFFFFF), std::min(1.0, (0.4 + 0.6 * b) * alphaScale));
    cairo_fill(c.cr());
    // About 7 in 100 stars pass this test and get a sparkle on top. Their radius is at least 2.5,
    // so the sparkle is made with a size of 10 pixels or more.
    if (b > 0.93) {
      c.Star(x, y, r * 4, r * 0.6, 4, 0);
      c.Colour(0xFFFFFF, 0.6 * alphaScale);
      cairo_fill(c.cr());
    }
  }
}

// Lays six overlapping glows in alternating teal and purple. Alpha falls to 0 at the radius, so
// the filled circles show no edge. Radii are 0.2 to 0.45 of the width, about 102 to 230 pixels on
// a 512 canvas.
void Nebula(CCanvas& c, uint32_t seed, double alpha) {
  for (int i = 0; i < 6; ++i) {
    const double x = Rand(seed, 100 + i) * c.width(), y = Rand(seed, 200 + i) * c.height();
    const double r = (0.2 + 0.25 * Rand(seed, 300 + i)) * c.width();
    c.RadialGradient(x, y, r, i % 2 ? kPurple : kTeal, i % 2 ? kPurple : kTeal, alpha, 0.0);
    c.Circle(x, y, r);
    cairo_fill(c.cr());
  }
}

void Runner(CCanvas& c, double cx, double cy, double s, uint32_t tint) {
  // Cap and join stay set after the return, so a caller's next stroke has round ends too, as the
  // flag pole on the running man card does.
  cairo_set_line_cap(c.cr(), CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(c.cr(), CAIRO_LINE_JOIN_ROUND);
  c.Colour(tint);
  cairo_set_line_width(c.cr(), s * 0.12);
  // Each row is one segment, x and y of its start and then of its end, in units of s from the
  // centre. Segments meet because they repeat the same end point, such as -0.08, 0.18 where both
  // legs leave the body. Moving a joint means editing it in each row that names it.
  const double pts[][4] = {{0.02, -0.18, -0.08, 0.18}, {-0.08, 0.18, -0.32, 0.3}, {-0.08, 0.18, 0.14, 0.28},
                           {0.14, 0.28, 0.08, 0.48},   {-0.32, 0.3, -0.42, 0.46}, {0.0, -0.1, 0.22, 0.02},
                           {0.22, 0.02, 0.34, -0.12},  {0.0, -0.1, -0.2, 0.02},   {-0.2, 0.02, -0.3, -0.1}};
  for (const auto& p : pts) {
    // Each segment starts with its own move, so cairo makes no joins between them; the round caps
    // fill the gaps at the joints.
    cairo_move_to(c.cr(), cx + p[0] * s, cy + p[1] * s);
    cairo_line_to(c.cr(), cx + p[2] * s, cy + p[3] * s);
  }
  cairo_stroke(c.cr());
  c.Circle(cx + s * 0.06, cy - s * 0.34, s * 0.11);
  cairo_fill(c.cr());
}

// A 4:3 carousel card: a rounded coloured panel with its picture.
void Card(CCanvas& c, uint32_t top, uint32_t bottom, const std::function<void(CCanvas&)>& art) {
  const double w = c.width(), h = c.height();
  c.Gradient(0, 0, 0, h, top, bottom);
  cairo_paint(c.cr());
  // Undoes whatever colour, line or transform the art sets, so the frame looks alike on every
  // card. The current path is not part of the saved state, so the art must finish its own paths.
  cairo_save(c.cr());
  art(c);
  cairo_restore(c.cr());
  // The 6 pixel line is centred 3 pixels in, so it covers exactly the outer 6 pixels of the card
  // and is not clipped.
  c.RoundedRect(3, 3, w - 6, h - 6, 18);
  c.Colour(kCream, 0.9);
  cairo_set_line_width(c.cr(), 6);
  cairo_stroke(c.cr());
}

// Stock pictures: simple, colourful scenes with clear shapes, so that a puzzle can be solved by
// eye and a covering picture is fun to wipe away.
void Landscape(CCanvas& c, uint32_t sky0, uint32_t sky1, uint32_t seed) {
  const double w = c.width(), h = c.height();
  c.Gradient(0, 0, 0, h * 0.7, sky0, sky1);
  cairo_paint(c.cr());
  c.Circle(w * 0.75, h * 0.22, w * 0.09);
  c.FillStroke(kYellow, 1.0, 0, 0);
  const uint32_t layers[] = {0x5B7DB1, 0x3E6A8A, 0x2C5B4C};
  // Three ridges go from far to near, each starting 0.12 h lower and covering the foot of the one
  // before. The path runs down to the bottom corners, so no gap is left below.
  for (int l = 0; l < 3; ++l) {
    cairo_move_to(c.cr(), 0, h);
    for (int i = 0; i <= 8; ++i) {
      // Even points fall below the base line and odd ones rise above it, giving four peaks. At h =
      // 512 the peaks of the first ridge lie between y 143 and 174. The index shift of l * 10
      // keeps the nine points of one ridge apart from those of the next.
      const double x = i * w / 8,
                   y = h * (0.42 + 0.12 * l) + (i % 2 ? -1 : 1) * h * (0.08 + 0.06 * Rand(seed, i + l * 10));
      cairo_line_to(c.cr(), x, y);
    }
    cairo_line_to(c.cr(), w, h);
    cairo_close_path(c.cr());
    c.Colour(layers[l]);
    cairo_fill(c.cr());
    if (l == 0)
      for (int i = 1; i < 8; i += 2) {
        // Repeats the peak formula above for l = 0 with the same draw, so the white cap starts at
        // the tip. The two must change together.
        const double x = i * w / 8, y = h * 0.42 - h * (0.08 + 0.06 * Rand(seed, i));
        c.Polygon({x, y, x - w * 0.035, y + h * 0.05, x + w * 0.035, y + h * 0.05});
        c.Colour(0xFFFFFF, 0.9);
        cairo_fill(c.cr());
      }
  }
}

}  // namespace

// Paints nothing itself. The lambdas run after this function has returned, so they capture loop
// values and helpers by copy; a reference to a local would dangle by then.
std::vector<Picture> GamePictures() {
  std::vector<Picture> v;
  // Grass: a 4 x 4 atlas of tufts standing on the bottom of their cells.
  v.push_back({"herbe.dds", 256, 256, Store::kDxt5, [](CCanvas& c) {
                 // Cells count left to right, then down, at 64 pixels each: cell 6 is column 2,
                 // row 1, so x0 is 128 and y0 is 64. It gets 7 + 6 % 5 = 8 blades.
                 for (int cell = 0; cell < 16; ++cell) {
                   const double x0 = (cell % 4) * 64.0, y0 = (cell / 4) * 64.0;
                   const int blades = 7 + cell % 5;
                   for (int b = 0; b < blades; ++b) {
                     const double bx = x0 + 8 + 48 * Rand(cell, b), lean = (Rand(cell, 50 + b) - 0.5) * 22;
                     // Tips lie 10 to 36 pixels below the cell's top and the roots at y0 + 63.
                     // With at most 11 blades, the index offsets of 50 and 100 keep place, lean
                     // and height on separate draws.
                     const double top = y0 + 10 + 26 * Rand(cell, 100 + b);
                     cairo_move_to(c.cr(), bx - 4, y0 + 63);
                     cairo_curve_to(c.cr(), bx - 2, y0 + 45, bx + lean * 0.5, top + 10, bx + lean, top);
                     cairo_curve_to(c.cr(), bx + lean * 0.4, top + 12, bx + 2, y0 + 45, bx + 4, y0 + 63);
                     cairo_close_path(c.cr());
                     c.Gradient(0, top, 0, y0 + 63, b % 2 ? 0x9BE15D : 0x6CC24A, 0x2E7D32);
                     cairo_fill(c.cr());
                   }
                   if (cell % 3 == 0) {
                     c.Circle(x0 + 20 + cell, y0 + 30, 4);
                     c.FillStroke(cell % 2 ? kYellow : kCoral, 1.0, 0, 0);
                   }
                 }
               }});
  v.push_back({"stripes_blue.dds", 256, 256, Store::kDxt5, [](CCanvas& c) {
                 // A band moves 256 pixels right on its way down, so it takes those starting at
                 // -256 to fill the lower left corner. Bands are 16 wide and 32 apart with two
                 // colours, a period of 64 that divides 256, so the picture joins up with itself
                 // when tiled.
                 for (int i = -8; i < 16; ++i) {
                   c.Polygon({i * 32.0, 0, i * 32.0 + 16, 0, i * 32.0 + 16 + 256, 256, i * 32.0 + 256, 256});
                   c.Colour(i % 2 ? kTeal : 0x4AA8FF, 0.6);
                   cairo_fill(c.cr());
                 }
               }});
  // Alpha 255 in the top-left quarter only.
  v.push_back({"mask_clean_screen.dds", 64, 64, Store::kArgbFlat, [](CCanvas& c) {
                 // The colour is white throughout and alpha alone carries the mask. Setting pixels
                 // directly gives a hard edge, where a drawn shape could be smoothed.
                 std::vector<uint32_t> px(64 * 64, 0x00FFFFFFu);
                 for (int y = 0; y < 32; ++y)
                   for (int x = 0; x < 32; ++x) px[static_cast<size_t>(y) * 64 + x] = 0xFFFFFFFFu;
                 c.SetPixels(px);
               }});
  v.push_back({"snow_tut.dds", 512, 512, Store::kDxt5, [](CCanvas& c) {
                 c.Colour(0xE8F1FF, 0.35);
                 cairo_paint(c.cr());
                 for (int i = 0; i < 70; ++i) {
                   const double x = Rand(9, i) * 512, y = Rand(10, i) * 512, r = 4 + 10 * Rand(11, i);
                   cairo_save(c.cr());
                   cairo_translate(c.cr(), x, y);
                   c.Colour(0xFFFFFF, 0.9);
                   cairo_set_line_width(c.cr(), std::max(1.5, r * 0.18));
                   cairo_set_line_cap(c.cr(), CAIRO_LINE_CAP_ROUND);
                   // Three lines through the centre, 60 degrees apart, make six arms. The added
                   // draw turns the flake by up to one radian, nearly the whole 60 degrees after
                   // which it looks the same again.
                   for (int k = 0; k < 3; ++k) {
                     const double a = k * kPi / 3 + Rand(12, i);
                     cairo_move_to(c.cr(), -r * std::cos(a), -r * std::sin(a));
                     cairo_line_to(c.cr(), r * std::cos(a), r * std::sin(a));
                   }
                   cairo_stroke(c.cr());
                   cairo_restore(c.cr());
                 }
               }});
  v.push_back({"galaxy.dds", 512, 512, Store::kDxt1, [](CCanvas& c) {
                 c.Gradient(0, 0, 0, 512, 0x0B1026, 0x1B1F4A);
                 cairo_paint(c.cr());
                 Nebula(c, 3, 0.25);
                 Stars(c, 500, 4, 1.0);
               }});
  // Over the camera picture: mostly clear, with stars and a faint glow.
  v.push_back({"galaxy2.dds", 512, 512, Store::kDxt5, [](CCanvas& c) {
                 Nebula(c, 5, 0.18);
                 Stars(c, 350, 6, 1.0);
               }});
  // The array is copied into each lambda because it is gone when they run. File names count from 1
  // while tints count from 0, so meteor_1 uses the first tint and seed 30.
  const uint32_t meteorTints[3] = {0xA0826D, 0x8D99AE, 0xC9885B};
  for (int i = 0; i < 3; ++i)
    v.push_back({"Asteroid\\meteor_" + std::to_string(i + 1) + ".dds", 128, 128, Store::kArgb,
                 [i, meteorTints](CCanvas& c) { Meteor(c, 64, 64, 58, meteorTints[i], 30 + i); }});
  // Eight frames side by side in the top eighth: a flash that grows and breaks up.
  v.push_back({"Asteroid\\explosion.dds", 512, 512, Store::kDxt5, [](CCanvas& c) {
                 c.Colour(0x000000, 0.0);
                 cairo_paint(c.cr());
                 for (int f = 0; f < 8; ++f) {
                   // Here t runs from 0.125 in the first frame to 1 in the last. The flash radius
                   // starts at 6 and reaches its full 30 in the fifth frame, while its centre
                   // fades from alpha 0.94 to 0.5.
                   const double cx = f * 64 + 32, cy = 32, t = (f + 1) / 8.0;
                   c.RadialGradient(cx, cy, 30 * std::min(1.0, t * 1.6), 0xFFF3B0, kOrange, 1.0 - t * 0.5, 0.0);
                   c.Circle(cx, cy, 30);
                   cairo_fill(c.cr());
                   for (int k = 0; k < 8; ++k) {
                     // Sparks move out from 8.75 to 28 pixels and turn 0.3 radians per frame. The
                     // 1.1 leaves them a radius of 0.5 in the last frame. They reach at most 28.5
                     // from the centre, within the frame's 32, so nothing spills into a neighbour.
                     const double a = k * kPi / 4 + f * 0.3, d = 6 + 22 * t;
                     c.Circle(cx + d * std::cos(a), cy + d * std::sin(a), 5 * (1.1 - t));
                     c.Colour(kYellow, 1.0 - t * 0.7);
                     cairo_fill(c.cr());
                   }
                 }
               }});
  // The zone pictures show exactly the cells their masks mark.
  for (int z = 0; z < 3; ++z)
    for (int on = 0; on < 2; ++on)
      v.push_back({std::string("Asteroid\\exclusion_") + (on ? "on_" : "off_") + std::to_string(z) + ".dds", 512, 512,
                   Store::kDxt5, [z, on](CCanvas& c) {
                     const std::vector<uint8_t> m = ExclusionMask(z);
                     // Looks up the mask cell under a pixel. Clamping makes a probe past the
                     // border read the border pixel, so the picture's own edge does not count as a
                     // zone edge. The product comes before the division because x / 512 would be 0
                     // for every pixel.
                     const auto in = [&](int x, int y) {
                       x = std::clamp(x, 0, 511);
                       y = std::clamp(y, 0, 511);
                       return m[static_cast<size_t>(y * kGridRows / 512) * kGridColumns + x * kGridColumns / 512] != 0;
                     };
                     std::vector<uint32_t> px(512 * 512, 0);
                     for (int y = 0; y < 512; ++y)
                       for (int x = 0; x < 512; ++x) {
                         if (!in(x, y)) continue;
                         // A pixel of the zone counts as edge when a point 6 pixels away in one of
                         // four directions is outside, which draws a border about 6 wide on the
                         // inner side.
                         const bool edge = !in(x - 6, y) || !in(x + 6, y) || !in(x, y - 6) || !in(x, y + 6);
                         // Diagonal stripes: sums of x and y from 0 to 17 are in a stripe, 18 to
                         // 35 are not, and so on.
                         const bool stripe = ((x + y) / 18) % 2 == 0;
                         uint32_t a, rgb;
                         if (edge) {
                           a = on ? 255 : 220;
                           rgb = on ? 0xFFE0E0 : 0xEF476F;
                         } else {
                           a = on ? (stripe ? 200 : 150) : (stripe ? 110 : 70);
                           rgb = on ? 0xFF6B8B : 0xC8304F;
                         }
                         // Packs alpha into the top byte above the 0xRRGGBB colour. Pixels outside
                         // the zone keep the initial 0 and stay fully clear.
                         px[static_cast<size_t>(y) * 512 + x] = (a << 24) | rgb;
                       }
                     c.SetPixels(px);
                   }});
  v.push_back({"bubble_blue.dds", 128, 128, Store::kArgb, [](CCanvas& c) { Bubble(c, 64, 64, 60, 0x2F80ED); }});
  v.push_back({"bubble_red.dds", 128, 128, Store::kArgb, [](CCanvas& c) { Bubble(c, 64, 64, 60, 0xE63946); }});
  v.push_back({"Soap_bubble.dds", 128, 128, Store::kArgb, [](CCanvas& c) { SoapBubble(c, 64, 64, 60); }});
  // The bow rises about 0.49 s above the given centre while the box ends 0.37 s below it, so a
  // centre at 68 leaves similar room above and below.
  v.push_back({"gift.dds", 128, 128, Store::kArgb, [](CCanvas& c) { Gift(c, 64, 68, 110); }});
  v.push_back({"cloud_0.dds", 256, 128, Store::kDxt5, [](CCanvas& c) { Cloud(c, 128, 72, 230, 1); }});
  v.push_back({"cloud_1.dds", 256, 128, Store::kDxt5, [](CCanvas& c) { Cloud(c, 128, 72, 220, 2); }});
  for (int f = 0; f < 4; ++f)
    v.push_back({"Memory\\Memory0" + std::to_string(f) + ".dds", 128, 128, Store::kArgb,
                 [f](CCanvas& c) { Fruit(c, f, 64, 64, 120); }});
  // Drawn doubled against the tile: mid-grey inside keeps the picture, a bevel lights the edges.
  v.push_back({"taquin_square.dds", 128, 128, Store::kArgb, [](CCanvas& c) {
                 c.Colour(0x808080);
                 cairo_paint(c.cr());
                 // The light shape covers the top and left edges, the dark one the bottom and
                 // right, and they meet on the corner diagonals. Once doubled, 0xC8 brightens the
                 // tile about 1.57 times and 0x50 dims it to about 0.63.
                 c.Polygon({0, 0, 128, 0, 118, 10, 10, 10, 10, 118, 0, 128});
                 c.Colour(0xC8C8C8);
                 cairo_fill(c.cr());
                 c.Polygon({128, 0, 128, 128, 0, 128, 10, 118, 118, 118, 118, 10});
                 c.Colour(0x505050);
                 cairo_fill(c.cr());
               }});
  // Both arrow pictures share these points, so the filled and the empty one line up exactly when
  // swapped. The empty one has a fill alpha of 0.
  const auto arrow = [](CCanvas& c, bool filled) {
    c.Polygon({14, 46, 64, 46, 64, 18, 116, 64, 64, 110, 64, 82, 14, 82});
    if (filled)
      c.FillStroke(kYellow, 1.0, kNavy, 6);
    else
      c.FillStroke(kYellow, 0.0, kCream, 6, 0.9);
  };
  v.push_back({"arrow.dds", 128, 128, Store::kArgb, [arrow](CCanvas& c) { arrow(c, true); }});
  v.push_back({"arrow_empty.dds", 128, 128, Store::kArgb, [arrow](CCanvas& c) { arrow(c, false); }});

  // Stock pictures.
  v.push_back({"Puzzle\\qim.dds", 512, 512, Store::kDxt1, [](CCanvas& c) {
                 c.RadialGradient(256, 230, 380, kNavyLight, kNavy);
                 cairo_paint(c.cr());
                 const uint32_t cols[] = {kTeal, kYellow, kCoral, kGreen, kPurple, kOrange};
                 for (int i = 0; i < 18; ++i) {
                   // Eighteen discs stand 20 degrees apart, alternating between radius 200 and
                   // 230. Their sizes cycle through 22, 32 and 42 and the six colours go round
                   // three times.
                   const double a = i * 2 * kPi / 18, r = 200 + 30 * (i % 2);
                   c.Circle(256 + r * std::cos(a), 256 + r * std::sin(a), 22 + 10 * (i % 3));
                   c.FillStroke(cols[i % 6], 0.9, kNavy, 3);
                 }
                 c.Text("Qim", 256, 250, 170, true, kYellow, 1.0, 10, kNavy);
                 c.Star(283, 140, 30, 10, 4, 0);
                 c.FillStroke(kCoral, 1.0, kNavy, 3);
                 c.Text("move to play", 256, 360, 34, false, kCream);
               }});
  v.push_back({"Puzzle\\lighthouse.dds", 512, 512, Store::kDxt1, [](CCanvas& c) {
                 c.Gradient(0, 0, 0, 330, 0xFFB677, 0xFFE3B3);
                 cairo_paint(c.cr());
                 c.Circle(120, 120, 50);
                 c.FillStroke(0xFFF3C4, 1.0, 0, 0);
                 c.Gradient(0, 330, 0, 512, 0x2A9DF4, 0x0B4F8A);
                 cairo_rectangle(c.cr(), 0, 330, 512, 182);
                 cairo_fill(c.cr());
                 for (int i = 0; i < 7; ++i) {
                   cairo_move_to(c.cr(), 20 + i * 70, 360 + (i % 3) * 40);
                   cairo_rel_curve_to(c.cr(), 15, -8, 30, -8, 45, 0);
                   c.Colour(0xFFFFFF, 0.6);
                   cairo_set_line_width(c.cr(), 4);
                   cairo_stroke(c.cr());
                 }
                 c.Polygon({300, 350, 470, 350, 500, 400, 270, 400});
                 c.FillStroke(0x5D4037, 1.0, kNavy, 3);
                 for (int band = 0; band < 5; ++band) {
                   // Each band is 44 high and narrows by 3.5 on both sides, so its top is as wide
                   // as the next one's base. The fifth runs from y 174 to 130 and its top is
                   // hidden by the lamp room, which covers 100 to 134.
                   const double y0 = 350 - band * 44, y1 = y0 - 44, s0 = 40 - band * 3.5, s1 = s0 - 3.5;
                   c.Polygon({385 - s0, y0, 385 + s0, y0, 385 + s1, y1, 385 - s1, y1});
                   c.FillStroke(band % 2 ? 0xFFFFFF : kCoral, 1.0, kNavy, 3);
                 }
                 c.RoundedRect(360, 100, 50, 34, 6);
                 c.FillStroke(kYellow, 1.0, kNavy, 3);
                 c.Polygon({352, 100, 418, 100, 385, 70});
                 c.FillStroke(kCoral, 1.0, kNavy, 3);
                 // The beam starts at 385, 117, the exact centre of the lamp room, and is painted
                 // last so that it lies over the tower.
                 c.Polygon({385, 117, 170, 60, 170, 170});
                 c.Colour(0xFFF7C2, 0.35);
                 cairo_fill(c.cr());
               }});
  v.push_back({"Puzzle\\balloons.dds", 512, 512, Store::kDxt1, [](CCanvas& c) {
                 c.Gradient(0, 0, 0, 512, 0x7FD3FF, 0xE0F6FF);
                 cairo_paint(c.cr());
                 Cloud(c, 110, 420, 200, 3);
                 Cloud(c, 400, 470, 180, 4);
                 const uint32_t cols[] = {kCoral, kYellow, kTeal, kPurple, kOrange, kGreen};
                 for (int i = 0; i < 6; ++i) {
                   const double x = 70 + i * 75 + (i % 2) * 10, y = 120 + (i % 3) * 70;
                   // The string starts at y + 55, just inside the balloon's half height of 56, and
                   // is drawn first so that the balloon covers its upper end.
                   cairo_move_to(c.cr(), x, y + 55);
                   cairo_curve_to(c.cr(), x - 15, y + 110, x + 15, y + 150, x, y + 200);
                   c.Colour(kNavy, 0.7);
                   cairo_set_line_width(c.cr(), 2);
                   cairo_stroke(c.cr());
                   cairo_save(c.cr());
                   cairo_translate(c.cr(), x, y);
                   cairo_scale(c.cr(), 0.82, 1.0);
                   c.Circle(0, 0, 56);
                   cairo_restore(c.cr());
                   c.FillStroke(cols[i], 1.0, kNavy, 3);
                   c.Circle(x - 16, y - 20, 10);
                   c.Colour(0xFFFFFF, 0.5);
                   cairo_fill(c.cr());
                 }
               }});
  v.push_back(
      {"Cleaner\\mountains.dds", 512, 512, Store::kDxt1, [](CCanvas& c) { Landscape(c, 0x4FA3E0, 0xBFE4FF, 21); }});
  v.push_back({"Cleaner\\city.dds", 512, 512, Store::kDxt1, [](CCanvas& c) {
                 c.Gradient(0, 0, 0, 512, 0x3A1C71, 0xFFAF7B);
                 cairo_paint(c.cr());
                 c.Circle(256, 330, 90);
                 c.FillStroke(0xFFD27F, 1.0, 0, 0);
                 for (int i = 0; i < 12; ++i) {
                   // Buildings are 40 wide and 44 apart. The first starts at -6 and the last ends
                   // at 518, so the skyline runs off both sides.
                   const double x = i * 44 - 6, hgt = 120 + 200 * Rand(31, i);
                   // The extra 10 pixels push the lower rounded corners below the canvas, leaving
                   // flat feet.
                   c.RoundedRect(x, 512 - hgt, 40, hgt + 10, 4);
                   c.Colour(i % 2 ? 0x2B1B3F : 0x3D2657);
                   cairo_fill(c.cr());
                   // The bound is a fraction: a height of 200 gives 8.09, so nine rows. The last
                   // then ends 198 pixels below the roof, and for other heights too the windows
                   // stop above the bottom edge. Just over half of them are lit.
                   for (int wy = 0; wy < hgt / 22 - 1; ++wy)
                     for (int wx = 0; wx < 3; ++wx)
                       if (Rand(32 + i, wy * 3 + wx) > 0.45) {
                         cairo_rectangle(c.cr(), x + 6 + wx * 11, 512 - hgt + 12 + wy * 22, 7, 10);
                         c.Colour(kYellow, 0.85);
                         cairo_fill(c.cr());
                       }
                 }
               }});
  v.push_back({"Cleaner\\garden.dds", 512, 512, Store::kDxt1, [](CCanvas& c) {
                 c.Gradient(0, 0, 0, 260, 0x87CEEB, 0xD8F3FF);
                 cairo_paint(c.cr());
                 c.Gradient(0, 240, 0, 512, 0x7CCF5A, 0x3E8E41);
                 cairo_rectangle(c.cr(), 0, 240, 512, 272);
                 cairo_fill(c.cr());
                 const uint32_t cols[] = {kCoral, kYellow, kPurple, 0xFFFFFF, kOrange};
                 for (int i = 0; i < 22; ++i) {
                   const double x = 20 + Rand(41, i) * 472, y = 280 + Rand(42, i) * 210, s = 14 + 14 * Rand(43, i);
                   // The stem goes first so that the petals and the centre cover its top. Flowers
                   // are painted in index order, whatever their height in the picture, so a later
                   // one may overlap an earlier one.
                   cairo_move_to(c.cr(), x, y);
                   cairo_line_to(c.cr(), x, y + s * 2.5);
                   c.Colour(0x2E7D32);
                   cairo_set_line_width(c.cr(), 4);
                   cairo_stroke(c.cr());
                   for (int p = 0; p < 5; ++p) {
                     const double a = p * 2 * kPi / 5;
                     // Petals have radius 0.5 s at 0.6 s from the centre, so neighbours overlap
                     // and the small middle disc closes the gap between them.
                     c.Circle(x + s * 0.6 * std::cos(a), y + s * 0.6 * std::sin(a), s * 0.5);
                     c.FillStroke(cols[i % 5], 1.0, 0, 0);
                   }
                   c.Circle(x, y, s * 0.35);
                   c.FillStroke(kYellow, 1.0, kOrange, 2);
                 }
                 Cloud(c, 380, 90, 200, 7);
               }});

  // Carousel cards, 4:3.
  const auto card = [&v](const char* key, uint32_t top, uint32_t bottom, std::function<void(CCanvas&)> art) {
    v.push_back({std::string("Games\\") + key + ".dds", 256, 192, Store::kDxt1,
                 [top, bottom, art](CCanvas& c) { Card(c, top, bottom, art); }});
  };
  card("GAME_BUBBLES_MAZE", 0x2B5876, 0x4E4376, [](CCanvas& c) {
    for (int r = 0; r < 4; ++r)
      for (int k = 0; k < 6; ++k) {
        const bool red = (r + k) % 3 == 0;
        // Odd rows move right by 20, half the spacing, so bubbles sit between those above. Their
        // last bubble is centred at 248 with radius 18 and is cut by the right edge.
        Bubble(c, 28 + k * 40 + (r % 2) * 20, 34 + r * 42, 18, red ? 0xE63946 : 0x2F80ED);
      }
  });
  card("GAME_WALL_OF_HORROR", 0x614385, 0x516395, [](CCanvas& c) {
    cairo_save(c.cr());
    cairo_translate(c.cr(), 128, 96);
    cairo_scale(c.cr(), 0.75, 1.0);
    c.Circle(0, 0, 80);
    cairo_restore(c.cr());
    c.FillStroke(0xBFD7EA, 1.0, kYellow, 8);
    cairo_move_to(c.cr(), 100, 80);
    cairo_curve_to(c.cr(), 110, 60, 120, 100, 128, 80);
    cairo_curve_to(c.cr(), 136, 60, 146, 100, 156, 80);
    c.Colour(kNavy);
    cairo_set_line_width(c.cr(), 6);
    cairo_stroke(c.cr());
    // Colour and line width persist after a stroke, so the second line repeats the look of the
    // first without setting them again.
    cairo_move_to(c.cr(), 96, 120);
    cairo_curve_to(c.cr(), 112, 150, 144, 100, 160, 128);
    cairo_stroke(c.cr());
  });
  card("GAME_ASTEROID", 0x0B1026, 0x1B1F4A, [](CCanvas& c) {
    Stars(c, 80, 51, 1.0);
    Meteor(c, 80, 90, 46, 0xA0826D, 52);
    Meteor(c, 180, 60, 28, 0x8D99AE, 53);
    Meteor(c, 196, 140, 20, 0xC9885B, 54);
  });
  card("GAME_YELLOW_VS_RED", 0x1F3A68, 0x14213D, [](CCanvas& c) {
    Heart(c, 70, 100, 90, kYellow);
    Skull(c, 186, 96, 100);
    Heart(c, 130, 50, 40, kCoral);
  });
  card("GAME_RUNNING_MAN", 0x0B1026, 0x34558B, [](CCanvas& c) {
    Stars(c, 60, 61, 0.8);
    Runner(c, 110, 100, 130, kYellow);
    cairo_move_to(c.cr(), 210, 170);
    cairo_line_to(c.cr(), 210, 50);
    c.Colour(kCream);
    cairo_set_line_width(c.cr(), 5);
    cairo_stroke(c.cr());
    c.Polygon({212, 50, 246, 64, 212, 78});
    c.FillStroke(kCoral, 1.0, 0, 0);
  });
  card("GAME_FILTERS", 0x11998E, 0x38EF7D, [](CCanvas& c) {
    const uint32_t cols[] = {kCoral, kYellow, kTeal, kPurple};
    for (int i = 0; i < 4; ++i) {
      c.RoundedRect(24 + i * 24, 30 + i * 18, 110, 80, 12);
      c.FillStroke(cols[i], 0.85, kNavy, 3);
    }
    cairo_save(c.cr());
    cairo_translate(c.cr(), 130, 40);
    // Lets the shape below use coordinates of a 128 unit square that becomes 110 pixels wide.
    // FillStroke runs inside the transform here, so its line of 5 comes out about 4.3 pixels wide.
    cairo_scale(c.cr(), 110.0 / 128.0, 110.0 / 128.0);
    c.RoundedRect(18, 38, 92, 62, 12);
    c.FillStroke(kCream, 1.0, kNavy, 5);
    c.Circle(64, 69, 20);
    c.FillStroke(kTeal, 1.0, kNavy, 5);
    cairo_restore(c.cr());
  });
  card("GAME_TAQUIN", 0xF7971E, 0xFFD200, [](CCanvas& c) {
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) {
        // Leaves the last place empty, so the tiles carry 1 to 8. Row 1, column 2 gives 1 * 3 + 2
        // + 1 = 6.
        if (r == 2 && k == 2) continue;
        c.RoundedRect(68 + k * 42, 30 + r * 44, 38, 40, 6);
        c.FillStroke(kNavyMid, 1.0, kCream, 3);
        c.Text(std::to_string(r * 3 + k + 1), 87 + k * 42, 50 + r * 44, 22, true, kCream);
      }
  });
  card("GAME_CLEAN_SCREEN", 0x83A4D4, 0xB6FBFF, [](CCanvas& c) {
    c.Colour(0xFFFFFF, 0.75);
    cairo_paint(c.cr());
    // A wiped swoosh through the frost shows the landscape behind.
    cairo_move_to(c.cr(), 34, 150);
    cairo_curve_to(c.cr(), 70, 70, 110, 160, 140, 105);
    cairo_curve_to(c.cr(), 165, 60, 200, 120, 226, 80);
    cairo_set_line_width(c.cr(), 52);
    cairo_set_line_cap(c.cr(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(c.cr(), CAIRO_LINE_JOIN_ROUND);
    // The landscape has the card's size and is set as source at 0, 0, so the 52 pixel stroke
    // reveals it in place, like a window. Changing the source leaves the curve laid above
    // untouched. The stroke must come while this canvas still exists.
    CCanvas behind(c.width(), c.height());
    Landscape(behind, 0x4FA3E0, 0xBFE4FF, 71);
    cairo_surface_flush(behind.surface());
    cairo_set_source_surface(c.cr(), behind.surface(), 0, 0);
    cairo_stroke(c.cr());
  });
  card("GAME_BABALLE", 0x56AB2F, 0xA8E063, [](CCanvas& c) {
    c.Circle(128, 84, 44);
    c.FillStroke(0xFFFFFF, 1.0, kNavy, 5);
    c.Star(128, 84, 18, 12, 5);
    c.FillStroke(kNavy, 1.0, 0, 0);
    // Three strokes of length 30, each 22 lower and 8 further left, are gathered in one path and
    // drawn by the single stroke after the loop.
    for (int i = 0; i < 3; ++i) {
      cairo_move_to(c.cr(), 60 - i * 8, 60 + i * 22);
      cairo_line_to(c.cr(), 30 - i * 8, 60 + i * 22);
    }
    c.Colour(kCream);
    cairo_set_line_width(c.cr(), 5);
    cairo_set_line_cap(c.cr(), CAIRO_LINE_CAP_ROUND);
    cairo_stroke(c.cr());
    Heart(c, 210, 150, 40, kCoral);
  });
  card("GAME_MEMORY", 0xFF9966, 0xFF5E62, [](CCanvas& c) {
    // The outer cards show fruits 0 and 1 and the middle one a question mark. Contents are centred
    // at 52 + i * 76, half the card's width of 64 past its left edge.
    for (int i = 0; i < 3; ++i) {
      c.RoundedRect(20 + i * 76, 40, 64, 100, 10);
      c.FillStroke(kCream, 1.0, kNavy, 4);
      if (i != 1)
        Fruit(c, i == 0 ? 0 : 1, 52 + i * 76, 90, 56);
      else
        c.Text("?", 52 + 76, 90, 50, true, kNavy);
    }
  });
  card("GAME_SOAP_BUBBLE", 0x89F7FE, 0x66A6FF, [](CCanvas& c) {
    Cloud(c, 70, 150, 120, 81);
    SoapBubble(c, 100, 80, 50);
    // Comes after the large bubble, so the gift is painted over it and keeps its full colours.
    Gift(c, 100, 82, 50);
    SoapBubble(c, 196, 60, 30);
    SoapBubble(c, 200, 140, 22);
  });
  return v;
}

}  // namespace qimdata
