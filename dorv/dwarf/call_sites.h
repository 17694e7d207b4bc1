// Call sites of a function's code, as optimising compilers describe them: at each call,
// the values its arguments had in the caller's terms (a register of the caller plus an
// offset, a constant, an address). They give the value a parameter had on entry to the
// called function (DW_OP_entry_value) when the callee has not kept it.
#pragma once

#include <cstdint>

#include "dorv/shell/defs.h"

struct block;
struct dwarf2_cu;
struct dwarf2_die;
struct frame_info;

struct call_site_parameter {
  // The DWARF register the argument is passed in.
  int dwarf_reg;
  // The expression of its value at the call, evaluated in the caller's frame.
  const unsigned char* value;
  unsigned short size;
};

struct call_site {
  // The return address of the call, from the start of the calling function's block.
  CORE_ADDR pc_offset;
  // The DIE (in .debug_info) of the function called, traced back to its first
  // declaration or abstract instance; 0 for an indirect call.
  uint32_t target;
  int nparams;
  call_site_parameter* params;
};

// Hung on a function's block by the DWARF reader.
struct function_call_sites {
  // The function's own DIE, traced back as a call site's target is.
  uint32_t origin;
  int nsites;
  call_site* sites;
};

// Reads the call sites of the function DIE (inside its lexical blocks and inlined
// subroutines too) onto its block, allocated on the objfile's obstack.
void dwarf2_read_call_sites(dwarf2_die* die, block* function_block, CORE_ADDR baseaddr, dwarf2_cu* cu);

// The call site in CALLER (a frame of a function read with DWARF) at which CALLEE's
// function was called, and the parameter for DWARF_REG there; null when the caller's pc
// is at no call site of that function, or the site does not say.
const call_site_parameter* find_call_site_parameter(frame_info* callee, frame_info* caller, int dwarf_reg);
