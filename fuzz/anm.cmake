qim_fuzz_target(anm SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/anm.cpp DEPS qim_objects)
