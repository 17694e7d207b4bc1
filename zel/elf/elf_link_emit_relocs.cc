// Relocations kept in the output of an ELF link: every relocation of a relocatable link
// (-r), and of a final link that emits them (-q). Each input relocation becomes one
// output relocation against an output symbol: the output section's own symbol for a
// section symbol, the symbol written for a local one (written now when the strip and
// discard settings left it out), the global symbol written for its entry. The object
// writer numbers the symbols and swaps the relocations out.
#include <cstring>
#include <vector>

#include "zel/elf/elf_link_final.h"
#include "zel/elf/elf_write.h"

namespace {

bool is_reloc_order(const zel_link_order* p) {
  return p->type == zel_section_reloc_link_order || p->type == zel_symbol_reloc_link_order;
}

// The entry a symbol relocation order names, or null.
zel_link_hash_entry* order_entry(elf_final_link_state* st, const zel_link_order* p) {
  return zel_wrapped_link_hash_lookup(st->output, st->info, p->u.reloc.p->u.name, false, false, true);
}

bool defined(const zel_link_hash_entry* h) {
  return h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined;
}

// Output sections lose their earlier relocation counts; each gets room for one output
// relocation per relocation of the input sections placed in it (when relocations are
// kept) and one per relocation order. A symbol that an order leaves undefined is written
// to the symbol table in any case.
bool size_section(elf_final_link_state* st, zel_section* o) {
  uint32_t count = 0;
  for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next) {
    if (is_reloc_order(p)) {
      ++count;
      zel_link_hash_entry* h = p->type == zel_symbol_reloc_link_order ? order_entry(st, p) : nullptr;
      if (h && !defined(h)) elf_entry(h)->output_index = -2;
      continue;
    }
    if (!st->emit_relocs || p->type != zel_indirect_link_order) continue;
    zel_section* in = p->u.indirect.section;
    if (!(in->flags & SEC_RELOC) || in->relocation_count == 0) continue;
    if (in->owner->target->flavour != zel_target_elf_flavour) {
      _zel_error_handler("Attempt to do relocatable link with %s input and %s output",
                         in->owner->target->name, st->output->target->name);
      zel_set_error(zel_error_wrong_format);
      return false;
    }
    count += in->relocation_count;
  }
  o->relocation_count = 0;
  o->output_relocations = nullptr;
  if (count == 0) {
    o->flags &= ~SEC_RELOC;
    return true;
  }
  o->output_relocations =
      static_cast<zel_reloc_entry**>(zel_alloc2(st->output, count, sizeof(zel_reloc_entry*)));
  auto* entries =
      static_cast<zel_reloc_entry*>(zel_zalloc2(st->output, count, sizeof(zel_reloc_entry)));
  if (!o->output_relocations || !entries) return false;
  for (uint32_t i = 0; i < count; ++i) o->output_relocations[i] = &entries[i];
  st->reloc_room[o] = count;
  o->flags |= SEC_RELOC;
  return true;
}

zel_reloc_entry* next_entry(elf_final_link_state* st, zel_section* o) {
  auto room = st->reloc_room.find(o);
  if (room == st->reloc_room.end() || o->relocation_count >= room->second) {
    zel_set_error(zel_error_bad_value);
    return nullptr;
  }
  return o->output_relocations[o->relocation_count++];
}

zel_symbol** abs_symbol() { return zel_abs_section.symbol_pointer; }

// The section symbol a relocation against `os` is made against: its own, or for a section
// dropped from the output (empty), the first kept section that is writable alike.
zel_symbol** section_symbol(elf_final_link_state* st, zel_section* os) {
  if (!elf_removed_from_output(st->output, os)) return os->symbol_pointer;
  zel_section* stand_in = nullptr;
  for (zel_section* o = st->output->sections; o; o = o->next) {
    if (!(o->flags & SEC_ALLOC)) continue;
    if (((o->flags ^ os->flags) & SEC_READONLY) == 0) return o->symbol_pointer;
    if (!stand_in) stand_in = o;
  }
  return stand_in ? stand_in->symbol_pointer : abs_symbol();
}

// The output section of ELF index `index`, or null.
zel_section* output_section_numbered(zel* output, uint32_t index) {
  for (zel_section* o = output->sections; o; o = o->next)
    if (elf_section_data_of(o)->this_index == index) return o;
  return nullptr;
}

// The slot of the output symbol a global entry was written as.
zel_symbol** global_slot(elf_final_link_state* st, zel* input, elf_link_hash_entry* h) {
  h = elf_real_entry(h);
  if (h->output_index < 0 || static_cast<size_t>(h->output_index) >= st->global_slot_count) {
    _zel_error_handler("%B: symbol `%s' required but not present", input, h->root.root.string);
    zel_set_error(zel_error_no_symbols);
    return nullptr;
  }
  return &st->global_slots[h->output_index];
}

// The slot of local symbol `index` of `input`: written with the input's symbols, since
// the writer lays out the symbol table when the first contents arrive.
zel_symbol** local_slot(elf_final_link_state* st, zel* input, uint32_t index) {
  auto found = st->local_slots.find(input);
  if (found == st->local_slots.end() || !found->second[index]) {
    // Under -s no symbol is written, so none is there for the relocation.
    _zel_error_handler("%B: local symbol %d required by a relocation but not written", input,
                       static_cast<int>(index));
    zel_set_error(zel_error_invalid_operation);
    return nullptr;
  }
  return &found->second[index];
}

}  // namespace

bool elf_size_output_relocs(elf_final_link_state* st) {
  for (zel_section* o = st->output->sections; o; o = o->next)
    if (!size_section(st, o)) return false;
  return true;
}

bool elf_make_global_slots(elf_final_link_state* st) {
  zel* out = st->output;
  st->global_slot_count = out->symbol_count;
  st->global_slots =
      static_cast<zel_symbol**>(zel_alloc2(out, out->symbol_count + 1, sizeof(zel_symbol*)));
  if (!st->global_slots) return false;
  std::memcpy(st->global_slots, out->output_symbols, out->symbol_count * sizeof(zel_symbol*));
  return true;
}

void elf_record_local_symbol(elf_final_link_state* st, zel* input, uint32_t index,
                             uint32_t nlocal, zel_symbol* sym) {
  zel_symbol** slots = st->local_slots[input];
  if (!slots) {
    slots = static_cast<zel_symbol**>(zel_zalloc2(st->output, nlocal ? nlocal : 1, sizeof(zel_symbol*)));
    if (!slots) return;  // the slot is made again, and the symbol written again, if needed
    st->local_slots[input] = slots;
  }
  slots[index] = sym;
}

bool elf_emit_section_relocs(elf_final_link_state* st, zel* input, zel_section* s,
                             const elf_rela* relocs, uint32_t nlocal) {
  const elf_backend_data* bed = get_elf_backend_data(st->output);
  zel_section* o = s->output_section;
  if (!o || o == &zel_abs_section) return true;
  elf_link_file_data* ld = elf_link_data(input);
  const elf_reloc_tables tables(elf_section_data_of(s));
  zel_vma last_offset = s->output_offset;
  // The back end's look at the records and their entries; an entry it clears leaves an
  // output section's ELF index in its record.
  std::vector<elf_rela> rewritten;
  std::vector<elf_link_hash_entry*> entries;
  if (bed->emit_relocs) {
    // Output sections are numbered when the file is laid out.
    if (!st->output->output_has_begun &&
        !_zel_elf_compute_section_file_positions(st->output, nullptr))
      return false;
    rewritten.assign(relocs, relocs + s->relocation_count);
    entries.assign(s->relocation_count, nullptr);
    for (uint32_t i = 0; i < s->relocation_count; ++i) {
      uint32_t k = ELF32_R_SYM(relocs[i].r_info) - nlocal;
      if (ELF32_R_SYM(relocs[i].r_info) >= nlocal && ld && k < ld->sym_hash_count &&
          ld->sym_hashes[k])
        entries[i] = elf_real_entry(ld->sym_hashes[k]);
    }
    elf_shdr* hdr = &elf_section_data_of(s)->rel_header;
    if (!bed->emit_relocs(st->output, s, hdr, rewritten.data(), entries.data())) return false;
    relocs = rewritten.data();
  }
  for (uint32_t i = 0; i < s->relocation_count; ++i) {
    const elf_rela& r = relocs[i];
    zel_reloc_entry* out = next_entry(st, o);
    if (!out) return false;
    elf_rela copy = r;
    bed->info_to_howto_rel(input, out, &copy);
    zel_vma offset = _zel_elf_section_offset(s, r.r_offset);
    if (offset == kEhFrameRemoved || offset == kEhFrameNoReloc || !out->howto) {
      // The entry holding it was dropped, or the field needs no relocation any more: a
      // no-op relocation keeps the offsets ordered.
      copy.r_info = 0;
      bed->info_to_howto_rel(input, out, &copy);
      out->address = last_offset;
      out->symbol_slot = abs_symbol();
      out->addend = 0;
      continue;
    }
    out->address = last_offset = offset + s->output_offset;
    bool rela = tables.rela(i);
    out->addend = rela ? r.r_addend : 0;
    uint32_t index = ELF32_R_SYM(r.r_info);
    if (index == 0) {
      out->symbol_slot = abs_symbol();
      continue;
    }
    if (index >= nlocal && !entries.empty() && !entries[i]) {
      zel_section* os = output_section_numbered(st->output, index);
      if (os) {
        out->symbol_slot = section_symbol(st, os);
        continue;
      }
    }
    if (index >= nlocal) {
      uint32_t k = index - nlocal;
      if (!ld || k >= ld->sym_hash_count || !ld->sym_hashes[k]) {
        _zel_error_handler("error: %B contains a reloc (0x%08lx) for section %A that references a "
                           "non-existent global symbol",
                           input, s, static_cast<unsigned long>(r.r_info));
        zel_set_error(zel_error_bad_value);
        return false;
      }
      out->symbol_slot = global_slot(st, input, ld->sym_hashes[k]);
      if (!out->symbol_slot) return false;
      continue;
    }
    const elf_sym& sym = st->local_syms[index];
    zel_section* sec = st->local_sections[index];
    if (ELF_ST_TYPE(sym.st_info) == STT_SECTION) {
      if (!sec || (!zel_is_const_section(sec) && !sec->owner)) {
        zel_set_error(zel_error_bad_value);
        return false;
      }
      zel_section* os = zel_is_abs_section(sec) ? &zel_abs_section : sec->output_section;
      if (!os || os == &zel_abs_section) {
        out->symbol_slot = abs_symbol();
        continue;
      }
      out->symbol_slot = section_symbol(st, os);
      if (rela) out->addend += sec->output_offset;
      continue;
    }
    out->symbol_slot = local_slot(st, input, index);
    if (!out->symbol_slot) return false;
  }
  return true;
}

bool elf_set_group_signature(elf_final_link_state* st, zel* input, zel_section* s, uint32_t nlocal) {
  zel_section* o = s->output_section;
  if (!st->info->relocatable || !o || o == &zel_abs_section || !o->owner) return true;
  uint32_t index = elf_section_data_of(s)->this_header.sh_info;
  zel_symbol** slot;
  if (index >= nlocal) {
    elf_link_file_data* ld = elf_link_data(input);
    uint32_t k = index - nlocal;
    if (!ld || k >= ld->sym_hash_count || !ld->sym_hashes[k]) return true;  // the section's own symbol
    slot = global_slot(st, input, ld->sym_hashes[k]);
  } else if (index == 0) {
    return true;
  } else if (ELF_ST_TYPE(st->local_syms[index].st_info) == STT_SECTION) {
    zel_section* sec = st->local_sections[index];
    if (!sec || !sec->output_section || sec->output_section == &zel_abs_section) return true;
    slot = section_symbol(st, sec->output_section);
  } else {
    slot = local_slot(st, input, index);
  }
  if (!slot) return false;
  elf_section_data_of(o)->group.id = *slot;
  return true;
}

bool elf_reloc_link_order(elf_final_link_state* st, zel_section* o, zel_link_order* p) {
  zel* output = st->output;
  zel_link_info* info = st->info;
  const zel_link_order_reloc* r = p->u.reloc.p;
  const zel_reloc_howto* howto = zel_reloc_type_lookup(output, r->code);
  if (!howto) {
    zel_set_error(zel_error_bad_value);
    return false;
  }
  zel_vma addend = r->addend;
  zel_symbol** slot;
  const char* target_name;
  if (p->type == zel_section_reloc_link_order) {
    // Against a section: its output section's own symbol, the section's place in it added.
    zel_section* os = r->u.section;
    target_name = os->name;
    if (os->owner != output && os->output_section) {
      addend += os->output_offset;
      os = os->output_section;
    }
    slot = section_symbol(st, os);
  } else {
    // Against a symbol: a defined one through its output section's symbol, the section's
    // address added (the symbol's value is in the addend already); any other through the
    // symbol itself.
    target_name = r->u.name;
    zel_link_hash_entry* h = order_entry(st, p);
    if (h && defined(h)) {
      zel_section* sec = h->u.def.section;
      zel_section* os = zel_is_abs_section(sec) ? sec : sec->output_section;
      if (!os) os = &zel_abs_section;
      if (os != &zel_abs_section) addend += os->vma + sec->output_offset;
      slot = section_symbol(st, os);
    } else if (h) {
      slot = global_slot(st, output, elf_entry(h));
      if (!slot) return false;
    } else {
      if (!info->callbacks->unattached_reloc(info, r->u.name, nullptr, nullptr, 0)) return false;
      slot = abs_symbol();
    }
  }
  if (howto->partial_in_place &&
      !_zel_reloc_link_order_in_place(output, info, o, p, howto, addend, target_name))
    return false;
  zel_reloc_entry* out = next_entry(st, o);
  if (!out) return false;
  out->address = p->offset;
  out->howto = howto;
  out->symbol_slot = slot;
  out->addend = o->use_rela ? addend : 0;
  return true;
}
