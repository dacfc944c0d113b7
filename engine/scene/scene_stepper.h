// Steps a scene in fixed ticks of 100 ms from the frame times of a game: whole ticks first, then
// the tick time of the rest, then the frame's milliseconds join the account. The scene therefore
// runs one frame behind the clock, and an account of exactly 100 ms waits for the next frame.
#pragma once

#include <cstdint>

namespace RZ {

class CScene;

class CSceneStepper {
 public:
  // Runs the ticks that the account holds, sets the scene tick time, then adds frameMs (the
  // length of the last frame, from the frame clock).
  void Step(CScene& scene, int32_t frameMs);
  // The same with the length of the last frame from the frame clock.
  void StepByFrameClock(CScene& scene);
  void Reset() { m_Account = 0; }
  int32_t GetAccount() const { return m_Account; }

 private:
  int32_t m_Account = 0;
};

}  // namespace RZ
