qim_fuzz_target(zcmp SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/zcmp.cpp DEPS qim_foundation)
