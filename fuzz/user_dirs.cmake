qim_fuzz_target(user_dirs SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/user_dirs.cpp DEPS qim_platform_fs)
