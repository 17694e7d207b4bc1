// Relocating the text and data of an a.out input during a final link: a relocatable link
// rewrites the records for the output (new symbol indices, references to defined globals
// made section-relative, addresses moved) and writes them; a final link applies them to
// the contents. Also the relocation records the linker itself asks for.
//
// A standard record is 8 bytes: the address, a 24-bit index and a flag byte (little-endian
// bits: 0x01 pc-relative, 0x06 length, 0x08 external, 0x10 base-relative, 0x20 jump table,
// 0x40 relative). An extended record is 12: address, index, a type byte (type << 3, 0x01
// external) and an addend. A non-external index is a section type code (N_TEXT...).
#include <cstring>
#include <vector>

#include "zel/aout/aout_link.h"

namespace {

bool big(const zel* file) { return file->target->header_byteorder == ZEL_ENDIAN_BIG; }

zel_section* section_by_index(zel* input, uint32_t index) {
  aout_file_info* a = adata(input);
  switch (index & ~uint32_t{N_EXT}) {
    case N_TEXT: return a->textsec;
    case N_DATA: return a->datasec;
    case N_BSS: return a->bsssec;
    case N_UNDF: case N_ABS: return &zel_abs_section;
    default: return nullptr;
  }
}

// The output index of a relocation's section: text 4, data 6, bss 8, otherwise 2.
uint32_t output_index_of(zel* output, zel_section* os) {
  aout_file_info* a = adata(output);
  if (os == a->textsec) return N_TEXT;
  if (os == a->datasec) return N_DATA;
  if (os == a->bsssec) return N_BSS;
  return N_ABS;
}

zel_vma section_relocation(zel_section* s) {
  if (zel_is_abs_section(s)) return 0;
  return s->output_section->vma + s->output_offset - s->vma;
}

bool unexpected(zel_link_info* info, zel* input) {
  if (info->callbacks->message != nullptr)
    info->callbacks->message(ZEL_TEXT("%P: %B: unexpected relocation type\n"), input);
  zel_set_error(zel_error_bad_value);
  return false;
}

bool bad_section(zel* input, zel_section* section, uint32_t index) {
  _zel_error_handler(ZEL_TEXT("%B: relocation in section `%A' names no section (index %lu)"),
                     input, section, static_cast<unsigned long>(index));
  zel_set_error(zel_error_bad_value);
  return false;
}

// The output index of an external record's symbol in a relocatable link; the entry is
// written now when nothing wrote it yet.
bool external_output_index(aout_link_state* f, zel* input, zel_section* section, uint32_t r_index,
                           zel_vma address, uint32_t* out_index) {
  aout_link_entry* h = aout_sym_hashes(input)[r_index];
  int32_t indx = f->symbol_map[r_index];
  if (indx != -1) {
    *out_index = static_cast<uint32_t>(indx);
    return true;
  }
  if (h != nullptr) {
    if (h->indx < 0) {
      h->indx = -2;
      h->written = false;
      if (!aout_link_write_other_symbol(&h->root, f) && f->failed) return false;
    }
    *out_index = static_cast<uint32_t>(h->indx);
    return true;
  }
  const char* name = aout_raw_name(input, adata(input)->external_syms + uint64_t{r_index} * AOUT_SYMESZ);
  if (name == nullptr) return false;
  if (!f->info->callbacks->unattached_reloc(f->info, name, input, section, address)) return false;
  *out_index = 0;
  return true;
}

// A record of a relocatable link: its new index and the relocation to add. A reference to
// a defined global becomes section-relative (its external bit EXT_BIT cleared) unless it
// must stay external; other external records get the symbol's output index. The record
// takes the new index and its address moves with the section.
bool relocatable_target(aout_link_state* f, zel* input, zel_section* section, uint8_t* rel,
                        uint8_t ext_bit, bool ext, bool stays_external, bool abs_index,
                        aout_link_entry* h, uint32_t* r_index, zel_vma r_addr,
                        zel_vma* relocation) {
  zel* output = f->output_zel;
  *relocation = 0;
  if (abs_index) {
    // Relocated as absolute: kept as it is.
  } else if (ext && !stays_external && h != nullptr && aout_entry_defined(h)) {
    zel_section* s = h->root.u.def.section;
    rel[7] &= static_cast<uint8_t>(~ext_bit);
    *r_index = output_index_of(output, s->output_section != nullptr ? s->output_section : s);
    *relocation = aout_entry_address(h);
  } else if (ext) {
    if (!external_output_index(f, input, section, *r_index, r_addr, r_index)) return false;
  } else {
    zel_section* s = section_by_index(input, *r_index);
    if (s == nullptr) return bad_section(input, section, *r_index);
    *relocation = section_relocation(s);
  }
  aout_put_reloc_index(output, *r_index, rel);
  H_PUT_32(input, r_addr + section->output_offset, rel);
  return true;
}

// Final-link value of a non-external record: its section's move, and for a pc-relative one
// the input section's address (the field is relative to the section).
bool section_value(zel* input, zel_section* section, uint32_t r_index,
                   const zel_reloc_howto* howto, zel_vma* relocation) {
  zel_section* s = section_by_index(input, r_index);
  if (s == nullptr) return bad_section(input, section, r_index);
  *relocation = section_relocation(s);
  if (howto->pc_relative) *relocation += section->vma;
  return true;
}

bool report_undefined(zel_link_info* info, zel* input, zel_section* section, aout_link_entry* h,
                      uint32_t r_index, zel_vma r_addr) {
  const char* name =
      h != nullptr ? h->root.root.string
                   : aout_raw_name(input, adata(input)->external_syms + uint64_t{r_index} * AOUT_SYMESZ);
  if (name == nullptr) return false;
  return info->callbacks->undefined_symbol(info, name, input, section, r_addr, true);
}

// Final-link value of an external record; *undefined when it has no definition.
zel_vma external_value(aout_link_entry* h, bool* undefined) {
  *undefined = false;
  if (h != nullptr && aout_entry_defined(h)) return aout_entry_address(h);
  if (h != nullptr && h->root.type == zel_link_entry_weak_undefined) return 0;
  *undefined = true;
  return 0;
}

bool report_status(aout_link_state* f, zel* input, zel_section* section, zel_reloc_status st,
                   aout_link_entry* h, bool ext, uint32_t r_index, const zel_reloc_howto* howto,
                   zel_vma addend, zel_vma address) {
  if (st == zel_reloc_ok) return true;
  if (st == zel_reloc_overflow) {
    const char* name = nullptr;
    if (h == nullptr) {
      if (ext) {
        name = aout_raw_name(input, adata(input)->external_syms + uint64_t{r_index} * AOUT_SYMESZ);
        if (name == nullptr) return false;
      } else {
        zel_section* s = section_by_index(input, r_index);
        name = s != nullptr ? s->name : "*ABS*";
      }
    }
    return f->info->callbacks->reloc_overflow(f->info, h != nullptr ? &h->root : nullptr, name,
                                              howto->name, addend, input, section, address);
  }
  _zel_error_handler(ZEL_TEXT("%B: bad reloc address 0x%lx in section `%A'"), input, section,
                     static_cast<unsigned long>(address));
  zel_set_error(zel_error_bad_value);
  return false;
}

bool input_section_std(aout_link_state* f, zel* input, zel_section* section, uint8_t* relocs,
                       zel_size_type rel_size, uint8_t* contents) {
  zel_link_info* info = f->info;
  uint32_t symcount = adata(input)->external_sym_count;
  aout_link_entry** hashes = adata(input)->sym_hashes != nullptr ? aout_sym_hashes(input) : nullptr;
  bool b = big(input);
  for (uint8_t* rel = relocs; rel + RELOC_STD_SIZE <= relocs + rel_size; rel += RELOC_STD_SIZE) {
    zel_vma r_addr = H_GET_32(input, rel);
    uint32_t r_index = aout_reloc_index(input, rel);
    uint8_t fl = rel[7];
    bool pcrel, ext, baserel, jmptable, relative;
    unsigned length;
    if (b) {
      pcrel = fl & 0x80; length = (fl & 0x60) >> 5; ext = fl & 0x10; baserel = fl & 0x08;
      jmptable = fl & 0x04; relative = fl & 0x02;
    } else {
      pcrel = fl & 0x01; length = (fl & 0x06) >> 1; ext = fl & 0x08; baserel = fl & 0x10;
      jmptable = fl & 0x20; relative = fl & 0x40;
    }
    const zel_reloc_howto* howto =
        aout_std_howto(length + 4 * pcrel + 8 * baserel + 16 * jmptable + 32 * relative);
    if (howto == nullptr) return unexpected(info, input);
    // An external index past the symbols is relocated as absolute: nothing is added.
    bool abs_index = ext && r_index >= symcount;
    aout_link_entry* h = ext && !abs_index && hashes != nullptr ? hashes[r_index] : nullptr;

    if (info->relocatable) {
      zel_vma relocation = 0;
      if (!relocatable_target(f, input, section, rel, b ? 0x10 : 0x08, ext, false, abs_index, h,
                              &r_index, r_addr, &relocation))
        return false;
      if (howto->pc_relative) relocation -= section_relocation(section);
      if (relocation != 0) {
        if (r_addr + zel_get_reloc_size(howto) > section->size)
          return report_status(f, input, section, zel_reloc_out_of_range, h, ext, r_index, howto, 0, r_addr);
        zel_reloc_status st = _zel_relocate_contents(howto, input, relocation, contents + r_addr);
        if (!report_status(f, input, section, st, h, ext, r_index, howto, 0, r_addr)) return false;
      }
      continue;
    }

    zel_vma relocation = 0;
    bool undefined = false;
    if (abs_index) {
      relocation = 0;
    } else if (ext) {
      relocation = external_value(h, &undefined);
    } else if (!section_value(input, section, r_index, howto, &relocation)) {
      return false;
    }
    if (undefined && !info->shared && !baserel &&
        !report_undefined(info, input, section, h, r_index, r_addr))
      return false;
    zel_reloc_status st =
        _zel_final_link_relocate(howto, input, section, contents, r_addr, relocation, 0);
    if (!report_status(f, input, section, st, h, ext, r_index, howto, 0, r_addr)) return false;
  }
  return true;
}

bool input_section_ext(aout_link_state* f, zel* input, zel_section* section, uint8_t* relocs,
                       zel_size_type rel_size, uint8_t* contents) {
  zel_link_info* info = f->info;
  aout_file_info* a = adata(input);
  uint32_t symcount = a->external_sym_count;
  aout_link_entry** hashes = a->sym_hashes != nullptr ? aout_sym_hashes(input) : nullptr;
  bool b = big(input);
  for (uint8_t* rel = relocs; rel + RELOC_EXT_SIZE <= relocs + rel_size; rel += RELOC_EXT_SIZE) {
    zel_vma r_addr = H_GET_32(input, rel);
    uint32_t r_index = aout_reloc_index(input, rel);
    bool ext = b ? (rel[7] & 0x80) : (rel[7] & 0x01);
    unsigned r_type = b ? (rel[7] & 0x1f) : (rel[7] >> 3);
    zel_vma addend = H_GET_32(input, rel + 8);
    if (r_type > 26) return unexpected(info, input);
    const zel_reloc_howto* howto = aout_ext_howto(r_type);
    bool base = r_type == 14 || r_type == 15 || r_type == 16;
    bool abs_index = (ext || base) && r_index >= symcount;
    aout_link_entry* h = (ext || base) && !abs_index && hashes != nullptr ? hashes[r_index] : nullptr;

    if (info->relocatable) {
      zel_vma relocation = 0;
      // Base-relative records always name the symbol table.
      if (!relocatable_target(f, input, section, rel, b ? 0x80 : 0x01, ext || base, base,
                              abs_index, h, &r_index, r_addr, &relocation))
        return false;
      if (howto->pc_relative && !howto->pc_relative_offset) relocation -= section_relocation(section);
      if (relocation != 0) H_PUT_32(input, addend + relocation, rel + 8);
      continue;
    }

    zel_vma relocation = 0;
    bool undefined = false;
    if (abs_index) {
      relocation = 0;
    } else if (base && !ext) {
      const uint8_t* sym = a->external_syms + uint64_t{r_index} * AOUT_SYMESZ;
      uint8_t t = raw_type(sym);
      uint8_t basic = t & N_TYPE;
      zel_section* s = basic == N_TEXT || t == N_WEAKT ? a->textsec
                       : basic == N_DATA || t == N_WEAKD ? a->datasec
                       : basic == N_BSS || t == N_WEAKB ? a->bsssec
                       : basic == N_ABS || t == N_WEAKA ? &zel_abs_section
                                                         : nullptr;
      if (s == nullptr) return bad_section(input, section, r_index);
      relocation = section_relocation(s) + raw_value(input, sym);
    } else if (ext || base) {
      relocation = external_value(h, &undefined);
    } else if (!section_value(input, section, r_index, howto, &relocation)) {
      return false;
    }
    if (undefined && !info->shared && !base &&
        !report_undefined(info, input, section, h, r_index, r_addr))
      return false;
    zel_reloc_status st;
    if (r_type == 26) {
      if (r_addr + 4 > section->size) {
        st = zel_reloc_out_of_range;
      } else {
        zel_vma x = zel_get_32(input, contents + r_addr) + relocation + addend;
        contents[r_addr] = static_cast<uint8_t>(x);
        contents[r_addr + 1] = static_cast<uint8_t>(x >> 8);
        contents[r_addr + 2] = static_cast<uint8_t>(x >> 16);
        contents[r_addr + 3] = static_cast<uint8_t>(x >> 24);
        st = zel_reloc_ok;
      }
    } else {
      st = _zel_final_link_relocate(howto, input, section, contents, r_addr, relocation, addend);
    }
    if (!report_status(f, input, section, st, h, ext, r_index, howto, addend, r_addr)) return false;
  }
  return true;
}

}  // namespace

bool aout_link_input_section(aout_link_state* f, zel* input, zel_section* section,
                             file_ptr* reloff, zel_size_type rel_size) {
  zel_size_type size = section->size;
  if (size != 0 && !zel_get_section_contents(input, section, f->contents, 0, size)) return false;
  if (rel_size != 0) {
    if (!_zel_size_fits_file(input, static_cast<uint64_t>(section->relocations_position) + rel_size) ||
        zel_seek(input, section->relocations_position, SEEK_SET) != 0 ||
        zel_bread(f->relocs, rel_size, input) != rel_size)
      return false;
  }
  bool ok = rel_size == 0 ||
            (adata(input)->reloc_entry_size == RELOC_EXT_SIZE
                ? input_section_ext(f, input, section, f->relocs, rel_size, f->contents)
                : input_section_std(f, input, section, f->relocs, rel_size, f->contents));
  if (!ok) return false;
  if (size != 0 && !zel_set_section_contents(f->output_zel, section->output_section, f->contents,
                                             static_cast<file_ptr>(section->output_offset), size))
    return false;
  if (f->info->relocatable && rel_size > 0) {
    if (zel_seek(f->output_zel, *reloff, SEEK_SET) != 0 ||
        zel_bwrite(f->relocs, rel_size, f->output_zel) != rel_size)
      return false;
    *reloff += rel_size;
  }
  return true;
}

bool aout_link_reloc_link_order(aout_link_state* f, zel_section* o, zel_link_order* p) {
  zel* output = f->output_zel;
  zel_link_info* info = f->info;
  aout_file_info* oa = adata(output);
  file_ptr* reloff;
  if (o == oa->textsec) {
    reloff = &f->treloff;
  } else if (o == oa->datasec) {
    reloff = &f->dreloff;
  } else {
    _zel_error_handler(ZEL_TEXT("%B: cannot represent a relocation in section `%A' in a.out output"),
                       output, o);
    zel_set_error(zel_error_nonrepresentable_section);
    return false;
  }
  zel_link_order_reloc* r = p->u.reloc.p;
  bool ext;
  uint32_t index;
  if (p->type == zel_section_reloc_link_order) {
    ext = false;
    zel_section* s = r->u.section;
    index = zel_is_abs_section(s) ? (N_ABS | N_EXT) : output_index_of(output, s->output_section != nullptr ? s->output_section : s);
  } else {
    ext = true;
    auto* h = reinterpret_cast<aout_link_entry*>(
        zel_wrapped_link_hash_lookup(output, info, r->u.name, false, false, true));
    if (h != nullptr && h->indx >= 0) {
      index = static_cast<uint32_t>(h->indx);
    } else if (h != nullptr) {
      h->indx = -2;
      h->written = false;
      if (!aout_link_write_other_symbol(&h->root, f) && f->failed) return false;
      index = static_cast<uint32_t>(h->indx);
    } else {
      if (!info->callbacks->unattached_reloc(info, r->u.name, nullptr, nullptr, 0)) return false;
      index = 0;
    }
  }
  const zel_reloc_howto* howto = zel_reloc_type_lookup(output, r->code);
  if (howto == nullptr) {
    zel_set_error(zel_error_bad_value);
    return false;
  }
  bool b = big(output);
  std::vector<uint8_t> rec(oa->reloc_entry_size, 0);
  if (oa->reloc_entry_size == RELOC_STD_SIZE) {
    H_PUT_32(output, p->offset, rec.data());
    unsigned length = howto->size == 4 ? 3 : static_cast<unsigned>(howto->size);
    bool pcrel = howto->pc_relative, baserel = howto->type & 8, jmptable = howto->type & 16,
         relative = howto->type & 32;
    aout_put_reloc_index(output, index, rec.data());
    rec[7] = b ? static_cast<uint8_t>((ext ? 0x10 : 0) | (pcrel ? 0x80 : 0) | (baserel ? 0x08 : 0) |
                                      (jmptable ? 0x04 : 0) | (relative ? 0x02 : 0) | (length << 5))
               : static_cast<uint8_t>((ext ? 0x08 : 0) | (pcrel ? 0x01 : 0) | (baserel ? 0x10 : 0) |
                                      (jmptable ? 0x20 : 0) | (relative ? 0x40 : 0) | (length << 1));
    if (r->addend != 0) {
      std::vector<uint8_t> buf(zel_get_reloc_size(howto), 0);
      zel_reloc_status st = _zel_relocate_contents(howto, output, r->addend, buf.data());
      if (st == zel_reloc_overflow) {
        const char* name = p->type == zel_section_reloc_link_order ? r->u.section->name : r->u.name;
        if (!info->callbacks->reloc_overflow(info, nullptr, name, howto->name, r->addend, nullptr,
                                             nullptr, 0))
          return false;
      }
      if (!zel_set_section_contents(output, o, buf.data(), static_cast<file_ptr>(p->offset),
                                    static_cast<zel_size_type>(buf.size())))
        return false;
    }
  } else {
    H_PUT_32(output, p->offset, rec.data());
    aout_put_reloc_index(output, index, rec.data());
    rec[7] = b ? static_cast<uint8_t>((ext ? 0x80 : 0) | (howto->type & 0x1f))
               : static_cast<uint8_t>((ext ? 0x01 : 0) | (howto->type << 3));
    H_PUT_32(output, r->addend, rec.data() + 8);
  }
  zel_size_type n = static_cast<zel_size_type>(rec.size());
  if (zel_seek(output, *reloff, SEEK_SET) != 0 || zel_bwrite(rec.data(), n, output) != n) return false;
  *reloff += n;
  return true;
}
