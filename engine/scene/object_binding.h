// The scene's view of the objects floor: each RZ::Object a scene shows is seen through one
// CSceneObjectBody (the same body for the same object, so a set object, a face target and a
// queued command agree on identity), and props that the game gives no object get one made from
// their mesh name.
#pragma once

#include "engine/scene/prop_element.h"
#include "engine/scene/scene_object.h"

namespace RZ {

class Object;

class CSceneObjectBody : public ISceneObject {
 public:
  // The body of an object (made on first use; holds one reference on the object). Null for null.
  static TRef<ISceneObject> Of(Object* object);
  // The object behind a body made by Of (null for null or for another kind of ISceneObject).
  static Object* ObjectOf(const ISceneObject* body);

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
  void PlayAnimation(const CAnimation* animation, int slot) override;
  void SetAnimationTime(int32_t ms) override;
  void PlayTurnAnimation(const CAnimation* animation) override;
  void SetTurnAnimationTime(int32_t ms) override;
  void StopTurnAnimation() override;
  const CAnimation* GetPlayingAnimation() const override;
  void ReplayAnimation(const CAnimation* animation) override;
  void EnsureController() override;
  void PassNextVisibilityTest(bool withLinks) override;
  uint32_t GetHideWord() const override;
  bool WasDrawnLastFrame() const override;
  bool MeshFollowsTargets() const override;
  bool HasMesh() const override;
  const char* GetMeshPropertyText() const override;
  void ResetForRelease(const void* sceneTag) override;

 protected:
  explicit CSceneObjectBody(Object* object);
  ~CSceneObjectBody() override;

 private:
  Object* m_Object;
};

// Makes an object with an animation controller showing the named mesh (shared mesh records).
class CMeshObjectFactory : public ISceneObjectFactory {
 public:
  TRef<ISceneObject> CreateObject(const char* meshName) override;
};

}  // namespace RZ
