// RZ::CTextureProjector: a reference-counted mapping of world positions to texture coordinates
// (a shadow or light map laid over the scene). The material's projector stage reads texture
// coordinates from camera-space positions, so each projector keeps a camera-space version of
// its matrix, made again after every view change. Main thread only.
#pragma once

#include <cstdint>

#include "engine/foundation/matrix.h"

namespace RZ {

class CTextureRecord;

enum ProjectorFlags : uint32_t {
  kProjectorModulate2x = 0x1,  // combine with modulate 2x instead of modulate
};

class CTextureProjector {
 public:
  // A new projector (count 1, identity matrices, no texture) at the head of the global list;
  // null when memory is exhausted.
  static CTextureProjector* Create();

  // Takes a reference on the new texture before releasing the old one (the same one is safe).
  void SetTexture(CTextureRecord* texture);
  CTextureRecord* GetTexture() const { return m_Texture; }
  void AddRef() { ++m_RefCount; }
  // At 0 the projector leaves the list, releases its texture and is freed.
  void Release();
  // The camera matrix: made from the source matrix and the stored inverse view when the view
  // changed since it was last made.
  const CMatrix44& GetMatrix();

  CTextureRecord* m_Texture = nullptr;
  int32_t m_RefCount = 1;
  CMatrix44 m_CameraMatrix;
  int32_t m_ChangeStamp = -1;
  CMatrix43 m_Source;  // world to texture coordinates, written by the owner
  CTextureProjector* m_Next = nullptr;
  uint32_t m_Flags = 0;

 private:
  CTextureProjector() = default;
  ~CTextureProjector() = default;
};

// The inverse view is copied from the camera and the view change counter counts up (called by
// the camera on every look-at).
void UpdateProjectorView();
int32_t ProjectorViewCounter();
CTextureProjector* FirstTextureProjector();

// The projector of the object being drawn (no reference), read by the materials.
void SetCurrentProjector(CTextureProjector* projector);
CTextureProjector* GetCurrentProjector();

}  // namespace RZ
