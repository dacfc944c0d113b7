// RZ::CMaterial: a shading type (EShadingType, 0..46) with up to three textures, two colours and flag bytes,
// turned into fixed-function device state by Apply through the render-state caches. Every
// surface the program draws, 3-D or 2-D, is drawn with one. Main thread only.
#pragma once

#include <cstdint>

#include "platform/d3d9/d3d9.h"

namespace RZ {

class CMeshRecord;
class CTextureRecord;

// Material flag bits.
enum MaterialFlags : uint8_t {
  kMaterialLighting = 0x01,
  kMaterialTwoSided = 0x02,
  kMaterialSecondLayer = 0x04,  // light map in the second texture
  kMaterialWrapU = 0x08,
  kMaterialWrapV = 0x10,
  kMaterialAlphaTest = 0x20,
  kMaterialZWrite = 0x40,
  kMaterialDepthTest = 0x80,
};

// Second flag bits.
enum MaterialSecondFlags : uint32_t {
  kMaterialDepthGreater = 0x001,  // depth function GREATER instead of LESSEQUAL
  kMaterialWaterBit1 = 0x002,     // cleared by MakeWaterMaterial
  kMaterialStillWater = 0x020,    // types 21 and 22 use the non-scrolling texture matrices
};

// The 47 shading types of a material (CMaterial::m_ShadingType; mesh files store the number).
// Each is one recipe of texture stages and blending, applied by ApplyShadingType
// (shading_types.cpp); types 2, 23, 24 and 40, and any larger value, set only the common states.
enum EShadingType : uint8_t {
  kShadingFactorColour = 0,          // no texture: diffuse x factor colour, opaque
  kShadingDiffuse = 1,               // no texture: diffuse colour and alpha, blended
  kShadingCommon2 = 2,               // the common states only
  kShadingLightMapped = 3,           // base x diffuse, opaque; light map or projector on stage 1
  kShadingPicture = 4,               // base x diffuse, diffuse alpha (the camera picture); light map on stage 1
  kShadingTextureAlpha = 5,          // base x diffuse, texture alpha; depth-sorted; light map or projector on stage 1
  kShadingSprite = 6,                // base x diffuse, diffuse x texture alpha; depth-sorted
  kShadingAdditive = 7,              // as kShadingSprite, added to the picture
  kShadingMultiply = 8,              // the texture multiplies the picture
  kShadingMultiply2x = 9,            // texture x picture x 2 (DESTCOLOR/SRCCOLOR)
  kShadingMaskedMultiply = 10,       // the current colour multiplies, masked by the second texture at set 1
  kShadingMasked = 11,               // base masked by the second texture on the same coordinates
  kShadingMaskedDiffuse = 12,        // base x diffuse masked by the second texture on the same coordinates
  kShadingMaskedSet1 = 13,           // base masked by the second texture at set 1, with diffuse alpha
  kShadingShadowReceiver = 14,       // textures set by the caller, multiplied stage by stage
  kShadingCameraSpace = 15,          // camera-space position coordinates; texture matrix set by the caller
  kShadingReflection = 16,           // reflection vector coordinates; projector on stage 1
  kShadingMaskedReflection = 17,     // reflection masked by the second texture
  kShadingFadedReflection = 18,      // reflection with the extra alpha byte as alpha
  kShadingDiffuseMultiply = 19,      // the diffuse colour multiplies the picture, texture alpha
  kShadingDiffuseColourBlend = 20,   // no texture: the diffuse colour blended by itself
  kShadingWater = 21,                // water tinted by the water's factor colour
  kShadingBumpWater = 22,            // water with the second texture on stage 3 (bump textures)
  kShadingCommon23 = 23,             // the common states only
  kShadingCommon24 = 24,             // the common states only
  kShadingMultiplyToo = 25,          // as kShadingMultiply
  kShadingFading = 26,               // base x diffuse, texture alpha x second colour (the fading variant of 3 and 5)
  kShadingDepthOnly = 27,            // writes depth only
  kShadingDiffuseTextureAlpha = 28,  // diffuse colour, diffuse x texture alpha
  kShadingStage1Mask = 29,           // base, alpha masked by the texture left on stage 1
  kShadingModulated = 30,            // base x diffuse in colour and alpha
  kShadingMaskedSet1Clamped = 31,    // base masked by the second texture at set 1, clamped
  kShadingTwoLayer = 32,             // base x second texture at set 1, colour and alpha
  kShadingDiffuseOpaque = 33,        // diffuse colour written as it is (ONE/ZERO)
  kShadingMaskedDiffuseAlpha = 34,   // base with diffuse alpha, masked by the second texture
  kShadingText = 35,                 // factor colour, factor x texture alpha (text)
  kShadingFactorAlpha = 36,          // base colour, factor alpha
  kShadingRefraction = 37,           // base x diffuse, screen-mapped second coordinates (refraction)
  kShadingThumbnail = 38,            // base x diffuse masked by the second texture (thumbnails)
  kShadingDetail = 39,               // base x diffuse x second texture at set 1, opaque
  kShadingCommon40 = 40,             // the common states only
  kShadingMaskedSet1Alpha = 41,      // base with the second texture's alpha at set 1
  kShadingKeyFill = 42,              // base x diffuse, masked by the second texture at set 1 (motion-key fill)
  kShadingBright = 43,               // base x diffuse x 4, alpha x 2, blended
  kShadingAdd2x = 44,                // base x diffuse x 2 added (ONE/ONE)
  kShadingScreen = 45,               // base x diffuse x 4, screen blend (ONE/INVSRCCOLOR)
  kShadingScreenSubtract = 46,       // as kShadingScreen, subtracted
};
constexpr uint8_t kLastShadingType = kShadingScreenSubtract;

class CMaterial {
 public:
  CMaterial() = default;
  // The textures are not released here: owners call ReleaseTextures (the material is a plain
  // record embedded in its owners).

  void Apply();
  // Takes a reference on the new texture before it releases the old one, so giving a material
  // the texture it already holds keeps it alive. A thumbnail texture makes the material type 38
  // and removes the second texture (the thumbnail mask slot stays empty).
  void SetBaseTexture(CTextureRecord* texture);
  void SetSecondTexture(CTextureRecord* texture);
  // Exchanges base and third texture (nothing without a third one). With remember the type is
  // kept and 3 or 5 become 26, 26 becomes 5; without, the remembered type comes back.
  void SwapThirdTexture(bool remember);
  void ReleaseTextures();
  // Types 5 and 6: their parts are depth-sorted triangle by triangle.
  bool IsSortedAlphaType() const { return m_ShadingType == kShadingTextureAlpha || m_ShadingType == kShadingSprite; }

  D3DCOLOR m_FactorColor = 0xFFFFFFFFu;  // texture factor of types 0, 35 and 36
  D3DCOLOR m_SecondColor = 0;            // texture factor of type 26
  // Mesh texture numbers (255 = none): base, its spare byte, second, its spare byte.
  uint8_t m_TextureIndex[4] = {255, 255, 255, 255};
  uint8_t m_ShadingType = kShadingFactorColour;  // an EShadingType
  uint8_t m_RememberedType = 0;
  uint8_t m_AlphaRef = 100;  // ALPHAREF when alpha testing; the stage count of type 14
  uint8_t m_ExtraAlpha = 0;  // factor alpha of type 18
  uint8_t m_USpeed = 0;
  uint8_t m_VSpeed = 0;
  uint8_t m_RotationSpeed = 0;
  uint8_t m_Flags = kMaterialLighting | kMaterialZWrite | kMaterialDepthTest;
  uint32_t m_SecondFlags = 0;
  CTextureRecord* m_BaseTexture = nullptr;
  CTextureRecord* m_SecondTexture = nullptr;
  CTextureRecord* m_ThirdTexture = nullptr;
};

// While raised, Apply changes nothing (a scene drawn in a window with one plain material).
void SetMaterialLock(bool locked);
bool IsMaterialLocked();

// A quad's material is made two-sided and unlit for good; false when its base texture exists
// and is not ready yet (the quad is then not drawn this frame).
bool PrepareQuadMaterial(CMaterial* material);

// The per-frame texture scrolling of one sub-part's material: offsets move by speed x dt /
// 256000 and wrap into [0, 1); the rotation moves by speed x dt x 0.00003125 and wraps into
// [0, 2 pi).
void AnimateTextureScroll(const CMaterial& material, float dtMs, float& uOffset, float& vOffset, float& rotation);

// The meshes with animated materials. The meshes belong to the object floor; their references,
// release and sub-parts are reached through RZ::IObjectServices. The list holds one reference on
// each mesh, taken by the caller that adds it.
void AddAnimatedMaterialMesh(CMeshRecord* mesh);
int32_t AnimatedMaterialMeshCount();
// Device creation: the list is emptied (nothing released).
void ClearAnimatedMaterialMeshes();
// Engine stop: every mesh of the list released, the list freed.
void ReleaseAnimatedMaterialMeshes();
// Frame tick: meshes held only by the list are released and dropped, the others' sub-parts
// scrolled by the dt of the frame before.
void AnimateMaterials();

}  // namespace RZ
