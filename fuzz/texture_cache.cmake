qim_fuzz_target(texture_cache SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/texture_cache.cpp DEPS qim_render)
