/*
 * Lets meshes with the same triangles, vertices or skin records use one list in memory. Get
 * searches a table by byte size and key, checks the candidate and returns it, or makes and enters
 * a new list; the destructor takes the list out again. MakePrivateCopy gives a vertex or skin list
 * that later Get calls do not hand out. Vertex data reaches the device late, when MakeCurrent is
 * first called for static drawing, and is then bound from its pool buffer.
 */
#include "engine/objects/shared_geometry.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "engine/foundation/name_hash.h"
#include "engine/foundation/frame_clock.h"
#include "engine/render/frame_bracket.h"
#include "engine/render/shared_triangle_list.h"
#include "engine/render/vertex_layouts.h"

namespace RZ {
namespace {

// Both halves pass through uint32_t so that a negative key is not sign-extended over the byte
// size: size 6 with key -1 gives 0x00000006FFFFFFFF.
uint64_t TableKey(int32_t byteSize, int32_t key) {
  return (static_cast<uint64_t>(static_cast<uint32_t>(byteSize)) << 32) | static_cast<uint32_t>(key);
}

// The lists of one kind that may be shared, by (byte size, key); file keys and hash keys apart.
// Two lists of one identity exist only when their data (hash keys) or layout (file keys)
// differ, so at most one of them is ever accepted and the order of the candidates is of no
// account.
template <typename T>
struct ShareTable {
  // The tables hold plain pointers and no references, so an entry is valid only because the list's
  // destructor removes it. No lock is taken, so lists must be made and dropped by one thread at a
  // time.
  std::unordered_multimap<uint64_t, T*> byFile;
  std::unordered_multimap<uint64_t, T*> byHash;
  int32_t live = 0;

  std::unordered_multimap<uint64_t, T*>* For(ShareKey how) {
    if (how == ShareKey::kFile) return &byFile;
    if (how == ShareKey::kHash) return &byHash;
    return nullptr;
  }
  template <typename Accept>
  T* Find(int32_t byteSize, int32_t key, ShareKey how, Accept accept) {
    auto* table = For(how);
    if (table == nullptr) return nullptr;
    auto [lo, hi] = table->equal_range(TableKey(byteSize, key));
    for (auto it = lo; it != hi; ++it) {
      if (accept(*it->second)) return it->second;
    }
    return nullptr;
  }
  void Add(T* list, int32_t byteSize, int32_t key, ShareKey how) {
    ++live;
    if (auto* table = For(how)) table->emplace(TableKey(byteSize, key), list);
  }
  void Remove(T* list, int32_t byteSize, int32_t key, ShareKey how) {
    --live;
    auto* table = For(how);
    if (table == nullptr) return;
    // Several lists can sit under one key, so the pointer picks the entry. Size, key and kind must
    // be those given to Add; a list whose identity changed in between would leave a dangling entry
    // behind.
    auto [lo, hi] = table->equal_range(TableKey(byteSize, key));
    for (auto it = lo; it != hi; ++it) {
      if (it->second == list) {
        table->erase(it);
        return;
      }
    }
  }
};

ShareTable<CMeshTriangleList>& TriangleTable() {
  static ShareTable<CMeshTriangleList> table;
  return table;
}
ShareTable<CSharedVertexList>& Vertices() {
  static ShareTable<CSharedVertexList> table;
  return table;
}
ShareTable<CSharedSkin>& Skins() {
  static ShareTable<CSharedSkin> table;
  return table;
}

}  // namespace

// A file key of -1 means there is none, and the content hash takes its place. A hash may itself
// come out as -1 and is still valid, which is why the Get functions reject -1 only for file keys.
SharingKey MakeSharingKey(int32_t fileKey, const void* data, size_t bytes) {
  if (fileKey != -1) return {fileKey, ShareKey::kFile};
  return {static_cast<int32_t>(HashBytes(data, bytes)), ShareKey::kHash};
}

// ---- Triangle lists ----

TRef<CMeshTriangleList> CMeshTriangleList::Get(int32_t byteSize, int32_t key, ShareKey how, int32_t triangleCount,
                                               const uint16_t* triangles) {
  if (triangleCount <= 0 || triangles == nullptr) return {};
  const size_t bytes = static_cast<size_t>(triangleCount) * 6;
  // Without a usable file key the list is not shared: Find returns null for kNone and Add only
  // counts it.
  if (key == -1 && how == ShareKey::kFile) how = ShareKey::kNone;
  CMeshTriangleList* found = TriangleTable().Find(byteSize, key, how, [&](const CMeshTriangleList& l) {
    // A file key and byte size are taken as proof of equality, so the caller must not reuse them
    // for other triangles. Hashes can collide, so for them the count and the bytes are compared.
    if (how == ShareKey::kFile) return true;
    return l.m_TriangleCount == triangleCount && std::memcmp(l.Triangles(), triangles, bytes) == 0;
  });
  if (found != nullptr) return TRef<CMeshTriangleList>(found);

  auto* list = new (std::nothrow) CMeshTriangleList;
  if (list == nullptr) return {};
  list->m_Device = CSharedTriangleList::Get(static_cast<int32_t>(bytes), -1, triangleCount, triangles);
  if (list->m_Device == nullptr) {
    delete list;
    return {};
  }
  list->m_ByteSize = byteSize;
  list->m_Key = key;
  list->m_How = how;
  list->m_TriangleCount = triangleCount;
  uint16_t top = 0;
  for (size_t i = 0; i < static_cast<size_t>(triangleCount) * 3; ++i) top = std::max(top, triangles[i]);
  // One more than the largest index, which is the number of vertices a vertex list needs for these
  // triangles: indices 0, 1, 2, 2, 1, 3 give 4.
  list->m_IndexLimit = static_cast<int32_t>(top) + 1;
  TriangleTable().Add(list, byteSize, key, how);
  return TRef<CMeshTriangleList>(list);
}

CMeshTriangleList::~CMeshTriangleList() {
  TriangleTable().Remove(this, m_ByteSize, m_Key, m_How);
  if (m_Device != nullptr) m_Device->Release();
}

const uint16_t* CMeshTriangleList::Triangles() const { return m_Device != nullptr ? m_Device->Triangles() : nullptr; }
bool CMeshTriangleList::MakeCurrent() { return m_Device != nullptr && m_Device->MakeCurrent(); }
int32_t CMeshTriangleList::StartIndex() const { return m_Device != nullptr ? m_Device->StartIndex() : 0; }
int32_t CMeshTriangleList::LiveCount() { return TriangleTable().live; }

// ---- Vertex lists ----

TRef<CSharedVertexList> CSharedVertexList::Get(int32_t byteSize, int32_t key, ShareKey how,
                                               std::vector<CMeshVertex> vertices,
                                               std::vector<CSecondCoords> secondCoords) {
  if (vertices.empty()) return {};
  // Second coordinates pair with vertices by index, so a set of another length is dropped and the
  // list is made without them.
  if (!secondCoords.empty() && secondCoords.size() != vertices.size()) secondCoords.clear();
  if (key == -1 && how == ShareKey::kFile) how = ShareKey::kNone;
  CSharedVertexList* found = Vertices().Find(byteSize, key, how, [&](const CSharedVertexList& l) {
    if ((l.m_Flags & kVertexListPrivate) != 0) return false;
    // The layout must match even for file keys, because one file's vertices may be asked for with
    // and without second coordinates. For hash keys the comparison is bitwise, so 0.0 and -0.0
    // count as different and give separate lists.
    if (l.m_Vertices.size() != vertices.size() || l.m_SecondCoords.size() != secondCoords.size()) return false;
    if (how == ShareKey::kFile) return true;
    return std::memcmp(l.m_Vertices.data(), vertices.data(), vertices.size() * sizeof(CMeshVertex)) == 0 &&
           (secondCoords.empty() || std::memcmp(l.m_SecondCoords.data(), secondCoords.data(),
                                                secondCoords.size() * sizeof(CSecondCoords)) == 0);
  });
  if (found != nullptr) return TRef<CSharedVertexList>(found);
  auto* list = new (std::nothrow) CSharedVertexList;
  if (list == nullptr) return {};
  // The vectors are moved only now, as the search above still had to compare their contents.
  list->m_Vertices = std::move(vertices);
  list->m_SecondCoords = std::move(secondCoords);
  list->m_ByteSize = byteSize;
  list->m_Key = key;
  list->m_How = how;
  Vertices().Add(list, byteSize, key, how);
  return TRef<CSharedVertexList>(list);
}

TRef<CSharedVertexList> CSharedVertexList::MakePrivateCopy() const {
  auto* list = new (std::nothrow) CSharedVertexList;
  if (list == nullptr) return {};
  // The device range is not copied, so the copy uploads its own vertices on its first static use.
  // Kind kNone keeps it out of both tables, while the live count still includes it.
  list->m_Vertices = m_Vertices;
  list->m_SecondCoords = m_SecondCoords;
  list->m_BorderFlags = m_BorderFlags;
  list->m_Flags = m_Flags | kVertexListPrivate;
  list->m_ByteSize = m_ByteSize;
  list->m_Key = -1;
  list->m_How = ShareKey::kNone;
  Vertices().Add(list, list->m_ByteSize, -1, ShareKey::kNone);
  return TRef<CSharedVertexList>(list);
}

CSharedVertexList::~CSharedVertexList() {
  Vertices().Remove(this, m_ByteSize, m_Key, m_How);
  m_Range.Free();
}

int32_t CSharedVertexList::LiveCount() { return Vertices().live; }

// The colour flag wins over everything else, even when second coordinates exist. Border flags also
// need a colour per vertex and so select a colour format; only lists with neither keep their
// normals.
int32_t CSharedVertexList::OwnFormat() const {
  if ((m_Flags & kVertexListColorFormat) != 0) return kVertexColorTex1;
  const bool border = !m_BorderFlags.empty();
  if (border && HasSecondCoords()) return kVertexColorTex2;
  if (border) return kVertexColorTex1;
  if (HasSecondCoords()) return kVertexLitTex2;
  return kVertexLitTex1;
}

namespace {

// Bit 0 of a vertex's flag chooses between opaque and fully transparent white. A list without
// flags is opaque throughout; otherwise there must be one flag per vertex.
D3DCOLOR BorderColor(const std::vector<uint8_t>& flags, size_t i) {
  if (flags.empty()) return 0xFFFFFFFFu;
  return (flags[i] & 1) != 0 ? 0xFFFFFFFFu : 0x00FFFFFFu;
}

// Writes the list's vertices in one of the formats 0, 4, 7, 8 and 9.
void WriteVertices(const CSharedVertexList& l, int32_t format, void* out) {
  const size_t n = l.m_Vertices.size();
  const CMeshVertex* v = l.m_Vertices.data();
  const CSecondCoords* s = l.HasSecondCoords() ? l.m_SecondCoords.data() : nullptr;
  switch (format) {
    case kVertexLitTex1:
      // A straight copy works only while CMeshVertex has exactly the layout of this format; a
      // field added to it would need a loop like the other cases.
      std::memcpy(out, v, n * sizeof(CMeshVertex));
      break;
    case kVertexColorTex1: {
      auto* o = static_cast<Vertex4*>(out);
      for (size_t i = 0; i < n; ++i) o[i] = {v[i].x, v[i].y, v[i].z, BorderColor(l.m_BorderFlags, i), v[i].u, v[i].v};
      break;
    }
    case kVertexLitTex2: {
      auto* o = static_cast<Vertex7*>(out);
      for (size_t i = 0; i < n; ++i) {
        o[i] = {
            v[i].x, v[i].y, v[i].z, v[i].nx, v[i].ny, v[i].nz, v[i].u, v[i].v, s ? s[i].u2 : 0.0f, s ? s[i].v2 : 0.0f};
      }
      break;
    }
    case kVertexPosition: {
      auto* o = static_cast<Vertex8*>(out);
      for (size_t i = 0; i < n; ++i) o[i] = {v[i].x, v[i].y, v[i].z};
      break;
    }
    case kVertexColorTex2: {
      auto* o = static_cast<Vertex9*>(out);
      for (size_t i = 0; i < n; ++i) {
        o[i] = {v[i].x,
                v[i].y,
                v[i].z,
                BorderColor(l.m_BorderFlags, i),
                v[i].u,
                v[i].v,
                s ? s[i].u2 : 0.0f,
                s ? s[i].v2 : 0.0f};
      }
      break;
    }
    default:
      break;
  }
}

}  // namespace

bool CSharedVertexList::MakeCurrent(bool dynamic, int32_t format) {
  m_Range.ageStamp = FrameCounter();
  IDirect3DDevice9* device = DrawDevice();
  // The dynamic path only binds the common dynamic buffer and writes no vertices into it. A
  // negative format means the list's own; the static path ignores the argument.
  if (dynamic) {
    const int32_t f = format < 0 ? OwnFormat() : format;
    if (device != nullptr) {
      device->SetFVF(FvfOfType(f));
      device->SetStreamSource(0, GetDynamicVertexBuffer(), 0, VertexSizeOfType(f));
    }
    return true;
  }
  const int32_t own = OwnFormat();
  const int32_t stride = static_cast<int32_t>(VertexSizeOfType(own));
  if (m_Vertices.empty() || stride == 0) return false;
  // Vertices are written only when the list has no range, yet format and stride are worked out
  // again on each call. Changing the border flags or the colour flag afterwards needs the range
  // freed first, or old data would be read with the wrong stride.
  if (m_Range.owner == nullptr) {
    CVertexPool* pool = nullptr;
    void* p = LockStaticVertices(&m_Range, VertexCount(), stride, &pool);
    if (p == nullptr) return false;
    WriteVertices(*this, own, p);
    pool->Unlock();
  }
  // Read after the upload, since the range may have received its owner just above.
  auto* pool = static_cast<CVertexPool*>(m_Range.owner);
  if (pool == nullptr || pool->buffer == nullptr) return false;
  if (device != nullptr) {
    device->SetFVF(FvfOfType(own));
    // Offset 0 binds the pool buffer from its beginning, so a draw has to add the list's own start
    // vertex.
    device->SetStreamSource(0, pool->buffer, 0, static_cast<UINT>(stride));
  }
  return true;
}

// ---- Skin records ----

TRef<CSharedSkin> CSharedSkin::Get(int32_t byteSize, int32_t key, ShareKey how, std::vector<CSkinRecord> records) {
  if (records.empty()) return {};
  if (key == -1 && how == ShareKey::kFile) how = ShareKey::kNone;
  CSharedSkin* found = Skins().Find(byteSize, key, how, [&](const CSharedSkin& s) {
    // Bit 0 marks a private copy, as set in MakePrivateCopy, and such records are never handed
    // out. The record count has to agree for file keys as well.
    if ((s.m_Flags & 1) != 0 || s.m_Records.size() != records.size()) return false;
    if (how == ShareKey::kFile) return true;
    return std::memcmp(s.m_Records.data(), records.data(), records.size() * sizeof(CSkinRecord)) == 0;
  });
  if (found != nullptr) return TRef<CSharedSkin>(found);
  auto* skin = new (std::nothrow) CSharedSkin;
  if (skin == nullptr) return {};
  skin->m_Records = std::move(records);
  skin->m_ByteSize = byteSize;
  skin->m_Key = key;
  skin->m_How = how;
  Skins().Add(skin, byteSize, key, how);
  return TRef<CSharedSkin>(skin);
}

TRef<CSharedSkin> CSharedSkin::MakePrivateCopy() const {
  auto* skin = new (std::nothrow) CSharedSkin;
  if (skin == nullptr) return {};
  // The records are duplicated, so changing the copy leaves every mesh on the shared list as it
  // was.
  skin->m_Records = m_Records;
  skin->m_Flags = m_Flags | 1;
  skin->m_ByteSize = m_ByteSize;
  Skins().Add(skin, m_ByteSize, -1, ShareKey::kNone);
  return TRef<CSharedSkin>(skin);
}

CSharedSkin::~CSharedSkin() { Skins().Remove(this, m_ByteSize, m_Key, m_How); }
int32_t CSharedSkin::LiveCount() { return Skins().live; }

}  // namespace RZ
