#pragma once
// The wall of fame of one game and level: the three best results, each with a small picture of
// the player, kept in "Scores.bin" in the player's documents folder
// ("Qim\Scores\<game>\<Basic|Medium|Advance>\"), and the result screen that shows them.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/small_string.h"
#include "game/shell/score_file.h"

class CMiniGame;
namespace RZ {
class CWebcamView;
class CTextureRecord;
}  // namespace RZ

// One place: the file's fields and the place's own DXT1 texture ("WallOfFame", 256 x 128).
struct CScoreRecord {
  CScorePlace place;
  RZ::CTextureRecord* texture = nullptr;
};

class CWallOfFame {
 public:
  // Builds the places, loads the file (with `firstTime`, only the best place is kept and the file
  // saved again), uploads the pictures and shows the game's tutorial line.
  CWallOfFame(CMiniGame* game, const CSmallWString& gameName, int32_t level, RZ::CWebcamView* view, uint8_t firstTime);
  ~CWallOfFame();
  CWallOfFame(const CWallOfFame&) = delete;
  CWallOfFame& operator=(const CWallOfFame&) = delete;

  // Once per game: the camera picture of this moment becomes the picture of a placed score.
  void TakeSnapshot();
  // Places the score when it beats a stored one (or a place is free); false otherwise. The
  // picture is the snapshot when one was taken, else the given texture.
  bool Insert(int32_t score, RZ::CTextureRecord* picture);
  void ShowCongratulations(int32_t score);
  void ShowScore(int32_t score);
  void ShowCanceled();
  // The result screen: the three places, the new one pulsing, and the game message.
  void Draw(float dt);

  // CleanScreen, RunningMan, Asteroid and Taquin: lower scores win.
  void SetHigherIsBetter(bool higher) { m_HigherIsBetter = higher ? 1 : 0; }
  bool IsHigherBetter() const { return m_HigherIsBetter != 0; }
  const CScoreRecord& GetPlace(int32_t i) const { return m_Places[static_cast<size_t>(i)]; }
  int32_t GetNewPlace() const { return m_NewPlace; }
  const CSmallWString& GetMessage() const { return m_Message; }
  const CSmallWString& GetFolder() const { return m_Folder; }
  bool IsSnapshotTaken() const { return m_SnapshotTaken != 0; }

  // The level folder name: "Basic\" (0), "Medium\" (1), "Advance\" (anything else).
  static const char16_t* LevelFolder(int32_t level);

 private:
  void Load(uint8_t firstTime);
  void Save();
  void UploadPictures();
  void ReadPicture(CScoreRecord& record);

  CSmallWString m_Message;
  RZ::CWebcamView* m_View = nullptr;
  CScoreRecord m_Places[3];
  uint8_t m_HigherIsBetter = 1;
  int32_t m_LastScore = 0;
  int32_t m_NewPlace = -1;
  float m_Timer = 0.0f;
  CSmallWString m_Folder;
  int32_t m_Level = 0;
  std::vector<uint32_t> m_Snapshot;
  uint8_t m_SnapshotTaken = 0;
  CMiniGame* m_Game = nullptr;
};

// Copies one texture into another, scaled and converted; nothing when either is null.
void CopyPictureToTexture(RZ::CTextureRecord* source, RZ::CTextureRecord* destination);

// Keeps a game's wall on the level it plays now: a new wall when there is none or the level has
// changed, opened with that level's first-time byte of the game (cleared once used) and in the
// game's order of scores. `wallLevel` is the level of the wall held.
void KeepWallOnLevel(std::unique_ptr<CWallOfFame>& wall, int32_t& wallLevel, CMiniGame* game, RZ::CWebcamView* view,
                     uint8_t* firstTimeFlags, bool higherIsBetter);
