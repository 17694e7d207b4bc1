// The SVR4 shared-library back end: the dynamic linker's `r_debug` and `link_map`
// records in the program, the event breakpoint in the dynamic linker, and the relocation
// of a position-independent main program.
#pragma once

#include <string>

#include "dorv/shell/defs.h"
#include "dorv/objfiles/link_map.h"

struct dorvarch;
struct objfile;
struct so_list;
struct target_ops;
struct zel;

extern struct target_so_ops svr4_so_ops;

void set_solib_svr4_fetch_link_map_offsets(dorvarch* arch, link_map_offsets* (*provider)());
link_map_offsets* svr4_fetch_link_map_offsets();
bool svr4_have_link_map_offsets();
CORE_ADDR svr4_fetch_objfile_link_map(objfile* objfile);

// Shared by the list reader and the event-breakpoint code.
struct lm_info {
  unsigned char* lm;
  CORE_ADDR l_addr;
};

namespace svr4 {

struct loader_state {
  CORE_ADDR debug_base;
  char* debug_loader_name;
  CORE_ADDR debug_loader_offset;
  int debug_loader_offset_p;
  CORE_ADDR interp_text_low, interp_text_high, interp_plt_low, interp_plt_high;
  // The damage last reported in each chain, so that it is reported once.
  std::string r_map_damage, r_ldsomap_damage;
};
extern loader_state state;

// Reads the program's memory through the target stack.
memory_reader target_reader();
int pointer_size();
bool little_endian();
// A data pointer at ADDR; false when it cannot be read.
bool read_pointer(CORE_ADDR addr, CORE_ADDR* value);
// The first entry TAG of FILE's dynamic section; with VALUE, its run-time value read from
// the program at the entry's address (moved by DISPLACEMENT) when it can be read.
bool scan_dyntag(uint32_t tag, zel* file, CORE_ADDR displacement, CORE_ADDR* value);
CORE_ADDR locate_base();
CORE_ADDR lm_addr_check(so_list* so, zel* file);
// The amount the main program was moved by at load (0 for a program linked at its address).
CORE_ADDR main_displacement();
// The value of TAG in the program's auxiliary vector.
bool auxv_value(CORE_ADDR tag, CORE_ADDR* value);

void solib_create_inferior_hook();
void relocate_main_executable();
// The main program back at its file's addresses, where its file's contents point, once
// the program that moved it is gone.
void unrelocate_main_executable();
int enable_break();

}  // namespace svr4
