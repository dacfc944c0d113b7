// Sampling one part of an animation into one matrix per bone track, with an optional cross-fade
// towards a frozen source pose, restricted to the tracks of a bone mask.
#pragma once

#include "engine/objects/anim_controller.h"

namespace RZ {

class CAnimPart;
class CAnimation;

// Writes the tracks of the request's mask (the others keep their matrices); returns frame a, or
// -1 when the part has no frames.
int SampleAnimPart(CAnimPart& part, const CAnimSampleRequest& request);
// SampleAnimPart on the request's part (the last part when the index is too large); nothing for
// an animation without parts.
void SampleAnimation(CAnimation& animation, const CAnimSampleRequest& request);

}  // namespace RZ
