// RZ::Object: a placed 3-D thing of the engine. It has a world transform, an ordered list of
// parts (each shows one shared mesh record), an optional animation controller, links to other
// objects, an outline, an optional texture projector and the switches that steer its projected
// shadow. Owners place it and call Submit once per frame; the draw lists then call Draw (and, for
// shadow receivers, DrawShadowReceiver). The posing batches call Animate, on the main thread or
// on the posing worker; everything else runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/foundation/color.h"
#include "engine/foundation/matrix.h"
#include "engine/foundation/vector.h"
#include "engine/objects/bounding_box.h"
#include "engine/render/drawable.h"

namespace RZ {

class CAnimController;
class CMeshRecord;
class CScene;
class CSkeleton;
class CTextureProjector;
class CTextureRecord;
struct CClipBuffer;
struct CListNode;
struct CShadowSlot;

// Object flag bits.
enum ObjectFlags : uint32_t {
  kObjConstructed = 0x1,
  kObjProjectedTexture = 0x8,
  kObjDestroyed = 0x10,
  kObjCastsShadow = 0x20,
  kObjVisibilityByBounds = 0x40,
  kObjShadowReceiver = 0x100,
  kObjOutlined = 0x200,
  kObjDetailMask = 0x1C00,  // level of detail of the part being drawn
  kObjDetailShift = 10,
  kObjHidden = 0x2000,
  kObjQuadrantMask = 0xC000,
  kObjQuadrantShift = 14,
  kObjMeshAnimationStarted = 0x20000,
  kObjLocatorCarrier = 0x200000,  // may carry locators for the current mesh (scenes set it)
  kObjBoundsValid = 0x100000,
  kObjPassNextVisibility = 0x400000,
  kObjDrawInList4 = 0x800000,
  kObjCopyOf2000000 = 0x1000000,
  kObjFlag2000000 = 0x2000000,
  kObjNoDetailLevels = 0x8000000,
  kObjSortedParts = 0x10000000,
  kObjSetOrFacade = 0x20000000,
  kObjSceneHeld = 0x40000000,
  kObjPosed = 0x80000000,
};

// Object state bits.
enum ObjectState : uint32_t {
  kStatePoseApplied = 0x1,
  kStateShadowOnly = 0x2,  // list 1 of an outlined object: cast the shadow, draw in list 2
  kStateInitialBits = 0x1004,
  kStateTransitions = 0x1000,
};

// Part flag bits.
enum ObjectPartFlags : uint32_t {
  kPartOverrideCountMask = 0xFF,
  kPartBoneShift = 8,
  kPartBoneMask = 0xFF00,
  kPartDetailShift = 16,
  kPartDetailMask = 0x70000,
  kPartScenePart = 0x80000,
};

struct CObjectPart {
  CMeshRecord* mesh = nullptr;  // one reference
  // A copy of the mesh's texture list (one reference each), made on the first override.
  CTextureRecord** textures = nullptr;
  uint32_t flags = 0xFF00;  // no overrides, bone 255 (none), level 0
  int32_t id = 0;
  CMatrix43 offset{CMatrix43::kUninitialised};
  CTextureRecord** savedTextures = nullptr;  // the mesh's list while the overrides are in

  int BoneIndex() const { return static_cast<int>((flags & kPartBoneMask) >> kPartBoneShift); }
  void SetBoneIndex(int bone) {
    flags = (flags & ~kPartBoneMask) | (static_cast<uint32_t>(bone & 0xFF) << kPartBoneShift);
  }
  int DetailLevel() const { return static_cast<int>((flags & kPartDetailMask) >> kPartDetailShift); }
  int OverrideCount() const { return static_cast<int>(flags & kPartOverrideCountMask); }
};

class Object;

// What an object and its controller read of the scene that owns it (the scene implements it).
class IObjectScene {
 public:
  // The scene's frame delta in ms (what its animations advance by).
  virtual int32_t FrameDeltaMs() const = 0;
  // The scene's time in ms (its tick count x 100 + the time into the tick).
  virtual int32_t SceneTimeMs() const = 0;

 protected:
  ~IObjectScene() = default;
};

struct CObjectLink {
  Object* object = nullptr;  // one reference
  CObjectLink* next = nullptr;
  CScene* tag = nullptr;
};

struct CPartMatrixOverrides {
  int32_t count = 0;
  std::unique_ptr<CMatrix43[]> matrices;
  std::unique_ptr<uint8_t[]> flags;  // 255 never set, 1 identity, 0 a real override
};

// The number of skinning matrices a posed object may use (one slice of the posing batches).
constexpr int kPoseMatrixCount = 65;

class alignas(64) Object : public CDrawable {
 public:
  static Object* Create();

  // Drawable interface.
  float GetDepth() override;
  void Draw() override;
  bool IsObject() override { return true; }
  uint32_t ObjectFlags() override { return m_Flags; }
  void DrawShadowReceiver() override;

  // With toList the object joins its draw list, else it is drawn at once.
  virtual void Submit(bool toList);
  virtual void SetMesh(CMeshRecord* mesh);
  virtual void SetPositionScale(const CVector3& position, float yaw, const CVector3& scales);
  virtual void SetPosition(const CVector3& position, float yaw, float scale);
  virtual void SetMatrix(const CMatrix43& matrix);
  virtual bool HitTest(float* distance);

  CAnimController* GetAnimController();
  CAnimController* FindAnimController() const { return m_Controller.get(); }
  void SetCastsShadow(bool on) { SetFlag(kObjCastsShadow, on); }
  void SetOutlined(bool on) { SetFlag(kObjOutlined, on); }
  void SetHideBit(int n, bool on);
  CMeshRecord* GetPartMesh(int i) const;
  int AddPart(CMeshRecord* mesh, bool scenePart);
  void RemovePart(CMeshRecord* mesh);
  void RemoveAllParts();
  void SetPartTexture(int slot, CTextureRecord* texture, int partId);
  CSkeleton* GetSkeleton() const;
  CMeshRecord* GetLargestPartMesh() const;
  const CBoundingBox& GetBounds();
  float GetGroundAltitude() const { return m_GroundAltitude; }
  bool IsThirtyBoneCharacter() const;
  void SetProjector(CTextureProjector* projector);
  void StartMeshAnimation();
  void PlayRandomMeshAnimation();
  void RefreshMeshProperties();
  void SelectDetailLevels();
  void Animate(CMatrix43* matrices, CClipBuffer* clip, CShadowSlot* slot);
  void CastShadow(CMatrix43* matrices);
  void UpdateBounds();
  // Parts shown from another object (one reference held); null shows the own parts again.
  void SetPartsSource(Object* source);
  Object* GetPartsSource() const { return m_PartsSource; }
  bool GetPartMatrixOverride(int i, CMatrix43& out) const;
  void SetPartMatrixOverride(const CMatrix43* matrix, int i, int n);
  // Binds (or unbinds) the parts' texture overrides and the projector around a draw.
  void BindPartTextures(bool bind);

  // The first node of the parts list (items are CObjectPart), through the parts source.
  CListNode* FirstPartNode() const;
  int PartCount() const;

  const CMatrix43& World() const { return m_World; }
  const CMatrix43& InverseWorld() const { return m_InverseWorld; }
  CVector3 Position() const { return m_World.Translation(); }
  void SetFlag(uint32_t flag, bool on) { m_Flags = on ? (m_Flags | flag) : (m_Flags & ~flag); }
  bool HasFlag(uint32_t flag) const { return (m_Flags & flag) != 0; }

  CMatrix43 m_World;
  CMatrix43 m_InverseWorld;
  std::unique_ptr<CAnimController> m_Controller;
  float m_Scale = 1.0f;
  float m_Yaw = 0.0f;
  CObjectLink* m_Incoming = nullptr;
  CObjectLink* m_Outgoing = nullptr;
  CListNode* m_Parts = nullptr;
  uint64_t m_CarrierMask = ~uint64_t{0};
  uint32_t m_HideWord = 0;
  uint32_t m_Flags = kObjConstructed;
  uint32_t m_State = kStateInitialBits;
  int32_t m_Serial = 0;
  int32_t m_SceneValue = -1;
  int32_t m_LastDrawnFrame = -1;
  int32_t m_CharacterCaster = 1;
  CColor m_OutlineColor{0xFFFFFFFFu};
  float m_Phase[2] = {0.0f, 0.0f};
  float m_GroundAltitude = 0.0f;
  float m_OutlineWidth = 0.0f;
  IObjectScene* m_Scene = nullptr;
  CBoundingBox m_Bounds;
  Object* m_PartsSource = nullptr;
  CListNode* m_SourcePartsSeen = nullptr;  // the source's parts list when last taken
  std::unique_ptr<CPartMatrixOverrides> m_Overrides;
  std::unique_ptr<CTextureProjector*> m_Projector;
  CShadowSlot* m_ShadowSlot = nullptr;
  Object* m_NextObject = nullptr;

 protected:
  Object();
  ~Object() override;

 private:
  void PlacePart(const CObjectPart& part, const CSkeleton* skeleton, const CMatrix43* matrices, CMatrix43& out) const;
  void DrawParts(const CSkeleton* skeleton, const CMatrix43* matrices, bool outline);
  void DropAllLinks();
};

// The object the calling thread is drawing or posing (null when none).
Object* GetCurrentObject();
void SetCurrentObject(Object* object);

// The chain of live objects, newest first.
Object* FirstObject();

// Links (each direction holds one reference on its object).
CObjectLink* LinkObjects(Object* from, Object* to, CScene* tag);
void UnlinkObjects(Object* from, Object* to, CScene* tag);
void UnlinkObjectsByTag(Object* object, CScene* tag);
void CopyObjectLinks(Object* source, Object* destination);

void RefreshObjectsUsingMesh(CMeshRecord* mesh);

// The level of detail of a part: its mesh's bounding radius, the field of view, the object's
// scale and the squared distance from the eye.
int DetailLevelFor(float meshRadius, float fov, float scale, float squaredDistance);
// The viewing quadrant 0..3 of an eye at (x, y) in the object's turned space.
int ViewingQuadrant(float x, float y);

namespace testing {
int LiveObjectCount();
}  // namespace testing

}  // namespace RZ
