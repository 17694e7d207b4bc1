# The PE writing benchmark's program: the tests' copier as a program of its own.
ixo_program(zel_coff_copy SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/coff_copy_main.cc
  ${PROJECT_SOURCE_DIR}/tests/zel_coff/coff_copy.cc ${PROJECT_SOURCE_DIR}/tests/zel_coff/coff_peer.cc
  ${PROJECT_SOURCE_DIR}/tests/zel_coff/coff_builder.cc
  LIBS zel)
target_include_directories(zel_coff_copy PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(zel_coff_copy PRIVATE IXO_FIXTURE_DIR="${IXO_FIXTURE_DIR}")
