// The write-back cache of target memory: 64 lines of 32 bytes, used for addresses whose
// memory region carries the cache flag.
#pragma once

#include "dorv/shell/defs.h"

struct dcache_struct;
typedef dcache_struct DCACHE;

DCACHE* dcache_init();
void dcache_free(DCACHE* dcache);
void dcache_invalidate(DCACHE* dcache);
// The length, or 0 as soon as one byte fails (reads) or the write-back fails (writes).
int dcache_xfer_memory(DCACHE* dcache, CORE_ADDR memaddr, unsigned char* myaddr, int len, int should_write);
extern int dcache_enabled_p;
