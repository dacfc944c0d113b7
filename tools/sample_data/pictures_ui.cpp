// Interface pictures: panel frames, keys and their icons, the pointer, backgrounds, the camera
// view's overlays, the logo and the splash.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "tools/sample_data/pictures.h"

namespace qimdata {
namespace {

using namespace colour;
constexpr double kPi = 3.14159265358979323846;

// Each step, an xor with a shifted copy or a multiply by an odd number, can be undone, so
// different inputs give different results. It keeps no state, so the noise and every scatter of
// dots below come out the same on each run. Zero maps to zero.
uint32_t Hash(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7feb352dU;
  x ^= x >> 15;
  x *= 0x846ca68bU;
  x ^= x >> 16;
  return x;
}

// Nine-slice frames: the art lives in the outer thirds, so corners stay round at any size.
void Frame(CCanvas& c, bool fill, bool ring, uint32_t ringColour, double fillAlpha, bool glow) {
  // Only the width is read, so the canvas must be square. At 128 pixels a third is about 42.7, and
  // a corner ends at m + r = 40, so it stays inside the outer third. Raising m or r much would
  // push the curve into the stretched middle.
  const double s = c.width(), m = 6, r = 34;
  if (glow)
    for (int i = 0; i < 6; ++i) {
      // Each pass moves out by 0.8 and grows by 1.6, which keeps the outlines centred. The strokes
      // are wider than the step, so they overlap and the faint colour builds up. The last one
      // starts at 2, and its half width of 1.5 still fits on the canvas.
      c.RoundedRect(m - i * 0.8, m - i * 0.8, s - 2 * m + i * 1.6, s - 2 * m + i * 1.6, r + i);
      c.Colour(ringColour, 0.08);
      cairo_set_line_width(c.cr(), 3);
      cairo_stroke(c.cr());
    }
  if (fill) {
    c.RoundedRect(m, m, s - 2 * m, s - 2 * m, r);
    c.Gradient(0, m, 0, s - m, glow ? 0x3B5A8F : kNavyMid, kNavy, fillAlpha, fillAlpha);
    cairo_fill(c.cr());
    // A soft highlight along the top edge.
    c.RoundedRect(m + 6, m + 5, s - 2 * m - 12, (s - 2 * m) * 0.3, r - 6);
    // The white fades from 0.12 to nothing over the top 30 percent, so the highlight has no
    // visible lower edge.
    c.Gradient(0, m, 0, m + (s - 2 * m) * 0.3, 0xFFFFFF, 0xFFFFFF, 0.12, 0.0);
    cairo_fill(c.cr());
  }
  if (ring) {
    // The inset of 3 is half the line width, so the ring's outer edge falls on m, exactly where
    // the fill ends. A new line width needs a new inset and radius.
    c.RoundedRect(m + 3, m + 3, s - 2 * m - 6, s - 2 * m - 6, r - 3);
    c.Colour(ringColour);
    cairo_set_line_width(c.cr(), 6);
    cairo_stroke(c.cr());
  }
}

void Arrow(CCanvas& c, bool right, bool filled) {
  const double s = c.width();
  // Pairs of x and y as fractions of the width, starting at the shaft's upper corner on the tail
  // side. The shape is symmetric about y = 0.5, so the left arrow needs only its x values
  // mirrored: the tip at 0.86 becomes 0.14, or about 18 on a 128 pixel canvas.
  std::vector<double> xy = {0.18, 0.38, 0.52, 0.38, 0.52, 0.16, 0.86, 0.5, 0.52, 0.84, 0.52, 0.62, 0.18, 0.62};
  for (size_t i = 0; i < xy.size(); i += 2) {
    // The mirroring has to come before the scaling, since 1.0 - x works only while x is still a
    // fraction.
    if (!right) xy[i] = 1.0 - xy[i];
    xy[i] *= s;
    xy[i + 1] *= s;
  }
  c.Polygon(xy);
  if (filled)
    c.FillStroke(kCream, 1.0, kNavy, s * 0.05);
  else
    c.FillStroke(kCream, 0.0, kCream, s * 0.05);
}

// Painted from back to front in fractions of the width: body, top hump, lens, glint, red lamp. The
// hump reaches below the body's top edge at 0.3, so the two join without a gap, and the lens is
// centred on the body's height (0.3 + 0.24 = 0.54).
void CameraIcon(CCanvas& c) {
  const double s = c.width();
  c.RoundedRect(s * 0.14, s * 0.3, s * 0.72, s * 0.48, s * 0.09);
  c.FillStroke(kCream, 1.0, kNavy, s * 0.04);
  c.RoundedRect(s * 0.36, s * 0.2, s * 0.28, s * 0.14, s * 0.04);
  c.FillStroke(kCream, 1.0, kNavy, s * 0.04);
  c.Circle(s * 0.5, s * 0.54, s * 0.15);
  c.FillStroke(kTeal, 1.0, kNavy, s * 0.04);
  c.Circle(s * 0.46, s * 0.5, s * 0.04);
  c.FillStroke(0xFFFFFF, 0.8, 0, 0);
  c.Circle(s * 0.76, s * 0.38, s * 0.03);
  c.FillStroke(kCoral, 1.0, 0, 0);
}

// A standing person without arms (for the guide silhouette and the tutorial shape).
void Person(CCanvas& c, double cx, double top, double height, bool arms) {
  // The figure is ten units tall, with the feet ending at top + height. No colour is set here: the
  // caller must set one first, and it is used for all the parts.
  const double u = height / 10.0;
  c.Circle(cx, top + 0.9 * u, 0.85 * u);
  cairo_fill(c.cr());
  c.RoundedRect(cx - 1.25 * u, top + 2.0 * u, 2.5 * u, 4.0 * u, 0.8 * u);
  cairo_fill(c.cr());
  // The legs start at 5.4 units while the torso ends at 6, so the overlap hides the rounded ends.
  // Between them stays a gap of 0.3 units.
  c.RoundedRect(cx - 1.15 * u, top + 5.4 * u, 1.0 * u, 4.6 * u, 0.45 * u);
  cairo_fill(c.cr());
  c.RoundedRect(cx + 0.15 * u, top + 5.4 * u, 1.0 * u, 4.6 * u, 0.45 * u);
  cairo_fill(c.cr());
  if (arms) {
    // The raised arms go beyond the box given by top and height: the hands are 0.2 units above top
    // and the round caps add 0.4. With a height of 200 that is 12 pixels above and 70 to each side
    // of cx, so the caller must leave room.
    cairo_set_line_cap(c.cr(), CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(c.cr(), 0.8 * u);
    cairo_move_to(c.cr(), cx - 1.0 * u, top + 2.6 * u);
    cairo_line_to(c.cr(), cx - 2.6 * u, top + 1.3 * u);
    cairo_line_to(c.cr(), cx - 3.1 * u, top - 0.2 * u);
    // A second move_to starts a separate line, so the arms are not joined across the chest.
    cairo_move_to(c.cr(), cx + 1.0 * u, top + 2.6 * u);
    cairo_line_to(c.cr(), cx + 2.6 * u, top + 1.3 * u);
    cairo_line_to(c.cr(), cx + 3.1 * u, top - 0.2 * u);
    cairo_stroke(c.cr());
  }
}

// The maker's badge: a rounded square with a bold "B" made of two arcs and a spark.
void BrisvelBadge(CCanvas& c, double cx, double cy, double size) {
  // Every measure is a share of size, so the same drawing serves the large splash and the small
  // icon.
  c.RoundedRect(cx - size / 2, cy - size / 2, size, size, size * 0.22);
  c.Gradient(0, cy - size / 2, 0, cy + size / 2, kTeal, 0x1B8F86);
  // The path is kept after filling because the cream outline below strokes the same one.
  cairo_fill_preserve(c.cr());
  c.Colour(kCream);
  cairo_set_line_width(c.cr(), size * 0.035);
  cairo_stroke(c.cr());
  c.Text("B", cx - size * 0.03, cy + size * 0.02, size * 0.68, true, kCream, 1.0, size * 0.03, kNavy);
  c.Star(cx + size * 0.28, cy - size * 0.26, size * 0.12, size * 0.04, 4, 0);
  c.FillStroke(kYellow, 1.0, 0, 0);
}

void SplashPicture(CCanvas& c) {
  const double w = c.width(), h = c.height();
  c.RadialGradient(w / 2, h * 0.45, w * 0.75, kNavyLight, kNavy);
  // Painting the whole surface first leaves no pixel uncovered under the dots, badge and text.
  cairo_paint(c.cr());
  for (int i = 0; i < 90; ++i) {
    const uint32_t k = Hash(static_cast<uint32_t>(i) * 977u + 5u);
    // One hash supplies all of a dot's values from different bits. Position is in thousandths of
    // the canvas, so k % 1000 = 250 gives x = 256 at a width of 1024. The radius runs from 2 to 6
    // and the opacity below from 0.15 to 0.345.
    const double x = (k % 1000) / 1000.0 * w, y = ((k >> 10) % 1000) / 1000.0 * h, r = 2 + (k >> 20) % 5;
    c.Circle(x, y, r);
    c.Colour(i % 3 == 0 ? kTeal : kCream, 0.15 + ((k >> 24) % 40) / 200.0);
    cairo_fill(c.cr());
  }
  BrisvelBadge(c, w / 2, h * 0.4, w * 0.3);
  c.Text("Brisvel", w / 2, h * 0.66, w * 0.12, true, kCream, 1.0, w * 0.004, kNavy);
  c.Text("presents", w / 2, h * 0.76, w * 0.045, false, kTeal);
}

// The full and empty keys share all their geometry and differ only in colour and opacity, so one
// can be laid over the other without a shift. Keep any change of size common to both.
void KeyBody(CCanvas& c, bool full) {
  const double s = c.width(), cx = s / 2, r = s * 0.44;
  c.Circle(cx, cx + s * 0.02, r);
  c.Colour(0x000000, 0.25);
  cairo_fill(c.cr());
  c.Circle(cx, cx, r);
  if (full)
    c.RadialGradient(cx - r * 0.3, cx - r * 0.35, r * 1.5, 0xFFE7A3, kYellow);
  else
    c.RadialGradient(cx - r * 0.3, cx - r * 0.35, r * 1.5, kNavyLight, kNavy, 0.75, 0.6);
  cairo_fill(c.cr());
  // The ring covers radii from 0.385 to 0.435 of the width, just inside the disc's 0.44.
  c.Circle(cx, cx, r - s * 0.03);
  c.Colour(full ? 0xFFFFFF : kTeal, full ? 0.9 : 1.0);
  cairo_set_line_width(c.cr(), s * 0.05);
  cairo_stroke(c.cr());
  // Gloss.
  cairo_save(c.cr());
  // The circle is built while the height is halved, which makes it a flat ellipse. Cairo fixes
  // path points as they are added and restore does not drop the path, so the fill after the
  // restore still gets the ellipse, in normal coordinates.
  cairo_translate(c.cr(), cx, cx - r * 0.45);
  cairo_scale(c.cr(), 1.0, 0.5);
  c.Circle(0, 0, r * 0.6);
  cairo_restore(c.cr());
  c.Colour(0xFFFFFF, full ? 0.35 : 0.15);
  cairo_fill(c.cr());
}

}  // namespace

// Each entry gives a file name, a width, a height, a storage format and a lambda that draws on a
// canvas. Most lambdas use fixed pixel positions, so changing an entry's size means changing its
// drawing too. Where SetPixels is used, the array must match the size, row by row.
std::vector<Picture> InterfacePictures() {
  std::vector<Picture> v;
  v.push_back({"noise.dds", 64, 64, Store::kArgb, [](CCanvas& c) {
                 std::vector<uint32_t> px(64 * 64);
                 for (uint32_t i = 0; i < px.size(); ++i) {
                   // The grey runs from 70 to 219, so it fits in one byte and can be shifted into
                   // each channel without spilling into the next. Adding 11 avoids an input of
                   // zero, which would hash to zero.
                   const uint32_t g = 70 + Hash(i + 11) % 150;
                   px[i] = 0xFF000000u | (g << 16) | (g << 8) | g;
                 }
                 c.SetPixels(px);
               }});
  // Mid-grey is neutral under the projector's doubling modulation.
  v.push_back({"shadmap.dds", 64, 64, Store::kArgb, [](CCanvas& c) {
                 c.Colour(0x808080);
                 cairo_paint(c.cr());
               }});
  v.push_back({"gradiant.dds", 256, 16, Store::kArgb, [](CCanvas& c) {
                 // Built with cairo directly because it needs three colours and the canvas helper
                 // takes two. The middle stop at 0.55 falls near x = 141.
                 cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 256, 0);
                 cairo_pattern_add_color_stop_rgb(p, 0.0, 0x2E / 255.0, 0xC4 / 255.0, 0xB6 / 255.0);
                 cairo_pattern_add_color_stop_rgb(p, 0.55, 1.0, 0xD1 / 255.0, 0x66 / 255.0);
                 cairo_pattern_add_color_stop_rgb(p, 1.0, 0xEF / 255.0, 0x47 / 255.0, 0x6F / 255.0);
                 cairo_set_source(c.cr(), p);
                 cairo_paint(c.cr());
                 // The context holds its own reference to the pattern, so this only gives up ours;
                 // without it the pattern would leak.
                 cairo_pattern_destroy(p);
                 // A second layer runs from light at the top to dark at the bottom, which gives
                 // the flat bar a rounded look.
                 c.Gradient(0, 0, 0, 16, 0xFFFFFF, 0x000000, 0.3, 0.2);
                 cairo_paint(c.cr());
               }});
  // The button has fill and ring, the hole only the ring, the frame only the fill. All come from
  // the same geometry, so a hole laid over a frame lines up. The names ending in _h add the glow.
  v.push_back(
      {"square_button.dds", 128, 128, Store::kArgb, [](CCanvas& c) { Frame(c, true, true, kTeal, 0.85, false); }});
  v.push_back(
      {"square_button_hole.dds", 128, 128, Store::kArgb, [](CCanvas& c) { Frame(c, false, true, kTeal, 0, false); }});
  v.push_back({"square_button_frame.dds", 128, 128, Store::kArgb,
               [](CCanvas& c) { Frame(c, true, false, kTeal, 0.8, false); }});
  v.push_back({"square_button_hole_h.dds", 128, 128, Store::kArgb,
               [](CCanvas& c) { Frame(c, false, true, kYellow, 0, true); }});
  // The ring is off, but its colour still matters here because the glow is drawn with it.
  v.push_back({"square_button_frame_h.dds", 128, 128, Store::kArgb,
               [](CCanvas& c) { Frame(c, true, false, kYellow, 0.9, true); }});
  v.push_back({"camera_lens.dds", 512, 512, Store::kDxt5, [](CCanvas& c) {
                 // Clear up to radius 150, 0.6 black at 240 and solid from 330. The corners are
                 // 362 from the centre, so they are fully black. The gradual alpha is why this
                 // picture is stored as DXT5.
                 cairo_pattern_t* p = cairo_pattern_create_radial(256, 256, 150, 256, 256, 330);
                 cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0);
                 cairo_pattern_add_color_stop_rgba(p, 0.5, 0, 0, 0, 0.6);
                 cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 1);
                 cairo_set_source(c.cr(), p);
                 cairo_paint(c.cr());
                 cairo_pattern_destroy(p);
                 // Focus marks: a thin ring and four corner brackets.
                 c.Circle(256, 256, 60);
                 c.Colour(kCream, 0.8);
                 cairo_set_line_width(c.cr(), 3);
                 cairo_stroke(c.cr());
                 for (int q = 0; q < 4; ++q) {
                   // The low bit of q picks left or right and the high bit top or bottom. For q =
                   // 0 the bracket runs (106,156), (106,106), (156,106). All four go into one path
                   // and use the cream set for the ring.
                   const double sx = q % 2 ? 1 : -1, sy = q / 2 ? 1 : -1;
                   cairo_move_to(c.cr(), 256 + sx * 150, 256 + sy * 100);
                   cairo_line_to(c.cr(), 256 + sx * 150, 256 + sy * 150);
                   cairo_line_to(c.cr(), 256 + sx * 100, 256 + sy * 150);
                 }
                 cairo_set_line_width(c.cr(), 6);
                 cairo_stroke(c.cr());
               }});
  v.push_back({"mouse.dds", 128, 128, Store::kArgb, [](CCanvas& c) {
                 c.RoundedRect(36, 22, 56, 86, 28);
                 c.FillStroke(kCream, 1.0, kNavy, 6);
                 cairo_move_to(c.cr(), 64, 24);
                 cairo_line_to(c.cr(), 64, 58);
                 cairo_move_to(c.cr(), 38, 58);
                 cairo_line_to(c.cr(), 90, 58);
                 c.Colour(kNavy);
                 cairo_set_line_width(c.cr(), 4);
                 cairo_stroke(c.cr());
                 // The coloured left button comes last and overlaps the dividing lines by one
                 // pixel, so no cream shows between them.
                 c.RoundedRect(39, 25, 24, 32, 12);
                 c.FillStroke(kTeal, 1.0, 0, 0);
               }});
  v.push_back({"time_border.dds", 256, 32, Store::kArgb, [](CCanvas& c) {
                 // The cream line covers 1 to 5 pixels from the edge and the navy one 0 to 2, so
                 // the dark rim overlaps it by a pixel and no gap can open.
                 c.RoundedRect(3, 3, 250, 26, 12);
                 c.Colour(kCream);
                 cairo_set_line_width(c.cr(), 4);
                 cairo_stroke(c.cr());
                 c.RoundedRect(1, 1, 254, 30, 14);
                 c.Colour(kNavy, 0.8);
                 cairo_set_line_width(c.cr(), 2);
                 cairo_stroke(c.cr());
               }});
  // Alpha 0 in the top row and 255 below: the key's fill rises from the bottom with its charge.
  v.push_back({"key_alpha.dds", 8, 64, Store::kArgbFlat, [](CCanvas& c) {
                 std::vector<uint32_t> px(8 * 64, 0xFFFFFFFFu);
                 // The first eight entries are the top row. Their colour stays white like the
                 // rest, so only the alpha differs between the rows.
                 for (int x = 0; x < 8; ++x) px[static_cast<size_t>(x)] = 0x00FFFFFFu;
                 c.SetPixels(px);
               }});
  v.push_back({"key_empty.dds", 128, 128, Store::kArgb, [](CCanvas& c) { KeyBody(c, false); }});
  v.push_back({"key_full.dds", 128, 128, Store::kArgb, [](CCanvas& c) { KeyBody(c, true); }});
  v.push_back({"key_left.dds", 128, 128, Store::kArgb, [](CCanvas& c) { Arrow(c, false, true); }});
  v.push_back({"key_right.dds", 128, 128, Store::kArgb, [](CCanvas& c) { Arrow(c, true, true); }});
  v.push_back({"1.dds", 64, 64, Store::kArgb, [](CCanvas& c) {
                 for (int i = 0; i < 3; ++i) {
                   // Each bar starts 12 higher and is 12 taller than the one before, so all three
                   // stand on y = 56.
                   c.RoundedRect(10 + i * 16, 44 - i * 12, 12, 12 + i * 12, 3);
                   c.FillStroke(i == 0 ? kTeal : kCream, 1.0, kNavy, 2);
                 }
               }});
  v.push_back({"key_camera.dds", 128, 128, Store::kArgb, [](CCanvas& c) { CameraIcon(c); }});
  v.push_back({"mouse_ptr.dds", 32, 32, Store::kArgbFlat, [](CCanvas& c) {
                 c.Polygon({3, 2, 3, 25, 9, 19, 13, 28, 17, 26, 13, 18, 21, 18});
                 c.FillStroke(kCream, 1.0, kNavy, 2);
               }});
  v.push_back({"man_no_arms.dds", 256, 256, Store::kArgb, [](CCanvas& c) {
                 // The colour has to be set before the call, as the figure is filled with whatever
                 // is current. It spans y = 20 to 250.
                 c.Colour(0xFFFFFF, 0.55);
                 Person(c, 128, 20, 230, false);
               }});
  v.push_back({"border.dds", 256, 256, Store::kArgb, [](CCanvas& c) {
                 for (int i = 0; i < 8; ++i) {
                   // Each faint line is 2 wide and 2 further in, so together they form an even
                   // band from 5 to 21. The solid line drawn afterwards covers 2 to 8, leaving the
                   // rest as an inner glow.
                   c.RoundedRect(6 + i * 2, 6 + i * 2, 244 - i * 4, 244 - i * 4, 26 - i);
                   c.Colour(kTeal, 0.12);
                   cairo_set_line_width(c.cr(), 2);
                   cairo_stroke(c.cr());
                 }
                 c.RoundedRect(5, 5, 246, 246, 26);
                 c.Colour(kTeal);
                 cairo_set_line_width(c.cr(), 6);
                 cairo_stroke(c.cr());
               }});
  v.push_back({"border_circle.dds", 128, 128, Store::kArgb, [](CCanvas& c) {
                 c.Circle(64, 64, 56);
                 c.Colour(kYellow);
                 cairo_set_line_width(c.cr(), 7);
                 cairo_stroke(c.cr());
                 c.Circle(64, 64, 48);
                 c.Colour(kYellow, 0.25);
                 cairo_set_line_width(c.cr(), 6);
                 cairo_stroke(c.cr());
               }});
  v.push_back({"lutin.dds", 64, 64, Store::kArgb, [](CCanvas& c) {
                 // The glow reaches zero at radius 30, the same as the circle, so no rim shows.
                 c.RadialGradient(32, 32, 30, 0xFFFFFF, kYellow, 0.9, 0.0);
                 c.Circle(32, 32, 30);
                 cairo_fill(c.cr());
                 c.Star(32, 32, 24, 7, 4, 0);
                 c.FillStroke(0xFFFFFF, 1.0, 0, 0);
               }});
  // A radial background: it looks the same however far it is turned.
  v.push_back({"blue.dds", 512, 512, Store::kDxt1, [](CCanvas& c) {
                 // 362 is the distance from the centre to a corner (256 times the square root of
                 // 2), so the gradient ends just there.
                 c.RadialGradient(256, 256, 362, kNavyLight, kNavy);
                 cairo_paint(c.cr());
                 for (int ring = 1; ring <= 7; ++ring) {
                   c.Circle(256, 256, ring * 42.0);
                   c.Colour(kTeal, 0.05 + 0.01 * (ring % 2));
                   cairo_set_line_width(c.cr(), 14);
                   cairo_stroke(c.cr());
                 }
                 for (int i = 0; i < 40; ++i) {
                   const uint32_t k = Hash(static_cast<uint32_t>(i) * 131u + 3u);
                   // The angle is in thousandths of a radian, and 6283 of them make nearly a full
                   // turn. Distance runs from 40 to 339 and size from 4 to 21, so some dots are
                   // cut by the edge or fall outside.
                   const double a = (k % 6283) / 1000.0, r = 40 + (k >> 13) % 300, sz = 4 + (k >> 22) % 18;
                   c.Circle(256 + r * std::cos(a), 256 + r * std::sin(a), sz);
                   c.Colour(i % 4 == 0 ? kYellow : kCream, 0.05 + ((k >> 26) % 8) / 100.0);
                   cairo_fill(c.cr());
                 }
               }});
  v.push_back({"batteryb.dds", 256, 32, Store::kArgb, [](CCanvas& c) {
                 c.RoundedRect(2, 2, 252, 28, 10);
                 c.Gradient(0, 2, 0, 30, 0xFFFFFF, 0xB8C2D0);
                 cairo_fill_preserve(c.cr());
                 c.Colour(kNavy);
                 cairo_set_line_width(c.cr(), 3);
                 cairo_stroke(c.cr());
                 c.RoundedRect(8, 6, 240, 6, 3);
                 c.Colour(0xFFFFFF, 0.6);
                 cairo_fill(c.cr());
               }});
  v.push_back({"border_highlited.dds", 256, 256, Store::kArgb, [](CCanvas& c) {
                 c.RoundedRect(5, 5, 246, 246, 26);
                 c.Colour(kYellow);
                 cairo_set_line_width(c.cr(), 8);
                 cairo_stroke(c.cr());
               }});
  // Water: soft caustic ripples that tile.
  v.push_back({"eau.dds", 128, 128, Store::kArgb, [](CCanvas& c) {
                 std::vector<uint32_t> px(128 * 128);
                 for (int y = 0; y < 128; ++y)
                   for (int x = 0; x < 128; ++x) {
                     // Both angles make one full turn over 128 pixels and are only multiplied by
                     // whole numbers, so column 128 would equal column 0. A fractional factor
                     // would leave a seam.
                     const double a = 2 * kPi * x / 128, b = 2 * kPi * y / 128;
                     const double w = std::sin(a * 2 + std::sin(b * 3)) + std::sin(b * 2 + std::sin(a * 3)) +
                                      0.5 * std::sin((a + b) * 3);
                     // The waves add up to at most 2.5, so t stays within 0 and 1. Troughs are cut
                     // to zero first, since squaring would turn them bright. A sum of 1.25 gives t
                     // = 0.25 and the colour (67, 140, 190); the brightest is (180, 230, 250).
                     const double t = std::pow(std::max(0.0, w / 2.5), 2.0);
                     const uint32_t r = static_cast<uint32_t>(30 + 150 * t), g = static_cast<uint32_t>(110 + 120 * t),
                                    bl = static_cast<uint32_t>(170 + 80 * t);
                     px[static_cast<size_t>(y) * 128 + x] = 0xFF000000u | (r << 16) | (g << 8) | bl;
                   }
                 c.SetPixels(px);
               }});
  // The brand splash: one 1024 x 1024 picture cut into its four quarters.
  for (int q = 0; q < 4; ++q)
    v.push_back({"brisvel_" + std::to_string(q) + ".dds", 512, 512, Store::kDxt1, [q](CCanvas& c) {
                   // Each quarter draws the whole picture again. The dots come from fixed hashes,
                   // so the four results agree and the seams match. q is captured by value because
                   // the loop variable is gone when the lambda runs later.
                   CCanvas whole(1024, 1024);
                   SplashPicture(whole);
                   // q counts along the rows: 0 is top left, 1 top right, 2 bottom left, 3 bottom
                   // right.
                   c.SetPixels(whole.Crop((q % 2) * 512, (q / 2) * 512, 512, 512));
                 }});
  // Doubled against the picture: mid-grey changes nothing; the edges darken a little.
  v.push_back({"white.dds", 128, 128, Store::kArgb, [](CCanvas& c) {
                 cairo_pattern_t* p = cairo_pattern_create_radial(64, 64, 30, 64, 64, 95);
                 cairo_pattern_add_color_stop_rgb(p, 0, 0.5, 0.5, 0.5);
                 // Halfway along a side, 64 from the centre, red is about 0.43, which doubles to
                 // roughly 0.85. Blue falls less than red and green, so the edges also turn
                 // slightly cooler.
                 cairo_pattern_add_color_stop_rgb(p, 1, 0.36, 0.36, 0.4);
                 cairo_set_source(c.cr(), p);
                 cairo_paint(c.cr());
                 cairo_pattern_destroy(p);
               }});
  v.push_back({"blue_intro.dds", 512, 256, Store::kDxt1, [](CCanvas& c) {
                 c.Gradient(0, 0, 0, 256, 0x6EC6FF, 0xCDEBFF);
                 cairo_paint(c.cr());
                 for (int i = 0; i < 7; ++i) {
                   const uint32_t k = Hash(static_cast<uint32_t>(i) * 71u + 9u);
                   const double x = (k % 512), y = 40 + (k >> 10) % 150, s = 20 + (k >> 20) % 25;
                   for (int b = 0; b < 4; ++b) {
                     // Four circles 0.9 radii apart overlap into one cloud, with the middle two
                     // raised. For s = 20 the offsets are -27, -9, 9 and 27, and the lift is 8.
                     c.Circle(x + (b - 1.5) * s * 0.9, y - (b == 1 || b == 2 ? s * 0.4 : 0), s);
                     c.Colour(0xFFFFFF, 0.85);
                     cairo_fill(c.cr());
                   }
                 }
               }});
  v.push_back({"vantrel.dds", 128, 128, Store::kArgb, [](CCanvas& c) { BrisvelBadge(c, 64, 64, 112); }});
  v.push_back({"Interface\\no.dds", 128, 128, Store::kArgb, [](CCanvas& c) {
                 cairo_set_line_cap(c.cr(), CAIRO_LINE_CAP_ROUND);
                 // The wide dark pass goes first and the narrower white one on top, leaving a 4
                 // pixel rim on each side. The path is built again in each pass because stroking
                 // clears it. Both bars share one stroke, so the see-through black is not doubled
                 // where they cross.
                 for (int pass = 0; pass < 2; ++pass) {
                   cairo_move_to(c.cr(), 28, 28);
                   cairo_line_to(c.cr(), 100, 100);
                   cairo_move_to(c.cr(), 100, 28);
                   cairo_line_to(c.cr(), 28, 100);
                   c.Colour(pass ? 0xFFFFFF : 0x000000, pass ? 1.0 : 0.4);
                   cairo_set_line_width(c.cr(), pass ? 20 : 28);
                   cairo_stroke(c.cr());
                 }
               }});
  v.push_back({"Interface\\yes.dds", 128, 128, Store::kArgb, [](CCanvas& c) {
                 cairo_set_line_cap(c.cr(), CAIRO_LINE_CAP_ROUND);
                 // Unlike the cross, the tick has a corner within its line, so the join must be
                 // rounded as well as the ends.
                 cairo_set_line_join(c.cr(), CAIRO_LINE_JOIN_ROUND);
                 for (int pass = 0; pass < 2; ++pass) {
                   cairo_move_to(c.cr(), 24, 66);
                   cairo_line_to(c.cr(), 52, 94);
                   cairo_line_to(c.cr(), 104, 34);
                   c.Colour(pass ? 0xFFFFFF : 0x000000, pass ? 1.0 : 0.4);
                   cairo_set_line_width(c.cr(), pass ? 20 : 28);
                   cairo_stroke(c.cr());
                 }
               }});
  // Multiplied with the picture: white keeps it, the dark person shape shows where to stand. Stored
  // turned half a turn like the camera picture it is laid over (both are drawn turned back).
  v.push_back({"htp_shape.dds", 256, 256, Store::kArgb, [](CCanvas& c) {
                 c.Colour(0xFFFFFF);
                 cairo_paint(c.cr());
                 // Together these two steps send (x, y) to (256 - x, 256 - y). The head end at y =
                 // 40 lands at 216 and the feet at 240 land at 16, while x = 128 stays in the
                 // middle. They must come before the figure is drawn.
                 cairo_translate(c.cr(), 256, 256);
                 cairo_rotate(c.cr(), 3.14159265358979);
                 c.Colour(0x202840);
                 Person(c, 128, 40, 200, true);
               }});
  return v;
}

}  // namespace qimdata
