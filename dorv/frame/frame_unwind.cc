// The per-architecture lists of unwinders and frame-base methods. The unwinder list is
// always: the dummy unwinder, then prepended unwinders (last prepended first), then the
// appended sniffers in the order appended.
#include "dorv/frame/frame_unwind.h"

#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/frame/frame_info.h"
#include "support/objalloc.h"

namespace {

// Keeps two lists for each architecture and picks from them the unwinder and the frame-base
// methods that describe a frame. The start-up functions at the end make the registry keys through
// which the tables are reached, so they must run before anything is added or looked up. Both
// searches take the next-inner frame, use its architecture and stop at the first entry that claims
// the frame. When nothing claims it, the unwinder search is an internal error, while the base
// search falls back on a default.
template <typename T>
T* arena_zalloc(objalloc* arena) {
  void* p = objalloc_alloc(arena, sizeof(T));
  memset(p, 0, sizeof(T));
  return static_cast<T*>(p);
}

// Each entry holds either a sniffer function or an unwinder whose own sniffer is asked.
struct frame_unwind_table_entry {
  // An entry has one of these two pointers set and the other null, which the zeroed allocation
  // provides, so the search tests each before using it.
  frame_unwind_sniffer_ftype* sniffer;
  const frame_unwind* unwinder;
  frame_unwind_table_entry* next;
};

struct frame_unwind_table {
  frame_unwind_table_entry* list;
  // The link after which prepended unwinders go: right after the dummy entry.
  frame_unwind_table_entry** osabi_head;
};

dorvarch_data_key* frame_unwind_data = nullptr;

void* frame_unwind_init(objalloc* arena) {
  auto* table = arena_zalloc<frame_unwind_table>(arena);
  table->list = arena_zalloc<frame_unwind_table_entry>(arena);
  table->list->unwinder = &dummy_frame_unwinder;
  // This is the address of the dummy entry's link, not of an entry, so it stays put while
  // prepending changes what the link holds.
  table->osabi_head = &table->list->next;
  return table;
}

frame_unwind_table* unwind_table_of(dorvarch* dorvarch) {
  return static_cast<frame_unwind_table*>(dorvarch_data(dorvarch, frame_unwind_data));
}

struct frame_base_table_entry {
  frame_base_sniffer_ftype* sniffer;
  frame_base_table_entry* next;
};

struct frame_base_table {
  frame_base_table_entry* head;
  // Address of the null link where the next entry goes. In an empty table that is the head itself,
  // so the first append needs no special case.
  frame_base_table_entry** tail;
  const frame_base* default_base;
};

dorvarch_data_key* frame_base_data = nullptr;

// The default base of a frame is the stack address of its id.
CORE_ADDR default_frame_base_address(frame_info* next_frame, void**) {
  // The methods are handed the next-inner frame, so one step outward reaches the frame described:
  // for level 1 the argument is level 0.
  return get_frame_base(get_prev_frame(next_frame));
}

const frame_base default_frame_base = {nullptr, default_frame_base_address, default_frame_base_address,
                                       default_frame_base_address};

void* frame_base_init(objalloc* arena) {
  auto* table = arena_zalloc<frame_base_table>(arena);
  table->tail = &table->head;
  table->default_base = &default_frame_base;
  return table;
}

frame_base_table* base_table_of(dorvarch* dorvarch) {
  return static_cast<frame_base_table*>(dorvarch_data(dorvarch, frame_base_data));
}

}  // namespace

// Walks from the link after the dummy to the null end, so a sniffer lands behind whatever is
// there. Appending A and B and then prepending U gives dummy, U, A, B.
void frame_unwind_append_sniffer(dorvarch* dorvarch, frame_unwind_sniffer_ftype* sniffer) {
  frame_unwind_table* table = unwind_table_of(dorvarch);
  frame_unwind_table_entry** ip = table->osabi_head;
  while (*ip != nullptr) ip = &(*ip)->next;
  *ip = static_cast<frame_unwind_table_entry*>(dorvarch_obstack_zalloc(dorvarch, sizeof(frame_unwind_table_entry)));
  (*ip)->sniffer = sniffer;
}

void frame_unwind_prepend_unwinder(dorvarch* dorvarch, const frame_unwind* unwinder) {
  frame_unwind_table* table = unwind_table_of(dorvarch);
  auto* entry =
      static_cast<frame_unwind_table_entry*>(dorvarch_obstack_zalloc(dorvarch, sizeof(frame_unwind_table_entry)));
  entry->unwinder = unwinder;
  // The old first entry is saved in the new one before the link is overwritten; the other way
  // round, the entry would point to itself and the rest would be lost.
  entry->next = *table->osabi_head;
  *table->osabi_head = entry;
}

// Only an unwinder's own sniffer receives this_cache, so it can fill the frame's prologue cache
// while deciding; a sniffer function sees just the next frame.
const frame_unwind* frame_unwind_find_by_frame(frame_info* next_frame, void** this_cache) {
  frame_unwind_table* table = unwind_table_of(get_frame_arch(next_frame));
  for (frame_unwind_table_entry* entry = table->list; entry != nullptr; entry = entry->next) {
    if (entry->sniffer != nullptr) {
      const frame_unwind* desc = entry->sniffer(next_frame);
      if (desc != nullptr) return desc;
    }
    if (entry->unwinder != nullptr && entry->unwinder->sniffer(entry->unwinder, next_frame, this_cache))
      return entry->unwinder;
  }
  // Reached when every entry has declined, so an architecture needs some entry that accepts
  // whatever the earlier ones refuse.
  internal_error(__FILE__, __LINE__, _("frame_unwind_find_by_frame failed"));
}

void frame_base_append_sniffer(dorvarch* dorvarch, frame_base_sniffer_ftype* sniffer) {
  frame_base_table* table = base_table_of(dorvarch);
  *table->tail = static_cast<frame_base_table_entry*>(dorvarch_obstack_zalloc(dorvarch, sizeof(frame_base_table_entry)));
  (*table->tail)->sniffer = sniffer;
  // The new entry was allocated zeroed, so its link is null and both ends the search and serves as
  // the next place to append.
  table->tail = &(*table->tail)->next;
}

// Keeps the pointer, not a copy, so the descriptor must live as long as the architecture uses it.
void frame_base_set_default(dorvarch* dorvarch, const frame_base* def) { base_table_of(dorvarch)->default_base = def; }

const frame_base* frame_base_find_by_frame(frame_info* next_frame) {
  frame_base_table* table = base_table_of(get_frame_arch(next_frame));
  for (frame_base_table_entry* entry = table->head; entry != nullptr; entry = entry->next) {
    const frame_base* desc = entry->sniffer(next_frame);
    if (desc != nullptr) return desc;
  }
  return table->default_base;
}

// The initializer is given an arena and no architecture, so it must not depend on any
// architecture's properties.
void _initialize_frame_unwind() { frame_unwind_data = dorvarch_data_register_pre_init(frame_unwind_init); }

void _initialize_frame_base() { frame_base_data = dorvarch_data_register_pre_init(frame_base_init); }
