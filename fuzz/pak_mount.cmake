qim_fuzz_target(pak_mount SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/pak_mount.cpp DEPS qim_foundation)
