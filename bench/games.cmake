# YellowVsRed and CleanScreen: CleanScreen's wipe and touch count per camera frame at two camera
# sizes, and one update of each game in play (the key panel, the rules, the wall step) without a
# camera.
qim_benchmark(games SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/games.cpp DEPS qim_minigames)
