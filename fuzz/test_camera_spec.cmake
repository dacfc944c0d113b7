qim_fuzz_target(test_camera_spec SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/test_camera_spec.cpp DEPS qim_platform_video)
