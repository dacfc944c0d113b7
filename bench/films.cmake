# The sample films: one panel frame of scene work for each (ticks, two frame steps, the presenter
# and the props on their paths), read from the build's sample data folder.
if(TARGET qim_scene AND TARGET qim_objects)
  qim_benchmark(films SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/films.cpp DEPS qim_scene qim_objects qim_platform_fs)
  target_compile_definitions(bench_films PRIVATE QIM_SAMPLE_DATA_DIR="${PROJECT_BINARY_DIR}/data")
endif()
