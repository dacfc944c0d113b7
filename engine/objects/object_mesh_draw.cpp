/*
 * Collects what an object contributes to the drawing, picking and shadowing of a mesh and passes
 * it on to the routines that do the work. Drawing publishes a state held on the stack for the
 * length of one call, then puts the earlier one back. Shadows go through a caster description, a
 * coverage buffer owned by the caller, and finally the slot and its texture.
 */
#include "engine/objects/object_mesh_draw.h"

#include <vector>

#include "engine/objects/anim_controller.h"
#include "engine/objects/mesh_draw.h"
#include "engine/objects/mesh_draw_state.h"
#include "engine/objects/mesh_drawing.h"
#include "engine/objects/mesh_pick.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/objects/shadow_raster.h"
#include "engine/objects/shadows.h"
#include "engine/render/camera.h"

namespace RZ {

// The result borrows the object, its bone matrices and its override arrays, so it must not outlive
// them.
void FillMeshDrawState(Object& object, CMeshDrawState& out) {
  out.object = &object;
  // Keeps the low 16 bits only: a word of 0x30005 gives a mask of 0x0005.
  out.hideMask = object.m_HideWord & 0xFFFFu;
  out.objectFlags = object.m_Flags;
  out.transitions = (object.m_State & kStateTransitions) != 0;
  const CSkeleton* skeleton = object.GetSkeleton();
  // The state bit alone is not enough: without a skeleton the object counts as unposed and bones
  // is null.
  out.poseApplied = (object.m_State & kStatePoseApplied) != 0 && skeleton != nullptr;
  out.bones = out.poseApplied ? GetCurrentBoneMatrices() : nullptr;
  out.boneCount = skeleton != nullptr ? skeleton->BoneCount() : 0;
  if (out.boneCount > kPoseMatrixCount) out.boneCount = kPoseMatrixCount;
  out.world = object.World();
  out.outlineColor = object.m_OutlineColor.value;
  out.outlineScale = GetOutlineScale();
  out.outlineThickness = object.m_OutlineWidth;
  out.phase[0] = object.m_Phase[0];
  out.phase[1] = object.m_Phase[1];
  out.depth = object.m_Depth;
  // Without overrides these three fields are not written, so pass a freshly constructed state, as
  // DrawObjectMesh does; a reused one would keep another object's arrays.
  if (object.m_Overrides) {
    out.overrides = object.m_Overrides->matrices.get();
    out.overrideFlags = object.m_Overrides->flags.get();
    out.overrideCount = object.m_Overrides->count;
  }
}

void DrawObjectMesh(CMeshRecord* mesh) {
  if (mesh == nullptr) return;
  Object* object = GetCurrentObject();
  const CMeshDrawState* previous = GetMeshDrawState();
  CMeshDrawState state;
  if (object != nullptr) FillMeshDrawState(*object, state);
  // With no current object the state is cleared, not inherited, so a nested plain draw does not
  // pick up the outer object's settings.
  SetMeshDrawState(object != nullptr ? &state : nullptr);
  DrawMeshRecord(mesh);
  // The published pointer refers to a local variable and has to be replaced before this function
  // returns.
  SetMeshDrawState(previous);
}

bool PickObjectMesh(CMeshRecord* mesh, float* distance) {
  if (mesh == nullptr) return false;
  return PickMesh(*mesh, GetCamera().m_World, distance);
}

void ComputeObjectShadow(CShadowSlot* slot, bool character, Object* object, const CMatrix43* matrices,
                         uint8_t* coverage, CMeshRecord* characterCaster) {
  if (slot == nullptr || object == nullptr || coverage == nullptr) return;
  CShadowCasterInput in;
  in.world = object->World();
  in.ground = object->GetGroundAltitude();
  in.inverseView = GetCamera().m_InverseView;
  const CSkeleton* skeleton = object->GetSkeleton();
  const bool posed = (object->m_State & kStatePoseApplied) != 0 && skeleton != nullptr && matrices != nullptr;
  in.bones = posed ? matrices : nullptr;
  in.boneCount = posed ? skeleton->BoneCount() : 0;
  const CMeshRecord* first = object->GetPartMesh(0);
  if (!object->IsThirtyBoneCharacter()) {
    // A car body with a caster block supplies outline points instead of a mesh. The bones are
    // dropped, so the points are used without skinning.
    if (first != nullptr && (first->m_Flags & kMeshCarBody) != 0 && first->m_Caster) {
      in.points = first->m_Caster->m_Extra.m_Points.data();
      in.pointCount = static_cast<int32_t>(first->m_Caster->m_Extra.m_Points.size());
      in.bones = nullptr;
    }
    // Keeps the character caster from being chosen below for an object without the 30-bone
    // skeleton, whatever the caller passed.
    character = false;
  }
  if (in.points == nullptr) in.mesh = character ? characterCaster : object->GetLargestPartMesh();
  // One buffer per thread, kept between calls so that its capacity is reused and two posing
  // threads do not share it.
  thread_local std::vector<CShadowPoint> scratch;
  CShadowResult result;
  if (!ComputeShadowCoverage(in, coverage, scratch, result)) {
    // On failure only the flag changes; the rectangle, texture matrix and texture keep their
    // earlier contents.
    slot->flags |= kSlotFree;
    return;
  }
  for (int i = 0; i < 4; ++i) slot->rect[i] = result.rect[i];
  slot->textureMatrix = result.textureMatrix;
  // The texture lock writes the texture's own copy; the device upload follows at its next use.
  if (slot->texture != nullptr) UploadShadowTexels(slot->texture, coverage, ChooseShadowFormat());
}

}  // namespace RZ
