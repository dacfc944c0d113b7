# flmdump: prints a scene file: header, names, channels, tracks, every record with its links.
add_executable(flmdump ${CMAKE_CURRENT_SOURCE_DIR}/flmdump.cpp)
target_link_libraries(flmdump PRIVATE qim_options qim_scene)
