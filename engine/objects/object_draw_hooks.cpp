/*
 * Connects the mesh drawing code to the object being drawn, through two callbacks that
 * InstallObjectDrawHooks registers. The placement callback looks for a carrier, combines its
 * locator matrix with the sub-mesh's pivot and hands back the matrix to draw with. It has lasting
 * effects too: it stores a matrix override on the current object and may move the object itself.
 */
#include "engine/objects/object_draw_hooks.h"

#include "engine/objects/anim_controller.h"
#include "engine/objects/mesh_drawing.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/objects/shadows.h"
#include "engine/objects/transparent_primitive.h"
#include "engine/render/drawable.h"

namespace RZ {
namespace {

void BindTransparentTextures(CDrawable* drawable, CMeshRecord*, bool on) {
  // The IsObject test is what makes the downcast below valid; other drawables are left alone.
  if (drawable == nullptr || !drawable->IsObject()) return;
  static_cast<Object*>(drawable)->BindPartTextures(on);
}

}  // namespace

bool PlaceLinkedSubMesh(CMeshRecord& mesh, int32_t index, CMatrix43& world, void*) {
  Object* object = GetCurrentObject();
  if (object == nullptr || index < 0 || static_cast<size_t>(index) >= mesh.m_SubMeshes.size()) return false;
  const CSubMesh& sub = mesh.m_SubMeshes[static_cast<size_t>(index)];
  const CMeshRecord* first = object->GetPartMesh(0);
  const bool autoCarrier = first != nullptr && (first->m_Flags & kMeshAutoCarrier) != 0;
  // With no incoming link, no locator carrier flag and no auto-carrier first part, the search is
  // skipped. As with each false return, world is left unwritten.
  if (object->m_Incoming == nullptr && !object->HasFlag(kObjLocatorCarrier) && !autoCarrier) return false;
  if (static_cast<size_t>(index) >= mesh.m_Pivots.size()) return false;
  const bool carried = (sub.m_Flags & kSubMeshCarried) != 0;
  CMatrix43 l;
  Object* carrier = FindLocatorCarrier(object->m_Incoming, l, carried, index, index, &mesh);
  if (carrier == nullptr && carried && (mesh.m_Flags & kMeshAutoCarrier) != 0 && index != 0) {
    // Placed relative to the main sub-object, whose locator the object itself carries.
    CObjectLink self;
    self.object = object;
    carrier = FindLocatorCarrier(&self, l, true, 0, 0, &mesh);
    if (carrier != nullptr) {
      // The product formed below starts with this sub-mesh's inverse pivot, so putting its pivot
      // matrix in front here lets the two cancel. What remains is the main locator times the
      // inverse of pivot 0.
      l.Multiply(mesh.m_Pivots[0].m_Inverse);
      l.PreMultiply(mesh.m_Pivots[static_cast<size_t>(index)].m_Matrix);
    }
  }
  if (carrier == nullptr) return false;
  const int32_t count = static_cast<int32_t>(mesh.m_SubMeshes.size());
  CMatrix43 w = CMatrix43::Product(mesh.m_Pivots[static_cast<size_t>(index)].m_Inverse, l);
  if (carried) {
    w.Multiply(carrier->World());
    if ((sub.m_Flags & kSubMeshWheel) != 0) {
      w = PlaceWheel(w, object->World(), object->InverseWorld(),
                     mesh.m_Pivots[static_cast<size_t>(index)].m_Matrix.Translation(), sub.m_Flags);
    } else if ((sub.m_Flags & kSubMeshSkinnedCarBody) != 0) {
      w = object->World();
    }
    // The override is relative to the object's world matrix and is taken before the scaling below,
    // so it does not contain m_Scale.
    const CMatrix43 local = CMatrix43::Product(w, object->InverseWorld());
    object->SetPartMatrixOverride(&local, index, count);
    if (object->m_Scale != 1.0f) {
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) w.m[r][c] *= object->m_Scale;
      }
    }
    // Moving the object comes after the override, which was computed against the world matrix held
    // before this call.
    if ((sub.m_Flags & kSubMeshMain) != 0 && object->m_Incoming != nullptr) {
      object->SetMatrix(w);
      object->m_GroundAltitude = carrier->m_GroundAltitude;
      if ((mesh.m_Flags & kMeshCarBody) != 0 && object->m_ShadowSlot != nullptr) {
        object->m_ShadowSlot->FollowOwner(object);
      }
    }
  } else {
    // Here the override is stored first and the object's world matrix applied afterwards, so the
    // stored matrix stays in object space.
    w.Multiply(mesh.m_Pivots[static_cast<size_t>(index)].m_Matrix);
    object->SetPartMatrixOverride(&w, index, count);
    w.Multiply(object->World());
  }
  world = w;
  return true;
}

void InstallObjectDrawHooks() {
  SetTransparentTextureBinder(BindTransparentTextures);
  SetLinkedPlacementHook(PlaceLinkedSubMesh, nullptr);
}

}  // namespace RZ
