// The parts of the COFF final link that run after or beside the input copy: writing the
// global symbols at the end of the output's table (and, under task linking, the defined
// ones first as statics), turning the linker's relocation link orders into output
// relocations, and applying an input section's relocations in a final link.
#include <cstring>
#include <vector>

#include "zel/coff/coff_link.h"
#include "zel/link/link_strip.h"

namespace {

// C_NT_WEAK counts as weak only when the output is PE; in other COFF output a symbol of that class
// is handled here like any non-weak one.
bool is_weak_class(zel* output, unsigned c) {
  return c == C_WEAKEXT || (coff_data(output)->pe && c == C_NT_WEAK);
}

// The overflow warnings of a section symbol's refreshed aux entry.
void report_count_overflow(zel* output, zel_link_info* info, zel_section* sec) {
  // A PE final link reports neither overflow. Otherwise the two counts are tested separately, so
  // one section can bring both messages, and neither of them stops the link.
  if (coff_data(output)->pe && !info->relocatable) return;
  if (sec->relocation_count > 0xffff)
    _zel_error_handler(ZEL_TEXT("%s: %s: reloc overflow: 0x%lx > 0xffff"), output->filename,
                       sec->name, static_cast<unsigned long>(sec->relocation_count));
  if (sec->line_number_count > 0xffff)
    _zel_error_handler(ZEL_TEXT("%s: warning: %s: line number overflow: 0x%lx > 0xffff"),
                       output->filename, sec->name,
                       static_cast<unsigned long>(sec->line_number_count));
}

}  // namespace

// The entry's indx drives the decisions here. Zero or above is the output index of a symbol
// already written, so a second visit does nothing; -2 forces the symbol out even if stripping
// would drop its name; other negative values leave that choice to the strip settings. An entry
// that needs no symbol returns true, and false means a failure. The function calls itself to write
// a weak external's default first.
bool _zel_coff_write_global_sym(zel_link_hash_entry* bh, void* data) {
  auto* h = reinterpret_cast<coff_link_entry*>(bh);
  auto* f = static_cast<coff_link_state*>(data);
  zel* output = f->output_zel;
  zel_link_info* info = f->info;
  // A warning entry wraps the real one. The rest of the function works on the linked entry, so the
  // index is stored there and not in the wrapper.
  if (h->root.type == zel_link_entry_warning) {
    h = reinterpret_cast<coff_link_entry*>(h->root.u.i.link);
    if (h == nullptr || h->root.type == zel_link_entry_new) return true;
  }
  if (h->indx >= 0) return true;
  if (h->indx != -2 && _zel_link_strips_name(info, h->root.root.string)) return true;

  coff_symbol_entry isym{};
  bool pe = coff_data(output)->pe;
  switch (h->root.type) {
    case zel_link_entry_new:
    case zel_link_entry_warning:
    case zel_link_entry_indirect:
      // A name looked up but never defined or referenced, and indirections, are not written.
      return true;
    case zel_link_entry_undefined:
    case zel_link_entry_weak_undefined:
      isym.n_scnum = N_UNDEF;
      isym.n_value = 0;
      break;
    case zel_link_entry_defined:
    case zel_link_entry_weak_defined: {
      zel_section* sec = h->root.u.def.section->output_section;
      // A symbol of an empty output section, which gets no header, is written with its
      // address as an absolute symbol.
      bool dropped = sec != nullptr && coff_section_dropped(sec);
      isym.n_scnum = zel_is_abs_section(sec) || sec == nullptr || dropped
                         ? N_ABS
                         : static_cast<int16_t>(sec->format_index);
      // With a value of 0x20, an output_offset of 0x100 and an output section at 0x1000, plain
      // COFF gets 0x1120, while PE, whose values count from the section start, gets 0x120. A
      // dropped section adds its address in both formats, because an N_ABS symbol has no section
      // to count from.
      isym.n_value = h->root.u.def.value + h->root.u.def.section->output_offset;
      if ((!pe || dropped) && sec != nullptr) isym.n_value += sec->vma;
      break;
    }
    case zel_link_entry_common:
      // An undefined section number with a nonzero value is how COFF marks a common symbol; the
      // value is its size.
      isym.n_scnum = N_UNDEF;
      isym.n_value = h->root.u.c.common_size;
      break;
  }

  const char* name = h->root.root.string;
  size_t len = std::strlen(name);
  // A name of exactly eight characters still fits in the record and then has no terminating null;
  // shorter ones are padded with zeros.
  if (len <= 8) {
    std::memset(isym.n_name_u.n_name, 0, 8);
    std::memcpy(isym.n_name_u.n_name, name, len);
  } else {
    bool hash = !(output->flags & ZEL_TRADITIONAL_FORMAT);
    uint32_t indx = _zel_stringtab_add(f->strtab, name, hash, false);
    if (indx == static_cast<uint32_t>(-1)) {
      f->failed = true;
      return false;
    }
    // The zero word tells a reader that the name is in the string table. Offsets count from the
    // four-byte length field at the start of that table, so a string added at index 0 is stored as
    // offset 4.
    isym.n_name_u.n.zeroes = 0;
    isym.n_name_u.n.offset = indx + 4;
  }
  isym.n_sclass = h->symbol_class != C_NULL ? h->symbol_class : C_EXT;
  isym.n_type = h->type;

  // An entry of another class returns with indx still negative, so a later call without this flag
  // can still write it.
  if (f->global_to_static) {
    if (!(isym.n_sclass == C_EXT || is_weak_class(output, isym.n_sclass))) return true;
    isym.n_sclass = C_STAT;
  }
  isym.n_numaux = h->numaux;
  coff_aux_entry weak_aux{};
  // This test has to see the weak class, so the change to C_EXT for an ordinary executable comes
  // only after it.
  if (is_weak_class(output, isym.n_sclass) && h->numaux == 1 && h->aux != nullptr) {
    if (!info->shared && !info->relocatable) {
      // An ordinary external has no weak-external entry to carry.
      isym.n_numaux = 0;
    } else {
      // The entry names the default by its index in the input; the output's index of
      // that symbol is known once it is written, so it is written first.
      weak_aux = h->aux[0];
      uintptr_t tag = weak_aux.x_sym.x_tagndx;
      coff_link_entry* dflt = nullptr;
      if (h->aux_input != nullptr && coff_has_data(h->aux_input) &&
          coff_data(h->aux_input)->sym_hashes != nullptr &&
          tag < coff_data(h->aux_input)->raw_syment_count)
        dflt = obj_coff_sym_hashes(h->aux_input)[tag];
      // Setting -2 first carries the default past the strip test. The nested call appends records
      // and advances raw_syment_count, which is why this symbol's own file position is computed
      // only further down. If the default still gets no index, the tag is written as 0.
      if (dflt != nullptr && dflt != h && dflt->indx < 0) {
        dflt->indx = -2;
        if (!_zel_coff_write_global_sym(&dflt->root, f)) return false;
      }
      weak_aux.x_sym.x_tagndx = dflt != nullptr && dflt->indx >= 0 ? static_cast<uintptr_t>(dflt->indx) : 0;
    }
  }
  if (!info->shared && !info->relocatable && is_weak_class(output, isym.n_sclass))
    isym.n_sclass = C_EXT;

  const coff_backend_record* bk = coff_backend(output);
  unsigned symesz = bk->_zel_symesz;
  std::vector<uint8_t> buf(symesz);
  bk->_zel_coff_swap_sym_out(output, &isym, buf.data());
  // The record goes at the current end of the output table. The auxiliary entries follow it
  // without another seek, so the file position must not move between these writes.
  file_ptr pos = coff_data(output)->sym_filepos + file_ptr{coff_data(output)->raw_syment_count} * symesz;
  if (zel_seek(output, pos, SEEK_SET) != 0 || zel_bwrite(buf.data(), symesz, output) != symesz) {
    f->failed = true;
    return false;
  }
  // The index is taken before the count moves on. Auxiliary entries use up slots too: a symbol at
  // index 40 with one of them leaves 42 for the next symbol.
  h->indx = static_cast<int32_t>(coff_data(output)->raw_syment_count);
  ++coff_data(output)->raw_syment_count;

  for (unsigned i = 0; i < isym.n_numaux; ++i) {
    coff_aux_entry aux = is_weak_class(output, isym.n_sclass) ? weak_aux : h->aux[i];
    // A defined static or hidden symbol of type 0 is treated as a section symbol, and its first
    // auxiliary entry is rebuilt from the output section's size and counts instead of being passed
    // through.
    if (i == 0 && (isym.n_sclass == C_STAT || isym.n_sclass == C_HIDDEN) && isym.n_type == 0 &&
        (h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined)) {
      zel_section* sec = h->root.u.def.section->output_section;
      if (sec != nullptr) {
        aux.x_scn.x_scnlen = sec->size;
        report_count_overflow(output, info, sec);
        // The field holds 16 bits, so 0x10005 relocations are stored as 5; the overflow check runs
        // just before, while the full count is at hand.
        aux.x_scn.x_nreloc = static_cast<uint16_t>(sec->relocation_count);
        aux.x_scn.x_nlinno = static_cast<uint16_t>(sec->line_number_count);
        aux.x_scn.x_checksum = 0;
        aux.x_scn.x_associated = 0;
        aux.x_scn.x_comdat = 0;
      }
    }
    bk->_zel_coff_swap_aux_out(output, &aux, isym.n_type, isym.n_sclass, static_cast<int>(i),
                               isym.n_numaux, buf.data());
    if (zel_bwrite(buf.data(), symesz, output) != symesz) {
      f->failed = true;
      return false;
    }
    ++coff_data(output)->raw_syment_count;
  }
  return true;
}

bool _zel_coff_write_task_globals(zel_link_hash_entry* bh, void* data) {
  auto* h = reinterpret_cast<coff_link_entry*>(bh);
  auto* f = static_cast<coff_link_state*>(data);
  if (h->root.type == zel_link_entry_warning) {
    h = reinterpret_cast<coff_link_entry*>(h->root.u.i.link);
    if (h == nullptr) return true;
  }
  bool ret = true;
  // Undefined and common symbols are left alone here. A symbol written now gets an index of zero
  // or above, so a later pass over the globals does not write it again.
  if (h->indx < 0 &&
      (h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined)) {
    // The flag lives in the shared link state, so its old value is put back whether or not the
    // write succeeded.
    bool save = f->global_to_static;
    f->global_to_static = true;
    ret = _zel_coff_write_global_sym(&h->root, f);
    f->global_to_static = save;
  }
  return ret;
}

bool _zel_coff_reloc_link_order(zel* output, coff_link_state* f, zel_section* section,
                                zel_link_order* order) {
  zel_link_info* info = f->info;
  // A COFF relocation always names a symbol; outside a relocatable link there is nowhere
  // for it to go.
  if (order->type == zel_section_reloc_link_order || !info->relocatable) {
    _zel_error_handler(ZEL_TEXT("%B: cannot represent a relocation against section `%A' in COFF output"),
                       output, section);
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  zel_link_order_reloc* r = order->u.reloc.p;
  const zel_reloc_howto* howto = zel_reloc_type_lookup(output, r->code);
  if (howto == nullptr) {
    zel_set_error(zel_error_bad_value);
    return false;
  }
  // The record filled in below takes no addend, so a nonzero one has to be placed in the section's
  // contents instead.
  if (r->addend != 0 &&
      !_zel_reloc_link_order_in_place(output, info, section, order, howto, r->addend, r->u.name))
    return false;
  // The output section's relocation_count serves as the next free slot in both relocs and
  // rel_hashes. The two arrays run in parallel, so both slots are filled before the count goes up.
  coff_link_section_info& si = f->section_info[section->format_index];
  coff_reloc_record* irel = si.relocs + section->relocation_count;
  std::memset(irel, 0, sizeof *irel);
  si.rel_hashes[section->relocation_count] = nullptr;
  irel->r_vaddr = static_cast<uint32_t>(section->vma + order->offset);
  auto* h = reinterpret_cast<coff_link_entry*>(
      zel_wrapped_link_hash_lookup(output, info, r->u.name, false, false, true));
  if (h != nullptr) {
    if (h->indx >= 0) {
      irel->r_symndx = h->indx;
    } else {
      // The symbol has no output index yet. The -2 makes the globals pass write it whatever the
      // strip settings, and the entry kept in rel_hashes records which symbol this relocation
      // waits for; until then the index field holds 0.
      h->indx = -2;
      si.rel_hashes[section->relocation_count] = h;
      irel->r_symndx = 0;
    }
  } else {
    if (!info->callbacks->unattached_reloc(info, r->u.name, nullptr, nullptr, 0)) return false;
    irel->r_symndx = 0;
  }
  irel->r_type = static_cast<uint16_t>(howto->type);
  ++section->relocation_count;
  return true;
}

// Here syms and sections are both indexed by the input's raw symbol index, and relocs must still
// carry input indices and input addresses. Each relocation is resolved to val plus addend and
// applied to contents; the first hard failure ends the loop with false.
bool _zel_coff_generic_relocate_section(zel* output, zel_link_info* info, zel* input,
                                        zel_section* input_section, uint8_t* contents,
                                        coff_reloc_record* relocs, coff_symbol_entry* syms,
                                        zel_section** sections) {
  const coff_backend_record* bk = coff_backend(input);
  uint32_t count = coff_data(input)->raw_syment_count;
  coff_link_entry** sym_hashes =
      coff_data(input)->sym_hashes != nullptr ? obj_coff_sym_hashes(input) : nullptr;
  bool pe_in = coff_data(input)->pe;
  for (uint32_t r = 0; r < input_section->relocation_count; ++r) {
    coff_reloc_record* rel = relocs + r;
    long symndx = rel->r_symndx;
    coff_link_entry* h = nullptr;
    coff_symbol_entry* sym = nullptr;
    if (symndx != -1) {
      if (symndx < 0 || static_cast<uint64_t>(symndx) >= count) {
        _zel_error_handler(ZEL_TEXT("%B: illegal symbol index %ld in relocs"), input, symndx);
        zel_set_error(zel_error_bad_value);
        return false;
      }
      h = sym_hashes != nullptr ? sym_hashes[symndx] : nullptr;
      sym = syms + symndx;
    }
    // The section contents already include the value of a defined symbol, so it is subtracted
    // here. In plain COFF, a symbol at 0x10 in a section at 0, moved to 0x1000, gives val 0x1010
    // and addend -0x10: the sum, 0x1000, is the distance moved. The howto hook may still change
    // the addend.
    zel_vma addend = sym != nullptr && sym->n_scnum != 0 ? static_cast<zel_vma>(-sym->n_value) : 0;
    const zel_reloc_howto* howto =
        bk->_zel_coff_rtype_to_howto(input, input_section, rel, h != nullptr ? &h->root : nullptr, sym, &addend);
    if (howto == nullptr) return false;
    if (howto->pc_relative && howto->pc_relative_offset) {
      if (info->relocatable) continue;
      // This cancels the subtraction made above: -0x10 plus 0x10 leaves 0 when the hook has not
      // changed the addend.
      if (sym != nullptr && sym->n_scnum != 0) addend += sym->n_value;
    }

    zel_vma val = 0;
    if (h == nullptr) {
      if (symndx != -1) {
        zel_section* sec = sections[symndx];
        if (sec != nullptr && sec->output_section != nullptr) {
          val = sec->output_section->vma + sec->output_offset + sym->n_value;
          // Symbol values in plain COFF input include the section's own address, which has to come
          // off before the output address counts; PE values are already relative to the section.
          if (!pe_in) val -= sec->vma;
        } else if (sec != nullptr && zel_is_abs_section(sec)) {
          val = sym->n_value;
        }
      }
    } else if (h->root.type == zel_link_entry_defined ||
               h->root.type == zel_link_entry_weak_defined) {
      zel_section* sec = h->root.u.def.section;
      val = h->root.u.def.value + sec->output_offset +
            (sec->output_section != nullptr ? sec->output_section->vma : 0);
    } else if (h->root.type == zel_link_entry_weak_undefined) {
      // A weak external's aux entry names the symbol that stands in for it.
      if (h->symbol_class == C_NT_WEAK && h->numaux == 1 && h->aux != nullptr) {
        uintptr_t tag = h->aux[0].x_sym.x_tagndx;
        coff_link_entry* h2 = tag < count && sym_hashes != nullptr ? sym_hashes[tag] : nullptr;
        if (h2 != nullptr && h2->root.type != zel_link_entry_undefined &&
            (h2->root.type == zel_link_entry_defined ||
             h2->root.type == zel_link_entry_weak_defined)) {
          zel_section* sec = h2->root.u.def.section;
          val = h2->root.u.def.value + sec->output_offset +
                (sec->output_section != nullptr ? sec->output_section->vma : 0);
        }
      }
    } else if (!info->relocatable) {
      if (!info->callbacks->undefined_symbol(info, h->root.root.string, input, input_section,
                                             rel->r_vaddr - input_section->vma, true))
        return false;
    }

    zel_reloc_status rstat = _zel_final_link_relocate(howto, input, input_section, contents,
                                                      rel->r_vaddr - input_section->vma, val,
                                                      addend);
    switch (rstat) {
      case zel_reloc_ok:
        break;
      case zel_reloc_out_of_range:
        _zel_error_handler(ZEL_TEXT("%B: bad reloc address 0x%lx in section `%A'"), input,
                           input_section, static_cast<unsigned long>(rel->r_vaddr));
        zel_set_error(zel_error_bad_value);
        return false;
      case zel_reloc_overflow: {
        const char* name = nullptr;
        char buf[9];
        // A global is reported through its hash entry and the name stays null; a name is worked
        // out only for a local symbol or for a relocation without one. If the callback returns
        // true, the loop goes on with the next relocation.
        if (symndx == -1) {
          name = "*ABS*";
        } else if (h == nullptr) {
          name = _zel_coff_internal_syment_name(input, sym, buf);
          if (name == nullptr) return false;
        }
        if (!info->callbacks->reloc_overflow(info, h != nullptr ? &h->root : nullptr, name,
                                             howto->name, 0, input, input_section,
                                             rel->r_vaddr - input_section->vma))
          return false;
        break;
      }
      default:
        zel_assert(__FILE__, __LINE__);
        return false;
    }
  }
  (void)output;
  return true;
}
