/*
 * Evaluates cubic curves and turns a travelled length back into a curve parameter. The table sums
 * the chords between evaluated points, and the lookup searches that table, so its result can go
 * back into the point evaluation to move at an even pace.
 */
#include "engine/foundation/curve.h"

CVector3 BezierPoint(const RZ::CMatrix43& curve, float t) {
  if (t < 0.0f) t = 0.0f;
  if (t > 1.0f) t = 1.0f;
  float u = 1.0f - t;
  float w0 = u * u * u;
  float w1 = 3.0f * t * u * u;
  float w2 = 3.0f * t * t * u;
  float w3 = t * t * t;
  return curve.Row(0) * w0 + curve.Row(1) * w1 + curve.Row(2) * w2 + curve.Row(3) * w3;
}

std::unique_ptr<float[]> BuildArcLengthTable(const RZ::CMatrix43& curve) {
  std::unique_ptr<float[]> table(new float[kArcLengthTableSize]);
  table[0] = 0.0f;
  for (int i = 0; i < kArcLengthTableSize - 1; ++i) {
    float t = static_cast<float>(i) * 0.01f;
    CVector3 step = BezierPoint(curve, t) - BezierPoint(curve, t + 0.01f);
    table[i + 1] = table[i] + VectorLength(step);
  }
  return table;
}

float ArcLengthToParameter(const float* table, float s) {
  if (s < 0.001f) return 0.0f;
  if (s >= table[kArcLengthTableSize - 1] - 0.001f) return 1.0f;
  // The search keeps table[lo] <= s < table[hi]. Halving rounds down, so m lands on lo once the
  // two are neighbours, which ends the loop.
  int lo = 0, hi = kArcLengthTableSize - 1, m = 50;
  while (m != lo && m != hi) {
    if (s >= table[m]) {
      lo = m;
      m = (m + hi) / 2;
    } else {
      hi = m;
      m = (m + lo) / 2;
    }
  }
  float span = table[hi] - table[lo];
  float f = span > 0.0f ? (s - table[lo]) / span : 0.0f;
  // Each entry spans 0.01 of t: halfway between entries 20 and 21 gives (0.5 + 20) * 0.01 = 0.205.
  return (f + static_cast<float>(lo)) * 0.01f;
}
