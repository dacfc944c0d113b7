// Random numbers: the small generator a game object keeps for itself, and the process-wide
// MT19937 Mersenne Twister behind RandomInt and RandomFloat.
#pragma once

#include <cstdint>
#include <mutex>

// Linear congruential generator: seed = seed * 1664525 + 1013904223.
class CRandom {
 public:
  CRandom() = default;
  explicit CRandom(uint32_t seed) : seed(seed) {}

  // Advances the seed; a float in [0, 1] from bits 6 to 28 of the new seed (the top value gives
  // exactly 1).
  float Next() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>((seed >> 6) & 0x7FFFFFu) * 1.1920930e-07f;
  }
  // a + Next() * (b - a).
  float Range(float a, float b) { return a + Next() * (b - a); }

  uint32_t seed = 0;
};

// MT19937 with the 1998 seeding (the state filled from the odd-forced seed by repeated
// multiplication by 69069). Each draw takes a lock, so two threads may draw from one generator.
class CMersenneTwister {
 public:
  static constexpr int kStateWords = 624;

  CMersenneTwister() = default;
  CMersenneTwister(const CMersenneTwister&) = delete;
  CMersenneTwister& operator=(const CMersenneTwister&) = delete;

  // Seeds 2k and 2k + 1 give the same sequence. A generator never seeded draws as if seeded
  // with 4357.
  void Seed(uint32_t seed);
  // The next tempered 32-bit word.
  uint32_t Next();

 private:
  void SeedLocked(uint32_t seed);
  uint32_t ReloadLocked();

  std::mutex mutex_;
  uint32_t state_[kStateWords] = {};
  int next_ = 0;
  int left_ = -1;  // -1: never seeded
};

// The process-wide generator. Start-up seeds it once from the millisecond clock.
CMersenneTwister& GlobalRandom();
void SeedRandom(uint32_t seed);
uint32_t NextRandom();
// a when a == b, else a + NextRandom() mod (b - a), in unsigned 32-bit arithmetic: [a, b).
uint32_t RandomInt(uint32_t a, uint32_t b);
// x + word * 2^-32 * (y - x): a float in [x, y), from NextRandom().
float RandomFloat(float x, float y);
// The same for a given word. Rounding can carry the product up to y itself; the result is then
// the largest float below y, so a caller that truncates to an index stays in range.
float RandomFloatFromWord(uint32_t word, float x, float y);
