# The picture filters' per-pixel routines at two camera sizes, beside the equivalent OpenCV calls
# when OpenCV is installed (scripts/install-bench-deps).
qim_benchmark(filters SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/filters.cpp DEPS qim_minigames)
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  target_include_directories(bench_filters SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(bench_filters PRIVATE ${OpenCV_LIBS})
  target_compile_definitions(bench_filters PRIVATE QIM_BENCH_OPENCV=1)
endif()
