// Register groups: named sets of registers that the register commands, inferior calls'
// save and restore, and the register display select by; and register sets, the maps
// between a block of register contents and the register cache.
#pragma once

#include "dorv/arch/dorvarch.h"

enum reggroup_type { USER_REGGROUP = 0, INTERNAL_REGGROUP = 1 };

struct reggroup {
  const char* name;
  int type;
};

extern reggroup* const general_reggroup;
extern reggroup* const float_reggroup;
extern reggroup* const system_reggroup;
extern reggroup* const vector_reggroup;
extern reggroup* const all_reggroup;
extern reggroup* const save_reggroup;
extern reggroup* const restore_reggroup;

reggroup* reggroup_new(const char* name, int type);
const char* reggroup_name(reggroup* group);
int reggroup_type(reggroup* group);
void reggroup_add(dorvarch* dorvarch, reggroup* group);
reggroup* reggroup_next(dorvarch* dorvarch, reggroup* last);
int default_register_reggroup_p(dorvarch* dorvarch, int regnum, reggroup* group);

typedef void supply_regset_ftype(const regset* regset, regcache* regcache, int regnum,
                                 const void* regs, size_t len);
typedef void collect_regset_ftype(const regset* regset, const regcache* regcache, int regnum,
                                  void* regs, size_t len);
struct regset {
  const void* descr;
  supply_regset_ftype* supply_regset;
  collect_regset_ftype* collect_regset;
  dorvarch* arch;
};
regset* regset_alloc(dorvarch* arch, supply_regset_ftype* supply_regset,
                     collect_regset_ftype* collect_regset);
