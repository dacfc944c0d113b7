# The settings store at sizes far beyond a healthy file (a damaged or hostile one): opening a file
# of N values, looking values up, and one write.
qim_benchmark(settings_store SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/settings_store.cpp DEPS qim_platform_registry)
