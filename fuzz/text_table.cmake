qim_fuzz_target(text_table SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/text_table.cpp DEPS qim_foundation)
