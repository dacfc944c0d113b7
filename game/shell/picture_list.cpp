#include "game/shell/picture_list.h"

#include "engine/foundation/file_list.h"
#include "engine/foundation/files.h"
#include "engine/render/texture_cache.h"

namespace {

CPictureList g_Lists[kPictureListCount];
constexpr const char16_t* kListFolders[kPictureListCount] = {u"Cleaner\\", u"Puzzle\\"};

CSmallWString Copy(const char16_t* text) {
  CSmallWString out;
  out.Append(text);
  return out;
}

bool IsJpegName(const char16_t* path) {
  size_t n = 0;
  while (path[n] != u'\0') ++n;
  if (n < 4 || path[n - 4] != u'.') return false;
  auto lower = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; };
  return lower(path[n - 3]) == u'j' && lower(path[n - 2]) == u'p' && lower(path[n - 1]) == u'g';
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
  if (m_PlayerPictures != 0) return RZ::LoadTextureFromFileW(name.Text());
  return RZ::GetTexture(WideToAnsi(name).Text());
}

CPictureList& GetPictureList(PictureListId id) { return g_Lists[id]; }

void FillPictureLists() {
  for (int i = 0; i < kPictureListCount; ++i) g_Lists[i].Fill(Copy(kListFolders[i]));
}

void ClearPictureLists() {
  for (CPictureList& list : g_Lists) list.Clear();
}
