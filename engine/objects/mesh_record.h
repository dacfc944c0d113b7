// CMeshRecord: one mesh loaded from a ".msh" file: textures, materials, sub-objects of draw
// groups, an optional skeleton, pivots, named points, shadow outlines, extra information and
// property text. Records are fetched by name with GetMesh and shared by reference count (TRef);
// the last reference frees a record. Main thread only: the posing worker reads records while it
// poses but never fetches or releases them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/foundation/matrix.h"
#include "engine/foundation/ref_counted.h"
#include "engine/foundation/small_string.h"
#include "engine/objects/bounding_box.h"
#include "engine/objects/mesh_blocks.h"
#include "engine/objects/mesh_part.h"
#include "engine/objects/skeleton.h"
#include "engine/render/material.h"

namespace RZ {

class CTextureRecord;
class CAnimVariantSet;

// Record flags.
enum MeshRecordFlags : uint32_t {
  kMeshHasSkeleton = 0x1,
  kMeshShared = 0x2,              // found by GetMesh with its shared switch
  kMeshReflecting = 0x4,          // has a reflecting group: drawn mirrored before the normal pass
  kMeshOutlinePass = 0x8,         // set by an object's outline pass for one draw
  kMeshOutlineNormals = 0x10,     // outline normals built
  kMeshLoaded = 0x40,             // load finished (also when the file is missing or bad)
  kMeshMissing = 0x80,            // no such file
  kMeshHeaderA3 = 0x200,          // header flags A bit 3
  kMeshHeaderA4 = 0x400,          // header flags A bit 4
  kMeshRandomAnimations = 0x800,  // header flags A bit 5: plays its animation variants
  kMeshReflectionOnlyFirst = 0x1000,
  kMeshHeaderA6 = 0x2000,        // header flags A bit 6
  kMeshShadowReceiver = 0x4000,  // has a group that receives projected shadows
  kMeshLightMapVariants = 0x8000,
  kMeshCarBody = 0x10000,          // has a "carbody_ca_" pivot
  kMeshPavement = 0x20000,         // has the named point "_sp_pavement_0"
  kMeshSetName = 0x100000,         // the name begins "set_"
  kMeshSortedMaterial = 0x200000,  // a material has second-flag bit 7
  kMeshQuadrantSorted = 0x400000,  // has groups sorted per triangle for the viewing quadrants
  kMeshGlasses = 0x800000,         // the name begins "acc_glasses_"
  kMeshLandAbove = 0x1000000,      // property tag "[land above]"
  kMeshSecondTexture = 0x2000000,  // a material has a second texture
  kMeshSetCar = 0x4000000,         // the name is exactly "set_car"
  kMeshAutoCarrier = 0x20000000,   // property tag "[auto_ca]"
  kMeshNoiseOverlay = 0x80000000,  // an extra noise-overlay pass
};

// Sub-object flags.
enum SubMeshFlags : uint32_t {
  kSubMeshLinked = 0x1,   // placed through a linked object's locator
  kSubMeshCarried = 0x2,  // "_ca_": carried by the linked object
  kSubMeshMain = 0x4,
  kSubMeshReflectionOnly = 0x8,
  kSubMeshMirroredOnly = 0x10,  // drawn only in the mirrored pass
  kSubMeshWheel = 0x20,
  kSubMeshFrontLeftWheel = 0x40,
  kSubMeshFrontRightWheel = 0x80,
  kSubMeshRearWheels = 0x100,
  kSubMeshSkinnedCarBody = 0x200,
  kSubMeshCarBody = 0x400,
};

class CSubMesh {
 public:
  // With a hide number h the sub-object shows while bit h-1 of the hide mask is clear; otherwise,
  // with a show number s, only while bit s-1 is set; with neither, always.
  bool IsShownWith(uint32_t hideMask) const;

  std::vector<CMeshPart> m_Groups;
  CBoundingBox m_Bounds;
  int16_t m_Show = 0;  // 1..16, or 0 for none (other file values count as 0)
  int16_t m_Hide = 0;
  uint32_t m_Flags = 0;
  int32_t m_Index = 0;  // its position, which "[smi:" tags may change
};

struct CPivot {
  char m_Name[32] = {};
  CMatrix43 m_Matrix;
  CMatrix43 m_Inverse;
};

struct CNamedPoint {
  char m_Name[32] = {};
  CMatrix43 m_Matrix;
};

// The extra information of the ".inf" file.
struct CLightMapPoint {
  CVector3 m_Position{0.0f, 0.0f, 0.0f};
  char m_Name[32] = {};
};
struct CMorphBodyPart {
  int32_t m_VertexCount = 0;
  // Three targets t of six floats (position, normal) per vertex v, at (t x n + v) x 6.
  std::vector<float> m_Data;
};
// A chunk kept as read (types 6 to 10; nothing reads them).
struct CKeptChunk {
  uint32_t m_Type = 0;
  std::vector<uint8_t> m_Bytes;
};
struct CMeshExtraInfo {
  std::unique_ptr<CMorphBodyPart> m_Morph;
  std::vector<CLightMapPoint> m_LightMapPoints;
  std::vector<CKeptChunk> m_KeptChunks;
};

class CMeshRecord : public CRefCounted {
 public:
  // A new empty record ("UNKNOWN %d!" renamed to the base name, at most 31 characters, flags
  // 0x2 plus 0x100000 for a "set_" name), chained at the head of the records. Used by GetMesh;
  // tests and tools build records from memory through it.
  static TRef<CMeshRecord> Create(const char* baseName);
  static CMeshRecord* First();
  CMeshRecord* Next() const { return m_Next; }

  const char* Name() const { return m_Name; }
  bool IsLoaded() const { return (m_Flags & kMeshLoaded) != 0; }
  // Loaded, and every texture of the texture list has finished loading.
  bool IsReady() const;
  // True when the property text contains the tag.
  bool HasProperty(const char* tag) const;
  // The value after "key:" or "key=" up to "]", shorter than 32 characters; else empty.
  CSmallString GetProperty(const char* key) const;

  // The texture list the materials take their textures from: the mesh's own, or (while an object
  // swaps its overrides in) another list of the same length. Null restores the own list.
  int32_t TextureCount() const { return static_cast<int32_t>(m_OwnTextures.size()); }
  CTextureRecord* Texture(int32_t i) const;
  const char* TextureName(int32_t i) const;
  CTextureRecord* const* TextureList() const { return m_TextureList; }
  void SetTextureList(CTextureRecord* const* list);
  // Every material takes its base and second textures from the current list by its indices.
  void ResolveTextures();

  int32_t CountDrawGroups() const;
  // The i-th group counting through the sub-objects in order; null past the end.
  CMeshPart* GetDrawGroup(int32_t i);
  const CMeshPart* GetDrawGroup(int32_t i) const;
  int32_t TotalVertexCount() const;

  // Maps x and y over the bounds (or the light-map points "_fp_min" and "_fp_max") to 0..1.
  CMatrix43 GetLightMapMatrix() const;

  // The pivot or named point of that name (exact), or null.
  const CPivot* FindPivot(const char* name) const;
  const CNamedPoint* FindNamedPoint(const char* name) const;

  // Frees every part of the content (back to an empty record); name and chain stay.
  void ClearContent();

  char m_Name[32] = {};
  std::vector<CSubMesh> m_SubMeshes;
  std::vector<CMaterial> m_Materials;
  TRef<CSkeleton> m_Skeleton;
  std::vector<CPivot> m_Pivots;  // one per sub-object, or none
  std::vector<CNamedPoint> m_NamedPoints;
  std::unique_ptr<CGeometryBlock> m_Collision;  // pick block; null: a box from the bounds
  std::unique_ptr<CGeometryBlock> m_Blocks[4];  // further geometry blocks, in file order
  std::vector<CSmallString> m_SceneNames;
  std::vector<CMatrix44> m_Matrices;
  std::vector<CVector3> m_OutlineNormals;
  CMeshExtraInfo m_ExtraInfo;
  std::string m_Properties;  // the property text of the extra information
  TRef<CAnimVariantSet> m_VariantSet;
  std::vector<CSmallString> m_LinkedNames;  // meshes an object adds as further parts ("%s.msh")
  std::unique_ptr<CCasterBlock> m_Caster;
  CBoundingBox m_Bounds;
  uint32_t m_Flags = 0;

  static int32_t LiveCount();

 private:
  CMeshRecord() = default;
  ~CMeshRecord() override;
  void ReleaseTextureList();

  CMeshRecord* m_Next = nullptr;
  std::vector<CTextureRecord*> m_OwnTextures;  // one reference each (null entries allowed)
  CTextureRecord* const* m_TextureList = nullptr;

  friend class CMeshBuilder;
};

// The record of a name (any folders and extension; the lower-cased base name is the key). With
// shared, a loaded shared record of that name is returned with one more reference; otherwise (and
// for "set_" and "fac_" names always shared) a new record is made and its file read at once from
// "<mesh folder>\<name>". A missing file gives an empty record with flags 0xC0; a bad one an
// empty record with 0x40. Null only for a null or empty name.
TRef<CMeshRecord> GetMesh(const char* name, bool shared);

// Drops one reference taken by GetMesh (for holders that keep a plain pointer); null is ignored.
void ReleaseMesh(CMeshRecord* mesh);

// The mesh folder ("Data\Meshes" unless set; empty: names are paths).
void SetMeshFolder(const char* folder);
const char* GetMeshFolder();

// The mesh cache's sweep hooks: a record is freed with its last reference, so both free nothing.
void PurgeUnusedMeshes();
void FreeAllMeshes();

}  // namespace RZ
