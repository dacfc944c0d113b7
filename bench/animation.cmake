# Animation: loading a 30-bone, 300-frame ".anm" through the animation cache cold and warm, making
# its keys pose-ready, and decoding one pose of 30 bones, beside glm's quaternion slerp over the
# same keys. The file is made by the test fixture writer, so this is built with the tests.
if(TARGET qim_fixtures)
  qim_benchmark(animation SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/animation.cpp DEPS qim_objects qim_fixtures)
  find_path(QIM_GLM_INCLUDE_DIR glm/gtc/quaternion.hpp)
  if(QIM_GLM_INCLUDE_DIR)
    target_include_directories(bench_animation SYSTEM PRIVATE ${QIM_GLM_INCLUDE_DIR})
    target_compile_definitions(bench_animation PRIVATE QIM_BENCH_GLM=1)
  endif()
endif()
