// DWARF line information: rows from .file/.loc (or from the source positions with
// --gdwarf-2), written as .debug_line with a minimal .debug_info when the source has none.
#pragma once

#include <cstdint>

#include "kwel/read.h"

struct asm_symbol;
struct frag;

extern const directive_entry dwarf2_directive_table[];

// The ordinary .file directive's handler, for the form with a bare string.
void set_plain_file_handler(void (*handler)(int));
void dwarf2_emit_insn(uint32_t size);
void dwarf2_emit_label(asm_symbol* label);
void dwarf2_finish();
uint32_t dwarf2_frag_size(frag* f);
void dwarf2_convert_frag(frag* f);
// The line-advance encoding (exposed for its unit tests); out may be null to measure.
unsigned dwarf2_line_advance(uint8_t* out, int32_t line_delta, uint32_t addr_delta, bool end_sequence);
