// The frame cache.
#include "dorv/frame/frame.h"

#include "dorv/arch/registry.h"
#include "dorv/errors.h"

// No program state is read yet: there is no chain to throw away.
void reinit_frame_cache() {}
dorvarch* get_frame_arch(frame_info*) { return current_dorvarch; }
CORE_ADDR get_frame_pc(frame_info*) { return 0; }
CORE_ADDR get_frame_base_address(frame_info*) { return 0; }
void frame_cache_init() {}
void get_frame_register(frame_info*, int, unsigned char*) { error(_("No registers.")); }
ULONGEST get_frame_register_unsigned(frame_info*, int) { error(_("No registers.")); }
