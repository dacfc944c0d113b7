# One RunningMan race frame at 800 x 600 on the recording device with the sample data folder's
# runner, track, flag and animations: the camera update with the arm tracker, the pace, the race
# view (backdrop, 60 tiles, the flag, the posed runner), the camera inset and present.
qim_benchmark(running_man SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/running_man.cpp DEPS qim_minigames qim_fixtures)
# The sample data folder is made by the tools' sample_data target (declared after the benchmarks).
add_dependencies(bench_running_man sample_data)
target_compile_definitions(bench_running_man PRIVATE QIM_SAMPLE_DATA_DIR="${PROJECT_BINARY_DIR}/data")
