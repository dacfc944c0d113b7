# Whole-program plays: the game program run with the sample data folder, the scripted camera and
# scripted input (tests/play/play_run.h). The harness knows the carousel's order through the game
# factory, compiled in as the program compiles it.
if(TARGET test_play OR NOT QIM_TESTS)
  return()
endif()
qim_test(test_play DIR ${CMAKE_CURRENT_SOURCE_DIR}/play DEPS qim_minigames qim_shell)
if(TARGET test_play)
  target_sources(test_play PRIVATE ${PROJECT_SOURCE_DIR}/game/app/game_factory.cpp)
  add_dependencies(test_play qim sample_data)
  target_compile_definitions(test_play PRIVATE QIM_SAMPLE_DATA_DIR="${PROJECT_BINARY_DIR}/data")
endif()
