# The per-frame camera path (frame store, colour and grey conversion, difference, 42 x 32 grid,
# whole-picture rule) at the usual capture sizes, beside the equivalent OpenCV chain (grey
# conversion, absolute difference, threshold, area resize to 42 x 32) when OpenCV is installed
# (scripts/install-bench-deps).
qim_benchmark(motion SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/motion.cpp DEPS qim_capture)
find_package(OpenCV QUIET COMPONENTS core imgproc)
if(OpenCV_FOUND)
  target_include_directories(bench_motion SYSTEM PRIVATE ${OpenCV_INCLUDE_DIRS})
  target_link_libraries(bench_motion PRIVATE ${OpenCV_LIBS})
  target_compile_definitions(bench_motion PRIVATE QIM_BENCH_OPENCV=1)
endif()
