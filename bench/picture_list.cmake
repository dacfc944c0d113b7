# The player's picture list: listing a folder of 200 JPEG photos of 1280 x 720, and decoding the
# next picture for its 512 x 512 texture through the scaled decoding against a full-size decode.
qim_benchmark(picture_list SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/picture_list.cpp DEPS qim_shell)
