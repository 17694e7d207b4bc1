// The default methods that a new architecture vector starts with, the two stack-direction
// tests architectures choose from, and the user's byte-order and architecture choices
// (`set endian`, `set architecture`) that completing a request reads.
#pragma once

#include "dorv/arch/dorvarch.h"

void legacy_virtual_frame_pointer(dorvarch* dorvarch, CORE_ADDR pc, int* frame_regnum,
                                  LONGEST* frame_offset);
int legacy_register_sim_regno(dorvarch* dorvarch, int regnum);
int no_op_reg_to_regnum(dorvarch* dorvarch, int reg);
int cannot_register_not(dorvarch* dorvarch, int regnum);
int generic_convert_register_p(dorvarch* dorvarch, int regnum, type* type);
int default_stabs_argument_has_addr(dorvarch* dorvarch, type* type);
int default_remote_register_number(dorvarch* dorvarch, int regno);
CORE_ADDR convert_from_func_ptr_addr_identity(dorvarch* dorvarch, CORE_ADDR addr, target_ops* targ);
CORE_ADDR core_addr_identity(CORE_ADDR addr);
CORE_ADDR generic_skip_trampoline_code(frame_info* frame, CORE_ADDR pc);
CORE_ADDR generic_skip_solib_resolver(dorvarch* dorvarch, CORE_ADDR pc);
int generic_in_solib_return_trampoline(CORE_ADDR pc, const char* name);
int generic_in_function_epilogue_p(dorvarch* dorvarch, CORE_ADDR pc);
void default_elf_make_msymbol_special(zel_symbol* sym, minimal_symbol* msym);
void default_coff_make_msymbol_special(int val, minimal_symbol* msym);
int generic_instruction_nullified(dorvarch* dorvarch, regcache* regcache);
int core_addr_lessthan(CORE_ADDR lhs, CORE_ADDR rhs);
int core_addr_greaterthan(CORE_ADDR lhs, CORE_ADDR rhs);

// 0 big, 1 little, 2 automatic.
extern int target_byte_order_user;
extern const zel_arch_info* target_architecture_user;
extern int default_byte_order;
extern const zel_arch_info* default_zel_arch;
extern const zel_target* default_zel_vec;

int selected_byte_order();
const char* selected_architecture_name();
// Registers `set architecture` over the printable names (and "auto"), at start-up.
void register_architecture_setting(const char** names);
