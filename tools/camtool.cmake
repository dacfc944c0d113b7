# camtool: lists the capture devices and runs one, printing the negotiated size and frame rate.
add_executable(camtool ${CMAKE_CURRENT_SOURCE_DIR}/camtool.cpp)
target_link_libraries(camtool PRIVATE qim_options qim_capture qim_platform_video qim_platform_fs)
