// The handlers of the standard directive table.
#pragma once

#include "kwel/read.h"

extern const directive_entry standard_pseudo_table[];

// Data, space, alignment and inclusion.
void s_data_values(int size);
void s_rva(int size);
void emit_expr(expr_rec* e, unsigned size);
void stringer(int append_zero);
void float_cons(int type);
void s_float_space(int type);
void s_leb128(int is_signed);
void s_fill(int);
void s_space(int multiplier);
void s_org(int);
void org_to(zel_section* section, expr_rec* address, int fill);
void s_p2align(int code);
void s_balign(int code);
void s_align(int code, int bytes);
void align_to(int log2, const unsigned char* fill, int length, unsigned max);
void s_include(int);
void s_incbin(int);

// Symbols, sections and control.
void equals_statement(char* name, int reassign);
void s_set(int mode);
void s_globl(int);
void s_comm(int);
void s_lcomm(int);
asm_symbol* parse_common_directive(int param, asm_symbol* (*extra)(int, asm_symbol*, uint32_t));
void bss_reserve(asm_symbol* s, uint32_t size, int alignment);
// Allocates a local common symbol in bss: with `param`, after an alignment operand;
// without, aligned by its size (8 bytes and more to 8, 4 to 7 to 4, 2 and 3 to 2).
asm_symbol* lcomm_reserve(int param, asm_symbol* s, uint32_t size);
void s_text(int);
void s_data(int);
void s_struct(int);
void s_linefile(int appline);
void s_file(int appfile);
// Registers the name as a dependency and puts a file symbol at the head of the table.
void file_symbol_define(const char* name, int appfile);
void s_end(int);
void s_err(int);
void s_error(int is_error);
void s_fail(int);
void s_abort(int);
void s_print(int);
void s_lsym(int);
void s_weakref(int);
void s_linkonce(int);
void s_reloc(int);
void s_func(int is_end);
void s_ixo_attribute(int);
// Reads `tag , value` for the vendor's object attributes.
void s_vendor_attribute(int vendor);
// Makes the attributes section from what the source set (nothing when none were).
void create_object_attributes_section();
void s_mri(int);
void s_mri_common(int);

// Conditionals and macros.
void s_if(int op);
void s_elseif(int);
void s_else(int);
void s_endif(int);
void s_ifb(int not_blank);
void s_ifc(int negate);
void s_ifdef(int negate);
void s_ifeqs(int negate);
void s_macro(int);
void s_purgem(int);
void s_exitm(int);
void s_stray_end(int endr);
void s_irp(int irpc);
void s_rept(int);
void s_altmacro(int on);
