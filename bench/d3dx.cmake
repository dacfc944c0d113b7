# The resampler is built in from its source so the benchmark needs none of the rest of the renderer.
qim_benchmark(d3dx SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/d3dx.cpp ${PROJECT_SOURCE_DIR}/engine/render/resample.cpp
              DEPS qim_platform_d3dx qim_platform_d3d9)
# OpenCV's resize is the peer of the resampler, measured only when scripts/install-bench-deps put it here.
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  target_compile_definitions(bench_d3dx PRIVATE QIM_HAVE_OPENCV=1)
  target_include_directories(bench_d3dx SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(bench_d3dx PRIVATE ${OpenCV_LIBS})
endif()
