# MadMirror: one frame of the game at 800 x 600 on the recording and the GL device, and the four
# lattices rebuilt from a map (every change of mirror).
qim_benchmark(mad_mirror SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mad_mirror.cpp DEPS qim_minigames qim_platform_window)
