// Copying one COFF input into the output of a final link: its local and function symbols
// (stripped, discarded or merged with an earlier input's identical tag), their auxiliary
// entries with indices renumbered, its line numbers moved to output addresses, and its
// sections' contents relocated. Global symbols are written at the end of the link.
#include <cstdlib>
#include <cstring>

#include "zel/coff/coff_link.h"
#include "zel/link/link_strip.h"

namespace {

bool is_tag_class(unsigned c) { return c == C_STRTAG || c == C_UNTAG || c == C_ENTAG; }

bool is_external_class(zel* file, unsigned c) {
  return c == C_EXT || c == C_WEAKEXT || (coff_data(file)->pe && c == C_NT_WEAK);
}

// These classes describe variables, members and arguments to a debugger. Stripping debugger
// symbols uses this test for absolute symbols, since their section number alone does not mark them
// as N_DEBUG.
bool is_debug_class(unsigned c) {
  switch (c) {
    case C_AUTO: case C_REG: case C_MOS: case C_ARG: case C_MOU: case C_MOE: case C_REGPARM:
    case C_FIELD: case C_EOS:
      return true;
    default:
      return false;
  }
}

// Marks, in a relocatable link with stripping or discarding, every symbol a relocation
// names, so that it is written whatever the settings say.
void mark_relocs(coff_link_state* f, zel* input) {
  if (!(input->flags & HAS_SYMS)) return;
  uint32_t count = coff_data(input)->raw_syment_count;
  for (zel_section* a = input->sections; a != nullptr; a = a->next) {
    if (!(a->flags & SEC_RELOC) || a->relocation_count < 1 || a->output_section == nullptr ||
        zel_is_abs_section(a->output_section))
      continue;
    // In a relocatable link the records are decoded into the next free slots of the output
    // section's array. relocation_count is not advanced here, so the later contents pass starts at
    // the same slots.
    coff_reloc_record* relocs = _zel_coff_read_internal_relocs(
        input, a, false, f->external_relocs, f->info->relocatable,
        f->info->relocatable
            ? f->section_info[a->output_section->format_index].relocs + a->output_section->relocation_count
            : f->internal_relocs);
    if (relocs == nullptr) continue;
    // The caller has zeroed sym_indices, so any nonzero slot means that a relocation names the
    // symbol. Indices outside the table are passed over here; the relocation pass reports them.
    for (uint32_t i = 0; i < a->relocation_count; ++i)
      if (relocs[i].r_symndx >= 0 && static_cast<uint32_t>(relocs[i].r_symndx) < count)
        f->sym_indices[relocs[i].r_symndx] = -1;
  }
}

// Whether a tag's name counts as empty for merging: a compiler-made name.
const char* merge_name(zel* input, const char* name) {
  char lead = input->target->symbol_leading_char;
  const char* n = name;
  if (lead != 0 && *n == lead) ++n;
  // With a leading character of '_', the name "_.1" is tested at its dot and falls under the
  // shared key, so such tags are told apart by class and members alone. A name like "_node" is
  // returned whole, underscore included.
  if (*n == '~' || *n == '.' || *n == '$') return "";
  if (*name == '~' || *name == '.' || *name == '$') return "";
  return name;
}

// Members must agree in order, type, referenced tag and name. The final test rejects a list that
// is merely the beginning of the other.
bool same_elements(const coff_debug_merge_element* a, const coff_debug_merge_element* b) {
  for (; a != nullptr && b != nullptr; a = a->next, b = b->next)
    if (a->type != b->type || a->tagndx != b->tagndx || std::strcmp(a->name, b->name) != 0)
      return false;
  return a == nullptr && b == nullptr;
}

}  // namespace

// The order of the stages matters. The first pass picks symbols and fills sym_indices; the second
// needs that map complete to renumber auxiliary entries, which may point forward. Line numbers
// then patch symbols still held in outsyms, after which the buffer is written. Relocations come
// last, using the map and the untouched input symbols. A false return can leave the output partly
// written.
bool _zel_coff_link_input_zel(coff_link_state* f, zel* input) {
  zel* output = f->output_zel;
  zel_link_info* info = f->info;
  const coff_backend_record* obk = coff_backend(output);
  const coff_backend_record* ibk = coff_backend(input);
  unsigned symesz = ibk->_zel_symesz;
  unsigned isymesz = symesz, osymesz = obk->_zel_symesz;
  unsigned linesz = ibk->_zel_linesz;
  // Line records are read, changed and written back in one buffer with one stride, so both formats
  // must use the same record size.
  if (linesz != obk->_zel_linesz) zel_assert(__FILE__, __LINE__);
  // When memory is not kept, the input's symbols are freed at the end of this function, so names
  // put in the string table must be copied.
  bool copy = !info->keep_memory;
  bool hash = !(output->flags & ZEL_TRADITIONAL_FORMAT);
  bool pe_in = coff_data(input)->pe, pe_out = coff_data(output)->pe;

  if (!_zel_coff_get_external_symbols(input)) return false;
  coff_file_data* icd = coff_data(input);
  uint32_t count = icd->raw_syment_count;
  const uint8_t* esym = icd->external_syms;
  // Output indices at or above syment_base belong to this input and are still in outsyms, at slot
  // index minus base: with a base of 100, symbol 103 is slot 3. Lower indices were written to the
  // file earlier and can be changed only there. The tests against this base below all rest on that
  // split.
  long syment_base = static_cast<long>(coff_data(output)->raw_syment_count);
  long output_index = syment_base;
  uint8_t* outsym = f->outsyms;

  if (pe_out && !process_embedded_commands(output, info, input)) return false;

  bool keep_marked = info->relocatable &&
                     (info->strip != zel_strip_none || info->discard != zel_discard_none);
  // sym_indices has two uses. Until the first pass reaches a slot, nonzero means that a relocation
  // needs the symbol; afterwards the slot holds the output index, or -1 for a symbol not written.
  if (keep_marked) {
    std::memset(f->sym_indices, 0, count * sizeof(long));
    mark_relocs(f, input);
  }

  coff_link_entry** sym_hash = icd->sym_hashes != nullptr ? obj_coff_sym_hashes(input) : nullptr;
  coff_symbol_entry* isymp = f->internal_syms;
  zel_section** secpp = f->sec_ptrs;
  long* indexp = f->sym_indices;

  // First pass: which symbols this input writes, and their values in the output.
  for (uint32_t i = 0; i < count;) {
    coff_symbol_entry isym;
    ibk->_zel_coff_swap_sym_in(input, esym, isymp);
    // This keeps a symbol from claiming auxiliary entries beyond the table. With 10 records, a
    // symbol at index 8 can have one at most, so a claimed 3 becomes 1.
    if (isymp->n_numaux > count - 1 - i) isymp->n_numaux = static_cast<uint8_t>(count - 1 - i);
    // Changes for the output are made to this copy. The entry in internal_syms keeps its input
    // values, which the second pass and the relocation code read later.
    isym = *isymp;
    coff_symbol_kind kind = ibk->_zel_coff_classify_symbol(input, &isym);
    if (kind == coff_kind_common)
      *secpp = &zel_com_section;
    else if (kind == coff_kind_undefined)
      *secpp = &zel_und_section;
    else
      *secpp = coff_section_from_zel_index(input, isym.n_scnum);
    unsigned add = 1 + isym.n_numaux;
    // The mark has to be read before the slot is reset to -1.
    bool dont_skip = keep_marked && *indexp != 0;
    *indexp = -1;
    bool skip = false, global = false;

    // A global kept for a relocation under strip-all is still global: its entry gets its
    // output index, so that the globals pass does not write it a second time.
    if (info->strip == zel_strip_all && !dont_skip) {
      skip = true;
    } else if (kind == coff_kind_global || kind == coff_kind_common) {
      global = true;
      // Global functions are written here, among this input's symbols; other globals are left to
      // the globals pass even when a relocation names them.
      if (!coff_isfcn(isym.n_type)) skip = true;
    } else if (kind == coff_kind_undefined) {
      global = true;
      skip = true;
    } else if (info->discard == zel_discard_all && !dont_skip) {
      skip = true;
    }
    // A section symbol of a discarded section, or of an output section that gets no
    // header for being empty, has nothing to name.
    if (!skip && !dont_skip && isym.n_sclass == C_STAT && isym.n_type == 0 && isym.n_numaux > 0 &&
        ((*secpp)->output_section == &zel_abs_section ||
         ((*secpp)->output_section != nullptr && coff_section_dropped((*secpp)->output_section))))
      skip = true;
    // A symbol of a section that goes nowhere in the output cannot be written: not placed,
    // or placed in an output section the linker dropped as empty.
    if (!skip && isym.n_scnum > 0 &&
        ((*secpp)->output_section == nullptr || ((*secpp)->output_section->flags & SEC_EXCLUDE)))
      skip = true;
    if (!skip && !dont_skip && info->strip == zel_strip_debugger &&
        (isym.n_scnum == N_DEBUG || (isym.n_scnum == N_ABS && (is_debug_class(isym.n_sclass) ||
                                                                isym.n_sclass == C_FIELD))))
      skip = true;
    char buf[9];
    const char* name = nullptr;
    if (!skip && !dont_skip &&
        (info->strip == zel_strip_some || info->discard == zel_discard_local_labels)) {
      name = _zel_coff_internal_syment_name(input, &isym, buf);
      if (name == nullptr) return false;
      // Discarding local labels never drops a global, while a list of names to strip applies to
      // both. A symbol named by a relocation does not get this far.
      if ((info->strip == zel_strip_some && _zel_link_strips_name(info, name)) ||
          (!global && info->discard == zel_discard_local_labels &&
           zel_is_local_label_name(input, name)))
        skip = true;
    }

    // A tag whose members match a tag an earlier input wrote is not written again.
    if (!skip && !(output->flags & ZEL_TRADITIONAL_FORMAT) && is_tag_class(isym.n_sclass) &&
        isym.n_numaux == 1) {
      name = _zel_coff_internal_syment_name(input, &isym, buf);
      if (name == nullptr) return false;
      const char* key = merge_name(input, name);
      auto* mh = reinterpret_cast<coff_debug_merge_entry*>(
          zel_hash_lookup(&f->debug_merge, key, true, true));
      if (mh == nullptr) return false;
      auto* mt = static_cast<coff_debug_merge_type*>(zel_alloc(input, sizeof(coff_debug_merge_type)));
      if (mt == nullptr) return false;
      mt->type_class = isym.n_sclass;
      mt->elements = nullptr;
      coff_aux_entry aux;
      ibk->_zel_coff_swap_aux_in(input, esym + isymesz, isym.n_type, isym.n_sclass, 0,
                                 isym.n_numaux, &aux);
      uintptr_t end = aux.x_sym.x_fcnary.x_fcn.x_endndx;
      coff_debug_merge_element** epp = &mt->elements;
      bool bad = false;
      // Both bounds are needed: the end index comes from the input and may lie past its table.
      for (uint64_t m = i + add; m < end && m < count;) {
        const uint8_t* esl = icd->external_syms + m * isymesz;
        coff_symbol_entry msym;
        ibk->_zel_coff_swap_sym_in(input, esl, &msym);
        auto* e = static_cast<coff_debug_merge_element*>(
            zel_alloc(input, sizeof(coff_debug_merge_element)));
        if (e == nullptr) return false;
        char mbuf[9];
        const char* mname = _zel_coff_internal_syment_name(input, &msym, mbuf);
        if (mname == nullptr) return false;
        char* ncopy = static_cast<char*>(zel_alloc(input, std::strlen(mname) + 1));
        if (ncopy == nullptr) return false;
        std::strcpy(ncopy, mname);
        e->name = ncopy;
        e->type = msym.n_type;
        e->tagndx = 0;
        e->next = nullptr;
        if (msym.n_numaux > 0 && msym.n_type != 0 && msym.n_sclass != C_EOS &&
            m + 1 < count) {
          coff_aux_entry eaux;
          ibk->_zel_coff_swap_aux_in(input, esl + isymesz, msym.n_type, msym.n_sclass, 0,
                                     msym.n_numaux, &eaux);
          long indx = static_cast<long>(eaux.x_sym.x_tagndx);
          // A member's reference to an earlier tag is compared by output index, so equal
          // structures from two inputs match when they refer to the same written tag, including
          // one that was itself merged. References to this tag, to a later one or to an unwritten
          // one all compare as 0.
          if (indx > 0 && indx < static_cast<long>(i)) {
            e->tagndx = f->sym_indices[indx];
            if (e->tagndx < 0) e->tagndx = 0;
          } else if (indx > 0) {
            e->tagndx = 0;
          }
        }
        *epp = e;
        epp = &e->next;
        if (msym.n_numaux + 1u == 0) {
          bad = true;
          break;
        }
        m += 1 + msym.n_numaux;
      }
      if (!bad && mt->elements != nullptr) {
        coff_debug_merge_type* found = nullptr;
        for (coff_debug_merge_type* t = mh->types; t != nullptr; t = t->next)
          if (t->type_class == mt->type_class && same_elements(t->elements, mt->elements)) {
            found = t;
            break;
          }
        // Only a tag below syment_base, from an earlier input, may replace this one. The second
        // pass takes any index at or above the base as written by this input, so a merge within
        // one input would make it fill the auxiliary slots of the first copy again.
        if (found == nullptr || found->indx >= syment_base) {
          mt->indx = output_index;
          mt->next = mh->types;
          mh->types = mt;
        } else {
          *indexp = found->indx;
          // The whole group goes with the tag: at index 20 with an end of 30, add becomes 10. If
          // the end index is not past the tag's own entries, or is beyond the table, only the tag
          // and its auxiliary entries are skipped.
          uint64_t skip_to = end > i + add && end <= count ? end : i + add;
          add = static_cast<unsigned>(skip_to - i);
          skip = true;
        }
      }
    }

    if (!skip) {
      // A leading zero byte with a nonzero offset means that the name is in the input's string
      // table. It is added to the output's table, and the offset is counted past the four-byte
      // length field.
      if (isym.n_name_u.n_name[0] == 0 && isym.n_name_u.n.offset != 0) {
        name = _zel_coff_internal_syment_name(input, &isym, buf);
        if (name == nullptr) return false;
        uint32_t indx = _zel_stringtab_add(f->strtab, name, hash, copy);
        if (indx == static_cast<uint32_t>(-1)) return false;
        isym.n_name_u.n.offset = indx + 4;
      }
      switch (isym.n_sclass) {
        case C_AUTO: case C_MOS: case C_EOS: case C_MOE: case C_MOU: case C_UNTAG:
        case C_STRTAG: case C_ENTAG: case C_TPDEF: case C_ARG: case C_USTATIC: case C_REG:
        case C_REGPARM: case C_FIELD:
          break;
        case C_FCN:
          // In PE input only ".bf" goes on to the address change below. Other C_FCN symbols get
          // the output section's number and keep their value as it is.
          if (pe_in && isym.n_scnum > 0) {
            char fbuf[9];
            const char* fname = _zel_coff_internal_syment_name(input, &isym, fbuf);
            if (fname != nullptr && std::strcmp(fname, ".bf") != 0) {
              isym.n_scnum = static_cast<int16_t>((*secpp)->output_section->format_index);
              break;
            }
          }
          [[fallthrough]];
        default:
        case C_LABEL:
        case C_STAT:
        case C_EXT:
        case C_NT_WEAK:
        case C_WEAKEXT:
          if (isym.n_sclass == C_FILE) {
            // File symbols form a chain in which each value is the index of the next. The previous
            // one is corrected in outsyms if it belongs to this input, otherwise in the output
            // file. Nothing is written if it already holds this index, as when the next input
            // starts directly with its file symbol.
            if (f->last_file_index != -1 &&
                static_cast<long>(f->last_file.n_value) != output_index) {
              f->last_file.n_value = static_cast<uint32_t>(output_index);
              if (f->last_file_index >= syment_base) {
                obk->_zel_coff_swap_sym_out(output, &f->last_file,
                                            f->outsyms + (f->last_file_index - syment_base) * osymesz);
              } else {
                file_ptr pos = coff_data(output)->sym_filepos + f->last_file_index * osymesz;
                uint8_t tmp[COFF_SYMESZ];
                obk->_zel_coff_swap_sym_out(output, &f->last_file, tmp);
                if (zel_seek(output, pos, SEEK_SET) != 0 ||
                    zel_bwrite(tmp, osymesz, output) != osymesz)
                  return false;
              }
            }
            f->last_file_index = output_index;
            f->last_file = isym;
            break;
          }
          if (isym.n_scnum > 0 && (*secpp)->output_section != nullptr) {
            zel_section* s = *secpp;
            isym.n_scnum = static_cast<int16_t>(s->output_section->format_index);
            // For plain COFF on both sides, a value of 0x120 in a section at 0x100, placed at
            // offset 0x40 of an output section at 0x1000, becomes 0x120 + 0x40 - 0x100 + 0x1000 =
            // 0x1060. PE output leaves out the last term, and PE input the subtraction.
            isym.n_value += s->output_offset;
            if (!pe_in) isym.n_value -= s->vma;
            if (coff_section_dropped(s->output_section)) {
              // In an empty output section, which gets no header: its address, absolute.
              isym.n_scnum = N_ABS;
              isym.n_value += s->output_section->vma;
            } else if (!pe_out) {
              isym.n_value += s->output_section->vma;
            }
          }
          break;
      }
      if (info->task_link && is_external_class(input, isym.n_sclass)) isym.n_sclass = C_STAT;
      obk->_zel_coff_swap_sym_out(output, &isym, outsym);
      *indexp = output_index;
      if (global) {
        coff_link_entry* h = sym_hash != nullptr ? sym_hash[i] : nullptr;
        if (h == nullptr) {
          zel_set_error(zel_error_bad_value);
          return false;
        }
        // With the index stored, the globals pass sees the symbol as written, and relocations in
        // this and later inputs can use it directly.
        h->indx = static_cast<int32_t>(output_index);
      }
      // The auxiliary entries' slots are reserved here but filled only in the second pass, when
      // the new indices of all this input's symbols are known.
      output_index += add;
      outsym += add * osymesz;
    }
    esym += add * isymesz;
    isymp += add;
    secpp += add;
    indexp += add;
    // Auxiliary slots get no section and the index -1, so an index that points into one is treated
    // as naming a symbol that was not written.
    for (unsigned k = 1; k < add; ++k) {
      secpp[-static_cast<long>(k)] = nullptr;
      indexp[-static_cast<long>(k)] = -1;
    }
    i += add;
  }
  // Skipped tag members keep the slots the loop left; mark them not written.
  // (Slots of a skipped tag's members already hold -1 from the advance above.)

  // Second pass: auxiliary entries, with end and tag indices renumbered.
  uint8_t* const outsym_end = outsym;
  esym = icd->external_syms;
  isymp = f->internal_syms;
  indexp = f->sym_indices;
  outsym = f->outsyms;
  for (uint32_t i = 0; i < count;) {
    unsigned add = 1 + isymp->n_numaux;
    coff_link_entry* h = sym_hash != nullptr ? sym_hash[i] : nullptr;
    // An index below syment_base is either -1 or a tag merged into an earlier input's copy;
    // neither has slots in outsyms to fill.
    bool written = *indexp >= syment_base;
    if ((written || (h != nullptr && h->aux_input == input)) && isymp->n_numaux > 0) {
      if (!written) {
        // Its global entry writes the auxiliary entries at the end.
        esym += add * isymesz;
        isymp += add;
        indexp += add;
        i += add;
        continue;
      }
      coff_symbol_entry isym = *isymp;
      uint8_t* out_aux = outsym + ((*indexp - syment_base) + 1) * osymesz;
      const uint8_t* esl = esym + isymesz;
      for (unsigned a = 0; a < isym.n_numaux; ++a, esl += isymesz, out_aux += osymesz) {
        coff_aux_entry aux;
        if (h != nullptr && h->aux != nullptr && a < h->numaux)
          aux = h->aux[a];
        else
          ibk->_zel_coff_swap_aux_in(input, esl, isym.n_type, isym.n_sclass, static_cast<int>(a),
                                     isym.n_numaux, &aux);
        if (isym.n_sclass == C_FILE) {
          // A long file name is held as an offset into the input's string table. Offsets below 4
          // would fall in the length field and are left alone; one beyond the table gives an empty
          // name.
          if (aux.x_file.x_n.x_zeroes == 0 && aux.x_file.x_fname[0] == 0 &&
              aux.x_file.x_n.x_offset >= 4) {
            const char* strings = _zel_coff_read_string_table(input);
            if (strings == nullptr) return false;
            const char* fname = aux.x_file.x_n.x_offset < icd->strings_size
                                    ? strings + aux.x_file.x_n.x_offset
                                    : "";
            uint32_t indx = _zel_stringtab_add(f->strtab, fname, hash, copy);
            if (indx == static_cast<uint32_t>(-1)) return false;
            aux.x_file.x_n.x_offset = indx + 4;
          }
        } else if ((isym.n_sclass != C_STAT || isym.n_type != 0) && isym.n_sclass != C_NT_WEAK) {
          if (a == 0 && (coff_isfcn(isym.n_type) || is_tag_class(isym.n_sclass) ||
                         isym.n_sclass == C_BLOCK || isym.n_sclass == C_FCN)) {
            long indx = static_cast<long>(aux.x_sym.x_fcnary.x_fcn.x_endndx);
            if (indx > 0 && indx < static_cast<long>(count)) {
              // The first symbol at or after it that this input wrote.
              while (indx < static_cast<long>(count) && f->sym_indices[indx] < 0) ++indx;
              // If no written symbol follows, the end becomes output_index, one past this input's
              // last record. With an end of 12, where 12 was dropped and 13 went to output index
              // 57, the result is 57.
              aux.x_sym.x_fcnary.x_fcn.x_endndx = static_cast<uintptr_t>(
                  indx >= static_cast<long>(count) ? output_index : f->sym_indices[indx]);
            }
          }
          long tag = static_cast<long>(aux.x_sym.x_tagndx);
          if (tag > 0 && tag < static_cast<long>(count)) {
            long symindx = f->sym_indices[tag];
            // A tag that was not written becomes 0, meaning no tag. For a merged tag the map holds
            // the earlier copy's index, so the reference moves there unaided.
            aux.x_sym.x_tagndx = static_cast<uintptr_t>(symindx < 0 ? 0 : symindx);
          }
          // The ".bf" chain: each ".bf" points at the next.
          if (a == 0 && isym.n_sclass == C_FCN) {
            char fbuf[9];
            const char* fname = _zel_coff_internal_syment_name(input, &isym, fbuf);
            if (fname != nullptr && std::strcmp(fname, ".bf") == 0) {
              if (f->last_bf_index != -1) {
                // last_bf keeps the previous ".bf" auxiliary entry, possibly from an earlier
                // input, and its index says whether to patch outsyms or the file. This has to
                // happen before the current entry replaces it.
                f->last_bf.x_sym.x_fcnary.x_fcn.x_endndx = static_cast<uintptr_t>(*indexp);
                if (f->last_bf_index >= syment_base) {
                  obk->_zel_coff_swap_aux_out(output, &f->last_bf, isym.n_type, isym.n_sclass, 0,
                                              isym.n_numaux,
                                              f->outsyms + (f->last_bf_index - syment_base) * osymesz);
                } else {
                  uint8_t tmp[COFF_AUXESZ];
                  obk->_zel_coff_swap_aux_out(output, &f->last_bf, isym.n_type, isym.n_sclass, 0,
                                              isym.n_numaux, tmp);
                  file_ptr pos = coff_data(output)->sym_filepos + f->last_bf_index * osymesz;
                  if (zel_seek(output, pos, SEEK_SET) != 0 ||
                      zel_bwrite(tmp, osymesz, output) != osymesz)
                    return false;
                }
              }
              // An entry that already has a forward index needs no patch, so nothing is
              // remembered. Otherwise it waits for the next ".bf"; the + 1 stores the index of the
              // auxiliary entry, not of its symbol.
              if (aux.x_sym.x_fcnary.x_fcn.x_endndx != 0) {
                f->last_bf_index = -1;
              } else {
                f->last_bf = aux;
                f->last_bf_index = *indexp + 1;
              }
            }
          }
        }
        obk->_zel_coff_swap_aux_out(output, &aux, isym.n_type, isym.n_sclass, static_cast<int>(a),
                                    isym.n_numaux, out_aux);
      }
    }
    esym += add * isymesz;
    isymp += add;
    indexp += add;
    i += add;
  }

  // Line numbers.
  if (info->strip == zel_strip_none || info->strip == zel_strip_some) {
    for (zel_section* o = input->sections; o != nullptr; o = o->next) {
      if (o->line_number_count == 0 || o->output_section == nullptr ||
          !(o->output_section->flags & SEC_HAS_CONTENTS) || !o->linker_mark)
        continue;
      uint64_t amt = uint64_t{o->line_number_count} * linesz;
      if (!_zel_size_fits_file(input, static_cast<uint64_t>(o->lines_position) + amt) ||
          zel_seek(input, o->lines_position, SEEK_SET) != 0 ||
          zel_bread(f->linenos, static_cast<zel_size_type>(amt), input) != amt)
        return false;
      zel_section* os = o->output_section;
      zel_vma offset = os->vma + o->output_offset - o->vma;
      uint8_t* eline = f->linenos;
      // Kept records are packed towards the front of the same buffer. oeline never gets ahead of
      // eline, so no record is overwritten before it is read.
      uint8_t* oeline = f->linenos;
      bool skipping = false;
      for (uint32_t n = 0; n < o->line_number_count; ++n, eline += linesz) {
        coff_line_record iline;
        ibk->_zel_coff_swap_lineno_in(input, eline, &iline);
        // A line number of 0 opens a function's run and names its symbol; the records after it
        // carry addresses. If that symbol was not written, its record and the ones after it are
        // dropped until the next such opening.
        if (iline.l_lnno != 0) {
          iline.l_addr.l_paddr += offset;
        } else if (iline.l_addr.l_symndx >= 0 &&
                   static_cast<uint32_t>(iline.l_addr.l_symndx) < count) {
          long indx = f->sym_indices[iline.l_addr.l_symndx];
          if (indx < 0) {
            skipping = true;
          } else {
            skipping = false;
            iline.l_addr.l_symndx = static_cast<int32_t>(indx);
            // The function's aux entry points at its line numbers in the output.
            if (indx >= syment_base) {
              // The second pass has already put this entry in outsyms in output form, so it is
              // decoded from there, given its line pointer and stored back. This must happen
              // before the buffer is written below.
              coff_symbol_entry is;
              uint8_t* os_sym = f->outsyms + (indx - syment_base) * osymesz;
              obk->_zel_coff_swap_sym_in(output, os_sym, &is);
              if ((coff_isfcn(is.n_type) || is.n_sclass == C_BLOCK) && is.n_numaux > 0) {
                coff_aux_entry ia;
                obk->_zel_coff_swap_aux_in(output, os_sym + osymesz, is.n_type, is.n_sclass, 0,
                                           is.n_numaux, &ia);
                ia.x_sym.x_fcnary.x_fcn.x_lnnoptr = static_cast<uint32_t>(
                    os->lines_position + file_ptr{os->line_number_count} * linesz +
                    (eline - f->linenos));
                obk->_zel_coff_swap_aux_out(output, &ia, is.n_type, is.n_sclass, 0, is.n_numaux,
                                            os_sym + osymesz);
              }
            }
          }
        }
        if (!skipping) {
          obk->_zel_coff_swap_lineno_out(output, &iline, oeline);
          oeline += linesz;
        }
      }
      zel_size_type bytes = static_cast<zel_size_type>(oeline - f->linenos);
      file_ptr pos = os->lines_position + file_ptr{os->line_number_count} * linesz;
      if (zel_seek(output, pos, SEEK_SET) != 0 || zel_bwrite(f->linenos, bytes, output) != bytes)
        return false;
      // The output section's count doubles as the place where the next input section's records go,
      // so it grows only by the records kept.
      os->line_number_count += bytes / linesz;
    }
  }

  // The last file symbol points at the next input's first symbol.
  if (f->last_file_index >= syment_base) {
    // The new value is kept in f->last_file too, which lets the next input tell whether the link
    // still needs correcting.
    f->last_file.n_value = static_cast<uint32_t>(output_index);
    obk->_zel_coff_swap_sym_out(output, &f->last_file,
                                f->outsyms + (f->last_file_index - syment_base) * osymesz);
  }

  // The buffer is written only now because the ".bf", line number and file symbol steps above
  // still change records in it.
  if (outsym_end > f->outsyms) {
    file_ptr pos = coff_data(output)->sym_filepos + syment_base * osymesz;
    zel_size_type amt = static_cast<zel_size_type>(outsym_end - f->outsyms);
    if (zel_seek(output, pos, SEEK_SET) != 0 || zel_bwrite(f->outsyms, amt, output) != amt)
      return false;
    if (coff_data(output)->raw_syment_count + amt / osymesz != static_cast<uint64_t>(output_index))
      zel_assert(__FILE__, __LINE__);
  }
  // The count stays at syment_base until here; the next input takes its own base from the new
  // value.
  coff_data(output)->raw_syment_count = static_cast<uint32_t>(output_index);

  // Contents and relocations.
  unsigned octets = zel_octets_per_byte(output);
  for (zel_section* o = input->sections; o != nullptr; o = o->next) {
    if (!o->linker_mark || (o->flags & SEC_LINKER_CREATED)) continue;
    // An empty section or one without contents has nothing to copy, but relocations against
    // missing contents are an error, since there would be nothing to apply them to.
    if (!(o->flags & SEC_HAS_CONTENTS) || (o->size == 0 && !(o->flags & SEC_RELOC))) {
      if ((o->flags & SEC_RELOC) && o->relocation_count != 0) {
        _zel_error_handler(ZEL_TEXT("%B: relocs in section `%A', but it has no contents"), input, o);
        zel_set_error(zel_error_no_section_contents);
        return false;
      }
      continue;
    }
    coff_section_extra* extra = coff_section_data(o);
    uint8_t* contents;
    // Contents already in memory are preferred and are then relocated in place. Otherwise they are
    // read into f->contents, a buffer shared by the sections, so each section must be written out
    // before the next is read.
    if (extra != nullptr && extra->contents != nullptr) {
      contents = extra->contents;
    } else if (o->flags & SEC_IN_MEMORY) {
      contents = o->contents;
    } else {
      zel_size_type sz = zel_section_disk_size(o);
      if (!zel_get_section_contents(input, o, f->contents, 0, sz)) return false;
      contents = f->contents;
    }
    if ((o->flags & SEC_RELOC) && o->relocation_count != 0) {
      zel_section* os = o->output_section;
      // In a relocatable link the records are decoded straight into the output section's array, so
      // the renumbering below changes what will be output. In a final link they are needed only
      // for this section and go to a scratch buffer.
      coff_reloc_record* target =
          info->relocatable ? f->section_info[os->format_index].relocs + os->relocation_count
                            : f->internal_relocs;
      coff_reloc_record* relocs =
          _zel_coff_read_internal_relocs(input, o, false, f->external_relocs, true, target);
      if (relocs == nullptr) return false;
      // This call needs input addresses and input symbol indices, so it has to come before the
      // loop that turns them into output ones.
      if (!ibk->_zel_coff_relocate_section(output, info, input, o, contents, relocs,
                                           f->internal_syms, f->sec_ptrs))
        return false;
      if (info->relocatable) {
        zel_vma offset = os->vma + o->output_offset - o->vma;
        coff_link_entry** rel_hash = f->section_info[os->format_index].rel_hashes + os->relocation_count;
        for (uint32_t r = 0; r < o->relocation_count; ++r, ++rel_hash) {
          coff_reloc_record* irel = relocs + r;
          irel->r_vaddr += static_cast<uint32_t>(offset);
          *rel_hash = nullptr;
          if (irel->r_symndx == -1) continue;
          if (irel->r_symndx < 0 || static_cast<uint32_t>(irel->r_symndx) >= count) {
            _zel_error_handler(ZEL_TEXT("%B: illegal symbol index %ld in relocs"), input,
                               static_cast<long>(irel->r_symndx));
            zel_set_error(zel_error_bad_value);
            return false;
          }
          coff_link_entry* h = sym_hash != nullptr ? sym_hash[irel->r_symndx] : nullptr;
          if (h != nullptr) {
            // A global already written gives its index at once. Otherwise the entry is kept in
            // rel_hashes for this relocation, and -2 makes the globals pass write the symbol even
            // if its name would be stripped.
            if (h->indx >= 0) {
              irel->r_symndx = h->indx;
            } else {
              *rel_hash = h;
              h->indx = -2;
            }
          } else {
            long indx = f->sym_indices[irel->r_symndx];
            if (indx != -1) {
              irel->r_symndx = static_cast<int32_t>(indx);
            } else {
              coff_symbol_entry* is = f->internal_syms + irel->r_symndx;
              char nbuf[9];
              const char* nm = _zel_coff_internal_syment_name(input, is, nbuf);
              if (nm == nullptr) return false;
              if (!info->callbacks->unattached_reloc(info, nm, input, o, irel->r_vaddr))
                return false;
            }
          }
        }
        // This moves the free slot past this section's records in both arrays, so it must wait
        // until the loop above has finished with them.
        os->relocation_count += o->relocation_count;
      }
    }
    // A section with stab information goes through the writer that works with the link's shared
    // stab table; any other is copied whole to its offset in the output section.
    if (extra != nullptr && extra->stab_info != nullptr) {
      if (!_zel_write_section_stabs(output, &coff_hash_table(info)->stab, o, &extra->stab_info,
                                    contents))
        return false;
    } else if (!zel_set_section_contents(output, o->output_section, contents,
                                         static_cast<file_ptr>(o->output_offset * octets),
                                         o->size)) {
      return false;
    }
  }
  (void)symesz;
  // The symbols can be released only now, since the relocation step above still looks up names and
  // values in them.
  if (!info->keep_memory && !_zel_coff_free_symbols(input)) return false;
  return true;
}
