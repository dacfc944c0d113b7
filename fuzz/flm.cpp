// Reads a scene file image (".flm", plain or "zcmp"), then runs it: objects bound and made for
// its set objects, activation, ticks, channel writes and frame steps over whatever elements and
// links the bytes made.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"
#include "engine/scene/scene_file.h"

namespace {

// An object that takes every call and keeps only what the scene reads back.
class NullObject : public RZ::ISceneObject {
 public:
  void SetMatrix(const RZ::CMatrix43& world) override { m_World = world; }
  // Replaces only the translation of m_World, so the rotation from the last SetMatrix stays. The
  // heading goes to m_Yaw alone: GetYaw returns it, while GetWorldMatrix doesn't show it.
  void SetPosition(const CVector3& p, float heading, float) override {
    m_World.SetTranslation(p);
    m_Yaw = heading;
  }
  CVector3 GetPosition() const override { return m_World.Translation(); }
  float GetYaw() const override { return m_Yaw; }
  RZ::CMatrix43 GetWorldMatrix() const override { return m_World; }
  void SetGroundAltitude(float) override {}
  void SetPhase(float, float) override {}
  void SetHideBit(int, bool) override {}
  void SetPropIndex(int) override {}
  void SetCarrierMask(uint32_t, uint32_t) override {}
  void SetCastsShadow(bool) override {}
  void SetProjectedTexture(bool) override {}
  void ClearStateBit(int) override {}
  void Submit() override {}
  // The count is kept on the target, not on the linking object. The downcast holds because the
  // factory, presenter and main only ever supply NullObject instances.
  void LinkTo(RZ::ISceneObject* target, const void*) override { static_cast<NullObject*>(target)->m_Incoming++; }
  // The count stops at 0, so an unlink without a matching link can't make it negative.
  void UnlinkFrom(RZ::ISceneObject* target, const void*) override {
    if (static_cast<NullObject*>(target)->m_Incoming > 0) static_cast<NullObject*>(target)->m_Incoming--;
  }
  void RemoveLinksTagged(const void*) override {}
  bool HasIncomingLinks() const override { return m_Incoming > 0; }
  bool HasController() const override { return true; }
  void SetControllerAttachment(RZ::ISceneObject*) override {}
  void StartBlend(int32_t) override {}
  void SetLookTarget(const CVector3*, int32_t, int, RZ::ISceneObject*) override {}
  bool HasMesh() const override { return true; }
  const char* GetMeshPropertyText() const override { return "[variance:2][count variance:3][proptype:1.5]"; }
  void ResetForRelease(const void*) override {}

 private:
  RZ::CMatrix43 m_World;
  float m_Yaw = 0.0f;
  int m_Incoming = 0;
};

class NullFactory : public RZ::ISceneObjectFactory {
 public:
  RZ::TRef<RZ::ISceneObject> CreateObject(const char*) override { return RZ::TRef<RZ::ISceneObject>(new NullObject); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Declared outside the scene's block so that a buffer handed over here outlives the scene read
  // from image.
  std::unique_ptr<uint8_t[]> owned;
  const uint8_t* image = nullptr;
  size_t imageSize = 0;
  if (!RZ::UnpackSceneImage(data, size, &owned, &image, &imageSize)) return 0;
  static NullFactory factory;
  RZ::SetSceneObjectFactory(&factory);
  RZ::TRef<RZ::ISceneObject> presenter(new NullObject);
  RZ::TRef<RZ::ISceneObject> main(new NullObject);
  {
    RZ::CScene scene;
    scene.ReadFromImage(image, imageSize, "fuzz.flm");
    scene.BindObject(0, 0, presenter.Get());
    // The input's length picks the case: an odd size passes main, an even one passes null.
    scene.Place(CVector3(0, 0, 0), 0.5f, (size & 1) ? main.Get() : nullptr);
    scene.ActivateAll();
    for (int i = 0; i < 24; ++i) {
      // Gives tick times from 0 to 100 in a scattered but repeatable order: 0, 37, 74, then 111 %
      // 101 = 10.
      RZ::SetSceneTickTime((i * 37) % 101);
      scene.Tick();
      scene.SetVariable(scene.GetName(i % 4), static_cast<float>(i) * 0.1f);
      // Starts at -2, so the first two passes ask for negative channels; the last asks for 21.
      scene.GetChannelValue(i - 2);
      scene.UpdateFrame();
    }
    scene.BindObject(0, 0, nullptr);
  }
  // The scene has been destroyed at the end of the block above, so only the two local references
  // may remain. A higher count means that the scene leaked one, a lower one that it released too
  // many.
  if (presenter->GetRefCount() != 1 || main->GetRefCount() != 1) __builtin_trap();
  RZ::SetSceneObjectFactory(nullptr);
  return 0;
}
