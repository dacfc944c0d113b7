# Mesh loading: a 1 MB ".msh" with its ".inf" read cold (a new record: parse, shared lists,
# assembly, extra information) and fetched warm (the shared record found by name); parsing
# alone; and the shared-list lookup with its content check.
# The files are made by the test fixture writers, so this benchmark is built with the tests.
if(TARGET qim_fixtures)
  qim_benchmark(mesh SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/mesh.cpp DEPS qim_objects qim_fixtures)
endif()
