/*
 * Implements the engine's object service interface by forwarding to the mesh, animation, shadow
 * and batch functions. The class holds no data: the state lives behind the functions it calls, and
 * ObjectFloorServices hands out one shared instance. A few methods add a step of their own, such
 * as installing the draw hooks, counting leftover objects or drawing a non-object at once.
 */
#include "engine/objects/object_services.h"

#include "engine/foundation/log.h"
#include "engine/objects/anim_batch.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/animation_cache.h"
#include "engine/objects/clip_buffer.h"
#include "engine/objects/free_form.h"
#include "engine/objects/list_node.h"
#include "engine/objects/mesh_assembly.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/object.h"
#include "engine/objects/object_draw_hooks.h"
#include "engine/objects/shadows.h"
#include "engine/objects/transparent_primitive.h"
#include "engine/render/material.h"

namespace RZ {
namespace {

// Many methods share their name with a free function in RZ. The RZ:: prefix is required there:
// without it the name would resolve to the method itself and the call would recurse without end.
class CObjectServices final : public IObjectServices {
 public:
  void SetMeshFolder(const char* path) override { RZ::SetMeshFolder(path); }
  void AllocClipBuffer() override { RZ::AllocClipBuffer(); }
  void FreeFormInit() override { CFreeForm::Init(); }
  void InitAnimations() override {
    RZ::InitAnimations();
    ResetBoneMatrices();
  }
  void InitShadows() override {
    // The draw hooks are installed nowhere else in this class, so a start sequence that leaves out
    // InitShadows also leaves linked placement and transparent texture binding without their
    // callbacks.
    InstallObjectDrawHooks();
    RZ::InitShadows();
  }
  void ClearAnimatedObjects() override { RZ::ClearAnimatedObjects(); }
  void StartAnimWorker() override { RZ::StartAnimWorker(); }

  void StopAnimWorker() override { RZ::StopAnimWorker(); }
  void ReleaseAnimatedObjects() override { RZ::ReleaseAnimatedObjects(); }
  void ReleasePendingTransparent() override { CPrimitiveTransparent::ReleasePending(); }
  void ReleaseShadows() override { RZ::ReleaseShadows(); }
  void FreeListNodePool() override {
    // Objects alive now were never released (two objects linked to each other hold each other).
    int alive = 0;
    // This walk only counts. Survivors are reported but not released, and the pool is freed
    // whatever the count.
    for (Object* o = FirstObject(); o != nullptr; o = o->m_NextObject) ++alive;
    if (alive > 0) QIM_LOG("objects", "%d objects still alive at engine stop", alive);
    RZ::FreeListNodePool();
  }
  void FreeFormShutdown() override { CFreeForm::Shutdown(); }
  void FreeAllMeshes() override { RZ::FreeAllMeshes(); }
  void ShutdownAnimations() override { RZ::ShutdownAnimations(); }
  void FreeClipBuffer() override { RZ::FreeClipBuffer(); }

  void ResetDynamicShadows() override { RZ::ResetDynamicShadows(); }
  void UpdateAnimatedObjects() override { RZ::UpdateAnimatedObjects(); }
  void PurgeUnusedMeshes() override { RZ::PurgeUnusedMeshes(); }

  void DrawShadows() override { RZ::DrawShadows(); }
  bool IsAnimWorkerRunning() override { return RZ::IsAnimWorkerRunning(); }
  void ClearAnimBatches() override { RZ::ClearAnimBatches(); }
  // Batches take objects only, so another kind of drawable is drawn immediately instead of waiting
  // for a flush. Null is ignored.
  void AddToAnimBatch(CDrawable* drawable) override {
    if (drawable == nullptr) return;
    if (!drawable->IsObject()) {
      drawable->Draw();
      return;
    }
    RZ::AddToAnimBatch(static_cast<Object*>(drawable));
  }
  void FlushAnimBatches() override { RZ::FlushAnimBatches(); }

  int32_t MeshReferenceCount(const CMeshRecord& mesh) override { return mesh.GetRefCount(); }
  // Gives up one reference; the caller must not use the mesh afterwards unless it holds another.
  void ReleaseMesh(CMeshRecord* mesh) override {
    if (mesh != nullptr) mesh->Release();
  }
  void ScrollMeshMaterials(CMeshRecord& mesh, float dtMs) override { RZ::ScrollMeshMaterials(mesh, dtMs); }
};

}  // namespace

// The instance is built on the first call, and later calls return the same one, so the reference
// may be kept.
IObjectServices& ObjectFloorServices() {
  static CObjectServices services;
  return services;
}

}  // namespace RZ
