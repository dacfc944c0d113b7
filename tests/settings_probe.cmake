# Probe programs run by the foundation tests: settings_probe counts a run the way the game does,
# so two runs of it show the run counter across processes.
add_executable(settings_probe ${CMAKE_CURRENT_SOURCE_DIR}/probes/settings_probe.cpp)
target_link_libraries(settings_probe PRIVATE qim_options qim_foundation)
if(TARGET test_foundation)
  add_dependencies(test_foundation settings_probe)
  target_compile_definitions(test_foundation PRIVATE QIM_SETTINGS_PROBE="$<TARGET_FILE:settings_probe>")
endif()

# topology_probe prints the processor check's answer beside what the process's real affinity calls
# for; run as started (under whatever CPU limit the runner has) and narrowed to its first
# processor. Both pass on any machine when the answer matches the affinity.
add_executable(topology_probe ${CMAKE_CURRENT_SOURCE_DIR}/probes/topology_probe.cpp)
target_link_libraries(topology_probe PRIVATE qim_options qim_foundation)
add_test(NAME probe.topology_unrestricted COMMAND topology_probe)
set_tests_properties(probe.topology_unrestricted PROPERTIES PASS_REGULAR_EXPRESSION "verdict=met")
add_test(NAME probe.topology_first_processor COMMAND topology_probe --first)
set_tests_properties(probe.topology_first_processor PROPERTIES PASS_REGULAR_EXPRESSION "expect=(restricted|single-processor) verdict=met")
