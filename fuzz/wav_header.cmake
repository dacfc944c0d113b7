qim_fuzz_target(wav_header SOURCE ${CMAKE_CURRENT_SOURCE_DIR}/wav_header.cpp DEPS qim_platform_audio)
