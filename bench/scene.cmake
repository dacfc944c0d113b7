# Scenes: reading a 500-element scene (plain and compressed) and ticking it with 200 set objects
# always inside elements. The scene is made by the test fixture writer, so this benchmark is built
# with the tests.
if(TARGET qim_fixtures)
  qim_benchmark(scene SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/scene.cpp DEPS qim_scene qim_fixtures)
endif()
