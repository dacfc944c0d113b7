/*
 * Turns a scene file into a filled scene and then loads the scenes it names. ReadSceneFile builds
 * the path, fetches the bytes, unpacks them if needed and hands the image to ReadFromImage, which
 * fills the names, channels, tracks and records in file order and resolves links only once the
 * record loop has ended. LoadChildren then recurses through LoadSceneAt, so it needs the name
 * table that ReadFromImage built. A shared stack of names being loaded, together with a depth
 * limit, ends chains of scenes that lead back to themselves.
 */
#include "engine/scene/scene_file.h"

#include <cstring>
#include <unordered_map>

#include "engine/foundation/files.h"
#include "engine/foundation/find_substring.h"
#include "engine/foundation/log.h"
#include "engine/foundation/raw_file_cache.h"
#include "engine/foundation/to_lower_ascii.h"
#include "engine/foundation/zcmp.h"
#include "engine/scene/prop_element.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_element.h"
#include "platform/fs/byte_reader.h"

namespace RZ {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

// The length test comes first, so the three digit reads stay inside the string. Four characters
// are needed: "012" alone gives false.
bool HasNumberedFolder(const char* name) {
  return name != nullptr && std::strlen(name) >= 4 && IsDigit(name[0]) && IsDigit(name[1]) && IsDigit(name[2]);
}

// The digits pick the folder and also stay in the file name: "012_bar.flm" gives
// Data\Scene\012\012_bar.flm. A null name gives the bare folder.
std::string BuildScenePath(const char* name) {
  std::string path = "Data\\Scene\\";
  if (name == nullptr) return path;
  if (HasNumberedFolder(name)) {
    path.append(name, 3);
    path += '\\';
  }
  path += name;
  return path;
}

// The zero-filled buffer keeps a name shorter than three characters terminated, so it simply fails
// to match. "AI_x" folds to "ai_" and matches.
bool IsAiSceneName(const char* name) {
  if (name == nullptr) return false;
  char head[4] = {};
  for (int i = 0; i < 3 && name[i] != 0; ++i) head[i] = LowerAscii(name[i]);
  return std::strcmp(head, "ai_") == 0 || std::strcmp(head, "_de") == 0;
}

// Data without the magic passes through unchanged. In the unpacked case *out points into *owned,
// so the caller must keep *owned alive while it reads the image.
bool UnpackSceneImage(const uint8_t* data, size_t size, std::unique_ptr<uint8_t[]>* owned, const uint8_t** out,
                      size_t* outSize) {
  *out = data;
  *outSize = size;
  if (!HasZcmpMagic(data, size)) return true;
  // The block after the magic: reserved, unpacked size, packed size, flags (bit 0 stored), payload.
  qim::ByteReader r(data, size);
  uint32_t unpacked = 0, packed = 0;
  uint8_t flags = 0;
  // The peeks reach only byte 16, so the payload start at byte 20 needs its own size test.
  if (!r.PeekAt(8, unpacked) || !r.PeekAt(12, packed) || !r.PeekAt(16, flags) || size < 20) return false;
  // A stored block carries its bytes unpacked, so its payload length is the unpacked size. The sum
  // is kept in 64 bits: with a packed size of 0xFFFFFFFF, 20 + payload would wrap to 19 in 32 bits
  // and pass the test.
  const uint64_t payload = (flags & 1) ? unpacked : packed;
  QIM_FAIL_IF(unpacked > kMaxUnpackedScene, "scene", false, "compressed scene too large (%u bytes)", unpacked);
  QIM_FAIL_IF(20 + payload > size, "scene", false, "compressed scene block runs past the file");
  uint32_t got = 0;
  *owned = UnpackZcmpBlock(data + 4, size - 4, &got);
  QIM_FAIL_UNLESS(*owned, "scene", false, "compressed scene does not unpack");
  *out = owned->get();
  *outSize = got;
  return true;
}

// Reads the body after the header. Every count is checked against the bytes left; the first
// overrun ends the reading and keeps the scene as far as it was read.
void CScene::ReadFromImage(const uint8_t* data, size_t size, const char* name) {
  if (name != nullptr) m_FileName = name;
  // The header reads below ignore their results and rely on this test. They use 16 + 28 + 16 = 60
  // bytes.
  if (size < kSceneHeaderSize) return;
  qim::ByteReader r(data, size);
  CSceneHeader& h = m_Header;
  r.U32(h.reserved0);
  r.U32(h.version);
  r.U32(h.nameBlockSize);
  r.I32(h.linkedChild);
  r.Skip(28);
  r.U8(h.skipA);
  r.U8(h.skipB);
  r.U8(h.names);
  r.U8(h.channels);
  r.I16(h.startTick);
  r.U16(h.elements);
  r.U8(h.tracks);
  r.U8(h.fileFlags);
  r.U8(h.setObjects);
  r.U8(h.subScenes);
  r.I32(h.label);
  // The low byte of the scene flags holds the sub-scene count; the higher bits are kept.
  m_SceneFlags = (m_SceneFlags & ~0xFFu) | h.subScenes;
  if (h.fileFlags & (1u << 3)) m_Options |= kOptionDolly;
  if (h.fileFlags & (1u << 4)) m_Options |= kOptionCrane;

  // 1. Sub-scene name indexes.
  if (!r.Has(r.pos(), 4ull * h.subScenes)) return;
  m_SubSceneNames.resize(h.subScenes);
  for (auto& s : m_SubSceneNames) r.I32(s);

  // 2. The two skipped tables.
  if (!r.Skip(4ull * (h.skipA + h.skipB))) return;

  // 3. The name block, kept whole with one terminating zero more.
  const uint8_t* block = r.Take(h.nameBlockSize);
  if (block == nullptr) return;
  m_NameBlock.assign(block, block + h.nameBlockSize);
  // This must come before m_Names takes pointers into the block, because growing the vector can
  // move its storage.
  m_NameBlock.push_back(0);
  m_Names.assign(h.names, nullptr);
  // With 10 names the offset table fills bytes 0..39, so 40 is the lowest offset accepted.
  const uint64_t tableEnd = 4ull * h.names;
  for (uint32_t i = 0; i < h.names; ++i) {
    if (4ull * i + 4 > h.nameBlockSize) break;
    uint32_t offset = qim::LoadLE<uint32_t>(block + 4 * i);
    // An offset outside the block, into the offset table, or to a name with no zero before the
    // block's end leaves that name nameless.
    if (offset >= h.nameBlockSize || offset < tableEnd) continue;
    if (std::memchr(block + offset, 0, h.nameBlockSize - offset) == nullptr) continue;
    m_Names[i] = m_NameBlock.data() + offset;
  }

  // 4. Channels (empty), then the tracks.
  m_Channels.resize(h.channels);
  for (uint32_t i = 0; i < h.channels; ++i) {
    // A channel has no name field of its own: channel i is called by name i.
    const char* n = GetName(static_cast<int32_t>(i));
    if (n != nullptr && std::strcmp(n, "extras_leave") == 0) m_Channels[i].flags |= kChannelExtrasLeave;
  }
  if (!r.Has(r.pos(), 8ull * h.tracks)) return;
  m_Tracks.resize(h.tracks);
  for (auto& t : m_Tracks) {
    r.I32(t.name);
    r.U8(t.shared);
    r.U8(t.dummy);
    r.Skip(2);
    const char* n = GetName(t.name);
    // The name alone makes a track a dummy, even when its byte in the file is 0.
    if (n != nullptr && std::strcmp(n, "dummy_extra") == 0) t.dummy = 1;
  }

  // 5. Channel keys.
  for (uint32_t i = 0; i < h.channels; ++i) {
    uint32_t k = 0;
    if (!r.U32(k)) return;
    // The check precedes the resize, so a broken count cannot ask for a huge allocation. The
    // product is 64-bit because 4 * 0x40000000 would be 0 in 32 bits.
    if (!r.Has(r.pos(), 4ull * k)) return;
    if (k == 0) continue;
    CSceneVariable& c = m_Channels[i];
    c.keys.resize(k);
    for (auto& key : c.keys) r.I32(key);
    c.index = static_cast<int32_t>(i);
  }

  // 6. One extra word per channel.
  if (h.fileFlags & (1u << 1)) {
    if (!r.Has(r.pos(), 4ull * h.channels)) return;
    for (auto& c : m_Channels) r.U32(c.extra);
  }

  // 7. The records: timeline elements and set objects in any mix, each table bounded by its count.
  m_Elements.reserve(h.elements);
  m_SetObjects.reserve(h.setObjects);
  const uint32_t records = static_cast<uint32_t>(h.elements) + h.setObjects;
  for (uint32_t i = 0; i < records; ++i) {
    uint32_t kind = 0, recordSize = 0;
    const size_t at = r.pos();
    // From here on a bad record breaks out instead of returning, so the records already read still
    // get their links resolved below.
    if (!r.PeekAt(at, kind) || !r.PeekAt(at + 4, recordSize)) break;
    // The size counts the 8-byte head, and nothing of the record has been consumed yet, so it is
    // compared with the bytes left from the record's start.
    if (recordSize < 8 || recordSize > r.remaining()) {
      QIM_LOG("scene", "%s: record %u has a bad size (%u)", m_FileName.c_str(), i, recordSize);
      break;
    }
    CRecordView record(data + at, recordSize);
    // Moving on before the record is interpreted lets each continue below land on the next record.
    // A skipped record still uses up one turn of the loop.
    r.Skip(recordSize);
    if (kind > kKindCommand) continue;  // an unknown kind is skipped whole
    std::unique_ptr<CSceneItem> item(CreateSceneItem(kind, record, h.version));
    if (!item) {
      QIM_LOG("scene", "%s: record %u (kind %u) is too short (%u bytes)", m_FileName.c_str(), i, kind, recordSize);
      break;
    }
    if (item->IsTimelineElement()) {
      // A surplus item is still owned by the unique_ptr here and is destroyed by it.
      if (m_Elements.size() >= h.elements) continue;  // more elements than the header counts
      auto* e = static_cast<CSceneElement*>(item.release());
      e->SetScene(this);
      m_Elements.emplace_back(e);
    } else {
      if (m_SetObjects.size() >= h.setObjects) continue;
      auto* p = static_cast<CPropElement*>(item.release());
      p->SetScene(this);
      p->SetIndex(static_cast<int32_t>(m_SetObjects.size()));
      m_SetObjects.emplace_back(p);
    }
  }
  m_Drawables.resize(m_SetObjects.size() + 1);

  // Links, stop lists and first elements by id: the first element in table order with that id.
  m_ElementIds.clear();
  m_ElementIds.reserve(m_Elements.size());
  // emplace leaves an existing key alone, so of two elements with id 7 the earlier one is found.
  // The map is complete before the first ResolveLinks because a link may name an element later in
  // the table.
  for (auto& e : m_Elements) m_ElementIds.emplace(e->GetId(), e.get());
  for (auto& e : m_Elements) e->ResolveLinks();
  for (size_t i = 0; i < m_SetObjects.size(); ++i) {
    m_SetObjects[i]->ResolveLinks();
    m_SetObjects[i]->SetIndex(static_cast<int32_t>(i));
  }

  const char* label = GetName(h.label);
  if (label != nullptr && FindSubstring(label, "trailer") >= 0) m_Options |= kOptionTrailer;
}

// Keeps the names of the scenes being loaded, so a scene that lists itself (or an A-B-A chain)
// is refused instead of recursing without end.
namespace {
// One list serves all nested loads and has no lock, so loads must be kept to one thread at a time.
std::vector<std::string>& LoadStack() {
  static std::vector<std::string> stack;
  return stack;
}
std::string Folded(const char* name) {
  std::string s = name ? name : "";
  for (auto& c : s) c = LowerAscii(c);
  return s;
}
}  // namespace

// The depth is the child's own. The stack holds only scenes still loading, so two siblings may
// both name the same child; only an ancestor is refused. Names must carry their extension, as
// ReadSceneFile pushes them.
bool CScene::LoadChildAllowed(const char* name, int depth) {
  if (depth >= kMaxSceneDepth) {
    QIM_LOG("scene", "%s: child scene %s nests too deep", m_FileName.c_str(), name);
    return false;
  }
  const std::string folded = Folded(name);
  for (const auto& s : LoadStack()) {
    if (s == folded) {
      QIM_LOG("scene", "%s: child scene %s is a cycle", m_FileName.c_str(), name);
      return false;
    }
  }
  return true;
}

void ReadSceneFile(CScene& scene, const char* name, bool ownTick, int depth) {
  // This has to be set before LoadChildren runs, which tests it to decide about the linked child.
  if (ownTick) scene.SetSceneFlag(kSceneOwnTick, true);
  const bool ai = IsAiSceneName(name);
  if (ai) scene.SetSceneFlag(kSceneAi, true);
  const std::string path = BuildScenePath(name);
  const int32_t length = GetFileLength(path.c_str());
  if (length <= 0) return;  // "Missing scene": the scene stays empty

  std::vector<uint8_t> own;
  const uint8_t* data = nullptr;
  size_t size = 0;
  // An AI scene's bytes are borrowed from GetFileData and not freed here; other scenes are read
  // into the local buffer.
  if (ai) {
    int32_t got = 0;
    data = GetFileData(path.c_str(), &got);
    size = data ? static_cast<size_t>(got) : 0;
  } else {
    own.resize(static_cast<size_t>(length));
    const int32_t got = ReadWholeFile(path.c_str(), own.data(), length);
    data = own.data();
    size = got > 0 ? static_cast<size_t>(got) : 0;
  }
  if (data == nullptr || size == 0) return;

  std::unique_ptr<uint8_t[]> unpacked;
  const uint8_t* image = nullptr;
  size_t imageSize = 0;
  if (!UnpackSceneImage(data, size, &unpacked, &image, &imageSize)) return;

  // The name must stay on the stack while the children load, and no return may come between push
  // and pop: a name left behind would make later child loads of that scene look like a cycle.
  LoadStack().push_back(Folded(name));
  scene.ReadFromImage(image, imageSize, name);
  // The unpacked image goes before the recursion, so nested loads do not each hold one. The
  // scene's names survive because they point into its own copy of the block.
  unpacked.reset();
  own.clear();
  scene.LoadChildren(depth);
  LoadStack().pop_back();
}

// Sub-scenes load with their own tick, the linked child without. A scene flagged with its own tick
// skips its linked child, so only the other scenes can continue a chain of linked children.
void CScene::LoadChildren(int depth) {
  for (int32_t index : m_SubSceneNames) {
    const char* n = GetName(index);
    if (n == nullptr) continue;
    const std::string file = std::string(n) + ".flm";
    if (!LoadChildAllowed(file.c_str(), depth + 1)) continue;
    CScene* child = LoadSceneAt(file.c_str(), true, depth + 1);
    if (child != nullptr) LinkChild(child, false);
  }
  const char* linked = GetName(m_Header.linkedChild);
  if (linked != nullptr && linked[0] != 0 && !(m_SceneFlags & kSceneOwnTick)) {
    std::string file = linked;
    const size_t len = file.size();
    // The length test guards the step back of four characters. "bar" becomes "bar.flm", while
    // "Bar.FLM" is kept as it is.
    if (len < 4 || Folded(file.c_str() + len - 4) != ".flm") file += ".flm";
    if (LoadChildAllowed(file.c_str(), depth + 1)) {
      CScene* child = LoadSceneAt(file.c_str(), false, depth + 1);
      if (child != nullptr) LinkChild(child, true);
    }
  }
}

}  // namespace RZ
