# Mesh drawing: one frame of 8 posed, outlined, shadow-casting characters of about 2,000 triangles
# each and a set of 10,000 triangles at 800 x 600 (shadows computed and uploaded, the receiver
# pass, ground quads, outline and skinned passes), on the recording device (CPU time of the
# drawing code) and on the GL device (wall time; run under xvfb-run for llvmpipe); plus the
# shadow computation of one caster and CPU skinning alone.
qim_benchmark(mesh_draw SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mesh_draw.cpp DEPS qim_objects qim_render qim_platform_window)
