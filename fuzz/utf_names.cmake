qim_fuzz_target(utf_names SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/utf_names.cpp DEPS qim_foundation)
