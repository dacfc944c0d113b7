qim_fuzz_target(score_file SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/score_file.cpp DEPS qim_shell)
