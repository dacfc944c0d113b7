// Projected shadows: the shadow slots with their pools, allocation and the per-frame reset, the
// shadow computation of a posed caster, the ground quads, and the sphere-against-view test that
// decides whether an object is submitted at all.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"
#include "engine/objects/bounding_box.h"

namespace RZ {

class CMeshRecord;
class CTextureRecord;
class Object;
struct CClipBuffer;

enum ShadowSlotFlags : uint32_t {
  kSlotFree = 0x1,
  kSlotPooled = 0x2,
  kSlotInUse = 0x4,
  kSlotWorker = 0x8,  // filled on the posing worker, with the worker's coverage buffer
};

struct alignas(64) CShadowSlot {
  CTextureRecord* texture = nullptr;
  uint32_t flags = kSlotFree;
  CMatrix44 textureMatrix;
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x0, y0, x1, y1 of the ground covered
  Object* owner = nullptr;                   // cars only (one reference)
  CMatrix43 ownerWorld;                      // the owner's placement when the shadow was made

  // Remembers a car owner (first part mesh a car body): one reference, its slot field set.
  void SetOwner(Object* object);
  // Moves the shadow of the owner with it: the texture matrix and the ground rectangle follow the
  // owner's change of placement since the shadow was made.
  void FollowOwner(Object* object);
  void ReleaseOwner();
};

// The light point whose direction every shadow is cast along.
constexpr float kShadowLightX = 50.121f;
constexpr float kShadowLightY = -61.797f;
constexpr float kShadowLightZ = 125.398f;

// Engine start and stop: the dynamic pool (the engine settings' slot count, 40 without settings)
// and the 40 pooled slots.
void InitShadows();
void ReleaseShadows();
// A free slot of the pool, or null. The dynamic pool answers only while draw list 1 is drawn,
// dynamic shadows are on in the engine settings and an object is given.
CShadowSlot* AllocShadowSlot(bool dynamic, Object* object);
// Frame tick: every dynamic slot becomes free and drops its owner.
void ResetDynamicShadows();
// Fills the slot with the caster's shadow, on the thread that owns the slot.
void ComputeShadow(CShadowSlot* slot, bool character, Object* object, const CMatrix43* matrices, CClipBuffer* clip);
// The ground quads of the used slots, right before draw list 3 (none while ground shadows are
// switched off).
void DrawShadows();
// The switch that leaves the ground quads out (screens that draw the quads in a later pass).
void SetGroundShadowsOff(bool off);
bool GroundShadowsOff();
// The in-use slots of a pool whose ground rectangle overlaps the rectangle (x0, y0, x1, y1).
int FindShadowSlots(const float rect[4], bool dynamic, CShadowSlot** out, int max);
// Whether the first dynamic slot is taken this frame (receivers draw nothing before that).
bool AnyDynamicShadow();
// The shared caster of 30-bone characters ("shadowman.msh"), null before InitShadows.
CMeshRecord* CharacterShadowCaster();
int DynamicShadowSlotCount();

// Whether the object's bounding sphere (the box through its placement, or a posed character's
// root) is in the camera's view.
bool IsObjectVisible(const CBoundingBox& box, Object* object);

namespace testing {
// The dynamic slot count the next InitShadows makes (-1: the engine settings' count again).
void SetDynamicShadowSlotCount(int count);
}  // namespace testing

}  // namespace RZ
