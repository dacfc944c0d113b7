/*
 * Runs the sliding puzzle from key panel through play to result. Update steps the keys and then
 * the board: on the panel the scene asks for scripted moves, in play the arrow with the most
 * camera motion wins, and both paths meet in Slide. A tile has a current, a target and a home
 * cell: Slide sets targets, StepSlideAndSolve makes them current when the slide ends, and IsSolved
 * compares current with home. Drawing places tiles between current and target by m_SlideTime.
 * StartGame has to run before play, since it clears the times and flags of the previous game.
 */
#include "game/minigames/taquin/taquin_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "capture/capture_renderer.h"
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/frame_clock.h"
#include "engine/foundation/random.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/game_main.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/picture_list.h"
#include "game/shell/wall_of_fame.h"
#include "engine/scene/scene.h"

namespace {

constexpr int32_t kEscape = 27;
constexpr int32_t kShuffleMoves = 2000;
// In seconds. DrawTile multiplies the slide time by 4 to get its progress, so the two must change
// together or tiles jump at the end of a slide.
constexpr float kSlideLength = 0.25f;
constexpr float kSolvedShowLength = 4.5f;
constexpr float kPressThreshold = 0.2f;
constexpr int32_t kShadingTileFrame = 9;

// Board and time panel in 1024 x 768 units.
constexpr float kBoardX0 = 256.0f, kBoardY0 = 192.0f, kBoardX1 = 768.0f, kBoardY1 = 584.0f;

// Indexed by arrow type. Column and row are the arrow's corner in the 42 x 32 motion grid, not a
// board cell.
struct ArrowPlace {
  int32_t column, row;
  int32_t dc, dr;  // the gap neighbour that moves, from the gap
};
// The sides follow from the offsets: type 0 sits at the right of the screen and moves the tile
// left of the gap to the right. UpdateArrows tests the same four directions by hand, so a change
// of order here must be made there too.
constexpr ArrowPlace kArrowPlaces[4] = {{33, 11, -1, 0}, {12, 0, 0, -1}, {23, 0, 0, 1}, {2, 11, 1, 0}};
// What the show tells the scene about the arrow it pressed.
constexpr float kArrowChannel[4] = {0.3f, 1.0f, 0.6f, 0.0f};

void PlaySound(CSound* sound) {
  if (sound != nullptr) sound->Play(1.0f);
}

void PlayUiSound(UiSound which) {
  if (CSound* sound = GetUiSound(which)) sound->Play(1.0f);
}

float ScreenW() { return static_cast<float>(RZ::CaptureScreenWidth()); }
float ScreenH() { return static_cast<float>(RZ::CaptureScreenHeight()); }

// Scales to the real screen, then optionally into the camera area: x = 512 on a screen 1280 wide
// gives 640 before mapping.
CVector2 Units(float x, float y, bool mapped) {
  CVector2 p(x * ScreenW() / 1024.0f, y * ScreenH() / 768.0f);
  return mapped ? MapToCameraArea(p) : p;
}

// A quad from two corner points given in 1024 x 768 units (mapped into the camera area or not).
void DrawUnitQuad(RZ::CCaptureQuad quad, float x0, float y0, float x1, float y1, bool mapped) {
  // The quad came in by value, so filling in its corners leaves the caller's copy as it was.
  const CVector2 a = Units(x0, y0, mapped);
  const CVector2 b = Units(x1, y1, mapped);
  quad.x0 = a.x;
  quad.y0 = a.y;
  quad.x1 = b.x;
  quad.y1 = b.y;
  RZ::CaptureDrawQuad(quad);
}

// An arrow picture points right; half a turn is a flip of both texture axes. The capture quad has
// no rotation, so the up and down arrows are drawn unturned.
void OrientArrow(RZ::CCaptureQuad& quad, int32_t type) {
  if (type == 3) FlipQuadUV(quad);
}

void DrawFittedNumber(RZ::CTextStyle* style, int32_t value, float x0, float y0, float x1, float y1, uint32_t colour) {
  RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
  if (renderer == nullptr || style == nullptr) return;
  char digits[16];
  std::snprintf(digits, sizeof digits, "%d", value);
  std::u16string text;
  // The digits and the minus sign are plain ASCII, so widening each char gives valid UTF-16.
  for (const char* c = digits; *c != 0; ++c) text.push_back(static_cast<char16_t>(*c));
  renderer->FitTextToBox(style, x0, y0, x1, y1, text.c_str());
  renderer->DrawText(style, text.c_str(), colour, x0, y0);
  renderer->EndFit();
}

}  // namespace

// Arrow types, played in order. They belong to the board that the fixed shuffle builds: another
// generator, size or number of shuffle moves would make the same list play on a different puzzle.
const int32_t CTaquinGame::kShowMoves[kShowMoveCount] = {0, 0, 1, 1, 3, 2, 2, 3, 1, 0, 2, 0, 1, 1, 3, 2, 3, 2,
                                                         0, 1, 0, 1, 3, 3, 2, 0, 1, 0, 2, 3, 2, 3, 1, 0, 0, 2,
                                                         3, 1, 3, 2, 0, 0, 1, 3, 2, 3, 1, 0, 0, 2, 3, 3, 0};

uint8_t* CTaquinGame::FirstTimeFlags() {
  static uint8_t flags[3] = {1, 1, 1};
  return flags;
}

// Level 1 gives 4, level 2 gives 5, and any other value falls back to the 3 x 3 board.
int32_t CTaquinGame::BoardSizeOfLevel(int32_t level) { return level == 1 ? 4 : level == 2 ? 5 : 3; }

float CTaquinGame::HoldTimeOfLevel(int32_t level) { return level == 1 ? 0.7f : level == 2 ? 0.5f : 0.95f; }

CTaquinGame::CTaquinGame(RZ::CWebcamView* view) {
  m_View = view;
  if (view != nullptr) view->ResetDisplay();
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  LoadGameScene("Taquin.flm");
  for (int32_t t = 0; t < 4; ++t) {
    CTaquinArrow& arrow = m_Arrows[static_cast<size_t>(t)];
    arrow.type = t;
    arrow.column = kArrowPlaces[t].column;
    arrow.row = kArrowPlaces[t].row;
  }
  m_SquareTexture = RZ::CaptureLoadTexture("taquin_square.dds");
  m_ArrowTexture = RZ::CaptureLoadTexture("arrow.dds");
  m_ArrowEmptyTexture = RZ::CaptureLoadTexture("arrow_empty.dds");
  m_SlideSound = std::make_unique<CSound>("snd_sliding.wav");
  m_State = STATE_PANEL;
  // Needs the key panel made above, which it resets and asks for the level. Its random board and
  // its picture from the list are then replaced below where possible.
  StartGame();
  // The panel's show always starts from the same 3 x 3 board and the stock picture.
  BuildBoard(3, true);
  // The old picture is released only once the stock one has loaded; if loading fails, the picture
  // chosen by StartGame stays.
  if (RZ::CTextureRecord* stock = RZ::CaptureLoadTexture("Puzzle\\qim.dds")) {
    RZ::CaptureReleaseTexture(m_Picture);
    m_Picture = stock;
  }
}

CTaquinGame::~CTaquinGame() {
  m_Wall.reset();
  m_KeyPanel.reset();
  RZ::CaptureReleaseTexture(m_Picture);
  RZ::CaptureReleaseTexture(m_SquareTexture);
  RZ::CaptureReleaseTexture(m_ArrowTexture);
  RZ::CaptureReleaseTexture(m_ArrowEmptyTexture);
  m_SlideSound.reset();
  // The view is not owned here, so it is not deleted, just put back to its normal display.
  if (m_View != nullptr) m_View->ResetDisplay();
}

void CTaquinGame::ShowTutorial() {
  char key[32];
  // Levels count from 0 and the message keys from 1: level 2 asks for TUT_TAQ_L3.
  std::snprintf(key, sizeof key, "TUT_TAQ_L%d", static_cast<int>(GetLevel()) + 1);
  SetGameMessage(key);
}

int32_t CTaquinGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

// Also serves for another game after a result: clearing m_ShownSolved and m_ExitRequested keeps
// Update from going straight back to the result. m_Finished and the show's move index are left
// alone.
void CTaquinGame::StartGame() {
  m_KeyPanel->ResetKeys();
  m_HoldTime = m_SlideTime = m_SolvedTime = m_Score = 0.0f;
  m_Phase = PHASE_IDLE;
  m_ShownSolved = 0;
  m_ExitRequested = 0;
  BuildBoard(BoardSizeOfLevel(GetLevel()), false);
  // An empty list keeps the picture there was.
  if (RZ::CTextureRecord* next = GetPictureList(kPicturesPuzzle).Next()) {
    RZ::CaptureReleaseTexture(m_Picture);
    m_Picture = next;
  }
}

// Gives a pointer into m_Tiles, good until BuildBoard refills the vector.
CTaquinTile* CTaquinGame::Gap() {
  for (CTaquinTile& tile : m_Tiles)
    if (tile.visible == 0) return &tile;
  return nullptr;
}

// Searches by current cell, so during a slide a tile is still found where it started. A cell off
// the board gives null, which is how Slide notices the edge.
CTaquinTile* CTaquinGame::TileAt(int32_t column, int32_t row) {
  for (CTaquinTile& tile : m_Tiles)
    if (tile.column == column && tile.row == row) return &tile;
  return nullptr;
}

void CTaquinGame::BuildBoard(int32_t n, bool fixedShuffle) {
  m_N = n;
  m_Tiles.clear();
  for (int32_t i = 0; i < n; ++i) {
    for (int32_t j = 0; j < n; ++j) {
      CTaquinTile tile;
      tile.homeColumn = tile.column = tile.targetColumn = j;
      tile.homeRow = tile.row = tile.targetRow = i;
      // The gap is the bottom right tile and thus the last one in the vector. Shuffling changes
      // cells but not the vector's order, and DrawBoard relies on that.
      tile.visible = (i == n - 1 && j == n - 1) ? 0 : 1;
      m_Tiles.push_back(tile);
    }
  }
  // Starts from 0 on each call, so the fixed shuffle repeats exactly; the unsigned arithmetic
  // wraps at 32 bits. The first two draws are 23 and 62: 23 means a vertical move, 62 asks for
  // down, but the gap is in the bottom row, so it goes up.
  uint32_t state = 0;
  auto draw = [&]() -> uint32_t {
    if (!fixedShuffle) return RandomInt(0, 100);
    state = state * 1664525u + 1013904223u;
    return state % 100u;
  };
  CTaquinTile* gap = Gap();
  // Shuffling by legal moves from the solved board keeps the puzzle solvable; dealing the tiles
  // out at random would give an unsolvable board half the time.
  for (int32_t k = 0; k < kShuffleMoves; ++k) {
    const uint32_t c = draw();
    const uint32_t e = draw();
    const bool vertical = c <= 50;
    const int32_t g = vertical ? gap->row : gap->column;
    int32_t step = 0;
    // At an edge the step is turned inward, so the gap has a neighbour to swap with. With n = 3
    // and the gap in column 2, a wish for +1 becomes -1.
    if (e <= 50) {
      step = g == 0 ? 1 : -1;
    } else {
      step = g == n - 1 ? -1 : 1;
    }
    const int32_t column = vertical ? gap->column : gap->column + step;
    const int32_t row = vertical ? gap->row + step : gap->row;
    if (CTaquinTile* tile = TileAt(column, row); tile != nullptr && tile != gap) {
      std::swap(tile->column, gap->column);
      std::swap(tile->row, gap->row);
    }
  }
  // The swaps moved current cells only. The end of a slide copies the targets of all tiles, so old
  // targets would put the board back to its solved state.
  for (CTaquinTile& tile : m_Tiles) {
    tile.targetColumn = tile.column;
    tile.targetRow = tile.row;
  }
}

// Changes no current cell: the tile and the gap get each other's cell as target and trade places
// when StepSlideAndSolve ends the slide. With the gap at column 1, row 1, type 0 takes the tile at
// column 0, row 1.
void CTaquinGame::Slide(int32_t type) {
  m_SlideTime = 0.0f;
  m_Phase = PHASE_SLIDING;
  CTaquinTile* gap = Gap();
  if (gap == nullptr || type < 0 || type > 3) return;
  CTaquinTile* tile = TileAt(gap->column + kArrowPlaces[type].dc, gap->row + kArrowPlaces[type].dr);
  if (tile == nullptr || tile == gap) return;
  tile->targetColumn = gap->column;
  tile->targetRow = gap->row;
  gap->targetColumn = tile->column;
  gap->targetRow = tile->row;
  PlaySound(m_SlideSound.get());
}

std::vector<int32_t> CTaquinGame::BoardNumbers() const {
  std::vector<int32_t> numbers(static_cast<size_t>(m_N * m_N), 0);
  for (const CTaquinTile& tile : m_Tiles) {
    // Guards the index into numbers, which has room for m_N * m_N cells.
    if (tile.column < 0 || tile.column >= m_N || tile.row < 0 || tile.row >= m_N) continue;
    // On a 3 x 3 board the tile with home row 1 and column 2 is 3 * 1 + 2 + 1 = 6; a solved board
    // reads 1 to 8 and then 0.
    numbers[static_cast<size_t>(tile.row * m_N + tile.column)] =
        tile.visible != 0 ? m_N * tile.homeRow + tile.homeColumn + 1 : 0;
  }
  return numbers;
}

// Looks at current cells, not targets, so the last move counts only after its slide has landed.
bool CTaquinGame::IsSolved() const {
  return std::all_of(m_Tiles.begin(), m_Tiles.end(),
                     [](const CTaquinTile& t) { return t.column == t.homeColumn && t.row == t.homeRow; });
}

void CTaquinGame::UpdateWall() { KeepWallOnLevel(m_Wall, m_WallLevel, this, m_View, FirstTimeFlags(), false); }

void CTaquinGame::UpdateKeys(float dt) {
  // Once leaving has begun, further key presses must not start a game or restart the fade.
  if (m_Finished != 0) return;
  m_KeyPanel->Update(dt);
  if (m_KeyPanel->PlayKey().IsPressed()) {
    // The game is started (which resets the keys) before the play state is entered.
    StartGame();
    m_State = STATE_PLAY;
    // The board in the program's trace (QIM_SHELL_TRACE=1), for scripted players.
    std::string line = "taquin: board";
    for (int32_t number : BoardNumbers()) line += " " + std::to_string(number);
    line += " at " + std::to_string(RZ::FrameTimeMs()) + " ms";
    ShellTrace(line.c_str());
  }
  if (m_KeyPanel->ExitKey().IsPressed()) {
    m_Finished = 1;
    m_Fader.Start(false);
  }
}

// An arrow is enabled when the gap has a neighbour on its side. Runs only while the board is idle,
// so the flags, including pressed, keep their values during a slide.
void CTaquinGame::UpdateArrows() {
  const CTaquinTile* gap = Gap();
  for (CTaquinArrow& arrow : m_Arrows) {
    arrow.pressed = 0;
    bool enabled = false;
    if (gap != nullptr) {
      switch (arrow.type) {
        case 0:
          enabled = gap->column > 0;
          break;
        case 1:
          enabled = gap->row > 0;
          break;
        case 2:
          enabled = gap->row < m_N - 1;
          break;
        default:
          enabled = gap->column < m_N - 1;
          break;
      }
    }
    arrow.enabled = enabled ? 1 : 0;
    // A disabled arrow gets motion 0 and so cannot reach the press threshold. The last column and
    // row are inclusive: type 0 covers columns 33 to 39.
    arrow.motion = (enabled && m_View != nullptr)
                       ? m_View->GetRectMotion(arrow.column, arrow.row, arrow.column + arrow.width - 1,
                                               arrow.row + arrow.height - 1)
                       : 0.0f;
  }
}

bool CTaquinGame::StepSlideAndSolve(float dt) {
  if (m_Phase == PHASE_SLIDING) {
    // The hold time runs during the slide too, so it is measured from the start of the last move:
    // of the 0.95 s of level 0, about 0.25 s is the slide itself.
    m_HoldTime += dt;
    m_SlideTime += dt;
    if (m_SlideTime > kSlideLength) {
      // Back to 0 together with the new cells: DrawTile then shows progress 0 from the current
      // cell, which is where the slide ended.
      m_SlideTime = 0.0f;
      m_Phase = PHASE_IDLE;
      for (CTaquinTile& tile : m_Tiles) {
        tile.column = tile.targetColumn;
        tile.row = tile.targetRow;
      }
    }
    // True also on the frame that ends the slide, so arrows are read again from the next frame.
    return true;
  }
  if (m_Phase == PHASE_SOLVED) {
    m_SolvedTime += dt;
    if (m_SolvedTime > kSolvedShowLength) {
      m_SolvedTime = kSolvedShowLength;
      // Noticed by Update on the next frame, which then enters the score and shows the result.
      m_ShownSolved = 1;
    }
    return true;
  }
  return false;
}

// Takes the type from kShowMoves, marks its arrow as pressed and starts the slide. The index wraps
// to 0 after the last move, and the board is not rebuilt then.
float CTaquinGame::MakeShowMove() {
  const int32_t type = kShowMoves[m_ShowMoveIndex];
  m_ShowMoveIndex = (m_ShowMoveIndex + 1) % kShowMoveCount;
  m_Arrows[static_cast<size_t>(type)].pressed = 1;
  Slide(type);
  m_HoldTime = 0.0f;
  return kArrowChannel[type];
}

void CTaquinGame::ShowStep(float dt) {
  // A request raised by the scene during a slide is not lost: the variable stays set and is
  // answered once the board is idle.
  if (StepSlideAndSolve(dt)) return;
  UpdateArrows();
  RZ::CScene* scene = GetGameScene();
  if (scene == nullptr || scene->GetVariable("ai_next_move") == 0.0f) return;
  // Cleared before the answer is written, so one request gives one move.
  scene->SetVariable("ai_next_move", 0.0f);
  scene->SetVariable("ai_arrow", MakeShowMove());
}

void CTaquinGame::Update(float dt) {
  m_Fader.Update(dt);
  // Has to come before the wall is used: the code below calls m_Wall without a null check.
  UpdateWall();
  if (IsKeyPressed(kEscape)) {
    m_Level = GetLevel();
    // The first Escape in play cancels the game and shows the result; outside play, or after an
    // earlier request, Escape leaves the game.
    if (m_ExitRequested != 0 || m_State != STATE_PLAY) {
      m_Finished = 1;
      m_Fader.Start(false);
    } else {
      m_State = STATE_RESULT;
      m_Wall->ShowCanceled();
      PlayUiSound(kUiSoundMainExit);
    }
    // Keeps a canceled game from being scored below; StartGame clears it.
    m_ExitRequested = 1;
  }
  m_LastDt = dt;
  // Comes before UpdateArrows, which reads its motion from the view.
  if (m_View != nullptr) m_View->Update(dt);
  // May switch to the play state, in which case the rest of this frame already plays the new
  // board.
  if (m_State != STATE_PLAY) UpdateKeys(dt);
  if (m_State == STATE_PANEL) {
    StepGameScene();
    ShowStep(dt);
    return;
  }
  // The level comes from the key panel, which may just have been stepped, so the wall is matched
  // to it again before a score goes in.
  UpdateWall();
  if (m_ShownSolved != 0 || m_ExitRequested != 0) {
    // m_ShownSolved stays set until the next StartGame; the test for the play state makes the
    // score go in once. The score is cut to whole seconds: 83.9 counts as 83.
    if (m_ExitRequested == 0 && m_State == STATE_PLAY) {
      const int32_t score = static_cast<int32_t>(m_Score);
      char line[64];
      std::snprintf(line, sizeof line, "taquin: result: score %d", static_cast<int>(score));
      ShellTrace(line);
      if (m_Wall->Insert(score, m_View != nullptr ? m_View->GetTexture() : nullptr)) {
        m_Wall->ShowCongratulations(score);
      } else {
        m_Wall->ShowScore(score);
      }
    }
    m_State = STATE_RESULT;
  }
  // The board only plays in the play state; the result shows the wall over the still picture.
  if (m_State != STATE_PLAY) return;

  AddPlayTime(dt);
  // The cut to whole seconds makes this begin at 6.0 s, not just after 5.
  if (static_cast<int32_t>(m_Score) > 5) m_Wall->TakeSnapshot();
  // Runs before the clock is advanced, so the frame that finds the board solved adds no time, and
  // the phase test keeps the sound and the trace to one per game.
  if (m_Phase != PHASE_SOLVED && IsSolved()) {
    PlayUiSound(kUiSoundEndGame);
    const std::string solved = "taquin: solved at " + std::to_string(RZ::FrameTimeMs()) + " ms";
    ShellTrace(solved.c_str());
    m_SolvedTime = 0.0f;
    m_Phase = PHASE_SOLVED;
  }
  if (m_Phase != PHASE_SOLVED) m_Score += dt;
  if (StepSlideAndSolve(dt)) return;

  UpdateArrows();
  // On equal motion the lower type wins; if nobody moves, type 0 is chosen but fails the
  // threshold.
  size_t best = 0;
  for (size_t k = 1; k < m_Arrows.size(); ++k)
    if (m_Arrows[k].motion > m_Arrows[best].motion) best = k;
  m_HoldTime += dt;
  // The hold time is a pause since the last move, not a time the player has to stay in front of
  // the arrow: after a long rest, one frame with enough motion is enough.
  if (m_HoldTime > HoldTimeOfLevel(GetLevel()) && m_Arrows[best].motion > kPressThreshold) {
    m_Arrows[best].pressed = 1;
    char line[32];
    std::snprintf(line, sizeof line, "taquin: slide %d", static_cast<int>(m_Arrows[best].type));
    ShellTrace(line);
    Slide(m_Arrows[best].type);
    m_HoldTime = 0.0f;
  }
}

// ---- drawing ----

void CTaquinGame::DrawTile(const CTaquinTile& tile, bool mapped) {
  const float cw = (kBoardX1 - kBoardX0) / static_cast<float>(m_N);
  const float ch = (kBoardY1 - kBoardY0) / static_cast<float>(m_N);
  // Progress of the slide from 0 to 1: 0.1 s gives 0.4. When no slide runs the time is 0 and the
  // tile sits in its current cell. The clamp holds the tile at its target if a frame is late.
  const float p = std::clamp(4.0f * m_SlideTime, 0.0f, 1.0f);
  const float column = static_cast<float>(tile.column) + p * static_cast<float>(tile.targetColumn - tile.column);
  const float row = static_cast<float>(tile.row) + p * static_cast<float>(tile.targetRow - tile.row);
  const float x0 = kBoardX0 + column * cw, y0 = kBoardY0 + row * ch;
  const float n = static_cast<float>(m_N);
  if (tile.visible != 0) {
    RZ::CCaptureQuad piece;
    piece.shadingType = RZ::kShadingSprite;
    piece.baseTexture = m_Picture;
    // The texture part follows the home cell, so a tile carries its piece of the picture wherever
    // it goes: home column 2 of 3 shows u from 2/3 to 1.
    piece.u0 = static_cast<float>(tile.homeColumn) / n;
    piece.v0 = static_cast<float>(tile.homeRow) / n;
    piece.u1 = static_cast<float>(tile.homeColumn + 1) / n;
    piece.v1 = static_cast<float>(tile.homeRow + 1) / n;
    DrawUnitQuad(piece, x0, y0, x0 + cw, y0 + ch, mapped);
    RZ::CCaptureQuad frame;
    frame.shadingType = kShadingTileFrame;
    frame.baseTexture = m_SquareTexture;
    DrawUnitQuad(frame, x0, y0, x0 + cw, y0 + ch, mapped);
    const CVector2 a = Units(x0, y0, mapped);
    const CVector2 b = Units(x0 + cw * 0.25f, y0 + ch * 0.25f, mapped);
    DrawFittedNumber(m_View != nullptr ? m_View->GetLargeTextStyle() : nullptr,
                     m_N * tile.homeRow + tile.homeColumn + 1, a.x, a.y, b.x, b.y, 0xFFFFFFFFu);
    return;
  }
  // The gap shows small arrows toward the tiles that can come into it.
  for (const CTaquinArrow& arrow : m_Arrows) {
    if (arrow.enabled == 0) continue;
    // Two thirds of a cell from the gap's centre lies past its edge, at one half, so the arrow
    // sits on the neighbour tile.
    const float cx = x0 + cw * 0.5f + static_cast<float>(kArrowPlaces[arrow.type].dc) * cw * (2.0f / 3.0f);
    const float cy = y0 + ch * 0.5f + static_cast<float>(kArrowPlaces[arrow.type].dr) * ch * (2.0f / 3.0f);
    RZ::CCaptureQuad small;
    small.baseTexture = m_ArrowTexture;
    OrientArrow(small, arrow.type);
    DrawUnitQuad(small, cx - cw * 0.25f, cy - cw * 0.25f, cx + cw * 0.25f, cy + cw * 0.25f, mapped);
  }
}

void CTaquinGame::DrawBoard(bool mapped) {
  DrawPanelFrame(Units(kBoardX0 - 12.0f, kBoardY0 - 12.0f, mapped), Units(kBoardX1 + 12.0f, kBoardY1 + 12.0f, mapped),
                 0.0f, 16.0f, 0, 255);
  const float cw = (kBoardX1 - kBoardX0) / static_cast<float>(m_N);
  const float ch = (kBoardY1 - kBoardY0) / static_cast<float>(m_N);
  // Empty frames at the current cells go under the tiles and stay still during a slide, so no bare
  // spot shows where a tile leaves.
  for (const CTaquinTile& tile : m_Tiles) {
    RZ::CCaptureQuad frame;
    frame.shadingType = kShadingTileFrame;
    frame.baseTexture = m_SquareTexture;
    const float x0 = kBoardX0 + static_cast<float>(tile.column) * cw;
    const float y0 = kBoardY0 + static_cast<float>(tile.row) * ch;
    DrawUnitQuad(frame, x0, y0, x0 + cw, y0 + ch, mapped);
  }
  // The gap is last in the vector, so its small arrows are drawn over the neighbours and not
  // hidden by them.
  for (const CTaquinTile& tile : m_Tiles) DrawTile(tile, mapped);
  if (m_Phase == PHASE_SOLVED) {
    RZ::CCaptureQuad whole;
    whole.baseTexture = m_Picture;
    // Full after one second: 0.5 s gives 127. Without the limit, values above 255 would overflow
    // the shift into the top byte.
    const uint32_t alpha = static_cast<uint32_t>(std::min(255.0f, m_SolvedTime * 255.0f));
    whole.colour = (alpha << 24) | 0x00FFFFFFu;
    DrawUnitQuad(whole, kBoardX0, kBoardY0, kBoardX1, kBoardY1, mapped);
  }
}

void CTaquinGame::DrawArrows(bool mapped) {
  // Same 42 x 32 cells as the motion measurement, so the arrow drawn in play marks the area that
  // is watched. A change to this grid would part the two.
  const float cw = ScreenW() / 42.0f, ch = ScreenH() / 32.0f;
  for (const CTaquinArrow& arrow : m_Arrows) {
    RZ::CCaptureQuad quad;
    quad.baseTexture = arrow.enabled != 0 ? m_ArrowTexture : m_ArrowEmptyTexture;
    OrientArrow(quad, arrow.type);
    CVector2 a(static_cast<float>(arrow.column) * cw, static_cast<float>(arrow.row) * ch);
    CVector2 b(static_cast<float>(arrow.column + arrow.width) * cw, static_cast<float>(arrow.row + arrow.height) * ch);
    if (mapped) {
      a = MapToCameraArea(a);
      b = MapToCameraArea(b);
    }
    quad.x0 = a.x;
    quad.y0 = a.y;
    quad.x1 = b.x;
    quad.y1 = b.y;
    RZ::CaptureDrawQuad(quad);
  }
}

void CTaquinGame::DrawTimePanel(bool mapped, bool withScore) {
  DrawPanelFrame(Units(787.0f - 8.0f, 590.0f - 8.0f, mapped), Units(1006.0f + 8.0f, 754.0f + 8.0f, mapped), 0.0f, 16.0f,
                 0, 255);
  if (!withScore) return;
  const CVector2 a = Units(787.0f, 550.0f, mapped);
  const CVector2 b = Units(1003.0f, 576.0f, mapped);
  DrawFittedNumber(m_View != nullptr ? m_View->GetLargeTextStyle() : nullptr, static_cast<int32_t>(m_Score), a.x, a.y,
                   b.x, b.y, 0xFFFFFFFFu);
}

void CTaquinGame::Draw() {
  if (m_State == STATE_PANEL) {
    // Asked for on each panel frame, so the message follows a change of level.
    ShowTutorial();
    DrawGameScene();
    RZ::BeginFrame();
    DrawBoard(true);
    DrawTimePanel(true, false);
    DrawArrows(true);
    m_KeyPanel->Draw(nullptr);
    // The fader comes last to cover everything drawn before it, the key panel included.
    m_Fader.Draw();
    RZ::EndFrame();
    RZ::PresentFrame();
    return;
  }
  RZ::ClearTarget(0xFF000000u, true);
  RZ::BeginFrame();
  if (m_View != nullptr) {
    if (m_State == STATE_RESULT) m_View->ResetDisplay();
    m_View->Draw(m_State == STATE_RESULT ? CColor(0xFF808080u) : CColor(0xFFFFFFFFu));
  }
  if (m_State == STATE_PLAY) {
    DrawTimePanel(false, true);
    DrawArrows(false);
    // After the solution the camera picture is drawn again with rising alpha, fading out the
    // arrows and the time panel beneath it. The board has to come after this to stay visible.
    if (m_Phase == PHASE_SOLVED && m_View != nullptr) {
      const uint32_t alpha = static_cast<uint32_t>(std::min(255.0f, m_SolvedTime * 255.0f));
      m_View->Draw(CColor((alpha << 24) | 0x00FFFFFFu));
    }
    DrawBoard(false);
  } else {
    m_KeyPanel->Draw(nullptr);
    if (m_Wall != nullptr) m_Wall->Draw(m_LastDt);
  }
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}
