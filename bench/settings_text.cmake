qim_benchmark(settings_text SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_text.cpp DEPS qim_foundation)
