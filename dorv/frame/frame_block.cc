// The blocks of frames and their functions.
#include "dorv/frame/frame_block.h"

#include "dorv/frame/frame.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"

block* get_frame_block(frame_info* frame, CORE_ADDR* addr_in_block) {
  CORE_ADDR pc = get_frame_address_in_block(frame);
  if (addr_in_block != nullptr) *addr_in_block = pc;
  return block_for_pc(pc);
}

symbol* get_frame_function(frame_info* frame) {
  block* bl = get_frame_block(frame, nullptr);
  return bl == nullptr ? nullptr : block_function(bl);
}

frame_info* block_innermost_frame(const block* bl) {
  // Without a stack no frame runs any block.
  if (bl == nullptr || deprecated_safe_get_selected_frame() == nullptr) return nullptr;
  for (frame_info* frame = get_current_frame(); frame != nullptr; frame = get_prev_frame(frame)) {
    CORE_ADDR pc = get_frame_address_in_block(frame);
    if (pc >= bl->startaddr && pc < bl->endaddr) return frame;
  }
  return nullptr;
}

enum language get_frame_language() {
  frame_info* frame = deprecated_safe_get_selected_frame();
  if (frame == nullptr) return language_unknown;
  // The address in block, not the pc: a caller's pc may be the first instruction of
  // another function.
  symtab* s = find_pc_symtab(get_frame_address_in_block(frame));
  return s != nullptr ? static_cast<enum language>(s->language) : language_unknown;
}
