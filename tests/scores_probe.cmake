# scores_probe writes a wall of fame in a loop through the game's own wall, for the play test that
# kills it at random moments and reads the file back (tests/play/scores_kill_test.cpp).
if(NOT QIM_TESTS)
  return()
endif()
add_executable(scores_probe ${CMAKE_CURRENT_SOURCE_DIR}/probes/scores_probe.cpp)
target_link_libraries(scores_probe PRIVATE qim_options qim_shell)
if(TARGET test_play)
  add_dependencies(test_play scores_probe)
  target_compile_definitions(test_play PRIVATE QIM_SCORES_PROBE="$<TARGET_FILE:scores_probe>")
endif()
