#pragma once
// The lists of pictures CleanScreen and Taquin show: the player's own JPEG pictures when the
// player folder of the list holds any ("Qim\Player Data\<sub-folder>" in the documents folder),
// else the stock pictures of "Data\Textures\<sub-folder>".

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/small_string.h"

namespace RZ {
class CTextureRecord;
}

class CPictureList {
 public:
  CPictureList() = default;
  ~CPictureList() { Clear(); }
  CPictureList(const CPictureList&) = delete;
  CPictureList& operator=(const CPictureList&) = delete;

  void Clear();
  // Fills the list for a sub-folder such as u"Cleaner\\" (creating the player folder).
  void Fill(const CSmallWString& sub);
  // The next picture as a texture the caller releases, going round; null for an empty list.
  RZ::CTextureRecord* Next();

  int32_t GetCount() const { return static_cast<int32_t>(m_Names.size()); }
  const CSmallWString& GetName(int32_t i) const { return *m_Names[static_cast<size_t>(i)]; }
  bool HasPlayerPictures() const { return m_PlayerPictures != 0; }

 private:
  std::vector<std::unique_ptr<CSmallWString>> m_Names;
  uint8_t m_PlayerPictures = 0;
  int32_t m_Current = 0;
};

// The caps on a player's picture: the file's size, each side and the pixel count it declares.
inline constexpr int64_t kMaxPictureFileBytes = int64_t{64} << 20;
inline constexpr uint32_t kMaxPictureSide = 16384;
inline constexpr uint64_t kMaxPicturePixels = uint64_t{64} << 20;
bool IsAcceptedPictureSize(uint32_t width, uint32_t height);

// The two lists, filled with the shared interface resources.
enum PictureListId { kPicturesCleaner, kPicturesPuzzle, kPictureListCount };
CPictureList& GetPictureList(PictureListId id);
void FillPictureLists();
void ClearPictureLists();
