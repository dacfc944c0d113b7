qim_fuzz_target(dds SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/dds.cpp DEPS qim_platform_d3dx qim_platform_d3d9)
