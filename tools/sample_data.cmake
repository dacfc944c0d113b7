# qim-sample-data: makes the game's sample data folder from code and free inputs. The target
# sample_data (built by default) runs it into <build>/data, so the game can be run with
# "--data <build>/data"; it runs again whenever the tool changes.
if(NOT TARGET qim_fixtures)
  return()  # the writers live with the tests (not built in the fuzz preset)
endif()
pkg_check_modules(CAIRO REQUIRED IMPORTED_TARGET cairo cairo-ft)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)

# The names the game opens and the keys it looks up, shared with the data tests.
add_library(qim_sample_data_catalogue STATIC ${CMAKE_CURRENT_SOURCE_DIR}/sample_data/catalogue.cpp)
target_link_libraries(qim_sample_data_catalogue PUBLIC qim_options)

file(GLOB sample_data_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/sample_data/*.cpp)
list(REMOVE_ITEM sample_data_srcs ${CMAKE_CURRENT_SOURCE_DIR}/sample_data/catalogue.cpp)
add_executable(qim-sample-data ${sample_data_srcs})
target_link_libraries(qim-sample-data PRIVATE qim_options qim_sample_data_catalogue qim_fixtures
                      PkgConfig::CAIRO PkgConfig::FLUIDSYNTH PkgConfig::VORBISENC)

set(QIM_SAMPLE_DATA_DIR ${PROJECT_BINARY_DIR}/data CACHE INTERNAL "the generated sample data folder")
add_custom_command(
  OUTPUT ${QIM_SAMPLE_DATA_DIR}/Data/MANIFEST.txt
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${QIM_SAMPLE_DATA_DIR}/Data
  COMMAND $<TARGET_FILE:qim-sample-data> ${QIM_SAMPLE_DATA_DIR}
  DEPENDS qim-sample-data
  COMMENT "Making the sample data folder ${QIM_SAMPLE_DATA_DIR}/Data"
  VERBATIM)
add_custom_target(sample_data ALL DEPENDS ${QIM_SAMPLE_DATA_DIR}/Data/MANIFEST.txt)
