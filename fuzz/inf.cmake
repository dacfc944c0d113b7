qim_fuzz_target(inf SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/inf.cpp DEPS qim_objects)
