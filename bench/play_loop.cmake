# One frame of the play loop on the recording device: the scripted camera's frame and the camera
# update (grey image, difference, motion grid), the key panel, the HUD (game message, score bar,
# pointer), text and present; CPU time per frame with each stage's share as counters.
qim_benchmark(play_loop SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/play_loop.cpp DEPS qim_shell qim_fixtures)
