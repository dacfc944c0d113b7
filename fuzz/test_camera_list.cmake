qim_fuzz_target(test_camera_list SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/test_camera_list.cpp DEPS qim_platform_video)
