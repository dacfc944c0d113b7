/*
 * Places, animates, submits and draws scene objects, each a world matrix with a list of mesh
 * parts, an optional animation controller and links to other objects. Submit tests visibility,
 * then queues the object in a draw list or draws it at once. Draw poses the skeleton unless
 * Animate has already done so, draws the parts and casts the shadow. Meshes can be shared between
 * objects, so texture overrides and the outline flag are put on a mesh for one pass and taken off
 * again. Parts and links hold counted references, which fixes the order of many steps.
 */
#include "engine/objects/object.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "engine/foundation/angle.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/random.h"
#include "engine/objects/anim_batch.h"
#include "engine/objects/anim_controller.h"
#include "engine/objects/anim_variant_set.h"
#include "engine/objects/clip_buffer.h"
#include "engine/objects/list_node.h"
#include "engine/objects/mesh_draw.h"
#include "engine/objects/mesh_record.h"
#include "engine/objects/shadows.h"
#include "engine/objects/skeleton.h"
#include "engine/render/camera.h"
#include "engine/render/draw_list.h"
#include "engine/render/material.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_projector.h"
#include "engine/render/texture_record.h"

namespace RZ {
namespace {

// One pointer per thread, so an object being posed on a worker does not disturb the one the main
// thread is drawing.
thread_local Object* t_CurrentObject = nullptr;
Object* g_FirstObject = nullptr;
int32_t g_ObjectCounter = 0;
int32_t g_PartCounter = 0;
int g_LiveObjects = 0;

CObjectPart* PartOf(const CListNode* node) { return static_cast<CObjectPart*>(node->item); }

bool NameStartsWith(const CMeshRecord* mesh, const char* prefix) {
  return std::strncmp(mesh->Name(), prefix, std::strlen(prefix)) == 0;
}

// Sets the object as the thread's current object for one scope.
class CCurrentObjectScope {
 public:
  explicit CCurrentObjectScope(Object* object) : m_Previous(t_CurrentObject) { t_CurrentObject = object; }
  ~CCurrentObjectScope() { t_CurrentObject = m_Previous; }
  CCurrentObjectScope(const CCurrentObjectScope&) = delete;
  CCurrentObjectScope& operator=(const CCurrentObjectScope&) = delete;

 private:
  Object* m_Previous;
};

// Gives back one reference per override texture and one for the mesh, matching what SetPartTexture
// and AddPart took.
void FreePart(CObjectPart* part) {
  if (part == nullptr) return;
  if (part->textures != nullptr) {
    for (int i = 0; i < part->OverrideCount(); ++i) {
      if (part->textures[i] != nullptr) ReleaseTexture(part->textures[i]);
    }
    delete[] part->textures;
  }
  if (part->mesh != nullptr) part->mesh->Release();
  delete part;
}

// Removes the first link to `object` (with the tag, unless anyTag) from a list; true when one
// went. The link's reference on its object is dropped.
bool RemoveLink(CObjectLink** head, Object* object, CScene* tag, bool anyTag) {
  // LinkObjects makes at most one link per pair, so the search can stop at the first match even
  // when its tag differs.
  for (CObjectLink** link = head; *link != nullptr; link = &(*link)->next) {
    if ((*link)->object != object) continue;
    if (!anyTag && (*link)->tag != tag) return false;
    CObjectLink* gone = *link;
    *link = gone->next;
    Object* held = gone->object;
    delete gone;
    // Released last, because this may destroy the object; the list no longer contains the link by
    // then.
    held->Release();
    return true;
  }
  return false;
}

CObjectLink* FindTagged(CObjectLink* head, CScene* tag) {
  for (CObjectLink* link = head; link != nullptr; link = link->next) {
    if (link->tag == tag) return link;
  }
  return nullptr;
}

// Rows 0 to 2 are compared with the unit axes and row 3, the translation, with zero. The squared
// error may reach 0.00001, a length of about 0.003.
bool NearIdentityRow(const CMatrix43& m, int r) {
  const float ex = r == 0 ? 1.0f : 0.0f, ey = r == 1 ? 1.0f : 0.0f, ez = r == 2 ? 1.0f : 0.0f;
  const float dx = m.m[r][0] - ex, dy = m.m[r][1] - ey, dz = m.m[r][2] - ez;
  return dx * dx + dy * dy + dz * dz <= 0.00001f;
}

}  // namespace

Object* GetCurrentObject() { return t_CurrentObject; }
void SetCurrentObject(Object* object) { t_CurrentObject = object; }
Object* FirstObject() { return g_FirstObject; }

Object::Object() {
  m_Serial = g_ObjectCounter++;
  m_NextObject = g_FirstObject;
  g_FirstObject = this;
  ++g_LiveObjects;
  SetPosition(CVector3(0.0f, 0.0f, 0.0f), WrapAngle(0.0f), 1.0f);
}

Object* Object::Create() { return new (std::nothrow) Object(); }

Object::~Object() {
  if (HasFlag(kObjDestroyed)) return;
  // Comes before anything is freed, so that no draw list keeps a pointer to a half-destroyed
  // object.
  UnlinkFromDrawLists(this);
  m_Flags &= ~kObjMeshAnimationStarted;
  m_Controller.reset();
  if (m_Projector) {
    if (*m_Projector != nullptr) (*m_Projector)->Release();
    m_Projector.reset();
  }
  DropAllLinks();
  // With a parts source this returns at once, as the borrowed parts belong to the source.
  SetMesh(nullptr);
  m_Overrides.reset();
  m_Flags |= kObjDestroyed;
  for (Object** link = &g_FirstObject; *link != nullptr; link = &(*link)->m_NextObject) {
    if (*link == this) {
      *link = m_NextObject;
      break;
    }
  }
  --g_LiveObjects;
  if (m_PartsSource != nullptr) {
    // Releasing the source may run this destructor for it, which walks the global chain, so this
    // object must already be out of the chain.
    Object* source = m_PartsSource;
    m_PartsSource = nullptr;
    source->Release();
  }
}

// Each link holds a reference on its object, so a dying object is normally linked no more; any
// link left is taken out of both sides here without touching the dying object's count.
void Object::DropAllLinks() {
  auto unhook = [this](CObjectLink** head) {
    for (CObjectLink** link = head; *link != nullptr; link = &(*link)->next) {
      if ((*link)->object != this) continue;
      CObjectLink* gone = *link;
      *link = gone->next;
      delete gone;
      return;
    }
  };
  while (m_Incoming != nullptr) {
    CObjectLink* link = m_Incoming;
    m_Incoming = link->next;
    unhook(&link->object->m_Outgoing);
    // The other object is released only after both halves of the link are gone, because this may
    // destroy it and its own DropAllLinks must not meet them.
    Object* other = link->object;
    delete link;
    other->Release();
  }
  while (m_Outgoing != nullptr) {
    CObjectLink* link = m_Outgoing;
    m_Outgoing = link->next;
    unhook(&link->object->m_Incoming);
    Object* other = link->object;
    delete link;
    other->Release();
  }
}

float Object::GetDepth() { return VectorLength(Position() - GetCamera().m_Eye); }

// ---------------------------------------------------------------------------------------------
// Placement

void Object::SetPosition(const CVector3& position, float yaw, float scale) {
  if (scale == 1.0f) {
    m_World.SetIdentity();
  } else {
    m_World.SetScale(scale, scale, scale);
  }
  m_World.SetTranslation(position);
  if (yaw != 0.0f) m_World.PreRotateZ(yaw);
  m_Scale = scale;
  m_Yaw = yaw;
  // The inverse has to follow each change of m_World; SelectDetailLevels uses it to bring the eye
  // into object space.
  m_InverseWorld.SetInverse(m_World);
}

void Object::SetPositionScale(const CVector3& position, float yaw, const CVector3& scales) {
  // Scales below 0.001, zero and negative ones included, are raised to it, so the matrix stays
  // invertible.
  const float sx = scales.x < 0.001f ? 0.001f : scales.x;
  const float sy = scales.y < 0.001f ? 0.001f : scales.y;
  const float sz = scales.z < 0.001f ? 0.001f : scales.z;
  m_World.SetScale(sx, sy, sz);
  m_World.SetTranslation(position);
  if (yaw != 0.0f) m_World.PreRotateZ(yaw);
  // The largest axis stands for the whole object in the choice of detail levels: scales of (1, 3,
  // 2) count as 3.
  m_Scale = std::fmax(sx, std::fmax(sy, sz));
  m_Yaw = yaw;
  m_InverseWorld.SetInverse(m_World);
}

void Object::SetMatrix(const CMatrix43& matrix) {
  m_World = matrix;
  // Only the yaw is taken from the matrix; m_Scale keeps its earlier value.
  m_Yaw = matrix.GetEulerAngles().z;
  m_InverseWorld.SetInverse(m_World);
}

// ---------------------------------------------------------------------------------------------
// Parts

CListNode* Object::FirstPartNode() const {
  // Sources may be chained, and the parts are those of the last object in the chain. The chain
  // must therefore end at an object without a source.
  const Object* owner = this;
  while (owner->m_PartsSource != nullptr) owner = owner->m_PartsSource;
  return owner->m_Parts;
}

int Object::PartCount() const {
  int n = 0;
  for (CListNode* node = FirstPartNode(); node != nullptr; node = node->next) ++n;
  return n;
}

CMeshRecord* Object::GetPartMesh(int i) const {
  if (i < 0) return nullptr;
  for (CListNode* node = FirstPartNode(); node != nullptr; node = node->next) {
    if (i-- == 0) return PartOf(node)->mesh;
  }
  return nullptr;
}

// Appends a part and returns its id, or -1 for a null mesh or when the parts are borrowed. Adding
// at the tail keeps the first part first, which matters because its mesh supplies the animation
// variants, the draw-list property and the hit test.
int Object::AddPart(CMeshRecord* mesh, bool scenePart) {
  if (mesh == nullptr || m_PartsSource != nullptr) return -1;
  CListNode* node = AllocListNode();
  auto* part = new CObjectPart;
  mesh->AddRef();
  part->mesh = mesh;
  part->id = g_PartCounter++;
  part->flags = 0xFF00u | (scenePart ? kPartScenePart : 0u);
  std::memset(part->offset.m, 0, sizeof(part->offset.m));
  node->item = part;
  CListNode** tail = &m_Parts;
  while (*tail != nullptr) tail = &(*tail)->next;
  *tail = node;
  // Linked meshes become further parts through a recursive call, so they bring their own linked
  // meshes along. The new part takes its own reference before extra gives up the one from GetMesh.
  for (const auto& linked : mesh->m_LinkedNames) {
    char name[64];
    std::snprintf(name, sizeof(name), "%s.msh", linked.Text());
    TRef<CMeshRecord> extra = GetMesh(name, true);
    if (extra) AddPart(extra.Get(), false);
  }
  UpdateBounds();
  if ((mesh->m_Flags & kMeshQuadrantSorted) != 0) m_Flags |= kObjSortedParts;
  return part->id;
}

void Object::RemoveAllParts() {
  if (m_PartsSource != nullptr) {
    // Borrowed parts stay with their owner. Forgetting the list seen makes the next Draw rebuild
    // the bounds if the source has parts.
    m_SourcePartsSeen = nullptr;
    return;
  }
  while (m_Parts != nullptr) {
    CListNode* node = m_Parts;
    m_Parts = node->next;
    FreePart(PartOf(node));
    FreeListNode(node);
  }
  m_Flags &= ~(kObjSortedParts | kObjSetOrFacade);
  UpdateBounds();
}

void Object::RemovePart(CMeshRecord* mesh) {
  if (m_PartsSource != nullptr || mesh == nullptr) return;
  for (CListNode** link = &m_Parts; *link != nullptr; link = &(*link)->next) {
    if (PartOf(*link)->mesh != mesh) continue;
    CListNode* node = *link;
    *link = node->next;
    FreePart(PartOf(node));
    FreeListNode(node);
    return;
  }
}

void Object::SetMesh(CMeshRecord* mesh) {
  if (m_PartsSource != nullptr) return;
  // The overrides are indexed by sub-object, so they are kept only when the same mesh is set
  // again. The comparison must come before the old parts go.
  if (mesh != GetPartMesh(0)) m_Overrides.reset();
  TRef<CMeshRecord> keep(mesh);  // the mesh may be held only by the parts about to go
  RemoveAllParts();
  AddPart(mesh, false);
  m_Flags &= ~kObjMeshAnimationStarted;
  if (mesh != nullptr) {
    SetFlag(kObjDrawInList4, mesh->HasProperty("[isdrawinlist2notlist1]"));
    SetFlag(kObjSetOrFacade, NameStartsWith(mesh, "fac_") || NameStartsWith(mesh, "set_"));
    if ((mesh->m_Flags & kMeshRandomAnimations) != 0) StartMeshAnimation();
  }
  UpdateBounds();
}

void Object::SetPartsSource(Object* source) {
  if (source == this) return;
  // Taking the new reference first keeps the source alive when the same one is set again.
  if (source != nullptr) source->AddRef();
  if (m_PartsSource != nullptr) m_PartsSource->Release();
  m_PartsSource = source;
  m_SourcePartsSeen = source != nullptr ? source->FirstPartNode() : nullptr;
  UpdateBounds();
}

void Object::SetHideBit(int n, bool on) {
  if (n < 1 || n > 16) return;
  // Number n maps to bit n-1, the numbering CSubMesh uses for its show and hide numbers: 1 gives
  // 0x1 and 16 gives 0x8000.
  const uint32_t bit = 1u << (n - 1);
  m_HideWord = on ? (m_HideWord | bit) : (m_HideWord & ~bit);
}

CSkeleton* Object::GetSkeleton() const {
  // The first part with a skeleton supplies it, which need not be part 0.
  for (CListNode* node = FirstPartNode(); node != nullptr; node = node->next) {
    if (CSkeleton* skeleton = PartOf(node)->mesh->m_Skeleton.Get()) return skeleton;
  }
  return nullptr;
}

CMeshRecord* Object::GetLargestPartMesh() const {
  CMeshRecord* best = nullptr;
  for (CListNode* node = FirstPartNode(); node != nullptr; node = node->next) {
    CMeshRecord* mesh = PartOf(node)->mesh;
    if (best == nullptr || mesh->m_Bounds.m_Radius > best->m_Bounds.m_Radius) best = mesh;
  }
  return best;
}

bool Object::IsThirtyBoneCharacter() const {
  const CMeshRecord* mesh = GetPartMesh(0);
  if (mesh == nullptr || (mesh->m_Flags & kMeshHasSkeleton) == 0 || !mesh->m_Skeleton) return false;
  return mesh->m_Skeleton->BoneCount() == 30;
}

void Object::UpdateBounds() {
  // The flag comes back only when every part's mesh has loaded, so until then GetBounds merges the
  // boxes again on each call. Without parts the old box stays in m_Bounds, marked invalid.
  m_Flags &= ~kObjBoundsValid;
  CListNode* node = FirstPartNode();
  if (node == nullptr) return;
  bool loaded = true;
  m_Bounds = PartOf(node)->mesh->m_Bounds;
  for (; node != nullptr; node = node->next) {
    const CMeshRecord* mesh = PartOf(node)->mesh;
    if (node != FirstPartNode()) m_Bounds.Merge(mesh->m_Bounds);
    if ((mesh->m_Flags & kMeshLoaded) == 0) loaded = false;
  }
  if (loaded) m_Flags |= kObjBoundsValid;
}

const CBoundingBox& Object::GetBounds() {
  if (!HasFlag(kObjBoundsValid)) UpdateBounds();
  return m_Bounds;
}

// Replaces one texture for one part without changing the shared mesh; a partId of -1 means the
// first part. The first call copies the mesh's texture list, because BindPartTextures swaps in a
// whole list rather than single entries.
void Object::SetPartTexture(int slot, CTextureRecord* texture, int partId) {
  if (m_PartsSource != nullptr) return;
  CObjectPart* part = nullptr;
  for (CListNode* node = m_Parts; node != nullptr; node = node->next) {
    if (partId == -1 || PartOf(node)->id == partId) {
      part = PartOf(node);
      break;
    }
  }
  if (part == nullptr) return;
  if (part->textures == nullptr) {
    // The count is stored in a few bits of the part's flags, so it is held to 255.
    const int count = part->mesh->TextureCount() > 255 ? 255 : part->mesh->TextureCount();
    part->textures = new CTextureRecord*[count > 0 ? count : 1]();
    for (int i = 0; i < count; ++i) {
      part->textures[i] = part->mesh->Texture(i);
      if (part->textures[i] != nullptr) ++part->textures[i]->m_RefCount;
    }
    part->flags = (part->flags & ~kPartOverrideCountMask) | static_cast<uint32_t>(count);
  }
  if (slot < 0 || slot >= part->OverrideCount()) return;
  // Taken before the old texture is released, so setting the same texture again cannot drop its
  // last reference.
  if (texture != nullptr) ++texture->m_RefCount;
  ReleaseTexture(part->textures[slot]);
  part->textures[slot] = texture;
}

// Used in pairs around DrawParts: true points the meshes at this object's textures, false gives
// them their own lists back. Without the second call, other objects sharing a mesh would be drawn
// with these textures.
void Object::BindPartTextures(bool bind) {
  for (CListNode* node = FirstPartNode(); node != nullptr; node = node->next) {
    CObjectPart* part = PartOf(node);
    if (part->textures == nullptr) continue;
    // The overrides are a copy of the mesh's list, so of its length.
    part->mesh->SetTextureList(bind ? part->textures : nullptr);
    part->mesh->ResolveTextures();
  }
  CMeshRecord* first = GetPartMesh(0);
  if (bind && HasFlag(kObjProjectedTexture) && first != nullptr && (first->m_Flags & kMeshSecondTexture) == 0 &&
      m_Projector) {
    SetCurrentProjector(*m_Projector);
  }
}

void Object::SetProjector(CTextureProjector* projector) {
  if (!HasFlag(kObjProjectedTexture)) return;
  // The outer pointer owns a cell made on first use; the cell holds the counted projector pointer,
  // which may be null.
  if (!m_Projector) m_Projector = std::make_unique<CTextureProjector*>(nullptr);
  if (*m_Projector == projector) return;
  if (projector != nullptr) projector->AddRef();
  if (*m_Projector != nullptr) (*m_Projector)->Release();
  *m_Projector = projector;
}

// ---------------------------------------------------------------------------------------------
// Animation

CAnimController* Object::GetAnimController() {
  if (!m_Controller) m_Controller = std::make_unique<CAnimController>(this);
  return m_Controller.get();
}

void Object::StartMeshAnimation() {
  if (HasFlag(kObjMeshAnimationStarted)) return;
  CMeshRecord* mesh = GetPartMesh(0);
  if (mesh == nullptr || (mesh->m_Flags & kMeshRandomAnimations) == 0) return;
  // The variant set and the controller must exist before PlayRandomMeshAnimation, which returns
  // without playing if either is missing.
  EnsureVariantSet(*mesh);
  GetAnimController();
  PlayRandomMeshAnimation();
  AddAnimatedObject(this);
  m_Flags |= kObjMeshAnimationStarted;
}

void Object::PlayRandomMeshAnimation() {
  CMeshRecord* mesh = GetPartMesh(0);
  if (mesh == nullptr || (mesh->m_Flags & kMeshRandomAnimations) == 0 || !m_Controller) return;
  const CAnimVariantSet* set = mesh->m_VariantSet.Get();
  if (set == nullptr || set->VariantCount() <= 0) return;
  const int n = set->VariantCount();
  int index = static_cast<int>(RandomInt(0, static_cast<uint32_t>(n)));
  // The clamps keep the index within 0 to n-1 even if the random value reaches n.
  if (index < 0) index = 0;
  if (index > n - 1) index = n - 1;
  m_Controller->Play(set->Variant(index), -1);
}

void Object::RefreshMeshProperties() {
  CMeshRecord* mesh = GetPartMesh(0);
  SetFlag(kObjDrawInList4, mesh != nullptr && mesh->HasProperty("[isdrawinlist2notlist1]"));
}

void RefreshObjectsUsingMesh(CMeshRecord* mesh) {
  // Each part holds a reference on its mesh, so a count of 1 is taken to mean that no object uses
  // it, and the walk is skipped.
  if (mesh == nullptr || mesh->GetRefCount() == 1) return;
  for (Object* o = g_FirstObject; o != nullptr; o = o->m_NextObject) {
    if (o->GetPartMesh(0) == mesh) o->RefreshMeshProperties();
  }
}

// Poses the object ahead of Draw and computes its shadow in the given slot. Setting kObjPosed
// makes Draw keep this pose and makes CastShadow return early, so the shadow is not computed
// twice. The controller keeps the matrices pointer, so the buffer must outlive this call.
void Object::Animate(CMatrix43* matrices, CClipBuffer* clip, CShadowSlot* slot) {
  CCurrentObjectScope current(this);
  if (m_Controller) {
    const bool posed = m_Controller->Pose(matrices);
    m_State = posed ? (m_State | kStatePoseApplied) : (m_State & ~kStatePoseApplied);
    m_Controller->m_BoneBuffer = matrices;
  }
  m_Flags |= kObjPosed;
  if (!HasFlag(kObjDrawInList4) && slot != nullptr) ComputeShadow(slot, m_CharacterCaster != 0, this, matrices, clip);
}

void Object::CastShadow(CMatrix43* matrices) {
  if (!HasFlag(kObjCastsShadow) || HasFlag(kObjPosed) || HasFlag(kObjDrawInList4)) return;
  CShadowSlot* slot = AllocShadowSlot(true, this);
  if (slot == nullptr) return;
  // The shadow is computed right here with the main clip buffer, so the slot must not count as the
  // worker's.
  slot->flags &= ~kSlotWorker;
  ComputeShadow(slot, m_CharacterCaster != 0, this, matrices, MainClipBuffer());
}

// ---------------------------------------------------------------------------------------------
// Levels of detail

int ViewingQuadrant(float x, float y) {
  // Points on the axes have fixed quadrants: (0, 0) gives 1, (0, -1) gives 2 and (3, -1) gives 3.
  if (y >= 0.0f) return x > 0.0f ? 0 : 1;
  return x <= 0.0f ? 2 : 3;
}

int DetailLevelFor(float meshRadius, float fov, float scale, float squaredDistance) {
  // A radius of 1.1 gives d of about 1; with fov 1.2217306 and scale 1 the limits are then 5, 12,
  // 20 and 35. A squared distance of 100 is above 25 but below 144, so the level is 1. The clamp
  // acts before fov and scale, which can still take d outside 0.35 to 1.5.
  float d = meshRadius * 0.9090909f;
  if (d < 0.35f) d = 0.35f;
  if (d > 1.5f) d = 1.5f;
  d = d * (1.2217306f / fov) * scale;
  const float limits[4] = {5.0f * d, 12.0f * d, 20.0f * d, 35.0f * d};
  for (int level = 0; level < 4; ++level) {
    if (squaredDistance < limits[level] * limits[level]) return level;
  }
  return 4;
}

void Object::SelectDetailLevels() {
  const CCamera& camera = GetCamera();
  m_Flags &= ~kObjQuadrantMask;
  if (HasFlag(kObjSortedParts)) {
    CMatrix43 turned = m_InverseWorld;
    // Turning the eye by an eighth of a circle puts the quadrant borders on the diagonals between
    // the object's axes instead of on the axes.
    turned.PostRotateZ(0.7853982f);
    CVector3 eye = camera.m_Eye;
    turned.TransformPoint(eye);
    m_Flags |= static_cast<uint32_t>(ViewingQuadrant(eye.x, eye.y)) << kObjQuadrantShift;
  }
  const float distance = VectorLengthSquared(camera.m_Eye - Position());
  for (CListNode* node = FirstPartNode(); node != nullptr; node = node->next) {
    CObjectPart* part = PartOf(node);
    const int level = HasFlag(kObjNoDetailLevels)
                          ? 0
                          : DetailLevelFor(part->mesh->m_Bounds.m_Radius, camera.m_Fov, m_Scale, distance);
    // The level is kept per part because the mesh radii differ.
    part->flags = (part->flags & ~kPartDetailMask) | (static_cast<uint32_t>(level) << kPartDetailShift);
  }
}

// ---------------------------------------------------------------------------------------------
// Submit and draw

void Object::Submit(bool toList) {
  CMeshRecord* first = GetPartMesh(0);
  if (first == nullptr) return;
  bool visible = IsObjectVisible(GetBounds(), this);
  // The flag is good for one submit: it is cleared even when the object was visible anyway.
  if (HasFlag(kObjPassNextVisibility)) {
    m_Flags &= ~kObjPassNextVisibility;
    visible = true;
  }
  if (!visible) {
    // An object out of view is still submitted when the object at the head of its incoming links
    // is in view, so a linked object does not vanish before its carrier. The other incoming links
    // are not asked.
    if (m_Incoming == nullptr) return;
    Object* carrier = m_Incoming->object;
    if (carrier == nullptr || carrier->GetPartMesh(0) == nullptr) return;
    if (!IsObjectVisible(carrier->GetBounds(), carrier)) return;
  }
  if (m_Controller) m_Controller->NoteSubmitted();
  SetFlag(kObjCopyOf2000000, HasFlag(kObjFlag2000000));
  if (!toList) {
    Draw();
  } else if (HasFlag(kObjDrawInList4)) {
    // This case is tested before the shadow flag, so list 4 objects do not prepare the animation
    // worker; Animate and CastShadow skip their shadows too.
    AddToDrawList(this, 4);
  } else if (HasFlag(kObjCastsShadow)) {
    AddToDrawList(this, 1);
    PrepareAnimWorker();
  } else {
    AddToDrawList(this, 0);
  }
}

void Object::PlacePart(const CObjectPart& part, const CSkeleton* skeleton, const CMatrix43* matrices,
                       CMatrix43& out) const {
  const int bone = part.BoneIndex();
  // The factors apply from left to right: the part's offset, the bone's bind matrix, its posed
  // matrix, then the object's world matrix. The bone index must be within the skeleton, which
  // DrawParts checks first.
  out = CMatrix43::Product(part.offset, skeleton->m_Bones[static_cast<size_t>(bone)].m_Bind);
  out.Multiply(matrices[bone]);
  out.Multiply(m_World);
}

void Object::DrawParts(const CSkeleton* skeleton, const CMatrix43* matrices, bool outline) {
  CCamera& camera = GetCamera();
  const bool posed = (m_State & kStatePoseApplied) != 0 && skeleton != nullptr;
  const int bones = skeleton != nullptr ? skeleton->BoneCount() : 0;
  for (CListNode* node = FirstPartNode(); node != nullptr; node = node->next) {
    CObjectPart* part = PartOf(node);
    // A part whose bone index lies outside the skeleton or the pose buffer is drawn with the
    // object's own world matrix.
    const bool placed = posed && part->BoneIndex() < bones && part->BoneIndex() < kPoseMatrixCount;
    if (placed) {
      CMatrix43 world(CMatrix43::kUninitialised);
      PlacePart(*part, skeleton, matrices, world);
      camera.SetWorldMatrix(world, true);
    }
    // DrawMesh is given only the mesh, so the part's detail level is put into the object's flags
    // for the call.
    m_Flags = (m_Flags & ~kObjDetailMask) | (static_cast<uint32_t>(part->DetailLevel()) << kObjDetailShift);
    // The mesh may be shared, so the flag is up only for this one draw.
    if (outline) part->mesh->m_Flags |= kMeshOutlinePass;
    DrawMesh(part->mesh);
    if (outline) part->mesh->m_Flags &= ~kMeshOutlinePass;
    if (placed) camera.SetWorldMatrix(m_World, true);
  }
}

void Object::Draw() {
  m_LastDrawnFrame = static_cast<int32_t>(FrameCounter());
  // A source does not notify its borrowers. Comparing its first node with the one last seen
  // reveals a replaced list, and the bounds are then rebuilt.
  if (m_PartsSource != nullptr && m_PartsSource->FirstPartNode() != m_SourcePartsSeen) {
    m_SourcePartsSeen = m_PartsSource->FirstPartNode();
    UpdateBounds();
  }
  // Runs before the hidden test, so the animation of a hidden object starts as well.
  StartMeshAnimation();
  if (HasFlag(kObjHidden)) return;
  CCurrentObjectScope current(this);
  // When Animate has already run, its pose bit and the stored detail levels stand.
  if (!HasFlag(kObjPosed)) {
    m_State &= ~kStatePoseApplied;
    SelectDetailLevels();
  }
  CSkeleton* skeleton = GetSkeleton();
  CMatrix43* matrices = GetCurrentBoneMatrices();
  if (m_Controller && skeleton != nullptr && !HasFlag(kObjPosed)) {
    const bool posed = m_Controller->Pose(matrices);
    m_State = posed ? (m_State | kStatePoseApplied) : (m_State & ~kStatePoseApplied);
  }
  CCamera& camera = GetCamera();
  camera.SetWorldMatrix(m_World, true);
  // Draw list 1 marks an outlined object it hands on to list 2: there it only casts its shadow.
  if ((m_State & kStateShadowOnly) != 0 || (CDrawable::m_Flags & CDrawable::kMoved) != 0) {
    CastShadow(matrices);
    return;
  }
  if (FirstPartNode() != nullptr) {
    if (HasFlag(kObjOutlined)) {
      const float distance = VectorLength(camera.m_Eye - Position());
      // The scale grows with the distance to offset the shrinking by perspective: at distance 10,
      // screen width 1024 and fov 0.5235988 it is 0.3.
      SetOutlineScale(distance * 0.03f * camera.m_ScreenWidth / 1024.0f * camera.m_Fov * 1.9098592f);
      const bool locked = IsMaterialLocked();
      SetMaterialLock(false);
      DrawParts(skeleton, matrices, true);
      SetMaterialLock(locked);
    }
    BindPartTextures(true);
    DrawParts(skeleton, matrices, false);
    BindPartTextures(false);
    // BindPartTextures(false) does not reset the projector, so it is cleared here before another
    // object draws.
    SetCurrentProjector(nullptr);
    CastShadow(matrices);
    // Only lists below 3 queue the receiver pass, so an object drawn from list 3 does not queue
    // itself again.
    if (HasFlag(kObjShadowReceiver) && CurrentDrawList() < 3) AddToDrawList(this, 3);
  }
}

void Object::DrawShadowReceiver() {
  CCurrentObjectScope current(this);
  CCamera& camera = GetCamera();
  for (CListNode* node = FirstPartNode(); node != nullptr; node = node->next) {
    camera.SetWorldMatrix(m_World, true);
    DrawMeshShadowReceiver(PartOf(node)->mesh);
  }
}

// ---------------------------------------------------------------------------------------------
// Hit test

namespace {

// The pointer against a sphere projected to the screen.
bool HitSphere(const CVector3& centre, float radius, float* distance) {
  const CCamera& camera = GetCamera();
  CVector2 c, edge;
  if (!camera.WorldToScreen(centre, c)) return false;
  // The radius on screen is measured by projecting a second point, moved by the radius along the
  // camera's right axis. A centre or edge that cannot be projected counts as no hit.
  if (!camera.WorldToScreen(centre + camera.m_Right * radius, edge)) return false;
  const float r = edge.x - c.x;
  const CVector2 pointer = camera.m_Pointer;
  const float d = (pointer - c).Length();
  const float miss = (d - r) * (d - r);
  if (miss < *distance) *distance = miss;
  return miss < r * r;
}

}  // namespace

bool Object::HitTest(float* distance) {
  float ignored = 0.0f;
  if (distance == nullptr) distance = &ignored;
  *distance = FLT_MAX;
  CMeshRecord* first = GetPartMesh(0);
  const CSkeleton* skeleton = first != nullptr ? first->m_Skeleton.Get() : nullptr;
  // A 30-bone character is tested by spheres around its tracked points instead of by its mesh, and
  // the first hit ends the test.
  if (m_Controller && skeleton != nullptr && skeleton->Has30Bones()) {
    CVector3 low = m_Controller->TrackedPoint(0);
    // This sphere sits 0.5 below tracked point 0, but never below a height of 0.5: z 1.6 gives 1.1
    // and z 0.8 gives 0.5.
    low.z = std::fmax(low.z - 0.5f, 0.5f);
    if (HitSphere(low, 0.2f, distance)) return true;
    if (HitSphere(m_Controller->TrackedPoint(0), 0.2f, distance)) return true;
    if (HitSphere(m_Controller->TrackedPoint(1), 0.15f, distance)) return true;
    return HitSphere(m_Controller->TrackedPoint(3), 0.2f, distance);
  }
  if (first == nullptr) return false;
  // Only the first part's mesh is picked; further parts do not take part in the test.
  GetCamera().SetWorldMatrix(m_World, false);
  return PickMesh(first, distance);
}

// ---------------------------------------------------------------------------------------------
// Sub-object overrides

bool Object::GetPartMatrixOverride(int i, CMatrix43& out) const {
  // Flag 0 marks an override in use, 1 one that was set to the identity, and 255 one not set since
  // the table was made.
  if (!m_Overrides || i < 0 || i >= m_Overrides->count || m_Overrides->flags[i] != 0) return false;
  out = m_Overrides->matrices[i];
  return true;
}

void Object::SetPartMatrixOverride(const CMatrix43* matrix, int i, int n) {
  if (matrix == nullptr || i < 0 || i >= n) return;
  const bool identity = NearIdentityRow(*matrix, 0) && NearIdentityRow(*matrix, 1) && NearIdentityRow(*matrix, 2) &&
                        NearIdentityRow(*matrix, 3);
  // An identity matrix alone is no reason to allocate a table.
  if (!m_Overrides && identity) return;
  // A different count means a different set of sub-objects, so a new table replaces the old one
  // and earlier overrides are lost.
  if (!m_Overrides || m_Overrides->count != n) {
    auto table = std::make_unique<CPartMatrixOverrides>();
    table->count = n;
    table->matrices = std::make_unique<CMatrix43[]>(static_cast<size_t>(n));
    table->flags = std::make_unique<uint8_t[]>(static_cast<size_t>(n));
    std::memset(table->flags.get(), 255, static_cast<size_t>(n));
    m_Overrides = std::move(table);
  }
  m_Overrides->matrices[i] = *matrix;
  m_Overrides->flags[i] = identity ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Links

CObjectLink* LinkObjects(Object* from, Object* to, CScene* tag) {
  // A link is stored as two halves, one in each object's list, and each half holds a reference on
  // the object it points to. A pair already linked keeps its link and its tag, whatever tag is
  // passed.
  if (from == nullptr || to == nullptr) return nullptr;
  for (CObjectLink* link = to->m_Incoming; link != nullptr; link = link->next) {
    if (link->object == from) return link;
  }
  from->AddRef();
  to->m_Incoming = new CObjectLink{from, to->m_Incoming, tag};
  to->AddRef();
  from->m_Outgoing = new CObjectLink{to, from->m_Outgoing, tag};
  return from->m_Outgoing;
}

void UnlinkObjects(Object* from, Object* to, CScene* tag) {
  if (from == nullptr || to == nullptr) return;
  // Either removal may drop the last reference of the other object: hold both until done.
  from->AddRef();
  to->AddRef();
  RemoveLink(&to->m_Incoming, from, tag, false);
  RemoveLink(&from->m_Outgoing, to, tag, false);
  to->Release();
  from->Release();
}

// Removes the object's links with this tag in both directions. Each round searches again from the
// list heads, because a removal frees the link that was found.
void UnlinkObjectsByTag(Object* object, CScene* tag) {
  if (object == nullptr) return;
  object->AddRef();
  for (;;) {
    CObjectLink* out = FindTagged(object->m_Outgoing, tag);
    CObjectLink* in = FindTagged(object->m_Incoming, tag);
    if (out == nullptr && in == nullptr) break;
    if (out != nullptr) {
      Object* other = out->object;
      // Held across both removals, since the second drops the reference that the link had on it.
      other->AddRef();
      RemoveLink(&other->m_Incoming, object, tag, false);
      RemoveLink(&object->m_Outgoing, other, tag, false);
      other->Release();
    }
    if (in != nullptr) {
      Object* other = in->object;
      other->AddRef();
      RemoveLink(&object->m_Incoming, other, tag, false);
      RemoveLink(&other->m_Outgoing, object, tag, false);
      other->Release();
    }
  }
  object->Release();
}

// The destination's outgoing links are replaced by the source's, while the source's incoming links
// are added to those the destination already has. Tags are copied, and the source keeps its own
// links.
void CopyObjectLinks(Object* source, Object* destination) {
  if (source == nullptr || destination == nullptr || source == destination) return;
  source->AddRef();
  destination->AddRef();
  while (destination->m_Outgoing != nullptr) {
    Object* other = destination->m_Outgoing->object;
    other->AddRef();
    RemoveLink(&other->m_Incoming, destination, nullptr, true);
    RemoveLink(&destination->m_Outgoing, other, nullptr, true);
    other->Release();
  }
  for (CObjectLink* link = source->m_Outgoing; link != nullptr; link = link->next) {
    LinkObjects(destination, link->object, link->tag);
  }
  for (CObjectLink* link = source->m_Incoming; link != nullptr; link = link->next) {
    LinkObjects(link->object, destination, link->tag);
  }
  destination->Release();
  source->Release();
}

namespace testing {
int LiveObjectCount() { return g_LiveObjects; }
}  // namespace testing

}  // namespace RZ
