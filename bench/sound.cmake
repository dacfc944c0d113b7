qim_benchmark(sound SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/sound.cpp DEPS qim_foundation qim_fixtures PkgConfig::VORBISENC)
