// A recording stand-in for the 3-D objects that set objects show: it keeps what the scene did to
// it (placement, hide bits, carrier mask, links, blends, look-at) so tests can check it without a
// device.
#pragma once

#include <string>
#include <vector>

#include "engine/scene/prop_element.h"
#include "engine/scene/scene_object.h"

namespace qimtest {

// Setters store the latest value in public fields and many also bump a counter, so a test can tell
// one call from several and can preset what the getters answer. Links are the shared part: LinkTo
// and UnlinkFrom also change the incoming count of the other fake. Nothing here holds a reference
// on a linked or attached object.
class FakeSceneObject : public RZ::ISceneObject {
 public:
  void SetMatrix(const RZ::CMatrix43& world) override {
    matrix = world;
    ++matrixSets;
  }
  void SetPosition(const CVector3& p, float h, float s) override {
    position = p;
    heading = h;
    scale = s;
    ++positionSets;
  }
  CVector3 GetPosition() const override { return position; }
  float GetYaw() const override { return heading; }
  RZ::CMatrix43 GetWorldMatrix() const override { return matrix; }
  void SetGroundAltitude(float a) override { groundAltitude = a; }
  void SetPhase(float u, float v) override {
    phaseU = u;
    phaseV = v;
  }
  // Bits are numbered from 1, so bit 3 sets 0x4. Numbers outside 1 to 16 are ignored, which keeps
  // the shift valid and the upper half of the word untouched.
  void SetHideBit(int bit, bool hidden) override {
    if (bit < 1 || bit > 16) return;
    const uint32_t b = 1u << (bit - 1);
    hideWord = hidden ? (hideWord | b) : (hideWord & ~b);
  }
  // Replaces bits 24 to 27 and keeps the rest: index 5 gives 0x05000000. The index has to fit in 0
  // to 15, because only those four bits are cleared first.
  void SetPropIndex(int index) override { hideWord = (hideWord & ~0x0F000000u) | (uint32_t(index) << 24); }
  void SetCarrierMask(uint32_t low, uint32_t high) override {
    carrierLow = low;
    carrierHigh = high;
  }
  void SetCastsShadow(bool c) override { castsShadow = c; }
  void SetProjectedTexture(bool on) override { projected = on; }
  // Counts from 0, unlike SetHideBit. The word starts with all bits set, so a cleared bit stands
  // out.
  void ClearStateBit(int bit) override { stateWord &= ~(1u << bit); }
  void Submit() override { ++submits; }
  void PassNextVisibilityTest(bool withLinks) override {
    ++visibilityPasses;
    visibilityWithLinks = withLinks;
  }
  uint32_t GetHideWord() const override { return hideWord; }
  // The controller's plays: what it plays now, and every switch and replay in order.
  void PlayAnimation(const RZ::CAnimation* a, int) override {
    // Compared before playing is updated, so only switches are recorded: a, a, b leaves {a, b}.
    // Null changes nothing.
    if (a != nullptr && a != playing) plays.push_back(a);
    if (a != nullptr) playing = a;
  }
  const RZ::CAnimation* GetPlayingAnimation() const override { return playing; }
  // Unlike PlayAnimation, this records repeats and null too.
  void ReplayAnimation(const RZ::CAnimation* a) override {
    replays.push_back(a);
    if (a != nullptr) playing = a;
  }
  void PlayTurnAnimation(const RZ::CAnimation* a) override { turnPlays.push_back(a); }
  void StopTurnAnimation() override { ++turnStops; }
  void EnsureController() override { ++controllerAsks; }
  // The target must be another FakeSceneObject and not null, since its count is raised through a
  // static cast. Linking twice stores two entries.
  void LinkTo(RZ::ISceneObject* target, const void*) override {
    links.push_back(target);
    static_cast<FakeSceneObject*>(target)->incoming++;
  }
  // Drops one matching entry per call, so two links need two calls. A target that was not linked
  // leaves both sides unchanged.
  void UnlinkFrom(RZ::ISceneObject* target, const void*) override {
    for (size_t i = 0; i < links.size(); ++i)
      if (links[i] == target) {
        links.erase(links.begin() + static_cast<long>(i));
        static_cast<FakeSceneObject*>(target)->incoming--;
        return;
      }
  }
  // Links are stored without their tag, so nothing can be matched here and the list stays as it
  // is.
  void RemoveLinksTagged(const void*) override {}
  bool HasIncomingLinks() const override { return incoming > 0; }
  bool HasController() const override { return controller; }
  void SetControllerAttachment(RZ::ISceneObject* main) override { attachedTo = main; }
  void StartBlend(int32_t ms) override {
    lastBlend = ms;
    ++blends;
  }
  void SetLookTarget(const CVector3* p, int32_t ms, int mode, RZ::ISceneObject* object) override {
    ++lookAts;
    lookAtPosition = p ? *p : CVector3();
    // Kept apart from the position so that a null pointer differs from a default position that was
    // really passed.
    lookAtHasPosition = p != nullptr;
    lookAtMs = ms;
    lookAtMode = mode;
    lookAtObject = object;
  }
  bool HasMesh() const override { return mesh; }
  bool MeshFollowsTargets() const override { return followsTargets; }
  // Null means no mesh; a mesh without properties gives an empty string.
  const char* GetMeshPropertyText() const override { return mesh ? properties.c_str() : nullptr; }
  void ResetForRelease(const void*) override {
    // The masks start at 0, so all ones here shows that the reset ran. Links and the other
    // recorded values stay for inspection.
    carrierLow = carrierHigh = 0xFFFFFFFFu;
    ++releases;
  }

  RZ::CMatrix43 matrix;
  int matrixSets = 0, positionSets = 0;
  CVector3 position;
  float heading = 0, scale = 1, groundAltitude = 0, phaseU = 0, phaseV = 0;
  uint32_t hideWord = 0, carrierLow = 0, carrierHigh = 0, stateWord = 0xFFFFFFFFu;
  bool castsShadow = false, projected = false, controller = true, mesh = true, followsTargets = true;
  int submits = 0, incoming = 0, releases = 0, lookAts = 0;
  std::vector<RZ::ISceneObject*> links;
  RZ::ISceneObject* attachedTo = nullptr;
  int blends = 0;
  int32_t lastBlend = 0;
  CVector3 lookAtPosition;
  bool lookAtHasPosition = false;
  int32_t lookAtMs = 0;
  int lookAtMode = 0;
  RZ::ISceneObject* lookAtObject = nullptr;
  std::string properties;
  int visibilityPasses = 0, turnStops = 0, controllerAsks = 0;
  bool visibilityWithLinks = false;
  const RZ::CAnimation* playing = nullptr;
  std::vector<const RZ::CAnimation*> plays, replays, turnPlays;
};

// Makes fake objects for props the game does not give an object, counting the live ones.
class FakeObjectFactory : public RZ::ISceneObjectFactory {
 public:
  RZ::TRef<RZ::ISceneObject> CreateObject(const char* meshName) override {
    // Copied into a string, so the name must not be null.
    meshes.push_back(meshName);
    auto* o = new FakeSceneObject;
    // A raw pointer that is not taken out again: it proves the object was made, not that it still
    // exists.
    made.push_back(o);
    return RZ::TRef<RZ::ISceneObject>(o);
  }
  std::vector<std::string> meshes;
  std::vector<FakeSceneObject*> made;
};

}  // namespace qimtest
