# File access: unpacking blocks (beside libdeflate called directly), pak lookups over a
# 10,000-entry archive beside a hash map, and opening 5,000 files by exact and by mixed-case names.
# The archive is made by the test fixture writer, so this benchmark is built with the tests.
if(TARGET qim_fixtures)
  qim_benchmark(files SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/files.cpp DEPS qim_foundation qim_fixtures)
  find_path(QIM_LIBDEFLATE_INCLUDE_DIR libdeflate.h)
  find_library(QIM_LIBDEFLATE_LIBRARY deflate)
  if(QIM_LIBDEFLATE_INCLUDE_DIR AND QIM_LIBDEFLATE_LIBRARY)
    target_include_directories(bench_files SYSTEM PRIVATE ${QIM_LIBDEFLATE_INCLUDE_DIR})
    target_link_libraries(bench_files PRIVATE ${QIM_LIBDEFLATE_LIBRARY})
    target_compile_definitions(bench_files PRIVATE QIM_BENCH_LIBDEFLATE=1)
  endif()
endif()
