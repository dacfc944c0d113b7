/*
 * Keeps the live mesh records in one linked list, finds or loads them by base name, and answers
 * queries about their groups, textures, points and properties. GetMesh returns a matching shared
 * record or creates one and fills it from the file; a file that is missing or unreadable still
 * yields a record, so callers have to look at its flags. Records are reference counted, and the
 * list holds bare pointers that keep nothing alive: the destructor frees the content and unlinks
 * the record. The list and counters are plain globals without a lock, so creating, finding and
 * dropping records must not overlap between threads.
 */
#include "engine/objects/mesh_record.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "engine/foundation/files.h"
#include "engine/foundation/find_substring.h"
#include "engine/foundation/log.h"
#include "engine/foundation/tags.h"
#include "engine/foundation/to_lower_ascii.h"
#include "engine/objects/anim_variant_set.h"
#include "engine/objects/msh_file.h"
#include "engine/render/texture_cache.h"
#include "engine/render/texture_record.h"

namespace RZ {
namespace {

// Head of the list, newest record first.
CMeshRecord* g_First = nullptr;
int32_t g_Live = 0;
// Goes up for every record created, named or not, so the numbers in placeholder names can have
// gaps.
int32_t g_UnknownCounter = 0;
char g_MeshFolder[256] = "Data\\Meshes";

void CopyName(char (&out)[32], const char* text, size_t length) {
  const size_t n = length < 31 ? length : 31;
  std::memcpy(out, text, n);
  out[n] = 0;
}

bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The file name without folders ("\" or "/") and without its extension, lower-cased, at most
// 31 characters.
void BaseNameOf(const char* path, char (&out)[32]) {
  const char* name = path;
  for (const char* p = path; *p != 0; ++p) {
    if (*p == '\\' || *p == '/') name = p + 1;
  }
  // Searched from the last separator on, so a dot in a folder name is not taken for the extension.
  // "Cars\Box.v2.MSH" gives "box.v2".
  const char* dot = std::strrchr(name, '.');
  const size_t length = dot != nullptr ? static_cast<size_t>(dot - name) : std::strlen(name);
  CopyName(out, name, length);
  ToLowerAscii(out);
}

bool HasDrive(const char* path) {
  // The tests run left to right and stop at the first failure, so a short string is not read past
  // its terminator. "C:box" without a separator does not count as having a drive.
  return ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
         (path[2] == '\\' || path[2] == '/');
}

}  // namespace

// ---- CSubMesh ----

bool CSubMesh::IsShownWith(uint32_t hideMask) const {
  // Values 1 to 16 stand for bits 0 to 15, so m_Hide = 3 tests mask 4. A valid m_Hide decides
  // alone and m_Show is not looked at; with neither in range the sub-mesh is shown.
  if (m_Hide >= 1 && m_Hide <= 16) return (hideMask & (1u << (m_Hide - 1))) == 0;
  if (m_Show >= 1 && m_Show <= 16) return (hideMask & (1u << (m_Show - 1))) != 0;
  return true;
}

// ---- CMeshRecord ----

TRef<CMeshRecord> CMeshRecord::Create(const char* baseName) {
  auto* mesh = new (std::nothrow) CMeshRecord;
  if (mesh == nullptr) return {};
  ++g_Live;
  std::snprintf(mesh->m_Name, sizeof mesh->m_Name, "UNKNOWN %d!", ++g_UnknownCounter);
  // Records start out shared; GetMesh sets the final state after loading.
  mesh->m_Flags = kMeshShared;
  if (baseName != nullptr) {
    CopyName(mesh->m_Name, baseName, std::strlen(baseName));
    if (StartsWith(mesh->m_Name, "set_")) mesh->m_Flags |= kMeshSetName;
  }
  mesh->m_TextureList = nullptr;
  mesh->m_Next = g_First;
  g_First = mesh;
  return TRef<CMeshRecord>(mesh);
}

CMeshRecord* CMeshRecord::First() { return g_First; }
int32_t CMeshRecord::LiveCount() { return g_Live; }

CMeshRecord::~CMeshRecord() {
  ClearContent();
  // Walks the links rather than the records, so removing the head needs no case of its own.
  CMeshRecord** link = &g_First;
  while (*link != nullptr && *link != this) link = &(*link)->m_Next;
  if (*link == this) *link = m_Next;
  --g_Live;
}

// Drops the materials' textures and the record's own. A list set through SetTextureList is merely
// forgotten, not released.
void CMeshRecord::ReleaseTextureList() {
  for (CMaterial& m : m_Materials) m.ReleaseTextures();
  for (CTextureRecord* t : m_OwnTextures) ReleaseTexture(t);
  m_OwnTextures.clear();
  m_TextureList = nullptr;
}

void CMeshRecord::ClearContent() {
  // Has to come before the materials are cleared, because it goes through them to release their
  // textures. Name, flags and place in the list survive this method.
  ReleaseTextureList();
  m_SubMeshes.clear();
  m_Materials.clear();
  m_Skeleton.Reset();
  m_Pivots.clear();
  m_NamedPoints.clear();
  m_Collision.reset();
  for (auto& b : m_Blocks) b.reset();
  m_SceneNames.clear();
  m_Matrices.clear();
  m_OutlineNormals.clear();
  m_ExtraInfo = CMeshExtraInfo{};
  m_Properties.clear();
  m_VariantSet.Reset();
  m_LinkedNames.clear();
  m_Caster.reset();
  m_Bounds = CBoundingBox{};
}

bool CMeshRecord::IsReady() const {
  if (!IsLoaded()) return false;
  for (int32_t i = 0; i < TextureCount(); ++i) {
    const CTextureRecord* t = Texture(i);
    // An empty texture slot does not hold the mesh back.
    if (t != nullptr && !t->IsReady()) return false;
  }
  return true;
}

bool CMeshRecord::HasProperty(const char* tag) const {
  // A plain substring test over the whole text, so a tag also matches inside a longer word.
  // Position 0 is a hit, hence >= 0.
  return tag != nullptr && !m_Properties.empty() && FindSubstring(m_Properties.c_str(), tag) >= 0;
}

CSmallString CMeshRecord::GetProperty(const char* key) const {
  // Loading is synchronous: the loaded flag is set on every path before GetMesh returns, so
  // there is nothing to wait for here.
  if (key == nullptr || m_Properties.empty()) return CSmallString();
  return FindTagValue(m_Properties.c_str(), key);
}

CTextureRecord* CMeshRecord::Texture(int32_t i) const {
  if (i < 0 || i >= TextureCount()) return nullptr;
  // The index is checked against the mesh's own texture count, so a substitute list needs at least
  // that many entries.
  return m_TextureList != nullptr ? m_TextureList[i] : m_OwnTextures[static_cast<size_t>(i)];
}

const char* CMeshRecord::TextureName(int32_t i) const {
  // Names come from the mesh's own textures even while a substitute list is set.
  if (i < 0 || i >= TextureCount() || m_OwnTextures[static_cast<size_t>(i)] == nullptr) return "";
  return m_OwnTextures[static_cast<size_t>(i)]->m_Name;
}

void CMeshRecord::SetTextureList(CTextureRecord* const* list) {
  // Only the pointer is kept, so the caller's array must outlive its use. The mesh's own array is
  // stored as null, which stays right if that vector moves. Materials keep their textures until
  // ResolveTextures is called.
  m_TextureList = list == m_OwnTextures.data() ? nullptr : list;
}

void CMeshRecord::ResolveTextures() {
  for (CMaterial& m : m_Materials) {
    // An index past the end leaves the material's texture as it was.
    if (m.m_TextureIndex[0] < TextureCount()) m.SetBaseTexture(Texture(m.m_TextureIndex[0]));
    if (m.m_TextureIndex[2] < TextureCount()) m.SetSecondTexture(Texture(m.m_TextureIndex[2]));
  }
}

int32_t CMeshRecord::CountDrawGroups() const {
  int32_t n = 0;
  for (const CSubMesh& s : m_SubMeshes) n += static_cast<int32_t>(s.m_Groups.size());
  return n;
}

const CMeshPart* CMeshRecord::GetDrawGroup(int32_t i) const {
  if (i < 0) return nullptr;
  // Groups are numbered across sub-meshes in order: with 2 and 3 groups, index 3 is group 1 of the
  // second. TotalVertexCount walks in the same order, which per-group data in the extra
  // information relies on.
  for (const CSubMesh& s : m_SubMeshes) {
    if (i < static_cast<int32_t>(s.m_Groups.size())) return &s.m_Groups[static_cast<size_t>(i)];
    i -= static_cast<int32_t>(s.m_Groups.size());
  }
  return nullptr;
}

CMeshPart* CMeshRecord::GetDrawGroup(int32_t i) {
  return const_cast<CMeshPart*>(static_cast<const CMeshRecord*>(this)->GetDrawGroup(i));
}

int32_t CMeshRecord::TotalVertexCount() const {
  int32_t n = 0;
  for (const CSubMesh& s : m_SubMeshes) {
    for (const CMeshPart& g : s.m_Groups) n += g.m_VertexCount;
  }
  return n;
}

const CPivot* CMeshRecord::FindPivot(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const CPivot& p : m_Pivots) {
    if (std::strcmp(p.m_Name, name) == 0) return &p;
  }
  return nullptr;
}

const CNamedPoint* CMeshRecord::FindNamedPoint(const char* name) const {
  if (name == nullptr) return nullptr;
  for (const CNamedPoint& p : m_NamedPoints) {
    // Case matters, and the first of several equal names wins.
    if (std::strcmp(p.m_Name, name) == 0) return &p;
  }
  return nullptr;
}

// ---- Fetching ----

void SetMeshFolder(const char* folder) {
  // A folder over 255 characters is cut. Null gives an empty folder, and GetMesh then uses names
  // as complete paths.
  std::snprintf(g_MeshFolder, sizeof g_MeshFolder, "%s", folder != nullptr ? folder : "");
}
const char* GetMeshFolder() { return g_MeshFolder; }

TRef<CMeshRecord> GetMesh(const char* name, bool shared) {
  if (name == nullptr || *name == 0) return {};
  char base[32];
  BaseNameOf(name, base);
  if (shared) {
    // Folder and extension are not part of the comparison, so equal file names in two folders lead
    // to the same shared record. A shared record marked missing is found here too, so its file is
    // not tried again while it lives.
    for (CMeshRecord* m = g_First; m != nullptr; m = m->Next()) {
      if ((m->m_Flags & kMeshShared) != 0 && std::strcmp(m->m_Name, base) == 0) return TRef<CMeshRecord>(m);
    }
  }
  // Comes after the search, so an unshared request for such a name still loads a new record, which
  // later shared requests can find.
  if (StartsWith(base, "set_") || StartsWith(base, "fac_")) shared = true;
  TRef<CMeshRecord> mesh = CMeshRecord::Create(base);
  if (!mesh) return {};

  std::string path;
  if (g_MeshFolder[0] == 0 || HasDrive(name)) {
    path = name;
  } else {
    path = std::string(g_MeshFolder) + "\\" + name;
  }
  int32_t size = 0;
  if (!FileExists(path.c_str(), &size)) {
    // Marked loaded as well as missing, so that code waiting for the loaded flag does not wait for
    // a file that is not there.
    mesh->m_Flags |= kMeshLoaded | kMeshMissing;
  } else {
    const int32_t length = GetFileLength(path.c_str());
    // An empty file or a failed allocation leaves this null, and the builder is then given size 0.
    std::unique_ptr<uint8_t[]> bytes(length > 0 ? new (std::nothrow) uint8_t[static_cast<size_t>(length)] : nullptr);
    int32_t got = 0;
    if (bytes) got = ReadWholeFile(path.c_str(), bytes.get(), length);
    if (!BuildMeshFromBytes(*mesh, bytes.get(), bytes ? static_cast<size_t>(got) : 0, shared, true))
      QIM_LOG("mesh", "%s: not a readable mesh file", path.c_str());
  }
  if (shared) {
    mesh->m_Flags |= kMeshShared;
  } else {
    // Needed because Create sets the flag on every new record.
    mesh->m_Flags &= ~kMeshShared;
  }
  if (std::strcmp(mesh->m_Name, "set_car") == 0) mesh->m_Flags |= kMeshSetCar;
  return mesh;
}

void ReleaseMesh(CMeshRecord* mesh) {
  if (mesh != nullptr) mesh->Release();
}

void PurgeUnusedMeshes() {}
void FreeAllMeshes() {}

}  // namespace RZ
