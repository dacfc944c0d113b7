# The sample data folder's test: every file the game opens is in <build>/data/Data and loads
# through the engine's own reader, and the text table holds every key the game looks up.
if(TARGET test_sample_data OR NOT QIM_TESTS)
  return()
endif()
qim_test(test_sample_data DIR ${CMAKE_CURRENT_SOURCE_DIR}/tools
         DEPS qim_scene qim_objects qim_capture qim_render qim_platform_window qim_foundation qim_platform_audio qim_platform_d3dx qim_platform_fs
              qim_sample_data_catalogue)
if(TARGET test_sample_data)
  # The folder is made by the tools' sample_data target before the test program is linked.
  add_dependencies(test_sample_data sample_data)
  target_compile_definitions(test_sample_data PRIVATE QIM_SAMPLE_DATA_DIR="${PROJECT_BINARY_DIR}/data")
endif()
