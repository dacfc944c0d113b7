# Asteroid: one frame of the game in play (update and draw) at 800 x 600 on the recording device,
# with 32 meteors, the level-three zone and the scripted camera's motion.
qim_benchmark(asteroid SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/asteroid.cpp DEPS qim_minigames qim_fixtures)
