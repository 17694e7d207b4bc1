// COFF line numbers: each section's records, read into a line cache of runs that each start
// with an entry naming a function symbol, and the nearest-line lookup, which asks the stabs
// and DWARF 2 readers first, then takes the file from the file symbols and the function and
// line from the runs. Lines inside a run are relative to the function's ".bf" line base.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "zel/coff/coff_write.h"
#include "zel/dwarf/dwarf_lines.h"

namespace {

// The symbol record behind native entry INDEX, or null when the entry is an auxiliary one.
coff_symbol_record* symbol_at(coff_file_data* cd, uint32_t index) {
  // An index at or past raw_syment_count, or a file whose symbol records have not been built,
  // gives null before the native table is touched.
  if (index >= cd->raw_syment_count || cd->symbols == nullptr) return nullptr;
  coff_table_entry* native = cd->raw_syments + index;
  // The name field's zeroes word is read here as the address of a record in cd->symbols. It is
  // checked before use, because an entry that holds something else there would give a wild
  // pointer: it must not lie below the array, must fall on a whole record and must stay under the
  // entry count.
  uintptr_t word = native->u.syment.n_name_u.n.zeroes;
  uintptr_t base = reinterpret_cast<uintptr_t>(cd->symbols);
  if (word < base) return nullptr;
  uintptr_t n = (word - base) / sizeof(coff_symbol_record);
  if ((word - base) % sizeof(coff_symbol_record) != 0 || n >= cd->raw_syment_count) return nullptr;
  coff_symbol_record* sym = cd->symbols + n;
  // The record has to point back at the same native entry. A word that only happens to look like a
  // record address fails this test.
  return sym->native == native ? sym : nullptr;
}

}  // namespace

// Reads SIZE bytes at WHERE into memory taken from the file's own allocator, so callers do not
// free the result. Null means a bad position, a size that does not fit, or a failed allocation,
// seek or short read.
void* buy_and_read(zel* file, file_ptr where, uint64_t size) {
  // A size the file cannot hold is "file truncated" before anything is allocated.
  if (where < 0 || !_zel_size_fits_file(file, static_cast<uint64_t>(where) + size)) return nullptr;
  // The size is narrowed to zel_size_type below, so anything over 32 bits is refused first instead
  // of being cut to a smaller read.
  if (size > 0xffffffffu) {
    zel_set_error(zel_error_file_truncated);
    return nullptr;
  }
  auto n = static_cast<zel_size_type>(size);
  void* area = zel_alloc(file, n);
  if (area == nullptr) return nullptr;
  if (zel_seek(file, where, SEEK_SET) != 0 || zel_bread(area, n, file) != n) return nullptr;
  return area;
}

// Turns the section's native records into zel_line_entry runs, links each function symbol to its
// run through lineno, and sets asect->line_numbers last. A failure therefore leaves that field
// unset. A section without records succeeds and keeps a null cache.
bool coff_slurp_line_table(zel* file, zel_section* asect) {
  if (asect->line_number_count == 0) return true;
  if (asect->line_numbers != nullptr) zel_assert(__FILE__, __LINE__);
  uint32_t count = asect->line_number_count;
  // The product is formed in 64 bits, so a large record count cannot wrap to a small size.
  uint64_t bytes = uint64_t{count} * COFF_LINESZ;
  void* native = buy_and_read(file, asect->lines_position, bytes);
  if (native == nullptr) {
    _zel_error_handler(ZEL_TEXT("%B: warning: line number table read failed"), file);
    return false;
  }
  // The one entry beyond COUNT is for the terminator that ends the last run.
  auto* lineno_cache =
      static_cast<zel_line_entry*>(zel_alloc2(file, count + 1, sizeof(zel_line_entry)));
  if (lineno_cache == nullptr) return false;
  coff_file_data* cd = coff_data(file);
  const coff_backend_record* bk = coff_backend(file);
  const uint8_t* src = static_cast<const uint8_t*>(native);
  zel_line_entry* cache_ptr = lineno_cache;
  zel_vma prev_offset = 0;
  bool ordered = true;
  unsigned nbr_func = 0;
  for (uint32_t c = 0; c < count; ++c, src += COFF_LINESZ, ++cache_ptr) {
    coff_line_record dst{};
    bk->_zel_coff_swap_lineno_in(file, src, &dst);
    cache_ptr->line_number = dst.l_lnno;
    // A nonzero line number marks an address record. The address becomes relative to the section:
    // 0x1010 in a section at 0x1000 is stored as 0x10, the form the lookup compares with its
    // offset.
    if (dst.l_lnno != 0) {
      cache_ptr->u.offset = dst.l_addr.l_paddr - asect->vma;
      continue;
    }
    // Line number zero opens a run, and the address field then holds a symbol index instead of an
    // address.
    long symndx = dst.l_addr.l_symndx;
    bool bad = symndx < 0 || static_cast<unsigned long>(symndx) >= cd->raw_syment_count;
    if (bad) {
      _zel_error_handler(ZEL_TEXT("%B: warning: illegal symbol index %ld in line numbers"), file,
                         symndx);
      // After the warning, the run is given to symbol 0 so that its lines are still kept. BAD
      // stays set and silences the duplicate warning, which would otherwise blame symbol 0.
      symndx = 0;
    }
    coff_symbol_record* sym = symbol_at(cd, static_cast<uint32_t>(symndx));
    if (sym == nullptr) {
      // Index 0 of an empty table, or an auxiliary entry: a run of an unknown function.
      cache_ptr->u.sym = nullptr;
      ++nbr_func;
      continue;
    }
    if (sym->lineno != nullptr && !bad)
      _zel_error_handler(ZEL_TEXT("%B: warning: duplicate line number information for `%s'"),
                         file, sym->symbol.name != nullptr ? sym->symbol.name : "");
    cache_ptr->u.sym = &sym->symbol;
    // With duplicate runs for one symbol, the later one takes over lineno.
    sym->lineno = cache_ptr;
    // One function value lower than its predecessor is enough to call for the sort. Runs of
    // unknown functions take no part in this test.
    if (sym->symbol.value < prev_offset) ordered = false;
    prev_offset = sym->symbol.value;
    ++nbr_func;
  }
  // A zero line number with a null symbol ends the cache. Loops that walk a run until the next
  // zero line number depend on it.
  cache_ptr->line_number = 0;
  cache_ptr->u.sym = nullptr;

  if (!ordered) {
    // Runs out of address order are sorted by their functions' values.
    std::vector<zel_line_entry*> func_table;
    func_table.reserve(nbr_func);
    for (zel_line_entry* p = lineno_cache; p < cache_ptr; ++p)
      if (p->line_number == 0) func_table.push_back(p);
    // Only the run heads are sorted; unknown functions count as value 0. Stability keeps duplicate
    // runs of one symbol in file order, so the later one still ends up in lineno after the copy.
    std::stable_sort(func_table.begin(), func_table.end(),
                     [](const zel_line_entry* a, const zel_line_entry* b) {
                       zel_vma va = a->u.sym != nullptr ? a->u.sym->value : 0;
                       zel_vma vb = b->u.sym != nullptr ? b->u.sym->value : 0;
                       return va < vb;
                     });
    auto* n_lineno_cache =
        static_cast<zel_line_entry*>(zel_alloc2(file, count + 1, sizeof(zel_line_entry)));
    // If the second cache cannot be allocated, the unsorted one is kept and the read still
    // succeeds.
    if (n_lineno_cache != nullptr) {
      zel_line_entry* n_cache_ptr = n_lineno_cache;
      // Each head is copied together with the lines that follow it. Heads at 0x40 with lines a, b
      // and at 0x10 with line c, stored as [0x40 a b 0x10 c], become [0x10 c 0x40 a b].
      for (zel_line_entry* old_ptr : func_table) {
        *n_cache_ptr = *old_ptr;
        // The symbol must follow its run into the new cache, or lineno would still point into the
        // old one. The cast relies on the zel_symbol standing at the start of its
        // coff_symbol_record.
        if (old_ptr->u.sym != nullptr)
          reinterpret_cast<coff_symbol_record*>(old_ptr->u.sym)->lineno = n_cache_ptr;
        ++n_cache_ptr;
        for (++old_ptr; old_ptr < cache_ptr && old_ptr->line_number != 0; ++old_ptr)
          *n_cache_ptr++ = *old_ptr;
      }
      n_cache_ptr->line_number = 0;
      n_cache_ptr->u.sym = nullptr;
      lineno_cache = n_lineno_cache;
    }
  }
  asect->line_numbers = lineno_cache;
  return true;
}

// Answers the head of the symbol's run, whose own line number is 0; the lines start at the next
// entry.
zel_line_entry* coff_get_lineno(zel*, zel_symbol* symbol) {
  coff_symbol_record* csym = coff_symbol_from(nullptr, symbol);
  return csym != nullptr ? csym->lineno : nullptr;
}

// Once the native symbols are present the answer is true even if nothing matched, so callers must
// check for a null file or function name and a zero line.
bool coff_find_nearest_line(zel* file, zel_section* section, zel_symbol** symbols,
                            zel_vma offset, const char** filename_ptr,
                            const char** functionname_ptr, unsigned int* line_ptr) {
  coff_file_data* cd = coff_data(file);
  bool found = false;
  // A false return here is a failure and ends the lookup, while "nothing there" is reported
  // through FOUND and lets the next reader try.
  if (!_zel_stab_section_find_nearest_line(file, symbols, section, offset, &found, filename_ptr,
                                           functionname_ptr, line_ptr, &cd->line_info))
    return false;
  if (found) return true;
  if (_zel_dwarf2_find_nearest_line(file, section, symbols, offset, filename_ptr,
                                    functionname_ptr, line_ptr, 0, &cd->dwarf2_find_line_info))
    return true;

  *filename_ptr = nullptr;
  *functionname_ptr = nullptr;
  *line_ptr = 0;
  if (!coff_has_data(file) || cd->raw_syments == nullptr) return false;
  coff_table_entry* p = cd->raw_syments;
  uint32_t count = cd->raw_syment_count;
  coff_table_entry* pend = p + count;

  // The file: the file symbol nearest below the address among those whose first symbol of
  // this section lies at or below it; file symbols chain through their values.
  uint32_t i = 0;
  while (i < count && p[i].u.syment.n_sclass != C_FILE) i += 1 + p[i].u.syment.n_numaux;
  if (i < count) {
    // Starting from the largest distance lets the first file symbol that qualifies win.
    zel_vma maxdiff = ~zel_vma{0};
    zel_vma sec_vma = section->vma + offset;
    *filename_ptr = reinterpret_cast<const char*>(p[i].u.syment.n_name_u.n.offset);
    while (true) {
      // The search for this file's first symbol in the section starts past the file symbol's
      // auxiliary entries. Meeting the next file symbol first means that this file has none, which
      // is marked by p2 == pend.
      coff_table_entry* p2 = p + i + 1 + p[i].u.syment.n_numaux;
      for (; p2 < pend; p2 += 1 + p2->u.syment.n_numaux) {
        if (p2->u.syment.n_scnum > 0 &&
            section == coff_section_from_zel_index(file, p2->u.syment.n_scnum))
          break;
        if (p2->u.syment.n_sclass == C_FILE) {
          p2 = pend;
          break;
        }
      }
      // With first symbols at 0x1000 and 0x1400 and an address of 0x1450, the distances are 0x450
      // and 0x50, so the second file is taken. On equal distances the later file wins.
      if (p2 < pend && sec_vma >= p2->u.syment.n_value &&
          sec_vma - p2->u.syment.n_value <= maxdiff) {
        *filename_ptr = reinterpret_cast<const char*>(p[i].u.syment.n_name_u.n.offset);
        maxdiff = sec_vma - p2->u.syment.n_value;
      }
      // The chain must move strictly forward to another file symbol inside the table. This
      // guarantees that the loop ends even if the values form a cycle.
      uint32_t next = p[i].u.syment.n_value;
      if (next <= i || next >= count || p[next].u.syment.n_sclass != C_FILE) break;
      i = next;
    }
  }

  coff_section_extra* sec_data = coff_section_data(section);
  unsigned idx = 0;
  int line_base = 0;
  zel_vma last_value = 0;
  // The previous lookup in this section is resumed if the new offset is not below the old one,
  // because every entry before the saved index has been passed already. A lower offset starts
  // again from the first entry.
  if (sec_data != nullptr && sec_data->i > 0 && offset >= sec_data->offset) {
    idx = sec_data->i;
    *functionname_ptr = sec_data->function;
    line_base = sec_data->line_base;
    *line_ptr = sec_data->line;
    last_value = sec_data->last_value;
  }

  if (section->line_numbers != nullptr) {
    zel_line_entry* l = &section->line_numbers[idx];
    for (; idx < section->line_number_count; ++idx, ++l) {
      if (l->line_number == 0) {
        coff_symbol_record* coff = reinterpret_cast<coff_symbol_record*>(l->u.sym);
        if (coff == nullptr) continue;
        // Runs are in address order, so the first function above the offset ends the walk.
        if (coff->symbol.value > offset) break;
        *functionname_ptr = coff->symbol.name;
        last_value = coff->symbol.value;
        if (coff->native != nullptr) {
          // This steps over the function symbol and its auxiliary entries to the symbol that
          // follows; one debug symbol in between is skipped too.
          coff_table_entry* s = coff->native + coff->native->u.syment.n_numaux + 1;
          if (s < pend && s->u.syment.n_scnum == N_DEBUG) s += 1 + s->u.syment.n_numaux;
          // The ".bf" symbol after the function holds the line base in its aux entry.
          if (s < pend && s->u.syment.n_numaux != 0 && s + 1 < pend) {
            line_base = s[1].u.auxent.x_sym.x_misc.x_lnsz.x_lnno;
            *line_ptr = static_cast<unsigned>(line_base);
          }
        }
      } else {
        if (l->u.offset > offset) break;
        *line_ptr = l->line_number + static_cast<unsigned>(line_base) - 1;
      }
    }
    // An address more than 0x100 past the last function with lines has none.
    if (idx >= section->line_number_count && last_value != 0 && offset - last_value > 0x100) {
      *functionname_ptr = nullptr;
      *line_ptr = 0;
    }
  }

  // The record that remembers the lookup is made only for a section this file owns. If it cannot
  // be allocated, the answer is still returned and just not remembered.
  if (sec_data == nullptr && section->owner == file) {
    section->backend_section_data = zel_zalloc(file, sizeof(coff_section_extra));
    sec_data = coff_section_data(section);
  }
  if (sec_data != nullptr) {
    sec_data->offset = offset;
    // The saved index is that of the entry which stopped the walk, so a later lookup at a higher
    // offset tests it again.
    sec_data->i = idx;
    sec_data->function = *functionname_ptr;
    sec_data->line_base = line_base;
    sec_data->line = *line_ptr;
    sec_data->last_value = last_value;
  }
  return true;
}

// Works from the same dwarf2_find_line_info that coff_find_nearest_line hands to the DWARF reader,
// so it continues from that state; stabs and COFF line records play no part.
bool coff_find_inliner_info(zel* file, const char** filename_ptr, const char** functionname_ptr,
                            unsigned int* line_ptr) {
  return _zel_dwarf2_find_inliner_info(file, filename_ptr, functionname_ptr, line_ptr,
                                       &coff_data(file)->dwarf2_find_line_info);
}

// Without output symbols the section counts are simply added up. With them, the counts are rebuilt
// from the runs of the symbols to be written, which is why they must all be zero on entry.
unsigned coff_count_linenumbers(zel* file) {
  unsigned total = 0;
  if (file->output_symbols == nullptr) {
    for (zel_section* s = file->sections; s != nullptr; s = s->next) total += s->line_number_count;
    return total;
  }
  for (zel_section* s = file->sections; s != nullptr; s = s->next)
    if (s->line_number_count != 0) zel_assert(__FILE__, __LINE__);
  for (zel_symbol** p = file->output_symbols; *p != nullptr; ++p) {
    zel_symbol* q = *p;
    zel* owner = q->owner;
    if (owner == nullptr || (owner->target->flavour != zel_target_coff_flavour &&
                             owner->target->flavour != zel_target_xcoff_flavour))
      continue;
    coff_symbol_record* c = coff_symbol_from(file, q);
    if (c == nullptr || c->lineno == nullptr || q->section == nullptr || q->section->owner == nullptr)
      continue;
    zel_section* out = q->section->output_section != nullptr ? q->section->output_section : q->section;
    zel_line_entry* l = c->lineno;
    // The head has line number 0 itself, so the test comes after the first step. A head with three
    // lines counts as 4 records.
    do {
      ++total;
      // Constant sections keep their count untouched, though their records are still part of the
      // total.
      if (!zel_is_const_section(out)) ++out->line_number_count;
      ++l;
    } while (l->line_number != 0);
  }
  return total;
}

// For each section with a count, writes the runs of the output symbols that land in it, one after
// another from lines_position. The output section is chosen as in coff_count_linenumbers, so that
// the records match the space counted.
bool coff_write_linenumbers(zel* file) {
  const coff_backend_record* bk = coff_backend(file);
  uint8_t buf[COFF_LINESZ];
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    if (s->line_number_count == 0) continue;
    if (zel_seek(file, s->lines_position, SEEK_SET) != 0) return false;
    for (zel_symbol** q = file->output_symbols; *q != nullptr; ++q) {
      zel_section* qs = (*q)->section;
      if (qs == nullptr) continue;
      zel_section* out = qs->output_section != nullptr ? qs->output_section : qs;
      if (out != s) continue;
      zel_line_entry* l = zel_get_lineno((*q)->owner, *q);
      if (l == nullptr) continue;
      coff_line_record out_rec{};
      out_rec.l_lnno = 0;
      // The head's union is read as an offset and written as the symbol index, whereas
      // coff_slurp_line_table stores a symbol pointer there. The index must have been put in place
      // before this call.
      out_rec.l_addr.l_symndx = static_cast<int32_t>(l->u.offset);
      bk->_zel_coff_swap_lineno_out(file, &out_rec, buf);
      if (zel_bwrite(buf, COFF_LINESZ, file) != COFF_LINESZ) return false;
      for (++l; l->line_number != 0; ++l) {
        out_rec.l_lnno = static_cast<uint16_t>(l->line_number);
        out_rec.l_addr.l_paddr = l->u.offset;
        bk->_zel_coff_swap_lineno_out(file, &out_rec, buf);
        if (zel_bwrite(buf, COFF_LINESZ, file) != COFF_LINESZ) return false;
      }
    }
  }
  return true;
}
