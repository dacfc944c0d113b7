qim_fuzz_target(sequence SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/sequence.cpp DEPS qim_objects)
