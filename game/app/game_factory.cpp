/*
 * Pairs title keys with creation functions and hands the whole list to SetGameChoices in one call.
 * No game is built while the list is installed: a game comes into being when its function is
 * called with a webcam view.
 */
#include "game/app/game_factory.h"

#include "game/minigames/asteroid/asteroid_game.h"
#include "game/minigames/baballe/baballe_game.h"
#include "game/minigames/bubbles_maze/bubbles_maze_game.h"
#include "game/minigames/clean_screen/clean_screen_game.h"
#include "game/minigames/filters/filter_game.h"
#include "game/minigames/mad_mirror/mad_mirror_game.h"
#include "game/minigames/memory/memory_game.h"
#include "game/minigames/running_man/running_man_game.h"
#include "game/minigames/soap_bubble/soap_bubble_game.h"
#include "game/minigames/taquin/taquin_game.h"
#include "game/minigames/yellow_vs_red/yellow_vs_red_game.h"
#include "game/shell/game_select_menu.h"

namespace {

// Each instantiation has the same plain signature, so different game classes fit one list. No
// record of the new object is kept here; it belongs to the caller.
template <typename TGame>
CMiniGame* Create(RZ::CWebcamView* view) {
  return new TGame(view);
}

}  // namespace

void InstallGameFactory() {
  // The carousel's order.
  SetGameChoices({
      {"GAME_BUBBLES_MAZE", &Create<CBubblesMazeGame>},
      {"GAME_WALL_OF_HORROR", &Create<CMadMirrorGame>},
      {"GAME_ASTEROID", &Create<CAsteroidGame>},
      {"GAME_YELLOW_VS_RED", &Create<CYellowVsRedGame>},
      {"GAME_RUNNING_MAN", &Create<CRunningManGame>},
      {"GAME_FILTERS", &Create<CFilterGame>},
      {"GAME_TAQUIN", &Create<CTaquinGame>},
      {"GAME_CLEAN_SCREEN", &Create<CCleanScreenGame>},
      {"GAME_BABALLE", &Create<CBaballeGame>},
      {"GAME_MEMORY", &Create<CMemoryGame>},
      {"GAME_SOAP_BUBBLE", &Create<CSoapBubbleGame>},
  });
}
