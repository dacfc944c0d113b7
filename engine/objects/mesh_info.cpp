/*
 * Reads a mesh's side file into memory, walks its chunks and attaches their contents to a mesh
 * record that is already built. LoadMeshExtraInfo chooses the path, and ReadMeshExtraInfo hands
 * each known chunk to its reader, bounded to that chunk. The readers check counts against the
 * mesh, so its draw groups, materials and bounds must be in place first. Most results go into the
 * mesh at once, but levels of detail wait until the walk ends, because applying them renumbers
 * vertices and has to move the morph data along.
 */
#include "engine/objects/mesh_info.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "engine/foundation/files.h"
#include "engine/foundation/log.h"
#include "engine/objects/file_fields.h"
#include "engine/objects/mesh_record.h"
#include "platform/fs/byte_reader.h"

namespace RZ {
namespace {

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// Positions count from the start of the file image, so this aligns within the file, not within the
// chunk: 13 becomes 16 and 16 stays. The clamp covers a chunk that ends without its padding.
void Align4(qim::ByteReader& r) {
  const size_t aligned = (r.pos() + 3) & ~static_cast<size_t>(3);
  r.Seek(std::min(aligned, r.size()));
}

// The cap on count comes first so that the 64-bit product cannot wrap for the small record sizes
// passed here.
bool Fits(const qim::ByteReader& r, uint64_t count, uint64_t record) {
  return count <= (1ull << 32) && count * record <= r.remaining();
}

// The field takes 32 bytes whatever the text length. At most 31 are kept, so the result is
// terminated even when the field is full; a short chunk leaves out untouched.
bool ReadName(qim::ByteReader& r, char (&out)[32]) {
  const uint8_t* p = r.Take(32);
  if (p == nullptr) return false;
  size_t n = 0;
  while (n < 31 && p[n] != 0) ++n;
  std::memcpy(out, p, n);
  out[n] = 0;
  return true;
}

struct LodLevelRecord {
  uint32_t count = 0;
  int32_t key = -1;
  std::vector<uint16_t> triangles;
};
// remap is indexed by a vertex's present position and gives its new one.
struct LodGroupRecord {
  std::vector<uint16_t> remap;
  LodLevelRecord levels[4];
};
struct LodRecord {
  std::vector<LodGroupRecord> groups;
};

// The reader stands at the payload of a chunk; it ends at the chunk's end.
void ReadMorph(CMeshRecord& mesh, qim::ByteReader& r) {
  uint32_t n = 0, slot = 0;
  if (!r.U32(n) || !r.U32(slot) || !Fits(r, n, 72)) return;
  // Morph data covers the vertices of all draw groups laid end to end, so the count has to equal
  // the mesh's total.
  if (static_cast<int64_t>(n) != mesh.TotalVertexCount()) return;  // not this mesh's vertices: dropped
  auto morph = std::make_unique<CMorphBodyPart>();
  morph->m_VertexCount = static_cast<int32_t>(n);
  // Eighteen floats (72 bytes) per vertex, stored as three blocks of n vertices with six floats
  // each. ApplyLevelsOfDetail depends on this layout.
  morph->m_Data.resize(static_cast<size_t>(n) * 18);
  if (n != 0) r.ReadBytes(morph->m_Data.data(), static_cast<size_t>(n) * 72);
  mesh.m_ExtraInfo.m_Morph = std::move(morph);
}

void ReadLightMapPoints(CMeshRecord& mesh, qim::ByteReader& r) {
  uint32_t n = 0, slot = 0;
  // A point is 44 bytes: three floats and a 32-byte name. The points are gathered aside, so a
  // failed read leaves the mesh's list as it was.
  if (!r.U32(n) || !r.U32(slot) || !Fits(r, n, 44)) return;
  std::vector<CLightMapPoint> points(n);
  for (CLightMapPoint& p : points) {
    if (!r.F32(p.m_Position.x) || !r.F32(p.m_Position.y) || !r.F32(p.m_Position.z) || !ReadName(r, p.m_Name)) return;
  }
  mesh.m_ExtraInfo.m_LightMapPoints = std::move(points);
}

bool ReadLod(qim::ByteReader& r, LodRecord& lod, uint32_t& levelValue) {
  uint32_t groups = 0;
  // Each group needs a four-byte word in the table skipped below, plus a 76-byte header: three
  // words and four levels of 16 bytes.
  if (!r.U32(levelValue) || !r.U32(groups) || !Fits(r, groups, 4 + 76)) return false;
  if (!r.Skip(static_cast<size_t>(groups) * 4)) return false;
  lod.groups.resize(groups);
  for (LodGroupRecord& g : lod.groups) {
    uint32_t size = 0, remap = 0, spare = 0;
    if (!r.U32(size) || !r.U32(remap) || !r.U32(spare)) return false;
    for (LodLevelRecord& level : g.levels) {
      uint32_t slot = 0, more = 0;
      if (!r.U32(level.count) || !r.I32(level.key) || !r.U32(slot) || !r.U32(more)) return false;
    }
    // The four level headers come before the four triangle blocks, hence a second loop. A triangle
    // is three 16-bit indices, 6 bytes.
    for (LodLevelRecord& level : g.levels) {
      if (!Fits(r, level.count, 6)) return false;
      level.triangles.resize(static_cast<size_t>(level.count) * 3);
      if (level.count != 0) r.ReadBytes(level.triangles.data(), static_cast<size_t>(level.count) * 6);
    }
    if (!Fits(r, remap, 2)) return false;
    g.remap.resize(remap);
    if (remap != 0) r.ReadBytes(g.remap.data(), static_cast<size_t>(remap) * 2);
    // Triangles take 6 bytes and remap entries 2, so a group may end two bytes off a four-byte
    // boundary, while the next one starts on it.
    Align4(r);
  }
  return r.ok();
}

void ReadExtraVertices(CMeshRecord& mesh, qim::ByteReader& r) {
  uint32_t spare = 0, slot = 0;
  uint16_t groups = 0;
  uint8_t a = 0, b = 0;
  if (!r.U32(spare) || !r.U16(groups) || !r.U8(a) || !r.U8(b) || !r.U32(slot) || !Fits(r, groups, 4 + 12)) return;
  if (!r.Skip(static_cast<size_t>(groups) * 4)) return;
  std::vector<std::vector<CMeshVertex>> extra(groups);
  for (auto& vertices : extra) {
    uint32_t m = 0;
    // Vertices are copied as raw 32-byte records, so CMeshVertex has to keep that size and layout.
    if (!r.U32(spare) || !r.U32(m) || !r.U32(slot) || !Fits(r, m, 32)) return;
    vertices.resize(m);
    if (m != 0) r.ReadBytes(vertices.data(), static_cast<size_t>(m) * 32);
  }
  // Nothing is handed over until the whole chunk has been read. A group then takes its vertices
  // only when their number equals its own vertex count.
  if (groups == mesh.CountDrawGroups()) {
    for (int32_t i = 0; i < groups; ++i) {
      CMeshPart* g = mesh.GetDrawGroup(i);
      if (g->m_VertexCount == static_cast<int32_t>(extra[static_cast<size_t>(i)].size()))
        g->m_ExtraVertices = std::move(extra[static_cast<size_t>(i)]);
    }
  }
  // Sorting does not depend on the group counts matching above, but a chunk that breaks off
  // earlier never gets here. The material index is checked because the group flags may name a
  // material the mesh lacks.
  for (CSubMesh& s : mesh.m_SubMeshes) {
    for (CMeshPart& g : s.m_Groups) {
      const size_t mi = static_cast<size_t>(g.MaterialIndex());
      if (mi < mesh.m_Materials.size() && mesh.m_Materials[mi].IsSortedAlphaType())
        g.SortQuadrants(mesh.m_Bounds.m_Centre, mesh.m_Bounds.m_Radius);
    }
  }
  mesh.m_Flags |= kMeshQuadrantSorted;
}

void ReadNamedPoints(CMeshRecord& mesh, qim::ByteReader& r) {
  uint32_t spare = 0, n = 0;
  // An entry is 84 bytes: the 32-byte name, a matrix of twelve floats (48) and four bytes that are
  // skipped.
  if (!r.U32(spare) || !r.U32(n) || !Fits(r, n, 84)) return;
  // Taken once before the loop. A mesh that had no points gets every entry appended, even repeated
  // names, and FindNamedPoint then returns the first. A mesh that had points gets its matrices
  // replaced by name.
  const bool none = mesh.m_NamedPoints.empty();
  for (uint32_t i = 0; i < n; ++i) {
    CNamedPoint p;
    if (!ReadName(r, p.m_Name) || !ReadMatrix43(r, p.m_Matrix) || !r.Skip(4)) return;
    CNamedPoint* existing = none ? nullptr : const_cast<CNamedPoint*>(mesh.FindNamedPoint(p.m_Name));
    if (existing != nullptr) {
      existing->m_Matrix = p.m_Matrix;
    } else {
      mesh.m_NamedPoints.push_back(p);
    }
  }
}

void ReadProperties(CMeshRecord& mesh, qim::ByteReader& r) {
  uint32_t spare = 0, length = 0, slot = 0;
  if (!r.U32(spare) || !r.U32(length) || !r.U32(slot) || !Fits(r, length, 1)) return;
  const uint8_t* p = r.Take(length);
  size_t n = 0;
  while (n < length && p[n] != 0) ++n;  // the text ends at its terminator or at the chunk's end
  mesh.m_Properties.assign(reinterpret_cast<const char*>(p), n);
}

// Runs after all chunks are read, so a "no lod" property or morph data counts wherever it stood in
// the file.
void ApplyLevelsOfDetail(CMeshRecord& mesh, LodRecord& lod) {
  if (mesh.HasProperty("no lod")) return;
  if (static_cast<int32_t>(lod.groups.size()) != mesh.CountDrawGroups()) return;
  const bool shared = (mesh.m_Flags & kMeshShared) != 0;
  // Start of the current group in the mesh-wide vertex order; it advances even for a group whose
  // remap is refused.
  int32_t vertexOffset = 0;
  for (int32_t i = 0; i < mesh.CountDrawGroups(); ++i) {
    CMeshPart& g = *mesh.GetDrawGroup(i);
    LodGroupRecord& rec = lod.groups[static_cast<size_t>(i)];
    const int32_t count = g.m_VertexCount;
    g.m_HasLod = true;
    for (int k = 0; k < 4; ++k) {
      LodLevelRecord& level = rec.levels[k];
      // A level whose triangles leave the group's vertices draws nothing.
      const bool inRange =
          std::all_of(level.triangles.begin(), level.triangles.end(), [count](uint16_t t) { return t < count; });
      g.m_Lod[k].m_TriangleCount = inRange ? static_cast<int32_t>(level.count) : 0;
      // Key -1 marks a list without a file key, which is then not shared.
      g.m_Lod[k].m_Triangles = inRange
                                   ? CMeshTriangleList::Get(static_cast<int32_t>(level.count * 6), level.key,
                                                            level.key == -1 ? ShareKey::kNone : ShareKey::kFile,
                                                            static_cast<int32_t>(level.count), level.triangles.data())
                                   : TRef<CMeshTriangleList>();
      // A list fetched by key need not hold this file's triangles, so its own index limit is
      // tested too. One that reaches past the group's vertices gives way to an unkeyed list made
      // from the triangles checked above.
      if (g.m_Lod[k].m_Triangles && g.m_Lod[k].m_Triangles->IndexLimit() > count)
        g.m_Lod[k].m_Triangles = CMeshTriangleList::Get(static_cast<int32_t>(level.count * 6), -1, ShareKey::kNone,
                                                        static_cast<int32_t>(level.count), level.triangles.data());
    }
    // Remap accepts only a permutation, so once it succeeds the table can index the morph data
    // below without further checks.
    if (count > 0 && static_cast<int32_t>(rec.remap.size()) == count && g.Remap(rec.remap.data(), count, shared)) {
      // The morph data follows the group's vertices (at its offset in the mesh's vertex order).
      CMorphBodyPart* morph = mesh.m_ExtraInfo.m_Morph.get();
      if (morph != nullptr && vertexOffset + count <= morph->m_VertexCount) {
        const size_t n = static_cast<size_t>(morph->m_VertexCount);
        for (size_t t = 0; t < 3; ++t) {
          // The block is permuted through a copy, since moving in place would overwrite vertices
          // not yet moved. With 100 morph vertices, offset 20, t = 1 and v = 3, the source starts
          // at float (100 + 23) * 6 = 738.
          std::vector<float> moved(static_cast<size_t>(count) * 6);
          for (int32_t v = 0; v < count; ++v) {
            std::memcpy(&moved[static_cast<size_t>(rec.remap[static_cast<size_t>(v)]) * 6],
                        &morph->m_Data[(t * n + static_cast<size_t>(vertexOffset + v)) * 6], 24);
          }
          std::memcpy(&morph->m_Data[(t * n + static_cast<size_t>(vertexOffset)) * 6], moved.data(),
                      moved.size() * sizeof(float));
        }
      }
    }
    vertexOffset += count;
  }
}

}  // namespace

void BuildExtraInfoPath(const char* meshName, char* out, size_t outSize) {
  std::snprintf(out, outSize, "Data\\Meshes\\ExtraInfo\\%s.inf", meshName != nullptr ? meshName : "");
}

bool ReadMeshExtraInfo(CMeshRecord& mesh, const uint8_t* data, size_t size) {
  qim::ByteReader file(data, size);
  uint32_t version = 0, chunks = 0;
  if (!file.U32(version) || version != kInfVersion || !file.U32(chunks)) return false;
  // Other meshes still have their level chunk parsed, but the result is dropped.
  const bool wantsLod = StartsWith(mesh.m_Name, "sm_") && (mesh.m_Flags & kMeshSortedMaterial) == 0;
  std::unique_ptr<LodRecord> lod;
  size_t at = file.pos();
  for (uint32_t c = 0; c < chunks; ++c) {
    uint32_t type = 0, chunkSize = 0;
    if (!file.PeekAt(at, type) || !file.PeekAt(at + 4, chunkSize)) break;
    // A chunk must hold its own header and end inside the file; walking stops at the first that
    // does not (what was read so far is kept).
    if (chunkSize < 8 || !file.Has(at, chunkSize)) break;
    // The reader starts at the file's start and ends at the chunk's end. A chunk at 8 of size 20
    // gives a reader of 28 bytes standing at 16, with 12 left.
    qim::ByteReader r(data, at + chunkSize);
    r.Seek(at + 8);
    switch (type) {
      case 1:
        ReadMorph(mesh, r);
        break;
      case 2:
        ReadLightMapPoints(mesh, r);
        break;
      case 4: {
        auto record = std::make_unique<LodRecord>();
        uint32_t level = 0;
        // The last acceptable chunk wins; one with a level value below 2 is ignored.
        if (ReadLod(r, *record, level) && wantsLod && level >= 2) lod = std::move(record);
        break;
      }
      case 5:
        ReadExtraVertices(mesh, r);
        break;
      case 6:
      case 7:
      case 8:
      case 9:
      case 10: {
        CKeptChunk kept;
        kept.m_Type = type;
        kept.m_Bytes.assign(data + at + 8, data + at + chunkSize);
        auto& list = mesh.m_ExtraInfo.m_KeptChunks;
        // A later chunk of the same type replaces the earlier one, so the list holds at most one
        // per type. The bytes are kept without the eight-byte header.
        list.erase(std::remove_if(list.begin(), list.end(), [type](const CKeptChunk& k) { return k.m_Type == type; }),
                   list.end());
        list.push_back(std::move(kept));
        break;
      }
      case 12:
        ReadNamedPoints(mesh, r);
        break;
      case 13:
        ReadProperties(mesh, r);
        break;
      default:
        break;
    }
    // Steps by the stated size, not by what the reader consumed, so a refused chunk does not
    // disturb the next.
    at += chunkSize;
  }
  if (lod) ApplyLevelsOfDetail(mesh, *lod);
  return true;
}

void LoadMeshExtraInfo(CMeshRecord& mesh) {
  char path[320];
  BuildExtraInfoPath(mesh.m_Name, path, sizeof path);
  int32_t length = GetFileLength(path);
  if (length <= 0) {
    const char* name = mesh.m_Name;
    if (!StartsWith(name, "sm_") && std::strcmp(name, "generic_facialskin") != 0 &&
        std::strcmp(name, "generic_head_uv_photo") != 0)
      return;
    BuildExtraInfoPath("generic_head", path, sizeof path);
    length = GetFileLength(path);
    if (length <= 0) return;
  }
  std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[static_cast<size_t>(length)]);
  if (!bytes) return;
  const int32_t got = ReadWholeFile(path, bytes.get(), length);
  // Only the bytes really read are parsed, which may be fewer than the file length.
  if (got > 0) ReadMeshExtraInfo(mesh, bytes.get(), static_cast<size_t>(got));
}

}  // namespace RZ
