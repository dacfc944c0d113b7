#pragma once
// Taquin, the sliding puzzle: the picture cut into N x N tiles with one gap, shuffled; the player
// slides a tile into the gap by moving in front of one of the four arrows around the picture, and
// the time taken to put the picture back together is the score (lower is better). While the key
// panel is up, the game scene plays a fixed 3 x 3 puzzle by itself.

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/shell/mini_game.h"

class CSound;
class CWallOfFame;
namespace RZ {
class CTextureRecord;
}

class CTaquinGame;

struct CTaquinTile {
  int32_t homeColumn = 0, homeRow = 0;
  int32_t column = 0, row = 0;              // current cell
  int32_t targetColumn = 0, targetRow = 0;  // = current except during a slide
  int32_t visible = 1;                      // 0 for the gap
};

struct CTaquinArrow {
  int32_t column = 0, row = 0;  // corner cell in the motion grid
  int32_t width = 7, height = 7;
  int32_t type = 0;
  float motion = 0.0f;
  uint8_t enabled = 0;
  uint8_t pressed = 0;
};

class CTaquinGame : public CMiniGame {
 public:
  enum EState { STATE_PANEL = 0, STATE_PLAY = 1, STATE_RESULT = 2 };
  enum EPhase { PHASE_IDLE = 0, PHASE_SLIDING = 1, PHASE_SOLVED = 2 };
  static constexpr int32_t kShowMoveCount = 53;
  static const int32_t kShowMoves[kShowMoveCount];

  explicit CTaquinGame(RZ::CWebcamView* view);
  ~CTaquinGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override { return CSmallWString(u"Taquin"); }
  void ShowTutorial() override;
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("crazy-world.ogg"); }

  // A new game: keys reset, times cleared, a randomly shuffled board and the next picture.
  void StartGame();
  // The tiles at home, then 2000 gap moves (the fixed generator for the panel's show).
  void BuildBoard(int32_t n, bool fixedShuffle);
  // Starts the slide of the gap neighbour of arrow type t into the gap (nothing moves when the
  // neighbour is off the board, but the 0.25 s slide still runs).
  void Slide(int32_t type);
  // The panel's show: the next move of the show list; gives the value the scene's arrow channel
  // takes.
  float MakeShowMove();

  int32_t GetState() const { return m_State; }
  int32_t GetPhase() const { return m_Phase; }
  int32_t GetBoardSize() const { return m_N; }
  float GetScore() const { return m_Score; }
  const std::vector<CTaquinTile>& GetTiles() const { return m_Tiles; }
  const CTaquinArrow& GetArrow(int32_t type) const { return m_Arrows[static_cast<size_t>(type)]; }
  int32_t GetShowMoveIndex() const { return m_ShowMoveIndex; }
  CWallOfFame* GetWall() const { return m_Wall.get(); }
  // Tile numbers (N * home row + home column + 1, 0 for the gap) by current cell, row by row.
  std::vector<int32_t> BoardNumbers() const;
  bool IsSolved() const;
  // The board size and the hold time between moves of a level.
  static int32_t BoardSizeOfLevel(int32_t level);
  static float HoldTimeOfLevel(int32_t level);
  // Once per process and level: the wall keeps only its best place the first time.
  static uint8_t* FirstTimeFlags();

 private:
  CTaquinTile* Gap();
  CTaquinTile* TileAt(int32_t column, int32_t row);
  void UpdateWall();
  void UpdateKeys(float dt);
  void UpdateArrows();
  bool StepSlideAndSolve(float dt);  // phases 1 and 2; true when the frame's board work is done
  void ShowStep(float dt);
  void DrawBoard(bool mapped);
  void DrawArrows(bool mapped);
  void DrawTimePanel(bool mapped, bool withScore);
  void DrawTile(const CTaquinTile& tile, bool mapped);

  int32_t m_State = STATE_PANEL;
  int32_t m_Phase = PHASE_IDLE;
  int32_t m_N = 3;
  std::vector<CTaquinTile> m_Tiles;
  RZ::CTextureRecord* m_Picture = nullptr;
  RZ::CTextureRecord* m_SquareTexture = nullptr;
  RZ::CTextureRecord* m_ArrowTexture = nullptr;
  RZ::CTextureRecord* m_ArrowEmptyTexture = nullptr;
  std::array<CTaquinArrow, 4> m_Arrows{};
  int32_t m_ShowMoveIndex = 0;
  float m_HoldTime = 0.0f;
  float m_SlideTime = 0.0f;
  float m_SolvedTime = 0.0f;
  float m_Score = 0.0f;
  uint8_t m_ShownSolved = 0;
  std::unique_ptr<CSound> m_SlideSound;
  std::unique_ptr<CWallOfFame> m_Wall;
  int32_t m_WallLevel = -1;
};
