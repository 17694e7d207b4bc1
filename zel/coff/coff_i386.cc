// The i386 relocations of PE/EFI files: the 21-row howto table indexed by type, the special
// function that corrects addends applied outside a link, lookups by generic code and by
// name, reading a section's 10-byte records into relocation entries, the raw reading the
// linker uses, the link-time addend rules, and writing the records of an output.
//
// COFF keeps the addend in the field, so a relocation read here carries a correction that
// undoes what the generic engine adds: minus the symbol's value and section address for a
// defined symbol, minus the size of a common, plus the section address for pc-relative
// types (the field is relative to the section, the engine subtracts the place).
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "zel/coff/coff_backend.h"
#include "zel/link/link.h"

namespace {

constexpr zel_reloc_howto empty_howto(uint32_t type) {
  return zel_reloc_howto{type, 0, 0, 0, 0, 0, zel_overflow_none, nullptr, nullptr, false, 0, 0, false};
}
constexpr zel_reloc_howto howto(uint32_t type, int size, unsigned bits, bool pcrel,
                                zel_overflow_rule rule, const char* name, zel_vma mask) {
  return zel_reloc_howto{type, 0, size, bits, pcrel, 0, rule, coff_i386_reloc, name, true,
                         mask, mask, true};
}

constexpr unsigned HOWTO_COUNT = 21;
constexpr unsigned R_IMAGEBASE = 7;
constexpr unsigned R_SECREL32 = 11;

const zel_reloc_howto howto_table[HOWTO_COUNT] = {
    empty_howto(0),
    empty_howto(1),
    empty_howto(2),
    empty_howto(3),
    empty_howto(4),
    empty_howto(5),
    howto(6, 2, 32, false, zel_overflow_bitfield, "dir32", 0xffffffff),
    [] {
      zel_reloc_howto h = howto(7, 2, 32, false, zel_overflow_bitfield, "rva32", 0xffffffff);
      h.pc_relative_offset = false;
      return h;
    }(),
    empty_howto(8),
    empty_howto(9),
    empty_howto(10),
    howto(11, 2, 32, false, zel_overflow_bitfield, "secrel32", 0xffffffff),
    empty_howto(12),
    empty_howto(13),
    empty_howto(14),
    howto(15, 0, 8, false, zel_overflow_bitfield, "8", 0xff),
    howto(16, 1, 16, false, zel_overflow_bitfield, "16", 0xffff),
    howto(17, 2, 32, false, zel_overflow_bitfield, "32", 0xffffffff),
    howto(18, 0, 8, true, zel_overflow_signed, "DISP8", 0xff),
    howto(19, 1, 16, true, zel_overflow_signed, "DISP16", 0xffff),
    howto(20, 2, 32, true, zel_overflow_signed, "DISP32", 0xffffffff),
};

zel_vma image_base_of(zel* file) { return pe_data(file)->pe_opthdr.ImageBase; }

}  // namespace

zel_reloc_status coff_i386_reloc(zel* file, zel_reloc_entry* reloc_entry, zel_symbol* symbol,
                                 void* data, zel_section* input_section, zel* output_zel, char**) {
  const zel_reloc_howto* h = reloc_entry->howto;
  zel_vma diff;
  if (zel_is_com_section(symbol->section) || output_zel != nullptr) {
    diff = reloc_entry->addend;
  } else if (h->pc_relative && h->pc_relative_offset) {
    diff = static_cast<zel_vma>(-(1 << h->size));
  } else if (symbol->flags & SYM_WEAK) {
    diff = reloc_entry->addend - symbol->value;
  } else {
    diff = static_cast<zel_vma>(-static_cast<zel_signed_vma>(reloc_entry->addend));
  }
  if (h->type == R_IMAGEBASE && output_zel != nullptr &&
      output_zel->target->flavour == zel_target_coff_flavour)
    diff -= image_base_of(output_zel);
  if (diff == 0) return zel_reloc_continue;
  // A field that does not lie wholly inside the section is out of range and left alone.
  unsigned field = h->size == 0 ? 1 : h->size == 1 ? 2 : 4;
  if (input_section != nullptr &&
      uint64_t{reloc_entry->address} + field > zel_section_disk_size(input_section))
    return zel_reloc_out_of_range;

  uint8_t* addr = static_cast<uint8_t*>(data) + reloc_entry->address;
  auto apply = [&](zel_vma x) {
    return (x & ~h->destination_mask) | (((x & h->source_mask) + diff) & h->destination_mask);
  };
  switch (h->size) {
    case 0: *addr = static_cast<uint8_t>(apply(*addr)); break;
    case 1: zel_put_16(file, apply(zel_get_16(file, addr)), addr); break;
    case 2: zel_put_32(file, apply(zel_get_32(file, addr)), addr); break;
    default: zel_abort();
  }
  return zel_reloc_continue;
}

bool in_reloc_p(zel*, const zel_reloc_howto* howto) {
  return !howto->pc_relative && howto->type != R_IMAGEBASE;
}

const zel_reloc_howto* coff_i386_reloc_type_lookup(zel*, zel_reloc_code code) {
  switch (code) {
    case ZEL_RELOC_32: return &howto_table[6];
    case ZEL_RELOC_16: return &howto_table[16];
    case ZEL_RELOC_8: return &howto_table[15];
    case ZEL_RELOC_32_PCREL: return &howto_table[20];
    case ZEL_RELOC_16_PCREL: return &howto_table[19];
    case ZEL_RELOC_8_PCREL: return &howto_table[18];
    case ZEL_RELOC_32_SECREL: return &howto_table[R_SECREL32];
    case ZEL_RELOC_RVA: return &howto_table[R_IMAGEBASE];
    default:
      zel_assert(__FILE__, __LINE__);
      return nullptr;
  }
}

const zel_reloc_howto* coff_i386_reloc_name_lookup(zel*, const char* name) {
  for (const zel_reloc_howto& h : howto_table)
    if (h.name != nullptr && strcasecmp(h.name, name) == 0) return &h;
  return nullptr;
}

long coff_get_reloc_upper_bound(zel* file, zel_section* asect) {
  if (file->format != zel_object) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  // A count the file cannot hold asks for no buffer: callers allocate what this answers.
  uint64_t bytes = uint64_t{asect->relocation_count} * COFF_RELSZ;
  if (asect->relocation_count != 0 &&
      (asect->relocations_position < 0 ||
       !_zel_size_fits_file(file, static_cast<uint64_t>(asect->relocations_position) + bytes)))
    return -1;
  return static_cast<long>((asect->relocation_count + 1) * sizeof(zel_reloc_entry*));
}

bool coff_slurp_reloc_table(zel* file, zel_section* asect, zel_symbol** symbols) {
  if (asect->relocations != nullptr || asect->relocation_count == 0 ||
      (asect->flags & SEC_CONSTRUCTOR))
    return true;
  if (!coff_backend(file)->_zel_coff_slurp_symbol_table(file)) return false;
  uint64_t bytes = uint64_t{asect->relocation_count} * COFF_RELSZ;
  void* native = buy_and_read(file, asect->relocations_position, bytes);
  if (native == nullptr) return false;
  auto* reloc_cache = static_cast<zel_reloc_entry*>(
      zel_alloc2(file, asect->relocation_count, sizeof(zel_reloc_entry)));
  if (reloc_cache == nullptr) return false;
  coff_file_data* cd = coff_data(file);
  const coff_backend_record* bk = coff_backend(file);
  for (uint32_t idx = 0; idx < asect->relocation_count; ++idx) {
    coff_reloc_record dst{};
    bk->_zel_coff_swap_reloc_in(file, static_cast<uint8_t*>(native) + uint64_t{idx} * COFF_RELSZ,
                                &dst);
    zel_reloc_entry* cache_ptr = reloc_cache + idx;
    zel_symbol* ptr = nullptr;
    cache_ptr->symbol_slot = zel_abs_section.symbol_pointer;
    if (dst.r_symndx != -1) {
      // An index outside the table, or one naming an auxiliary entry, has no symbol.
      bool bad = dst.r_symndx < 0 || dst.r_symndx >= cd->conv_table_size || symbols == nullptr;
      if (!bad) {
        coff_table_entry* n = cd->raw_syments + dst.r_symndx;
        coff_symbol_record* rec = reinterpret_cast<coff_symbol_record*>(n->u.syment.n_name_u.n.zeroes);
        uint32_t num = cd->conversion_table[dst.r_symndx];
        bad = num >= file->symbol_count || &cd->symbols[num] != rec;
        if (!bad) {
          cache_ptr->symbol_slot = symbols + num;
          ptr = *cache_ptr->symbol_slot;
        }
      }
      if (bad)
        _zel_error_handler(ZEL_TEXT("%B: warning: illegal symbol index %ld in relocs"), file,
                           static_cast<long>(dst.r_symndx));
    }
    if (dst.r_type >= HOWTO_COUNT) {
      _zel_error_handler(ZEL_TEXT("%B: illegal relocation type %d at address 0x%lx"), file,
                         static_cast<int>(dst.r_type), static_cast<unsigned long>(dst.r_vaddr));
      zel_set_error(zel_error_bad_value);
      return false;
    }
    cache_ptr->howto = &howto_table[dst.r_type];
    cache_ptr->addend = 0;
    if (ptr != nullptr) {
      // A symbol list of another file is matched by position with this file's symbols.
      coff_symbol_record* coffsym = ptr->owner == file
                                        ? reinterpret_cast<coff_symbol_record*>(ptr)
                                        : &cd->symbols[cache_ptr->symbol_slot - symbols];
      if (coffsym->native != nullptr && coffsym->native->u.syment.n_scnum == 0)
        cache_ptr->addend = static_cast<zel_vma>(-coffsym->native->u.syment.n_value);
      else if (ptr->owner == file && ptr->section != nullptr)
        cache_ptr->addend = static_cast<zel_vma>(-(ptr->section->vma + ptr->value));
      if (cache_ptr->howto->pc_relative) cache_ptr->addend += asect->vma;
    }
    cache_ptr->address = dst.r_vaddr - asect->vma;
  }
  asect->relocations = reloc_cache;
  return true;
}

long coff_canonicalize_reloc(zel* file, zel_section* section, zel_reloc_entry** relptr,
                             zel_symbol** symbols) {
  unsigned count = 0;
  if (section->flags & SEC_CONSTRUCTOR) {
    for (relent_chain* chain = section->constructor_relocs; chain != nullptr; chain = chain->next)
      *relptr++ = &chain->relent;
    count = section->relocation_count;
  } else {
    if (!coff_slurp_reloc_table(file, section, symbols)) return -1;
    zel_reloc_entry* tblptr = section->relocations;
    for (; count < section->relocation_count; ++count) *relptr++ = tblptr++;
  }
  *relptr = nullptr;
  return static_cast<long>(count);
}

coff_reloc_record* _zel_coff_read_internal_relocs(zel* file, zel_section* sec, bool cache,
                                                  uint8_t* external_relocs,
                                                  bool require_internal,
                                                  coff_reloc_record* internal_relocs) {
  if (sec->relocation_count == 0) return internal_relocs;
  coff_section_extra* extra = coff_section_data(sec);
  if (extra != nullptr && extra->relocs != nullptr) {
    if (!require_internal) return extra->relocs;
    std::memcpy(internal_relocs, extra->relocs, sec->relocation_count * sizeof(coff_reloc_record));
    return internal_relocs;
  }
  uint64_t amt = uint64_t{sec->relocation_count} * COFF_RELSZ;
  if (amt > 0xffffffffu || !_zel_size_fits_file(file, sec->relocations_position + amt))
    return nullptr;
  uint8_t* free_external = nullptr;
  coff_reloc_record* free_internal = nullptr;
  auto fail = [&]() -> coff_reloc_record* {
    std::free(free_external);
    std::free(free_internal);
    return nullptr;
  };
  if (external_relocs == nullptr) {
    free_external = static_cast<uint8_t*>(zel_malloc(static_cast<zel_size_type>(amt)));
    if (free_external == nullptr) return nullptr;
    external_relocs = free_external;
  }
  if (zel_seek(file, sec->relocations_position, SEEK_SET) != 0 ||
      zel_bread(external_relocs, static_cast<zel_size_type>(amt), file) != amt)
    return fail();
  if (internal_relocs == nullptr) {
    free_internal = static_cast<coff_reloc_record*>(
        zel_malloc2(sec->relocation_count, sizeof(coff_reloc_record)));
    if (free_internal == nullptr) return fail();
    internal_relocs = free_internal;
  }
  const coff_backend_record* bk = coff_backend(file);
  for (uint32_t i = 0; i < sec->relocation_count; ++i)
    bk->_zel_coff_swap_reloc_in(file, external_relocs + uint64_t{i} * COFF_RELSZ,
                                internal_relocs + i);
  std::free(free_external);
  free_external = nullptr;
  if (cache && free_internal != nullptr) {
    if (extra == nullptr) {
      extra = static_cast<coff_section_extra*>(zel_zalloc(file, sizeof(coff_section_extra)));
      if (extra == nullptr) return fail();
      sec->backend_section_data = extra;
      extra->contents = nullptr;
    }
    extra->relocs = free_internal;
  }
  return internal_relocs;
}

const zel_reloc_howto* coff_i386_rtype_to_howto(zel* file, zel_section* sec,
                                                coff_reloc_record* rel, zel_link_hash_entry* h,
                                                coff_symbol_entry* sym, zel_vma* addendp) {
  if (rel->r_type >= HOWTO_COUNT) {
    zel_set_error(zel_error_bad_value);
    return nullptr;
  }
  const zel_reloc_howto* howto = &howto_table[rel->r_type];
  *addendp = 0;
  if (howto->pc_relative) *addendp += sec->vma;
  if (sym != nullptr && sym->n_scnum == 0 && sym->n_value != 0 && h == nullptr)
    zel_assert(__FILE__, __LINE__);
  if (howto->pc_relative) {
    *addendp -= 4;
    if (sym != nullptr && sym->n_scnum != 0) *addendp -= sym->n_value;
  }
  if (rel->r_type == R_IMAGEBASE && sec->output_section != nullptr &&
      sec->output_section->owner != nullptr &&
      sec->output_section->owner->target->flavour == zel_target_coff_flavour)
    *addendp -= image_base_of(sec->output_section->owner);
  if (sym == nullptr) {
    zel_assert(__FILE__, __LINE__);
  } else if (rel->r_type == R_SECREL32) {
    zel_section* s = nullptr;
    if (h != nullptr && (h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined)) {
      s = h->u.def.section;
    } else {
      int n = 0;
      for (zel_section* p = file->sections; p != nullptr; p = p->next)
        if (++n == sym->n_scnum) s = p;
    }
    // A section number beyond the file's sections has no output section to subtract.
    if (s != nullptr && s->output_section != nullptr) *addendp -= s->output_section->vma;
  }
  return howto;
}

bool coff_pe_i386_relocate_section(zel* output_zel, zel_link_info* info, zel* input_zel,
                                   zel_section* input_section, uint8_t* contents,
                                   coff_reloc_record* relocs, coff_symbol_entry* syms,
                                   zel_section** sections) {
  if (info->relocatable) return true;
  return _zel_coff_generic_relocate_section(output_zel, info, input_zel, input_section, contents,
                                            relocs, syms, sections);
}

bool coff_write_relocs(zel* file, int first_undef) {
  const coff_backend_record* bk = coff_backend(file);
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    if (zel_seek(file, s->relocations_position, SEEK_SET) != 0) return false;
    if (coff_data(file)->pe && s->relocation_count >= 0xffff) {
      // The true count goes in the first record, which counts itself.
      coff_reloc_record n{};
      n.r_vaddr = s->relocation_count + 1;
      uint8_t dst[COFF_RELSZ];
      bk->_zel_coff_swap_reloc_out(file, &n, dst);
      if (zel_bwrite(dst, COFF_RELSZ, file) != COFF_RELSZ) return false;
    }
    zel_reloc_entry** p = s->output_relocations;
    for (uint32_t i = 0; i < s->relocation_count; ++i, ++p) {
      zel_reloc_entry* q = *p;
      coff_reloc_record n{};
      if (q->symbol_slot != nullptr && *q->symbol_slot != nullptr &&
          (*q->symbol_slot)->owner != file && file->output_symbols != nullptr) {
        for (uint32_t j = static_cast<uint32_t>(first_undef); j < file->symbol_count; ++j) {
          const char* intable = file->output_symbols[j]->name;
          if (std::strcmp(intable, (*q->symbol_slot)->name) == 0) {
            q->symbol_slot = &file->output_symbols[j];
            break;
          }
        }
      }
      n.r_vaddr = q->address + s->vma;
      zel_symbol* sym = q->symbol_slot != nullptr ? *q->symbol_slot : nullptr;
      if (sym == nullptr || (zel_is_abs_section(sym->section) && (sym->flags & SYM_SECTION_SYM))) {
        n.r_symndx = -1;
      } else {
        n.r_symndx = static_cast<int32_t>(reinterpret_cast<uintptr_t>(sym->user_data));
        if (n.r_symndx < 0 || n.r_symndx >= coff_data(file)->conv_table_size) {
          zel_set_error(zel_error_bad_value);
          _zel_error_handler(ZEL_TEXT("%B: reloc against a non-existant symbol index: %ld"), file,
                             static_cast<long>(n.r_symndx));
          return false;
        }
      }
      n.r_type = static_cast<uint16_t>(q->howto->type);
      uint8_t dst[COFF_RELSZ];
      bk->_zel_coff_swap_reloc_out(file, &n, dst);
      if (zel_bwrite(dst, COFF_RELSZ, file) != COFF_RELSZ) return false;
    }
  }
  return true;
}
