qim_fuzz_target(tag_value SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/tag_value.cpp DEPS qim_foundation)
