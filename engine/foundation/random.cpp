/*
 * Produces random words a block of 624 at a time and scales them to integer and float ranges. Next
 * hands out tempered state words until left_ runs out, then ReloadLocked twists the whole state in
 * place. The free functions all draw from one shared generator, so each draw shifts the sequence
 * for every other caller.
 */
#include "engine/foundation/random.h"

#include <cmath>

namespace {

constexpr int kN = CMersenneTwister::kStateWords;
constexpr int kM = 397;
constexpr uint32_t kMatrixA = 0x9908B0DFu;

inline uint32_t Twist(uint32_t upper, uint32_t lower, uint32_t ahead) {
  uint32_t y = (upper & 0x80000000u) | (lower & 0x7FFFFFFFu);
  return ahead ^ (y >> 1) ^ ((lower & 1u) ? kMatrixA : 0u);
}

inline uint32_t Temper(uint32_t y) {
  y ^= y >> 11;
  y ^= (y << 7) & 0x9D2C5680u;
  y ^= (y << 15) & 0xEFC60000u;
  y ^= y >> 18;
  return y;
}

}  // namespace

void CMersenneTwister::Seed(uint32_t seed) {
  std::lock_guard<std::mutex> lock(mutex_);
  SeedLocked(seed);
}

// The caller must hold mutex_: ReloadLocked calls this with the lock taken, and a second lock
// would deadlock.
void CMersenneTwister::SeedLocked(uint32_t seed) {
  uint32_t x = seed | 1u;
  state_[0] = x;
  for (int k = 1; k < kN; ++k) state_[k] = state_[k - 1] * 69069u;
  // Zero makes the next draw reload without reseeding.
  left_ = 0;
  next_ = 0;
}

uint32_t CMersenneTwister::ReloadLocked() {
  // Next has already decremented left_: a seeded generator arrives with -1, a never seeded one
  // with -2.
  if (left_ < -1) SeedLocked(4357u);
  for (int i = 0; i < kN - kM; ++i) state_[i] = Twist(state_[i], state_[i + 1], state_[i + kM]);
  for (int i = kN - kM; i < kN - 1; ++i) {
    state_[i] = Twist(state_[i], state_[i + 1], state_[i + kM - kN]);
  }
  state_[kN - 1] = Twist(state_[kN - 1], state_[0], state_[kM - 1]);
  // Word 0 is returned at once, which leaves 623.
  left_ = kN - 1;
  next_ = 1;
  return Temper(state_[0]);
}

uint32_t CMersenneTwister::Next() {
  std::lock_guard<std::mutex> lock(mutex_);
  --left_;
  if (left_ < 0) return ReloadLocked();
  return Temper(state_[next_++]);
}

CMersenneTwister& GlobalRandom() {
  static CMersenneTwister generator;
  return generator;
}

void SeedRandom(uint32_t seed) { GlobalRandom().Seed(seed); }

uint32_t NextRandom() { return GlobalRandom().Next(); }

uint32_t RandomInt(uint32_t a, uint32_t b) {
  if (a == b) return a;
  return a + NextRandom() % (b - a);
}

float RandomFloatFromWord(uint32_t word, float x, float y) {
  double r = static_cast<double>(x) +
             static_cast<double>(word) * (1.0 / 4294967296.0) * (static_cast<double>(y) - static_cast<double>(x));
  float f = static_cast<float>(r);
  if ((x < y && f >= y) || (x > y && f <= y)) f = std::nextafter(y, x);
  return f;
}

float RandomFloat(float x, float y) { return RandomFloatFromWord(NextRandom(), x, y); }
