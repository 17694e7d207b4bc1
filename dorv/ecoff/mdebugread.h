// The ECOFF ("mdebug") symbol reader: partial symtabs from the external symbols and the
// file descriptors, full symtabs built directly from the native local symbols (or
// through the stabs reader for stabs wrapped in ECOFF records), the ECOFF type decoding,
// and the procedure-information symbols that carry each procedure's descriptor.
#pragma once

#include <type_traits>

#include "dorv/shell/defs.h"
#include "zel/ecoff.h"

struct objfile;
struct partial_symtab;
struct zel_section;
struct type;

// The value of a procedure-information symbol: the argument count and a copy of the
// procedure's descriptor (framereg -1 until one is attached).
struct ecoff_procedure_info {
  int num_args;
  PDR pdr;
};
static_assert(std::is_trivially_destructible_v<ecoff_procedure_info>);

// The name of the procedure-information symbols.
inline constexpr const char MDEBUG_EFI_SYMBOL_NAME[] = "__DORV_EFI_INFO__";

// Entries: from an ECOFF file's read hook, and from the ELF reader for an ".mdebug"
// section whose back end supplies the swap record.
void mdebug_build_psymtabs(objfile* objfile, const ecoff_swap_ops* swap, ecoff_symbolic_info* info);
// The minimal symbols an Alpha executable's dynamic tables give (the undefined functions
// as trampolines; everything when the file is stripped), with the section offsets given.
void read_alphacoff_dynamic_symtab(const CORE_ADDR* section_offsets, objfile* objfile);
void elfmdebug_build_psymtabs(objfile* objfile, const ecoff_swap_ops* swap, zel_section* sec);
// The read hook of every partial symtab of this reader.
void mdebug_psymtab_to_symtab(partial_symtab* pst);

// The permanent basic types.
extern type* mdebug_type_void;
extern type* mdebug_type_char;
extern type* mdebug_type_unsigned_char;
extern type* mdebug_type_short;
extern type* mdebug_type_unsigned_short;
extern type* mdebug_type_int_32;
extern type* mdebug_type_unsigned_int_32;
extern type* mdebug_type_int_64;
extern type* mdebug_type_unsigned_int_64;
extern type* mdebug_type_long_32;
extern type* mdebug_type_unsigned_long_32;
extern type* mdebug_type_long_64;
extern type* mdebug_type_unsigned_long_64;
extern type* mdebug_type_long_long_64;
extern type* mdebug_type_unsigned_long_long_64;
extern type* mdebug_type_adr_32;
extern type* mdebug_type_adr_64;
extern type* mdebug_type_float;
extern type* mdebug_type_double;
extern type* mdebug_type_complex;
extern type* mdebug_type_double_complex;
extern type* mdebug_type_string;
extern type* mdebug_type_fixed_dec;
extern type* mdebug_type_float_dec;

void _initialize_mdebugread();
void _initialize_mipsread();
