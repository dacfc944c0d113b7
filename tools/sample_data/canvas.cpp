/*
 * Draws vector shapes, gradients and text on a Cairo image surface and turns the pixels into DDS
 * bytes. Shape methods only add to the current path, and nothing shows until that path is filled,
 * as FillStroke does; the colour and gradient methods set the source used by the next paint.
 * Pixels and SetPixels translate between Cairo's premultiplied rows and plain 0xAARRGGBB vectors,
 * the form ToDds takes. The fonts are shared by the canvases through one file-wide cache, filled
 * on first use and emptied by ReleaseCanvasFonts.
 */
#include "tools/sample_data/canvas.h"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>

#include "tests/fixtures/dxt_encoder.h"

namespace qimdata {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Cairo wants channels from 0 to 1, so each byte is divided by 255: for 0xFFD166, G takes 0xD1 =
// 209 and gives about 0.82.
double R(uint32_t c) { return ((c >> 16) & 0xFF) / 255.0; }
double G(uint32_t c) { return ((c >> 8) & 0xFF) / 255.0; }
double B(uint32_t c) { return (c & 0xFF) / 255.0; }

// Index 0 is the regular face and 1 the bold one; a null entry means not loaded yet.
struct Fonts {
  FT_Library library = nullptr;
  FT_Face faces[2] = {nullptr, nullptr};
  cairo_font_face_t* cairo[2] = {nullptr, nullptr};
};
Fonts g_fonts;

// Opens the library and the face on first request, then answers from the cache. A failure returns
// null and leaves the cairo entry null, so the next call tries again.
cairo_font_face_t* Face(bool bold) {
  const int i = bold ? 1 : 0;
  if (g_fonts.cairo[i] != nullptr) return g_fonts.cairo[i];
  if (g_fonts.library == nullptr && FT_Init_FreeType(&g_fonts.library) != 0) return nullptr;
  const char* path =
      bold ? "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf" : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (FT_New_Face(g_fonts.library, path, 0, &g_fonts.faces[i]) != 0) return nullptr;
  g_fonts.cairo[i] = cairo_ft_font_face_create_for_ft_face(g_fonts.faces[i], 0);
  return g_fonts.cairo[i];
}

}  // namespace

// Goes from user to owner: the Cairo face wraps the FreeType face, which belongs to the library.
// Resetting the pointers to null makes a second call harmless and lets Face load again.
void ReleaseCanvasFonts() {
  for (int i = 0; i < 2; ++i) {
    if (g_fonts.cairo[i] != nullptr) cairo_font_face_destroy(g_fonts.cairo[i]);
    if (g_fonts.faces[i] != nullptr) FT_Done_Face(g_fonts.faces[i]);
    g_fonts.cairo[i] = nullptr;
    g_fonts.faces[i] = nullptr;
  }
  if (g_fonts.library != nullptr) FT_Done_FreeType(g_fonts.library);
  g_fonts.library = nullptr;
}

// The context is created from m_surface, so the header must keep m_surface declared before m_cr:
// members are initialised in declaration order.
CCanvas::CCanvas(int width, int height)
    : m_width(width),
      m_height(height),
      m_surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height)),
      m_cr(cairo_create(m_surface)) {
  cairo_set_antialias(m_cr, CAIRO_ANTIALIAS_BEST);
}

CCanvas::~CCanvas() {
  cairo_destroy(m_cr);
  cairo_surface_destroy(m_surface);
}

// The CLEAR operator makes the pixels fully transparent whatever the source is; save and restore
// keep it from affecting later drawing.
void CCanvas::Clear() const {
  cairo_save(m_cr);
  cairo_set_operator(m_cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(m_cr);
  cairo_restore(m_cr);
}

bool CCanvas::SavePng(const std::string& path) const {
  cairo_surface_flush(m_surface);
  return cairo_surface_write_to_png(m_surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void CCanvas::Colour(uint32_t rgb, double alpha) const { cairo_set_source_rgba(m_cr, R(rgb), G(rgb), B(rgb), alpha); }

void CCanvas::Gradient(double x0, double y0, double x1, double y1, uint32_t a, uint32_t b, double alphaA,
                       double alphaB) const {
  cairo_pattern_t* p = cairo_pattern_create_linear(x0, y0, x1, y1);
  cairo_pattern_add_color_stop_rgba(p, 0, R(a), G(a), B(a), alphaA);
  cairo_pattern_add_color_stop_rgba(p, 1, R(b), G(b), B(b), alphaB);
  cairo_set_source(m_cr, p);
  // The context holds its own reference to the pattern, so this drops only the local one.
  cairo_pattern_destroy(p);
}

void CCanvas::RadialGradient(double cx, double cy, double r, uint32_t inner, uint32_t outer, double alphaInner,
                             double alphaOuter) const {
  cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
  cairo_pattern_add_color_stop_rgba(p, 0, R(inner), G(inner), B(inner), alphaInner);
  cairo_pattern_add_color_stop_rgba(p, 1, R(outer), G(outer), B(outer), alphaOuter);
  cairo_set_source(m_cr, p);
  cairo_pattern_destroy(p);
}

void CCanvas::RoundedRect(double x, double y, double w, double h, double r) const {
  // The radius is capped at half the shorter side so that the corners cannot overlap: a 100 by 20
  // box asked for radius 30 gets 10, and its ends become half circles.
  r = std::min({r, w / 2, h / 2});
  // Starting a new sub-path stops Cairo from drawing a line from the previous point to the first
  // arc. The four arcs then run clockwise from the top right, and cairo_arc itself adds the
  // straight sides between them.
  cairo_new_sub_path(m_cr);
  cairo_arc(m_cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(m_cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(m_cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(m_cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(m_cr);
}

void CCanvas::Circle(double cx, double cy, double r) const {
  cairo_new_sub_path(m_cr);
  cairo_arc(m_cr, cx, cy, r, 0, 2 * kPi);
  cairo_close_path(m_cr);
}

void CCanvas::Polygon(const std::vector<double>& xy) const {
  cairo_new_sub_path(m_cr);
  // Testing i + 1 ignores an odd value left at the end; an empty vector adds no points.
  for (size_t i = 0; i + 1 < xy.size(); i += 2)
    if (i == 0)
      cairo_move_to(m_cr, xy[0], xy[1]);
    else
      cairo_line_to(m_cr, xy[i], xy[i + 1]);
  cairo_close_path(m_cr);
}

// Alternates outer and inner corners at equal angles: 5 points give 10 corners, 36 degrees apart.
// With the default angle the first tip is straight above the centre, as y grows downwards.
void CCanvas::Star(double cx, double cy, double outer, double inner, int points, double angle) const {
  std::vector<double> xy;
  for (int i = 0; i < points * 2; ++i) {
    const double r = i % 2 ? inner : outer, a = angle + i * kPi / points;
    xy.push_back(cx + r * std::cos(a));
    xy.push_back(cy + r * std::sin(a));
  }
  Polygon(xy);
}

// Two mirrored curves join the lower tip to the notch: for s = 100 the tip lies 42 below cy and
// the notch 22 above it.
void CCanvas::Heart(double cx, double cy, double s) const {
  cairo_new_sub_path(m_cr);
  cairo_move_to(m_cr, cx, cy + 0.42 * s);
  cairo_curve_to(m_cr, cx - 0.62 * s, cy - 0.02 * s, cx - 0.5 * s, cy - 0.52 * s, cx, cy - 0.22 * s);
  cairo_curve_to(m_cr, cx + 0.5 * s, cy - 0.52 * s, cx + 0.62 * s, cy - 0.02 * s, cx, cy + 0.42 * s);
  cairo_close_path(m_cr);
}

void CCanvas::FillStroke(uint32_t fill, double fillAlpha, uint32_t line, double width, double lineAlpha) const {
  Colour(fill, fillAlpha);
  if (width > 0) {
    // Filling normally discards the path, so it is preserved here for the stroke. Both branches
    // end with an empty path, ready for the next shape.
    cairo_fill_preserve(m_cr);
    Colour(line, lineAlpha);
    cairo_set_line_width(m_cr, width);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke(m_cr);
  } else {
    cairo_fill(m_cr);
  }
}

void CCanvas::Text(const std::string& utf8, double cx, double cy, double size, bool bold, uint32_t rgb, double alpha,
                   double outline, uint32_t outlineRgb) const {
  cairo_font_face_t* face = Face(bold);
  if (face == nullptr) return;
  cairo_save(m_cr);
  cairo_set_font_face(m_cr, face);
  cairo_set_font_size(m_cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(m_cr, utf8.c_str(), &e);
  // Centres the inked box rather than the pen advance: with cx 100, width 40 and bearing 2 the pen
  // starts at 78, and the ink runs from 80 to 120.
  cairo_move_to(m_cr, cx - e.width / 2 - e.x_bearing, cy - e.height / 2 - e.y_bearing);
  cairo_text_path(m_cr, utf8.c_str());
  if (outline > 0) {
    Colour(outlineRgb, alpha);
    // A stroke straddles the glyph edge and the fill is painted over its inner half, so the width
    // is doubled to leave `outline` pixels outside.
    cairo_set_line_width(m_cr, outline * 2);
    cairo_set_line_join(m_cr, CAIRO_LINE_JOIN_ROUND);
    cairo_stroke_preserve(m_cr);
  }
  Colour(rgb, alpha);
  cairo_fill(m_cr);
  cairo_restore(m_cr);
}

std::vector<uint32_t> CCanvas::Pixels() const {
  cairo_surface_flush(m_surface);
  const unsigned char* data = cairo_image_surface_get_data(m_surface);
  const int stride = cairo_image_surface_get_stride(m_surface);
  std::vector<uint32_t> out(static_cast<size_t>(m_width) * m_height);
  for (int y = 0; y < m_height; ++y) {
    // Rows are found through the stride, since Cairo may pad them beyond the picture's width.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < m_width; ++x) {
      const uint32_t p = row[x];
      const uint32_t a = p >> 24;
      uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
      // Divides the alpha back out, rounding to nearest: alpha 128 with stored red 64 gives (16320
      // + 64) / 128 = 128. Alpha 0 is skipped because it cannot be divided by, and 255 because
      // nothing would change.
      if (a != 0 && a != 255) {  // Cairo keeps colours premultiplied by alpha
        r = std::min(255u, (r * 255 + a / 2) / a);
        g = std::min(255u, (g * 255 + a / 2) / a);
        b = std::min(255u, (b * 255 + a / 2) / a);
      }
      out[static_cast<size_t>(y) * m_width + x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  return out;
}

// Needs at least width times height entries. Channels are multiplied by alpha and rounded down:
// 128 at alpha 128 is stored as 64.
void CCanvas::SetPixels(const std::vector<uint32_t>& argb) {
  cairo_surface_flush(m_surface);
  unsigned char* data = cairo_image_surface_get_data(m_surface);
  const int stride = cairo_image_surface_get_stride(m_surface);
  for (int y = 0; y < m_height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < m_width; ++x) {
      const uint32_t p = argb[static_cast<size_t>(y) * m_width + x];
      const uint32_t a = p >> 24;
      const uint32_t r = ((p >> 16) & 0xFF) * a / 255, g = ((p >> 8) & 0xFF) * a / 255, b = (p & 0xFF) * a / 255;
      row[x] = (a << 24) | (r << 16) | (g << 8) | b;
    }
  }
  // Tells Cairo that the memory was changed behind its back, so that it drops anything it had
  // cached from it.
  cairo_surface_mark_dirty(m_surface);
}

// The rectangle must lie inside the canvas, as the indices are not checked. Each call converts the
// whole picture first, so for many pieces it is cheaper to call Pixels once.
std::vector<uint32_t> CCanvas::Crop(int x0, int y0, int w, int h) const {
  const std::vector<uint32_t> all = Pixels();
  std::vector<uint32_t> out(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      out[static_cast<size_t>(y) * w + x] = all[static_cast<size_t>(y0 + y) * m_width + x0 + x];
  return out;
}

std::string ToDds(const std::vector<uint32_t>& argb, int width, int height, Store store) {
  using qimtest::DdsKind;
  const uint32_t w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
  switch (store) {
    case Store::kArgb:
      return qimtest::DdsFromPicture(DdsKind::kA8R8G8B8, w, h, argb, 4);
    case Store::kArgbFlat:
      return qimtest::DdsFromPicture(DdsKind::kA8R8G8B8, w, h, argb, 1);
    case Store::kDxt1:
      return qimtest::DdsFromPicture(DdsKind::kDxt1, w, h, argb, 4);
    case Store::kDxt5:
      return qimtest::DdsFromPicture(DdsKind::kDxt5, w, h, argb, 4);
  }
  // Reached only by a value outside the enumerators; the result is then an empty string.
  return {};
}

}  // namespace qimdata
