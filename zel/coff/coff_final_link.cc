// The COFF final link: lays out the output's relocation, line-number and symbol areas,
// copies every COFF input in turn (local symbols, auxiliary entries, line numbers,
// contents and relocations, coff_link_input.cc), then writes the global symbols, the
// relocations of a relocatable link (with their final symbol indices) and the string
// table. Buffers are sized once for the largest input.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zel/coff/coff_link.h"

namespace {

void free_state(coff_link_state* f, zel* file) {
  if (f->strtab != nullptr) _zel_stringtab_free(f->strtab);
  f->strtab = nullptr;
  if (f->debug_merge_made) zel_hash_table_free(&f->debug_merge);
  f->debug_merge_made = false;
  if (f->section_info != nullptr) {
    for (unsigned i = 0; i <= file->section_count; ++i) {
      std::free(f->section_info[i].relocs);
      std::free(f->section_info[i].rel_hashes);
    }
    std::free(f->section_info);
    f->section_info = nullptr;
  }
  std::free(f->internal_syms);
  std::free(f->sec_ptrs);
  std::free(f->sym_indices);
  std::free(f->outsyms);
  std::free(f->linenos);
  std::free(f->contents);
  std::free(f->external_relocs);
  std::free(f->internal_relocs);
  f->internal_syms = nullptr;
  f->sec_ptrs = nullptr;
  f->sym_indices = nullptr;
  f->outsyms = nullptr;
  f->linenos = nullptr;
  f->contents = nullptr;
  f->external_relocs = nullptr;
  f->internal_relocs = nullptr;
}

template <class T>
bool alloc(T** p, uint64_t count, bool always = false) {
  if (count == 0 && !always) return true;
  *p = static_cast<T*>(zel_malloc2(static_cast<zel_size_type>(std::max<uint64_t>(count, 1)),
                                   sizeof(T)));
  return *p != nullptr;
}

// The relocations of a relocatable link, with the indices the globals got at the end.
bool write_output_relocs(coff_link_state* f, zel* file) {
  const coff_backend_record* bk = coff_backend(file);
  for (zel_section* o = file->sections; o != nullptr; o = o->next) {
    if (o->relocation_count == 0) continue;
    coff_link_section_info& si = f->section_info[o->format_index];
    for (uint32_t i = 0; i < o->relocation_count; ++i) {
      coff_link_entry* h = si.rel_hashes[i];
      if (h == nullptr) continue;
      if (h->indx < 0) zel_assert(__FILE__, __LINE__);
      si.relocs[i].r_symndx = h->indx;
    }
    bool overflow = coff_data(file)->pe && o->relocation_count >= 0xffff;
    uint64_t n = o->relocation_count + (overflow ? 1 : 0);
    auto* buf = static_cast<uint8_t*>(zel_malloc(static_cast<zel_size_type>(n * bk->_zel_relsz)));
    if (buf == nullptr) return false;
    uint8_t* p = buf;
    if (overflow) {
      // The true count goes in the first record, which counts itself.
      coff_reloc_record first{};
      first.r_vaddr = o->relocation_count + 1;
      bk->_zel_coff_swap_reloc_out(file, &first, p);
      p += bk->_zel_relsz;
    }
    for (uint32_t i = 0; i < o->relocation_count; ++i, p += bk->_zel_relsz)
      bk->_zel_coff_swap_reloc_out(file, &si.relocs[i], p);
    bool ok = zel_seek(file, o->relocations_position, SEEK_SET) == 0 &&
              zel_bwrite(buf, static_cast<zel_size_type>(n * bk->_zel_relsz), file) ==
                  n * bk->_zel_relsz;
    std::free(buf);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// Whether the data an input section's header claims lies inside its file: the contents read
// into the final link's buffers and, for a COFF input, the relocations it does not hold in
// memory and (when they are copied) its line numbers. A damaged header is refused before it
// sizes anything.
bool _zel_coff_section_in_file(zel_section* sec, bool lines) {
  zel* in = sec->owner;
  bool coff = coff_has_data(in);
  auto fits = [&](file_ptr at, uint64_t count, unsigned size) {
    return count == 0 || _zel_size_fits_file(in, static_cast<uint64_t>(at) + count * size);
  };
  bool ok = (sec->flags & (SEC_HAS_CONTENTS | SEC_IN_MEMORY)) != SEC_HAS_CONTENTS ||
            fits(coff ? sec->contents_position : 0, zel_section_disk_size(sec), 1);
  if (ok && coff) {
    const coff_backend_record* bk = coff_backend(in);
    const coff_section_extra* extra = coff_section_data(sec);
    bool relocs_held = extra != nullptr && extra->relocs != nullptr;
    ok = (relocs_held || fits(sec->relocations_position, sec->relocation_count, bk->_zel_relsz)) &&
         (!lines || fits(sec->lines_position, sec->line_number_count, bk->_zel_linesz));
  }
  if (!ok) {
    _zel_error_handler(ZEL_TEXT("%B: section `%A' runs past the end of the file"), in, sec);
    zel_set_error(zel_error_file_truncated, in);
  }
  return ok;
}

bool _zel_coff_final_link(zel* file, zel_link_info* info) {
  const coff_backend_record* bk = coff_backend(file);
  unsigned symesz = bk->_zel_symesz;
  coff_link_state flaginfo{};
  coff_link_state* f = &flaginfo;
  f->info = info;
  f->output_zel = file;
  f->last_file_index = -1;
  f->last_bf_index = -1;
  coff_data(file)->link_info = info;

  auto fail = [&]() {
    free_state(f, file);
    return false;
  };
  f->strtab = _zel_stringtab_init();
  if (f->strtab == nullptr) return fail();
  if (!zel_hash_table_init(&f->debug_merge, _zel_coff_debug_merge_hash_newfunc,
                           sizeof(coff_debug_merge_entry)))
    return fail();
  f->debug_merge_made = true;

  if (!file->output_has_begun && !bk->_zel_coff_compute_section_file_positions(file))
    return fail();

  // Counts and maxima over the link orders; relocation positions.
  file_ptr rel_filepos = coff_data(file)->relocbase;
  bool pe = coff_data(file)->pe;
  uint64_t max_contents_size = 0, max_lineno_count = 0, max_reloc_count = 0;
  bool long_section_names = false;
  for (zel_section* o = file->sections; o != nullptr; o = o->next) {
    o->relocation_count = 0;
    o->line_number_count = 0;
    for (zel_link_order* p = o->link_list_head.link_order; p != nullptr; p = p->next) {
      if (p->type == zel_indirect_link_order) {
        zel_section* sec = p->u.indirect.section;
        sec->linker_mark = true;
        bool lines = info->strip == zel_strip_none || info->strip == zel_strip_some;
        if (!_zel_coff_section_in_file(sec, lines)) return fail();
        if (lines) o->line_number_count += sec->line_number_count;
        if (info->relocatable) o->relocation_count += sec->relocation_count;
        // Only contents read from the file go through the buffer.
        if ((sec->flags & (SEC_HAS_CONTENTS | SEC_IN_MEMORY)) == SEC_HAS_CONTENTS)
          max_contents_size = std::max<uint64_t>(max_contents_size, zel_section_disk_size(sec));
        if (lines) max_lineno_count = std::max<uint64_t>(max_lineno_count, sec->line_number_count);
        max_reloc_count = std::max<uint64_t>(max_reloc_count, sec->relocation_count);
      } else if (info->relocatable && (p->type == zel_section_reloc_link_order ||
                                       p->type == zel_symbol_reloc_link_order)) {
        ++o->relocation_count;
      }
    }
    if (o->relocation_count == 0) {
      o->flags &= ~SEC_RELOC;
      o->relocations_position = 0;
    } else {
      o->flags |= SEC_RELOC;
      o->relocations_position = rel_filepos;
      rel_filepos += file_ptr{o->relocation_count} * bk->_zel_relsz;
      if (pe && o->relocation_count >= 0xffff) rel_filepos += bk->_zel_relsz;
    }
    if (bk->_zel_coff_long_section_names && std::strlen(o->name) > 8) {
      if (_zel_stringtab_add(f->strtab, o->name, false, false) == static_cast<uint32_t>(-1))
        return fail();
      long_section_names = true;
    }
  }

  if (info->relocatable) {
    f->section_info = static_cast<coff_link_section_info*>(
        zel_zmalloc2(file->section_count + 1, sizeof(coff_link_section_info)));
    if (f->section_info == nullptr) return fail();
  }

  file_ptr line_filepos = rel_filepos;
  for (zel_section* o = file->sections; o != nullptr; o = o->next) {
    if (o->line_number_count == 0) {
      o->lines_position = 0;
    } else {
      o->lines_position = line_filepos;
      line_filepos += file_ptr{o->line_number_count} * bk->_zel_linesz;
    }
    if (o->relocation_count != 0) {
      if (!info->relocatable) zel_assert(__FILE__, __LINE__);
      if (static_cast<unsigned>(o->format_index) > file->section_count) return fail();
      coff_link_section_info& si = f->section_info[o->format_index];
      si.relocs = static_cast<coff_reloc_record*>(
          zel_malloc2(o->relocation_count, sizeof(coff_reloc_record)));
      si.rel_hashes = static_cast<coff_link_entry**>(
          zel_zmalloc2(o->relocation_count, sizeof(coff_link_entry*)));
      if (si.relocs == nullptr || si.rel_hashes == nullptr) return fail();
      max_reloc_count = std::max<uint64_t>(max_reloc_count, o->relocation_count);
    }
    o->relocation_count = 0;
    o->line_number_count = 0;
  }
  coff_data(file)->sym_filepos = line_filepos;

  uint64_t max_sym_count = 0;
  for (zel* sub = info->input_files; sub != nullptr; sub = sub->link_next) {
    sub->output_has_begun = false;
    if (coff_has_data(sub))
      max_sym_count = std::max<uint64_t>(max_sym_count, coff_data(sub)->raw_syment_count);
  }
  if (!alloc(&f->internal_syms, max_sym_count) || !alloc(&f->sec_ptrs, max_sym_count) ||
      !alloc(&f->sym_indices, max_sym_count) ||
      !alloc(&f->outsyms, (max_sym_count + 1) * symesz, true) ||
      !alloc(&f->linenos, max_lineno_count * bk->_zel_linesz) ||
      !alloc(&f->contents, max_contents_size) ||
      !alloc(&f->external_relocs, max_reloc_count * bk->_zel_relsz) ||
      (!info->relocatable && !alloc(&f->internal_relocs, max_reloc_count)))
    return fail();

  coff_data(file)->raw_syment_count = 0;
  if (bk->_zel_coff_start_final_link != nullptr && !bk->_zel_coff_start_final_link(file, info))
    return fail();

  for (zel_section* o = file->sections; o != nullptr; o = o->next) {
    for (zel_link_order* p = o->link_list_head.link_order; p != nullptr; p = p->next) {
      if (p->type == zel_indirect_link_order) {
        zel* input = p->u.indirect.section->owner;
        if (input->target->flavour == zel_target_coff_flavour && coff_has_data(input)) {
          if (!coff_backend(input)->_zel_coff_link_output_has_begun(input, f)) {
            if (!_zel_coff_link_input_zel(f, input)) return fail();
            input->output_has_begun = true;
          }
          continue;
        }
        if (!_zel_default_link_order(file, info, o, p)) return fail();
      } else if (p->type == zel_section_reloc_link_order ||
                 p->type == zel_symbol_reloc_link_order) {
        if (!_zel_coff_reloc_link_order(file, f, o, p)) return fail();
      } else if (!_zel_default_link_order(file, info, o, p)) {
        return fail();
      }
    }
  }

  if (!bk->_zel_coff_final_link_postscript(file, info)) return fail();
  zel_hash_table_free(&f->debug_merge);
  f->debug_merge_made = false;

  // The last file symbol points at the first global.
  if (f->last_file_index != -1 &&
      static_cast<long>(f->last_file.n_value) != static_cast<long>(coff_data(file)->raw_syment_count)) {
    f->last_file.n_value = coff_data(file)->raw_syment_count;
    bk->_zel_coff_swap_sym_out(file, &f->last_file, f->outsyms);
    file_ptr pos = coff_data(file)->sym_filepos + file_ptr{f->last_file_index} * symesz;
    if (zel_seek(file, pos, SEEK_SET) != 0 || zel_bwrite(f->outsyms, symesz, file) != symesz)
      return fail();
  }

  if (info->task_link) {
    f->failed = false;
    zel_link_hash_traverse(info->hash, _zel_coff_write_task_globals, f);
    if (f->failed) return fail();
  }
  f->failed = false;
  zel_link_hash_traverse(info->hash, _zel_coff_write_global_sym, f);
  if (f->failed) return fail();

  if (info->relocatable && max_reloc_count > 0 && !write_output_relocs(f, file)) return fail();

  coff_link_table* table = coff_hash_table(info);
  if (table->stab.stabstr != nullptr && !_zel_write_stab_strings(file, &table->stab))
    return fail();

  if (coff_data(file)->raw_syment_count > 0 || long_section_names) {
    file_ptr pos = coff_data(file)->sym_filepos +
                   file_ptr{coff_data(file)->raw_syment_count} * symesz;
    uint8_t size[4];
    H_PUT_32(file, _zel_stringtab_size(f->strtab) + 4, size);
    if (zel_seek(file, pos, SEEK_SET) != 0 || zel_bwrite(size, 4, file) != 4 ||
        !_zel_stringtab_emit(file, f->strtab))
      return fail();
    coff_data(file)->strings_written = true;
  }
  free_state(f, file);
  file->symbol_count = 0;
  return true;
}
