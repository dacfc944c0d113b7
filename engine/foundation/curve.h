// Cubic Bezier curves and their arc-length tables, on which camera paths run.
//
// A curve's four control points P0..P3 are kept in one RZ::CMatrix43: P0 in row X, P1 in row Y,
// P2 in row Z and P3 in row T.
#pragma once

#include <memory>

#include "engine/foundation/matrix.h"

constexpr int kArcLengthTableSize = 101;

// (1-t)^3 P0 + 3t(1-t)^2 P1 + 3t^2(1-t) P2 + t^3 P3, with t clamped to [0, 1].
CVector3 BezierPoint(const RZ::CMatrix43& curve, float t);

// 101 cumulative lengths: entry 0 is 0, entry i + 1 adds the chord from t = i/100 to
// t = (i + 1)/100; entry 100 is the length of the whole curve.
std::unique_ptr<float[]> BuildArcLengthTable(const RZ::CMatrix43& curve);

// The parameter t at which the curve has run the length s: 0 for s below 0.001, 1 from 0.001
// before the end on, linear between table entries otherwise. table holds 101 entries.
float ArcLengthToParameter(const float* table, float s);
