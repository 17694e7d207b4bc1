// Blocks: the walks up the block tree, the innermost block of a pc, and the function
// around a pc with its one-entry cache.
#include "dorv/symtab/block.h"

#include <cstring>

#include "dorv/objfiles/symfile.h"
#include "dorv/target/target.h"
#include "dorv/symtab/addrmap.h"
#include "dorv/symtab/overlay.h"
#include "dorv/symtab/pc_lookup.h"

namespace {

// The function last found by find_pc_partial_function.
struct {
  // The range is half open, in mapped addresses. The cleared state has low equal to high, so it
  // matches no pc.
  CORE_ADDR low;
  CORE_ADDR high;
  // Points at the symbol's own text, so the cache must be cleared before that symbol is freed.
  const char* name;
  zel_section* section;
} cache_pc_function;

// Makes the record on first use, so the scope and the using directives can be set in either order
// without losing each other.
block_namespace_info* namespace_info(block* b, obstack* obstack) {
  if (b->language_specific.cplus_specific.the_namespace == nullptr) {
    auto* info = static_cast<block_namespace_info*>(obstack_alloc(obstack, sizeof(block_namespace_info)));
    info->scope = nullptr;
    info->using_decl = nullptr;
    b->language_specific.cplus_specific.the_namespace = info;
  }
  return b->language_specific.cplus_specific.the_namespace;
}

}  // namespace

void clear_pc_function_cache() { cache_pc_function = {}; }

int contained_in(const block* a, const block* b) {
  if (a == nullptr || b == nullptr) return 0;
  // Compares address ranges, not superblock links; a block counts as contained in itself.
  return a->startaddr >= b->startaddr && a->endaddr <= b->endaddr;
}

symbol* block_function(const block* bl) {
  while (bl != nullptr && bl->function == nullptr) bl = bl->superblock;
  return bl != nullptr ? bl->function : nullptr;
}

const block* block_static_block(const block* b) {
  // The global block has no superblock and so has no static block. From any other block the walk
  // stops one step below the top: local, function, static, global gives static.
  if (b == nullptr || b->superblock == nullptr) return nullptr;
  while (b->superblock->superblock != nullptr) b = b->superblock;
  return b;
}

const block* block_global_block(const block* b) {
  if (b == nullptr) return nullptr;
  while (b->superblock != nullptr) b = b->superblock;
  return b;
}

const char* block_scope(const block* b) {
  for (; b != nullptr; b = b->superblock) {
    block_namespace_info* info = b->language_specific.cplus_specific.the_namespace;
    // A record may exist with just its using directives set, so the walk goes on outward past a
    // null scope.
    if (info != nullptr && info->scope != nullptr) return info->scope;
  }
  return "";
}

void block_set_scope(block* b, const char* scope, obstack* obstack) { namespace_info(b, obstack)->scope = scope; }

using_direct* block_using(const block* b) {
  const block* static_block = block_static_block(b);
  if (static_block == nullptr || static_block->language_specific.cplus_specific.the_namespace == nullptr)
    return nullptr;
  return static_block->language_specific.cplus_specific.the_namespace->using_decl;
}

void block_set_using(block* b, using_direct* using_decl, obstack* obstack) {
  namespace_info(b, obstack)->using_decl = using_decl;
}

block* allocate_block(obstack* obstack) {
  auto* bl = static_cast<block*>(obstack_alloc(obstack, sizeof(block)));
  // Obstack memory is not cleared, and the tree walks rely on a null superblock and a null
  // the_namespace.
  memset(bl, 0, sizeof *bl);
  return bl;
}

// Returns the block vector and stores the innermost block in *pblock, which stays untouched when
// null is returned. A null s means the symtab is looked up from pc.
blockvector* blockvector_for_pc_sect(CORE_ADDR pc, zel_section* section, block** pblock, symtab* s) {
  if (s == nullptr) s = find_pc_sect_symtab(pc, section);
  if (s == nullptr || s->blockvector == nullptr) return nullptr;
  blockvector* bl = s->blockvector;

  if (bl->map != nullptr) {
    auto* b = static_cast<block*>(addrmap_find(bl->map, pc));
    // The map's answer is final: a pc in a gap between a block's ranges gets no block, although
    // the block's start and end may enclose it.
    if (b == nullptr) return nullptr;
    if (pblock != nullptr) *pblock = b;
    return bl;
  }

  // The last block starting at or before pc, then back to one that also ends after it.
  int bot = 0;
  int top = bl->nblocks;
  // Needs the blocks sorted by start address. With starts 0x100, 0x100, 0x100, 0x140, 0x180 and pc
  // 0x150, half is 3 and bot becomes 3; then half is 1, block 4 starts too late, and the loop ends
  // with bot at 3.
  while (top - bot > 1) {
    int half = (top - bot + 1) >> 1;
    block* b = BLOCKVECTOR_BLOCK(bl, bot + half);
    if (b->startaddr <= pc)
      bot += half;
    else
      top = bot + half;
  }
  while (bot >= 0) {
    block* b = BLOCKVECTOR_BLOCK(bl, bot);
    // A block that ended before pc is a finished sibling or its child. Outer blocks come before
    // inner ones in the vector, so the first hit going back is the innermost.
    if (b->endaddr > pc) {
      if (pblock != nullptr) *pblock = b;
      return bl;
    }
    bot--;
  }
  return nullptr;
}

blockvector* blockvector_for_pc(CORE_ADDR pc, block** pblock) {
  return blockvector_for_pc_sect(pc, find_pc_mapped_section(pc), pblock, nullptr);
}

block* block_for_pc_sect(CORE_ADDR pc, zel_section* section) {
  block* b = nullptr;
  if (blockvector_for_pc_sect(pc, section, &b, nullptr) == nullptr) return nullptr;
  return b;
}

block* block_for_pc(CORE_ADDR pc) { return block_for_pc_sect(pc, find_pc_mapped_section(pc)); }

symbol* find_pc_sect_function(CORE_ADDR pc, zel_section* section) {
  block* b = block_for_pc_sect(pc, section);
  return b != nullptr ? block_function(b) : nullptr;
}

symbol* find_pc_function(CORE_ADDR pc) { return find_pc_sect_function(pc, find_pc_mapped_section(pc)); }

bool minimal_symbol_is_function_part(const minimal_symbol* msymbol, const symbol* func) {
  const minimal_symbol* at_entry = lookup_minimal_symbol_by_pc(block_entry_pc(func->ginfo.value.block));
  // The symbol at the function's entry gives the name to match. If it is msymbol itself, that is
  // the whole function and not a part.
  if (at_entry == nullptr || at_entry == msymbol) return false;
  const char* whole = at_entry->ginfo.name;
  const char* part = msymbol->ginfo.name;
  if (whole == nullptr || part == nullptr) return false;
  size_t length = strlen(whole);
  // The period test keeps "mainloop" from passing as a part of "main", while "main.cold" passes.
  return length > 0 && strncmp(part, whole, length) == 0 && part[length] == '.';
}

// Prefers the function's block, then the nearest minimal symbol if its address lies in a known
// section, and returns 0 when neither is found.
CORE_ADDR get_pc_function_start(CORE_ADDR pc) {
  block* bl = block_for_pc(pc);
  if (bl != nullptr) {
    if (symbol* symbol = block_function(bl)) return block_entry_pc(symbol->ginfo.value.block);
  }
  minimal_symbol* msymbol = lookup_minimal_symbol_by_pc(pc);
  if (msymbol != nullptr && find_pc_section(msymbol->ginfo.value.address) != nullptr)
    return msymbol->ginfo.value.address;
  return 0;
}

// Each output pointer may be null. Lookups and the cache use the mapped address; results that come
// from the cache are turned back at the end if pc was given in the unmapped range.
int find_pc_partial_function(CORE_ADDR pc, const char** name, CORE_ADDR* address, CORE_ADDR* endaddr) {
  zel_section* section = find_pc_overlay(pc);
  if (section == nullptr) {
    if (obj_section* osect = find_pc_section(pc)) section = osect->the_zel_section;
  }
  CORE_ADDR mapped_pc = overlay_mapped_address(pc, section);

  bool cached = mapped_pc >= cache_pc_function.low && mapped_pc < cache_pc_function.high &&
                section == cache_pc_function.section;
  if (!cached) {
    minimal_symbol* msymbol = lookup_minimal_symbol_by_pc_section(mapped_pc, section);
    partial_symtab* pst = find_pc_sect_psymtab(mapped_pc, section);
    bool done = false;
    if (pst != nullptr) {
      // Full symbols are read when the caller wants the end, which the partial symbol path below
      // does not supply.
      if (endaddr != nullptr && !pst->readin) {
        target_terminal_ours_for_output();
        psymtab_to_symtab(pst);
      }
      if (pst->readin) {
        symbol* f = find_pc_sect_function(mapped_pc, section);
        CORE_ADDR entry = f != nullptr ? block_entry_pc(f->ginfo.value.block) : 0;
        // A minimal symbol nearer to pc than the function's entry means other code, so with f
        // entered at 0x1000, g at 0x1080 and pc 0x1090, g wins. A split-off part such as f.cold is
        // the exception and still belongs to f.
        if (f != nullptr && (msymbol == nullptr || entry >= msymbol->ginfo.value.address ||
                             minimal_symbol_is_function_part(msymbol, f))) {
          // The entry, not startaddr: a pc in a part placed before the entry misses the cache and
          // is looked up again.
          cache_pc_function.low = entry;
          cache_pc_function.high = f->ginfo.value.block->endaddr;
          cache_pc_function.name = f->ginfo.name;
          cache_pc_function.section = section;
          done = true;
        }
      } else {
        // Not read: answer from the partial function symbol, uncached.
        partial_symbol* psb = find_pc_sect_psymbol(pst, mapped_pc, section);
        if (psb != nullptr && (msymbol == nullptr || psb->ginfo.value.address >= msymbol->ginfo.value.address)) {
          if (address != nullptr) *address = psb->ginfo.value.address;
          if (name != nullptr) *name = psb->ginfo.name;
          return 1;
        }
      }
    }
    if (!done) {
      obj_section* osect = find_pc_sect_section(mapped_pc, section);
      // On failure the outputs are cleared and the cache keeps its earlier function.
      if (msymbol == nullptr || osect == nullptr) {
        if (name != nullptr) *name = nullptr;
        if (address != nullptr) *address = 0;
        if (endaddr != nullptr) *endaddr = 0;
        return 0;
      }
      cache_pc_function.low = msymbol->ginfo.value.address;
      cache_pc_function.name = msymbol->ginfo.name;
      cache_pc_function.section = section;
      if (msymbol->size != 0) {
        cache_pc_function.high = cache_pc_function.low + msymbol->size;
      } else {
        // The next minimal symbol of the same section at another address, or the
        // section's end.
        CORE_ADDR high = osect->endaddr;
        // Walks the array of minimal symbols up to the entry with a null name. Aliases at the same
        // address are skipped, since they would give an empty range: f and its alias at 0x100
        // followed by g at 0x140 give 0x140.
        for (minimal_symbol* m = msymbol + 1; m->ginfo.name != nullptr; m++) {
          if (m->ginfo.value.address != msymbol->ginfo.value.address && m->ginfo.zsection == msymbol->ginfo.zsection) {
            if (m->ginfo.value.address < osect->endaddr) high = m->ginfo.value.address;
            break;
          }
        }
        cache_pc_function.high = high;
      }
    }
  }

  if (address != nullptr) {
    *address = pc_in_unmapped_range(pc, section) ? overlay_unmapped_address(cache_pc_function.low, section)
                                                 : cache_pc_function.low;
  }
  if (name != nullptr) *name = cache_pc_function.name;
  // The end is exclusive and may lie just past the overlay, so the last byte is converted and one
  // is added back.
  if (endaddr != nullptr) {
    *endaddr = pc_in_unmapped_range(pc, section)
                   ? overlay_unmapped_address(cache_pc_function.high - 1, section) + 1
                   : cache_pc_function.high;
  }
  return 1;
}
