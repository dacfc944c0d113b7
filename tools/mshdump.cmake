# mshdump: prints what a ".msh" file (and optionally its ".inf") holds and what the engine makes of it.
add_executable(mshdump ${CMAKE_CURRENT_SOURCE_DIR}/mshdump.cpp)
target_link_libraries(mshdump PRIVATE qim_options qim_objects)
if(QIM_TESTS)
  # The tool keeps working on a file that uses every part of the format.
  add_test(NAME tools.mshdump_rich
           COMMAND mshdump ${PROJECT_SOURCE_DIR}/fuzz/corpus/msh/rich.msh ${PROJECT_SOURCE_DIR}/fuzz/corpus/inf/all.inf
                   --name head_m_rich)
  set_tests_properties(tools.mshdump_rich PROPERTIES
    PASS_REGULAR_EXPRESSION "skeleton id 77, 2 bones.*linked parts 2: hat.msh glove.msh.*record \"head_m_rich\".*standard part yes.*properties \\[smi:0,2\\]")
endif()
