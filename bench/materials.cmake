# Materials over the render-state caches: Apply of alternating material pairs on the recording
# device beside the same Applies with the caches emptied before each one (every state sent, as
# without caches), with the device state calls per Apply as a counter.
qim_benchmark(materials SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/materials.cpp DEPS qim_render)
