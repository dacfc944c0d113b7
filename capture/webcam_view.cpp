#include "capture/webcam_view.h"

#include <cstring>
#include <new>

#include "capture/webcam.h"

namespace RZ {

namespace {
CWebcamView* g_view = nullptr;
CMotionProcessState g_processState;

template <typename T>
std::unique_ptr<T[]> ZeroedArray(size_t count) {
  return std::unique_ptr<T[]>(new (std::nothrow) T[count]());
}
}  // namespace

CMotionProcessState& MotionProcessState() { return g_processState; }
void ResetMotionProcessState() { g_processState = CMotionProcessState(); }
CWebcamView* GetWebcamView() { return g_view; }

CWebcamView::CWebcamView(CWebcam* webcam, CWebcamTextureTarget* texture) : m_webcam(webcam), m_texture(texture) {
  g_view = this;
  if (webcam != nullptr) {
    m_width = webcam->width;
    m_height = webcam->height;
  }
  if (!AllocateBuffers()) {
    m_grid.reset();
    m_grey[0].reset();
    m_grey[1].reset();
    m_difference.reset();
    m_picture.reset();
  }
  m_flags = static_cast<uint16_t>(m_flags & ~kFlagMotionValid);
}

CWebcamView::~CWebcamView() {
  if (g_view == this) g_view = nullptr;
}

bool CWebcamView::AllocateBuffers() {
  if (!m_layout.Build(m_width, m_height)) return false;
  const size_t pixels = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
  m_grid = ZeroedArray<int32_t>(kGridCells);
  m_grey[0] = ZeroedArray<int32_t>(pixels);
  m_grey[1] = ZeroedArray<int32_t>(pixels);
  m_difference = ZeroedArray<uint8_t>(pixels);
  m_picture = ZeroedArray<uint32_t>(pixels);
  m_columnCounts = ZeroedArray<uint16_t>(static_cast<size_t>(m_width));
  m_armTracker.reset(new (std::nothrow) CArmFlapTracker());
  m_currentGrey = 1;
  m_previousGrey = 0;
  return m_grid && m_grey[0] && m_grey[1] && m_difference && m_picture && m_columnCounts && m_armTracker;
}

void CWebcamView::Update(float dt) {
  m_ringAngle.Add(dt * kTwoPi);
  if (!HasBuffers()) {
    m_flags = static_cast<uint16_t>(m_flags & ~kFlagMotionValid);
    return;
  }
  if (GrabFrame()) {
    m_flags |= kFlagMotionValid;
    DetectMotion();
    const int32_t swap = m_currentGrey;
    m_currentGrey = m_previousGrey;
    m_previousGrey = swap;
    if ((m_flags & kFlagArmTracker) != 0) {
      ScanArms();
      m_armTracker->Step(dt, m_leftArmHeight, m_rightArmHeight);
    }
  } else {
    m_flags = static_cast<uint16_t>(m_flags & ~kFlagMotionValid);
  }
}

bool CWebcamView::GrabFrame() {
  if (m_webcam == nullptr || !HasBuffers()) return false;
  int32_t sequence = -1;
  CFrameAccess frame = m_webcam->GetNewestFrame(sequence);
  CMotionProcessState& state = MotionProcessState();
  if (!frame || sequence == state.lastSequence) return false;
  // A frame of another size than the view's buffers (a format change in the producer) is not
  // taken: reading it would run past one buffer or the other.
  if (frame.width() != m_width || frame.height() != m_height) return false;
  state.lastSequence = sequence;

  uint8_t* bits = nullptr;
  int32_t pitch = 0;
  const bool locked = m_texture != nullptr && m_texture->Lock(bits, pitch);
  // A lock that hands out no memory, or rows narrower than the picture's, cannot take the
  // frame: writing it would run past the texture. The lock is given back all the same.
  const bool usable = locked && bits != nullptr && static_cast<int64_t>(pitch) >= int64_t{m_width} * 4;
  int32_t* grey = m_grey[m_currentGrey].get();
  if (usable) {
    ConvertCameraFrame(frame.pixels(), m_width, m_height, m_picture.get(), bits, pitch, grey);
    m_texture->Unlock();
  } else {
    if (locked) m_texture->Unlock();
    // Without a lock the picture keeps the previous frame; the grey image is still new.
    ConvertCameraFrame(frame.pixels(), m_width, m_height, nullptr, nullptr, 0, grey);
  }
  return true;
}

void CWebcamView::DetectMotion() {
  if (!HasBuffers()) return;
  const int32_t* cur = m_grey[m_currentGrey].get();
  const int32_t* prev = m_grey[m_previousGrey].get();
  CMotionProcessState& state = MotionProcessState();
  if (state.firstFrame) {
    // The first frame of the process has nothing to compare with.
    prev = cur;
    state.firstFrame = false;
  }
  BuildMotionGrid(m_layout, cur, prev, m_difference.get(), m_picture.get(), m_grid.get(), m_columnCounts.get());
  SuppressGlobalMotion();
}

void CWebcamView::SuppressGlobalMotion() {
  if (!HasBuffers()) return;
  int32_t active = 0;
  for (int32_t i = 0; i < kGridCells; ++i) active += m_grid[i] != 0 ? 1 : 0;
  CMotionProcessState& state = MotionProcessState();
  state.analysedFrames += 1;
  if (state.analysedFrames > 10) m_wholeMotion = static_cast<float>(active) * 0.00074404763f;
  if (m_wholeMotion > 0.4f) {
    std::memset(m_grid.get(), 0, sizeof(int32_t) * kGridCells);
    std::memset(m_difference.get(), 0, static_cast<size_t>(m_width) * static_cast<size_t>(m_height));
  }
}

void CWebcamView::ScanArms() {
  if (!HasBuffers()) return;
  ScanArmHeights(m_grid.get(), m_leftArmHeight, m_rightArmHeight);
}

}  // namespace RZ
