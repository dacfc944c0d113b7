# flmdump: prints a scene file: header, names, channels, tracks, every record with its links.
add_executable(flmdump ${CMAKE_CURRENT_SOURCE_DIR}/flmdump.cpp)
target_link_libraries(flmdump PRIVATE qim_options qim_scene)
if(QIM_TESTS)
  add_test(NAME flmdump.prints_a_compressed_scene
           COMMAND flmdump ${PROJECT_SOURCE_DIR}/fuzz/corpus/flm/all_kinds_zcmp.flm)
  set_tests_properties(flmdump.prints_a_compressed_scene PROPERTIES
                       PASS_REGULAR_EXPRESSION "elements \\(7 read\\).*camera path \"Marine.msh\".*set objects \\(3 read\\)")
endif()
