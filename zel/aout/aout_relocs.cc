// a.out relocations: standard 8-byte and extended 12-byte records of the text and data
// relocation areas, their howto tables (41 standard entries indexed by the record's flag
// bits, 27 extended entries by type), conversion both ways and the relocation operations.
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "zel/aout/aout.h"

namespace {

constexpr zel_reloc_howto hole() {
  return zel_reloc_howto{static_cast<uint32_t>(-1), 0, 0, 0, 0, 0, zel_overflow_none, nullptr,
                         nullptr, false, 0, 0, false};
}
constexpr zel_reloc_howto std_h(uint32_t type, int size, unsigned bits, bool pcrel,
                                zel_overflow_rule rule, bool partial, const char* name,
                                zel_vma mask) {
  return zel_reloc_howto{type, 0, size, bits, pcrel, 0, rule, nullptr, name, partial, mask, mask, false};
}
constexpr zel_reloc_howto ext_h(uint32_t type, unsigned shift, int size, unsigned bits, bool pcrel,
                                zel_overflow_rule rule, const char* name, zel_vma dst,
                                bool pcrel_off) {
  return zel_reloc_howto{type, shift, size, bits, pcrel, 0, rule, nullptr, name, false, 0, dst, pcrel_off};
}

constexpr zel_overflow_rule BF = zel_overflow_bitfield;
constexpr zel_overflow_rule SG = zel_overflow_signed;
constexpr zel_overflow_rule NO = zel_overflow_none;

constexpr unsigned STD_COUNT = 41;
const zel_reloc_howto std_table[STD_COUNT] = {
    std_h(0, 0, 8, false, BF, true, "8", 0xff),
    std_h(1, 1, 16, false, BF, true, "16", 0xffff),
    std_h(2, 2, 32, false, BF, true, "32", 0xffffffff),
    std_h(3, 4, 64, false, BF, true, "64", 0xdeaddead),
    std_h(4, 0, 8, true, SG, true, "DISP8", 0xff),
    std_h(5, 1, 16, true, SG, true, "DISP16", 0xffff),
    std_h(6, 2, 32, true, SG, true, "DISP32", 0xffffffff),
    std_h(7, 4, 64, true, SG, true, "DISP64", 0xfeedface),
    std_h(8, 2, 0, false, BF, false, "GOT_REL", 0),
    std_h(9, 1, 16, false, BF, false, "BASE16", 0xffffffff),
    std_h(10, 2, 32, false, BF, false, "BASE32", 0xffffffff),
    hole(), hole(), hole(), hole(), hole(),
    std_h(16, 2, 0, false, BF, false, "JMP_TABLE", 0),
    hole(), hole(), hole(), hole(), hole(), hole(), hole(), hole(),
    hole(), hole(), hole(), hole(), hole(), hole(), hole(),
    std_h(32, 2, 0, false, BF, false, "RELATIVE", 0),
    hole(), hole(), hole(), hole(), hole(), hole(), hole(),
    std_h(40, 2, 0, false, BF, false, "BASEREL", 0),
};

constexpr unsigned EXT_COUNT = 27;
const zel_reloc_howto ext_table[EXT_COUNT] = {
    ext_h(0, 0, 0, 8, false, BF, "8", 0xff, false),
    ext_h(1, 0, 1, 16, false, BF, "16", 0xffff, false),
    ext_h(2, 0, 2, 32, false, BF, "32", 0xffffffff, false),
    ext_h(3, 0, 0, 8, true, SG, "DISP8", 0xff, false),
    ext_h(4, 0, 1, 16, true, SG, "DISP16", 0xffff, false),
    ext_h(5, 0, 2, 32, true, SG, "DISP32", 0xffffffff, false),
    ext_h(6, 2, 2, 30, true, SG, "WDISP30", 0x3fffffff, false),
    ext_h(7, 2, 2, 22, true, SG, "WDISP22", 0x3fffff, false),
    ext_h(8, 10, 2, 22, false, BF, "HI22", 0x3fffff, false),
    ext_h(9, 0, 2, 22, false, BF, "22", 0x3fffff, false),
    ext_h(10, 0, 2, 13, false, BF, "13", 0x1fff, false),
    ext_h(11, 0, 2, 10, false, NO, "LO10", 0x3ff, false),
    ext_h(12, 0, 2, 32, false, BF, "SFA_BASE", 0xffffffff, false),
    ext_h(13, 0, 2, 32, false, BF, "SFA_OFF13", 0xffffffff, false),
    ext_h(14, 0, 2, 10, false, NO, "BASE10", 0x3ff, false),
    ext_h(15, 0, 2, 13, false, SG, "BASE13", 0x1fff, false),
    ext_h(16, 10, 2, 22, false, BF, "BASE22", 0x3fffff, false),
    ext_h(17, 0, 2, 10, true, NO, "PC10", 0x3ff, true),
    ext_h(18, 10, 2, 22, true, SG, "PC22", 0x3fffff, true),
    ext_h(19, 2, 2, 30, true, SG, "JMP_TBL", 0x3fffffff, false),
    ext_h(20, 0, 2, 0, false, BF, "SEGOFF16", 0, false),
    ext_h(21, 0, 2, 0, false, BF, "GLOB_DAT", 0, false),
    ext_h(22, 0, 2, 0, false, BF, "JMP_SLOT", 0, false),
    ext_h(23, 0, 2, 0, false, BF, "RELATIVE", 0, false),
    ext_h(0, 0, 0, 0, false, NO, "R_SPARC_NONE", 0, true),
    ext_h(0, 0, 0, 0, false, NO, "R_SPARC_NONE", 0, true),
    ext_h(26, 0, 2, 32, false, NO, "R_SPARC_REV32", 0xffffffff, false),
};

bool big_header(const zel* file) { return file->target->header_byteorder == ZEL_ENDIAN_BIG; }

uint32_t get_index(const zel* file, const uint8_t* r) {
  if (big_header(file)) return (uint32_t{r[4]} << 16) | (uint32_t{r[5]} << 8) | r[6];
  return (uint32_t{r[6]} << 16) | (uint32_t{r[5]} << 8) | r[4];
}
void put_index(const zel* file, uint32_t v, uint8_t* r) {
  if (big_header(file)) {
    r[4] = static_cast<uint8_t>(v >> 16); r[5] = static_cast<uint8_t>(v >> 8); r[6] = static_cast<uint8_t>(v);
  } else {
    r[6] = static_cast<uint8_t>(v >> 16); r[5] = static_cast<uint8_t>(v >> 8); r[4] = static_cast<uint8_t>(v);
  }
}

// The symbol and addend base of a record against a section by its type code.
void section_target(zel* file, uint32_t index, zel_reloc_entry* cache_ptr, zel_vma* base) {
  aout_file_info* a = adata(file);
  zel_section* s = nullptr;
  switch (index) {
    case N_TEXT: case N_TEXT | N_EXT: s = a->textsec; break;
    case N_DATA: case N_DATA | N_EXT: s = a->datasec; break;
    case N_BSS: case N_BSS | N_EXT: s = a->bsssec; break;
  }
  if (s != nullptr) {
    cache_ptr->symbol_slot = s->symbol_pointer;
    *base = s->vma;
  } else {
    cache_ptr->symbol_slot = zel_abs_section.symbol_pointer;
    *base = 0;
  }
}

void swap_std_reloc_in(zel* file, const uint8_t* r, zel_reloc_entry* cache_ptr, zel_symbol** symbols,
                       uint32_t symcount) {
  cache_ptr->address = H_GET_32(file, r);
  uint32_t index = get_index(file, r);
  uint8_t f = r[7];
  bool pcrel, ext, baserel, jmptable, relative;
  unsigned length;
  if (big_header(file)) {
    pcrel = f & 0x80; length = (f & 0x60) >> 5; ext = f & 0x10; baserel = f & 0x08;
    jmptable = f & 0x04; relative = f & 0x02;
  } else {
    pcrel = f & 0x01; length = (f & 0x06) >> 1; ext = f & 0x08; baserel = f & 0x10;
    jmptable = f & 0x20; relative = f & 0x40;
  }
  unsigned howto_idx = length + 4 * pcrel + 8 * baserel + 16 * jmptable + 32 * relative;
  cache_ptr->howto = howto_idx < STD_COUNT && std_table[howto_idx].name != nullptr ? &std_table[howto_idx] : nullptr;
  if (baserel) ext = true;
  // An index past the symbols is relocated as absolute.
  if (ext && index >= symcount) {
    ext = false;
    index = N_ABS;
  }
  if (ext && symbols != nullptr) {
    cache_ptr->symbol_slot = symbols + index;
    cache_ptr->addend = 0;
  } else {
    zel_vma base;
    section_target(file, ext ? N_ABS : index, cache_ptr, &base);
    cache_ptr->addend = 0 - base;
  }
}

void swap_ext_reloc_in(zel* file, const uint8_t* r, zel_reloc_entry* cache_ptr, zel_symbol** symbols,
                       uint32_t symcount) {
  cache_ptr->address = H_GET_32(file, r);
  uint32_t index = get_index(file, r);
  bool ext;
  unsigned type;
  if (big_header(file)) {
    ext = r[7] & 0x80;
    type = r[7] & 0x1f;
  } else {
    ext = r[7] & 0x01;
    type = r[7] >> 3;
  }
  zel_vma addend = static_cast<zel_vma>(H_GET_32(file, r + 8));
  cache_ptr->howto = type < EXT_COUNT ? &ext_table[type] : nullptr;
  if (type == 14 || type == 15 || type == 16) ext = true;
  if (ext && index >= symcount) {
    ext = false;
    index = N_ABS;
  }
  if (ext && symbols != nullptr) {
    cache_ptr->symbol_slot = symbols + index;
    cache_ptr->addend = addend;
  } else {
    zel_vma base;
    section_target(file, ext ? N_ABS : index, cache_ptr, &base);
    cache_ptr->addend = addend - base;
  }
}

void swap_std_reloc_out(zel* file, const zel_reloc_entry* g, uint8_t* r) {
  zel_symbol* sym = *g->symbol_slot;
  zel_section* output_section = sym->section->output_section != nullptr ? sym->section->output_section : sym->section;
  H_PUT_32(file, g->address, r);
  unsigned length = g->howto->size == 4 ? 3 : static_cast<unsigned>(g->howto->size);
  bool pcrel = g->howto->pc_relative;
  bool baserel = (g->howto->type & 8) != 0, jmptable = (g->howto->type & 16) != 0,
       relative = (g->howto->type & 32) != 0;
  uint32_t index;
  bool ext;
  if (zel_is_com_section(output_section) || zel_is_abs_section(output_section) ||
      zel_is_und_section(output_section) || (sym->flags & SYM_WEAK)) {
    if (sym == zel_abs_section.symbol) {
      index = N_ABS;
      ext = false;
    } else {
      index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sym->user_data));
      ext = true;
    }
  } else {
    ext = false;
    index = static_cast<uint32_t>(output_section->format_index);
  }
  put_index(file, index, r);
  if (big_header(file))
    r[7] = static_cast<uint8_t>((ext ? 0x10 : 0) | (pcrel ? 0x80 : 0) | (baserel ? 0x08 : 0) |
                                (jmptable ? 0x04 : 0) | (relative ? 0x02 : 0) | (length << 5));
  else
    r[7] = static_cast<uint8_t>((ext ? 0x08 : 0) | (pcrel ? 0x01 : 0) | (baserel ? 0x10 : 0) |
                                (jmptable ? 0x20 : 0) | (relative ? 0x40 : 0) | (length << 1));
}

void swap_ext_reloc_out(zel* file, const zel_reloc_entry* g, uint8_t* r) {
  zel_symbol* sym = *g->symbol_slot;
  zel_section* out = sym->section->output_section != nullptr ? sym->section->output_section : sym->section;
  H_PUT_32(file, g->address, r);
  unsigned type = g->howto->type;
  zel_vma addend = g->addend;
  if (sym->flags & SYM_SECTION_SYM) addend += out->vma;
  uint32_t index;
  bool ext;
  if (zel_is_abs_section(sym->section)) {
    ext = false;
    index = N_ABS;
  } else if (!(sym->flags & SYM_SECTION_SYM)) {
    ext = zel_is_und_section(sym->section) || (sym->flags & SYM_GLOBAL);
    index = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sym->user_data));
  } else {
    ext = false;
    index = static_cast<uint32_t>(out->format_index);
  }
  put_index(file, index, r);
  r[7] = big_header(file) ? static_cast<uint8_t>((ext ? 0x80 : 0) | (type & 0x1f))
                          : static_cast<uint8_t>((ext ? 0x01 : 0) | (type << 3));
  H_PUT_32(file, addend, r + 8);
}

}  // namespace

const zel_reloc_howto* aout_std_howto(unsigned index) {
  return index < STD_COUNT && std_table[index].name != nullptr ? &std_table[index] : nullptr;
}
const zel_reloc_howto* aout_ext_howto(unsigned type) {
  return type < EXT_COUNT ? &ext_table[type] : nullptr;
}
uint32_t aout_reloc_index(const zel* file, const uint8_t* record) { return get_index(file, record); }
void aout_put_reloc_index(const zel* file, uint32_t index, uint8_t* record) {
  put_index(file, index, record);
}

bool aout_32_slurp_reloc_table(zel* file, zel_section* asect, zel_symbol** symbols) {
  if (asect->relocations != nullptr || (asect->flags & SEC_CONSTRUCTOR)) return true;
  aout_file_info* a = adata(file);
  uint32_t reloc_size;
  if (asect == a->datasec)
    reloc_size = exec_hdr(file)->a_drsize;
  else if (asect == a->textsec)
    reloc_size = exec_hdr(file)->a_trsize;
  else if (asect == a->bsssec)
    return true;
  else {
    zel_set_error(zel_error_invalid_operation);
    return false;
  }
  if (reloc_size == 0) return true;
  if (zel_seek(file, asect->relocations_position, SEEK_SET) != 0) return false;
  unsigned each_size = a->reloc_entry_size;
  uint32_t count = reloc_size / each_size;
  if (count == 0) return true;
  if (!_zel_size_fits_file(file, static_cast<uint64_t>(asect->relocations_position) + reloc_size))
    return false;
  auto* reloc_cache = static_cast<zel_reloc_entry*>(zel_zmalloc2(count, sizeof(zel_reloc_entry)));
  if (reloc_cache == nullptr) return false;
  auto* relocs = static_cast<uint8_t*>(zel_malloc(reloc_size));
  if (relocs == nullptr || zel_bread(relocs, reloc_size, file) != reloc_size) {
    std::free(relocs);
    std::free(reloc_cache);
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* rec = relocs + uint64_t{i} * each_size;
    if (each_size == RELOC_EXT_SIZE)
      swap_ext_reloc_in(file, rec, reloc_cache + i, symbols, file->symbol_count);
    else
      swap_std_reloc_in(file, rec, reloc_cache + i, symbols, file->symbol_count);
  }
  std::free(relocs);
  asect->relocations = reloc_cache;
  asect->relocation_count = count;
  return true;
}

bool aout_32_squirt_out_relocs(zel* file, zel_section* section) {
  uint32_t count = section->relocation_count;
  if (count == 0 || section->output_relocations == nullptr) return true;
  unsigned each_size = adata(file)->reloc_entry_size;
  uint64_t natsize = uint64_t{each_size} * count;
  auto* native = static_cast<uint8_t*>(zel_zalloc(file, static_cast<zel_size_type>(natsize)));
  if (native == nullptr) return false;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* rec = native + uint64_t{i} * each_size;
    if (each_size == RELOC_EXT_SIZE)
      swap_ext_reloc_out(file, section->output_relocations[i], rec);
    else
      swap_std_reloc_out(file, section->output_relocations[i], rec);
  }
  bool ok = zel_bwrite(native, static_cast<zel_size_type>(natsize), file) == natsize;
  zel_release(file, native);
  return ok;
}

long aout_32_canonicalize_reloc(zel* file, zel_section* section, zel_reloc_entry** relptr,
                                zel_symbol** symbols) {
  if (section == adata(file)->bsssec) {
    *relptr = nullptr;
    return 0;
  }
  if (!aout_32_slurp_reloc_table(file, section, symbols)) return -1;
  unsigned count = 0;
  if (section->flags & SEC_CONSTRUCTOR) {
    for (relent_chain* chain = section->constructor_relocs; chain != nullptr; chain = chain->next) {
      *relptr++ = &chain->relent;
      ++count;
    }
  } else {
    zel_reloc_entry* tblptr = section->relocations;
    for (; count < section->relocation_count; ++count) *relptr++ = tblptr++;
  }
  *relptr = nullptr;
  return static_cast<long>(count);
}

long aout_32_get_reloc_upper_bound(zel* file, zel_section* asect) {
  if (file->format != zel_object || file->private_data == nullptr) {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  if (asect->flags & SEC_CONSTRUCTOR)
    return static_cast<long>((asect->relocation_count + 1) * sizeof(zel_reloc_entry*));
  aout_file_info* a = adata(file);
  uint32_t size;
  if (asect == a->datasec)
    size = exec_hdr(file)->a_drsize;
  else if (asect == a->textsec)
    size = exec_hdr(file)->a_trsize;
  else if (asect == a->bsssec)
    return sizeof(zel_reloc_entry*);
  else {
    zel_set_error(zel_error_invalid_operation);
    return -1;
  }
  // An area the file cannot hold asks for no buffer.
  if (size != 0 && !_zel_size_fits_file(file, static_cast<uint64_t>(asect->relocations_position) + size))
    return -1;
  return static_cast<long>((size / a->reloc_entry_size + 1) * sizeof(zel_reloc_entry*));
}

const zel_reloc_howto* aout_32_reloc_type_lookup(zel* file, zel_reloc_code code) {
  if (code == ZEL_RELOC_CTOR)
    code = zel_arch_bits_per_address(file) == 64 ? ZEL_RELOC_64 : ZEL_RELOC_32;
  bool ext = file->private_data != nullptr && adata(file)->reloc_entry_size == RELOC_EXT_SIZE;
  if (ext) {
    switch (code) {
      case ZEL_RELOC_8: return &ext_table[0];
      case ZEL_RELOC_16: return &ext_table[1];
      case ZEL_RELOC_32: return &ext_table[2];
      case ZEL_RELOC_32_PCREL_S2: return &ext_table[6];
      case ZEL_RELOC_SPARC_WDISP22: return &ext_table[7];
      case ZEL_RELOC_HI22: return &ext_table[8];
      case ZEL_RELOC_SPARC13: return &ext_table[10];
      case ZEL_RELOC_LO10: return &ext_table[11];
      case ZEL_RELOC_SPARC_GOT10: return &ext_table[14];
      case ZEL_RELOC_SPARC_GOT13: case ZEL_RELOC_SPARC_BASE13: return &ext_table[15];
      case ZEL_RELOC_SPARC_GOT22: return &ext_table[16];
      case ZEL_RELOC_SPARC_PC10: return &ext_table[17];
      case ZEL_RELOC_SPARC_PC22: return &ext_table[18];
      case ZEL_RELOC_SPARC_WPLT30: return &ext_table[19];
      case ZEL_RELOC_SPARC_REV32: return &ext_table[26];
      default: return nullptr;
    }
  }
  switch (code) {
    case ZEL_RELOC_8: return &std_table[0];
    case ZEL_RELOC_16: return &std_table[1];
    case ZEL_RELOC_32: return &std_table[2];
    case ZEL_RELOC_8_PCREL: return &std_table[4];
    case ZEL_RELOC_16_PCREL: return &std_table[5];
    case ZEL_RELOC_32_PCREL: return &std_table[6];
    case ZEL_RELOC_16_BASEREL: return &std_table[9];
    case ZEL_RELOC_32_BASEREL: return &std_table[10];
    default: return nullptr;
  }
}

const zel_reloc_howto* aout_32_reloc_name_lookup(zel* file, const char* name) {
  bool ext = file->private_data != nullptr && adata(file)->reloc_entry_size == RELOC_EXT_SIZE;
  const zel_reloc_howto* table = ext ? ext_table : std_table;
  unsigned n = ext ? EXT_COUNT : STD_COUNT;
  for (unsigned i = 0; i < n; ++i)
    if (table[i].name != nullptr && strcasecmp(table[i].name, name) == 0) return &table[i];
  return nullptr;
}
