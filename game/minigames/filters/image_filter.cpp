/*
 * Implements the filter classes behind one interface: Process computes a look on the CPU and
 * writes it into the shared camera-sized texture, and Draw shows that texture as a full-screen
 * quad. LockShared and UnlockShared bracket each write and also serve as the check for a missing
 * view or buffers. CreateImageFilter maps a selector index to a class and a mode, and the mode
 * then steers both writing and drawing. The pixel work itself is done by the kernel functions
 * called between lock and unlock.
 */
#include "game/minigames/filters/image_filter.h"

#include <cstring>

#include "capture/webcam_view.h"
#include "engine/render/material.h"
#include "engine/render/quad.h"
#include "engine/render/resample.h"
#include "engine/render/texture_cache.h"

namespace {

constexpr int32_t kShadingOpaque = 4;
constexpr int32_t kShadingAlpha = 6;

}  // namespace

// On true the texture stays locked and the caller must call UnlockShared; on false nothing is
// locked and the outputs are unchanged.
bool CImageFilter::LockShared(uint8_t*& bits, int32_t& pitch) {
  if (m_View == nullptr || m_Texture == nullptr || !m_View->HasBuffers()) return false;
  D3DLOCKED_RECT locked{};
  if (!RZ::LockTexture(m_Texture, &locked)) return false;
  // The writers store 4 bytes per texel, so a shorter pitch would make rows run into each other;
  // such a lock is given back here.
  if (locked.pBits == nullptr || locked.Pitch < Width() * 4) {
    if (locked.pBits != nullptr) RZ::UnlockTexture(m_Texture);
    return false;
  }
  bits = static_cast<uint8_t*>(locked.pBits);
  pitch = locked.Pitch;
  return true;
}

void CImageFilter::UnlockShared() { RZ::UnlockTexture(m_Texture); }

int32_t CImageFilter::Width() const { return m_View != nullptr ? m_View->GetWidth() : 0; }
int32_t CImageFilter::Height() const { return m_View != nullptr ? m_View->GetHeight() : 0; }

// The default corners run from (1, 1) to (0, 0), which turns the picture both ways on its way to
// the screen. A null texture draws nothing.
void CImageFilter::DrawFullScreen(RZ::CTextureRecord* texture, int32_t shadingType, float u0, float v0, float u1,
                                  float v1, bool pointFilter) {
  if (texture == nullptr) return;
  RZ::CMaterial material;
  material.m_ShadingType = static_cast<uint8_t>(shadingType);
  // Depth test and depth write are both taken out, so stacked full-screen quads cover each other
  // purely in drawing order.
  material.m_Flags = static_cast<uint8_t>(material.m_Flags & ~(RZ::kMaterialDepthTest | RZ::kMaterialZWrite));
  material.SetBaseTexture(texture);
  RZ::CQuad quad;
  quad.m_Material = &material;
  quad.m_TexCorner0 = CVector2(u0, v0);
  quad.m_TexCorner1 = CVector2(u1, v1);
  if (pointFilter) quad.m_Flags = RZ::CQuad::kPointFilter;
  quad.Draw();
}

// ---- outlines ----

CFilterDifference::CFilterDifference(RZ::CWebcamView* view, int32_t mode, RZ::CTextureRecord* texture)
    : CImageFilter(view, mode, texture) {
  m_Edges.Init(0, 0, Width(), Height(), Width(), Height());
}

// Finds edges in the camera picture, softens them in place and writes them as texels in the look
// of the mode. The edge image is finished before the lock, which keeps the texture locked only for
// the copy.
void CFilterDifference::Process(float) {
  if (m_View == nullptr || !m_View->HasBuffers()) return;
  m_Edges.m_Threshold = kOutlineEdgeThreshold;
  m_Edges.Update(m_View->GetPicture());
  BlurBytes2x2(m_Edges.m_Edges.data(), m_Edges.m_Width, m_Edges.m_Height, 2);
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (!LockShared(bits, pitch)) return;
  WriteOutlineTexels(m_Edges.m_Edges.data(), m_Edges.m_Width, m_Edges.m_Height, m_Mode, bits, pitch);
  UnlockShared();
}

void CFilterDifference::Draw() {
  // Mode 2 needs the camera picture drawn first, because its outlines are blended over it; the
  // other modes fill the screen by themselves.
  if (m_Mode == 2) {
    if (m_View != nullptr) m_View->Draw(CColor(0xFFFFFFFFu));
    DrawFullScreen(m_Texture, kShadingAlpha);
  } else {
    DrawFullScreen(m_Texture, kShadingOpaque);
  }
}

// ---- trails ----

CFilterBlured::CFilterBlured(RZ::CWebcamView* view, int32_t mode, RZ::CTextureRecord* texture)
    : CImageFilter(view, mode, texture) {
  // Only mode 3 draws a backdrop of its own, so the other modes keep an empty buffer and a null
  // background texture.
  if (m_Mode != 3) return;
  m_Background.assign(static_cast<size_t>(kBackgroundWidth) * kBackgroundHeight, 0u);
  m_BackgroundTexture = RZ::GetTexture("CFilterBlured", kFilterTextureFormat, kBackgroundWidth, kBackgroundHeight);
  // The shared texture may still hold the alpha another filter wrote, which would otherwise show
  // as trails over the backdrop.
  ClearTrailAlpha();
}

CFilterBlured::~CFilterBlured() { RZ::ReleaseTexture(m_BackgroundTexture); }

void CFilterBlured::ClearTrailAlpha() {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (!LockShared(bits, pitch)) return;
  ClearAlpha(bits, pitch, Width(), Height());
  UnlockShared();
}

void CFilterBlured::Process(float dt) {
  if (m_View == nullptr || !m_View->HasBuffers()) return;
  const int32_t w = Width(), h = Height();
  if (m_Mode == 3) {
    // The whole picture shrinks to 18 x 13 texels, and stretching those over the screen gives the
    // coarse backdrop.
    ResampleImage(m_View->GetPicture(), w, h, m_Background.data(), kBackgroundWidth, kBackgroundHeight);
    D3DLOCKED_RECT locked{};
    // A backdrop that cannot be locked keeps its old content and does not stop the trails below
    // from being written.
    if (m_BackgroundTexture != nullptr && RZ::LockTexture(m_BackgroundTexture, &locked) && locked.pBits != nullptr) {
      if (locked.Pitch >= kBackgroundWidth * 4) {
        CopyPictureToTexels(m_Background.data(), kBackgroundWidth, kBackgroundHeight,
                            static_cast<uint8_t*>(locked.pBits), locked.Pitch);
      }
      RZ::UnlockTexture(m_BackgroundTexture);
    }
  }
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (!LockShared(bits, pitch)) return;
  // Without a new camera frame the kernel gets null instead of the old image, so the same motion
  // is not entered twice, while the decay still follows dt.
  const uint8_t* difference = m_View->IsMotionValid() ? m_View->GetDifference() : nullptr;
  // The flag is true for modes 0 and 1, the two negative looks.
  WriteTrailTexels(m_View->GetPicture(), difference, w, h, m_Mode <= 1, TrailDecay(dt), bits, pitch);
  // Two passes over the alpha in place soften the trail edges more than one would; the colour is
  // left to the writer above.
  AverageAlpha2x2(bits, pitch, w, h);
  AverageAlpha2x2(bits, pitch, w, h);
  UnlockShared();
}

void CFilterBlured::Draw() {
  if (m_Mode == 3) {
    DrawFullScreen(m_BackgroundTexture, kShadingOpaque);
    DrawFullScreen(m_Texture, kShadingAlpha);
  } else {
    // Mode 0 shows the full picture, so it is drawn opaque; the others blend by the trail alpha.
    DrawFullScreen(m_Texture, m_Mode == 0 ? kShadingOpaque : kShadingAlpha);
  }
}

// ---- mosaic ----

int32_t CFilterCrystal::CellsForMode(int32_t mode) {
  switch (mode) {
    case 0:
      return 45;
    case 1:
      return 80;
    default:
      return 65;
  }
}

CFilterCrystal::CFilterCrystal(RZ::CWebcamView* view, int32_t mode, RZ::CTextureRecord* texture)
    : CImageFilter(view, mode, texture) {
  BuildMap();
}

// Assigns each pixel to a mosaic cell once, at construction, so Process only has to look up
// colours. The map fits one picture size and one mode.
void CFilterCrystal::BuildMap() {
  const int32_t w = Width(), h = Height();
  m_Map.assign(static_cast<size_t>(w > 0 ? w : 0) * static_cast<size_t>(h > 0 ? h : 0), 0);
  // Without a picture size the map stays empty, and Process then writes nothing.
  if (m_Map.empty()) return;
  const int32_t n = CellsForMode(m_Mode);
  const std::vector<CVector2> seeds = DrawCrystalSeeds(n);
  BuildCrystalMap(w, h, n, seeds.data(), m_Mode == 2, m_Map.data());
}

void CFilterCrystal::Process(float) {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  // The map is tested before the lock, so this return never leaves the texture locked. A
  // successful lock also proves that m_View is not null.
  if (m_Map.empty() || !LockShared(bits, pitch)) return;
  WriteCrystalTexels(m_View->GetPicture(), m_Map.data(), Width(), Height(), bits, pitch);
  UnlockShared();
}

void CFilterCrystal::Draw() { DrawFullScreen(m_Texture, kShadingOpaque); }

// ---- motion views ----

void CFilterMotionView::Process(float) {
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  // Stands in for a null check on the view, which the calls below use directly.
  if (!LockShared(bits, pitch)) return;
  if (m_Mode == 0) {
    WriteGridTexels(m_View->GetGrid(), Width(), Height(), bits, pitch);
  } else {
    WriteGreyDifferenceTexels(m_View->GetCurrentGrey(), m_View->GetPreviousGrey(), Width(), Height(), bits, pitch);
  }
  UnlockShared();
}

void CFilterMotionView::Draw() {
  if (m_Mode == 0) {
    // Exactly the texels written, not mirrored: the grid is already in screen order.
    const float w = static_cast<float>(Width() > 0 ? Width() : 1);
    const float h = static_cast<float>(Height() > 0 ? Height() : 1);
    // Only the 42 x 32 corner holds the grid: on a 640 x 480 texture u runs to 0.0656 and v to
    // 0.0667. Point filtering keeps the blocks hard-edged when stretched.
    DrawFullScreen(m_Texture, kShadingAlpha, 0.0f, 0.0f, 42.0f / w, 32.0f / h, true);
  } else {
    DrawFullScreen(m_Texture, kShadingAlpha);
  }
}

// ---- colour effects ----

void CFilterColor::Process(float) {
  if (m_View == nullptr || !m_View->HasBuffers()) return;
  const int32_t w = Width(), h = Height();
  const uint32_t* source = m_View->GetPicture();
  if (m_Mode == 0) {
    // The sketch changes its pixels in place, so it gets a copy; source then points at that copy
    // for the common write below.
    m_Copy.assign(source, source + static_cast<size_t>(w) * static_cast<size_t>(h));
    SketchPicture(m_Copy.data(), w, h, m_Scratch);
    source = m_Copy.data();
  }
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (!LockShared(bits, pitch)) return;
  if (m_Mode == 1) {
    WriteContrastTexels(source, w, h, bits, pitch);
  } else {
    CopyPictureToTexels(source, w, h, bits, pitch);
  }
  UnlockShared();
}

void CFilterColor::Draw() { DrawFullScreen(m_Texture, kShadingOpaque); }

// The selector order is not the mode order: index 0 is the outline filter in mode 1, index 1 the
// same class in mode 0. The cases 0 to 13 must stay in step with kFilterCount, which sets up the
// selector.
std::unique_ptr<CImageFilter> CreateImageFilter(int32_t index, RZ::CWebcamView* view, RZ::CTextureRecord* texture) {
  switch (index) {
    case 0:
      return std::make_unique<CFilterDifference>(view, 1, texture);
    case 1:
      return std::make_unique<CFilterDifference>(view, 0, texture);
    case 2:
      return std::make_unique<CFilterDifference>(view, 2, texture);
    case 3:
      return std::make_unique<CFilterBlured>(view, 2, texture);
    case 4:
      return std::make_unique<CFilterBlured>(view, 0, texture);
    case 5:
      return std::make_unique<CFilterBlured>(view, 1, texture);
    case 6:
      return std::make_unique<CFilterCrystal>(view, 0, texture);
    case 7:
      return std::make_unique<CFilterCrystal>(view, 1, texture);
    case 8:
      return std::make_unique<CFilterCrystal>(view, 2, texture);
    case 9:
      return std::make_unique<CFilterMotionView>(view, 0, texture);
    case 10:
      return std::make_unique<CFilterMotionView>(view, 1, texture);
    case 11:
      return std::make_unique<CFilterBlured>(view, 3, texture);
    case 12:
      return std::make_unique<CFilterColor>(view, 1, texture);
    case 13:
      return std::make_unique<CFilterColor>(view, 0, texture);
    default:
      return nullptr;
  }
}
