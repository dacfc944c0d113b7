// The camera view's display side: its life as the game's one view, the "WebCam" texture, and
// drawing the picture with its overlays.
#include <cmath>
#include <cstring>

#include "capture/capture_renderer.h"
#include "capture/webcam.h"
#include "capture/webcam_capture.h"
#include "capture/webcam_view.h"
#include "engine/render/shell_services.h"

namespace RZ {

namespace {

// The large text style: the default face at 80 pixels, black outline.
constexpr float kLargeTextPixels = 80.0f;
constexpr uint32_t kLargeTextOutline = 0xFF000000u;

constexpr int32_t kNoCameraWidth = 320;
constexpr int32_t kNoCameraHeight = 240;
// Larger than any camera size the capture negotiates; anything beyond is not a picture.
constexpr int32_t kMaxPictureSide = 4096;

// Ring sprites: 13 per side, 0.10833333 rad apart, at 0.43 screen widths from the centre.
constexpr int32_t kRingHalfCount = 6;
constexpr float kRingStep = 0.10833333f;
constexpr float kRingRadius = 0.43f;
constexpr float kSpriteHalfSize = 0.025390625f;  // of the display rectangle's width
constexpr uint32_t kSpriteColour = 0x40FF0000u;
constexpr uint32_t kSpriteLitColour = 0xFFFF0000u;

void ZeroTexture(CTextureRecord* texture, int32_t width, int32_t height) {
  ICaptureRenderer* renderer = GetCaptureRenderer();
  if (renderer == nullptr || texture == nullptr) return;
  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  if (!renderer->LockTexture(texture, bits, pitch) || bits == nullptr) return;
  if (pitch >= width * 4) {
    for (int32_t y = 0; y < height; ++y)
      std::memset(bits + static_cast<size_t>(y) * static_cast<size_t>(pitch), 0, static_cast<size_t>(width) * 4);
  }
  renderer->UnlockTexture(texture);
}

CCaptureQuad ScreenQuad(CTextureRecord* texture, uint32_t colour, float x0, float y0, float x1, float y1) {
  CCaptureQuad quad;
  quad.shadingType = kShadingSprite;
  quad.baseTexture = texture;
  quad.colour = colour;
  quad.x0 = x0;
  quad.y0 = y0;
  quad.x1 = x1;
  quad.y1 = y1;
  return quad;
}

}  // namespace

bool CWebcamView::CRecordTarget::Lock(uint8_t*& bits, int32_t& pitch) {
  ICaptureRenderer* renderer = GetCaptureRenderer();
  return renderer != nullptr && record != nullptr && renderer->LockTexture(record, bits, pitch);
}

void CWebcamView::CRecordTarget::Unlock() {
  ICaptureRenderer* renderer = GetCaptureRenderer();
  if (renderer != nullptr && record != nullptr) renderer->UnlockTexture(record);
}

CWebcamView::CDisplay::~CDisplay() {
  // Every release is safe on a view whose construction stopped early.
  IShellServices& shell = ShellServices();
  if (gameSceneReady) shell.FreeGameScene();
  gameSceneReady = false;
  if (largeTextStyle != nullptr) {
    if (ICaptureRenderer* renderer = GetCaptureRenderer()) renderer->DeleteTextStyle(largeTextStyle);
    largeTextStyle = nullptr;
  }
  for (CTextureRecord*& overlay : overlays) CaptureReleaseTexture(overlay);
  target.record = nullptr;
  CaptureReleaseTexture(webcamTexture);
  if (sharedUiLoaded) shell.FreeSharedUiResources();
  sharedUiLoaded = false;
  if (ownsCapture) FreeWebcam();
  ownsCapture = false;
}

CWebcamView::CWebcamView() : CWebcamView(nullptr, nullptr) {
  // The analysis side came up for a still 320 x 240 picture; the buffers are made again below
  // once the camera's size is known, and only when the camera can be used.
  FreeAnalysisBuffers();
  m_display.ownsCapture = true;

  ShellServices().LoadSharedUiResources();
  m_display.sharedUiLoaded = true;

  if (ICaptureRenderer* renderer = GetCaptureRenderer())
    m_display.largeTextStyle = renderer->CreateTextStyle("", kLargeTextPixels, 0, kLargeTextOutline);

  m_display.topLeft = CVector2(0.0f, 0.0f);
  m_display.bottomRight = CVector2(static_cast<float>(CaptureScreenWidth()), static_cast<float>(CaptureScreenHeight()));
  m_display.transform.SetIdentity();

  StartWebcamCapture();
  if (GetCameraError() != kCameraErrorNone) return;

  CWebcam* webcam = GetWebcam();
  if (webcam != nullptr) {
    if (webcam->capture != nullptr && webcam->capture->IsCameraTaken()) {
      SetCameraError(kCameraErrorTaken);
      return;
    }
    m_webcam = webcam;
    m_width = webcam->width;
    m_height = webcam->height;
  } else {
    m_webcam = nullptr;
    m_width = kNoCameraWidth;
    m_height = kNoCameraHeight;
  }
  const bool sized = m_width > 0 && m_height > 0 && m_width <= kMaxPictureSide && m_height <= kMaxPictureSide;

  if (sized) {
    if (ICaptureRenderer* renderer = GetCaptureRenderer()) {
      m_display.webcamTexture = renderer->CreateTexture("WebCam", kCapturePictureFormat, m_width, m_height);
      ZeroTexture(m_display.webcamTexture, m_width, m_height);
    }
  }
  m_display.target.record = m_display.webcamTexture;
  m_texture = m_display.webcamTexture != nullptr ? &m_display.target : nullptr;

  if (!sized || !AllocateBuffers()) FreeAnalysisBuffers();

  for (int32_t i = 0; i < kOverlayCount; ++i) m_display.overlays[i] = CaptureLoadTexture(kOverlayNames[i]);

  m_flags = static_cast<uint16_t>(m_flags & ~kFlagMotionValid);

  ShellServices().InitGameScene();
  m_display.gameSceneReady = true;
}

void CWebcamView::FreeAnalysisBuffers() {
  m_grid.reset();
  m_grey[0].reset();
  m_grey[1].reset();
  m_difference.reset();
  m_picture.reset();
  m_columnCounts.reset();
  m_armTracker.reset();
}

void CWebcamView::ResetDisplay() {
  m_display.topLeft = CVector2(0.0f, 0.0f);
  m_display.bottomRight = CVector2(static_cast<float>(CaptureScreenWidth()), static_cast<float>(CaptureScreenHeight()));
  ClearFlags(kFlagGuide | kFlagCircle | kFlagBorder | kFlagArmTracker | kFlagMotionValid);
}

void CWebcamView::Draw(CColor colour) {
  if (!HasBuffers()) return;
  const float W = static_cast<float>(CaptureScreenWidth());
  const float H = static_cast<float>(CaptureScreenHeight());
  if (!(W > 0.0f) || !(H > 0.0f)) return;
  const float x0 = m_display.topLeft.x, y0 = m_display.topLeft.y;
  const float x1 = m_display.bottomRight.x, y1 = m_display.bottomRight.y;

  m_display.transform.SetScale((x1 - x0) / W, (y1 - y0) / H, 1.0f);
  m_display.transform.SetTranslation(CVector3(x0, y0, 0.0f));

  // The picture, turned on both axes: stored rows run bottom-up, and the player sees a mirror.
  CCaptureQuad picture = ScreenQuad(m_display.webcamTexture, colour.value, x0, y0, x1, y1);
  picture.shadingType = kShadingPicture;
  picture.u0 = 1.0f;
  picture.v0 = 1.0f;
  picture.u1 = 0.0f;
  picture.v1 = 0.0f;
  CaptureDrawQuad(picture);

  if ((m_flags & kFlagGuide) != 0)
    CaptureDrawQuad(ScreenQuad(m_display.overlays[kOverlayGuide], 0xFF000000u, x0, y0, x1, y1));
  if ((m_flags & kFlagBorder) != 0) {
    CTextureRecord* frame =
        (m_flags & kFlagCircle) != 0 ? m_display.overlays[kOverlayCircle] : m_display.overlays[kOverlayBorder];
    CaptureDrawQuad(ScreenQuad(frame, 0xFFFFFFFFu, x0, y0, x1, y1));
  }
  if ((m_flags & kFlagCircle) != 0) DrawSpriteRing(x0, x1, W, H);
}

void CWebcamView::DrawSpriteRing(float x0, float x1, float W, float H) {
  const float s = (x1 - x0) * kSpriteHalfSize;
  const int32_t rightIndex = m_armTracker ? m_armTracker->rightIndex() : 0;
  const int32_t leftIndex = m_armTracker ? m_armTracker->leftIndex() : 0;
  CTextureRecord* sprite = m_display.overlays[kOverlaySprite];
  for (int32_t i = -kRingHalfCount; i <= kRingHalfCount; ++i) {
    const float a = static_cast<float>(i) * kRingStep;
    const float c = std::cos(a), sn = std::sin(a);
    for (int32_t side = 0; side < 2; ++side) {
      // The whole point goes through the display transform, so the ring follows the picture
      // (and its round frame) into a smaller display rectangle.
      const float r = side == 0 ? kRingRadius * W : -kRingRadius * W;
      CVector3 centre(W * 0.5f + r * c, H * 0.5f + r * sn, 0.0f);
      m_display.transform.TransformPoint(centre);
      const bool lit = i == (side == 0 ? rightIndex : leftIndex);
      const float half = lit ? 1.2f * s : s;
      CCaptureQuad quad = ScreenQuad(sprite, lit ? kSpriteLitColour : kSpriteColour, centre.x - half, centre.y - half,
                                     centre.x + half, centre.y + half);
      quad.depth = true;  // the ring's material keeps the default flags
      CaptureDrawQuad(quad);
    }
  }
}

}  // namespace RZ
