// The i386 target: its directives, operand hooks, instruction assembly, relaxation,
// fix-up application and relocation choice.
#pragma once

#include <cstdint>
#include <cstdio>
#include <getopt.h>
#include <vector>

#include "kwel/read.h"

struct expr_rec;
struct fixup;
struct frag;
struct zel_reloc_entry;
struct zel_section;

extern const directive_entry md_pseudo_table[];

const char* target_format();
unsigned long target_mach();
void target_start();
bool tc_parse_name(char* name, expr_rec* e, expr_parse_mode mode, char* end_char);
bool tc_operand(expr_rec* e);
void md_assemble(char* line);
void md_apply_fix(fixup* fix, int32_t* value, zel_section* section);
zel_reloc_entry* tc_gen_reloc(zel_section* section, fixup* fix);
uint32_t md_pcrel_from(const fixup* fix);
void tc_validate_fix(fixup* fix);
void i386_set_quiet(bool quiet);
bool tc_fix_adjustable(const fixup* fix);
void tc_cons_fix_new(frag* f, int32_t where, unsigned size, expr_rec* e);
void tc_data_expression(expr_rec* e, unsigned size);
uint32_t md_relax_frag(zel_section* section, frag* f, uint32_t address, int32_t stretch);
// The size a jump frag has in its current state.
uint32_t md_frag_size(const frag* f);
void md_convert_frag(zel_section* section, frag* f);
void md_fill_nops(frag* f, uint32_t count);
bool tc_code_alignment_enabled();
// Whether code is being assembled for 16-bit mode.
bool tc_code16();
// The target's options, merged into the driver's tables: short option letters, long
// options (codes from kTargetOptionBase), and whether an option code was the target's.
constexpr int kTargetOptionBase = 512;
extern const char md_shortopts[];
extern const option md_long_options[];
bool md_parse_option(int code, const char* arg);
void md_show_usage(FILE* stream);
