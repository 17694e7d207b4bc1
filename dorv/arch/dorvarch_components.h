// The one hundred components of an architecture vector, in their order, as one list from
// which dorvarch.h declares the fields, readers, setters and predicates, and dorvarch.cc
// generates the defaults, the acceptance check and the dump. Nothing else lists them.
//
// DORVARCH_VALUE (type, name, default, dump, verify, check)
//   default  an expression of the vector `a` being made (its header is already set);
//   dump     INT (signed decimal), ADDR (hexadecimal), FMT (float-format pair), STR;
//   verify   what acceptance does: NONE, REQUIRED (invalid when still `check` fails),
//            FIX (statement) when the value is still the sentinel;
//   check    the sentinel test on read (a condition on `dorvarch`), or NOCHECK.
// DORVARCH_METHOD (return, name, VEC|NOVEC, kind, default, (parameters), (arguments))
//   VEC      the method receives the vector first;
//   kind     OPTIONAL (starts unset and has a predicate), REQUIRED (must be set at
//            acceptance), PLAIN (has a default, or is called only where a test allows it).
#pragma once

// Applies V to each data component and M to each method, so one list can generate declarations,
// definitions or statements depending on the macros passed. Parameter and argument lists are
// parenthesised to pass as single macro arguments despite their commas. Defaults are stored by
// dorvarch_alloc, may be replaced by setters, and are settled by verify_dorvarch. Sentinels differ
// by entry: num_regs at -1 is rejected, addr_bit at 0 takes the pointer width, while sp_regnum at
// -1 reaches the caller. List order fixes the field layout and the order of verification.
#define DORVARCH_COMPONENTS(V, M)                                                                  \
  V(int, bits_big_endian, a->byte_order == ZEL_ENDIAN_BIG, INT, NONE, NOCHECK)                   \
  V(int, short_bit, 16, INT, NONE, NOCHECK)                                      \
  V(int, int_bit, 32, INT, NONE, NOCHECK)                                        \
  V(int, long_bit, 32, INT, NONE, NOCHECK)                                       \
  V(int, long_long_bit, 64, INT, NONE, NOCHECK)                                      \
  V(int, float_bit, 32, INT, NONE, NOCHECK)                                      \
  V(const floatformat**, float_format, nullptr, FMT,                                              \
    FIX(if (a->float_format == nullptr) a->float_format = floatformats_ieee_single), NOCHECK)     \
  V(int, double_bit, 64, INT, NONE, NOCHECK)                                     \
  V(const floatformat**, double_format, nullptr, FMT,                                             \
    FIX(if (a->double_format == nullptr) a->double_format = floatformats_ieee_double), NOCHECK)   \
  V(int, long_double_bit, 64, INT, NONE, NOCHECK)                                \
  V(const floatformat**, long_double_format, nullptr, FMT,                                        \
    FIX(if (a->long_double_format == nullptr) a->long_double_format = floatformats_ieee_double),  \
    NOCHECK)                                                                                      \
  V(int, ptr_bit, 32, INT, NONE, NOCHECK)                                                 \
  V(int, addr_bit, 0, INT, FIX(if (a->addr_bit == 0) a->addr_bit = dorvarch_ptr_bit(a)),         \
    CHECK(dorvarch->addr_bit != 0))                                                               \
  V(int, char_signed, -1, INT, FIX(if (a->char_signed == -1) a->char_signed = 1),                 \
    CHECK(dorvarch->char_signed != -1))                                                           \
  M(CORE_ADDR, read_pc, NOVEC, OPTIONAL, nullptr, (regcache * regcache), (regcache))               \
  M(void, write_pc, NOVEC, OPTIONAL, nullptr, (regcache * regcache, CORE_ADDR val),                \
    (regcache, val))                                                                              \
  M(void, virtual_frame_pointer, VEC, PLAIN, legacy_virtual_frame_pointer,                        \
    (CORE_ADDR pc, int* frame_regnum, LONGEST* frame_offset), (pc, frame_regnum, frame_offset))   \
  M(void, pseudo_register_read, VEC, OPTIONAL, nullptr,                                           \
    (regcache * regcache, int cookednum, unsigned char* buf), (regcache, cookednum, buf))         \
  M(void, pseudo_register_write, VEC, OPTIONAL, nullptr,                                          \
    (regcache * regcache, int cookednum, const unsigned char* buf), (regcache, cookednum, buf))   \
  V(int, num_regs, -1, INT, REQUIRED, CHECK(dorvarch->num_regs != -1))                            \
  V(int, num_pseudo_regs, 0, INT, NONE, NOCHECK)                                                  \
  V(int, sp_regnum, -1, INT, NONE, NOCHECK)                                                       \
  V(int, pc_regnum, -1, INT, NONE, NOCHECK)                                                       \
  V(int, ps_regnum, -1, INT, NONE, NOCHECK)                                                       \
  V(int, fp0_regnum, -1, INT, NONE, NOCHECK)                                                      \
  M(int, stab_reg_to_regnum, VEC, PLAIN, no_op_reg_to_regnum, (int stab_regnr), (stab_regnr))      \
  M(int, ecoff_reg_to_regnum, VEC, PLAIN, no_op_reg_to_regnum, (int ecoff_regnr), (ecoff_regnr))   \
  M(int, dwarf_reg_to_regnum, VEC, PLAIN, no_op_reg_to_regnum, (int dwarf_regnr), (dwarf_regnr))   \
  M(int, sdb_reg_to_regnum, VEC, PLAIN, no_op_reg_to_regnum, (int sdb_regnr), (sdb_regnr))         \
  M(int, dwarf2_reg_to_regnum, VEC, PLAIN, no_op_reg_to_regnum, (int dwarf2_regnr),               \
    (dwarf2_regnr))                                                                               \
  M(const char*, register_name, VEC, REQUIRED, nullptr, (int regnr), (regnr))                      \
  M(type*, register_type, VEC, OPTIONAL, nullptr, (int reg_nr), (reg_nr))                          \
  M(frame_id, unwind_dummy_id, VEC, OPTIONAL, nullptr, (frame_info * info), (info))                \
  V(int, deprecated_fp_regnum, -1, INT, NONE, NOCHECK)                                            \
  M(CORE_ADDR, push_dummy_call, VEC, OPTIONAL, nullptr,                                           \
    (value * function, regcache * regcache, CORE_ADDR bp_addr, int nargs, value** args,          \
     CORE_ADDR sp, int struct_return, CORE_ADDR struct_addr),                                     \
    (function, regcache, bp_addr, nargs, args, sp, struct_return, struct_addr))                   \
  V(int, call_dummy_location, AT_ENTRY_POINT, INT, NONE, NOCHECK)                                 \
  M(CORE_ADDR, push_dummy_code, VEC, OPTIONAL, nullptr,                                           \
    (CORE_ADDR sp, CORE_ADDR funaddr, value** args, int nargs, type* value_type,                 \
     CORE_ADDR* real_pc, CORE_ADDR* bp_addr, regcache* regcache),                                 \
    (sp, funaddr, args, nargs, value_type, real_pc, bp_addr, regcache))                           \
  M(void, print_registers_info, VEC, PLAIN, default_print_registers_info,                         \
    (ui_file * file, frame_info * frame, int regnum, int all), (file, frame, regnum, all))        \
  M(void, print_float_info, VEC, OPTIONAL, nullptr,                                               \
    (ui_file * file, frame_info * frame, const char* args), (file, frame, args))                  \
  M(void, print_vector_info, VEC, OPTIONAL, nullptr,                                              \
    (ui_file * file, frame_info * frame, const char* args), (file, frame, args))                  \
  M(int, register_sim_regno, VEC, PLAIN, legacy_register_sim_regno, (int reg_nr), (reg_nr))        \
  M(int, cannot_fetch_register, VEC, PLAIN, cannot_register_not, (int regnum), (regnum))           \
  M(int, cannot_store_register, VEC, PLAIN, cannot_register_not, (int regnum), (regnum))           \
  M(int, get_longjmp_target, NOVEC, OPTIONAL, nullptr, (frame_info * frame, CORE_ADDR * pc),       \
    (frame, pc))                                                                                  \
  V(int, believe_pcc_promotion, 0, INT, NONE, NOCHECK)                                            \
  M(int, convert_register_p, VEC, PLAIN, generic_convert_register_p, (int regnum, type* type),     \
    (regnum, type))                                                                               \
  M(void, register_to_value, NOVEC, PLAIN, nullptr,                                               \
    (frame_info * frame, int regnum, type* type, unsigned char* buf), (frame, regnum, type, buf)) \
  M(void, value_to_register, NOVEC, PLAIN, nullptr,                                               \
    (frame_info * frame, int regnum, type* type, const unsigned char* buf),                       \
    (frame, regnum, type, buf))                                                                   \
  M(value*, value_from_register, NOVEC, PLAIN, default_value_from_register,                       \
    (type * type, int regnum, frame_info* frame), (type, regnum, frame))                          \
  M(CORE_ADDR, pointer_to_address, NOVEC, PLAIN, unsigned_pointer_to_address,                     \
    (type * type, const unsigned char* buf), (type, buf))                                         \
  M(void, address_to_pointer, NOVEC, PLAIN, unsigned_address_to_pointer,                          \
    (type * type, unsigned char* buf, CORE_ADDR addr), (type, buf, addr))                         \
  M(CORE_ADDR, integer_to_address, VEC, OPTIONAL, nullptr, (type * type, const unsigned char* buf),\
    (type, buf))                                                                                  \
  M(return_value_convention, return_value, VEC, OPTIONAL, nullptr,                                \
    (type * valtype, regcache* regcache, unsigned char* readbuf, const unsigned char* writebuf),  \
    (valtype, regcache, readbuf, writebuf))                                                       \
  M(CORE_ADDR, skip_prologue, VEC, REQUIRED, nullptr, (CORE_ADDR ip), (ip))                        \
  M(int, inner_than, NOVEC, REQUIRED, nullptr, (CORE_ADDR lhs, CORE_ADDR rhs), (lhs, rhs))         \
  M(const unsigned char*, breakpoint_from_pc, VEC, REQUIRED, nullptr,                             \
    (CORE_ADDR * pcptr, int* lenptr), (pcptr, lenptr))                                            \
  M(CORE_ADDR, adjust_breakpoint_address, VEC, OPTIONAL, nullptr, (CORE_ADDR bpaddr), (bpaddr))    \
  M(int, memory_insert_breakpoint, VEC, PLAIN, default_memory_insert_breakpoint,                  \
    (bp_target_info * bp_tgt), (bp_tgt))                                                          \
  M(int, memory_remove_breakpoint, VEC, PLAIN, default_memory_remove_breakpoint,                  \
    (bp_target_info * bp_tgt), (bp_tgt))                                                          \
  V(CORE_ADDR, decr_pc_after_break, 0, ADDR, NONE, NOCHECK)                                       \
  V(CORE_ADDR, deprecated_function_start_offset, 0, ADDR, NONE, NOCHECK)                          \
  M(int, remote_register_number, VEC, PLAIN, default_remote_register_number, (int regno),         \
    (regno))                                                                                      \
  M(CORE_ADDR, fetch_tls_load_module_address, NOVEC, OPTIONAL, nullptr, (objfile * objfile),       \
    (objfile))                                                                                    \
  V(CORE_ADDR, frame_args_skip, 0, ADDR, NONE, NOCHECK)                                           \
  M(CORE_ADDR, unwind_pc, VEC, OPTIONAL, nullptr, (frame_info * next_frame), (next_frame))         \
  M(CORE_ADDR, unwind_sp, VEC, OPTIONAL, nullptr, (frame_info * next_frame), (next_frame))         \
  M(int, frame_num_args, NOVEC, OPTIONAL, nullptr, (frame_info * frame), (frame))                  \
  M(CORE_ADDR, frame_align, VEC, OPTIONAL, nullptr, (CORE_ADDR address), (address))                \
  M(int, stabs_argument_has_addr, VEC, PLAIN, default_stabs_argument_has_addr, (type * type),      \
    (type))                                                                                       \
  V(int, frame_red_zone_size, 0, INT, NONE, NOCHECK)                                              \
  M(CORE_ADDR, convert_from_func_ptr_addr, VEC, PLAIN, convert_from_func_ptr_addr_identity,       \
    (CORE_ADDR addr, target_ops * targ), (addr, targ))                                            \
  M(CORE_ADDR, addr_bits_remove, NOVEC, PLAIN, core_addr_identity, (CORE_ADDR addr), (addr))       \
  M(CORE_ADDR, smash_text_address, NOVEC, PLAIN, core_addr_identity, (CORE_ADDR addr), (addr))     \
  M(int, software_single_step, NOVEC, OPTIONAL, nullptr, (frame_info * frame), (frame))            \
  M(int, single_step_through_delay, VEC, OPTIONAL, nullptr, (frame_info * frame), (frame))         \
  M(int, print_insn, NOVEC, REQUIRED, nullptr, (zel_vma vma, disassemble_info * info),             \
    (vma, info))                                                                                  \
  M(CORE_ADDR, skip_trampoline_code, NOVEC, PLAIN, generic_skip_trampoline_code,                  \
    (frame_info * frame, CORE_ADDR pc), (frame, pc))                                              \
  M(CORE_ADDR, skip_solib_resolver, VEC, PLAIN, generic_skip_solib_resolver, (CORE_ADDR pc), (pc)) \
  M(int, in_solib_return_trampoline, NOVEC, PLAIN, generic_in_solib_return_trampoline,            \
    (CORE_ADDR pc, const char* name), (pc, name))                                                 \
  M(int, in_function_epilogue_p, VEC, PLAIN, generic_in_function_epilogue_p, (CORE_ADDR addr),     \
    (addr))                                                                                       \
  M(char*, construct_inferior_arguments, VEC, PLAIN, construct_inferior_arguments,                \
    (int argc, char** argv), (argc, argv))                                                        \
  M(void, elf_make_msymbol_special, NOVEC, PLAIN, default_elf_make_msymbol_special,               \
    (zel_symbol * sym, minimal_symbol* msym), (sym, msym))                                        \
  M(void, coff_make_msymbol_special, NOVEC, PLAIN, default_coff_make_msymbol_special,             \
    (int val, minimal_symbol* msym), (val, msym))                                                 \
  V(const char*, name_of_malloc, "malloc", STR, NONE, NOCHECK)                                    \
  V(int, cannot_step_breakpoint, 0, INT, NONE, NOCHECK)                                           \
  V(int, have_nonsteppable_watchpoint, 0, INT, NONE, NOCHECK)                                     \
  M(int, address_class_type_flags, NOVEC, OPTIONAL, nullptr, (int byte_size, int dwarf2_addr_class),\
    (byte_size, dwarf2_addr_class))                                                               \
  M(const char*, address_class_type_flags_to_name, VEC, OPTIONAL, nullptr, (int type_flags),       \
    (type_flags))                                                                                 \
  M(int, address_class_name_to_type_flags, VEC, OPTIONAL, nullptr,                                \
    (const char* name, int* type_flags_ptr), (name, type_flags_ptr))                              \
  M(int, register_reggroup_p, VEC, PLAIN, default_register_reggroup_p,                            \
    (int regnum, reggroup* reggroup), (regnum, reggroup))                                         \
  M(CORE_ADDR, fetch_pointer_argument, NOVEC, OPTIONAL, nullptr,                                  \
    (frame_info * frame, int argi, type* type), (frame, argi, type))                              \
  M(const regset*, regset_from_core_section, VEC, OPTIONAL, nullptr,                              \
    (const char* sect_name, size_t sect_size), (sect_name, sect_size))                            \
  M(LONGEST, core_xfer_shared_libraries, VEC, OPTIONAL, nullptr,                                  \
    (unsigned char* readbuf, const unsigned char* writebuf, ULONGEST offset, LONGEST len),        \
    (readbuf, writebuf, offset, len))                                                             \
  V(int, vtable_function_descriptors, 0, INT, NONE, NOCHECK)                                      \
  V(int, vbit_in_delta, 0, INT, NONE, NOCHECK)                                                    \
  M(void, skip_permanent_breakpoint, NOVEC, OPTIONAL, nullptr, (regcache * regcache), (regcache))  \
  M(void, overlay_update, NOVEC, OPTIONAL, nullptr, (obj_section * osect), (osect))                \
  M(const target_desc*, core_read_description, VEC, OPTIONAL, nullptr,                            \
    (target_ops * target, zel* file), (target, file))                                             \
  M(char*, static_transform_name, NOVEC, OPTIONAL, nullptr, (char* name), (name))                  \
  V(int, sofun_address_maybe_missing, 0, INT, NONE, NOCHECK)
