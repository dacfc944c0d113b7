#include "game/shell/picture_list.h"

#include <string>
#include <string_view>

#include "engine/foundation/file_list.h"
#include "engine/foundation/files.h"
#include "engine/render/texture_cache.h"
#include "platform/d3dx/jpeg_codec.h"

namespace {

CPictureList g_Lists[kPictureListCount];
constexpr const char16_t* kListFolders[kPictureListCount] = {u"Cleaner\\", u"Puzzle\\"};

}  // namespace

bool IsAcceptedPictureSize(uint32_t width, uint32_t height) {
  return width > 0 && height > 0 && width <= kMaxPictureSide && height <= kMaxPictureSide &&
         static_cast<uint64_t>(width) * height <= kMaxPicturePixels;
}

namespace {

CSmallWString Copy(const char16_t* text) {
  CSmallWString out;
  out.Append(text);
  return out;
}

// ".jpg" or ".jpeg", in any case.
bool IsJpegName(const char16_t* path) {
  std::u16string_view name(path);
  const size_t dot = name.rfind(u'.');
  if (dot == std::u16string_view::npos) return false;
  std::u16string ext(name.substr(dot + 1));
  for (char16_t& c : ext)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return ext == u"jpg" || ext == u"jpeg";
}

// A player's picture: read whole (up to the file cap) and decoded at the smallest scale that still
// covers the 512 x 512 texture. A file that is too large, unreadable or declares a picture past the
// cap gives a record without a texture, which the games draw untextured.
RZ::CTextureRecord* LoadPlayerPicture(const CSmallWString& path) {
  int32_t size = 0;
  if (!WideFileExists(path.Text(), &size)) return nullptr;
  if (size <= 0 || static_cast<int64_t>(size) > kMaxPictureFileBytes) return RZ::LoadTextureFromMemory(nullptr, 0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (ReadWholeFileW(path.Text(), bytes.data(), size) != size) return RZ::LoadTextureFromMemory(nullptr, 0);
  uint32_t width = 0, height = 0;
  if (!qim::d3dx::ReadJpegSize(bytes.data(), bytes.size(), width, height) || !IsAcceptedPictureSize(width, height))
    return RZ::LoadTextureFromMemory(nullptr, 0);
  return RZ::LoadTextureFromMemory(bytes.data(), bytes.size());
}

}  // namespace

void CPictureList::Clear() {
  m_Names.clear();
  m_PlayerPictures = 0;
  m_Current = 0;
}

void CPictureList::Fill(const CSmallWString& sub) {
  Clear();
  const CSmallWString documents = GetMyDocumentsFolder();
  if (documents.Length() > 0) {
    CSmallWString folder = documents;
    folder.Append(u"\\Qim\\Player Data\\");
    folder.AppendString(sub);
    CreateDirectories(folder.Text());
    RZ::CFileListW list;
    list.lowerCase = false;  // the player's own file names, as they are on disk
    list.recursive = false;
    // Cameras and phones name their pictures ".JPG" as often as ".jpg": the extension is compared
    // without regard to case (the listing's own patterns are case-sensitive).
    list.Scan(u"*", folder.Text());
    for (int i = 0; i < list.GetCount(); ++i) {
      if (IsJpegName(list.GetPath(i))) m_Names.push_back(std::make_unique<CSmallWString>(Copy(list.GetPath(i))));
    }
    if (!m_Names.empty()) {
      m_PlayerPictures = 1;
      return;
    }
  }
  CSmallString stock("Data\\Textures\\");
  stock.AppendString(WideToAnsi(sub));
  RZ::CFileList list;
  list.Scan("*.dds", stock.Text(), true);
  for (int i = 0; i < list.GetCount(); ++i) {
    const char* path = list.GetPath(i);
    const char* slash = path;
    for (const char* p = path; *p != '\0'; ++p)
      if (*p == '\\' || *p == '/') slash = p + 1;
    auto name = std::make_unique<CSmallWString>(sub);
    name->AppendString(AnsiToWide(CSmallString(slash)));
    m_Names.push_back(std::move(name));
  }
}

RZ::CTextureRecord* CPictureList::Next() {
  if (m_Names.empty()) return nullptr;
  if (m_Current >= GetCount() || m_Current < 0) m_Current = 0;
  const CSmallWString& name = *m_Names[static_cast<size_t>(m_Current)];
  ++m_Current;
  if (m_PlayerPictures != 0) return LoadPlayerPicture(name);
  return RZ::GetTexture(WideToAnsi(name).Text());
}

CPictureList& GetPictureList(PictureListId id) { return g_Lists[id]; }

void FillPictureLists() {
  for (int i = 0; i < kPictureListCount; ++i) g_Lists[i].Fill(Copy(kListFolders[i]));
}

void ClearPictureLists() {
  for (CPictureList& list : g_Lists) list.Clear();
}
