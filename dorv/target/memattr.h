// Memory regions: ranges of the program's address space with an access mode, a width and a
// cache flag, from the target's memory map or from the user's "mem" commands.
#pragma once

#include "dorv/shell/defs.h"

enum mem_access_mode { MEM_NONE = 0, MEM_RW = 1, MEM_RO = 2, MEM_WO = 3, MEM_FLASH = 4 };
enum mem_access_width { MEM_WIDTH_UNSPECIFIED = 0, MEM_WIDTH_8 = 1, MEM_WIDTH_16 = 2, MEM_WIDTH_32 = 3, MEM_WIDTH_64 = 4 };

struct mem_attrib {
  mem_access_mode mode;
  mem_access_width width;
  int hwbreak;
  int cache;
  int verify;
  int blocksize;  // flash erase block size; -1 when none
};

struct mem_region {
  CORE_ADDR lo;
  CORE_ADDR hi;  // one past the end; 0 is the top of memory
  int number;
  int enabled_p;
  mem_attrib attrib;
};

extern int inaccessible_by_default;

mem_region* lookup_mem_region(CORE_ADDR addr);
void invalidate_target_mem_regions();
void mem_region_init(mem_region* region);
int mem_region_cmp(const mem_region* a, const mem_region* b);
