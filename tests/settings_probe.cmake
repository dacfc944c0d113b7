# Probe programs run by the foundation tests: settings_probe counts a run the way the game does,
# so two runs of it show the run counter across processes.
add_executable(settings_probe ${CMAKE_CURRENT_SOURCE_DIR}/probes/settings_probe.cpp)
target_link_libraries(settings_probe PRIVATE qim_options qim_foundation)
if(TARGET test_foundation)
  add_dependencies(test_foundation settings_probe)
  target_compile_definitions(test_foundation PRIVATE QIM_SETTINGS_PROBE="$<TARGET_FILE:settings_probe>")
endif()
