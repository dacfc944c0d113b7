qim_fuzz_target(motion_mask SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/motion_mask.cpp DEPS qim_capture)
