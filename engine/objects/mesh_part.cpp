/*
 * Changes and measures the geometry of one draw group: it makes its lists private, renumbers its
 * vertices, finds its farthest vertex and builds triangle orders for four viewing directions.
 * Vertex, skin and triangle lists are reference counted and may belong to other groups too, so
 * Remap and SortQuadrants build new lists and then swap the references instead of writing into the
 * old ones. Both store nothing in the group until their last failure exit is behind them.
 * SortQuadrants also borrows the renderer's depth buckets, which must not be in use by a caller at
 * that moment.
 */
#include "engine/objects/mesh_part.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "engine/foundation/name_hash.h"
#include "engine/render/draw_list.h"

namespace RZ {

// Call this before writing through MutableVertices, or the change shows in every group holding the
// list. A list already flagged private is kept.
void CMeshPart::MakeVerticesPrivate(bool skin) {
  if (m_VertexList && (m_VertexList->m_Flags & kVertexListPrivate) == 0) m_VertexList = m_VertexList->MakePrivateCopy();
  if (skin && m_Skin && (m_Skin->m_Flags & 1) == 0) m_Skin = m_Skin->MakePrivateCopy();
}

bool CMeshPart::Remap(const uint16_t* table, int32_t count, bool shared) {
  if (!m_VertexList || table == nullptr || count != m_VertexList->VertexCount()) return false;
  const size_t n = static_cast<size_t>(count);
  std::vector<uint8_t> seen(n, 0);
  for (size_t i = 0; i < n; ++i) {
    // With count entries, all in range and none repeated, every position is filled exactly once.
    // {2, 0, 1} passes and sends vertex 0 to position 2; {0, 0, 1} fails at its second entry.
    if (table[i] >= n || seen[table[i]]) return false;
    seen[table[i]] = 1;
  }
  const CSharedVertexList& old = *m_VertexList;
  std::vector<CMeshVertex> vertices(n);
  std::vector<CSecondCoords> second(old.HasSecondCoords() ? n : 0);
  // Border flags are carried over only when there is one per vertex.
  std::vector<uint8_t> border(old.m_BorderFlags.size() == n ? n : 0);
  for (size_t i = 0; i < n; ++i) {
    vertices[table[i]] = old.m_Vertices[i];
    if (!second.empty()) second[table[i]] = old.m_SecondCoords[i];
    if (!border.empty()) border[table[i]] = old.m_BorderFlags[i];
  }
  TRef<CSharedVertexList> list;
  // The hash below covers vertices and second coordinates but not border flags, so a group with
  // such flags gets a private list even in a shared mesh.
  if (shared && border.empty()) {
    const int32_t bytes = old.ByteSize();
    // Both arrays are packed into one image, so lists that differ only in second coordinates also
    // hash differently, collisions aside.
    std::vector<uint8_t> image(vertices.size() * sizeof(CMeshVertex) + second.size() * sizeof(CSecondCoords));
    std::memcpy(image.data(), vertices.data(), vertices.size() * sizeof(CMeshVertex));
    if (!second.empty())
      std::memcpy(image.data() + vertices.size() * sizeof(CMeshVertex), second.data(),
                  second.size() * sizeof(CSecondCoords));
    const int32_t key = static_cast<int32_t>(HashBytes(image.data(), image.size()));
    list = CSharedVertexList::Get(bytes, key, ShareKey::kHash, std::move(vertices), std::move(second));
  } else {
    list = CSharedVertexList::Get(old.ByteSize(), -1, ShareKey::kNone, std::move(vertices), std::move(second));
    if (list) {
      list->m_Flags = old.m_Flags | kVertexListPrivate;
      list->m_BorderFlags = std::move(border);
    }
  }
  // Last exit on failure; the group's members are untouched up to here.
  if (!list) return false;

  if (m_Skin && m_Skin->Count() == count) {
    std::vector<CSkinRecord> records(n);
    for (size_t i = 0; i < n; ++i) records[table[i]] = m_Skin->m_Records[i];
    const int32_t key = static_cast<int32_t>(HashBytes(records.data(), records.size() * sizeof(CSkinRecord)));
    TRef<CSharedSkin> skin = CSharedSkin::Get(m_Skin->ByteSize(), key, ShareKey::kHash, std::move(records));
    if (skin) m_Skin = skin;
  }
  if (m_OutlineIndices.size() == n) {
    std::vector<uint32_t> moved(n);
    for (size_t i = 0; i < n; ++i) moved[table[i]] = m_OutlineIndices[i];
    m_OutlineIndices = std::move(moved);
  }
  // The pairs keep their order and only their vertex numbers are translated. A number outside the
  // group is left alone.
  for (CMeshPair& p : m_Pairs) {
    if (p.vertex >= 0 && static_cast<size_t>(p.vertex) < n) p.vertex = table[p.vertex];
  }
  m_VertexList = list;
  return true;
}

float CMeshPart::GetMaxDistanceSquared(const CVector3& p) const {
  if (!m_VertexList || m_VertexList->m_Vertices.empty()) return FLT_MAX;
  // Squares are never negative, so zero is a valid start; it is also the result when all vertices
  // lie on p.
  float best = 0.0f;
  for (const CMeshVertex& v : m_VertexList->m_Vertices) {
    const float dx = v.x - p.x, dy = v.y - p.y, dz = v.z - p.z;
    const float d = dx * dx + dy * dy + dz * dz;
    if (d > best) best = d;
  }
  return best;
}

}  // namespace RZ

namespace RZ {

void CMeshPart::SortQuadrants(const CVector3& centre, float radius) {
  // A second call does nothing, so the quadrant lists are not rebuilt if vertices change later.
  if (!m_Triangles || HasQuadrantLists() || !m_VertexList) return;
  const int32_t n = m_Triangles->TriangleCount();
  const uint16_t* tris = m_Triangles->Triangles();
  const CMeshVertex* v = Vertices();
  const int32_t vertexCount = m_VertexList->VertexCount();
  // The index limit check is what allows the loop below to index the vertices directly.
  if (n <= 0 || tris == nullptr || m_Triangles->IndexLimit() > vertexCount) return;
  std::vector<CVector3> centroids(static_cast<size_t>(n));
  for (int32_t t = 0; t < n; ++t) {
    const CMeshVertex& a = v[tris[t * 3]];
    const CMeshVertex& b = v[tris[t * 3 + 1]];
    const CMeshVertex& c = v[tris[t * 3 + 2]];
    centroids[static_cast<size_t>(t)] = CVector3{a.x + b.x + c.x, a.y + b.y + c.y, a.z + b.z + c.z} * 0.33333334f;
  }
  // The buckets store pointers, so each triangle number needs a fixed address. This vector must
  // not be resized while the buckets are filled.
  std::vector<int32_t> ids(static_cast<size_t>(n));
  for (int32_t t = 0; t < n; ++t) ids[static_cast<size_t>(t)] = t;
  std::vector<uint16_t> sorted(static_cast<size_t>(n) * 3);
  TRef<CMeshTriangleList> lists[4];
  for (int q = 0; q < 4; ++q) {
    const float a = static_cast<float>(q) * 1.5707964f;
    const float ex = radius * 10.0f, ey = 0.0f;
    // With radius 2 and q = 1 the eye stands at about (0, 20, 10) from the centre.
    const CVector3 eye{ex * std::cos(a) - ey * std::sin(a) + centre.x, ex * std::sin(a) + ey * std::cos(a) + centre.y,
                       5.0f * radius + centre.z};
    ResetDepthBuckets();
    for (int32_t t = 0; t < n; ++t) {
      AddToDepthBuckets(&ids[static_cast<size_t>(t)], VectorLengthSquared(centroids[static_cast<size_t>(t)] - eye));
    }
    FillDepthBuckets();
    size_t out = 0;
    for (int b = 0; b < kDepthBucketCount; ++b) {
      for (const CDepthItem* item = DepthBucketHead(b); item != nullptr; item = item->next) {
        const int32_t t = *static_cast<const int32_t*>(item->item);
        if (out + 3 > sorted.size()) break;
        std::memcpy(&sorted[out], tris + t * 3, 6);
        out += 3;
      }
    }
    // Emptied before ids goes out of scope, so that no bucket keeps a pointer into it.
    ResetDepthBuckets();
    if (out != sorted.size()) return;  // the sort lost items: keep the unsorted order
    lists[q] = CMeshTriangleList::Get(n * 6, -1, ShareKey::kNone, n, sorted.data());
    if (!lists[q]) return;
  }
  // Assigned only once all four lists exist; a failure in any quadrant leaves the group with its
  // old list and no quadrant lists.
  m_Triangles = lists[0];
  for (int q = 1; q < 4; ++q) m_QuadrantLists[q - 1] = lists[q];
}

}  // namespace RZ
