#pragma once
// BubblesMaze, a scored scrolling game: a wall of bubbles, 17 a row in a staggered layout, slides
// down over the camera picture; moving over a blue bubble pops it (+1), touching a red one costs
// 2. A level is a file of rows and the game ends when its last row has left the screen; the
// speed is 1.6, 2.0 or 2.4 rows a second by level, and higher scores come first.
//
// States: 0 panel (the presenter demonstrates with falling bubbles), 1 countdown (the wall
// already scrolls, nothing can be hit), 2 play, 3 result.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/foundation/matrix.h"
#include "game/minigames/bubbles_maze/bubble_level.h"
#include "game/minigames/bubbles_maze/demo_bubble.h"
#include "game/shell/mini_game.h"

class CSound;
class CWallOfFame;

class CBubblesMazeGame : public CMiniGame {
 public:
  explicit CBubblesMazeGame(RZ::CWebcamView* view);
  ~CBubblesMazeGame() override;

  void Update(float dt) override;
  void Draw() override;
  CSmallWString GetName() override { return CSmallWString(u"BubblesMaze"); }
  void ShowTutorial() override;
  int32_t GetLevel() override;
  CSmallString GetMusic() override { return CSmallString("nautical-mile.ogg"); }

  // A new game of the current level: the level file read again, the wall back above the screen.
  void Reset();
  // Whether the camera moves enough over the cell's bubble where it is now on the screen.
  bool IsBubbleTouched(int32_t row, int32_t column) const;

  int32_t GetState() const { return m_State; }
  int32_t GetRows() const { return m_Grid.rows; }
  uint8_t GetCell(int32_t row, int32_t column) const { return m_Grid.At(row, column); }
  float GetScroll() const { return m_Scroll; }
  float GetElapsed() const { return m_Elapsed; }
  int32_t GetPops() const { return m_Pops; }
  int32_t GetFouls() const { return m_Fouls; }
  int32_t GetScore() const { return m_Pops - 2 * m_Fouls; }
  // The cell's bubble centre on the screen at the current scroll.
  CVector2 GetBubbleCentre(int32_t row, int32_t column) const;
  CWallOfFame* GetWall() const { return m_Wall.get(); }
  static uint8_t* FirstTimeFlags();
  // The five bubbles of the panel (shared by every BubblesMaze game of the process).
  static std::vector<CDemoBubble>& DemoBubbles();

 private:
  void LoadBubbleLevel(int32_t level);
  void UpdateWall();
  void UpdatePanel(float dt);
  void Scroll(float dt);
  void TouchBubbles();
  void DrawBubbles();
  void DrawScore();
  static float ScreenWidth();
  static float ScreenHeight();

  int32_t m_State = STATE_PANEL;
  CBubbleGrid m_Grid;
  int32_t m_Columns = kBubbleColumns;
  float m_Elapsed = 0.0f;
  float m_Scroll = kBubbleStartScroll;
  RZ::CMatrix43 m_Translation;
  int32_t m_Pops = 0;
  int32_t m_Fouls = 0;
  std::unique_ptr<CWallOfFame> m_Wall;
  int32_t m_WallLevel = -1;
  std::unique_ptr<CSound> m_PopSound;
  std::unique_ptr<CSound> m_WrongSound;
};
