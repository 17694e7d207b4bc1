# The link benchmarks' program (bench/coff_link, bench/aout_link): objects linked through
# the library as the linker links them.
ixo_program(zel_link_bench SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/link_bench_main.cc LIBS zel)
target_include_directories(zel_link_bench PRIVATE ${PROJECT_SOURCE_DIR})
