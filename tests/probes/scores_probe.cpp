// Writes a game's wall of fame over and over through the game's own wall, as a game does at the
// end of every play: each round places a new best score (lower first, so every round's score goes
// to the first place and moves the others down) and the wall saves "Scores.bin". The documents
// folder comes from QIM_DOCUMENTS_DIR. It prints "ready" once the first file is saved and then
// goes on until it is killed (or for the number of rounds given).
//   scores_probe [rounds]
#include <cstdio>
#include <cstdlib>

#include "game/shell/mini_game.h"
#include "game/shell/wall_of_fame.h"

namespace {

class CProbeGame : public CMiniGame {
 public:
  void Update(float) override {}
  void Draw() override {}
  CSmallWString GetName() override { return CSmallWString(u"ScoresProbe"); }
  void ShowTutorial() override {}
  int32_t GetLevel() override { return 0; }
  CSmallString GetMusic() override { return CSmallString("none.ogg"); }
};

}  // namespace

int main(int argc, char** argv) {
  const long rounds = argc > 1 ? std::strtol(argv[1], nullptr, 10) : -1;
  CProbeGame game;
  CWallOfFame wall(&game, CSmallWString(u"ScoresProbe"), 0, nullptr, 0);
  wall.SetHigherIsBetter(false);
  // Each round's score is one below the best stored one, so the file always holds three
  // consecutive scores, best first.
  int32_t score = wall.GetPlace(0).place.IsUsed() ? wall.GetPlace(0).place.score - 1 : 1000000;
  for (long round = 0; rounds < 0 || round < rounds; ++round, --score) {
    if (!wall.Insert(score, nullptr)) return 1;
    if (round == 0) {
      std::printf("ready\n");
      std::fflush(stdout);
    }
  }
  return 0;
}
