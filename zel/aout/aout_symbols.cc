// a.out symbols: the 12-byte records and the string table after them, read once and
// converted into `aout_symbol_record`s by the type byte (section, flags, section-relative
// value), written back by the same table, printed, described, and handed to listers one
// raw record at a time for large tables. Every string offset is checked against the table.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zel/aout/aout.h"

namespace {

constexpr uint32_t kMinisymbolThreshold = 41666;

bool translate_from_native_sym_flags(zel* file, aout_symbol_record* cache_ptr) {
  aout_file_info* a = adata(file);
  zel_symbol* s = &cache_ptr->symbol;
  uint8_t type = cache_ptr->type;
  if (type & N_STAB) {
    s->flags = SYM_DEBUGGING;
    zel_section* sec;
    switch (type & N_TYPE) {
      case N_TEXT: case N_FN: sec = a->textsec; break;
      case N_DATA: sec = a->datasec; break;
      case N_BSS: sec = a->bsssec; break;
      default: sec = &zel_abs_section; break;
    }
    // The function stab shares the text's code; only text, data and bss are relative.
    if ((type & N_TYPE) == N_FN) sec = &zel_abs_section;
    s->section = sec;
    s->value -= sec->vma;
    return true;
  }
  bool ext = (type & N_EXT) != 0;
  uint32_t vis = ext ? SYM_GLOBAL : SYM_LOCAL;
  switch (type) {
    case N_UNDF: s->section = &zel_abs_section; s->flags = SYM_LOCAL; break;
    case N_UNDF | N_EXT:
      if (s->value == 0) {
        s->section = &zel_und_section;
        s->flags = 0;
      } else {
        s->section = &zel_com_section;
        s->flags = SYM_GLOBAL;
      }
      break;
    case N_ABS: case N_ABS | N_EXT: s->section = &zel_abs_section; s->flags = vis; break;
    case N_TEXT: case N_TEXT | N_EXT:
      s->section = a->textsec; s->flags = vis; s->value -= a->textsec->vma; break;
    case N_DATA: case N_DATA | N_EXT:
      s->section = a->datasec; s->flags = vis; s->value -= a->datasec->vma; break;
    case N_BSS: case N_BSS | N_EXT:
      s->section = a->bsssec; s->flags = vis; s->value -= a->bsssec->vma; break;
    case N_INDR: case N_INDR | N_EXT:
      s->section = &zel_ind_section; s->flags = SYM_INDIRECT | SYM_DEBUGGING | vis; break;
    case N_FN_SEQ: s->section = &zel_abs_section; s->flags = SYM_LOCAL; break;
    case N_WEAKU: s->section = &zel_und_section; s->flags = SYM_WEAK; break;
    case N_WEAKA: s->section = &zel_abs_section; s->flags = SYM_WEAK; break;
    case N_WEAKT: s->section = a->textsec; s->flags = SYM_WEAK; s->value -= a->textsec->vma; break;
    case N_WEAKD: s->section = a->datasec; s->flags = SYM_WEAK; s->value -= a->datasec->vma; break;
    case N_WEAKB: s->section = a->bsssec; s->flags = SYM_WEAK; s->value -= a->bsssec->vma; break;
    case N_COMM: case N_COMM | N_EXT: s->section = &zel_abs_section; s->flags = vis; break;
    case N_SETA: case N_SETA | N_EXT: s->section = &zel_abs_section; s->flags |= SYM_CONSTRUCTOR; break;
    case N_SETT: case N_SETT | N_EXT: s->section = a->textsec; s->flags |= SYM_CONSTRUCTOR; break;
    case N_SETD: case N_SETD | N_EXT: s->section = a->datasec; s->flags |= SYM_CONSTRUCTOR; break;
    case N_SETB: case N_SETB | N_EXT: s->section = a->bsssec; s->flags |= SYM_CONSTRUCTOR; break;
    case N_SETV: case N_SETV | N_EXT:
      s->section = a->datasec; s->flags = vis; s->value -= a->datasec->vma; break;
    case N_WARNING: s->section = &zel_abs_section; s->flags = SYM_WARNING | SYM_DEBUGGING; break;
    case N_FN: s->section = &zel_abs_section; s->flags = SYM_DEBUGGING; break;
    default: s->section = &zel_abs_section; s->flags = SYM_DEBUGGING; break;
  }
  return true;
}

bool translate_to_native_sym_flags(zel* file, zel_symbol* cache_ptr, uint8_t* sym_pointer) {
  aout_file_info* a = adata(file);
  sym_pointer[4] &= ~N_TYPE;
  zel_section* sec = cache_ptr->section;
  if (sec == nullptr) {
    _zel_error_handler(
        ZEL_TEXT("%s: can not represent section for symbol `%s' in a.out object file format"),
        file->filename, cache_ptr->name != nullptr ? cache_ptr->name : ZEL_TEXT("*unknown*"));
    zel_set_error(zel_error_nonrepresentable_section);
    return false;
  }
  zel_vma off = 0;
  if (sec->output_section != nullptr) {
    off = sec->output_offset;
    sec = sec->output_section;
  }
  if (zel_is_abs_section(sec)) sym_pointer[4] |= N_ABS;
  else if (sec == a->textsec) sym_pointer[4] |= N_TEXT;
  else if (sec == a->datasec) sym_pointer[4] |= N_DATA;
  else if (sec == a->bsssec) sym_pointer[4] |= N_BSS;
  else if (zel_is_und_section(sec)) sym_pointer[4] = N_UNDF | N_EXT;
  else if (zel_is_ind_section(sec)) sym_pointer[4] = N_INDR;
  else if (zel_is_com_section(sec)) sym_pointer[4] = N_UNDF | N_EXT;
  else if (aout_section_merges_with_text(file, sec)) sym_pointer[4] |= N_TEXT;
  else {
    _zel_error_handler(ZEL_TEXT("%s: can not represent section `%s' in a.out object file format"),
                       file->filename, sec->name);
    zel_set_error(zel_error_nonrepresentable_section);
    return false;
  }
  zel_vma value = cache_ptr->value + sec->vma + off;
  // A symbol read from an a.out file carries its own type byte; one from another format
  // keeps the type the section gave it.
  bool native = cache_ptr->owner != nullptr &&
                cache_ptr->owner->target->flavour == zel_target_aout_flavour;
  uint8_t stored = native ? reinterpret_cast<const aout_symbol_record*>(cache_ptr)->type : sym_pointer[4];
  if (cache_ptr->flags & SYM_WARNING) sym_pointer[4] = N_WARNING;
  if (cache_ptr->flags & SYM_DEBUGGING) {
    sym_pointer[4] = stored;
  } else if (cache_ptr->flags & SYM_GLOBAL) {
    sym_pointer[4] |= N_EXT;
  } else if (cache_ptr->flags & SYM_LOCAL) {
    sym_pointer[4] &= ~N_EXT;
  }
  if (cache_ptr->flags & SYM_CONSTRUCTOR) {
    uint8_t t = stored & N_TYPE;
    switch (t) {
      case N_ABS: t = N_SETA; break;
      case N_TEXT: t = N_SETT; break;
      case N_DATA: t = N_SETD; break;
      case N_BSS: t = N_SETB; break;
    }
    sym_pointer[4] = static_cast<uint8_t>((sym_pointer[4] & ~N_TYPE) | t);
  }
  if (cache_ptr->flags & SYM_WEAK) {
    switch (sym_pointer[4] & N_TYPE) {
      case N_UNDF: sym_pointer[4] = N_WEAKU; break;
      case N_TEXT: sym_pointer[4] = N_WEAKT; break;
      case N_DATA: sym_pointer[4] = N_WEAKD; break;
      case N_BSS: sym_pointer[4] = N_WEAKB; break;
      default: sym_pointer[4] = N_WEAKA; break;
    }
  }
  H_PUT_32(file, value, sym_pointer + 8);
  return true;
}

}  // namespace

bool aout_get_external_symbols(zel* file) {
  aout_file_info* a = adata(file);
  if (a->external_syms == nullptr) {
    uint32_t count = exec_hdr(file)->a_syms / AOUT_SYMESZ;
    if (count == 0) return true;
    uint64_t amt = uint64_t{count} * AOUT_SYMESZ;
    // A table the file cannot hold is refused before it is allocated.
    if (!_zel_size_fits_file(file, static_cast<uint64_t>(a->sym_filepos) + amt)) return false;
    auto* syms = static_cast<uint8_t*>(zel_malloc(static_cast<zel_size_type>(amt)));
    if (syms == nullptr) return false;
    if (zel_seek(file, a->sym_filepos, SEEK_SET) != 0 ||
        zel_bread(syms, static_cast<zel_size_type>(amt), file) != amt) {
      std::free(syms);
      return false;
    }
    a->external_syms = syms;
    a->external_sym_count = count;
  }
  if (a->external_strings == nullptr && exec_hdr(file)->a_syms != 0) {
    uint8_t string_chars[4];
    if (zel_seek(file, a->str_filepos, SEEK_SET) != 0 || zel_bread(string_chars, 4, file) != 4)
      return false;
    uint32_t stringsize = H_GET_32(file, string_chars);
    if (stringsize < 4 || stringsize == 0xffffffffu ||
        !_zel_size_fits_file(file, static_cast<uint64_t>(a->str_filepos) + stringsize)) {
      if (stringsize < 4) zel_set_error(zel_error_bad_value);
      return false;
    }
    auto* strings = static_cast<char*>(zel_malloc(stringsize + 1));
    if (strings == nullptr) return false;
    if (zel_bread(strings + 4, stringsize - 4, file) != stringsize - 4) {
      std::free(strings);
      return false;
    }
    strings[0] = 0;
    strings[stringsize] = 0;
    strings[stringsize - 1] = 0;
    a->external_strings = strings;
    a->external_string_size = stringsize;
  }
  return true;
}

bool aout_32_translate_symbol_table(zel* file, aout_symbol_record* in, const uint8_t* ext,
                                    uint32_t count, const char* str, uint32_t strsize,
                                    bool dynamic) {
  for (uint32_t i = 0; i < count; ++i, ++in, ext += AOUT_SYMESZ) {
    uint32_t x = H_GET_32(file, ext);
    in->symbol.owner = file;
    if (x == 0 && !dynamic)
      in->symbol.name = "";
    else if (x < strsize)
      in->symbol.name = str + x;
    else {
      zel_set_error(zel_error_bad_value);
      return false;
    }
    in->symbol.value = static_cast<zel_vma>(H_GET_32(file, ext + 8));
    in->desc = static_cast<int16_t>(H_GET_16(file, ext + 6));
    in->other = static_cast<int8_t>(ext[5]);
    in->type = ext[4];
    in->symbol.user_data = nullptr;
    if (!translate_from_native_sym_flags(file, in)) return false;
    if (dynamic) in->symbol.flags |= SYM_DYNAMIC;
  }
  return true;
}

bool aout_32_slurp_symbol_table(zel* file) {
  // A file that was never recognised or made as a.out has no table to read.
  if (file->private_data == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  aout_file_info* a = adata(file);
  if (a->symbols != nullptr) return true;
  bool old_external_syms = a->external_syms != nullptr;
  if (!aout_get_external_symbols(file)) return false;
  aout_symbol_record* cached = nullptr;
  if (a->external_sym_count != 0) {
    cached = static_cast<aout_symbol_record*>(zel_zmalloc2(a->external_sym_count, sizeof(aout_symbol_record)));
    if (cached == nullptr) return false;
    if (!aout_32_translate_symbol_table(file, cached, a->external_syms, a->external_sym_count,
                                        a->external_strings, a->external_string_size, false)) {
      std::free(cached);
      return false;
    }
  }
  file->symbol_count = a->external_sym_count;
  a->symbols = cached;
  if (!old_external_syms) {
    std::free(a->external_syms);
    a->external_syms = nullptr;
  }
  return true;
}

long aout_32_canonicalize_symtab(zel* file, zel_symbol** location) {
  if (!aout_32_slurp_symbol_table(file)) return -1;
  aout_symbol_record* s = adata(file)->symbols;
  for (uint32_t i = 0; i < file->symbol_count; ++i) *location++ = &s[i].symbol;
  *location = nullptr;
  return static_cast<long>(file->symbol_count);
}

long aout_32_get_symtab_upper_bound(zel* file) {
  if (!aout_32_slurp_symbol_table(file)) return -1;
  return static_cast<long>((file->symbol_count + 1) * sizeof(zel_symbol*));
}

zel_symbol* aout_32_make_empty_symbol(zel* file) {
  auto* n = static_cast<aout_symbol_record*>(zel_zalloc(file, sizeof(aout_symbol_record)));
  if (n == nullptr) return nullptr;
  n->symbol.owner = file;
  return &n->symbol;
}

bool aout_32_write_syms(zel* file) {
  zel_strtab_hash* strtab = _zel_stringtab_init();
  if (strtab == nullptr) return false;
  bool ok = true;
  for (uint32_t count = 0; count < file->symbol_count && ok; ++count) {
    zel_symbol* g = file->output_symbols[count];
    uint8_t nsp[AOUT_SYMESZ] = {};
    uint32_t indx = 0;
    if (g->name != nullptr && g->name[0] != 0) {
      uint32_t off = _zel_stringtab_add(strtab, g->name, (file->flags & ZEL_TRADITIONAL_FORMAT) == 0, false);
      if (off == static_cast<uint32_t>(-1)) { ok = false; break; }
      indx = off + 4;
    }
    H_PUT_32(file, indx, nsp);
    if (g->owner != nullptr && g->owner->target->flavour == zel_target_aout_flavour) {
      const auto* r = reinterpret_cast<const aout_symbol_record*>(g);
      H_PUT_16(file, static_cast<uint16_t>(r->desc), nsp + 6);
      nsp[5] = static_cast<uint8_t>(r->other);
      nsp[4] = r->type;
    }
    if (!translate_to_native_sym_flags(file, g, nsp) || zel_bwrite(nsp, AOUT_SYMESZ, file) != AOUT_SYMESZ) {
      ok = false;
      break;
    }
    g->user_data = reinterpret_cast<void*>(static_cast<uintptr_t>(count));
  }
  if (ok) {
    uint8_t word[4];
    H_PUT_32(file, _zel_stringtab_size(strtab) + 4, word);
    ok = zel_bwrite(word, 4, file) == 4 && _zel_stringtab_emit(file, strtab);
  }
  _zel_stringtab_free(strtab);
  return ok;
}

void aout_32_get_symbol_info(zel*, zel_symbol* symbol, struct zel_symbol_info* ret) {
  zel_symbol_info(symbol, ret);
  if (ret->type == '?') {
    const auto* r = reinterpret_cast<const aout_symbol_record*>(symbol);
    int type_code = r->type & 0xff;
    const char* stab_name = zel_get_stab_name(type_code);
    static char buf[10];
    if (stab_name == nullptr) {
      std::snprintf(buf, sizeof buf, "(%d)", type_code);
      stab_name = buf;
    }
    ret->type = '-';
    ret->stab_type = static_cast<unsigned char>(type_code);
    ret->stab_other = r->other;
    ret->stab_desc = r->desc;
    ret->stab_name = stab_name;
  }
}

void aout_32_print_symbol(zel* file, void* afile, zel_symbol* symbol, zel_print_symbol_type how) {
  FILE* stream = static_cast<FILE*>(afile);
  const auto* r = reinterpret_cast<const aout_symbol_record*>(symbol);
  switch (how) {
    case zel_print_symbol_name:
      if (symbol->name != nullptr) std::fputs(symbol->name, stream);
      break;
    case zel_print_symbol_more:
      std::fprintf(stream, "%4x %2x %2x", static_cast<unsigned>(static_cast<uint16_t>(r->desc)),
                   static_cast<unsigned>(static_cast<uint8_t>(r->other)), static_cast<unsigned>(r->type));
      break;
    case zel_print_symbol_all: {
      const char* section_name = symbol->section->name;
      zel_print_symbol_vandf(file, stream, symbol);
      std::fprintf(stream, " %-5s %04x %02x %02x", section_name,
                   static_cast<unsigned>(static_cast<uint16_t>(r->desc)),
                   static_cast<unsigned>(static_cast<uint8_t>(r->other)), static_cast<unsigned>(r->type));
      if (symbol->name != nullptr) std::fprintf(stream, " %s", symbol->name);
      break;
    }
  }
}

long aout_32_read_minisymbols(zel* file, bool dynamic, void** minisyms, unsigned int* size) {
  if (dynamic) return _zel_generic_read_minisymbols(file, dynamic, minisyms, size);
  aout_file_info* a = adata(file);
  if (a->symbols == nullptr && exec_hdr(file)->a_syms / AOUT_SYMESZ >= kMinisymbolThreshold) {
    if (!aout_get_external_symbols(file)) return -1;
    if (a->external_sym_count >= kMinisymbolThreshold) {
      *minisyms = a->external_syms;
      *size = AOUT_SYMESZ;
      a->external_syms = nullptr;
      return static_cast<long>(a->external_sym_count);
    }
  }
  return _zel_generic_read_minisymbols(file, dynamic, minisyms, size);
}

zel_symbol* aout_32_minisymbol_to_symbol(zel* file, bool dynamic, const void* minisym,
                                         zel_symbol* sym) {
  aout_file_info* a = adata(file);
  if (dynamic || a->symbols != nullptr || a->external_sym_count < kMinisymbolThreshold)
    return _zel_generic_minisymbol_to_symbol(file, dynamic, minisym, sym);
  auto* r = reinterpret_cast<aout_symbol_record*>(sym);
  std::memset(r, 0, sizeof *r);
  if (!aout_32_translate_symbol_table(file, r, static_cast<const uint8_t*>(minisym), 1,
                                      a->external_strings, a->external_string_size, false))
    return nullptr;
  return sym;
}

zel_line_entry* aout_32_get_lineno(zel*, zel_symbol*) { return nullptr; }
