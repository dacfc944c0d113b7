#pragma once
// Free forms: small pieces of geometry that code builds vertex by vertex and draws as an indexed
// triangle list (the distorting mirrors' grids, the shadows' ground quad). A description is a
// drawable, so it can also be sorted into the draw lists. The engine keeps one global description
// from engine start to engine stop.

#include <cstdint>

#include "engine/foundation/vector.h"
#include "engine/render/drawable.h"
#include "engine/render/geometry_pool.h"

namespace RZ {

class CMaterial;

class CFreeForm {
 public:
  enum Flags : uint32_t {
    kOneShot = 0x2,                           // the description releases itself after drawing
    kScreen = kFreeFormScreen,                // pre-transformed screen vertices: the second drawing path
    kIdentityWorld = kFreeFormIdentityWorld,  // set at construction
  };

  class CDesc : public CDrawable {
   public:
    CDesc() = default;

    // Sets both counts; an array is replaced, zero-filled, only when its capacity is smaller
    // than the new count (arrays never shrink). Negative counts count as 0. False (and the counts
    // 0) when memory runs out.
    bool Allocate(int32_t vertexCount, int32_t triangleCount);

    // Distance from the centre to the camera eye.
    float GetDepth() override;
    // Draws the triangles when both counts are non-zero, then releases a one-shot description.
    void Draw() override;

    CFreeFormVertex* Vertices() { return m_Vertices; }
    uint16_t* Triangles() { return m_Triangles; }  // three indices a triangle

    int32_t m_VertexCapacity = 0;
    int32_t m_TriangleCapacity = 0;
    int32_t m_VertexCount = 0;
    int32_t m_TriangleCount = 0;
    uint32_t m_FormFlags = kIdentityWorld;
    CVector3 m_Centre{0.0f, 0.0f, 0.0f};
    CMaterial* m_Material = nullptr;

   protected:
    ~CDesc() override;

   private:
    CFreeFormVertex* m_Vertices = nullptr;
    uint16_t* m_Triangles = nullptr;
  };

  // A new description with one reference (null when memory is exhausted).
  static CDesc* CreateDesc();
  // Engine start and stop: the global description made and released.
  static void Init();
  static void Shutdown();
  static CDesc* GetGlobalDesc();
};

// Draws the description when there is one.
void DrawFreeForm(CFreeForm::CDesc* desc);

}  // namespace RZ
