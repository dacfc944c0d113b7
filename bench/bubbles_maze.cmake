# One BubblesMaze frame in play on the recording device at 800 x 600: the scripted camera's frame
# and the camera update, the scroll and the touch test of every visible bubble (a full wall, the
# worst case: each box scanned whole), the bubbles, the score text and the present.
qim_benchmark(bubbles_maze SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/bubbles_maze.cpp DEPS qim_minigames qim_fixtures)
