// The choice of an instruction printer for an open file.
#include "disassembler/dis_asm.h"

print_insn_func disassembler(zel* file) {
  // The machine number is not consulted here: the printer reads it from the record.
  if (zel_get_arch(file) == zel_arch_i386) return print_insn_i386;
  return nullptr;
}
