# anmdump: prints the decoded contents of ".anm" animation files and animation sequence files.
add_executable(anmdump ${CMAKE_CURRENT_SOURCE_DIR}/anmdump.cpp)
target_link_libraries(anmdump PRIVATE qim_options qim_objects)
