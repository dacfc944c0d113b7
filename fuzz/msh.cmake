qim_fuzz_target(msh SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/msh.cpp DEPS qim_objects)
