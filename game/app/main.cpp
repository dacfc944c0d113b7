// The game's process entry.
#include "game/shell/game_main.h"

int main(int argc, char** argv) { return QimMain(argc, argv); }
