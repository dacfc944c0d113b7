# filmview: plays a ".flm" from a data folder in a window (the presenter bound to the film, props,
# the game scenes' camera), with keys to pause, step a tick and set channels; --png OUT --frames N
# (and --set NAME=VALUE@TICK) writes frames without showing the window.
pkg_check_modules(LIBPNG REQUIRED IMPORTED_TARGET libpng)
add_executable(filmview ${CMAKE_CURRENT_SOURCE_DIR}/filmview.cpp)
target_link_libraries(filmview PRIVATE qim_scene qim_objects qim_render qim_platform_window qim_platform_fs
                                       PkgConfig::LIBPNG)
# The system libraries' own leaks are suppressed as in the tests.
target_sources(filmview PRIVATE ${PROJECT_SOURCE_DIR}/tests/support/main/sanitizer_defaults.cpp)
target_compile_definitions(filmview PRIVATE QIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
if(QIM_TESTS)
  # Plays a sample film headless with a channel set by name, and writes its picture (needs the test
  # run's X server and the sample data folder).
  add_test(NAME tools.filmview_png
           COMMAND filmview Taquin.flm --data ${CMAKE_BINARY_DIR}/data --size 160x120 --frames 12 --set ai_arrow=1@2
                   --png ${CMAKE_CURRENT_BINARY_DIR}/filmview_taquin.png)
  set_tests_properties(tools.filmview_png PROPERTIES ENVIRONMENT "SDL_VIDEODRIVER=x11" PASS_REGULAR_EXPRESSION
                       "ai_arrow=1.000")
endif()
