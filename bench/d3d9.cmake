# The device layer: frame time of blended textured quads on the GL backend, GL state calls that a
# repeated Direct3D state costs (the goal is none), the camera-picture upload and the recording
# backend's state calls. The GL benchmarks need a display (run them under xvfb-run).
qim_benchmark(d3d9 SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/d3d9.cpp DEPS qim_platform_d3d9)
