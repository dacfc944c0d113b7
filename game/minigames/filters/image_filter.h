#pragma once
// The picture filters of the Filters game: each turns the live camera picture into one look and
// writes it, once per frame, into the one shared camera-sized texture, then draws it full-screen.
//
// A filter reads the difference image only on updates that brought a new camera frame, so the
// trails do not depend on the display rate.

#include <cstdint>
#include <memory>
#include <vector>

#include "game/minigames/filters/picture_kernels.h"

namespace RZ {
class CWebcamView;
class CTextureRecord;
}  // namespace RZ

// Name and format of the shared texture every filter writes.
inline constexpr const char* kFilterTextureName = "CFilterGame";
inline constexpr int32_t kFilterTextureFormat = 21;  // A8R8G8B8
inline constexpr int32_t kFilterCount = 14;

class CImageFilter {
 public:
  // The view and the shared texture are not owned; either may be null (nothing is written or
  // drawn then).
  CImageFilter(RZ::CWebcamView* view, int32_t mode, RZ::CTextureRecord* texture)
      : m_View(view), m_Mode(mode), m_Texture(texture) {}
  virtual ~CImageFilter() = default;
  CImageFilter(const CImageFilter&) = delete;
  CImageFilter& operator=(const CImageFilter&) = delete;

  // Writes the shared texture from the current camera picture. A texture that cannot be locked
  // skips this frame's writing.
  virtual void Process(float dt) = 0;
  // Draws it full-screen, inside the frame the game opened.
  virtual void Draw() = 0;

  int32_t GetMode() const { return m_Mode; }

 protected:
  // Locks the shared texture; false (and nothing to write) when there is no view, texture or lock.
  bool LockShared(uint8_t*& bits, int32_t& pitch);
  void UnlockShared();
  // One full-screen quad with the texture, depth off, in the given shading type; the texture
  // rectangle runs from (u0, v0) at the top-left to (u1, v1) at the bottom-right.
  static void DrawFullScreen(RZ::CTextureRecord* texture, int32_t shadingType, float u0 = 1.0f, float v0 = 1.0f,
                             float u1 = 0.0f, float v1 = 0.0f, bool pointFilter = false);
  int32_t Width() const;
  int32_t Height() const;

  RZ::CWebcamView* m_View;
  int32_t m_Mode;
  RZ::CTextureRecord* m_Texture;
};

// Outlines: mode 0 dark on white, 1 white on black, 2 black over the camera picture.
class CFilterDifference : public CImageFilter {
 public:
  CFilterDifference(RZ::CWebcamView* view, int32_t mode, RZ::CTextureRecord* texture);
  void Process(float dt) override;
  void Draw() override;

 private:
  CEdgeImage m_Edges;
};

// Trails of what moves: mode 0 the negative picture, 1 negative trails on black, 2 true-colour
// trails on black, 3 true-colour trails over a coarse 18 x 13 copy of the picture.
class CFilterBlured : public CImageFilter {
 public:
  static constexpr int32_t kBackgroundWidth = 18;
  static constexpr int32_t kBackgroundHeight = 13;
  CFilterBlured(RZ::CWebcamView* view, int32_t mode, RZ::CTextureRecord* texture);
  ~CFilterBlured() override;
  void Process(float dt) override;
  void Draw() override;
  // Alpha of every texel of the shared texture := 0 (empty trails).
  void ClearTrailAlpha();

 private:
  std::vector<uint32_t> m_Background;
  RZ::CTextureRecord* m_BackgroundTexture = nullptr;
};

// Mosaic of 45 x 45 (mode 0), 80 x 80 (1) or 65 x 65 cells with black borders (2).
class CFilterCrystal : public CImageFilter {
 public:
  CFilterCrystal(RZ::CWebcamView* view, int32_t mode, RZ::CTextureRecord* texture);
  void Process(float dt) override;
  void Draw() override;
  static int32_t CellsForMode(int32_t mode);
  const std::vector<int32_t>& GetMap() const { return m_Map; }

 private:
  void BuildMap();
  std::vector<int32_t> m_Map;
};

// Mode 0 the 42 x 32 motion grid as blocks, mode 1 the frame-to-frame grey difference.
class CFilterMotionView : public CImageFilter {
 public:
  using CImageFilter::CImageFilter;
  void Process(float dt) override;
  void Draw() override;
};

// Mode 1 hard contrast, mode 0 a pencil sketch.
class CFilterColor : public CImageFilter {
 public:
  using CImageFilter::CImageFilter;
  void Process(float dt) override;
  void Draw() override;

 private:
  // The sketch works on a copy: the view's own picture stays as the camera gave it.
  std::vector<uint32_t> m_Copy;
  CSketchScratch m_Scratch;
};

// The filter of a selector index (0..13), with its class and mode; null for another index.
std::unique_ptr<CImageFilter> CreateImageFilter(int32_t index, RZ::CWebcamView* view, RZ::CTextureRecord* texture);
