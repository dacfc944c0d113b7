# Mesh loading: a 1 MB ".msh" with its ".inf" read cold (a new record: parse, shared lists,
# assembly, extra information) and fetched warm (the shared record found by name); parsing
# alone; the shared-list lookup with its content check; and, when assimp is installed, the same
# mesh read from an OBJ file by assimp.
# The files are made by the test fixture writers, so this benchmark is built with the tests.
if(TARGET qim_fixtures)
  qim_benchmark(mesh SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mesh.cpp DEPS qim_objects qim_fixtures)
  # The peer: the same mesh as an OBJ file read by assimp (scripts/install-bench-deps).
  find_package(assimp QUIET)
  if(assimp_FOUND)
    target_link_libraries(bench_mesh PRIVATE assimp::assimp)
    target_compile_definitions(bench_mesh PRIVATE QIM_BENCH_ASSIMP=1)
  endif()
endif()
