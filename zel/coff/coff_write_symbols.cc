// Writing a COFF symbol table: the output symbols reordered (locals and functions, then
// defined globals and commons, then undefined symbols), every native entry numbered,
// links between entries turned back into indices, and the entries and the string table
// written. Symbols read from a COFF file are written from their native entry; others get
// an entry made up for them. Long section names lead the string table, in section order,
// matching the "/N" names the section headers get.
#include <cstring>
#include <unordered_map>
#include <vector>

#include "zel/coff/coff_write.h"

namespace {

// Three passes share the native entries and depend on their order. coff_renumber_symbols settles
// the symbol order and stores each native slot's table index in its offset field;
// coff_mangle_symbols then replaces pointers held in auxiliary entries with those indices;
// coff_write_symbols emits the entries and the string table after them. Offsets of long names are
// handed out from a running string_size while the entries are written, and the strings themselves
// follow in a second walk, so both walks must agree on the order and on which names are long.
zel_section* output_of(zel_section* s) { return s->output_section != nullptr ? s->output_section : s; }

// Turns a section-relative value into the one the file holds. With value 0x10 in an input section
// placed at output offset 0x200, a PE file gets 0x210; a non-PE file whose output section is at
// 0x1000 gets 0x1210. coff_write_symbol settles the section number again later, but the value is
// taken as left here.
void fixup_symbol_value(zel* file, coff_symbol_record* coff_symbol_ptr, coff_symbol_entry* syment) {
  zel_symbol* sym = &coff_symbol_ptr->symbol;
  if (sym->section != nullptr && zel_is_com_section(sym->section)) {
    syment->n_scnum = N_UNDEF;
    syment->n_value = sym->value;
  } else if ((sym->flags & SYM_DEBUGGING) && !(sym->flags & SYM_DEBUGGING_RELOC)) {
    // A debugging symbol's value need not be an address, so nothing is added and the section
    // number stays as it was.
    syment->n_value = sym->value;
  } else if (sym->section != nullptr && zel_is_und_section(sym->section)) {
    syment->n_scnum = N_UNDEF;
    syment->n_value = 0;
  } else if (sym->section == nullptr) {
    zel_assert(__FILE__, __LINE__);
    syment->n_scnum = N_ABS;
    syment->n_value = sym->value;
  } else {
    zel_section* out = output_of(sym->section);
    syment->n_scnum = static_cast<int16_t>(coff_target_index(out));
    syment->n_value = sym->value + sym->section->output_offset;
    if (coff_section_dropped(out)) {
      // No header to be relative to: the address itself, PE or not.
      syment->n_scnum = N_ABS;
      syment->n_value += out->vma;
    } else if (!coff_data(file)->pe) {
      // C_LASTENT is the one class based on the load address; the others use the run-time address.
      syment->n_value += syment->n_sclass == C_LASTENT ? out->lma : out->vma;
    }
  }
}

// A section symbol (an ELF one, or a COFF static entry of type 0 with its section's aux
// entry) of a section that gets no header.
bool dropped_section_symbol(zel* file, zel_symbol* s) {
  if (s->section == nullptr || !coff_section_dropped(output_of(s->section))) return false;
  if (s->flags & SYM_SECTION_SYM) return true;
  coff_symbol_record* c = coff_symbol_from(file, s);
  if (c == nullptr || c->native == nullptr) return false;
  const coff_symbol_entry& e = c->native->u.syment;
  // The auxiliary entry is what tells a section symbol from an ordinary static of type 0, which
  // must not be dropped.
  return e.n_sclass == C_STAT && e.n_type == 0 && e.n_numaux > 0;
}

// The entry's name placed in it or in the string table.
bool coff_fix_symbol_name(zel* file, zel_symbol* symbol, coff_table_entry* native,
                          uint32_t* string_size) {
  const char* name = symbol->name;
  if (name == nullptr) name = "strange";
  size_t name_length = std::strlen(name);
  coff_symbol_entry* se = &native->u.syment;
  // The real name goes into the first auxiliary entry, so native must have a second slot.
  // Returning here leaves string_size alone, which is why coff_write_symbols skips these names
  // when it writes the strings.
  if (se->n_sclass == C_FILE && se->n_numaux > 0) {
    std::memset(se->n_name_u.n_name, 0, 8);
    std::memcpy(se->n_name_u.n_name, ".file", 5);
    coff_aux_entry* aux = &native[1].u.auxent;
    std::memset(aux->x_file.x_fname, 0, sizeof aux->x_file.x_fname);
    // A name longer than the field is cut; the input's own name is left as it is.
    std::memcpy(aux->x_file.x_fname, name, name_length > COFF_FILNMLEN ? COFF_FILNMLEN : name_length);
    return true;
  }
  // A name of exactly 8 characters fills the field and has no terminating zero.
  if (name_length <= 8) {
    std::memset(se->n_name_u.n_name, 0, 8);
    std::memcpy(se->n_name_u.n_name, name, name_length);
  } else {
    // A zero first word marks the second as a string table offset. Offsets count from the table's
    // start, and its 4-byte length comes first: with string_size 0, a 12-character name gets
    // offset 4 and moves string_size to 13, so the next long name gets 17.
    se->n_name_u.n.zeroes = 0;
    se->n_name_u.n.offset = *string_size + 4;
    *string_size += static_cast<uint32_t>(name_length) + 1;
  }
  return true;
}

// Writes one main entry and its auxiliary entries at the current file position. The caller must
// have set the value, class and auxiliary count; the section number is set here for absolute,
// undefined and ordinary sections.
bool coff_write_symbol(zel* file, zel_symbol* symbol, coff_table_entry* native,
                       uint32_t* written, uint32_t* string_size) {
  const coff_backend_record* bk = coff_backend(file);
  coff_symbol_entry* se = &native->u.syment;
  unsigned numaux = se->n_numaux;
  // Must come before the section test below: the flag makes a file symbol in the absolute section
  // N_DEBUG instead of N_ABS.
  if (se->n_sclass == C_FILE) symbol->flags |= SYM_DEBUGGING;
  // A common symbol, or one with no section, matches none of these branches and keeps the number
  // its entry already had.
  if (symbol->section != nullptr && zel_is_abs_section(symbol->section))
    se->n_scnum = (symbol->flags & SYM_DEBUGGING) ? N_DEBUG : N_ABS;
  else if (symbol->section != nullptr && zel_is_und_section(symbol->section))
    se->n_scnum = N_UNDEF;
  else if (symbol->section != nullptr && !zel_is_com_section(symbol->section))
    se->n_scnum = coff_section_dropped(output_of(symbol->section))
                      ? static_cast<int16_t>(N_ABS)
                      : static_cast<int16_t>(coff_target_index(output_of(symbol->section)));
  // The name goes into a copy of the entry: the input keeps its own names.
  coff_table_entry copy[2];
  copy[0] = native[0];
  if (numaux > 0) copy[1] = native[1];
  if (!coff_fix_symbol_name(file, symbol, copy, string_size)) return false;
  uint8_t buf[COFF_SYMESZ];
  bk->_zel_coff_swap_sym_out(file, &copy[0].u.syment, buf);
  if (zel_bwrite(buf, COFF_SYMESZ, file) != COFF_SYMESZ) return false;
  for (unsigned j = 0; j < numaux; ++j) {
    // Only the first auxiliary entry can have received a file name, so it comes from the copy and
    // the rest straight from the native entries.
    const coff_aux_entry* aux = j == 0 ? &copy[1].u.auxent : &native[j + 1].u.auxent;
    bk->_zel_coff_swap_aux_out(file, aux, se->n_type, se->n_sclass, static_cast<int>(j),
                               static_cast<int>(numaux), buf);
    if (zel_bwrite(buf, COFF_AUXESZ, file) != COFF_AUXESZ) return false;
  }
  // Replaces the list position stored by coff_renumber_symbols with the table index. Auxiliary
  // entries count too: if the first two symbols have one each, they get 0 and 2.
  symbol->user_data = reinterpret_cast<void*>(static_cast<uintptr_t>(*written));
  *written += 1 + numaux;
  return true;
}

// Builds an entry in a zeroed local for a symbol with no native one, then hands it to
// coff_write_symbol. The entry never has auxiliary entries, so a written symbol takes one slot.
bool coff_write_alien_symbol(zel* file, zel_symbol* symbol, uint32_t* written,
                             uint32_t* string_size, const char** names) {
  coff_table_entry dummy[2] = {};
  coff_table_entry* native = dummy;
  zel_section* sec = symbol->section;
  if (sec != nullptr && (zel_is_und_section(sec) || zel_is_com_section(sec))) {
    // Commons and undefined symbols share N_UNDEF; in COFF a nonzero value there marks a common
    // and gives its size, so the value is kept.
    native->u.syment.n_scnum = N_UNDEF;
    native->u.syment.n_value = symbol->value;
  } else if ((symbol->flags & SYM_DEBUGGING) && !(symbol->flags & SYM_SECTION_SYM)) {
    // Not written, and nothing of its name goes into the string table. A section symbol
    // (ELF marks its section symbols as debugging ones) is written: relocations of a
    // copied object name it.
    *names = "";
    return true;
  } else {
    zel_section* out = sec != nullptr ? output_of(sec) : &zel_abs_section;
    native->u.syment.n_scnum = static_cast<int16_t>(coff_target_index(out));
    native->u.syment.n_value = symbol->value + (sec != nullptr ? sec->output_offset : 0);
    // PE values stay relative to their section. A dropped section has no header to be relative to,
    // so its address is added even for PE.
    if (!coff_data(file)->pe || coff_section_dropped(out)) native->u.syment.n_value += out->vma;
    if (coff_symbol_from(file, symbol) != nullptr)
      native->u.syment.n_flags = static_cast<uint16_t>(symbol->owner->flags);
  }
  native->u.syment.n_type = 0;
  // Local is tested first, so a symbol marked both local and weak becomes static. One with neither
  // flag becomes external.
  if (symbol->flags & SYM_LOCAL)
    native->u.syment.n_sclass = C_STAT;
  else if (symbol->flags & SYM_WEAK)
    native->u.syment.n_sclass = coff_data(file)->pe ? C_NT_WEAK : C_WEAKEXT;
  else
    native->u.syment.n_sclass = C_EXT;
  native->u.syment.n_numaux = 0;
  return coff_write_symbol(file, symbol, native, written, string_size);
}

bool coff_write_native_symbol(zel* file, coff_symbol_record* symbol, uint32_t* written,
                              uint32_t* string_size) {
  coff_table_entry* native = symbol->native;
  zel_line_entry* lineno = symbol->lineno;
  zel_section* sec = symbol->symbol.section;
  // The line entries are changed in place, so done_lineno keeps a second pass from adding the
  // section address to them again.
  if (lineno != nullptr && !symbol->done_lineno && sec != nullptr && sec->owner != nullptr) {
    zel_section* out = output_of(sec);
    unsigned count = 0;
    // The first line entry names the function by its symbol table index rather than an address, so
    // it must take the value of written before coff_write_symbol advances it.
    lineno[count].u.offset = *written;
    if (native->u.syment.n_numaux != 0)
      native[1].u.auxent.x_sym.x_fcnary.x_fcn.x_lnnoptr = static_cast<uint32_t>(out->moving_lines_position);
    ++count;
    symbol->done_lineno = true;
    // Starts after the function's own entry and stops at the next line number 0, which ends the
    // list. One function entry and three lines leave count at 4.
    for (; lineno[count].line_number != 0; ++count)
      lineno[count].u.offset += sec->output_offset + out->vma;
    // Moves the place for the next function's lines past this one's. The constant sections are
    // shared, not owned by this file, so they are left unchanged.
    if (!zel_is_const_section(out)) out->moving_lines_position += count * COFF_LINESZ;
  }
  return coff_write_symbol(file, &symbol->symbol, native, written, string_size);
}

}  // namespace

// Replaces the file's symbol list with a reordered one, possibly shorter, and sets first_undef to
// the position where the undefined symbols begin. Fails only when the new list can't be allocated,
// and the file is then unchanged.
bool coff_renumber_symbols(zel* file, int* first_undef) {
  uint32_t symbol_count = file->symbol_count;
  auto* newsyms = static_cast<zel_symbol**>(zel_alloc2(file, symbol_count + 1, sizeof(zel_symbol*)));
  if (newsyms == nullptr) return false;
  zel_symbol** old = file->output_symbols;
  // Section symbols of sections that get no header are left out, unless a relocation
  // names one (it then needs an entry to name, written as an absolute symbol).
  std::vector<bool> left_out(symbol_count, false);
  bool any_left_out = false;
  for (uint32_t i = 0; i < symbol_count; ++i)
    if (dropped_section_symbol(file, old[i])) left_out[i] = any_left_out = true;
  if (any_left_out) {
    std::unordered_map<const zel_symbol*, uint32_t> position;
    for (uint32_t i = 0; i < symbol_count; ++i)
      if (left_out[i]) position.emplace(old[i], i);
    // The relocations are searched only if some symbol was marked, and finding a marked one there
    // puts it back.
    for (zel_section* sec = file->sections; sec != nullptr; sec = sec->next) {
      for (uint32_t r = 0; sec->output_relocations != nullptr && r < sec->relocation_count; ++r) {
        zel_reloc_entry* q = sec->output_relocations[r];
        if (q == nullptr || q->symbol_slot == nullptr) continue;
        auto it = position.find(*q->symbol_slot);
        if (it != position.end()) left_out[it->second] = false;
      }
    }
  }
  unsigned n = 0;
  auto is_und = [](zel_symbol* s) { return s->section != nullptr && zel_is_und_section(s->section); };
  auto is_com = [](zel_symbol* s) { return s->section != nullptr && zel_is_com_section(s->section); };
  // The conditions of the three loops exclude one another, so no list position is placed twice,
  // and each loop keeps the input order. A global function goes in the first group, a global
  // variable in the second. SYM_OUTPUT_NOW puts a symbol in the first group whatever its section.
  for (uint32_t i = 0; i < symbol_count; ++i) {
    zel_symbol* s = old[i];
    if (left_out[i]) continue;
    if ((s->flags & SYM_OUTPUT_NOW) ||
        (!is_und(s) && !is_com(s) &&
         ((s->flags & SYM_FUNCTION) || !(s->flags & (SYM_GLOBAL | SYM_WEAK)))))
      newsyms[n++] = s;
  }
  for (uint32_t i = 0; i < symbol_count; ++i) {
    zel_symbol* s = old[i];
    if (left_out[i]) continue;
    if (!(s->flags & SYM_OUTPUT_NOW) && !is_und(s) &&
        (is_com(s) || (!(s->flags & SYM_FUNCTION) && (s->flags & (SYM_GLOBAL | SYM_WEAK)))))
      newsyms[n++] = s;
  }
  *first_undef = static_cast<int>(n);
  for (uint32_t i = 0; i < symbol_count; ++i) {
    zel_symbol* s = old[i];
    if (!(s->flags & SYM_OUTPUT_NOW) && is_und(s)) newsyms[n++] = s;
  }
  // The list ends in a null, which is why one slot more than symbol_count was allocated.
  newsyms[n] = nullptr;
  file->output_symbols = newsyms;
  file->symbol_count = n;

  uint32_t native_index = 0;
  coff_table_entry* last_file = nullptr;
  for (uint32_t i = 0; i < n; ++i) {
    zel_symbol* s = newsyms[i];
    s->user_data = reinterpret_cast<void*>(static_cast<uintptr_t>(i));
    coff_symbol_record* c = coff_symbol_from(file, s);
    if (c != nullptr && c->native != nullptr) {
      coff_table_entry* native = c->native;
      if (native->u.syment.n_sclass == C_FILE) {
        // File entries form a chain, each one's value being the index of the next. With a file
        // entry at 0, its one auxiliary entry at 1 and three plain symbols, the next file entry is
        // at 5 and the first gets value 5. The last one keeps its value.
        if (last_file != nullptr) last_file->u.syment.n_value = native_index;
        last_file = native;
      } else {
        fixup_symbol_value(file, c, &native->u.syment);
      }
      // Auxiliary slots are numbered as well, since each occupies a table index of its own.
      for (unsigned j = 0; j < native->u.syment.n_numaux + 1u; ++j) native[j].offset = native_index++;
    } else {
      ++native_index;
    }
  }
  coff_data(file)->conv_table_size = static_cast<int32_t>(native_index);
  return true;
}

// Needs the offsets set by coff_renumber_symbols. Until this runs, a flagged field holds a pointer
// to another entry; afterwards it holds that entry's index. Clearing the flag keeps a second call
// from following an index as a pointer.
void coff_mangle_symbols(zel* file) {
  for (uint32_t i = 0; i < file->symbol_count; ++i) {
    coff_symbol_record* c = coff_symbol_from(file, file->output_symbols[i]);
    if (c == nullptr || c->native == nullptr) continue;
    coff_table_entry* s = c->native;
    for (unsigned a = 0; a < s->u.syment.n_numaux; ++a) {
      coff_table_entry* aux = s + a + 1;
      coff_aux_entry* e = &aux->u.auxent;
      if (aux->fix_flags & COFF_FIX_TAG) {
        e->x_sym.x_tagndx = reinterpret_cast<coff_table_entry*>(e->x_sym.x_tagndx)->offset;
        aux->fix_flags &= ~COFF_FIX_TAG;
      }
      if (aux->fix_flags & COFF_FIX_END) {
        e->x_sym.x_fcnary.x_fcn.x_endndx =
            reinterpret_cast<coff_table_entry*>(e->x_sym.x_fcnary.x_fcn.x_endndx)->offset;
        aux->fix_flags &= ~COFF_FIX_END;
      }
    }
  }
}

// Writes at sym_filepos, and the string table directly follows the last entry. Any failed seek,
// allocation or write returns false and leaves the output partly written.
bool coff_write_symbols(zel* file) {
  uint32_t string_size = 0;
  // Section names are counted before any symbol is written, so the first long symbol name gets an
  // offset past all of them.
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    size_t len = std::strlen(s->name);
    if (len > 8) string_size += static_cast<uint32_t>(len) + 1;
  }
  if (zel_seek(file, coff_data(file)->sym_filepos, SEEK_SET) != 0) return false;
  uint32_t symbol_count = file->symbol_count;
  // The names as written: an alien debugging symbol writes none.
  auto* names = static_cast<const char**>(zel_alloc2(file, symbol_count + 1, sizeof(const char*)));
  if (names == nullptr) return false;
  uint32_t written = 0;
  for (uint32_t i = 0; i < symbol_count; ++i) {
    zel_symbol* s = file->output_symbols[i];
    names[i] = s->name != nullptr ? s->name : "strange";
    coff_symbol_record* c = coff_symbol_from(file, s);
    bool ok = c != nullptr && c->native != nullptr
                  ? coff_write_native_symbol(file, c, &written, &string_size)
                  : coff_write_alien_symbol(file, s, &written, &string_size, &names[i]);
    if (!ok) return false;
  }
  coff_data(file)->raw_syment_count = written;

  uint8_t word[4];
  // The length word counts itself, so a table without strings holds just the value 4.
  if (string_size == 0) {
    H_PUT_32(file, 4, word);
    return zel_bwrite(word, 4, file) == 4;
  }
  H_PUT_32(file, string_size + 4, word);
  if (zel_bwrite(word, 4, file) != 4) return false;
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    size_t len = std::strlen(s->name);
    if (len > 8 && zel_bwrite(s->name, static_cast<zel_size_type>(len + 1), file) != len + 1)
      return false;
  }
  // Walks the symbols in the same order as the loop that wrote the entries, so each string lands
  // at the offset its entry was given. Each is written with its terminating zero, matching the
  // extra byte counted for it.
  for (uint32_t i = 0; i < symbol_count; ++i) {
    zel_symbol* s = file->output_symbols[i];
    coff_symbol_record* c = coff_symbol_from(file, s);
    size_t limit = 8;
    if (c != nullptr && c->native != nullptr && c->native->u.syment.n_sclass == C_FILE &&
        c->native->u.syment.n_numaux > 0)
      limit = COFF_FILNMLEN;
    size_t len = std::strlen(names[i]);
    // A file name longer than its field was cut and is not written either.
    if (len <= 8 || limit == COFF_FILNMLEN) continue;
    if (zel_bwrite(names[i], static_cast<zel_size_type>(len + 1), file) != len + 1) return false;
  }
  coff_data(file)->strings_written = true;
  return true;
}
