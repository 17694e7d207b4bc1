# The unwinding benchmark: bench/dorv_unwind runs it over a captured 10,000-frame stack.
ixo_program(unwind_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/unwind_bench.cc LIBS dorv_objects)
ixo_fixture(unwind_deep SOURCE ${PROJECT_SOURCE_DIR}/dorv/frame/tests/fixtures/capture.c
  FLAGS -m32 -static -fno-pie -O1 -gdwarf-2 -fomit-frame-pointer -fno-inline -fno-optimize-sibling-calls)
