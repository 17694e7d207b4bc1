// What a DWARF symbol with a computed location carries: the symbol tables' operation
// record (`symbol_location_ops`, in the symbol's `ops`) and the baton in its
// `aux_value` that holds the location bytes. The reader of the debugging information
// makes the batons; the location code defines the two operation records.
#pragma once

#include <cstdint>

#include "dorv/shell/defs.h"
#include "dorv/symtab/symtab.h"

struct objfile;


// A single location expression: its bytes stay in .debug_info.
struct locexpr_baton {
  const unsigned char* data;
  unsigned short size;
  objfile* objfile;
};

// A location list: from its first entry to the end of .debug_loc; begin and end
// addresses of its entries are offsets from `base_address` (the unit's, unrelocated).
struct loclist_baton {
  CORE_ADDR base_address;
  const unsigned char* data;
  uint32_t size;
  objfile* objfile;
};

extern const symbol_location_ops dwarf2_locexpr_funcs;
extern const symbol_location_ops dwarf2_loclist_funcs;

// How the listings of where symbols live (`info address`, `info scope`, `maint print
// symbols`) class SYM. A location that is one DW_OP_implicit_value spanning the symbol's
// type (the form a compile-time constant of a function is given, so that frame lines and
// `info locals` show it) is a constant: LOC_CONST with *VALUE for an integer, character,
// boolean or enumeration type no longer than a host long, else LOC_CONST_BYTES with *BYTES (as
// many as the type's length). Any other symbol keeps its own class.
address_class symbol_constant_class(const symbol* sym, LONGEST* value, const unsigned char** bytes);
