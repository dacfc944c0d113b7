#pragma once
// Memory: a row of fruits is shown for a few seconds, then hidden behind question marks, and the
// player repeats it in order by moving over one of four fruit cards around the camera picture.
// A right fruit scores 30, a wrong one costs 10; each level plays for a fixed answering time.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/vector.h"
#include "game/shell/mini_game.h"

class CSound;
class CWallOfFame;
namespace RZ {
class CTextureRecord;
}

struct CMemoryCard {
  int32_t fruit = 0;  // also its place
  float motion = 0.0f;
  int32_t flashing = 0;
  float flashTime = 0.0f;
};

struct CMemorySlot {
  int32_t fruit = 0;
  float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
  uint8_t hidden = 0;
  uint8_t current = 0;
  uint8_t answered = 0;
  uint8_t correct = 1;
};

// The strongest card and the runner-up of one scan over the cards' motion.
struct CMemoryScan {
  int32_t bestCard = -1;
  float best = -1.0f;
  float second = -1.0f;
};

class CMemoryGame : public CMiniGame {
 public:
  enum EState { STATE_PANEL = 0, STATE_PLAY = 1, STATE_RESULT = 2 };
  enum EPhase { PHASE_SHOW = 0, PHASE_ANSWER = 1, PHASE_OVER = 2 };
  static constexpr int32_t kCardCount = 4;
  static constexpr int32_t kCardCells = 8;
  static const int32_t kCardPlaces[kCardCount][2];  // column, row

  explicit CMemoryGame(RZ::CWebcamView* view);
  ~CMemoryGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override { return CSmallWString(u"Memory"); }
  void ShowTutorial() override;
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("tangerine.ogg"); }

  // A new game: keys reset, cards made again, a new row, every time and the score cleared.
  void StartGame();
  void NewRow();
  void Answer(int32_t fruit);

  // The cards are scanned in order: a card above the best becomes the best, without the earlier
  // best becoming the runner-up (so a weaker card scanned first is forgotten); any other card
  // raises the runner-up. `demoteBest` scans the other way, the earlier best moving to second.
  static CMemoryScan ScanCards(const float* motion, int32_t count, bool demoteBest = false);
  // The fruit a display channel asks for: exactly 0, 0.3, 0.6 or 1.0 give fruits 0 to 3, any
  // other value none (-1).
  static int32_t DisplayFruit(float channel);
  static int32_t RowLengthOfLevel(int32_t level);
  static float ShowingTimeOfLevel(int32_t level);
  static float GameLengthOfLevel(int32_t level);
  static uint8_t* FirstTimeFlags();

  int32_t GetState() const { return m_State; }
  int32_t GetPhase() const { return m_Phase; }
  int32_t GetScore() const { return m_Score; }
  int32_t GetAnswerPosition() const { return m_AnswerPosition; }
  float GetGameTime() const { return m_GameTime; }
  float GetNextTickTime() const { return m_NextTickTime; }
  const std::vector<CMemorySlot>& GetRow() const { return m_Row; }
  const std::vector<CMemoryCard>& GetCards() const { return m_Cards; }
  CWallOfFame* GetWall() const { return m_Wall.get(); }

 private:
  void UpdateWall();
  void UpdateCards(float dt);
  void UpdateTurn(float dt);
  void MakeCards();
  void DrawCards(bool mapped);
  void DrawSlot(const CMemorySlot& slot, float scale, bool mapped);
  void DrawHeap();
  void DrawDisplaySlots();

  int32_t m_State = STATE_PANEL;
  int32_t m_Phase = PHASE_SHOW;
  std::unique_ptr<CWallOfFame> m_Wall;
  int32_t m_WallLevel = -1;
  std::vector<CMemoryCard> m_Cards;
  std::vector<CMemorySlot> m_Row;
  std::array<RZ::CTextureRecord*, 4> m_Fruits{};
  int32_t m_AnswerPosition = 0;
  float m_ShowingTime = 0.0f;
  float m_GameTime = 0.0f;  // answering time played so far
  float m_TurnOverTime = 0.0f;
  int32_t m_Score = 0;
  float m_HitCoolDown = 0.0f;
  float m_NextTickTime = 0.0f;
  float m_PulseAngle = 0.0f;
  std::array<CMemorySlot, 3> m_DisplaySlots{};
  CVector2 m_RowBox[2];
  CVector2 m_DisplayBox[2];
  RZ::CTextureRecord* m_YesTexture = nullptr;
  RZ::CTextureRecord* m_NoTexture = nullptr;
  std::unique_ptr<CSound> m_WrongSound;
  std::unique_ptr<CSound> m_RightSound;
  std::unique_ptr<CSound> m_TimerSound;
};
