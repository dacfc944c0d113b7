qim_fuzz_target(wildcard SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/wildcard.cpp DEPS qim_foundation)
