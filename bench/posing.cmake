# Posing: a frame of 16 characters of 30 bones (walking, cross-fading, one with a layered upper
# body) posed through draw list 1 on the main thread alone, then with the posing worker taking the
# second half of each batch. The characters' animations come from the test fixture writer, so this
# benchmark is built with the tests.
if(TARGET qim_fixtures)
  qim_benchmark(posing SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/posing.cpp DEPS qim_objects qim_fixtures)
endif()
