/*
 * Defines the virtual destructor through which a base pointer deletes a game.
 */
#include "game/shell/mini_game.h"

CMiniGame::~CMiniGame() = default;
