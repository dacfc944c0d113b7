# Baballe on the recording device at 800 x 600 with the sample data folder (<build>/data, made by
# the sample_data target): one frame (update + draw) in play, with the scripted camera's hand
# moving under the ball, and one panel-state frame (the game's film with the panel ball, the key
# panel); CPU time per frame.
qim_benchmark(baballe SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/baballe.cpp DEPS qim_minigames qim_shell)
target_compile_definitions(bench_baballe PRIVATE QIM_SAMPLE_DATA_DIR="${PROJECT_BINARY_DIR}/data")
if(QIM_TESTS)
  add_dependencies(bench_baballe sample_data)  # the sample data tool is built with the tests
endif()
