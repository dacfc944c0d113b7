qim_fuzz_target(camera_script SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/camera_script.cpp DEPS qim_capture)
qim_fuzz_target(input_script SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/input_script.cpp DEPS qim_shell)
