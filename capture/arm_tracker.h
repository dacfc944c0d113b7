// The arm tracker: turns the flapping of both arms into an activity value and two ring indices.
#pragma once

#include <cstdint>

namespace RZ {

// Arm heights from the grid: for each side, 16 - the mean row of the active cells in the
// outermost grid column (0..15 from the left, 41..26 from the right) that has any. A side with
// no active cell in its range keeps its previous height.
void ScanArmHeights(const int32_t* grid, float& leftHeight, float& rightHeight);

class CArmFlapTracker {
 public:
  enum : uint32_t { kFlapDetected = 0x1 };

  // One step with the display dt (seconds) and the two arm heights. A step with dt <= 0 (or not
  // a number) is skipped and leaves the state as it was.
  void Step(float dt, float leftHeight, float rightHeight);

  uint32_t flags() const { return m_flags; }
  float left() const { return m_left; }
  float right() const { return m_right; }
  int32_t phase() const { return m_phase; }
  float leftExtreme() const { return m_leftExtreme; }
  float rightExtreme() const { return m_rightExtreme; }
  float speed() const { return m_speed; }
  float timeSinceFlap() const { return m_timeSinceFlap; }
  float activity() const { return m_activity; }
  float activityTarget() const { return m_activityTarget; }
  int32_t leftIndex() const { return m_leftIndex; }
  int32_t rightIndex() const { return m_rightIndex; }
  const int32_t* leftHistory() const { return m_leftHistory; }
  const int32_t* rightHistory() const { return m_rightHistory; }

  // Puts a state in place (tests and replays).
  void SetState(int32_t phase, float leftExtreme, float rightExtreme, float timeSinceFlap, float activity) {
    m_phase = phase;
    m_leftExtreme = leftExtreme;
    m_rightExtreme = rightExtreme;
    m_timeSinceFlap = timeSinceFlap;
    m_activity = activity;
  }
  void SetPositions(float left, float right) {
    m_left = left;
    m_right = right;
  }
  void SetHistories(const int32_t left[4], const int32_t right[4]) {
    for (int i = 0; i < 4; ++i) {
      m_leftHistory[i] = left[i];
      m_rightHistory[i] = right[i];
    }
  }

  // The most frequent of four values (newest first); on a tie the one seen first.
  static int32_t ModeOf(const int32_t history[4]);

 private:
  uint32_t m_flags = 0;
  float m_left = 0.0f;
  float m_right = 0.0f;
  int32_t m_phase = 1;  // 1: waiting for both arms to rise; 0: waiting for both to fall
  float m_leftExtreme = 0.0f;
  float m_rightExtreme = 0.0f;
  float m_speed = 0.0f;
  float m_timeSinceFlap = 0.0f;
  float m_activity = 0.0f;
  float m_activityTarget = 0.0f;
  int32_t m_leftHistory[4] = {0, 0, 0, 0};
  int32_t m_rightHistory[4] = {0, 0, 0, 0};
  int32_t m_leftIndex = 0;
  int32_t m_rightIndex = 0;
};

}  // namespace RZ
