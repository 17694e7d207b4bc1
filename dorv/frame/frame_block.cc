// The blocks of frames and their functions.
#include "dorv/frame/frame_block.h"

#include "dorv/frame/frame.h"
#include "dorv/symtab/block.h"

block* get_frame_block(frame_info* frame, CORE_ADDR* addr_in_block) {
  CORE_ADDR pc = get_frame_address_in_block(frame);
  if (addr_in_block != nullptr) *addr_in_block = pc;
  return block_for_pc(pc);
}

symbol* get_frame_function(frame_info* frame) {
  block* bl = get_frame_block(frame, nullptr);
  return bl == nullptr ? nullptr : block_function(bl);
}
