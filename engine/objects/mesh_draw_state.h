// What the mesh drawing paths read of the object being drawn: its hide mask, flags, pose, world
// matrix, outline, phase and sub-object overrides. The object floor fills one before it draws a
// mesh (an object's Draw, a transparent primitive's Draw) and makes it current; without a current
// state a mesh draws as a plain static mesh with no object. Main thread only.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"
#include "platform/d3d9/d3d9.h"

namespace RZ {

class CDrawable;

// The object flags the drawing paths read.
enum MeshDrawObjectFlags : uint32_t {
  kDrawObjOutlined = 0x200,
  kDrawObjDetailMask = 0x1C00,  // level of detail of the part being drawn
  kDrawObjDetailShift = 10,
  kDrawObjQuadrantMask = 0xC000,  // viewing quadrant
  kDrawObjQuadrantShift = 14,
  kDrawObjToon = 0x40000,
};

struct CMeshDrawState {
  CDrawable* object = nullptr;  // the object drawn (transparent primitives hold it), or null
  uint32_t hideMask = 0;        // bits 0-15 of the object's hide word
  uint32_t objectFlags = 0;
  bool poseApplied = false;          // the object's pose was applied this frame
  bool transitions = true;           // state bit 0x1000 (transparent groups of car bodies queue only with it)
  const CMatrix43* bones = nullptr;  // skinning matrices (posed), one per bone
  int32_t boneCount = 0;
  CMatrix43 world;  // the object's world matrix
  D3DCOLOR outlineColor = 0xFFFFFFFFu;
  float outlineScale = 0.0f;      // the outline pass's scale
  float outlineThickness = 0.0f;  // non-zero: the shell thickness itself
  float phase[2] = {0.0f, 0.0f};  // backdrop scroll
  float depth = 0.0f;             // the object's depth in the draw lists
  // Per sub-object placement overrides (object space), with flags: 0 override, 1 identity, 255
  // none. Null: none.
  const CMatrix43* overrides = nullptr;
  const uint8_t* overrideFlags = nullptr;
  int32_t overrideCount = 0;

  int32_t DetailLevel() const {
    return static_cast<int32_t>((objectFlags & kDrawObjDetailMask) >> kDrawObjDetailShift);
  }
  int32_t Quadrant() const {
    return static_cast<int32_t>((objectFlags & kDrawObjQuadrantMask) >> kDrawObjQuadrantShift);
  }
};

// The state of the object being drawn (null: none). The pointer is the caller's and must live
// while it is current.
void SetMeshDrawState(const CMeshDrawState* state);
const CMeshDrawState* GetMeshDrawState();

}  // namespace RZ
