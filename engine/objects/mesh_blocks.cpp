/*
 * Reads two kinds of blocks from a mesh image into vectors, and finds the border vertices of a
 * triangle list. Both block readers compare the stated counts with the bytes left before they size
 * an array from them. When data is cut short, ReadGeometryBlock leaves the caller's reader failed,
 * while ReadCasterBlock parses through a second reader limited to the block, so a damaged outline
 * does not disturb the caller's position. FindBorderVertices works on plain arrays and shares no
 * state with the readers.
 */
#include "engine/objects/mesh_blocks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

namespace RZ {
namespace {

// Skips to the next multiple of 4 of the position (at most to the end of the image).
void Align4(qim::ByteReader& r) {
  // Adding 3 and clearing the two low bits rounds up: 13 becomes 16, and 16 stays 16.
  const size_t aligned = (r.pos() + 3) & ~static_cast<size_t>(3);
  r.Seek(std::min(aligned, r.size()));
}

bool ReadPoints(qim::ByteReader& r, size_t count, std::vector<CVector3>& out) {
  // The bytes are claimed before the resize, so a count the image cannot hold fails without
  // allocating.
  const uint8_t* p = r.Take(count * 12);
  if (p == nullptr) return false;
  out.resize(count);
  for (size_t i = 0; i < count; ++i) {
    out[i] = {qim::LoadLE<float>(p + i * 12), qim::LoadLE<float>(p + i * 12 + 4), qim::LoadLE<float>(p + i * 12 + 8)};
  }
  return true;
}

// One outline: u16 n, 2 bytes, four u32, a slot, n points.
bool ReadOutline(qim::ByteReader& r, CCasterOutline& out) {
  uint16_t n = 0;
  uint32_t slot = 0;
  if (!r.U16(n) || !r.Skip(2)) return false;
  for (uint32_t& v : out.m_Values) {
    if (!r.U32(v)) return false;
  }
  if (!r.U32(slot)) return false;
  return ReadPoints(r, n, out.m_Points);
}

// Keys of exact positions: +0 and -0 are equal positions, so both give the bits of +0.
uint32_t FloatKey(float f) {
  if (f == 0.0f) f = 0.0f;
  uint32_t bits;
  std::memcpy(&bits, &f, 4);
  return bits;
}

// Comparing bits here equals comparing floats, since FloatKey merges the two zeros and NaN
// positions are never made into keys.
struct PositionKey {
  uint32_t x, y, z;
  bool operator==(const PositionKey& o) const { return x == o.x && y == o.y && z == o.z; }
};
struct PositionHash {
  size_t operator()(const PositionKey& k) const {
    // Different positions may share a hash; the equality test above decides, so collisions cost
    // time but never merge vertices.
    return (static_cast<size_t>(k.x) * 73856093u) ^ (static_cast<size_t>(k.y) * 19349663u) ^
           (static_cast<size_t>(k.z) * 83492791u);
  }
};

}  // namespace

std::unique_ptr<CGeometryBlock> ReadGeometryBlock(qim::ByteReader& r) {
  uint16_t a = 0, b = 0;
  if (!r.U16(a) || !r.Skip(2) || !r.U16(b) || !r.Skip(2)) return nullptr;
  // Both arrays must be present before anything is allocated.
  if (!r.Has(r.pos(), static_cast<size_t>(a) * 12 + static_cast<size_t>(b) * 6)) {
    r.Skip(r.remaining() + 1);  // marks the reader failed
    return nullptr;
  }
  auto block = std::make_unique<CGeometryBlock>();
  if (!ReadPoints(r, a, block->m_Points)) return nullptr;
  const uint8_t* t = r.Take(static_cast<size_t>(b) * 6);
  if (t == nullptr) return nullptr;
  block->m_Triangles.resize(static_cast<size_t>(b) * 3);
  bool inRange = true;
  for (size_t i = 0; i < block->m_Triangles.size(); ++i) {
    block->m_Triangles[i] = qim::LoadLE<uint16_t>(t + i * 2);
    if (block->m_Triangles[i] >= a) inRange = false;
  }
  // One bad index discards the whole list, so the indices that remain can be used on m_Points
  // without another range check.
  if (!inRange) block->m_Triangles.clear();
  // Three points and one triangle take 8 + 36 + 6 = 50 bytes, so a block that starts at 0 ends at
  // 52.
  Align4(r);
  return block;
}

CasterReadResult ReadCasterBlock(qim::ByteReader& r, std::unique_ptr<CCasterBlock>& out) {
  // Cleared first and set only at the end, so the caller has a block just when the result is
  // kRead.
  out.reset();
  const size_t start = r.pos();
  uint32_t total = 0;
  if (!r.PeekAt(start, total) || !r.Has(start, total)) {
    r.Skip(r.remaining() + 1);
    return CasterReadResult::kStop;
  }
  // Moving on before parsing lets each early return below leave the reader after the block.
  r.Seek(start + total);
  // The stated size includes its own field, so this reader starts at the same place and reads the
  // size again into m_FileSize.
  qim::ByteReader b(r.data() + start, total);
  auto block = std::make_unique<CCasterBlock>();
  uint16_t count = 0;
  uint8_t spare = 0;
  uint32_t slot = 0;
  if (!b.U32(block->m_FileSize) || !b.U16(count) || !b.U8(block->m_FileFlags) || !b.U8(spare) || !b.U32(slot) ||
      !b.U32(slot))
    return CasterReadResult::kDropped;
  if ((block->m_FileFlags & 1) != 0 && !b.Skip(24)) return CasterReadResult::kDropped;
  if (!b.Skip(static_cast<size_t>(count) * 4)) return CasterReadResult::kDropped;
  // Each outline takes at least 24 bytes: refuse counts the block cannot hold before allocating.
  if (static_cast<uint64_t>(count) * 24 > b.remaining()) return CasterReadResult::kDropped;
  block->m_Outlines.resize(count);
  for (CCasterOutline& o : block->m_Outlines) {
    if (!ReadOutline(b, o)) return CasterReadResult::kDropped;
  }
  if (!ReadOutline(b, block->m_Extra)) return CasterReadResult::kDropped;
  if (block->m_Outlines.empty() || block->m_Outlines[0].m_Points.empty()) return CasterReadResult::kDropped;

  // The check above guarantees this first point; starting from it instead of zeros keeps the
  // origin out of the bounds.
  CVector3 lo = block->m_Outlines[0].m_Points[0], hi = lo;
  for (const CCasterOutline& o : block->m_Outlines) {
    for (size_t i = 1; i < o.m_Points.size(); ++i) {
      const CVector3& p = o.m_Points[i];
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
  }
  block->m_Centre = (lo + hi) * 0.5f;
  block->m_HalfExtents = (hi - lo) * 0.5f;
  out = std::move(block);
  return CasterReadResult::kRead;
}

// Counts how often each edge is used and clears the flag at the ends of edges used once. For a
// square of triangles (0,1,2) and (0,2,3), edge 0-2 is used twice and the four outer edges once,
// so all four vertices become 0. A vertex that no counted triangle uses keeps 1.
std::vector<uint8_t> FindBorderVertices(const uint16_t* triangles, int32_t triangleCount, const CMeshVertex* vertices,
                                        int32_t vertexCount) {
  std::vector<uint8_t> flags(static_cast<size_t>(std::max(vertexCount, 0)), 1);
  if (vertexCount <= 0 || vertices == nullptr) return flags;
  // Distinct positions: each vertex takes the first earlier vertex of exactly equal position.
  std::vector<int32_t> distinct(static_cast<size_t>(vertexCount));
  std::unordered_map<PositionKey, int32_t, PositionHash> firstOf;
  firstOf.reserve(static_cast<size_t>(vertexCount));
  for (int32_t i = 0; i < vertexCount; ++i) {
    const CMeshVertex& v = vertices[i];
    if (std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z)) {
      distinct[static_cast<size_t>(i)] = i;  // NaN equals nothing, itself included
      continue;
    }
    auto [it, added] = firstOf.try_emplace(PositionKey{FloatKey(v.x), FloatKey(v.y), FloatKey(v.z)}, i);
    // Vertices that differ only in normal or texture coordinates get one representative, so a
    // texture seam inside the surface is not taken for a border.
    distinct[static_cast<size_t>(i)] = it->second;
  }
  // Edges on distinct positions, in either direction: 0 for the first use, +1 for each further one.
  std::unordered_map<uint64_t, int32_t> edges;
  edges.reserve(static_cast<size_t>(std::max(triangleCount, 0)) * 3);
  auto addEdge = [&](int32_t a, int32_t b) {
    // Ordering the ends makes both directions give one key: edge 5-2 and edge 2-5 both put 5 in
    // the high half and 2 in the low half.
    const uint64_t lo = static_cast<uint32_t>(std::min(a, b)), hi = static_cast<uint32_t>(std::max(a, b));
    auto [it, added] = edges.try_emplace((hi << 32) | lo, 0);
    if (!added) ++it->second;
  };
  for (int32_t t = 0; t < triangleCount; ++t) {
    const uint16_t* tri = triangles + static_cast<size_t>(t) * 3;
    if (tri[0] >= vertexCount || tri[1] >= vertexCount || tri[2] >= vertexCount) continue;
    const int32_t a = distinct[tri[0]], b = distinct[tri[1]], c = distinct[tri[2]];
    addEdge(a, b);
    addEdge(b, c);
    addEdge(a, c);
  }
  std::vector<uint8_t> borderPosition(static_cast<size_t>(vertexCount), 0);
  for (const auto& [key, count] : edges) {
    if (count != 0) continue;
    borderPosition[static_cast<size_t>(key & 0xFFFFFFFFu)] = 1;
    borderPosition[static_cast<size_t>(key >> 32)] = 1;
  }
  // Each vertex looks up the result through its representative, so all copies at one position get
  // the same flag.
  for (int32_t i = 0; i < vertexCount; ++i) {
    if (borderPosition[static_cast<size_t>(distinct[static_cast<size_t>(i)])]) flags[static_cast<size_t>(i)] = 0;
  }
  return flags;
}

}  // namespace RZ
