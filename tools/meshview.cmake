# meshview: shows a ".msh" with its ".inf" and an ".anm" in a window (mouse orbit, animation
# played, outline and projected shadow); --png OUT --frames N writes a frame without showing it.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
add_executable(meshview ${CMAKE_CURRENT_SOURCE_DIR}/meshview.cpp)
target_link_libraries(meshview PRIVATE qim_options qim_objects qim_render qim_platform_window PkgConfig::LIBPNG)
