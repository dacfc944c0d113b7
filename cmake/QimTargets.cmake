# Shared compile settings and the helpers that declare the project's targets.
#
# Every library is one folder; its sources are globbed so that adding a file needs no edit here.
# Each library names the libraries it may use; tests/check_layers.py checks that no source file
# includes a header of a floor above its own (docs/architecture.md, docs/platform.md).

add_library(qim_options INTERFACE)
target_compile_options(qim_options INTERFACE
  -Wall -Wextra -Werror
  # The game was tuned with plain single-precision arithmetic: no contraction, no fast math.
  -ffp-contract=off -fno-fast-math)
target_include_directories(qim_options INTERFACE ${PROJECT_SOURCE_DIR})
# g++ 12 reports false overlaps inside its own std::string code when optimising (-Wrestrict on
# char_traits copies); the warning stays on for other compilers and versions.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  target_compile_options(qim_options INTERFACE -Wno-restrict)
endif()
target_compile_definitions(qim_options INTERFACE $<$<CONFIG:Debug>:QIM_DEBUG=1>)

if(QIM_SANITIZE)
  target_compile_options(qim_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(qim_options INTERFACE -fsanitize=address,undefined)
endif()
# The fuzz preset gives libFuzzer's coverage to every library, not only to the harness, so the
# fuzzers see the parsers they drive.
if(QIM_FUZZ)
  target_compile_options(qim_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(QIM_TSAN)
  target_compile_options(qim_options INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(qim_options INTERFACE -fsanitize=thread)
endif()

# qim_library(<name> [DEPS <targets...>])
# Builds every .cpp below the calling folder (sub-folders included, except those that hold
# CMakeLists.txt of their own) into the static library <name>.
function(qim_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # A sub-folder with a CMakeLists.txt of its own declares its own target: its sources stay out.
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  set(own_dirs "")
  foreach(file ${nested})
    get_filename_component(dir ${file} DIRECTORY)
    list(APPEND own_dirs "${dir}/")
  endforeach()
  set(srcs "")
  foreach(src ${found})
    set(keep TRUE)
    foreach(dir ${own_dirs})
      string(FIND "${src}" "${dir}" at)
      if(at EQUAL 0)
        set(keep FALSE)
        break()
      endif()
    endforeach()
    if(keep)
      list(APPEND srcs ${src})
    endif()
  endforeach()
  if(srcs)
    add_library(${name} STATIC ${srcs})
    target_link_libraries(${name} PUBLIC qim_options ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE qim_options ${ARG_DEPS})
  endif()
endfunction()

# qim_test(<name> DIR <folder> DEPS <targets...>)
# One test executable per test folder; every TEST is registered with CTest on its own.
# The shared test main (tests/support/main) points the home, settings and documents folders into
# the build tree, so no test can reach the real user's files even when it forgets to redirect them.
function(qim_test name)
  cmake_parse_arguments(ARG "" "DIR" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${ARG_DIR}/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${name} ${srcs} ${PROJECT_SOURCE_DIR}/tests/support/main/sanitizer_defaults.cpp)
  target_compile_definitions(${name} PRIVATE QIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PRIVATE qim_options qim_test_support ${ARG_DEPS} GTest::gtest GTest::gmock qim_test_main)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST WORKING_DIRECTORY ${PROJECT_BINARY_DIR})
endfunction()

# qim_fuzz_target(<name> SOURCE <file> DEPS <targets...>)
# With QIM_FUZZ (clang) a libFuzzer binary; otherwise a replay test over fuzz/corpus/<name>/,
# so every input that once found a fault stays a regression test in the ordinary test run.
function(qim_fuzz_target name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  if(QIM_FUZZ)
    add_executable(fuzz_${name} ${ARG_SOURCE})
    target_link_libraries(fuzz_${name} PRIVATE qim_options ${ARG_DEPS})
    target_compile_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  elseif(QIM_TESTS)
    add_executable(replay_${name} ${ARG_SOURCE} ${PROJECT_SOURCE_DIR}/fuzz/replay_main.cpp
                   ${PROJECT_SOURCE_DIR}/tests/support/main/sanitizer_defaults.cpp)
    target_compile_definitions(replay_${name} PRIVATE QIM_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
    target_link_libraries(replay_${name} PRIVATE qim_options ${ARG_DEPS})
    add_test(NAME fuzz_replay.${name}
             COMMAND replay_${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  endif()
endfunction()

# qim_benchmark(<name> SOURCES <files...> DEPS <targets...>)
function(qim_benchmark name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(bench_${name} ${ARG_SOURCES})
  target_link_libraries(bench_${name} PRIVATE qim_options ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
