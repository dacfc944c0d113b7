qim_fuzz_target(flm SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/flm.cpp DEPS qim_scene)
