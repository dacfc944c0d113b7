# The front end's frames on the recording device: one main-menu frame (background, items, hint,
# caption, fader, present) and one carousel frame while an arrow key fills (camera update, key
# panel, seven icons with their frames, title, present); CPU time per frame.
qim_benchmark(menu SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/menu.cpp DEPS qim_shell qim_fixtures)
