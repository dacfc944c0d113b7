qim_fuzz_target(font_setup SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/font_setup.cpp DEPS qim_render)
