# meshview: shows a ".msh" with its ".inf" and an ".anm" in a window (mouse orbit, animation
# played, outline and projected shadow); --png OUT --frames N writes a frame without showing it.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
add_executable(meshview ${CMAKE_CURRENT_SOURCE_DIR}/meshview.cpp)
target_link_libraries(meshview PRIVATE qim_options qim_objects qim_render qim_platform_window PkgConfig::LIBPNG)
# The system libraries' own leaks are suppressed as in the tests.
target_sources(meshview PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/main/sanitizer_defaults.cpp)
target_compile_definitions(meshview PRIVATE QIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
if(QIM_TESTS)
  # The headless mode draws a skinned mesh with its animation and writes the picture (needs the test
  # run's X server).
  add_test(NAME tools.meshview_png
           COMMAND meshview ${PROJECT_SOURCE_DIR}/fuzz/corpus/msh/rich.msh --anm ${PROJECT_SOURCE_DIR}/fuzz/corpus/anm/rich.anm
                   --outline --size 160x120 --frames 3 --png ${CMAKE_CURRENT_BINARY_DIR}/meshview_rich.png)
  set_tests_properties(tools.meshview_png PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=x11")
endif()
