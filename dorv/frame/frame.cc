// The frame cache.
#include "dorv/frame/frame.h"

#include "dorv/arch/registry.h"

const frame_id null_frame_id = {0, 0, 0, 0, 0, 0};

// No program state is read yet: there is no chain to throw away.
void reinit_frame_cache() {}
dorvarch* get_frame_arch(frame_info*) { return current_dorvarch; }
CORE_ADDR get_frame_pc(frame_info*) { return 0; }
CORE_ADDR get_frame_base_address(frame_info*) { return 0; }
