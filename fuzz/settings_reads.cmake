qim_fuzz_target(settings_reads SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/settings_reads.cpp DEPS qim_foundation)
