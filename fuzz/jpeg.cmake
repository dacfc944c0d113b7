qim_fuzz_target(jpeg SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/jpeg.cpp DEPS qim_platform_d3dx qim_platform_d3d9)
