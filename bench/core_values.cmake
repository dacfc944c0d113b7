# The maths of posing (matrix products, point transforms, inverse, quaternion to rotation) beside
# glm, and the random generator beside the standard library's MT19937. glm is header-only; without
# it the benchmark builds with our own side only.
find_path(QIM_GLM_INCLUDE_DIR glm/glm.hpp)
qim_benchmark(core_values SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/core_values.cpp DEPS qim_foundation)
if(QIM_GLM_INCLUDE_DIR)
  target_include_directories(bench_core_values SYSTEM PRIVATE ${QIM_GLM_INCLUDE_DIR})
  target_compile_definitions(bench_core_values PRIVATE QIM_BENCH_GLM=1)
endif()
