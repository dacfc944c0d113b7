qim_fuzz_target(camera_path SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/camera_path.cpp DEPS qim_scene)
