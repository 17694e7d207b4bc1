// The symbol table of an ELF output file: the generic symbols ordered locals first, one
// section symbol for every section that has none, and the ELF records made from them.
#include <cstring>

#include "support/prefetch.h"
#include "zel/elf/elf_write.h"

namespace {

// The cast in as_elf is valid only for symbols made by an ELF file, so the owner's flavour and
// private data are checked first. Other symbols give null there, and the writer falls back on
// defaults for the ELF fields.
bool is_elf_symbol(const zel_symbol* sym) {
  return sym->owner && sym->owner->target->flavour == zel_target_elf_flavour &&
         sym->owner->private_data;
}
const elf_symbol* as_elf(const zel_symbol* sym) {
  return is_elf_symbol(sym) ? reinterpret_cast<const elf_symbol*>(sym) : nullptr;
}

// Unless the backend decides, an undefined or common symbol counts as global even without a flag
// saying so. The answer places the symbol in the local or the global part of the table.
bool sym_is_global(zel* file, zel_symbol* sym) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (bed->sym_is_global) return bed->sym_is_global(file, sym);
  return (sym->flags & (SYM_GLOBAL | SYM_WEAK)) != 0 || zel_is_und_section(sym->section) ||
         zel_is_com_section(sym->section);
}

// Says which section symbols are left out. One is kept if its value is 0 and its section either
// belongs to this file or starts its output section. An input section at output_offset 0 can thus
// supply the symbol, while one at 0x40 can't, because its symbol would name a different address.
bool ignore_section_sym(zel* file, zel_symbol* sym) {
  if (!(sym->flags & SYM_SECTION_SYM)) return false;
  if (sym->value != 0) return true;
  zel_section* sec = sym->section;
  if (!sec) return true;
  if (sec->owner == file) return false;
  return !(sec->output_section && sec->output_section->owner == file && sec->output_offset == 0);
}

// The output section a symbol's section stands for.
zel_section* output_of(zel* file, zel_section* sec) {
  return sec->owner != file && sec->output_section ? sec->output_section : sec;
}

// The output index lives in user_data, where zel_elf_set_group_contents reads it for a group's
// signature.
void set_index(zel_symbol* sym, size_t index) { sym->user_data = reinterpret_cast<void*>(index); }

// The largest power of two not above size, at most 16 (the alignment of a common symbol).
zel_vma common_alignment(zel_vma size) {
  // Size 12 gives 8, size 40 stops at the limit of 16, and size 0 gives 1.
  zel_vma a = 1;
  while (a < 16 && a * 2 <= size) a *= 2;
  return a;
}

// The symbols are written in order, but each lies in a section of its own input: the
// section (and the name) of a symbol some steps on is asked for ahead.
constexpr unsigned kAhead = 8;
void ask_ahead(const zel_symbol* sym) {
  prefetch_line(sym->section);
  prefetch_line(&sym->section->output_section);
  if (sym->name) prefetch_line(sym->name);
}

}  // namespace

// Reorders the symbols with locals first, adds the missing section symbols and stores the new list
// and count in the file. Sections must be numbered already, because section_symbols is indexed by
// section number.
bool elf_map_symbols(zel* file) {
  elf_object_data* t = elf_tdata(file);
  unsigned symcount = file->symbol_count;
  zel_symbol** syms = file->output_symbols;
  int max_index = 0;
  for (zel_section* s = file->sections; s; s = s->next)
    if (static_cast<int>(elf_section_data_of(s)->this_index) > max_index)
      max_index = static_cast<int>(elf_section_data_of(s)->this_index);
  ++max_index;
  auto** sect_syms = static_cast<zel_symbol**>(zel_zalloc2(file, max_index, sizeof(zel_symbol*)));
  if (!sect_syms) return false;
  t->section_symbols = sect_syms;
  t->section_symbol_count = max_index;

  // If several symbols qualify for the same output section, the last one is recorded. The others
  // still go into the table as ordinary entries.
  for (unsigned i = 0; i < symcount; ++i) {
    zel_symbol* sym = syms[i];
    if (!(sym->flags & SYM_SECTION_SYM) || ignore_section_sym(file, sym)) continue;
    zel_section* sec = output_of(file, sym->section);
    if (sec->owner != file) continue;
    sect_syms[elf_section_data_of(sec)->this_index] = sym;
  }

  // The counting loops must apply the same tests as the filling loops below. The global part
  // starts right at num_locals, so a difference would make the two parts overlap or run past the
  // array.
  unsigned num_locals = 0, num_globals = 0;
  for (unsigned i = 0; i < symcount; ++i) {
    if (i + kAhead < symcount) ask_ahead(syms[i + kAhead]);
    if (ignore_section_sym(file, syms[i])) continue;
    if (sym_is_global(file, syms[i])) ++num_globals;
    else ++num_locals;
  }
  for (zel_section* s = file->sections; s; s = s->next) {
    if (sect_syms[elf_section_data_of(s)->this_index]) continue;
    if (sym_is_global(file, s->symbol)) ++num_globals;
    else ++num_locals;
  }

  unsigned total = num_locals + num_globals;
  auto** out = static_cast<zel_symbol**>(zel_alloc2(file, total + 1, sizeof(zel_symbol*)));
  if (!out) return false;
  // With 3 locals and 2 globals, l fills slots 0 to 2 and g slots 3 and 4. The stored indexes are
  // 1 to 3 and 4 to 5, one higher than the slots, because entry 0 of an ELF symbol table is the
  // null symbol.
  unsigned l = 0, g = num_locals;
  for (unsigned i = 0; i < symcount; ++i) {
    zel_symbol* sym = syms[i];
    if (ignore_section_sym(file, sym)) continue;
    unsigned& k = sym_is_global(file, sym) ? g : l;
    set_index(sym, k + 1);
    out[k++] = sym;
  }
  for (zel_section* s = file->sections; s; s = s->next) {
    unsigned idx = elf_section_data_of(s)->this_index;
    if (sect_syms[idx]) continue;
    zel_symbol* sym = s->symbol;
    unsigned& k = sym_is_global(file, sym) ? g : l;
    set_index(sym, k + 1);
    out[k++] = sym;
    // Recording the added symbol completes the table, so a later lookup by section number finds it
    // too.
    sect_syms[idx] = sym;
  }
  out[total] = nullptr;
  file->output_symbols = out;
  file->symbol_count = total;
  t->local_symbol_count = static_cast<int>(num_locals);
  t->global_symbol_count = static_cast<int>(num_globals);
  return true;
}

// Encodes the ordered symbols into a buffer on the symbol table header and collects their names.
// On success the string table passes to the caller through sttp, to be written and freed; on
// failure it is freed here and sttp is left alone.
bool swap_out_syms(zel* file, zel_strtab_hash** sttp, bool relocatable) {
  if (!elf_map_symbols(file)) return false;
  zel_strtab_hash* stt = _zel_elf_stringtab_init();
  if (!stt) return false;
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  unsigned count = file->symbol_count;
  uint32_t symsize = bed->size_info->sizeof_sym;

  elf_shdr* symtab = &t->symtab_header;
  symtab->sh_type = SHT_SYMTAB;
  symtab->sh_entsize = symsize;
  symtab->sh_size = symsize * (count + 1);
  // For a symbol table sh_info is the index of the first non-local symbol: the number of locals
  // plus one for the null entry.
  symtab->sh_info = static_cast<uint32_t>(t->local_symbol_count) + 1;
  symtab->sh_addralign = 1u << bed->size_info->log_file_align;
  t->strtab_header.sh_type = SHT_STRTAB;
  // The buffer comes zeroed and filling starts at the second record, which leaves the first as the
  // required null symbol.
  auto* outbuf = static_cast<uint8_t*>(zel_zalloc2(file, count + 1, symsize));
  if (!outbuf) {
    _zel_stringtab_free(stt);
    return false;
  }
  symtab->contents = outbuf;
  uint8_t* shndx_buf = nullptr;
  if (t->symtab_shndx_index) {
    elf_shdr* x = &t->symtab_shndx_header;
    shndx_buf = static_cast<uint8_t*>(zel_zalloc2(file, count + 1, 4));
    if (!shndx_buf) {
      _zel_stringtab_free(stt);
      return false;
    }
    x->contents = shndx_buf;
    x->sh_type = SHT_SYMTAB_SHNDX;
    x->sh_size = 4 * (count + 1);
    x->sh_addralign = 4;
    x->sh_entsize = 4;
  }

  auto swap = bed->size_info->swap_symbol_out;
  uint8_t* dst = outbuf + symsize;
  uint8_t* xdst = shndx_buf ? shndx_buf + 4 : nullptr;
  for (unsigned i = 0; i < count; ++i, dst += symsize, xdst = xdst ? xdst + 4 : nullptr) {
    zel_symbol* sym = file->output_symbols[i];
    if (i + kAhead < count) ask_ahead(file->output_symbols[i + kAhead]);
    const elf_symbol* esym = as_elf(sym);
    elf_sym out{};
    bool local_section_sym = (sym->flags & (SYM_SECTION_SYM | SYM_GLOBAL)) == SYM_SECTION_SYM;
    // A local section symbol is written without a name unless the backend asks for one, since its
    // section index already identifies it.
    if (local_section_sym && !(bed->name_local_section_symbols && bed->name_local_section_symbols(file))) {
      out.st_name = 0;
    } else {
      uint32_t n = _zel_stringtab_add(stt, sym->name ? sym->name : "", true, false);
      if (n == static_cast<uint32_t>(-1)) {
        _zel_stringtab_free(stt);
        return false;
      }
      out.st_name = n;
    }

    zel_section* sec = sym->section;
    unsigned shndx;
    if (zel_is_com_section(sec) && !(sym->flags & SYM_SECTION_SYM)) {
      // A common symbol has no address yet. Its generic value is its size, and st_value carries
      // the alignment: the one the ELF input gave, or one derived from the size.
      out.st_size = sym->value;
      out.st_value = esym && esym->internal_elf_sym.st_value ? esym->internal_elf_sym.st_value
                                                            : common_alignment(sym->value);
      int idx = _zel_elf_section_from_zel_section(file, sec);
      shndx = static_cast<unsigned>(idx);
    } else {
      zel_vma value = sym->value;
      if (sec->output_section) {
        value += sec->output_offset;
        sec = sec->output_section;
      }
      // By now sec is the output section. Value 4 in an input placed at 0x20 is written as 0x24 in
      // a relocatable file, and as 0x1024 otherwise if the output section lies at 0x1000.
      if (!relocatable) value += sec->vma;
      out.st_value = value;
      out.st_size = esym ? esym->internal_elf_sym.st_size : 0;
      unsigned special = esym ? esym->internal_elf_sym.st_shndx : 0;
      // An absolute symbol may carry a marker for one of the file's own tables. The marker is
      // replaced by that table's number in this output, which may differ from the input's.
      if (zel_is_abs_section(sec) && special != 0) {
        switch (special) {
          case SHN_REZ_SYMTAB: shndx = t->symtab_index; break;
          case SHN_REZ_DYNSYM: shndx = t->dynsym_index; break;
          case SHN_REZ_STRTAB: shndx = t->strtab_index; break;
          case SHN_REZ_SHSTRTAB: shndx = t->section_names_index; break;
          case SHN_REZ_SYMTAB_SHNDX: shndx = t->symtab_shndx_index; break;
          default: shndx = special; break;
        }
      } else {
        int idx = _zel_elf_section_from_zel_section(file, sec);
        // A section without an index here may still have a namesake in this file, and the symbol
        // is then tied to that one. Without a namesake the whole table fails.
        if (idx == -1) {
          zel_section* same = zel_get_section_by_name(file, sec->name);
          if (same) idx = _zel_elf_section_from_zel_section(file, same);
          if (idx == -1) {
            _zel_error_handler("Unable to find equivalent output section for symbol '%s' from section '%s'",
                               sym->name ? sym->name : "<Local sym>", sec->name);
            zel_set_error(zel_error_invalid_operation);
            _zel_stringtab_free(stt);
            return false;
          }
        }
        shndx = static_cast<unsigned>(idx);
      }
    }
    // A section numbered past the reserved range is named by its file header index in
    // the extended-index table.
    if (shndx > SHN_HIRESERVE) {
      // The extended table is made when assign_section_numbers reaches high numbers, so an index
      // this large without it means the numbering and the symbols disagree.
      if (!xdst) zel_abort();
      H_PUT_32(file, elf_file_header_index(shndx), xdst);
      shndx = SHN_XINDEX;
    }
    out.st_shndx = shndx;

    unsigned type;
    if (sym->flags & SYM_THREAD_LOCAL) type = STT_TLS;
    else if (sym->flags & SYM_FUNCTION) type = STT_FUNC;
    else if (sym->flags & SYM_OBJECT) type = STT_OBJECT;
    else if (sym->flags & SYM_RELC) type = STT_RELC;
    else if (sym->flags & SYM_SRELC) type = STT_SRELC;
    else type = STT_NOTYPE;
    // The section decides over the flags: a symbol in a thread-local section becomes STT_TLS even
    // if it was flagged as an object.
    if (sym->section->flags & SEC_THREAD_LOCAL) type = STT_TLS;
    // The flags have no word for an indirect function: an ELF definition that was one stays
    // one (a reference to it is an ordinary undefined symbol).
    bool defined = !zel_is_und_section(sym->section) && !zel_is_com_section(sym->section);
    if (type == STT_NOTYPE && defined && esym && ELF_ST_TYPE(esym->internal_elf_sym.st_info) == STT_REZ_IFUNC)
      type = STT_REZ_IFUNC;
    if (esym && bed->get_symbol_type)
      type = static_cast<unsigned>(bed->get_symbol_type(const_cast<elf_sym*>(&esym->internal_elf_sym), static_cast<int>(type)));

    unsigned bind;
    // The first matching case wins, so the order settles conflicting flags. A section symbol loses
    // the type chosen above, an undefined symbol ignores SYM_LOCAL, and a symbol flagged both weak
    // and global is written as weak.
    if (sym->flags & SYM_SECTION_SYM) {
      bind = (sym->flags & SYM_GLOBAL) ? STB_GLOBAL : STB_LOCAL;
      type = STT_SECTION;
    } else if (zel_is_com_section(sym->section)) {
      bind = STB_GLOBAL;
    } else if (zel_is_und_section(sym->section)) {
      bind = (sym->flags & SYM_WEAK) ? STB_WEAK : STB_GLOBAL;
    } else if (sym->flags & SYM_FILE) {
      bind = STB_LOCAL;
      type = STT_FILE;
    } else if (sym->flags & SYM_LOCAL) {
      bind = STB_LOCAL;
    } else if (sym->flags & SYM_WEAK) {
      bind = STB_WEAK;
    } else if (sym->flags & SYM_GLOBAL) {
      bind = STB_GLOBAL;
    } else {
      bind = STB_LOCAL;
    }
    // Nor for a unique global: one that is still global keeps its binding.
    if (bind == STB_GLOBAL && defined && esym && ELF_ST_BIND(esym->internal_elf_sym.st_info) == STB_REZ_UNIQUE)
      bind = STB_REZ_UNIQUE;
    out.st_info = static_cast<uint8_t>(ELF_ST_INFO(bind, type));
    out.st_other = esym ? esym->internal_elf_sym.st_other : 0;
    swap(file, &out, dst, xdst);
  }

  *sttp = stt;
  elf_shdr* strtab = &t->strtab_header;
  // The size is read after the loop because names were still being added in it.
  strtab->sh_size = _zel_stringtab_size(stt);
  strtab->sh_type = SHT_STRTAB;
  strtab->sh_flags = 0;
  strtab->sh_addr = 0;
  strtab->sh_entsize = 0;
  strtab->sh_link = 0;
  strtab->sh_info = 0;
  strtab->sh_addralign = 1;
  return true;
}
