/*
 * Plays rounds of a memory game as a state machine: the key panel, then play, then the result,
 * with play cycling through showing a row, taking answers and turning over to a new row. Update
 * moves the states and clocks on, and Draw paints from them. Camera motion over the four cards
 * goes through UpdateCards and ScanCards to Answer, after which UpdateTurn advances the phase. The
 * level is read from the key panel each time it is needed, and StartGame must run before the state
 * becomes STATE_PLAY.
 */
#include "game/minigames/memory/memory_game.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "capture/capture_renderer.h"
#include "capture/keys_panel.h"
#include "capture/webcam_view.h"
#include "engine/foundation/random.h"
#include "engine/foundation/sound/sound.h"
#include "engine/render/frame_bracket.h"
#include "game/shell/game_main.h"
#include "game/shell/game_scene.h"
#include "game/shell/hud.h"
#include "game/shell/input_snapshot.h"
#include "game/shell/wall_of_fame.h"
#include "engine/scene/scene.h"

namespace {

constexpr int32_t kEscape = 27;
// An answer needs the best card above 0.1 and the scan's runner-up below 0.05: a best of 0.2 with
// a runner-up of 0.06 is ignored as unclear.
constexpr float kAnswerMotion = 0.1f;
constexpr float kOtherCardMotion = 0.05f;
constexpr float kFlashLength = 0.4f;
// Longer than the 0.4 second flash, so the flash of one answer has ended before the next answer
// can be taken.
constexpr float kHitCoolDown = 0.5f;
constexpr float kGrowLength = 0.35f;

void PlaySound(CSound* sound) {
  if (sound != nullptr) sound->Play(1.0f);
}

void PlayUiSound(UiSound which) {
  if (CSound* sound = GetUiSound(which)) sound->Play(1.0f);
}

float ScreenW() { return static_cast<float>(RZ::CaptureScreenWidth()); }
float ScreenH() { return static_cast<float>(RZ::CaptureScreenHeight()); }

// The quad comes in by value with its texture and colour set; the corners are filled in here. With
// `mapped` the full-screen corners are first moved into the camera area.
void DrawBox(RZ::CCaptureQuad quad, CVector2 a, CVector2 b, bool mapped) {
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

}  // namespace

// Places are cells of a grid of 42 by 32 over the screen, the one DrawCards divides by. A place
// plus 8 cells must stay inside it: the last card ends at column 41.
const int32_t CMemoryGame::kCardPlaces[kCardCount][2] = {{1, 11}, {10, 1}, {23, 1}, {33, 11}};

// The static array outlives the game object, so a second game in the same run finds the flags as
// the first one left them.
uint8_t* CMemoryGame::FirstTimeFlags() {
  static uint8_t flags[3] = {1, 1, 1};
  return flags;
}

// Levels count from 0, and a level other than 1 or 2 takes the easiest values in all three
// functions: 3 fruits, 2 seconds of showing, 20 seconds of answering.
int32_t CMemoryGame::RowLengthOfLevel(int32_t level) { return level == 1 ? 5 : level == 2 ? 7 : 3; }
float CMemoryGame::ShowingTimeOfLevel(int32_t level) { return level == 1 ? 4.0f : level == 2 ? 5.0f : 2.0f; }
float CMemoryGame::GameLengthOfLevel(int32_t level) { return level == 1 ? 40.0f : level == 2 ? 60.0f : 20.0f; }

// For motion {0.08, 0.2, 0, 0} the result is card 1 with a runner-up of 0, because 0.08 is dropped
// when 0.2 takes over; with `demoteBest` the runner-up is 0.08. With no cards bestCard stays -1,
// which the caller must test.
CMemoryScan CMemoryGame::ScanCards(const float* motion, int32_t count, bool demoteBest) {
  CMemoryScan scan;
  for (int32_t i = 0; i < count; ++i) {
    if (motion[i] > scan.best) {
      if (demoteBest) scan.second = scan.best;
      scan.best = motion[i];
      scan.bestCard = i;
    } else if (motion[i] > scan.second) {
      scan.second = motion[i];
    }
  }
  return scan;
}

// The comparison is exact, so a channel that is between two keys, say at 0.45, gives -1 and
// DrawSlot paints no fruit.
int32_t CMemoryGame::DisplayFruit(float channel) {
  if (channel == 0.0f) return 0;
  if (channel == 0.3f) return 1;
  if (channel == 0.6f) return 2;
  if (channel == 1.0f) return 3;
  return -1;
}

CMemoryGame::CMemoryGame(RZ::CWebcamView* view) {
  m_View = view;
  if (view != nullptr) view->ResetDisplay();
  m_KeyPanel = std::make_unique<RZ::CKeysPanel>(view, true);
  LoadGameScene("Memory.flm");
  for (int32_t i = 0; i < 4; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "Memory\\Memory0%d.dds", static_cast<int>(i));
    m_Fruits[static_cast<size_t>(i)] = RZ::CaptureLoadTexture(name);
  }
  m_YesTexture = RZ::CaptureLoadTexture("Interface\\yes.dds");
  m_NoTexture = RZ::CaptureLoadTexture("Interface\\no.dds");
  m_WrongSound = std::make_unique<CSound>("snd_memory_wrong.wav");
  m_RightSound = std::make_unique<CSound>("snd_memory_right.wav");
  m_TimerSound = std::make_unique<CSound>("snd_timer.wav");
  MakeCards();
  const float W = ScreenW(), H = ScreenH();
  const float s = W * 84.0f / 1024.0f, g = 0.1f * s;
  const float y = H * 0.78125f;
  // Three slots and two gaps are centred: at W = 1024, s is 84 and g 8.4, so the row runs from
  // 377.6 to 646.4.
  const float x0 = W / 2.0f - 1.5f * s - g;
  for (int32_t i = 0; i < 3; ++i) {
    CMemorySlot& slot = m_DisplaySlots[static_cast<size_t>(i)];
    slot.x = x0 + static_cast<float>(i) * (s + g);
    slot.y = y;
    slot.width = slot.height = s;
  }
  // The box is stored already mapped, while the slots stay in full-screen pixels and are mapped
  // when drawn.
  m_DisplayBox[0] = MapToCameraArea(CVector2(x0 - g, y - g));
  m_DisplayBox[1] = MapToCameraArea(CVector2(x0 + 3.0f * (s + g), y + s + g));
  // Comes last because it resets the keys of m_KeyPanel and takes the row length from its level.
  StartGame();
}

// Has to be defined here, where CSound and CWallOfFame are complete types; the header only
// declares them. The view is borrowed, so its display is reset but it is not deleted.
CMemoryGame::~CMemoryGame() {
  m_Wall.reset();
  m_KeyPanel.reset();
  for (RZ::CTextureRecord*& fruit : m_Fruits) RZ::CaptureReleaseTexture(fruit);
  RZ::CaptureReleaseTexture(m_YesTexture);
  RZ::CaptureReleaseTexture(m_NoTexture);
  if (m_View != nullptr) m_View->ResetDisplay();
}

void CMemoryGame::ShowTutorial() {
  char key[32];
  std::snprintf(key, sizeof key, "TUT_MEM_L%d", static_cast<int>(GetLevel()) + 1);
  SetGameMessage(key);
}

int32_t CMemoryGame::GetLevel() { return m_KeyPanel != nullptr ? m_KeyPanel->GetLevel() : 0; }

void CMemoryGame::MakeCards() {
  m_Cards.assign(kCardCount, CMemoryCard{});
  for (int32_t i = 0; i < kCardCount; ++i) m_Cards[static_cast<size_t>(i)].fruit = i;
}

// Leaves the state at STATE_PANEL, so a caller that wants to play sets STATE_PLAY afterwards; the
// other way round the game would fall back to the panel.
void CMemoryGame::StartGame() {
  m_KeyPanel->ResetKeys();
  m_State = STATE_PANEL;
  m_Phase = PHASE_SHOW;
  MakeCards();
  m_AnswerPosition = 0;
  m_ShowingTime = ShowingTimeOfLevel(GetLevel());
  NewRow();
  m_GameTime = m_TurnOverTime = 0.0f;
  m_Score = 0;
  m_HitCoolDown = m_NextTickTime = 0.0f;
  m_PulseAngle = 0.0f;
}

// Replaces the whole row, so the answered and correct marks of the last turn vanish with it.
// Callers set the answer position back to 0 themselves.
void CMemoryGame::NewRow() {
  const int32_t n = RowLengthOfLevel(GetLevel());
  const float W = ScreenW(), H = ScreenH();
  const float s = W * 84.0f / 1024.0f, g = 0.1f * s;
  const float y = H * 0.78125f;
  const float half = static_cast<float>(n / 2);
  // Centres an odd number of slots on the screen: with n = 5 and W = 1024, half is 2 and x0 is 512
  // - 210 - 16.8 = 285.2, the same margin as on the right.
  const float x0 = W / 2.0f - (half + 0.5f) * s - half * g;
  m_Row.assign(static_cast<size_t>(n), CMemorySlot{});
  for (int32_t i = 0; i < n; ++i) {
    CMemorySlot& slot = m_Row[static_cast<size_t>(i)];
    slot.fruit = static_cast<int32_t>(RandomInt(0, 4));
    slot.x = x0 + static_cast<float>(i) * (s + g);
    slot.y = y;
    slot.width = slot.height = s;
  }
  // The row in the program's trace (QIM_SHELL_TRACE=1), for scripted players.
  char line[96] = "memory: row";
  // Each fruit is appended at the current end of the text; seven fruits of one digit need 14
  // characters, well within the buffer.
  for (const CMemorySlot& slot : m_Row) {
    const size_t used = std::strlen(line);
    std::snprintf(line + used, sizeof line - used, " %d", static_cast<int>(slot.fruit));
  }
  ShellTrace(line);
  m_RowBox[0] = CVector2(x0 - g, y - g);
  m_RowBox[1] = CVector2(x0 + static_cast<float>(n) * (s + g), y + s + g);
}

void CMemoryGame::Answer(int32_t fruit) {
  // Outside the row there is no slot to judge, so the answer is dropped without a score or a
  // sound.
  if (m_AnswerPosition < 0 || m_AnswerPosition >= static_cast<int32_t>(m_Row.size())) return;
  CMemorySlot& slot = m_Row[static_cast<size_t>(m_AnswerPosition)];
  // The slot is uncovered whether the answer was right or wrong, so the player sees the fruit that
  // belonged there under the mark.
  slot.hidden = 0;
  slot.current = 0;
  slot.answered = 1;
  slot.correct = fruit == slot.fruit ? 1 : 0;
  // There is no floor at zero: a first answer that is wrong leaves the score at -10.
  m_Score += slot.correct != 0 ? 30 : -10;
  char line[96];
  std::snprintf(line, sizeof line, "memory: answer %d %s, score %d", static_cast<int>(fruit),
                slot.correct != 0 ? "right" : "wrong", static_cast<int>(m_Score));
  ShellTrace(line);
  PlaySound(slot.correct != 0 ? m_RightSound.get() : m_WrongSound.get());
  // The last answer ends the turn even if some were wrong. The turn-over clock must start from 0
  // here, since DrawCards and Draw shrink the pictures by it.
  if (++m_AnswerPosition >= static_cast<int32_t>(m_Row.size())) {
    m_AnswerPosition = 0;
    m_TurnOverTime = 0.0f;
    m_Phase = PHASE_OVER;
  }
}

void CMemoryGame::UpdateWall() { KeepWallOnLevel(m_Wall, m_WallLevel, this, m_View, FirstTimeFlags(), true); }

// Motion is measured and flashes run on in every phase, so the flash of a row's last answer can
// still end during the turn-over; answers are taken in PHASE_ANSWER alone.
void CMemoryGame::UpdateCards(float dt) {
  float motion[kCardCount] = {};
  for (size_t i = 0; i < m_Cards.size(); ++i) {
    CMemoryCard& card = m_Cards[i];
    const int32_t c = kCardPlaces[i][0], r = kCardPlaces[i][1];
    card.motion = m_View != nullptr ? m_View->GetRectMotion(c, r, c + kCardCells - 1, r + kCardCells - 1) : 0.0f;
    motion[i] = card.motion;
    if (card.flashing != 0) {
      card.flashTime += dt;
      if (card.flashTime > kFlashLength) card.flashing = 0;
    }
  }
  if (m_Phase == PHASE_OVER) return;
  const CMemoryScan scan = ScanCards(motion, kCardCount);
  if (m_Phase != PHASE_ANSWER || scan.bestCard < 0) return;
  CMemoryCard& card = m_Cards[static_cast<size_t>(scan.bestCard)];
  // The exact test against 0 works because Update clamps the cool-down with std::max. Without the
  // cool-down one wave of the hand would answer several slots in a row.
  if (scan.best > kAnswerMotion && scan.second < kOtherCardMotion && card.flashing == 0 && m_HitCoolDown == 0.0f) {
    card.flashing = 1;
    card.flashTime = 0.0f;
    Answer(card.fruit);
    m_HitCoolDown = kHitCoolDown;
  }
}

void CMemoryGame::UpdateTurn(float dt) {
  switch (m_Phase) {
    case PHASE_SHOW:
      for (CMemorySlot& slot : m_Row) slot.hidden = 0;
      m_ShowingTime -= dt;
      // Hiding the row and resetting the position happen in the same step as the phase change, so
      // no answer can arrive while the fruits are still visible.
      if (m_ShowingTime < 0.0f) {
        m_ShowingTime = 0.0f;
        m_Phase = PHASE_ANSWER;
        for (CMemorySlot& slot : m_Row) slot.hidden = 1;
        m_AnswerPosition = 0;
      }
      break;
    case PHASE_ANSWER: {
      // The game clock runs in this phase alone; showing a row and turning over cost the player no
      // time.
      m_GameTime += dt;
      if (m_GameTime >= m_NextTickTime) {
        PlaySound(m_TimerSound.get());
        const float length = GameLengthOfLevel(GetLevel());
        // The ticks speed up as time runs out: the gap is 0.5 seconds at the start, 0.3 at half
        // time and close to 0.1 at the end.
        m_NextTickTime = m_GameTime + ((1.0f - m_GameTime / length) * 4.0f + 1.0f) * 0.1f;
      }
      for (size_t i = 0; i < m_Row.size(); ++i) m_Row[i].current = static_cast<int32_t>(i) == m_AnswerPosition ? 1 : 0;
      break;
    }
    default:
      m_TurnOverTime += dt;
      if (m_TurnOverTime > 1.0f) {
        m_Phase = PHASE_SHOW;
        m_ShowingTime = ShowingTimeOfLevel(GetLevel());
        m_AnswerPosition = 0;
        NewRow();
        for (CMemoryCard& card : m_Cards) {
          card.flashing = 0;
          card.motion = 0.0f;
          card.flashTime = 0.0f;
        }
      }
      break;
  }
}

// The order matters: keys and state changes come first, then the end of the game is tested, and
// only a game still in play advances its cards and its turn.
void CMemoryGame::Update(float dt) {
  m_Fader.Update(dt);
  if (IsKeyPressed(kEscape) && m_Finished == 0) {
    m_Level = GetLevel();
    // The first Escape during play cancels to the result without entering a score on the wall; in
    // the panel, or on a second press, it leaves the game. Starting a new game clears
    // m_ExitRequested.
    if (m_ExitRequested != 0 || m_State != STATE_PLAY) {
      m_Finished = 1;
      m_Fader.Start(false);
    } else {
      m_State = STATE_RESULT;
      // The wall is brought to the present level first because m_Wall is used on the next line.
      UpdateWall();
      m_Wall->ShowCanceled();
      PlayUiSound(kUiSoundMainExit);
    }
    m_ExitRequested = 1;
    PlayUiSound(kUiSoundMainExit);
  }
  m_LastDt = dt;
  if (m_View != nullptr) m_View->Update(dt);
  // Once m_Finished is set the keys are no longer read, so the fade-out cannot be started again by
  // a key that stays full.
  if ((m_State == STATE_PANEL || m_State == STATE_RESULT) && m_Finished == 0) {
    m_KeyPanel->Update(dt);
    if (m_KeyPanel->PlayKey().IsPressed()) {
      // The game is started (which resets the keys) before the play state is entered.
      ShellTrace("memory: play");
      StartGame();
      m_ExitRequested = 0;
      m_State = STATE_PLAY;
    }
    if (m_KeyPanel->ExitKey().IsPressed()) {
      m_Finished = 1;
      m_Fader.Start(false);
    }
  }
  if (m_State == STATE_PANEL) {
    StepGameScene();
    return;
  }
  UpdateWall();
  // Tested before this frame's cards, so no answer counts after the time is up. A row may be cut
  // off in the middle.
  if (m_State == STATE_PLAY && m_GameTime >= GameLengthOfLevel(GetLevel())) {
    char line[64];
    std::snprintf(line, sizeof line, "memory: result: score %d", static_cast<int>(m_Score));
    ShellTrace(line);
    if (m_Wall->Insert(m_Score, m_View != nullptr ? m_View->GetTexture() : nullptr)) {
      m_Wall->ShowCongratulations(m_Score);
    } else {
      m_Wall->ShowScore(m_Score);
    }
    PlayUiSound(kUiSoundEndGame);
    m_State = STATE_RESULT;
  }
  if (m_State != STATE_PLAY) return;
  m_HitCoolDown = std::max(0.0f, m_HitCoolDown - dt);
  m_PulseAngle += 4.0f * dt;
  // Cards go before the turn: when an answer completes the row, UpdateTurn already sees PHASE_OVER
  // and this frame is not charged to the game clock.
  UpdateCards(dt);
  UpdateTurn(dt);
  AddPlayTime(dt);
}

// ---- drawing ----

void CMemoryGame::DrawCards(bool mapped) {
  const float cw = ScreenW() / 42.0f, ch = ScreenH() / 32.0f;
  for (size_t i = 0; i < m_Cards.size(); ++i) {
    const CMemoryCard& card = m_Cards[i];
    float scale = 1.0f;
    // In play the cards shrink to nothing during the one-second turn-over and grow back in the
    // last 0.35 seconds of showing: with 0.175 seconds left the scale is 0.5. The panel's mapped
    // cards keep full size.
    if (!mapped) {
      if (m_Phase == PHASE_OVER) {
        scale = 1.0f - m_TurnOverTime;
      } else if (m_Phase == PHASE_SHOW) {
        scale = m_ShowingTime > kGrowLength ? 0.0f : 1.0f - m_ShowingTime / kGrowLength;
      }
    }
    // The factor is 2.5 pi, so the sine makes half a wave in the 0.4 seconds of a flash: scale 1
    // at the start, 1.75 at 0.2 seconds and 1 again at the end, without a jump.
    if (card.flashing != 0) scale *= 1.0f + 0.75f * std::sin(card.flashTime * 7.853982f);
    const float x0 = static_cast<float>(kCardPlaces[i][0]) * cw, y0 = static_cast<float>(kCardPlaces[i][1]) * ch;
    const float x1 = x0 + kCardCells * cw, y1 = y0 + kCardCells * ch;
    const float cx = (x0 + x1) * 0.5f, cy = (y0 + y1) * 0.5f;
    RZ::CCaptureQuad quad;
    quad.baseTexture = m_Fruits[static_cast<size_t>(card.fruit & 3)];
    DrawBox(quad, CVector2(cx + (x0 - cx) * scale, cy + (y0 - cy) * scale),
            CVector2(cx + (x1 - cx) * scale, cy + (y1 - cy) * scale), mapped);
  }
}

// A hidden slot shows a question mark and returns before its fruit is drawn. `scale` acts on the
// fruit alone; question marks and answer marks keep their size.
void CMemoryGame::DrawSlot(const CMemorySlot& slot, float scale, bool mapped) {
  if (slot.hidden != 0) {
    RZ::ICaptureRenderer* renderer = RZ::GetCaptureRenderer();
    RZ::CTextStyle* style = m_View != nullptr ? m_View->GetLargeTextStyle() : nullptr;
    if (renderer == nullptr || style == nullptr) return;
    CVector2 a(slot.x - 0.1f * slot.width, slot.y), b(slot.x + 0.9f * slot.width, slot.y + slot.height);
    if (mapped) {
      a = MapToCameraArea(a);
      b = MapToCameraArea(b);
    }
    uint32_t colour = 0xFFFFFFFFu;
    if (slot.current != 0) {
      // Alpha and colour pulse together, so the current slot's question mark fades from opaque
      // white to nothing and back while the others stay white.
      const uint32_t v = static_cast<uint32_t>(std::fabs(std::sin(m_PulseAngle)) * 255.0f) & 0xFFu;
      colour = (v << 24) | (v << 16) | (v << 8) | v;
    }
    renderer->FitTextToBox(style, a.x, a.y, b.x, b.y, u"?");
    renderer->DrawText(style, u"?", colour, a.x, a.y);
    renderer->EndFit();
    return;
  }
  if (slot.fruit >= 0) {
    const float cx = slot.x + slot.width * 0.5f, cy = slot.y + slot.height * 0.5f;
    RZ::CCaptureQuad quad;
    quad.baseTexture = m_Fruits[static_cast<size_t>(slot.fruit & 3)];
    DrawBox(quad, CVector2(cx - slot.width * 0.5f * scale, cy - slot.height * 0.5f * scale),
            CVector2(cx + slot.width * 0.5f * scale, cy + slot.height * 0.5f * scale), mapped);
  }
  if (slot.answered == 0) return;
  RZ::CCaptureQuad mark;
  if (slot.correct != 0) {
    const float side = ScreenW() * 64.0f / 1024.0f;
    const float x = slot.x + ScreenW() * 21.0f / 1024.0f;
    mark.baseTexture = m_YesTexture;
    mark.colour = 0xFF00FF00u;
    DrawBox(mark, CVector2(x, slot.y), CVector2(x + side, slot.y + side), mapped);
  } else {
    mark.baseTexture = m_NoTexture;
    mark.colour = 0xFFFF0000u;
    DrawBox(mark, CVector2(slot.x + 0.1f * slot.width, slot.y + 0.1f * slot.height),
            CVector2(slot.x + 0.9f * slot.width, slot.y + 0.9f * slot.height), mapped);
  }
}

// Rows run from 8 down to 1, with scales from 0.6 up to 1.3, so the larger fruits of the lower
// rows are painted over the smaller ones behind.
void CMemoryGame::DrawHeap() {
  const float W = ScreenW(), H = ScreenH();
  // The seed is the same on each call, so the heap looks the same in every frame. Each fruit must
  // take exactly three numbers, or all later fruits would move.
  CRandom heap(0);
  int32_t d = 64;
  for (int32_t r = 8; r >= 1; --r) {
    const float fr = static_cast<float>(r);
    const float g = -50.0f - 7.5f * fr;
    for (int32_t k = 0; k < 16; ++k) {
      const float x = heap.Next() * (W * 1280.0f / 1024.0f) - W * 128.0f / 1024.0f;
      // In a picture 768 high, row 8 has g = -110: a random 0 gives y = 558 and a random 1 gives
      // 638.
      const float y = (heap.Next() * (-3.75f * fr - g) + g + 668.0f) * H / 768.0f;
      heap.Next();  // the turn of the fruit: the capture quad draws it upright
      const float scale = 1.4f - 0.1f * fr;
      const float w = W * 128.0f / 1024.0f * scale, h = H * 128.0f / 768.0f * scale;
      RZ::CCaptureQuad quad;
      // From 64 the sequence goes 159, 114, 41, giving textures 3, 2, 1, 0 and round again. The
      // added 4 keeps the index from being negative when d is 0.
      quad.baseTexture = m_Fruits[static_cast<size_t>(((d - 1) % 4 + 4) % 4)];
      DrawBox(quad, CVector2(x - w * 0.5f, y - h * 0.5f), CVector2(x + w * 0.5f, y + h * 0.5f), false);
      d = (13 * d + 95) % 256;
    }
  }
}

void CMemoryGame::DrawDisplaySlots() {
  RZ::CScene* scene = GetGameScene();
  static const char* const kFruit[3] = {"ai_fruit0", "ai_fruit1", "ai_fruit2"};
  static const char* const kVisible[3] = {"ai_fruit_0_vis", "ai_fruit_1_vis", "ai_fruit_2_vis"};
  const float displaying = scene != nullptr ? scene->GetVariable("ai_is_displaying") : 0.0f;
  for (int32_t i = 0; i < 3; ++i) {
    // Works on a copy: the member keeps the layout only, and fruit and hidden are taken anew from
    // the scene's variables for each frame.
    CMemorySlot slot = m_DisplaySlots[static_cast<size_t>(i)];
    slot.fruit = DisplayFruit(scene != nullptr ? scene->GetVariable(kFruit[i]) : -1.0f);
    const float visible = scene != nullptr ? scene->GetVariable(kVisible[i]) : 0.0f;
    // Without a scene both variables count as 0, so all three slots show question marks.
    slot.hidden = (visible == 0.0f && displaying != 1.0f) ? 1 : 0;
    DrawSlot(slot, 1.0f, true);
  }
}

void CMemoryGame::Draw() {
  if (m_State == STATE_PANEL) {
    ShowTutorial();
    DrawGameScene();
    RZ::BeginFrame();
    m_KeyPanel->Draw(nullptr);
    DrawCards(true);
    DrawPanelFrame(m_DisplayBox[0], m_DisplayBox[1], 0.0f, 16.0f, 0, 255);
    DrawDisplaySlots();
  } else {
    RZ::ClearTarget(0xFF000000u, true);
    RZ::BeginFrame();
    if (m_View != nullptr) m_View->Draw(CColor(0xFFFFFFFFu));
    if (m_State == STATE_PLAY) {
      DrawHeap();
      DrawCards(false);
      DrawPanelFrame(m_RowBox[0], m_RowBox[1], 0.0f, 16.0f, 0, 255);
      float scale = 1.0f;
      if (m_Phase == PHASE_OVER) {
        scale = 1.0f - m_TurnOverTime;
      } else if (m_Phase == PHASE_SHOW) {
        // The row grows during the first second of showing: on level 0, with 1.5 of the 2 seconds
        // left, the scale is 0.5.
        scale = std::min(1.0f, ShowingTimeOfLevel(GetLevel()) - m_ShowingTime);
      }
      for (const CMemorySlot& slot : m_Row) DrawSlot(slot, scale, false);
      DrawScoreBar(m_Score, 1.0f - m_GameTime / GameLengthOfLevel(GetLevel()), true);
    } else {
      if (m_Wall != nullptr) m_Wall->Draw(m_LastDt);
      m_KeyPanel->Draw(nullptr);
    }
  }
  // Drawn last so that the fade covers the whole picture in every state.
  m_Fader.Draw();
  RZ::EndFrame();
  RZ::PresentFrame();
}
