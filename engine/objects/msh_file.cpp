/*
 * Decodes the bytes of a mesh file in two steps: UnpackMshBytes yields a plain image, either a
 * copy of the bytes or the inflated contents, and ParseMshImage walks that image once from front
 * to back. One reader passes through all the sections, so they must be read in file order, and
 * header fields read at the start tell which optional sections follow. Fits compares counts with
 * the bytes left before vectors are sized by them. The first failure ends the parse and leaves the
 * output partly filled.
 */
#include "engine/objects/msh_file.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/foundation/log.h"
#include "engine/objects/file_fields.h"
#include "engine/foundation/zcmp.h"

namespace RZ {
namespace {

// Rounds the position up to a multiple of 4, so 18 becomes 20 and 20 stays. Clamping to the size
// lets an image end without its last padding bytes.
void Align4(qim::ByteReader& r) {
  const size_t aligned = (r.pos() + 3) & ~static_cast<size_t>(3);
  r.Seek(std::min(aligned, r.size()));
}

// True when count records of `record` bytes are all still in the image (64-bit arithmetic).
bool Fits(const qim::ByteReader& r, uint64_t count, uint64_t record) {
  // The cap on count keeps the product within 64 bits, so it cannot wrap to a small value and
  // pass.
  return count <= (1ull << 32) && count * record <= r.remaining();
}

// A fixed 32-byte name: at most 31 characters up to the first zero.
bool ReadName(qim::ByteReader& r, std::string& out, bool lower = false) {
  // All 32 bytes are consumed whatever the name's length, which keeps the reader on the next
  // field.
  const uint8_t* p = r.Take(32);
  if (p == nullptr) return false;
  size_t n = 0;
  while (n < 31 && p[n] != 0) ++n;
  out.assign(reinterpret_cast<const char*>(p), n);
  if (lower) {
    for (char& c : out) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
  }
  return true;
}

// Reads one group in file order: the fixed fields, then the keys, range and pair count that bits
// of m_G announce, then the arrays. The pair count comes early although the pairs come last.
bool ReadGroup(qim::ByteReader& r, CMshGroup& g) {
  uint32_t n = 0, u = 0, pairs = 0;
  if (!r.U32(g.m_Material) || !r.U32(n) || !r.U32(u) || !r.U8(g.m_G) || !r.U8(g.m_H) || !r.U8(g.m_Influence) ||
      !r.U8(g.m_K))
    return false;
  if ((g.m_G & 0x10) != 0) {
    for (int32_t& k : g.m_Keys) {
      if (!r.I32(k)) return false;
    }
  }
  g.m_Packed = (g.m_G & 0x20) != 0;
  if (g.m_Packed && !r.ReadBytes(&g.m_Range, sizeof g.m_Range)) return false;
  if ((g.m_G & 0x40) != 0 && !r.U32(pairs)) return false;

  // Triangles, then align.
  if (!Fits(r, n, 6)) return false;
  const uint8_t* t = r.Take(static_cast<size_t>(n) * 6);
  // A triangle is three 16-bit indices, hence 6 bytes and 3 elements each.
  g.m_Triangles.resize(static_cast<size_t>(n) * 3);
  if (n != 0) std::memcpy(g.m_Triangles.data(), t, static_cast<size_t>(n) * 6);
  Align4(r);

  // Vertices (packed or plain), second coordinates, then align.
  const bool second = (g.m_H & 1) != 0;
  // Second coordinates add 4 bytes per packed vertex or 8 per plain one. 100 packed vertices with
  // them need 2000 bytes: 1600 for the vertices, then 400 in a separate run, so this one check
  // covers both reads.
  const uint64_t vertexBytes = g.m_Packed ? (second ? 20 : 16) : (second ? 40 : 32);
  if (!Fits(r, u, vertexBytes)) return false;
  g.m_Vertices.resize(u);
  if (second) g.m_SecondCoords.resize(u);
  if (g.m_Packed) {
    const uint8_t* p = r.Take(static_cast<size_t>(u) * 16);
    for (uint32_t i = 0; i < u; ++i) {
      CPackedVertex pv;
      std::memcpy(&pv, p + static_cast<size_t>(i) * 16, 16);
      DecodePackedVertex(pv, g.m_Range, g.m_Vertices[i]);
    }
    if (second) {
      const uint8_t* s = r.Take(static_cast<size_t>(u) * 4);
      for (uint32_t i = 0; i < u; ++i) {
        g.m_SecondCoords[i] =
            DecodePackedSecondCoords(qim::LoadLE<uint16_t>(s + i * 4), qim::LoadLE<uint16_t>(s + i * 4 + 2), g.m_Range);
      }
    }
  } else {
    if (u != 0) r.ReadBytes(g.m_Vertices.data(), static_cast<size_t>(u) * 32);
    if (second && u != 0) r.ReadBytes(g.m_SecondCoords.data(), static_cast<size_t>(u) * 8);
  }
  Align4(r);

  if ((g.m_G & 1) != 0) {
    if (!Fits(r, u, 20)) return false;
    g.m_Skin.resize(u);
    const uint8_t* s = r.Take(static_cast<size_t>(u) * 20);
    for (uint32_t i = 0; i < u; ++i) {
      CSkinRecord& rec = g.m_Skin[i];
      for (int k = 0; k < 4; ++k) rec.weight[k] = qim::LoadLE<float>(s + i * 20 + k * 4);
      std::memcpy(rec.bone, s + i * 20 + 16, 4);
    }
  }
  if (!Fits(r, pairs, 8)) return false;
  g.m_Pairs.resize(pairs);
  const uint8_t* p = r.Take(static_cast<size_t>(pairs) * 8);
  for (uint32_t i = 0; i < pairs; ++i) {
    g.m_Pairs[i].vertex = qim::LoadLE<int32_t>(p + i * 8);
    g.m_Pairs[i].value = qim::LoadLE<int32_t>(p + i * 8 + 4);
  }
  return r.ok();
}

}  // namespace

bool ParseMshImage(const uint8_t* data, size_t size, CMshFile& f) {
  qim::ByteReader r(data, size);
  uint32_t textures = 0, materials = 0, subObjects = 0, unused = 0;
  if (!r.U32(f.m_Version) || f.m_Version != kMshVersion) return false;
  if (!r.U32(textures) || !r.U32(materials) || !r.U32(subObjects) || !r.U8(f.m_SkeletonPresent) ||
      !r.U8(f.m_PivotsPresent) || !r.U8(f.m_NamedPointCount) || !r.U8(f.m_CollisionPresent) || !r.Skip(1) ||
      !r.U8(f.m_FlagsA) || !r.U8(f.m_FlagsB) || !r.U8(f.m_FlagsC))
    return false;
  // Each of these values is in the file only when its bit is set. An absent count stays 0, so its
  // section below reads nothing.
  uint32_t matrixCount = 0, linkedCount = 0;
  if ((f.m_FlagsB & 0x02) != 0 && !r.U32(matrixCount)) return false;
  if ((f.m_FlagsB & 0x40) != 0 && !r.U32(linkedCount)) return false;
  if ((f.m_FlagsB & 0x80) != 0 && !r.U32(f.m_Spare)) return false;
  (void)unused;

  // 1. Texture names.
  if (!Fits(r, textures, 32)) return false;
  f.m_TextureNames.resize(textures);
  for (std::string& name : f.m_TextureNames) {
    if (!ReadName(r, name, true)) return false;
  }
  // 2. Materials of 20 bytes, or 24 when byte 14 bit 2 is set.
  if (!Fits(r, materials, 20)) return false;
  f.m_Materials.resize(materials);
  for (auto& m : f.m_Materials) {
    // Zeroing leaves the last four bytes 0 in the short form. Byte 14, which selects the long
    // form, lies within the first 20 bytes and can be tested before the rest is read.
    m.fill(0);
    if (!r.ReadBytes(m.data(), 20)) return false;
    if (CMshFile::IsLongMaterial(m) && !r.ReadBytes(m.data() + 20, 4)) return false;
  }
  // 3. Geometry blocks: collision, B4, B3, A2, B2, A1, B0.
  const bool present[7] = {f.m_CollisionPresent != 0, (f.m_FlagsB & 0x10) != 0, (f.m_FlagsB & 0x08) != 0,
                           (f.m_FlagsA & 0x04) != 0,  (f.m_FlagsB & 0x04) != 0, (f.m_FlagsA & 0x02) != 0,
                           (f.m_FlagsB & 0x01) != 0};
  // The index is both the file order and the slot in m_Geometry; an absent block leaves its slot
  // null.
  for (int i = 0; i < 7; ++i) {
    if (!present[i]) continue;
    f.m_Geometry[i] = ReadGeometryBlock(r);
    if (!f.m_Geometry[i]) return false;
  }
  // 4. Sub-objects and their groups. Each takes at least 52 bytes, each group at least 16.
  if (!Fits(r, subObjects, 52)) return false;
  f.m_SubObjects.resize(subObjects);
  for (CMshSubObject& s : f.m_SubObjects) {
    uint8_t groups = 0;
    if (!r.U8(groups) || !r.Skip(1) || !r.U8(s.m_Flags1) || !r.U8(s.m_Flags2) || !ReadMatrix43(r, s.m_Matrix))
      return false;
    if ((s.m_Flags2 & 0x10) != 0 && (!r.I16(s.m_Show) || !r.I16(s.m_Hide))) return false;
    if (!Fits(r, groups, 16)) return false;
    s.m_Groups.resize(groups);
    for (CMshGroup& g : s.m_Groups) {
      if (!ReadGroup(r, g)) return false;
    }
  }
  // 5. Skeleton.
  if (f.m_SkeletonPresent != 0) {
    uint32_t count = 0;
    // A bone takes 84 bytes: a 32-byte name, a 4-byte parent and a 48-byte matrix.
    if (!r.U32(f.m_SkeletonId) || !r.U32(count) || !Fits(r, count, 84)) return false;
    f.m_Bones.resize(count);
    for (CBoneRecord& b : f.m_Bones) {
      std::string name;
      if (!ReadName(r, name) || !r.I32(b.parent) || !ReadMatrix43(r, b.matrix)) return false;
      // ReadName gives at most 31 characters, so the copy with its terminator is at most 32 bytes.
      std::memcpy(b.name, name.c_str(), name.size() + 1);
    }
  }
  // 6. Pivot names, one per sub-object.
  if (f.HasPivots()) {
    if (!Fits(r, subObjects, 32)) return false;
    f.m_PivotNames.resize(subObjects);
    for (std::string& name : f.m_PivotNames) {
      if (!ReadName(r, name)) return false;
    }
  }
  // 7. Named points.
  f.m_NamedPoints.resize(f.m_NamedPointCount);
  // The count is a single byte, so at most 255 elements were sized without asking Fits; a short
  // image fails in these reads.
  for (CMshNamedPoint& p : f.m_NamedPoints) {
    if (!ReadName(r, p.m_Name) || !ReadMatrix43(r, p.m_Matrix)) return false;
  }
  // 8. Shadow outlines.
  if ((f.m_FlagsA & 0x80) != 0) {
    const CasterReadResult result = ReadCasterBlock(r, f.m_Caster);
    // Only kStop ends the parse. After a dropped block the matrices and linked names are still
    // read.
    if (result == CasterReadResult::kStop) return false;
    f.m_CasterDropped = result == CasterReadResult::kDropped;
  }
  // 9. Matrices.
  if (!Fits(r, matrixCount, 64)) return false;
  f.m_Matrices.resize(matrixCount);
  for (CMatrix44& m : f.m_Matrices) {
    for (auto& row : m.m) {
      for (float& v : row) {
        if (!r.F32(v)) return false;
      }
    }
  }
  // 10. Linked names.
  if (!Fits(r, linkedCount, 32)) return false;
  f.m_LinkedNames.resize(linkedCount);
  for (std::string& name : f.m_LinkedNames) {
    if (!ReadName(r, name)) return false;
  }
  // Bytes left over after the last section are not an error.
  return r.ok();
}

// The caller owns the returned buffer in both cases. On failure the result is null and *imageSize
// is 0, while *packed is already true if a wrapped block turned out bad.
std::unique_ptr<uint8_t[]> UnpackMshBytes(const uint8_t* data, size_t size, size_t* imageSize, bool* packed) {
  *imageSize = 0;
  if (packed != nullptr) *packed = false;
  if (data == nullptr || size == 0) return nullptr;
  if (!HasZcmpMagic(data, size)) {
    std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[size]);
    if (!copy) return nullptr;
    std::memcpy(copy.get(), data, size);
    *imageSize = size;
    return copy;
  }
  if (packed != nullptr) *packed = true;
  uint32_t unpackedSize = 0;
  // The header's claimed size is checked before anything is inflated.
  if (size >= 4 + kZcmpHeaderSize && qim::LoadLE<uint32_t>(data + 8) > kMshMaxUnpackedBytes) return nullptr;
  std::unique_ptr<uint8_t[]> image = UnpackZcmpBlock(data + 4, size - 4, &unpackedSize);
  // The inflated size is tested as well, since the check above sees only the size the header
  // claims.
  if (!image || unpackedSize > kMshMaxUnpackedBytes) return nullptr;
  *imageSize = unpackedSize;
  return image;
}

}  // namespace RZ
