// Geometry shared between meshes: triangle lists, vertex lists and skin records, each identified
// by (byte size, key) and reference-counted.
//
// A key given by the mesh file is authoritative: groups with equal byte size and file key share
// one list whatever their bytes (the file says they are the same). A key of -1 in the file is
// replaced by a hash of the data; such lists are shared only when the stored data is equal byte
// for byte, so two different blocks whose hashes collide each keep their own list. The key -1
// itself never shares. Lookups go through a table keyed by (byte size, key), which finds the same
// list as a walk of the chain would.
//
// Main thread only (lists are made while meshes are built; drawing uploads them).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/foundation/ref_counted.h"
#include "engine/objects/mesh_vertex.h"
#include "engine/render/geometry_pool.h"

namespace RZ {

class CSharedTriangleList;

// How a list's key was made.
enum class ShareKey : uint8_t {
  kNone,  // -1: never shared
  kFile,  // given by the file: shared on (byte size, key)
  kHash,  // a hash of the data: shared on (byte size, key) and equal data
};

// Triangle lists: three 16-bit vertex indices per triangle. The device copy is a private list of
// the renderer (CSharedTriangleList, uploaded into the index pools on first use).
class CMeshTriangleList : public CRefCounted {
 public:
  // A referenced list, or null for zero triangles. With kHash the key must be HashBytes of the
  // triangle bytes (the caller's choice; see MakeTriangleKey).
  static TRef<CMeshTriangleList> Get(int32_t byteSize, int32_t key, ShareKey how, int32_t triangleCount,
                                     const uint16_t* triangles);

  int32_t TriangleCount() const { return m_TriangleCount; }
  const uint16_t* Triangles() const;
  int32_t ByteSize() const { return m_ByteSize; }
  int32_t Key() const { return m_Key; }
  ShareKey How() const { return m_How; }
  // One more than the largest index (0 for no triangles).
  int32_t IndexLimit() const { return m_IndexLimit; }
  // Makes the list the device's index source (uploading it on first use); false when empty or
  // when no pool has room.
  bool MakeCurrent();
  // The first index in the index pool (after a successful MakeCurrent).
  int32_t StartIndex() const;
  CSharedTriangleList* DeviceList() const { return m_Device; }

  // Lists alive (tests).
  static int32_t LiveCount();

 private:
  CMeshTriangleList() = default;
  ~CMeshTriangleList() override;

  int32_t m_ByteSize = 0;
  int32_t m_Key = -1;
  ShareKey m_How = ShareKey::kNone;
  int32_t m_TriangleCount = 0;
  int32_t m_IndexLimit = 0;
  CSharedTriangleList* m_Device = nullptr;
};

// Vertex-list flags.
enum VertexListFlags : uint32_t {
  kVertexListColorFormat = 0x1,  // drawn with format 4 (position, colour, u, v)
  kVertexListPrivate = 0x2,      // a private copy (remapped or welded), never shared again
};

// Vertex lists: 32-byte mesh vertices, optional second coordinates and border flags.
class CSharedVertexList : public CRefCounted {
 public:
  // A referenced list holding the vertices (and second coordinates when not empty). The byte size
  // is vertexCount x 32, or x 40 with second coordinates. Lists keyed by file are shared only with
  // lists of the same vertex count and layout. Null for no vertices.
  static TRef<CSharedVertexList> Get(int32_t byteSize, int32_t key, ShareKey how, std::vector<CMeshVertex> vertices,
                                     std::vector<CSecondCoords> secondCoords);
  // A private copy of this list (flag 0x2), unshared.
  TRef<CSharedVertexList> MakePrivateCopy() const;

  int32_t VertexCount() const { return static_cast<int32_t>(m_Vertices.size()); }
  bool HasSecondCoords() const { return !m_SecondCoords.empty(); }
  int32_t ByteSize() const { return m_ByteSize; }
  int32_t Key() const { return m_Key; }
  ShareKey How() const { return m_How; }

  // The list's own drawing format: 4 with flag 0x1, else 9 with border flags and second
  // coordinates, 4 with border flags, 7 with second coordinates, 0 otherwise.
  int32_t OwnFormat() const;
  // Makes the list the stream source: with dynamic, the dynamic vertex ring in the given format
  // (-1: the list's own); otherwise the list is uploaded on first use in its own format into the
  // vertex pools. False when no room is found.
  bool MakeCurrent(bool dynamic, int32_t format);
  // The base vertex in its pool (after a successful MakeCurrent without dynamic).
  int32_t BaseVertex() const { return m_Range.firstElement; }

  std::vector<CMeshVertex> m_Vertices;
  std::vector<CSecondCoords> m_SecondCoords;  // empty, or one per vertex
  std::vector<uint8_t> m_BorderFlags;         // empty, or one per vertex (bit 0: interior)
  uint32_t m_Flags = 0;

  static int32_t LiveCount();

 private:
  CSharedVertexList() = default;
  ~CSharedVertexList() override;

  int32_t m_ByteSize = 0;
  int32_t m_Key = -1;
  ShareKey m_How = ShareKey::kNone;
  CVertexRange m_Range;  // the list's range in a vertex pool
};

// Skin records, one per vertex of a group.
class CSharedSkin : public CRefCounted {
 public:
  static TRef<CSharedSkin> Get(int32_t byteSize, int32_t key, ShareKey how, std::vector<CSkinRecord> records);
  TRef<CSharedSkin> MakePrivateCopy() const;

  int32_t Count() const { return static_cast<int32_t>(m_Records.size()); }
  int32_t ByteSize() const { return m_ByteSize; }
  int32_t Key() const { return m_Key; }

  std::vector<CSkinRecord> m_Records;
  uint32_t m_Flags = 0;  // bit 0: a private copy

  static int32_t LiveCount();

 private:
  CSharedSkin() = default;
  ~CSharedSkin() override;

  int32_t m_ByteSize = 0;
  int32_t m_Key = -1;
  ShareKey m_How = ShareKey::kNone;
};

// The key and sharing rule of a file key: -1 becomes the hash of the bytes (kHash), any other
// value stays (kFile).
struct SharingKey {
  int32_t key;
  ShareKey how;
};
SharingKey MakeSharingKey(int32_t fileKey, const void* data, size_t bytes);

}  // namespace RZ
