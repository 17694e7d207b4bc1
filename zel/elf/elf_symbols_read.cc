// Reading an ELF file's symbol tables into the library's symbol records, and the vector
// entries for symbols and relocation lists built on it.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zel/elf/elf_internal.h"

namespace {

struct FreeDeleter {
  void operator()(void* p) const { std::free(p); }
};
template <typename T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

}  // namespace

elf_sym* zel_elf_get_elf_syms(zel* input, elf_shdr* symtab_hdr, size_t symcount, size_t symoffset,
                              elf_sym* intsym_buf, void* extsym_buf, elf_external_sym_shndx* extshndx_buf) {
  if (input->target->flavour != zel_target_elf_flavour)
    _zel_abort(__FILE__, __LINE__, "zel_elf_get_elf_syms");
  if (symcount == 0) return intsym_buf;
  elf_object_data* t = elf_tdata(input);
  const elf_backend_data* bed = get_elf_backend_data(input);
  const elf_shdr* shndx_hdr = nullptr;
  if (symtab_hdr == &t->symtab_header && t->symtab_shndx_index != 0 &&
      t->symtab_shndx_header.sh_size != 0)
    shndx_hdr = &t->symtab_shndx_header;

  uint64_t ext_size = uint64_t{symcount} * bed->size_info->sizeof_sym;
  if (ext_size > 0xffffffffu || symoffset > 0xffffffffu / 16) {
    zel_set_error(zel_error_file_truncated);
    return nullptr;
  }
  int64_t pos = symtab_hdr->sh_offset + static_cast<int64_t>(symoffset) * bed->size_info->sizeof_sym;
  MallocPtr<uint8_t> ext_alloc;
  auto* ext = static_cast<const uint8_t*>(extsym_buf);
  // The external records are read where they lie in the file's mapping when it has them
  // (copied into a buffer the caller gives), else read into that buffer or a fresh one.
  zel_file_view view;
  const uint8_t* viewed = elf_view_at(input, pos, ext_size, &view);
  if (viewed && extsym_buf) {
    std::memcpy(extsym_buf, viewed, static_cast<size_t>(ext_size));
    if (!elf_view_intact(view)) return nullptr;
  } else if (viewed) {
    ext = viewed;
  } else if (!ext) {
    ext_alloc.reset(elf_read_malloc(input, pos, static_cast<uint32_t>(ext_size)));
    if (!ext_alloc) return nullptr;
    ext = ext_alloc.get();
  } else if (!elf_read_at(input, pos, extsym_buf, static_cast<uint32_t>(ext_size))) {
    return nullptr;
  }

  MallocPtr<uint8_t> shndx_alloc;
  const uint8_t* shndx = nullptr;
  if (shndx_hdr) {
    uint64_t sz = uint64_t{symcount} * 4;
    int64_t spos = shndx_hdr->sh_offset + static_cast<int64_t>(symoffset) * 4;
    // The extended-index table must cover every symbol read; one that is shorter than
    // the symbol table is not used for the symbols past its end.
    uint64_t avail = shndx_hdr->sh_size > symoffset * 4 ? shndx_hdr->sh_size - symoffset * 4 : 0;
    if (avail >= sz) {
      if (extshndx_buf) {
        if (!elf_read_at(input, spos, extshndx_buf, static_cast<uint32_t>(sz))) return nullptr;
        shndx = reinterpret_cast<const uint8_t*>(extshndx_buf);
      } else {
        shndx_alloc.reset(elf_read_malloc(input, spos, static_cast<uint32_t>(sz)));
        if (!shndx_alloc) return nullptr;
        shndx = shndx_alloc.get();
      }
    }
  }

  elf_sym* out = intsym_buf;
  MallocPtr<elf_sym> out_alloc;
  if (!out) {
    out_alloc.reset(static_cast<elf_sym*>(zel_malloc2(static_cast<zel_size_type>(symcount), sizeof(elf_sym))));
    if (!out_alloc) return nullptr;
    out = out_alloc.get();
  }
  for (size_t i = 0; i < symcount; ++i) {
    const uint8_t* x = ext + i * bed->size_info->sizeof_sym;
    const uint8_t* sx = shndx ? shndx + 4 * i : nullptr;
    if (!bed->size_info->swap_symbol_in(input, x, sx, &out[i])) {
      _zel_error_handler("%B symbol number %lu references nonexistent SHT_SYMTAB_SHNDX section",
                         input, static_cast<unsigned long>(symoffset + i));
      zel_set_error(zel_error_bad_value);
      return nullptr;
    }
  }
  if (viewed && !extsym_buf && !elf_view_intact(view)) return nullptr;
  out_alloc.release();
  return out;
}

const char* zel_elf_sym_name(zel* file, elf_shdr* symtab_hdr, elf_sym* isym, zel_section* sym_sec) {
  elf_object_data* t = elf_tdata(file);
  unsigned iname = isym->st_name;
  unsigned shindex = symtab_hdr->sh_link;
  if (iname == 0 && ELF_ST_TYPE(isym->st_info) == STT_SECTION &&
      isym->st_shndx < t->section_header_count && !elf_is_reserved_index(isym->st_shndx) &&
      t->section_headers[isym->st_shndx]) {
    iname = t->section_headers[isym->st_shndx]->sh_name;
    shindex = t->elf_header.e_shstrndx;
  }
  const char* name = zel_elf_string_from_elf_section(file, shindex, iname);
  if (!name) return "(null)";
  if (sym_sec && *name == 0) return sym_sec->name;
  return name;
}

long zel_elf32_slurp_symbol_table(zel* file, zel_symbol** symptrs, bool dynamic) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  elf_shdr* hdr;
  elf_shdr* verhdr = nullptr;
  if (dynamic) {
    hdr = &t->dynsym_header;
    if (t->versym_index != 0) verhdr = &t->versym_header;
    if ((t->verdef_index != 0 && t->verdefs == nullptr) ||
        (t->verneed_index != 0 && t->verneeds == nullptr)) {
      if (!_zel_elf_slurp_version_tables(file, false)) return -1;
    }
  } else {
    hdr = &t->symtab_header;
  }
  size_t n = hdr->sh_size / bed->size_info->sizeof_sym;
  elf_symbol* syms = nullptr;
  long count = 0;
  if (n > 0) {
    MallocPtr<elf_sym> isyms(zel_elf_get_elf_syms(file, hdr, n, 0, nullptr, nullptr, nullptr));
    if (!isyms) return -1;
    syms = static_cast<elf_symbol*>(zel_zalloc2(file, static_cast<zel_size_type>(n), sizeof(elf_symbol)));
    if (!syms) return -1;
    MallocPtr<uint8_t> versyms;
    if (verhdr && verhdr->sh_size / 2 != n) {
      _zel_error_handler("%s: version count (%ld) does not match symbol count (%ld)", file->filename,
                         static_cast<long>(verhdr->sh_size / 2), static_cast<long>(n));
      verhdr = nullptr;
    }
    if (verhdr) {
      versyms.reset(elf_read_malloc(file, verhdr->sh_offset, verhdr->sh_size));
      if (!versyms) return -1;
    }
    for (size_t i = 1; i < n; ++i) {
      elf_sym& isym = isyms.get()[i];
      elf_symbol* sym = &syms[i - 1];
      sym->symbol.owner = file;
      sym->internal_elf_sym = isym;
      sym->symbol.value = isym.st_value;
      unsigned shndx = isym.st_shndx;
      zel_section* sec;
      if (shndx == SHN_UNDEF) {
        sec = &zel_und_section;
      } else if (shndx == SHN_COMMON) {
        sec = &zel_com_section;
        sym->symbol.value = isym.st_size;
      } else if (shndx < SHN_LORESERVE || shndx > SHN_HIRESERVE) {
        sec = zel_section_from_elf_index(file, shndx);
        if (!sec) sec = &zel_abs_section;
      } else {
        sec = &zel_abs_section;
      }
      sym->symbol.section = sec;
      sym->symbol.name = zel_elf_sym_name(file, hdr, &isym, nullptr);
      if ((file->flags & (EXEC_P | DYNAMIC)) != 0) sym->symbol.value -= sec->vma;
      uint32_t flags = 0;
      switch (ELF_ST_BIND(isym.st_info)) {
        case STB_LOCAL: flags |= SYM_LOCAL; break;
        case STB_GLOBAL:
          if (shndx != SHN_UNDEF && shndx != SHN_COMMON) flags |= SYM_GLOBAL;
          break;
        case STB_WEAK: flags |= SYM_WEAK; break;
        case STB_REZ_UNIQUE:
          if (shndx != SHN_UNDEF && shndx != SHN_COMMON) flags |= SYM_GLOBAL;
          break;
        default: break;
      }
      switch (ELF_ST_TYPE(isym.st_info)) {
        case STT_OBJECT:
        case STT_COMMON: flags |= SYM_OBJECT; break;
        case STT_FUNC: flags |= SYM_FUNCTION; break;
        case STT_SECTION: flags |= SYM_SECTION_SYM | SYM_DEBUGGING; break;
        case STT_FILE: flags |= SYM_FILE | SYM_DEBUGGING; break;
        case STT_TLS: flags |= SYM_THREAD_LOCAL; break;
        // Each kind of relocation expression keeps its own flag, so that a copied
        // signed one stays signed.
        case STT_RELC: flags |= SYM_RELC; break;
        case STT_SRELC: flags |= SYM_SRELC; break;
        default: break;
      }
      if (dynamic) flags |= SYM_DYNAMIC;
      sym->symbol.flags = flags;
      if (verhdr) sym->version = static_cast<uint16_t>(H_GET_16(file, versyms.get() + 2 * i));
      if (bed->symbol_processing) bed->symbol_processing(file, &sym->symbol);
    }
    count = static_cast<long>(n - 1);
  }
  if (bed->symbol_table_processing) bed->symbol_table_processing(file, syms, static_cast<unsigned>(count));
  if (symptrs) {
    for (long i = 0; i < count; ++i) symptrs[i] = &syms[i].symbol;
    symptrs[count] = nullptr;
  }
  return count;
}

namespace {

// A table whose bytes cannot lie inside the file is refused before anyone allocates
// room for its entries.
bool table_in_file(zel* file, const elf_shdr& hdr) {
  if (hdr.sh_size == 0 || elf_range_in_file(file, hdr.sh_offset, hdr.sh_size)) return true;
  zel_set_error(zel_error_file_truncated);
  return false;
}

}  // namespace

long _zel_elf_get_symtab_upper_bound(zel* file) {
  if (!table_in_file(file, elf_tdata(file)->symtab_header)) return -1;
  size_t n = elf_tdata(file)->symtab_header.sh_size / 16;
  return static_cast<long>((n > 0 ? n - 1 : 0) * sizeof(zel_symbol*) + sizeof(zel_symbol*));
}

long _zel_elf_get_dynamic_symtab_upper_bound(zel* file) {
  elf_object_data* t = elf_tdata(file);
  if (t->dynsym_index == 0) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  if (!table_in_file(file, t->dynsym_header)) return -1;
  size_t n = t->dynsym_header.sh_size / 16;
  return static_cast<long>((n > 0 ? n - 1 : 0) * sizeof(zel_symbol*) + sizeof(zel_symbol*));
}

long _zel_elf_canonicalize_symtab(zel* file, zel_symbol** alocation) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  long count = bed->size_info->slurp_symbol_table(file, alocation, false);
  if (count >= 0) file->symbol_count = static_cast<uint32_t>(count);
  return count;
}

long _zel_elf_canonicalize_dynamic_symtab(zel* file, zel_symbol** alocation) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  long count = bed->size_info->slurp_symbol_table(file, alocation, true);
  if (count >= 0) file->dynamic_symbol_count = static_cast<uint32_t>(count);
  return count;
}

long _zel_elf_get_reloc_upper_bound(zel* file, zel_section* asect) {
  if (const elf_section_data* d = elf_section_data_of(asect); d && (asect->flags & SEC_RELOC)) {
    if (!table_in_file(file, d->rel_header) || (d->rel_header2 && !table_in_file(file, *d->rel_header2)))
      return -1;
  }
  return static_cast<long>((uint64_t{asect->relocation_count} + 1) * sizeof(zel_reloc_entry*));
}

long _zel_elf_canonicalize_reloc(zel* file, zel_section* section, zel_reloc_entry** relptr,
                                 zel_symbol** symbols) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (!bed->size_info->slurp_reloc_table(file, section, symbols, false)) return -1;
  zel_reloc_entry* tblptr = section->relocations;
  for (unsigned i = 0; i < section->relocation_count; ++i) *relptr++ = tblptr++;
  *relptr = nullptr;
  return section->relocation_count;
}

namespace {

bool is_dynamic_reloc_section(zel* file, zel_section* s) {
  elf_object_data* t = elf_tdata(file);
  const elf_section_data* d = elf_section_data_of(s);
  if (!d || !(s->flags & SEC_LOAD)) return false;
  const elf_shdr& h = d->this_header;
  return h.sh_link == t->dynsym_index && (h.sh_type == SHT_REL || h.sh_type == SHT_RELA) &&
         h.sh_entsize != 0;
}

}  // namespace

long _zel_elf_get_dynamic_reloc_upper_bound(zel* file) {
  if (elf_tdata(file)->dynsym_index == 0) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  uint64_t ret = sizeof(zel_reloc_entry*);
  for (zel_section* s = file->sections; s; s = s->next)
    if (is_dynamic_reloc_section(file, s)) {
      if (!table_in_file(file, elf_section_data_of(s)->this_header)) return -1;
      ret += uint64_t{s->size / elf_section_data_of(s)->this_header.sh_entsize} * sizeof(zel_reloc_entry*);
    }
  if (ret > 0x7fffffff) {
    zel_set_error(zel_error_file_too_big);
    return -1;
  }
  return static_cast<long>(ret);
}

long _zel_elf_canonicalize_dynamic_reloc(zel* file, zel_reloc_entry** storage, zel_symbol** syms) {
  if (elf_tdata(file)->dynsym_index == 0) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  const elf_backend_data* bed = get_elf_backend_data(file);
  long ret = 0;
  for (zel_section* s = file->sections; s; s = s->next) {
    if (!is_dynamic_reloc_section(file, s)) continue;
    if (!bed->size_info->slurp_reloc_table(file, s, syms, true)) return -1;
    unsigned count = s->size / elf_section_data_of(s)->this_header.sh_entsize;
    zel_reloc_entry* p = s->relocations;
    for (unsigned i = 0; i < count; ++i) *storage++ = p++;
    ret += count;
  }
  *storage = nullptr;
  return ret;
}

zel_symbol* _zel_elf_make_empty_symbol(zel* file) {
  auto* sym = static_cast<elf_symbol*>(zel_zalloc(file, sizeof(elf_symbol)));
  if (!sym) return nullptr;
  sym->symbol.owner = file;
  return &sym->symbol;
}

void _zel_elf_get_symbol_info(zel* file, zel_symbol* symbol, struct zel_symbol_info* ret) {
  (void)file;
  zel_symbol_info(symbol, ret);
}

bool _zel_elf_is_local_label_name(zel* file, const char* name) {
  (void)file;
  return (name[0] == '.' && name[1] == 'L') || (name[0] == '.' && name[1] == '.') ||
         std::strncmp(name, "_.L_", 4) == 0;
}

bool _zel_elf_is_function_type(unsigned type) { return type == STT_FUNC; }
