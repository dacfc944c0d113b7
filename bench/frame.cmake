# The renderer's frame: the draw-list radix sort of 2,000 drawables beside std::sort on the same
# keys, and a frame of 1,000 quads drawn one by one through the dynamic rings on the GL device beside
# the same quads drawn in one batch. The GL benchmarks need a display (run them under xvfb-run).
qim_benchmark(frame SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/frame.cpp DEPS qim_render qim_platform_window)
