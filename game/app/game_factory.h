// The carousel's game factory: the one file of the program that includes the games. Installs the
// games the program has, in the carousel's order, with the title key each is shown under.
#pragma once

void InstallGameFactory();
