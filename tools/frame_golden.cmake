# frame_golden: renders the golden-picture test's frame on the GL device and writes its 8 x 8 block
# averages as a PPM (default tests/engine/render/golden/frame_800x600.ppm). Run under X or Xvfb.
add_executable(frame_golden ${CMAKE_CURRENT_SOURCE_DIR}/frame_golden.cpp
               ${PROJECT_SOURCE_DIR}/tests/engine/render/frame_golden_scene.cpp)
target_link_libraries(frame_golden PRIVATE qim_options qim_render qim_platform_window)
