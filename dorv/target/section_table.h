// One entry of a target's section table: the address range [addr, endaddr) of an
// allocated section of an object file.
#pragma once

#include "dorv/shell/defs.h"

struct zel;
struct zel_section;

struct section_table {
  CORE_ADDR addr;
  CORE_ADDR endaddr;
  zel_section* the_zel_section;
  zel* zel;
};
