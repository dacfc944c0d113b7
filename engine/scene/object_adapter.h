// The scene's view of an engine object: CObjectAdapter makes an RZ::Object answer the set objects,
// commands and setup elements through ISceneObject, and CObjectFactory gives set objects that ask
// for a mesh an object showing it. The game registers the factory once; the game scene driver
// binds its presenter through an adapter.
#pragma once

#include "engine/scene/prop_element.h"
#include "engine/scene/scene_object.h"

namespace RZ {

class Object;

class CObjectAdapter final : public ISceneObject {
 public:
  // Holds one reference on the object (null is refused by the factory, never stored).
  explicit CObjectAdapter(Object* object);
  ~CObjectAdapter() override;
  CObjectAdapter(const CObjectAdapter&) = delete;
  CObjectAdapter& operator=(const CObjectAdapter&) = delete;

  Object* GetEngineObject() const { return m_Object; }
  // The engine object behind a scene object (null for any other kind of scene object).
  static Object* EngineObjectOf(const ISceneObject* object);

  void SetMatrix(const CMatrix43& world) override;
  void SetPosition(const CVector3& position, float heading, float scale) override;
  CVector3 GetPosition() const override;
  float GetYaw() const override;
  CMatrix43 GetWorldMatrix() const override;
  void SetGroundAltitude(float altitude) override;
  void SetPhase(float u, float v) override;

  void SetHideBit(int bit, bool hidden) override;
  void SetPropIndex(int index) override;
  void SetCarrierMask(uint32_t low, uint32_t high) override;
  void SetCastsShadow(bool casts) override;
  void SetProjectedTexture(bool on) override;
  void ClearStateBit(int bit) override;
  void Submit() override;

  void LinkTo(ISceneObject* target, const void* tag) override;
  void UnlinkFrom(ISceneObject* target, const void* tag) override;
  void RemoveLinksTagged(const void* tag) override;
  bool HasIncomingLinks() const override;

  bool HasController() const override;
  void SetControllerAttachment(ISceneObject* mainObject) override;
  void StartBlend(int32_t ms) override;
  void SetLookTarget(const CVector3* position, int32_t durationMs, int mode, ISceneObject* object) override;

  bool HasMesh() const override;
  const char* GetMeshPropertyText() const override;

  void ResetForRelease(const void* sceneTag) override;

 private:
  Object* m_Object;
};

// Makes a new engine object with one controller and the named mesh (shared), wrapped for the
// scene. An empty or missing name still makes the object (a missing mesh draws nothing).
class CObjectFactory final : public ISceneObjectFactory {
 public:
  TRef<ISceneObject> CreateObject(const char* meshName) override;
};

// The one factory the game registers with SetSceneObjectFactory.
CObjectFactory& ObjectFactory();

}  // namespace RZ
