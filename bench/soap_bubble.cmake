# SoapBubble: one frame of the game in play (update and draw) at 800 x 600 on the recording device,
# with the sample data folder's pictures, gift mesh and font, and a scripted camera whose player
# sweeps over the bubbles and gifts.
qim_benchmark(soap_bubble SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/soap_bubble.cpp DEPS qim_minigames)
if(TARGET bench_soap_bubble)
  target_compile_definitions(bench_soap_bubble PRIVATE QIM_SAMPLE_DATA_DIR="${PROJECT_BINARY_DIR}/data")
  if(TARGET sample_data)
    add_dependencies(bench_soap_bubble sample_data)
  endif()
endif()
