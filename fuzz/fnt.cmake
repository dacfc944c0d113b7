qim_fuzz_target(fnt SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/fnt.cpp DEPS qim_render)
