// The section headers of an ELF output file: the file header, one header per output
// section (and its relocation section), numbering, the links between headers, and the
// contents of group sections.
#include <cstring>
#include <string>

#include "zel/elf/elf_link.h"
#include "zel/elf/elf_write.h"

namespace {

// Adds a name to the section-name table; false when memory ran out.
bool add_name(elf_object_data* t, const char* name, uint32_t* out) {
  // The value handed back is an entry number in the name table, not yet a file offset.
  // assign_section_numbers turns it into the offset after the table has been finalized.
  size_t idx = _zel_elf_strtab_add(t->section_name_strings, name, false);
  if (idx == static_cast<size_t>(-1)) return false;
  *out = static_cast<uint32_t>(idx);
  return true;
}

uint32_t wanted_type(const zel_section* sec) {
  if (sec->flags & SEC_GROUP) return SHT_GROUP;
  // An allocated section with neither load nor contents flag, such as a typical .bss, takes memory
  // but no file space. SEC_NEVER_LOAD gives the same type whatever the other flags say.
  if (((sec->flags & SEC_ALLOC) && !(sec->flags & (SEC_LOAD | SEC_HAS_CONTENTS))) ||
      (sec->flags & SEC_NEVER_LOAD))
    return SHT_NOBITS;
  return SHT_PROGBITS;
}

// The number a header links to by name, when that section exists in the output.
unsigned number_of(zel* file, const char* name) {
  // A missing section gives 0, the undefined index, so the header simply links to nothing.
  zel_section* s = zel_get_section_by_name(file, name);
  return s ? elf_section_data_of(s)->this_index : 0;
}

}  // namespace

// Starts a new section-name table and fills the parts of the file header that don't depend on
// layout. e_shoff, e_shnum and e_shstrndx come later, from the numbering and the position pass. It
// has to run before elf_fake_sections, which adds names to the table made here.
bool prep_headers(zel* file) {
  elf_object_data* t = elf_tdata(file);
  const elf_backend_data* bed = get_elf_backend_data(file);
  elf_ehdr* h = &t->elf_header;
  elf_strtab* shstrtab = _zel_elf_strtab_init();
  if (!shstrtab) return false;
  // A layout that failed before is laid out afresh, names and all.
  if (t->section_name_strings) _zel_elf_strtab_free(t->section_name_strings);
  t->section_name_strings = shstrtab;
  std::memset(h->e_ident, 0, EI_NIDENT);
  h->e_ident[EI_MAG0] = ELFMAG0;
  h->e_ident[EI_MAG1] = ELFMAG1;
  h->e_ident[EI_MAG2] = ELFMAG2;
  h->e_ident[EI_MAG3] = ELFMAG3;
  h->e_ident[EI_CLASS] = bed->size_info->elfclass;
  h->e_ident[EI_DATA] = file->target->byteorder == ZEL_ENDIAN_BIG ? ELFDATA2MSB : ELFDATA2LSB;
  h->e_ident[EI_VERSION] = bed->size_info->ev_current;
  // Without a kept value both bytes stay zero from the memset above.
  if (t->osabi_kept) {
    h->e_ident[EI_OSABI] = t->kept_osabi;
    h->e_ident[EI_ABIVERSION] = t->kept_abiversion;
  }
  // DYNAMIC is tested first, so a file that carries both DYNAMIC and EXEC_P is written as ET_DYN.
  if (file->flags & DYNAMIC) h->e_type = ET_DYN;
  else if (file->flags & EXEC_P) h->e_type = ET_EXEC;
  else if (file->format == zel_core) h->e_type = ET_CORE;
  else h->e_type = ET_REL;
  h->e_machine = zel_get_arch(file) != zel_arch_unknown ? bed->machine : EM_NONE;
  h->e_version = bed->size_info->ev_current;
  h->e_ehsize = bed->size_info->sizeof_ehdr;
  h->e_phoff = 0;
  h->e_phentsize = 0;
  h->e_phnum = 0;
  h->e_entry = file->start_address;
  h->e_shentsize = bed->size_info->sizeof_shdr;
  return add_name(t, ".symtab", &t->symtab_header.sh_name) &&
         add_name(t, ".strtab", &t->strtab_header.sh_name) &&
         add_name(t, ".shstrtab", &t->section_names_header.sh_name);
}

// Prepares the header of the relocation section that goes with sec, named by prefix and section
// name: ".rela" and ".text" need 5 + 5 + 1 = 11 bytes. It leaves zel_section_ptr alone, and the
// layout tells such a header from a real relocation section by that pointer being null.
bool _zel_elf_init_reloc_shdr(zel* file, elf_shdr* rel_hdr, zel_section* sec, bool use_rela) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  const char* prefix = use_rela ? ".rela" : ".rel";
  size_t n = std::strlen(prefix) + std::strlen(sec->name) + 1;
  char* name = static_cast<char*>(zel_alloc(file, n));
  if (!name) return false;
  std::strcpy(name, prefix);
  std::strcat(name, sec->name);
  if (!add_name(elf_tdata(file), name, &rel_hdr->sh_name)) return false;
  rel_hdr->sh_type = use_rela ? SHT_RELA : SHT_REL;
  rel_hdr->sh_entsize = use_rela ? bed->size_info->sizeof_rela : bed->size_info->sizeof_rel;
  rel_hdr->sh_addralign = 1u << bed->size_info->log_file_align;
  // Only a copy sets a flag before this: the input's mark that sh_info names a section.
  rel_hdr->sh_flags &= SHF_INFO_LINK;
  rel_hdr->sh_addr = 0;
  rel_hdr->sh_size = 0;
  rel_hdr->sh_offset = 0;
  return true;
}

// Called for each section through zel_map_over_sections, this turns the generic section into an
// ELF header. Because the callback returns nothing, failure travels through the shared flag, and
// later calls return at once when it is set. The type, flags, entry size and sh_info may hold
// values from before, so they are added to or kept where possible.
void elf_fake_sections(zel* file, zel_section* sec, void* failedptr) {
  bool* failed = static_cast<bool*>(failedptr);
  if (*failed) return;
  const elf_backend_data* bed = get_elf_backend_data(file);
  elf_section_data* esd = elf_section_data_of(sec);
  elf_shdr* hdr = &esd->this_header;
  if (!add_name(elf_tdata(file), sec->name, &hdr->sh_name)) {
    *failed = true;
    return;
  }
  // An address means something for allocated sections. Others get 0 unless the user set one
  // explicitly.
  hdr->sh_addr = ((sec->flags & SEC_ALLOC) || sec->address_set_by_user) ? sec->vma : 0;
  hdr->sh_offset = 0;
  hdr->sh_size = static_cast<uint32_t>(sec->size);
  hdr->sh_link = 0;
  hdr->sh_addralign = 1u << sec->alignment_power;
  hdr->zel_section_ptr = sec;
  // With no buffer here the final write loop skips the section. A group gets its buffer later,
  // from zel_elf_set_group_contents.
  hdr->contents = nullptr;

  uint32_t type = wanted_type(sec);
  // A type that is already set wins over the one derived from the flags, with one exception: an
  // allocated section marked SHT_NOBITS that now has data must become SHT_PROGBITS, or its bytes
  // would get no room in the file.
  if (hdr->sh_type == SHT_NULL) {
    hdr->sh_type = type;
  } else if (hdr->sh_type == SHT_NOBITS && type == SHT_PROGBITS && (sec->flags & SEC_ALLOC)) {
    _zel_error_handler("warning: section `%A' type changed to PROGBITS", sec);
    hdr->sh_type = type;
  }

  switch (hdr->sh_type) {
    case SHT_RELA:
      if (bed->may_use_rela()) hdr->sh_entsize = bed->size_info->sizeof_rela;
      break;
    case SHT_REL:
      if (bed->may_use_rel()) hdr->sh_entsize = bed->size_info->sizeof_rel;
      break;
    case SHT_HASH: hdr->sh_entsize = bed->size_info->sizeof_hash_entry; break;
    case SHT_DYNSYM: hdr->sh_entsize = bed->size_info->sizeof_sym; break;
    case SHT_DYNAMIC: hdr->sh_entsize = bed->size_info->sizeof_dyn; break;
    case SHT_GROUP: hdr->sh_entsize = 4; break;
    case SHT_REZ_HASH: hdr->sh_entsize = bed->size_info->elfclass == ELFCLASS32 ? 4 : 0; break;
    case SHT_REZ_versym: hdr->sh_entsize = 2; break;
    case SHT_REZ_verdef:
    case SHT_REZ_verneed: {
      hdr->sh_entsize = 0;
      unsigned count = hdr->sh_type == SHT_REZ_verdef ? elf_tdata(file)->verdef_count
                                                      : elf_tdata(file)->verneed_count;
      // The count of version records fills sh_info when nothing is there yet. A value set before
      // has to agree with a nonzero count.
      if (hdr->sh_info == 0) hdr->sh_info = count;
      else ZEL_ASSERT(count == 0 || hdr->sh_info == count);
      break;
    }
    default: break;
  }

  // Flags are only added from here on, so those set in the header before this call survive.
  if (sec->flags & SEC_ALLOC) hdr->sh_flags |= SHF_ALLOC;
  if (!(sec->flags & SEC_READONLY)) hdr->sh_flags |= SHF_WRITE;
  if (sec->flags & SEC_CODE) hdr->sh_flags |= SHF_EXECINSTR;
  // A mergeable section takes its entry size from the generic section, replacing what the switch
  // on the type chose.
  if (sec->flags & SEC_MERGE) {
    hdr->sh_flags |= SHF_MERGE;
    hdr->sh_entsize = sec->entry_size;
    if (sec->flags & SEC_STRINGS) hdr->sh_flags |= SHF_STRINGS;
  }
  // The group section itself doesn't carry SHF_GROUP. The flag marks members, known either by
  // their group name or by the group section they point to.
  if (!(sec->flags & SEC_GROUP) && (esd->group.name || esd->group_section))
    hdr->sh_flags |= SHF_GROUP;
  if (sec->flags & SEC_THREAD_LOCAL) {
    hdr->sh_flags |= SHF_TLS;
    if (sec->size == 0 && !(sec->flags & SEC_HAS_CONTENTS)) {
      // A .tbss's size is the end of its last input.
      zel_vma end = elf_last_link_order_end(sec);
      if (end) {
        hdr->sh_size = end;
        hdr->sh_type = SHT_NOBITS;
      }
    }
  }

  // The type is remembered across the backend hook, so a hook can't turn a nonempty SHT_NOBITS
  // section into one that takes file space. It is read after the thread-local case, which may
  // itself have chosen SHT_NOBITS.
  uint32_t before_hook = hdr->sh_type;
  if (bed->fake_sections && !bed->fake_sections(file, hdr, sec)) *failed = true;
  if (before_hook == SHT_NOBITS && sec->size != 0) hdr->sh_type = SHT_NOBITS;

  if ((sec->flags & SEC_RELOC) && !_zel_elf_init_reloc_shdr(file, &esd->rel_header, sec, sec->use_rela))
    *failed = true;
  // The relocations of a group member are members too (the group lists them).
  if (hdr->sh_flags & SHF_GROUP) {
    esd->rel_header.sh_flags |= SHF_GROUP;
    if (esd->rel_header2) esd->rel_header2->sh_flags |= SHF_GROUP;
  }
}

// Builds a group section's words: a flag word, then the header index of each member and of its
// relocation sections. It needs the section numbers from assign_section_numbers and the symbol
// indexes from elf_map_symbols. Its allocation may change sec->size, so it has to run before file
// positions are assigned.
void zel_elf_set_group_contents(zel* file, zel_section* sec, void* failedptr) {
  bool* failed = static_cast<bool*>(failedptr);
  if (*failed || !(sec->flags & SEC_GROUP) || (sec->flags & SEC_LINKER_CREATED)) return;
  elf_object_data* t = elf_tdata(file);
  elf_section_data* esd = elf_section_data_of(sec);
  // The signature symbol's output index was stored in its user_data by elf_map_symbols. Zero means
  // none was stored, since output indexes start at 1; then the group's own section symbol stands
  // in, and failing that the section's index.
  unsigned long symindx = 0;
  if (esd->group.id) symindx = reinterpret_cast<uintptr_t>(esd->group.id->user_data);
  if (symindx == 0) {
    if (t->section_symbols && esd->this_index < static_cast<unsigned>(t->section_symbol_count) &&
        t->section_symbols[esd->this_index])
      symindx = reinterpret_cast<uintptr_t>(t->section_symbols[esd->this_index]->user_data);
    else
      symindx = static_cast<unsigned long>(sec->index);
  }
  esd->this_header.sh_info = static_cast<uint32_t>(symindx);

  // A member's relocation sections belong to its group too: a consumer that drops the
  // group must drop them with it. Reading leaves them out of the member list (they are no
  // sections of their own), so the words are counted again here.
  bool from_input = sec->contents == nullptr;
  // Finds the section of this file that stands for a member. When the list comes from an input, a
  // member of another file is followed to its output section. Null means the member has no place
  // in this file.
  auto output_member = [&](zel_section* elt) -> const elf_section_data* {
    zel_section* s = elt;
    if (from_input && s->owner != file) s = s->output_section;
    return s && s->owner == file ? elf_section_data_of(s) : nullptr;
  };
  // The members form a ring, so both walks below stop on coming back to the first one as well as
  // on a null link.
  zel_section* first = elf_section_data_of(sec)->next_in_group;
  // A member that was not copied is not listed.
  zel_size_type words = 1;
  for (zel_section* elt = first; elt;) {
    const elf_section_data* d = output_member(elt);
    if (d) words += 1 + (d->rel_index != 0) + (d->rel_index2 != 0);
    elt = elf_section_data_of(elt)->next_in_group;
    if (elt == first) break;
  }
  if (from_input || sec->size < 4 * words) {
    sec->size = 4 * words;
    sec->contents = static_cast<uint8_t*>(zel_zalloc(file, sec->size));
    if (!sec->contents) {
      *failed = true;
      return;
    }
  }
  esd->this_header.sh_size = sec->size;
  esd->this_header.contents = sec->contents;
  // The buffer is filled from its end towards its start, so members appear in reverse list order,
  // each still ahead of its own relocation sections. With A numbered 5 (relocations 6) and then B
  // numbered 7, the words come out as flag, 7, 5, 6.
  uint8_t* loc = sec->contents + sec->size;
  auto put = [&](unsigned idx) {
    // Eight bytes must be left before a member is stored: four for it and four for the flag word
    // at the start.
    if (loc < sec->contents + 8) _zel_abort(__FILE__, __LINE__, "zel_elf_set_group_contents");
    loc -= 4;
    file->target->zel_putx32(idx, loc);
  };
  for (zel_section* elt = first; elt;) {
    const elf_section_data* d = output_member(elt);
    // These words are section data, which number_links_for_file doesn't touch, so the library's
    // numbers are translated to file header indexes here.
    if (d && d->rel_index2) put(elf_file_header_index(d->rel_index2));
    if (d && d->rel_index) put(elf_file_header_index(d->rel_index));
    if (d) put(elf_file_header_index(d->this_index));
    elt = elf_section_data_of(elt)->next_in_group;
    if (elt == first) break;
  }
  loc -= 4;
  // The members must fill the buffer exactly, leaving room for just the flag word. A buffer kept
  // from before that is larger than the count needs ends up here.
  if (loc != sec->contents) zel_abort();
  file->target->zel_putx32((sec->flags & SEC_LINK_ONCE) ? GRP_COMDAT : 0, loc);
}

// Numbers the sections, builds the header table indexed by those numbers, and then sets the links
// between headers. The links need a separate pass because a section may refer to one that is
// numbered after it. Without a link info the file counts as relocatable.
bool assign_section_numbers(zel* file, zel_link_info* link_info) {
  elf_object_data* t = elf_tdata(file);
  elf_strtab* names = t->section_name_strings;
  // References are counted anew as headers receive numbers, so names that were added for headers
  // not written, such as the symbol table of a file without symbols, are not counted.
  _zel_elf_strtab_clear_all_refs(names);
  unsigned n = 1;
  bool relocatable = link_info == nullptr || elf_link_is_relocatable(link_info);
  if (relocatable) {
    // Groups get the lowest numbers so that a group's header comes before those of its members.
    // Groups the linker created are unlinked from the section list here, which is why the walk
    // holds a pointer to the link and doesn't advance after a removal.
    for (zel_section** pp = &file->sections; *pp;) {
      zel_section* s = *pp;
      elf_section_data* d = elf_section_data_of(s);
      if (d->this_header.sh_type == SHT_GROUP) {
        if (s->flags & SEC_LINKER_CREATED) {
          *pp = s->next;
          if (s->next) s->next->prev = s->prev;
          else file->section_last = s->prev;
          --file->section_count;
          continue;
        }
        d->this_index = n;
        n = elf_next_section_index(n);
      }
      pp = &s->next;
    }
  }
  // Relocation sections are numbered right behind the section they apply to. With one group, .text
  // with relocations and .data without, the numbers are 1 for the group, 2 for .text, 3 for its
  // relocations and 4 for .data.
  for (zel_section* s = file->sections; s; s = s->next) {
    elf_section_data* d = elf_section_data_of(s);
    if (!relocatable || d->this_header.sh_type != SHT_GROUP) {
      d->this_index = n;
      n = elf_next_section_index(n);
    }
    _zel_elf_strtab_addref(names, d->this_header.sh_name);
    if (s->flags & SEC_RELOC) {
      d->rel_index = n;
      n = elf_next_section_index(n);
      _zel_elf_strtab_addref(names, d->rel_header.sh_name);
    } else {
      // Zero stands for no relocation section. The table loop below and the group writer test for
      // it, so a number from earlier use must not remain.
      d->rel_index = 0;
    }
    if (d->rel_header2) {
      d->rel_index2 = n;
      n = elf_next_section_index(n);
      _zel_elf_strtab_addref(names, d->rel_header2->sh_name);
    } else {
      d->rel_index2 = 0;
    }
  }
  t->section_names_index = n;
  n = elf_next_section_index(n);
  _zel_elf_strtab_addref(names, t->section_names_header.sh_name);
  t->elf_header.e_shstrndx = t->section_names_index;
  bool has_syms = file->symbol_count > 0;
  if (has_syms) {
    t->symtab_index = n;
    n = elf_next_section_index(n);
    _zel_elf_strtab_addref(names, t->symtab_header.sh_name);
    // With this many headers a symbol's section number may not fit its ordinary field. The extra
    // table holds the full indexes, which swap_out_syms fills in for sections numbered past the
    // reserved range.
    if (n > 0xfefe) {
      t->symtab_shndx_index = n;
      n = elf_next_section_index(n);
      if (!add_name(t, ".symtab_shndx", &t->symtab_shndx_header.sh_name)) return false;
    }
    t->strtab_index = n;
    n = elf_next_section_index(n);
    _zel_elf_strtab_addref(names, t->strtab_header.sh_name);
  }
  // Name offsets and the table's size are read after this point, so a name added later would be
  // missed by both.
  _zel_elf_strtab_finalize(names);
  t->section_names_header.sh_size = static_cast<uint32_t>(_zel_elf_strtab_size(names));
  t->section_header_count = n;
  // The library's numbers jump over the reserved range, while the file's header table has no gap.
  // The range holds 0x10000 - 0xff00 = 0x100 numbers, so n = 0x10005 gives 0xff05 headers.
  t->elf_header.e_shnum = n > SHN_LORESERVE ? n - (SHN_HIRESERVE + 1 - SHN_LORESERVE) : n;

  auto** table = static_cast<elf_shdr**>(zel_zalloc2(file, n, sizeof(elf_shdr*)));
  elf_shdr* zero = static_cast<elf_shdr*>(zel_zalloc(file, sizeof(elf_shdr)));
  if (!table || !zero) return false;
  t->section_headers = table;
  table[0] = zero;
  table[t->section_names_index] = &t->section_names_header;
  if (has_syms) {
    table[t->symtab_index] = &t->symtab_header;
    t->symtab_header.sh_link = t->strtab_index;
    if (t->symtab_shndx_index) {
      table[t->symtab_shndx_index] = &t->symtab_shndx_header;
      t->symtab_shndx_header.sh_link = t->symtab_index;
    }
    table[t->strtab_index] = &t->strtab_header;
  }
  for (zel_section* s = file->sections; s; s = s->next) {
    elf_section_data* d = elf_section_data_of(s);
    table[d->this_index] = &d->this_header;
    if (d->rel_index) {
      table[d->rel_index] = &d->rel_header;
      // A relocation section links to the symbol table its entries refer to, and its sh_info names
      // the section they apply to. Both are the library's numbers until number_links_for_file
      // runs.
      d->rel_header.sh_link = t->symtab_index;
      d->rel_header.sh_info = d->this_index;
    }
    if (d->rel_index2) {
      table[d->rel_index2] = d->rel_header2;
      d->rel_header2->sh_link = t->symtab_index;
      d->rel_header2->sh_info = d->this_index;
    }
  }

  for (zel_section* s = file->sections; s; s = s->next) {
    elf_section_data* d = elf_section_data_of(s);
    elf_shdr* hdr = &d->this_header;
    if (hdr->sh_flags & SHF_LINK_ORDER) {
      zel_section* linked = d->linked_to;
      if (linked && elf_discarded_section(linked)) {
        // The copy of the linked section that the link kept stands in its place (only a
        // link discards sections, and the copy it kept is recorded with the one dropped).
        _zel_error_handler("%B: sh_link of section `%A' points to discarded section `%A' of `%B'", file, s,
                           linked, linked->owner);
        // The replacement is looked up with the link info. Without one the link order can't be
        // kept, and the whole numbering fails rather than leave sh_link pointing at a section that
        // is gone.
        linked = _zel_elf_check_kept_section(linked, link_info);
        if (!linked) {
          zel_set_error(zel_error_bad_value);
          return false;
        }
      }
      if (linked) {
        // The linked section may be one of this file or an input section. An input section is
        // followed to its output section, since the header can name only sections that have a
        // number here.
        zel_section* out = linked->owner == file ? linked : linked->output_section;
        // A section dropped from the link has no section of this file to point at.
        if (!out || out->owner != file) {
          _zel_error_handler("%B: sh_link of section `%A' points to removed section `%A' of `%B'",
                             file, s, linked, linked->owner);
          zel_set_error(zel_error_bad_value);
          return false;
        }
        hdr->sh_link = elf_section_data_of(out)->this_index;
      } else {
        const elf_backend_data* bed = get_elf_backend_data(file);
        if (bed->link_order_error_handler)
          bed->link_order_error_handler("%B: warning: sh_link not set for section `%A'", file, s);
      }
    }
    switch (hdr->sh_type) {
      case SHT_REL:
      case SHT_RELA: {
        hdr->sh_link = number_of(file, ".dynsym");
        if (d->info_from_copy) {
          // A copy names the section its input named, wherever that now stands.
          zel_section* target = d->info_section ? d->info_section->output_section : nullptr;
          hdr->sh_info = target && target->owner == file ? elf_section_data_of(target)->this_index : 0;
          if (hdr->sh_info == 0) hdr->sh_flags &= ~static_cast<elf_vma>(SHF_INFO_LINK);
          break;
        }
        // Skipping ".rel" or ".rela" leaves the name of the section the relocations apply to:
        // ".rela.plt" without its first 5 characters is ".plt". The length test keeps a bare
        // prefix from giving an empty name.
        size_t skip = hdr->sh_type == SHT_REL ? 4 : 5;
        if (std::strlen(s->name) > skip) hdr->sh_info = number_of(file, s->name + skip);
        break;
      }
      case SHT_STRTAB: {
        size_t len = std::strlen(s->name);
        // ".stabstr" itself (nothing between the two parts) names ".stab".
        if (len >= 8 && std::strncmp(s->name, ".stab", 5) == 0 &&
            std::strcmp(s->name + len - 3, "str") == 0) {
          std::string stab(s->name, len - 3);
          if (zel_section* st = zel_get_section_by_name(file, stab.c_str())) {
            elf_shdr* sh = &elf_section_data_of(st)->this_header;
            sh->sh_link = d->this_index;
            // With a 32-bit arch_size this gives 4 + 2 * 32 / 8 = 12 bytes an entry. An entry size
            // set before is kept.
            if (sh->sh_entsize == 0) sh->sh_entsize = 4 + 2 * get_elf_backend_data(file)->size_info->arch_size / 8;
          }
        }
        break;
      }
      case SHT_DYNAMIC:
      case SHT_DYNSYM:
      case SHT_REZ_verneed:
      case SHT_REZ_verdef: hdr->sh_link = number_of(file, ".dynstr"); break;
      case SHT_REZ_LIBLIST:
        hdr->sh_link = number_of(file, (s->flags & SEC_ALLOC) ? ".dynstr" : ".rez.libstr");
        break;
      case SHT_HASH:
      case SHT_REZ_HASH:
      case SHT_REZ_versym: hdr->sh_link = number_of(file, ".dynsym"); break;
      case SHT_GROUP:
      case SHT_LLVM_ADDRSIG: hdr->sh_link = t->symtab_index; break;
      default: break;
    }
  }

  // This loop counts by one rather than with elf_next_section_index, so that the slots of the
  // reserved range are filled too. They share the null header, and later walks recognize it by
  // comparing with slot 0.
  for (unsigned i = 1; i < n; ++i) {
    if (!table[i]) {
      table[i] = zero;
      continue;
    }
    if (elf_is_reserved_index(i) || table[i] == zero) continue;
    // The entry number left by add_name is replaced by the final offset. This must happen once for
    // a header, since the result is no longer a valid entry number.
    table[i]->sh_name = static_cast<uint32_t>(_zel_elf_strtab_offset(names, table[i]->sh_name));
  }
  return true;
}

// Gives the section index for a symbol's section. A numbered section of this file answers at once;
// otherwise the absolute, common and undefined sections have reserved indexes, and the backend may
// replace that answer. A result of -1 also sets an error, though swap_out_syms still tries a
// section of the same name after it.
int _zel_elf_section_from_zel_section(zel* file, zel_section* sec) {
  elf_section_data* d = sec->owner == file ? elf_section_data_of(sec) : nullptr;
  if (d && d->this_index != 0) return static_cast<int>(d->this_index);
  int index = -1;
  if (zel_is_abs_section(sec)) index = SHN_ABS;
  else if (zel_is_com_section(sec)) index = SHN_COMMON;
  else if (zel_is_und_section(sec)) index = SHN_UNDEF;
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (bed->section_from_zel_section) {
    int retval = index;
    if (bed->section_from_zel_section(file, sec, &retval)) return retval;
  }
  if (index == -1) zel_set_error(zel_error_nonrepresentable_section);
  return index;
}
