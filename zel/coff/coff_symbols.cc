// Reading a COFF symbol table: the raw 18-byte entries and the string table after them,
// the native table (one entry per raw entry, auxiliary entries included, names resolved
// and tag and end indices linked) and the symbol array of `coff_symbol_record`s that the
// library's symbol operations hand out. Every index, offset and count read from the file is
// checked against the table it names: a name past the string table is empty, a link past
// the native table stays unlinked, an auxiliary count that runs past the table is cut.
#include <cstdlib>
#include <cstring>

#include "zel/coff/coff_backend.h"

namespace {

inline bool valid_index(uintptr_t idx, uint32_t count) { return idx > 0 && idx < count; }

// The name at OFFSET in the string table, or "" when the offset lies outside it.
const char* string_at(zel* file, uintptr_t offset) {
  const char* strings = _zel_coff_read_string_table(file);
  if (strings == nullptr) return nullptr;
  if (offset < 4 || offset >= coff_data(file)->strings_size) return "";
  return strings + offset;
}

void coff_pointerize_aux(zel* file, coff_table_entry* table_base, coff_table_entry* symbol,
                         coff_table_entry* auxent) {
  unsigned type = symbol->u.syment.n_type;
  unsigned n_sclass = symbol->u.syment.n_sclass;
  if ((n_sclass == C_STAT && type == 0) || n_sclass == C_FILE) return;
  uint32_t count = coff_data(file)->raw_syment_count;
  coff_aux_entry* aux = &auxent->u.auxent;
  if ((coff_isfcn(type) || n_sclass == C_STRTAG || n_sclass == C_UNTAG || n_sclass == C_ENTAG ||
       n_sclass == C_BLOCK || n_sclass == C_FCN) &&
      static_cast<int32_t>(aux->x_sym.x_fcnary.x_fcn.x_endndx) > 0 &&
      valid_index(aux->x_sym.x_fcnary.x_fcn.x_endndx, count)) {
    aux->x_sym.x_fcnary.x_fcn.x_endndx =
        reinterpret_cast<uintptr_t>(table_base + aux->x_sym.x_fcnary.x_fcn.x_endndx);
    auxent->fix_flags |= COFF_FIX_END;
  }
  if (static_cast<int32_t>(aux->x_sym.x_tagndx) > 0 && valid_index(aux->x_sym.x_tagndx, count)) {
    aux->x_sym.x_tagndx = reinterpret_cast<uintptr_t>(table_base + aux->x_sym.x_tagndx);
    auxent->fix_flags |= COFF_FIX_TAG;
  }
}

// The file name of a class-103 symbol from its auxiliary entries.
const char* file_symbol_name(zel* file, coff_table_entry* sym) {
  coff_table_entry* aux = sym + 1;
  if (aux->u.auxent.x_file.x_n.x_zeroes == 0 && aux->u.auxent.x_file.x_fname[0] == 0)
    return string_at(file, aux->u.auxent.x_file.x_n.x_offset);
  unsigned numaux = sym->u.syment.n_numaux;
  if (numaux <= 1) return copy_name(file, aux->u.auxent.x_file.x_fname, COFF_FILNMLEN);
  // A long name continues in the name fields of the following auxiliary entries.
  char* joined = static_cast<char*>(zel_alloc(file, numaux * COFF_FILNMLEN + 1));
  if (joined == nullptr) return nullptr;
  for (unsigned i = 0; i < numaux; ++i)
    std::memcpy(joined + i * COFF_FILNMLEN, aux[i].u.auxent.x_file.x_fname, COFF_FILNMLEN);
  joined[numaux * COFF_FILNMLEN] = 0;
  return joined;
}

}  // namespace

bool _zel_coff_get_external_symbols(zel* file) {
  coff_file_data* cd = coff_data(file);
  if (cd->external_syms != nullptr || cd->raw_syment_count == 0) return true;
  uint64_t size = uint64_t{cd->raw_syment_count} * COFF_SYMESZ;
  if (static_cast<uint64_t>(cd->sym_filepos) + size < size ||
      !_zel_size_fits_file(file, static_cast<uint64_t>(cd->sym_filepos) + size))
    return false;
  auto* syms = static_cast<uint8_t*>(zel_malloc(static_cast<zel_size_type>(size)));
  if (syms == nullptr) return false;
  if (zel_seek(file, cd->sym_filepos, SEEK_SET) != 0 ||
      zel_bread(syms, static_cast<zel_size_type>(size), file) != size) {
    std::free(syms);
    return false;
  }
  cd->external_syms = syms;
  return true;
}

const char* _zel_coff_read_string_table(zel* file) {
  coff_file_data* cd = coff_data(file);
  if (cd->strings != nullptr) return cd->strings;
  if (cd->sym_filepos == 0) {
    zel_set_error(zel_error_no_symbols);
    return nullptr;
  }
  file_ptr pos = cd->sym_filepos + file_ptr{cd->raw_syment_count} * COFF_SYMESZ;
  if (zel_seek(file, pos, SEEK_SET) != 0) return nullptr;
  uint8_t extstrsize[4];
  uint32_t strsize;
  if (zel_bread(extstrsize, 4, file) != 4) {
    if (zel_get_error() != zel_error_file_truncated) return nullptr;
    strsize = 4;
  } else {
    strsize = H_GET_32(file, extstrsize);
  }
  if (strsize < 4) {
    _zel_error_handler(ZEL_TEXT("%B: bad string table size %lu"), file,
                       static_cast<unsigned long>(strsize));
    zel_set_error(zel_error_bad_value);
    return nullptr;
  }
  // A size the file cannot hold is refused before anything is allocated.
  if (!_zel_size_fits_file(file, uint64_t{strsize} + static_cast<uint64_t>(pos))) return nullptr;
  // One byte more than the table ends its last name even when the file leaves it open.
  auto* strings = static_cast<char*>(zel_malloc(strsize + 1));
  if (strings == nullptr) return nullptr;
  std::memset(strings, 0, 4);
  strings[strsize] = 0;
  if (strsize > 4 && zel_bread(strings + 4, strsize - 4, file) != strsize - 4) {
    std::free(strings);
    return nullptr;
  }
  cd->strings = strings;
  cd->strings_size = strsize;
  return strings;
}

bool _zel_coff_free_symbols(zel* file) {
  if (!coff_has_data(file)) return true;
  coff_file_data* cd = coff_data(file);
  if (cd->external_syms != nullptr && !cd->keep_syms) {
    std::free(cd->external_syms);
    cd->external_syms = nullptr;
  }
  if (cd->strings != nullptr && !cd->keep_strings) {
    std::free(cd->strings);
    cd->strings = nullptr;
    cd->strings_size = 0;
  }
  return true;
}

void coff_release_buffers(zel* file) {
  if (!coff_has_data(file)) return;
  coff_file_data* cd = coff_data(file);
  cd->keep_syms = false;
  cd->keep_strings = false;
  _zel_coff_free_symbols(file);
}

const char* _zel_coff_internal_syment_name(zel* file, const coff_symbol_entry* sym, char* buf) {
  if (sym->n_name_u.n.zeroes != 0 || sym->n_name_u.n.offset == 0) {
    std::memcpy(buf, sym->n_name_u.n_name, 8);
    buf[8] = 0;
    return buf;
  }
  if (sym->n_name_u.n.offset < 4) zel_assert(__FILE__, __LINE__);
  return string_at(file, sym->n_name_u.n.offset);
}

char* copy_name(zel* file, const char* name, size_t maxlen) {
  size_t len = strnlen(name, maxlen);
  char* copy = static_cast<char*>(zel_alloc(file, static_cast<zel_size_type>(len + 1)));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, name, len);
  copy[len] = 0;
  return copy;
}

coff_table_entry* coff_get_normalized_symtab(zel* file) {
  coff_file_data* cd = coff_data(file);
  if (cd->raw_syments != nullptr) return cd->raw_syments;
  uint32_t count = cd->raw_syment_count;
  if (!_zel_coff_get_external_symbols(file)) return nullptr;
  auto* internal =
      static_cast<coff_table_entry*>(zel_zalloc2(file, count + 1, sizeof(coff_table_entry)));
  if (internal == nullptr) return nullptr;
  const coff_backend_record* bk = coff_backend(file);
  const uint8_t* raw = cd->external_syms;
  for (uint32_t i = 0; i < count; ++i) {
    coff_table_entry* sym = internal + i;
    const uint8_t* esym = raw + uint64_t{i} * COFF_SYMESZ;
    bk->_zel_coff_swap_sym_in(file, esym, &sym->u.syment);
    // An auxiliary count that runs past the table is cut at its end.
    if (sym->u.syment.n_numaux > count - 1 - i)
      sym->u.syment.n_numaux = static_cast<uint8_t>(count - 1 - i);
    unsigned numaux = sym->u.syment.n_numaux;
    for (unsigned a = 0; a < numaux; ++a) {
      coff_table_entry* aux = sym + 1 + a;
      bk->_zel_coff_swap_aux_in(file, esym + COFF_SYMESZ * (a + 1), sym->u.syment.n_type,
                                sym->u.syment.n_sclass, static_cast<int>(a), numaux,
                                &aux->u.auxent);
      coff_pointerize_aux(file, internal, sym, aux);
    }
    i += numaux;
  }
  cd->keep_strings = true;
  if (!cd->keep_syms) {
    std::free(cd->external_syms);
    cd->external_syms = nullptr;
  }

  for (uint32_t i = 0; i < count; i += 1 + internal[i].u.syment.n_numaux) {
    coff_table_entry* sym = internal + i;
    coff_symbol_entry* se = &sym->u.syment;
    if (se->n_sclass == C_FILE && se->n_numaux > 0) {
      const char* name = file_symbol_name(file, sym);
      if (name == nullptr) return nullptr;
      se->n_name_u.n.zeroes = 0;
      se->n_name_u.n.offset = reinterpret_cast<uintptr_t>(name);
    } else if (se->n_name_u.n.zeroes != 0) {
      char* name = copy_name(file, se->n_name_u.n_name, 8);
      if (name == nullptr) return nullptr;
      se->n_name_u.n.zeroes = 0;
      se->n_name_u.n.offset = reinterpret_cast<uintptr_t>(name);
    } else if (se->n_name_u.n.offset == 0) {
      se->n_name_u.n.offset = reinterpret_cast<uintptr_t>("");
    } else {
      const char* name = string_at(file, se->n_name_u.n.offset);
      if (name == nullptr) return nullptr;
      se->n_name_u.n.offset = reinterpret_cast<uintptr_t>(name);
    }
  }
  cd->raw_syments = internal;
  return internal;
}

coff_symbol_kind coff_classify_symbol(zel* file, coff_symbol_entry* syment) {
  switch (syment->n_sclass) {
    case C_EXT: case C_SYSTEM: case C_NT_WEAK: case C_WEAKEXT:
      if (syment->n_scnum == 0) return syment->n_value == 0 ? coff_kind_undefined : coff_kind_common;
      return coff_kind_global;
    case C_STAT:
      return coff_kind_local;
    default:
      break;
  }
  if (syment->n_scnum == 0) {
    char buf[9];
    const char* name = _zel_coff_internal_syment_name(file, syment, buf);
    _zel_error_handler(ZEL_TEXT("warning: %B: local symbol `%s' has no section"), file,
                       name != nullptr ? name : "");
  }
  return coff_kind_local;
}

namespace {

// Maps target indices to sections once the file's sections are all made; the first section
// of a number wins, as a walk of the list finds it.
void index_sections(zel* file) {
  coff_file_data* cd = coff_data(file);
  int highest = 0;
  for (zel_section* s = file->sections; s != nullptr; s = s->next)
    if (coff_target_index(s) > highest) highest = coff_target_index(s);
  auto* map = static_cast<zel_section**>(zel_zalloc2(file, static_cast<zel_size_type>(highest) + 1,
                                                      sizeof(zel_section*)));
  if (map == nullptr) return;
  for (zel_section* s = file->sections; s != nullptr; s = s->next)
    if (coff_target_index(s) > 0 && map[coff_target_index(s)] == nullptr)
      map[coff_target_index(s)] = s;
  cd->section_by_index = map;
  cd->section_by_index_count = static_cast<uint32_t>(highest) + 1;
}

}  // namespace

zel_section* coff_section_from_zel_index(zel* file, int section_index) {
  if (section_index == N_ABS || section_index == N_DEBUG) return &zel_abs_section;
  if (section_index == N_UNDEF) return &zel_und_section;
  coff_file_data* cd = coff_has_data(file) ? coff_data(file) : nullptr;
  if (cd != nullptr && cd->section_by_index != nullptr) {
    if (section_index > 0 && static_cast<uint32_t>(section_index) < cd->section_by_index_count &&
        cd->section_by_index[section_index] != nullptr)
      return cd->section_by_index[section_index];
    return &zel_und_section;
  }
  for (zel_section* s = file->sections; s != nullptr; s = s->next)
    if (coff_target_index(s) == section_index) return s;
  return &zel_und_section;
}

bool coff_slurp_symbol_table(zel* file) {
  coff_file_data* cd = coff_data(file);
  if (cd->symbols != nullptr) return true;
  coff_table_entry* native_symbols = coff_get_normalized_symtab(file);
  if (native_symbols == nullptr) return false;
  uint32_t count = cd->raw_syment_count;
  auto* cached =
      static_cast<coff_symbol_record*>(zel_zalloc2(file, count + 1, sizeof(coff_symbol_record)));
  auto* table = static_cast<uint32_t*>(zel_zalloc2(file, count + 1, sizeof(uint32_t)));
  if (cached == nullptr || table == nullptr) return false;

  const coff_backend_record* bk = coff_backend(file);
  // Every section exists by now (class-104 symbols made theirs while the table was read).
  index_sections(file);
  coff_symbol_record* dst = cached;
  for (uint32_t i = 0; i < count; i += 1 + native_symbols[i].u.syment.n_numaux) {
    coff_table_entry* src = native_symbols + i;
    coff_symbol_entry* se = &src->u.syment;
    table[i] = static_cast<uint32_t>(dst - cached);
    dst->symbol.owner = file;
    dst->symbol.name = reinterpret_cast<const char*>(se->n_name_u.n.offset);
    se->n_name_u.n.zeroes = reinterpret_cast<uintptr_t>(dst);
    dst->symbol.section = coff_section_from_zel_index(file, se->n_scnum);
    dst->symbol.flags = 0;
    bool fcn = coff_isfcn(se->n_type);
    switch (se->n_sclass) {
      case C_EXT: case C_SYSTEM: case C_NT_WEAK: case C_WEAKEXT:
        switch (bk->_zel_coff_classify_symbol(file, se)) {
          case coff_kind_global:
            dst->symbol.flags = SYM_GLOBAL | (fcn ? SYM_FUNCTION | SYM_OUTPUT_NOW : 0);
            dst->symbol.value = se->n_value;
            break;
          case coff_kind_common:
            dst->symbol.section = &zel_com_section;
            dst->symbol.value = se->n_value;
            break;
          case coff_kind_undefined:
            dst->symbol.section = &zel_und_section;
            dst->symbol.value = 0;
            break;
          case coff_kind_local:
            dst->symbol.flags = SYM_LOCAL | (fcn ? SYM_FUNCTION | SYM_OUTPUT_NOW : 0);
            dst->symbol.value = se->n_value;
            break;
        }
        if (se->n_sclass == C_NT_WEAK || se->n_sclass == C_WEAKEXT) dst->symbol.flags |= SYM_WEAK;
        break;
      case C_STAT: case C_LABEL:
        dst->symbol.flags = se->n_scnum == N_DEBUG ? SYM_DEBUGGING : SYM_LOCAL;
        dst->symbol.value = se->n_value;
        break;
      case C_LASTENT:
        dst->symbol.flags = SYM_GLOBAL;
        dst->symbol.value = se->n_value;
        break;
      case C_AUTO: case C_REG: case C_MOS: case C_ARG: case C_STRTAG: case C_MOU:
      case C_UNTAG: case C_TPDEF: case C_ENTAG: case C_MOE: case C_REGPARM: case C_FIELD:
      case C_AUTOARG: case C_EOS: case C_FILE:
        dst->symbol.flags = SYM_DEBUGGING;
        dst->symbol.value = se->n_value;
        break;
      case C_BLOCK: case C_FCN: case C_EFCN:
        dst->symbol.flags = SYM_DEBUGGING;
        if (std::strcmp(dst->symbol.name, ".bf") == 0) dst->symbol.flags |= SYM_DEBUGGING_RELOC;
        dst->symbol.value = se->n_value;
        break;
      case C_NULL:
        if (se->n_type == 0 && se->n_value == 0 && se->n_scnum == 0) {
          dst->symbol.section = &zel_und_section;
          dst->symbol.value = 0;
          break;
        }
        [[fallthrough]];
      default:
        _zel_error_handler(ZEL_TEXT("%B: Unrecognized storage class %d for %s symbol `%s'"),
                           file, static_cast<int>(se->n_sclass), dst->symbol.section->name,
                           dst->symbol.name);
        dst->symbol.flags = SYM_DEBUGGING;
        dst->symbol.value = se->n_value;
        break;
    }
    dst->native = src;
    dst->symbol.user_data = nullptr;
    dst->lineno = nullptr;
    dst->done_lineno = false;
    ++dst;
  }
  cd->symbols = cached;
  cd->conversion_table = table;
  file->symbol_count = static_cast<uint32_t>(dst - cached);
  for (zel_section* p = file->sections; p != nullptr; p = p->next)
    coff_slurp_line_table(file, p);
  return true;
}

coff_symbol_record* coff_symbol_from(zel*, zel_symbol* symbol) {
  zel* owner = symbol->owner;
  if (owner == nullptr) return nullptr;
  zel_flavour f = owner->target->flavour;
  if ((f != zel_target_coff_flavour && f != zel_target_xcoff_flavour) ||
      owner->private_data == nullptr)
    return nullptr;
  return reinterpret_cast<coff_symbol_record*>(symbol);
}

long coff_get_symtab_upper_bound(zel* file) {
  if (!coff_backend(file)->_zel_coff_slurp_symbol_table(file)) return -1;
  return static_cast<long>((file->symbol_count + 1) * sizeof(zel_symbol*));
}

long coff_canonicalize_symtab(zel* file, zel_symbol** alocation) {
  if (!coff_backend(file)->_zel_coff_slurp_symbol_table(file)) return -1;
  coff_symbol_record* symbase = coff_data(file)->symbols;
  for (uint32_t i = 0; i < file->symbol_count; ++i) *alocation++ = &symbase[i].symbol;
  *alocation = nullptr;
  return static_cast<long>(file->symbol_count);
}

zel_symbol* coff_make_empty_symbol(zel* file) {
  auto* sym = static_cast<coff_symbol_record*>(zel_zalloc(file, sizeof(coff_symbol_record)));
  if (sym == nullptr) return nullptr;
  sym->symbol.owner = file;
  return &sym->symbol;
}

zel_symbol* coff_zel_make_debug_symbol(zel* file, void*, unsigned long) {
  auto* sym = static_cast<coff_symbol_record*>(zel_zalloc(file, sizeof(coff_symbol_record)));
  if (sym == nullptr) return nullptr;
  sym->native = static_cast<coff_table_entry*>(zel_zalloc2(file, 10, sizeof(coff_table_entry)));
  if (sym->native == nullptr) return nullptr;
  sym->symbol.section = &zel_abs_section;
  sym->symbol.flags = SYM_DEBUGGING;
  sym->symbol.owner = file;
  return &sym->symbol;
}

void _zel_pe_get_symbol_info(zel*, zel_symbol* symbol, struct zel_symbol_info* ret) {
  zel_symbol_info(symbol, ret);
}

bool _zel_coff_is_local_label_name(zel*, const char* name) {
  return name[0] == '.' && name[1] == 'L';
}

bool coff_i386_is_local_label_name(zel* file, const char* name) {
  if (name[0] == 'L') return true;
  return _zel_coff_is_local_label_name(file, name);
}

bool zel_coff_get_syment(zel* file, zel_symbol* symbol, coff_symbol_entry* psyment) {
  coff_symbol_record* csym = coff_symbol_from(file, symbol);
  if (csym == nullptr || csym->native == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  *psyment = csym->native->u.syment;
  return true;
}

bool zel_coff_get_auxent(zel* file, zel_symbol* symbol, int indx, coff_aux_entry* pauxent) {
  coff_symbol_record* csym = coff_symbol_from(file, symbol);
  if (csym == nullptr || csym->native == nullptr || indx < 0 ||
      indx >= csym->native->u.syment.n_numaux) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  coff_table_entry* ent = csym->native + indx + 1;
  *pauxent = ent->u.auxent;
  coff_table_entry* base = coff_data(symbol->owner)->raw_syments;
  if (ent->fix_flags & COFF_FIX_TAG)
    pauxent->x_sym.x_tagndx = static_cast<uintptr_t>(
        reinterpret_cast<coff_table_entry*>(ent->u.auxent.x_sym.x_tagndx) - base);
  if (ent->fix_flags & COFF_FIX_END)
    pauxent->x_sym.x_fcnary.x_fcn.x_endndx = static_cast<uintptr_t>(
        reinterpret_cast<coff_table_entry*>(ent->u.auxent.x_sym.x_fcnary.x_fcn.x_endndx) - base);
  return true;
}

bool zel_coff_set_symbol_class(zel* file, zel_symbol* symbol, unsigned int symbol_class) {
  coff_symbol_record* csym = coff_symbol_from(file, symbol);
  if (csym == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  if (csym->native != nullptr) {
    csym->native->u.syment.n_sclass = static_cast<uint8_t>(symbol_class);
    return true;
  }
  auto* native = static_cast<coff_table_entry*>(zel_zalloc(file, sizeof(coff_table_entry)));
  if (native == nullptr) return false;
  native->u.syment.n_type = 0;
  native->u.syment.n_sclass = static_cast<uint8_t>(symbol_class);
  zel_section* sec = symbol->section;
  if (zel_is_und_section(sec) || zel_is_com_section(sec)) {
    native->u.syment.n_scnum = N_UNDEF;
    native->u.syment.n_value = symbol->value;
  } else {
    zel_section* out = sec->output_section != nullptr ? sec->output_section : sec;
    native->u.syment.n_scnum = static_cast<int16_t>(coff_target_index(out));
    native->u.syment.n_value = symbol->value + sec->output_offset;
    if (!coff_has_data(file) || !coff_data(file)->pe) native->u.syment.n_value += out->vma;
    native->u.syment.n_flags = static_cast<uint16_t>(symbol->owner->flags);
  }
  csym->native = native;
  return true;
}
