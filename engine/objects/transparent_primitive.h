// RZ::CPrimitiveTransparent: one sorted-transparent draw group deferred to draw list 4 for one
// frame, drawn far to near after everything opaque. It keeps the world matrix, the mesh, the
// group, the object (one reference each) and a copy of the object's drawing state as they were
// when it was queued. Main thread only.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"
#include "engine/foundation/ref_counted.h"
#include "engine/objects/mesh_draw_state.h"
#include "engine/render/drawable.h"

namespace RZ {

class CMeshPart;
class CMeshRecord;
class CSubMesh;
struct CGroupDrawContext;

class CPrimitiveTransparent : public CDrawable {
 public:
  // Depth 4 - blend order for ordered groups (orders 1, 2, 3 sort at 3, 2, 1 in the far-to-near
  // list), else the object's depth, 0 without an object.
  float GetDepth() override;
  void Draw() override;

  // Releases every primitive still pending (device release).
  static void ReleasePending();
  static int32_t PendingCount();

 private:
  friend CPrimitiveTransparent* MakeTransparentPrimitive(CMeshPart& part, const CGroupDrawContext& ctx);
  CPrimitiveTransparent() = default;
  ~CPrimitiveTransparent() override;
  void UnlinkPending();

  CMatrix43 m_World;
  CMeshPart* m_Part = nullptr;
  const CSubMesh* m_SubMesh = nullptr;
  int32_t m_Level = 0;
  CMeshRecord* m_Mesh = nullptr;  // one reference
  CDrawable* m_Object = nullptr;  // one reference
  bool m_HasState = false;
  CMeshDrawState m_State;
  CPrimitiveTransparent* m_NextPending = nullptr;
  CPrimitiveTransparent* m_PrevPending = nullptr;
  bool m_Pending = false;
};

// Queues the group of the context's object into list 4 (nothing, null, for a car body's group of
// an object without the transitions state bit). The list and the pending list hold it.
CPrimitiveTransparent* MakeTransparentPrimitive(CMeshPart& part, const CGroupDrawContext& ctx);

// The hook that binds and unbinds the object's part textures around a primitive's draw (the
// object floor sets it); null binds nothing.
void SetTransparentTextureBinder(void (*bind)(CDrawable* object, CMeshRecord* mesh, bool on));

}  // namespace RZ
