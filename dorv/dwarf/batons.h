// What a DWARF symbol with a computed location carries: the operation record of the
// symbol tables (`symbol_location_ops`, set in the symbol's `ops`) and the baton in its
// `aux_value` that holds the location bytes. The reader of the debugging information
// makes the batons; the location code defines the two operation records.
#pragma once

#include <cstdint>

#include "dorv/defs.h"

struct symbol;
struct frame_info;
struct value;
struct ui_file;
struct objfile;
struct agent_expr;
struct agent_value;

struct symbol_location_ops {
  // The variable's value in the frame (null: no frame).
  value* (*read_variable)(symbol* symbol, frame_info* frame);
  // 1 when reading the value needs a frame.
  int (*read_needs_frame)(symbol* symbol);
  // Writes one phrase describing the location (no full stop); returns 1.
  int (*describe_location)(symbol* symbol, ui_file* stream);
  // Generates agent-expression code that finds the variable.
  void (*tracepoint_var_ref)(symbol* symbol, agent_expr* ax, agent_value* value);
};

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
