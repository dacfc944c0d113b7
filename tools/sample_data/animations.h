// The characters' animations: procedural clips on the rig, written as ".anm" keys. Loops end on
// their first pose; travelling clips carry their root motion (the body itself stays in place).
#pragma once

#include <string>
#include <vector>

#include "tools/sample_data/rig.h"

namespace qimdata {

struct AnimationInfo {
  Clip clip;
  bool loops = false;
  std::string user;  // who plays it
};
// Every animation of the presenter (30 tracks each), by file name ("idle_male.anm", ...).
const std::vector<AnimationInfo>& CharacterAnimations();
// The standing pose the idle starts from.
Pose StandingPose();

}  // namespace qimdata
