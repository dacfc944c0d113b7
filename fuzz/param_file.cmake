qim_fuzz_target(param_file SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/param_file.cpp DEPS qim_foundation)
