/*
 * Turns the motion grid into two arm heights, and those heights into flaps, an activity value and
 * two small indices. ScanArmHeights reads the grid from both edges inwards, and Step takes its
 * heights once per displayed frame. Step carries state from call to call, so its parts run in a
 * fixed order: positions, flap test, speed, target, then the limited move towards that target.
 */
#include "capture/arm_tracker.h"

#include <cmath>

#include "capture/motion_grid.h"

namespace RZ {

namespace {

// Scans grid columns first, first+step, ... (count of them); true with the height when one has
// an active cell.
bool ScanSide(const int32_t* grid, int32_t first, int32_t step, float& height) {
  for (int32_t k = 0, col = first; k < 16; ++k, col += step) {
    int32_t rowSum = 0, cells = 0;
    for (int32_t row = 0; row < kGridRows; ++row) {
      if (grid[row * kGridColumns + col] != 0) {
        rowSum += row;
        cells += 1;
      }
    }
    // Active cells in rows 4 and 7 have the mean 5.5 and give the height 10.5. Requiring a cell
    // also keeps the division from a zero count.
    if (cells > 0) {
      // The mean row is a float: the arm heights are scaled by 0.1 later and kept as floats.
      height = 16.0f - static_cast<float>(rowSum) / static_cast<float>(cells);
      return true;
    }
  }
  return false;
}

float Clamp1(float v) { return v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v); }

void Push(int32_t history[4], int32_t value) {
  history[3] = history[2];
  history[2] = history[1];
  history[1] = history[0];
  history[0] = value;
}

}  // namespace

void ScanArmHeights(const int32_t* grid, float& leftHeight, float& rightHeight) {
  if (grid == nullptr) return;
  ScanSide(grid, 0, 1, leftHeight);
  ScanSide(grid, kGridColumns - 1, -1, rightHeight);
}

int32_t CArmFlapTracker::ModeOf(const int32_t history[4]) {
  int32_t best = history[0];
  int32_t bestCount = 0;
  for (int i = 0; i < 4; ++i) {
    int32_t count = 0;
    for (int j = 0; j < 4; ++j) count += history[j] == history[i] ? 1 : 0;
    // Only a higher count replaces the best, so a tie goes to the newer value: {2, 3, 3, 2} gives
    // 2.
    if (count > bestCount) {
      best = history[i];
      bestCount = count;
    }
  }
  return best;
}

void CArmFlapTracker::Step(float dt, float leftHeight, float rightHeight) {
  // A zero or negative step would divide by zero below and poison the activity for good.
  if (!(dt > 0.0f)) return;
  // The flag lasts for one step, so a reader has to look at it after each Step.
  m_flags &= ~kFlapDetected;
  const float prevLeft = m_left;
  const float prevRight = m_right;
  m_left = Clamp1(leftHeight * 0.1f);
  m_right = Clamp1(rightHeight * 0.1f);

  bool flap = false;
  if (m_phase == 1) {
    m_leftExtreme = m_left < m_leftExtreme ? m_left : m_leftExtreme;
    m_rightExtreme = m_right < m_rightExtreme ? m_right : m_rightExtreme;
    // Both arms must be more than 0.5 above their lowest points in the same step: from 0.1, a rise
    // to 0.7 counts.
    if (m_rightExtreme - m_right < -0.5f && m_leftExtreme - m_left < -0.5f) {
      flap = true;
      m_phase = 0;
    }
  } else {
    m_leftExtreme = m_left > m_leftExtreme ? m_left : m_leftExtreme;
    m_rightExtreme = m_right > m_rightExtreme ? m_right : m_rightExtreme;
    if (m_rightExtreme - m_right > 0.5f && m_leftExtreme - m_left > 0.5f) {
      flap = true;
      m_phase = 1;
    }
  }
  if (flap) {
    m_flags |= kFlapDetected;
    // The next half of the flap is measured from where this one ended.
    m_leftExtreme = m_left;
    m_rightExtreme = m_right;
  }

  const float dRight = std::fabs(prevRight - m_right);
  const float dLeft = std::fabs(prevLeft - m_left);
  // The slower arm decides, so waving one arm alone gives a speed of 0.
  m_speed = (dRight < dLeft ? dRight : dLeft) / dt;
  m_activityTarget = m_speed;
  m_timeSinceFlap = flap ? 0.0f : m_timeSinceFlap + dt;

  const float t = m_timeSinceFlap;
  // When the last flap is longer ago than the speed accounts for, the target fades: 0.5 at 2 s,
  // 0.25 at 2.5 s, 0 from 3 s on. The zero test guards the division.
  if (m_speed != 0.0f && 1.0f / m_speed < t) {
    if (t <= 2.0f)
      m_activityTarget = 1.0f / t;
    else if (t <= 3.0f)
      m_activityTarget = (1.0f - (t - 2.0f)) * 0.5f;
    else
      m_activityTarget = 0.0f;
  }

  // Limits the change to 6 per second, so a step of 0.1 s moves the activity by at most 0.6.
  const float maxMove = 6.0f * dt;
  if (m_activity < m_activityTarget) {
    m_activity += maxMove;
    if (m_activity > m_activityTarget) m_activity = m_activityTarget;
  } else {
    m_activity -= maxMove;
    if (m_activity < m_activityTarget) m_activity = m_activityTarget;
  }

  // The clamped positions give -6 to 6, with the right side's sign turned. The cast drops the
  // fraction: 0.3 on the left is 1.8 and becomes 1.
  Push(m_rightHistory, static_cast<int32_t>(m_right * -6.0f));
  Push(m_leftHistory, static_cast<int32_t>(m_left * 6.0f));
  m_rightIndex = ModeOf(m_rightHistory);
  m_leftIndex = ModeOf(m_leftHistory);
}

}  // namespace RZ
