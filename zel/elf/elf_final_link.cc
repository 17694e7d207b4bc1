// The ELF final link: the TLS segment's extent, every input linked once through its
// placed sections, the global symbols, the sections the linker made (GOT, ".iplt") and
// the link orders that are not input sections. A relocatable link (-r) and one that keeps
// its relocations (-q) also give each output section the relocations of its inputs.
// Links whose hash table is not the ELF one are written by the generic final link.
#include <cstring>
#include <vector>

#include "zel/elf/elf_copy_private.h"
#include "zel/elf/elf_link_final.h"
#include "zel/elf/elf_write.h"

namespace {

// The first thread-local output section and the size of the TLS segment it starts.
void size_tls(elf_final_link_state* st) {
  elf_link_hash_table* htab = elf_hash_table(st->info);
  zel_section* first = nullptr;
  for (zel_section* o = st->output->sections; o; o = o->next)
    if ((o->flags & SEC_THREAD_LOCAL) && !(o->flags & SEC_EXCLUDE)) {
      first = o;
      break;
    }
  htab->tls_section = first;
  st->tls_section = first;
  if (!first) return;
  zel_vma end = first->vma;
  for (zel_section* o = first; o && (o->flags & SEC_THREAD_LOCAL); o = o->next) {
    zel_vma extent = o->size;
    if (o->size == 0 && !(o->flags & SEC_HAS_CONTENTS)) extent = elf_last_link_order_end(o);
    end = o->vma + extent;
  }
  zel_vma align = static_cast<zel_vma>(1) << first->alignment_power;
  htab->tls_size = ((end + align - 1) & ~(align - 1)) - first->vma;
}

// Writes the linker-made sections of the dynamic file at their places.
bool write_linker_sections(elf_final_link_state* st) {
  zel* dynobj = elf_hash_table(st->info)->dynamic_file;
  if (!dynobj) return true;
  for (zel_section* s = dynobj->sections; s; s = s->next) {
    if (!(s->flags & SEC_LINKER_CREATED) || !(s->flags & SEC_HAS_CONTENTS)) continue;
    if (s->size == 0 || (s->flags & SEC_EXCLUDE) || !s->contents) continue;
    if (!s->output_section || s->output_section == &zel_abs_section) continue;
    if (!zel_set_section_contents(st->output, s->output_section, s->contents,
                                  static_cast<file_ptr>(s->output_offset), s->size))
      return false;
  }
  return true;
}

// The relative relocations sorted to the front of ".rel.dyn"; their count replaces the
// first closing DT_NULL of ".dynamic", unless that is the last entry, which must stay the
// table's terminator.
void set_relcount(zel* output, zel_link_info* info) {
  zel_section* sorted;
  unsigned relative = elf_link_sort_relocs(output, info, &sorted);
  if (relative == 0) return;
  zel_section* dyn = zel_get_section_by_name(elf_hash_table(info)->dynamic_file, ".dynamic");
  if (!dyn || !dyn->contents) return;
  for (zel_size_type off = 0; off + 8 <= dyn->size; off += 8) {
    elf_dyn d{};
    zel_elf32_swap_dyn_in(output, dyn->contents + off, &d);
    if (d.d_tag != DT_NULL) continue;
    if (off + 16 > dyn->size) return;
    d.d_tag = std::strcmp(sorted->name, ".rela.dyn") == 0 ? DT_RELACOUNT : DT_RELCOUNT;
    d.d_val = relative;
    zel_elf32_swap_dyn_out(output, &d, dyn->contents + off);
    return;
  }
}

// A script may discard what the link makes for itself, but the GOT, the PLT, the dynamic
// symbols, their strings, hash tables and versions, ".dynamic" and the dynamic
// relocations are written through their output sections and read by the loader: a link
// that needs one of them (it has a size) cannot leave it out. The program interpreter's
// name, the frame search table and the notes are only left out.
bool needed_sections_kept(zel* output, zel_link_info* info) {
  zel* dynobj = elf_hash_table(info)->dynamic_file;
  bool kept = true;
  for (zel_section* s = dynobj ? dynobj->sections : nullptr; s; s = s->next) {
    if (!(s->flags & SEC_LINKER_CREATED) || (s->flags & SEC_EXCLUDE) || s->size == 0 ||
        s->output_section != &zel_abs_section)
      continue;
    if (std::strcmp(s->name, ".interp") == 0 || std::strcmp(s->name, ".eh_frame_hdr") == 0 ||
        std::strncmp(s->name, ".note", 5) == 0)
      continue;
    _zel_error_handler("%B: section `%A' is needed by the link and cannot be discarded", output, s);
    kept = false;
  }
  if (!kept) zel_set_error(zel_error_bad_value);
  return kept;
}

}  // namespace

// The output's object attributes section is written from the output's attributes, not
// from its inputs' sections: their contents are not copied, and with no attributes the
// section is left out. The section, when it is kept.
zel_section* take_attributes_section(zel* output) {
  const elf_backend_data* bed = get_elf_backend_data(output);
  zel_section* kept = nullptr;
  for (zel_section *o = output->sections, *next; o; o = next) {
    next = o->next;
    if (std::strcmp(o->name, ".rez.attributes") != 0 &&
        !(bed->obj_attrs_section && std::strcmp(o->name, bed->obj_attrs_section) == 0))
      continue;
    for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next)
      if (p->type == zel_indirect_link_order) p->u.indirect.section->flags &= ~SEC_HAS_CONTENTS;
    o->link_list_head.link_order = nullptr;
    o->link_list_tail.link_order = nullptr;
    o->size = zel_elf_obj_attr_size(output);
    if (o->size == 0) {
      o->flags |= SEC_EXCLUDE;
      // Before the file's sections are numbered, an excluded one leaves the list.
      if (!output->output_has_begun) {
        if (o->prev) o->prev->next = o->next;
        else output->sections = o->next;
        if (o->next) o->next->prev = o->prev;
        else output->section_last = o->prev;
        --output->section_count;
      }
      continue;
    }
    kept = o;
  }
  return kept;
}

bool write_attributes_section(zel* output, zel_section* o) {
  std::vector<unsigned char> contents(o->size);
  zel_elf_set_obj_attr_contents(output, contents.data(), static_cast<unsigned>(o->size));
  return zel_set_section_contents(output, o, contents.data(), 0, o->size);
}

bool same_elf_class(const zel* input, const zel* output) {
  // The output's header is filled only when its writing begins: its class is its back
  // end's.
  return input->target->flavour == zel_target_elf_flavour && input->private_data &&
         input->format == zel_object &&
         elf_elfheader(input)->e_ident[EI_CLASS] == get_elf_backend_data(output)->size_info->elfclass;
}

bool elf32_generic_final_link(zel* output, zel_link_info* info) {
  if (!_zel_link_inputs_match_endian(output, info)) return false;
  // The generic ELF formats name no machine: no system could load a program or shared
  // object written in them.
  if (!info->relocatable) {
    _zel_error_handler("%B: a program or shared object cannot be written in the generic format %s, "
                       "which names no machine",
                       output, output->target->name);
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  return _zel_generic_final_link(output, info);
}

bool zel_elf_final_link(zel* output, zel_link_info* info) {
  if (!is_elf_hash_table(info->hash)) return _zel_generic_final_link(output, info);
  if (!_zel_link_inputs_match_endian(output, info)) return false;
  if (!info->relocatable && !needed_sections_kept(output, info)) return false;
  if (info->shared) output->flags |= DYNAMIC;
  elf_final_link_state st{};
  st.info = info;
  st.output = output;
  st.emit_relocs = info->relocatable || info->emit_relocations;
  output->output_symbols = nullptr;
  output->symbol_count = 0;

  for (zel_section* o = output->sections; o; o = o->next) {
    o->relocation_count = 0;
    o->flags &= ~SEC_RELOC;
    for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next)
      if (p->type == zel_indirect_link_order) p->u.indirect.section->linker_mark = 1;
  }
  zel_section* attributes = take_attributes_section(output);
  if (!elf_size_output_relocs(&st)) return false;
  size_tls(&st);
  if (!info->relocatable) _zel_elf_link_sec_merge_syms(output, info);
  // Ordered sections take their places before any symbol's value is taken from them.
  for (zel_section* o = output->sections; o; o = o->next)
    if (!elf_fixup_link_order(output, o)) return false;

  // Symbols first, in the order the inputs' sections are linked, then the contents.
  // The segments are mapped with the link's settings (relro) before the writer, which
  // has none, lays the file out at the first contents. A map made while the headers were
  // sized knew no relro bounds yet. A map recorded from the script's PHDRS is the user's.
  if (!info->relocatable && !elf_tdata(output)->segment_map_recorded) {
    elf_tdata(output)->segment_map = nullptr;
    if (!_zel_elf_map_sections_to_segments(output, info)) return false;
  }
  elf_tdata(output)->segment_link_info = info;

  for (zel* in = info->input_files; in; in = in->link_next) in->output_has_begun = false;
  for (zel_section* o = output->sections; o; o = o->next)
    for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next) {
      if (p->type != zel_indirect_link_order) continue;
      zel* in = p->u.indirect.section->owner;
      if (!same_elf_class(in, output) || in->output_has_begun) continue;
      in->output_has_begun = true;
      if (!elf_link_input_symbols(&st, in)) return false;
    }
  if (!elf_output_global_symbols(&st)) return false;
  if (st.emit_relocs || !st.reloc_room.empty()) {
    if (!elf_make_global_slots(&st)) return false;
    if (info->relocatable)
      for (zel* in = info->input_files; in; in = in->link_next)
        if (same_elf_class(in, output) && !elf_link_input_groups(&st, in)) return false;
  }
  if (!output->output_symbols) {
    output->output_symbols = static_cast<zel_symbol**>(zel_zalloc(output, sizeof(zel_symbol*)));
    if (!output->output_symbols) return false;
  }

  for (zel* in = info->input_files; in; in = in->link_next) in->output_has_begun = false;
  for (zel_section* o = output->sections; o; o = o->next) {
    for (zel_link_order* p = o->link_list_head.link_order; p; p = p->next) {
      bool ok = true;
      if (p->type == zel_indirect_link_order) {
        zel* in = p->u.indirect.section->owner;
        if (same_elf_class(in, output)) {
          if (!in->output_has_begun) {
            ok = elf_link_input_zel(&st, in);
            in->output_has_begun = true;
          }
        } else {
          ok = _zel_default_indirect_link_order(output, info, o, p, false);
        }
      } else if (p->type == zel_section_reloc_link_order || p->type == zel_symbol_reloc_link_order) {
        ok = elf_reloc_link_order(&st, o, p);
      } else {
        ok = _zel_default_link_order(output, info, o, p);
      }
      if (!ok) return false;
    }
  }
  const elf_backend_data* bed = get_elf_backend_data(output);
  // Writing begins at the first contents; a link whose inputs hold only uninitialised
  // data has none, and its sections must be numbered before the dynamic symbols name them.
  if (!output->output_has_begun && !_zel_elf_compute_section_file_positions(output, nullptr))
    return false;
  if (!elf_output_dynamic_symbols(output, info)) return false;
  if (bed->finish_dynamic_sections && !bed->finish_dynamic_sections(output, info)) return false;
  // The DT_TEXTREL entry is there exactly when a dynamic relocation lands in read-only
  // output; a library that has one makes the loader write to its text in every process.
  if (info->shared && info->warn_shared_textrel && (info->dt_flags & DF_TEXTREL) &&
      elf_hash_table(info)->dynamic_sections_made && info->callbacks && info->callbacks->message)
    info->callbacks->message("%P: warning: creating a DT_TEXTREL in a shared object.\n");
  if (info->combine_relocs && elf_hash_table(info)->dynamic_sections_made) set_relcount(output, info);
  if (!write_linker_sections(&st)) return false;
  if (elf_hash_table(info)->stabs.stabstr && !_zel_write_stab_strings(output, &elf_hash_table(info)->stabs))
    return false;
  if (info->eh_frame_header && !_zel_elf_write_section_eh_frame_hdr(output, info)) return false;
  if (attributes && !write_attributes_section(output, attributes)) return false;
  elf_tdata(output)->linker_output = true;
  return true;
}

