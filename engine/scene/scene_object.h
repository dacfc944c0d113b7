// What a scene asks of the 3-D objects its set objects show.
//
// The set objects, the commands and the setup elements place objects, switch their hide bits,
// carrier masks and shadows, link them to each other and cross-fade their animation controllers.
// They do it through this interface, which the objects floor's objects implement (and the tests
// implement with a recording double), so the timeline runs with or without a device.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"
#include "engine/foundation/ref_counted.h"
#include "engine/foundation/vector.h"

namespace RZ {

class CAnimation;

class ISceneObject : public CRefCounted {
 public:
  // Placement.
  virtual void SetMatrix(const CMatrix43& world) = 0;
  virtual void SetPosition(const CVector3& position, float heading, float scale) = 0;
  virtual CVector3 GetPosition() const = 0;
  virtual float GetYaw() const = 0;
  virtual CMatrix43 GetWorldMatrix() const = 0;
  virtual void SetGroundAltitude(float altitude) = 0;
  // The texture phase pair, each value wrapped into [0, 1).
  virtual void SetPhase(float u, float v) = 0;

  // Drawing switches: hide bits 1..16 of the hide word, the prop index (hide word bits 24..27),
  // the 64-bit carrier mask, shadow casting, the projected-texture flag, the state word.
  virtual void SetHideBit(int bit, bool hidden) = 0;
  virtual void SetPropIndex(int index) = 0;
  virtual void SetCarrierMask(uint32_t low, uint32_t high) = 0;
  virtual void SetCastsShadow(bool casts) = 0;
  virtual void SetProjectedTexture(bool on) = 0;
  virtual void ClearStateBit(int bit) = 0;
  virtual void Submit() = 0;
  // The next visibility test of the object passes (once): with links, also that of every object
  // of its outgoing links.
  virtual void PassNextVisibilityTest(bool /*withLinks*/) {}
  // The hide word (hide bits 1..16 in bits 0..15, bits 16..23 the parts shown, the prop index).
  virtual uint32_t GetHideWord() const { return 0; }

  // Links between objects, tagged with the scene that made them.
  virtual void LinkTo(ISceneObject* target, const void* tag) = 0;
  virtual void UnlinkFrom(ISceneObject* target, const void* tag) = 0;
  virtual void RemoveLinksTagged(const void* tag) = 0;
  virtual bool HasIncomingLinks() const = 0;

  // The animation controller.
  virtual bool HasController() const = 0;
  virtual void SetControllerAttachment(ISceneObject* mainObject) = 0;
  virtual void StartBlend(int32_t ms) = 0;
  // Aims the head at a position (or at an object when position is null) over durationMs.
  virtual void SetLookTarget(const CVector3* position, int32_t durationMs, int mode, ISceneObject* object) = 0;
  // Plays an element's animation with the part selector taken from the low four bits of `slot`;
  // a switch to another animation starts it from time 0. Objects without a controller ignore it.
  virtual void PlayAnimation(const CAnimation* /*animation*/, int /*slot*/) {}
  // The controller's time (the element's time), every frame.
  virtual void SetAnimationTime(int32_t /*ms*/) {}
  // A turn animation layered over the body's (a second controller on bone mask 1, the first
  // controller taking the next mask), its time, and its end. Objects without a controller
  // ignore them.
  virtual void PlayTurnAnimation(const CAnimation* /*animation*/) {}
  virtual void SetTurnAnimationTime(int32_t /*ms*/) {}
  virtual void StopTurnAnimation() {}
  // The animation the controller plays now (null without a controller or an animation), and a
  // play that keeps the controller's part index (a switch of animations starts the controller's
  // blend). A turn that starts replays the body's previous then current animation with it, so
  // the body blends under the turn.
  virtual const CAnimation* GetPlayingAnimation() const { return nullptr; }
  virtual void ReplayAnimation(const CAnimation* /*animation*/) {}
  // Gives the object its animation controller when it has none and its first part mesh has a
  // skeleton (a borrowed main object plays its elements' animations).
  virtual void EnsureController() {}
  // Whether the object was drawn in the previous engine frame (the height easing moves only
  // objects that were on screen, and jumps the others).
  virtual bool WasDrawnLastFrame() const { return true; }

  // Whether the first part mesh can stand at a prop's targets: it has a skeleton or the property
  // tag "[auto_ca]" (props with other meshes keep the place they were given).
  virtual bool MeshFollowsTargets() const { return true; }
  // The first part mesh: whether there is one, and its property text (null without one).
  virtual bool HasMesh() const = 0;
  virtual const char* GetMeshPropertyText() const = 0;

  // Lets the object go when its set object releases it: carrier mask all ones, ground altitude 0,
  // projector removed, links tagged with the scene removed.
  virtual void ResetForRelease(const void* sceneTag) = 0;
};

}  // namespace RZ
