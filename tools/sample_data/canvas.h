// A Cairo picture with the house colours and a few drawing helpers, and its conversion to the
// DDS files the game reads.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/fixtures/dds_writer.h"

namespace qimdata {

// The house colours (0xRRGGBB).
namespace colour {
inline constexpr uint32_t kNavy = 0x14213D;
inline constexpr uint32_t kNavyMid = 0x1F3A68;
inline constexpr uint32_t kNavyLight = 0x34558B;
inline constexpr uint32_t kTeal = 0x2EC4B6;
inline constexpr uint32_t kYellow = 0xFFD166;
inline constexpr uint32_t kCoral = 0xEF476F;
inline constexpr uint32_t kGreen = 0x06D6A0;
inline constexpr uint32_t kCream = 0xF4F1E8;
inline constexpr uint32_t kOrange = 0xF78C3B;
inline constexpr uint32_t kPurple = 0x8E6CCF;
}  // namespace colour

class CCanvas {
 public:
  CCanvas(int width, int height);
  ~CCanvas();
  CCanvas(const CCanvas&) = delete;
  CCanvas& operator=(const CCanvas&) = delete;

  cairo_t* cr() const { return m_cr; }
  cairo_surface_t* surface() const { return m_surface; }
  int width() const { return m_width; }
  int height() const { return m_height; }

  void Colour(uint32_t rgb, double alpha = 1.0) const;
  // A vertical (or, with `horizontal`, horizontal) two-colour gradient as the source.
  void Gradient(double x0, double y0, double x1, double y1, uint32_t a, uint32_t b, double alphaA = 1.0,
                double alphaB = 1.0) const;
  void RadialGradient(double cx, double cy, double r, uint32_t inner, uint32_t outer, double alphaInner = 1.0,
                      double alphaOuter = 1.0) const;
  void RoundedRect(double x, double y, double w, double h, double r) const;
  void Circle(double cx, double cy, double r) const;
  // A closed polygon through the points (x0, y0, x1, y1, ...).
  void Polygon(const std::vector<double>& xy) const;
  void Star(double cx, double cy, double outer, double inner, int points, double angle = -1.5707963) const;
  void Heart(double cx, double cy, double size) const;
  // Fill the current path, then stroke it with an outline of `width` (nothing when 0).
  void FillStroke(uint32_t fill, double fillAlpha, uint32_t line, double width, double lineAlpha = 1.0) const;
  // Text in DejaVu Sans (bold when asked), centred on (cx, cy), at `size` pixels.
  void Text(const std::string& utf8, double cx, double cy, double size, bool bold, uint32_t rgb, double alpha = 1.0,
            double outline = 0.0, uint32_t outlineRgb = 0) const;
  void Clear() const;
  // Writes the picture as a PNG (for looking at it).
  bool SavePng(const std::string& path) const;

  // The pixels as 0xAARRGGBB, not premultiplied, row by row.
  std::vector<uint32_t> Pixels() const;
  // Replaces the pixels (0xAARRGGBB, not premultiplied).
  void SetPixels(const std::vector<uint32_t>& argb);
  // A rectangle of another picture as a new picture.
  std::vector<uint32_t> Crop(int x, int y, int w, int h) const;

 private:
  int m_width;
  int m_height;
  cairo_surface_t* m_surface;
  cairo_t* m_cr;
};

// How a picture is stored.
enum class Store {
  kArgb,      // A8R8G8B8 with mip levels: small pictures with alpha
  kArgbFlat,  // A8R8G8B8, one level (the pointer: drawn at its own size, point-filtered)
  kDxt1,      // DXT1 with mip levels: large opaque pictures
  kDxt5,      // DXT5 with mip levels: large pictures with alpha
};

std::string ToDds(const std::vector<uint32_t>& argb, int width, int height, Store store);

// Releases the cached FreeType faces (at the end of the run).
void ReleaseCanvasFonts();

}  // namespace qimdata
