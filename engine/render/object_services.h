#pragma once
// RZ::IObjectServices: everything the renderer asks of the object floor above it (engine/objects),
// as one typed interface. The object floor implements it; the composition root registers that
// implementation once, before engine start, with SetObjectServices. The renderer calls no other
// code of that floor.
//
// The methods are grouped by who calls them and listed in the order they are called: engine
// start, engine stop, the frame tick, the draw-list passes, and the list of meshes with animated
// materials. A program or test without objects registers NullObjectServices(), whose methods do
// nothing (no worker, no meshes): an explicit choice, never a missing registration. In debug
// builds engine start stops with a message naming the missing registration.
//
// Main thread only, like the renderer.

#include <cstdint>

namespace RZ {

class CDrawable;
class CMeshRecord;  // the object floor's shared mesh record; the renderer only passes it along

class IObjectServices {
 public:
  virtual ~IObjectServices() = default;

  // ---- engine start (EngineStart), in this order
  // The folder of the mesh files (engine start gives "Data\Meshes"; at most 1023 characters kept).
  virtual void SetMeshFolder(const char* path) = 0;
  // The main thread's clip buffer.
  virtual void AllocClipBuffer() = 0;
  // RZ::CFreeForm::Init, InitAnimations, InitShadows, then (after the renderer's own lists and
  // timer) the animated-object list emptied and the posing worker started.
  virtual void FreeFormInit() = 0;
  virtual void InitAnimations() = 0;
  virtual void InitShadows() = 0;
  virtual void ClearAnimatedObjects() = 0;
  virtual void StartAnimWorker() = 0;

  // ---- engine stop (EngineStop), in this order
  // The worker stops first; the renderer then releases its list of animated-material meshes
  // (through ReleaseMesh below) before the animated objects go.
  virtual void StopAnimWorker() = 0;
  // Drops the animated-object list's reference on each object and frees the list.
  virtual void ReleaseAnimatedObjects() = 0;
  // RZ::CPrimitiveTransparent::ReleasePending.
  virtual void ReleasePendingTransparent() = 0;
  virtual void ReleaseShadows() = 0;
  // Deletes the chain of blocks of the list-node pool.
  virtual void FreeListNodePool() = 0;
  // RZ::CFreeForm::Shutdown, FreeAllMeshes, ShutdownAnimations (the renderer then stops the
  // fonts, the water, the device and the textures), and last the clip buffer.
  virtual void FreeFormShutdown() = 0;
  virtual void FreeAllMeshes() = 0;
  virtual void ShutdownAnimations() = 0;
  virtual void FreeClipBuffer() = 0;

  // ---- the frame tick (FrameTick)
  // Before the frame clock moves (they use the dt of the frame before): every dynamic shadow slot
  // made free, then (after the materials scrolled) the animated objects updated.
  virtual void ResetDynamicShadows() = 0;
  virtual void UpdateAnimatedObjects() = 0;
  // After the frame clock moved and the raw file cache was trimmed.
  virtual void PurgeUnusedMeshes() = 0;

  // ---- the draw-list passes (RenderDrawLists)
  // The ground shadows, right before list 3.
  virtual void DrawShadows() = 0;
  // List 1 with the posing worker: when IsAnimWorkerRunning, the batches are cleared, each object
  // handed to AddToAnimBatch (which draws it in the end) and the batches flushed after the list;
  // otherwise list 1 draws each object itself.
  virtual bool IsAnimWorkerRunning() = 0;
  virtual void ClearAnimBatches() = 0;
  virtual void AddToAnimBatch(CDrawable* drawable) = 0;
  virtual void FlushAnimBatches() = 0;

  // ---- the meshes with animated materials (AddAnimatedMaterialMesh, AnimateMaterials)
  // The mesh's reference count: at 1 only the renderer's list still holds it.
  virtual int32_t MeshReferenceCount(const CMeshRecord& mesh) = 0;
  // Drops one reference (the list's).
  virtual void ReleaseMesh(CMeshRecord* mesh) = 0;
  // Moves the scroll state of every sub-part of every part by dtMs: for each sub-part,
  // RZ::AnimateTextureScroll(its material, dtMs, its u offset, v offset, rotation).
  virtual void ScrollMeshMaterials(CMeshRecord& mesh, float dtMs) = 0;
};

// The services of a program without an object floor: every method does nothing, no worker runs,
// counts are 0. Tests derive from it and override what they watch.
class CNullObjectServices : public IObjectServices {
 public:
  void SetMeshFolder(const char*) override {}
  void AllocClipBuffer() override {}
  void FreeFormInit() override {}
  void InitAnimations() override {}
  void InitShadows() override {}
  void ClearAnimatedObjects() override {}
  void StartAnimWorker() override {}
  void StopAnimWorker() override {}
  void ReleaseAnimatedObjects() override {}
  void ReleasePendingTransparent() override {}
  void ReleaseShadows() override {}
  void FreeListNodePool() override {}
  void FreeFormShutdown() override {}
  void FreeAllMeshes() override {}
  void ShutdownAnimations() override {}
  void FreeClipBuffer() override {}
  void ResetDynamicShadows() override {}
  void UpdateAnimatedObjects() override {}
  void PurgeUnusedMeshes() override {}
  void DrawShadows() override {}
  bool IsAnimWorkerRunning() override { return false; }
  void ClearAnimBatches() override {}
  void AddToAnimBatch(CDrawable*) override {}
  void FlushAnimBatches() override {}
  int32_t MeshReferenceCount(const CMeshRecord&) override { return 0; }
  void ReleaseMesh(CMeshRecord*) override {}
  void ScrollMeshMaterials(CMeshRecord&, float) override {}
};

// The one shared null implementation.
IObjectServices& NullObjectServices();

// Registers the object floor's services (the composition root, once, before engine start; tests
// register their own). The object is the caller's and must outlive engine stop. Null takes the
// registration back.
void SetObjectServices(IObjectServices* services);
// True once services were registered (the null ones count: they were chosen).
bool HasObjectServices();
// The registered services, or the null ones while none are registered (the renderer's own
// calls outside engine start, e.g. draw lists in tests, then do nothing on that floor).
IObjectServices& ObjectServices();

}  // namespace RZ
