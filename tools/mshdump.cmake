# mshdump: prints what a ".msh" file (and optionally its ".inf") holds and what the engine makes of it.
add_executable(mshdump ${CMAKE_CURRENT_SOURCE_DIR}/mshdump.cpp)
target_link_libraries(mshdump PRIVATE qim_options qim_objects)
