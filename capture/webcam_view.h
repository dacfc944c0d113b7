// The camera view: takes the newest camera frame once per update, keeps the colour picture and
// the grey images, and rebuilds the 42 x 32 motion grid that every game plays through.
//
// The class has two sides: the analysis (frames, grid, whole-picture rule, queries, arm scan;
// webcam_view.cpp, motion_queries.cpp) and the display (the "WebCam" texture, overlays, drawing;
// webcam_view_display.cpp), each with its own block of members below.
#pragma once

#include <cstdint>
#include <memory>

#include "capture/arm_tracker.h"
#include "capture/motion_grid.h"
#include "capture/motion_mask.h"
#include "engine/foundation/angle.h"
#include "engine/foundation/color.h"
#include "engine/foundation/matrix.h"
#include "engine/foundation/vector.h"

namespace RZ {

class CWebcam;
class CTextureRecord;
class CTextStyle;

// Where GrabFrame writes the colour picture for display: a lockable 32-bit texture of the
// picture's size. Lock hands out the first row and the row pitch in bytes; the texture cache
// implements it, tests use a plain buffer.
class CWebcamTextureTarget {
 public:
  virtual ~CWebcamTextureTarget() = default;
  virtual bool Lock(uint8_t*& bits, int32_t& pitch) = 0;  // false: no lock, nothing written
  virtual void Unlock() = 0;
};

// Frame bookkeeping that belongs to the process rather than to one view: the sequence of the
// last frame taken, whether the first frame is still to come, and how many frames were analysed.
struct CMotionProcessState {
  int32_t lastSequence = -2;
  bool firstFrame = true;
  int32_t analysedFrames = 0;
};
CMotionProcessState& MotionProcessState();
void ResetMotionProcessState();  // tests: start as a fresh process

class CWebcamView;
// The one camera view, set by its constructor (null when there is none).
CWebcamView* GetWebcamView();

class CWebcamView {
 public:
  enum Flags : uint16_t {
    kFlagGuide = 0x1,
    kFlagCircle = 0x2,
    kFlagBorder = 0x40,
    kFlagArmTracker = 0x80,
    kFlagMotionValid = 0x100,
  };

  // Builds the analysis side for the capture handle (null: no camera, a 320 x 240 picture that
  // never changes) and the texture the picture is shown with (null: no texture to lock). All
  // buffers start zeroed.
  CWebcamView(CWebcam* webcam, CWebcamTextureTarget* texture);
  ~CWebcamView();
  CWebcamView(const CWebcamView&) = delete;
  CWebcamView& operator=(const CWebcamView&) = delete;

  // Once per frame of every screen that shows the camera, before the grid is read.
  void Update(float dt);
  // True when a new frame was taken into the picture and the current grey image.
  bool GrabFrame();
  // Difference image, picture alpha and grid from the current and previous grey images.
  void DetectMotion();
  // Clears the grid and the difference image when more than 40% of the cells move (from the
  // eleventh analysed frame on).
  void SuppressGlobalMotion();
  // Arm heights from the grid, for the arm tracker.
  void ScanArms();

  // Motion queries; all give 0 while the motion-valid flag is clear.
  // Share of the whole grid that is active under a 42 x 32 mask shifted by (columnShift, rowShift).
  float GetGridMaskMotion(const uint8_t* mask, int32_t columnShift, int32_t rowShift) const;
  // Share of the placed mask's visible rectangle that is set in the mask and active.
  float GetMaskMotion(const CMotionMask* mask, int32_t column, int32_t row) const;
  // Share of active cells in a rectangle of cells, corners inclusive.
  float GetRectMotion(int32_t column0, int32_t row0, int32_t column1, int32_t row1) const;
  // Per label of a 42 x 32 label map, the share of its cells that are active. Labels at or
  // above `count` are ignored; count is at most 256.
  void GetLabelMotion(const uint8_t* labelMap, float* values, int32_t count);
  // Unit vector, in grid units (x to the right, y down), from the last moving mask cell (scan
  // order) towards the mask's centre.
  CVector2 GetPushDirection(const CMotionMask* mask, int32_t column, int32_t row) const;

  const int32_t* GetGrid() const { return m_grid.get(); }
  int32_t GridAt(int32_t column, int32_t row) const { return m_grid[row * kGridColumns + column]; }
  bool IsMotionValid() const { return (m_flags & kFlagMotionValid) != 0; }
  const uint8_t* GetDifference() const { return m_difference.get(); }
  const uint32_t* GetPicture() const { return m_picture.get(); }
  const int32_t* GetCurrentGrey() const { return m_grey[m_currentGrey].get(); }
  const int32_t* GetPreviousGrey() const { return m_grey[m_previousGrey].get(); }
  int32_t GetWidth() const { return m_width; }
  int32_t GetHeight() const { return m_height; }
  uint16_t GetFlags() const { return m_flags; }
  void SetFlags(uint16_t flags) { m_flags |= flags; }
  void ClearFlags(uint16_t flags) { m_flags = static_cast<uint16_t>(m_flags & ~flags); }
  float GetWholeMotionFraction() const { return m_wholeMotion; }
  float GetLeftArmHeight() const { return m_leftArmHeight; }
  float GetRightArmHeight() const { return m_rightArmHeight; }
  const CArmFlapTracker* GetArmTracker() const { return m_armTracker.get(); }
  CArmFlapTracker* GetArmTracker() { return m_armTracker.get(); }
  // Turns at 2 pi per second, kept within [-pi, pi].
  float GetRingAngle() const { return m_ringAngle.Value(); }
  bool HasBuffers() const { return m_grid != nullptr; }

 private:
  bool AllocateBuffers();

  float m_leftArmHeight = 0.0f;
  float m_rightArmHeight = 0.0f;
  std::unique_ptr<int32_t[]> m_grid;
  std::unique_ptr<int32_t[]> m_grey[2];
  std::unique_ptr<uint8_t[]> m_difference;
  std::unique_ptr<uint32_t[]> m_picture;
  int32_t m_currentGrey = 1;
  int32_t m_previousGrey = 0;
  int32_t m_width = 320;
  int32_t m_height = 240;
  float m_labelScratch[256] = {};
  uint16_t m_flags = 0;
  std::unique_ptr<CArmFlapTracker> m_armTracker;
  float m_wholeMotion = 0.0f;
  CAngle m_ringAngle;

  CWebcam* m_webcam = nullptr;
  CWebcamTextureTarget* m_texture = nullptr;
  CMotionGridLayout m_layout;
  std::unique_ptr<uint16_t[]> m_columnCounts;

  // ---- display side ----
 public:
  // The game's one view: loads the shell's shared pictures, starts the capture, and, unless a
  // camera error is pending afterwards, makes the "WebCam" texture, the buffers, the arm
  // tracker and the overlay pictures, then the shell's game scene. A view stopped by a camera
  // error has no buffers: Update and Draw do nothing. Its destructor frees the capture handle.
  CWebcamView();

  // Display rectangle := the whole screen; guide, round frame, border, arm tracker and
  // motion-valid flags cleared.
  void ResetDisplay();
  // The "WebCam" texture (null when the view has none).
  CTextureRecord* GetTexture() const { return m_display.webcamTexture; }
  // Draws the picture, mirrored, into the display rectangle, with the overlays the flags ask for.
  void Draw(CColor colour);
  // The large text style of the keys, countdowns and messages (null without a font system).
  CTextStyle* GetLargeTextStyle() const { return m_display.largeTextStyle; }
  // Maps full-screen coordinates into the display rectangle (set by Draw).
  const CMatrix43& GetDisplayTransform() const { return m_display.transform; }
  void SetDisplayRect(const CVector2& topLeft, const CVector2& bottomRight) {
    m_display.topLeft = topLeft;
    m_display.bottomRight = bottomRight;
  }
  const CVector2& GetDisplayTopLeft() const { return m_display.topLeft; }
  const CVector2& GetDisplayBottomRight() const { return m_display.bottomRight; }

  enum Overlay { kOverlayGuide, kOverlayBorder, kOverlayCircle, kOverlaySprite, kOverlayCount };
  static constexpr const char* kOverlayNames[kOverlayCount] = {"man_no_arms.dds", "border.dds", "border_circle.dds",
                                                               "lutin.dds"};
  CTextureRecord* GetOverlay(Overlay overlay) const { return m_display.overlays[overlay]; }

 private:
  // The "WebCam" texture as GrabFrame writes it.
  class CRecordTarget : public CWebcamTextureTarget {
   public:
    bool Lock(uint8_t*& bits, int32_t& pitch) override;
    void Unlock() override;
    CTextureRecord* record = nullptr;
  };
  // What the display side holds; released in the view's order by its destructor.
  struct CDisplay {
    CDisplay() = default;
    ~CDisplay();
    CDisplay(const CDisplay&) = delete;
    CDisplay& operator=(const CDisplay&) = delete;
    CTextStyle* largeTextStyle = nullptr;
    CTextureRecord* webcamTexture = nullptr;
    CTextureRecord* overlays[kOverlayCount] = {};
    CRecordTarget target;
    CMatrix43 transform;
    CVector2 topLeft;
    CVector2 bottomRight;
    bool sharedUiLoaded = false;
    bool gameSceneReady = false;
    bool ownsCapture = false;
  };
  void FreeAnalysisBuffers();
  void DrawSpriteRing(float x0, float x1, float W, float H);

  CDisplay m_display;
};

}  // namespace RZ
