// The generic final link of the formats without a linker of their own: the output symbol
// table built from the inputs' symbols and the link hash table, the output relocations of
// a relocatable link, and every link order of every output section written.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zel/arch.h"
#include "zel/hash.h"
#include "zel/libzel/libzel.h"
#include "zel/link/link.h"
#include "zel/reloc.h"
#include "zel/zel.h"

namespace {

constexpr size_t first_symbol_room = 124;

// Appends `symbol` (or the terminating null, which is not counted) to the output's symbol
// array, which grows by doubling. The array lives in the output's arena, so it is freed
// with the file; the blocks it outgrows cost at most as much again.
bool add_output_symbol(zel* output, size_t* allocated, zel_symbol* symbol) {
  if (output->symbol_count >= *allocated) {
    size_t room = *allocated == 0 ? first_symbol_room : *allocated * 2;
    if (room <= *allocated || room > UINT32_MAX / sizeof(zel_symbol*)) {
      zel_set_error(zel_error_memory_exhausted);
      return false;
    }
    auto** grown = static_cast<zel_symbol**>(
        zel_alloc2(output, static_cast<zel_size_type>(room), sizeof(zel_symbol*)));
    if (grown == nullptr) return false;
    if (output->symbol_count > 0)
      std::memcpy(grown, output->output_symbols, output->symbol_count * sizeof(zel_symbol*));
    output->output_symbols = grown;
    *allocated = room;
  }
  output->output_symbols[output->symbol_count] = symbol;
  if (symbol != nullptr) ++output->symbol_count;
  return true;
}

// Whether `section` was taken off `file`'s section list after being made.
bool removed_from_list(const zel* file, const zel_section* section) {
  return section->next == nullptr ? file->section_last != section
                                  : section->next->prev != section;
}

bool kept_name(const zel_link_info* info, const char* name) {
  return info->keep_hash != nullptr &&
         zel_hash_lookup(info->keep_hash, name, false, false) != nullptr;
}

bool stripped(const zel_link_info* info, const char* name) {
  return info->strip == zel_strip_all ||
         (info->strip == zel_strip_some && !kept_name(info, name));
}

// The section of a common symbol in the output: the general common section unless the
// symbol already sits in a common section (otherwise it can only be undefined).
zel_section* common_symbol_section(zel_section* section) {
  if (zel_is_com_section(section)) return section;
  if (!zel_is_und_section(section)) zel_assert(__FILE__, __LINE__);
  return &zel_com_section;
}

// Whether a local symbol survives the `discard` setting.
bool keep_local(zel* input, const zel_link_info* info, zel_symbol* sym) {
  switch (info->discard) {
    case zel_discard_none: return true;
    case zel_discard_all: return false;
    case zel_discard_local_labels: return !zel_is_local_label(input, sym);
    case zel_discard_merged_locals:
      if (!info->relocatable && (sym->section->flags & SEC_MERGE) != 0)
        return !zel_is_local_label(input, sym);
      return true;
  }
  return true;
}

// Whether an input symbol (already set from its entry) goes into the output now.
bool output_now(zel* input, const zel_link_info* info, zel_symbol* sym) {
  if (stripped(info, sym->name)) return false;
  if (sym->flags & (SYM_GLOBAL | SYM_WEAK))
    // Global symbols are written from the hash table unless they must appear here.
    return sym->owner == input && (sym->flags & SYM_OUTPUT_NOW) != 0;
  if (zel_is_ind_section(sym->section)) return false;
  if (sym->flags & SYM_DEBUGGING) return info->strip == zel_strip_none;
  if (zel_is_und_section(sym->section) || zel_is_com_section(sym->section)) return false;
  if (sym->flags & SYM_LOCAL) {
    if (sym->flags & SYM_WARNING) return false;
    return keep_local(input, info, sym);
  }
  if (sym->flags & SYM_CONSTRUCTOR) return true;
  // A symbol of no known kind: only damaged input gets here; report it and leave it out.
  zel_assert(__FILE__, __LINE__);
  return false;
}

// Sets an input symbol from its entry while writing the input's symbols.
void set_input_symbol(zel_symbol* sym, zel_link_hash_entry* h) {
  for (uint32_t steps = 0; h->type == zel_link_entry_indirect && h->u.i.link && steps < 64;
       ++steps)
    h = h->u.i.link;
  switch (h->type) {
    case zel_link_entry_undefined: break;
    case zel_link_entry_weak_undefined: sym->flags |= SYM_WEAK; break;
    case zel_link_entry_defined:
    case zel_link_entry_weak_defined:
      sym->flags |= h->type == zel_link_entry_defined ? SYM_GLOBAL : SYM_WEAK;
      sym->flags &= ~SYM_CONSTRUCTOR;
      sym->section = h->u.def.section;
      sym->value = h->u.def.value;
      break;
    case zel_link_entry_common:
      sym->flags |= SYM_GLOBAL;
      sym->value = h->u.c.common_size;
      sym->section = common_symbol_section(sym->section);
      break;
    default: zel_abort();
  }
}

// The input section of `input` placed in the object-symbols section, if any.
zel_section* object_symbols_input(zel* input, const zel_link_info* info) {
  if (info->create_object_symbols_section == nullptr) return nullptr;
  for (zel_section* s = input->sections; s; s = s->next)
    if (s->output_section == info->create_object_symbols_section) return s;
  return nullptr;
}

// Counts the output relocations of every output section of a relocatable link and gives
// each section with any its array of entries.
bool size_output_relocations(zel* output) {
  for (zel_section* o = output->sections; o; o = o->next) {
    uint64_t count = 0;
    for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next) {
      if (p->type == zel_section_reloc_link_order || p->type == zel_symbol_reloc_link_order) {
        ++count;
        continue;
      }
      if (p->type != zel_indirect_link_order) continue;
      zel_section* sec = p->u.indirect.section;
      zel* input = sec->owner;
      if (!_zel_generic_link_read_symbols(input)) return false;
      long size = zel_get_reloc_upper_bound(input, sec);
      if (size < 0) return false;
      if (size == 0) continue;
      std::unique_ptr<zel_reloc_entry*, decltype(&std::free)> relocs(
          static_cast<zel_reloc_entry**>(zel_malloc(static_cast<zel_size_type>(size))),
          &std::free);
      if (!relocs) return false;
      long n = zel_canonicalize_reloc(input, sec, relocs.get(), input->output_symbols);
      if (n < 0) return false;
      if (static_cast<uint64_t>(n) != sec->relocation_count) zel_assert(__FILE__, __LINE__);
      count += static_cast<uint64_t>(n);
    }
    if (count > UINT32_MAX / sizeof(zel_reloc_entry*)) {
      zel_set_error(zel_error_memory_exhausted);
      return false;
    }
    o->relocation_count = static_cast<uint32_t>(count);
    if (count == 0) continue;
    o->output_relocations = static_cast<zel_reloc_entry**>(
        zel_alloc2(output, static_cast<zel_size_type>(count), sizeof(zel_reloc_entry*)));
    if (o->output_relocations == nullptr) return false;
    o->flags |= SEC_RELOC;
    o->relocation_count = 0;
  }
  return true;
}

bool usable_neighbour(const zel* output, const zel_section* s) {
  return (s->flags & SEC_EXCLUDE) == 0 && !removed_from_list(output, s);
}

// The kept section nearest to the dropped output section `os` for a symbol of input
// section `own` at absolute address `value`.
zel_section* nearby_section(zel* output, zel_section* os, const zel_section* own,
                            zel_vma value) {
  zel_section* before = os->prev;
  while (before && !usable_neighbour(output, before)) before = before->prev;
  // New sections may have been made since `os` was dropped: start from the list itself.
  zel_section* after = os->prev ? os->prev->next : output->sections;
  while (after && !usable_neighbour(output, after)) after = after->next;
  if (!before && !after) return &zel_abs_section;
  if (!before) return after;
  if (!after) return before;
  // A symbol that is not thread-local never moves into a thread-local neighbour, where its
  // value would be read as an offset in the TLS block: a section made by the script for
  // its symbols alone has no flags of its own to decide by.
  bool before_tls = before->flags & SEC_THREAD_LOCAL, after_tls = after->flags & SEC_THREAD_LOCAL;
  if (before_tls != after_tls && !(own->flags & SEC_THREAD_LOCAL)) return before_tls ? after : before;
  constexpr uint32_t groups[] = {SEC_ALLOC | SEC_THREAD_LOCAL, SEC_READONLY, SEC_CODE};
  for (uint32_t g : groups)
    if (((before->flags ^ after->flags) & g) != 0)
      return ((after->flags ^ own->flags) & g) == 0 ? after : before;
  return value < after->vma ? before : after;
}

bool fix_syms(zel_link_hash_entry* h, void* data) {
  auto* output = static_cast<zel*>(data);
  if (h->type == zel_link_entry_warning) h = h->u.i.link;
  if (h == nullptr ||
      (h->type != zel_link_entry_defined && h->type != zel_link_entry_weak_defined))
    return true;
  zel_section* s = h->u.def.section;
  zel_section* os = s ? s->output_section : nullptr;
  if (os == nullptr || (os->flags & SEC_EXCLUDE) == 0 || !removed_from_list(output, os))
    return true;
  zel_vma value = h->u.def.value + s->output_offset + os->vma;
  zel_section* chosen = nearby_section(output, os, s, value);
  h->u.def.section = chosen;
  h->u.def.value = value - chosen->vma;
  return true;
}

}  // namespace

bool _zel_generic_symbol_is_global_like(const zel_symbol* sym) {
  return (sym->flags & (SYM_INDIRECT | SYM_WARNING | SYM_GLOBAL | SYM_CONSTRUCTOR | SYM_WEAK)) !=
             0 ||
         zel_is_und_section(sym->section) || zel_is_com_section(sym->section) ||
         zel_is_ind_section(sym->section);
}

zel_generic_link_hash_entry* _zel_generic_symbol_entry(zel* input, zel_link_info* info,
                                                       zel_symbol* sym) {
  if (sym->user_data != nullptr) return static_cast<zel_generic_link_hash_entry*>(sym->user_data);
  if (sym->flags & SYM_CONSTRUCTOR) return nullptr;
  zel_link_hash_entry* h =
      zel_is_und_section(sym->section)
          ? zel_wrapped_link_hash_lookup(input, info, sym->name, false, false, true)
          : zel_link_hash_lookup(info->hash, sym->name, false, false, true);
  return reinterpret_cast<zel_generic_link_hash_entry*>(h);
}

void _zel_generic_set_symbol_from_hash(zel_symbol* sym, zel_link_hash_entry* h) {
  switch (h->type) {
    case zel_link_entry_new:
      // A constructor symbol that no set consumed.
      if (sym->section != nullptr) {
        if ((sym->flags & SYM_CONSTRUCTOR) == 0) zel_assert(__FILE__, __LINE__);
      } else {
        sym->flags |= SYM_CONSTRUCTOR;
        sym->section = &zel_abs_section;
        sym->value = 0;
      }
      break;
    case zel_link_entry_undefined:
    case zel_link_entry_weak_undefined:
      sym->section = &zel_und_section;
      sym->value = 0;
      if (h->type == zel_link_entry_weak_undefined) sym->flags |= SYM_WEAK;
      break;
    case zel_link_entry_defined:
    case zel_link_entry_weak_defined:
      sym->section = h->u.def.section;
      sym->value = h->u.def.value;
      if (h->type == zel_link_entry_weak_defined) sym->flags |= SYM_WEAK;
      break;
    case zel_link_entry_common:
      sym->value = h->u.c.common_size;
      sym->section = sym->section ? common_symbol_section(sym->section) : &zel_com_section;
      break;
    case zel_link_entry_indirect:
    case zel_link_entry_warning: break;
  }
}

bool _zel_generic_link_output_symbols(zel* output, zel* input, zel_link_info* info,
                                      size_t* allocated) {
  if (!_zel_generic_link_read_symbols(input)) return false;
  if (zel_section* placed = object_symbols_input(input, info)) {
    zel_symbol* file_sym = zel_make_empty_symbol(input);
    if (file_sym == nullptr) return false;
    file_sym->name = input->filename;
    file_sym->value = 0;
    file_sym->flags = SYM_LOCAL | SYM_FILE;
    file_sym->section = placed;
    if (!add_output_symbol(output, allocated, file_sym)) return false;
  }
  zel_symbol** syms = input->output_symbols;
  for (uint32_t i = 0; syms && i < input->symbol_count; ++i) {
    zel_symbol* sym = syms[i];
    zel_generic_link_hash_entry* h = nullptr;
    if (_zel_generic_symbol_is_global_like(sym)) {
      h = _zel_generic_symbol_entry(input, info, sym);
      if (h != nullptr) {
        // Symbols of the output's own format stand for their entry by one chosen symbol.
        if (input->target == output->target && h->symbol != nullptr) {
          syms[i] = h->symbol;
          sym = h->symbol;
        }
        set_input_symbol(sym, &h->root);
        // An indirect entry is written under the symbol it leads to.
        for (uint32_t steps = 0;
             h->root.type == zel_link_entry_indirect && h->root.u.i.link && steps < 64; ++steps)
          h = reinterpret_cast<zel_generic_link_hash_entry*>(h->root.u.i.link);
      }
    }
    if (!output_now(input, info, sym)) continue;
    if (!zel_is_abs_section(sym->section) && sym->section->output_section != nullptr &&
        removed_from_list(output, sym->section->output_section))
      continue;
    if (!add_output_symbol(output, allocated, sym)) return false;
    if (h != nullptr) {
      h->written = 1;
      // Relocations against the entry refer to the symbol it was written as.
      if (h->symbol == nullptr) h->symbol = sym;
    }
  }
  return true;
}

bool _zel_generic_link_write_global_symbol(zel_link_hash_entry* entry, void* data) {
  auto* w = static_cast<zel_generic_write_global_symbol_info*>(data);
  if (entry->type == zel_link_entry_warning) entry = entry->u.i.link;
  if (entry == nullptr) return true;
  auto* h = reinterpret_cast<zel_generic_link_hash_entry*>(entry);
  if (h->written) return true;
  const char* name = entry->root.string;
  // A stripped entry stays unwritten, so that a relocation against it is unattached.
  if (stripped(w->info, name)) return true;
  h->written = 1;
  zel_symbol* sym = h->symbol;
  if (sym == nullptr) {
    sym = zel_make_empty_symbol(w->output);
    if (sym == nullptr) {
      w->failed = true;
      return false;
    }
    sym->name = name;
    sym->flags = 0;
    // The entry keeps the symbol it was written as: relocations against the entry
    // refer to it through the entry's slot.
    h->symbol = sym;
  }
  _zel_generic_set_symbol_from_hash(sym, entry);
  sym->flags |= SYM_GLOBAL;
  if (!add_output_symbol(w->output, w->allocated, sym)) {
    w->failed = true;
    return false;
  }
  return true;
}

bool _zel_generic_reloc_link_order(zel* output, zel_link_info* info, zel_section* sec,
                                   zel_link_order* order) {
  if (!info->relocatable || sec->output_relocations == nullptr) zel_abort();
  auto* r = static_cast<zel_reloc_entry*>(zel_alloc(output, sizeof(zel_reloc_entry)));
  if (r == nullptr) return false;
  zel_link_order_reloc* p = order->u.reloc.p;
  r->address = order->offset;
  r->howto = zel_reloc_type_lookup(output, p->code);
  if (r->howto == nullptr) {
    zel_set_error(zel_error_bad_value);
    return false;
  }
  const char* target_name;
  if (order->type == zel_section_reloc_link_order) {
    r->symbol_slot = p->u.section->symbol_pointer;
    target_name = p->u.section->name;
  } else {
    target_name = p->u.name;
    auto* h = reinterpret_cast<zel_generic_link_hash_entry*>(
        zel_wrapped_link_hash_lookup(output, info, p->u.name, false, false, true));
    if (h == nullptr || !h->written || h->symbol == nullptr) {
      if (!info->callbacks->unattached_reloc(info, p->u.name, nullptr, nullptr, 0)) return false;
      zel_set_error(zel_error_bad_value);
      return false;
    }
    r->symbol_slot = &h->symbol;
  }
  if (!r->howto->partial_in_place) {
    r->addend = p->addend;
  } else {
    if (!_zel_reloc_link_order_in_place(output, info, sec, order, r->howto, p->addend, target_name))
      return false;
    r->addend = 0;
  }
  sec->output_relocations[sec->relocation_count++] = r;
  return true;
}

bool _zel_link_inputs_match_endian(zel* output, zel_link_info* info) {
  bool ok = true;
  for (zel* input = info->input_files; input; input = input->link_next)
    if (!_zel_generic_verify_endian_match(input, output)) ok = false;
  return ok;
}

bool _zel_generic_final_link(zel* output, zel_link_info* info) {
  if (!_zel_link_inputs_match_endian(output, info)) return false;
  output->output_symbols = nullptr;
  output->symbol_count = 0;
  size_t allocated = 0;

  for (zel_section* o = output->sections; o; o = o->next)
    for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next)
      if (p->type == zel_indirect_link_order) p->u.indirect.section->linker_mark = 1;

  for (zel* input = info->input_files; input; input = input->link_next)
    if (!_zel_generic_link_output_symbols(output, input, info, &allocated)) return false;

  zel_generic_write_global_symbol_info w{info, output, &allocated, false};
  zel_link_hash_traverse(info->hash, _zel_generic_link_write_global_symbol, &w);
  if (w.failed) return false;
  if (!add_output_symbol(output, &allocated, nullptr)) return false;

  if (info->relocatable && !size_output_relocations(output)) return false;

  for (zel_section* o = output->sections; o; o = o->next) {
    for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next) {
      bool ok;
      switch (p->type) {
        case zel_section_reloc_link_order:
        case zel_symbol_reloc_link_order:
          ok = _zel_generic_reloc_link_order(output, info, o, p);
          break;
        case zel_indirect_link_order:
          ok = _zel_default_indirect_link_order(output, info, o, p, true);
          break;
        default: ok = _zel_default_link_order(output, info, o, p); break;
      }
      if (!ok) return false;
    }
  }
  return true;
}

void _zel_fix_excluded_sec_syms(zel* output, zel_link_info* info) {
  zel_link_hash_traverse(info->hash, fix_syms, output);
}
