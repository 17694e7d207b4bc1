# The ELF reading benchmark's program.
ixo_program(zel_elf_read_all SOURCES ${CMAKE_CURRENT_SOURCE_DIR}/elf_read_all.cc LIBS zel)
