// Reading CIEs and FDEs of .eh_frame and .debug_frame, once per object file, and finding
// the FDE that covers a code address. Every field is read through a bounded reader over
// the entry; a corrupt entry is rejected and the alignment workarounds take over.
#include "dorv/dwarf/frame_cfi.h"

#include <cstring>

#include "dorv/errors/errors.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/objfiles/symfile.h"
#include "dorv/memory/obstack.h"
#include "dorv/symtab/complaints.h"
#include "dorv/target/memory.h"
#include "support/byte_reader.h"
#include "support/dwarf2_numbers.h"
#include "zel/target.h"
#include "zel/zel.h"

namespace {

constexpr int kPtrSize = 4;  // the target's data pointer

struct cfi_unit {
  zel* file;
  objfile* objfile;
  cfi_cie* cies;
  const unsigned char* buffer;
  unsigned int size;
  zel_section* section;
  CORE_ADDR data_base;
  CORE_ADDR text_base;
  bool big_endian;
};

const struct objfile_data* dwarf2_frame_objfile_data = nullptr;

cfi_fde* fde_list(objfile* objf) { return static_cast<cfi_fde*>(objfile_data(objf, dwarf2_frame_objfile_data)); }

cfi_cie* find_cie(cfi_unit* unit, ULONGEST offset) {
  for (cfi_cie* cie = unit->cies; cie != nullptr; cie = cie->next)
    if (cie->cie_pointer == offset) return cie;
  return nullptr;
}

// One pointer-encoded value; false for an encoding this reader does not take, or a value
// that runs past the entry.
bool read_encoded_value(cfi_unit* unit, unsigned char encoding, ixo::ByteReader& r, CORE_ADDR* out) {
  if (encoding & DW_EH_PE_indirect) return false;
  CORE_ADDR base;
  switch (encoding & 0x70) {
    case DW_EH_PE_absptr: base = 0; break;
    case DW_EH_PE_pcrel: base = unit->section->vma + static_cast<CORE_ADDR>(r.offset()); break;
    case DW_EH_PE_datarel: base = unit->data_base; break;
    case DW_EH_PE_textrel: base = unit->text_base; break;
    case DW_EH_PE_funcrel: base = 0; break;
    case DW_EH_PE_aligned: {
      base = 0;
      size_t off = r.offset();
      size_t aligned = (off + kPtrSize - 1) / kPtrSize * kPtrSize;
      if (!r.skip(aligned - off)) return false;
      break;
    }
    default: return false;
  }
  if ((encoding & 0x07) == 0x00) {
    encoding |= DW_EH_PE_udata4;
    if (zel_get_sign_extend_vma(unit->file) > 0) encoding |= DW_EH_PE_signed;
  }
  uint64_t u = 0;
  int64_t s = 0;
  bool ok;
  switch (encoding & 0x0f) {
    case DW_EH_PE_uleb128: ok = r.get_uleb(u); break;
    case DW_EH_PE_sleb128: ok = r.get_sleb(s), u = static_cast<uint64_t>(s); break;
    case DW_EH_PE_udata2: ok = r.get_uint(2, u); break;
    case DW_EH_PE_udata4: ok = r.get_uint(4, u); break;
    case DW_EH_PE_udata8: ok = r.get_uint(8, u); break;
    case DW_EH_PE_sdata2:
      ok = r.get_uint(2, u), u = static_cast<uint64_t>(static_cast<int16_t>(u));
      break;
    case DW_EH_PE_sdata4:
      ok = r.get_uint(4, u), u = static_cast<uint64_t>(static_cast<int32_t>(u));
      break;
    case DW_EH_PE_sdata8: ok = r.get_uint(8, u); break;
    default: return false;
  }
  if (!ok) return false;
  *out = static_cast<CORE_ADDR>(base + u);
  return true;
}

const unsigned char* decode_frame_entry_1(cfi_unit* unit, const unsigned char* start, bool eh_frame_p,
                                          bool want_cie);

// The CIE at OFFSET, decoded now when an FDE needs it before the walk reached it.
cfi_cie* cie_at(cfi_unit* unit, ULONGEST offset, bool eh_frame_p) {
  cfi_cie* cie = find_cie(unit, offset);
  if (cie == nullptr && offset < unit->size) {
    decode_frame_entry_1(unit, unit->buffer + offset, eh_frame_p, true);
    cie = find_cie(unit, offset);
  }
  return cie;
}

bool decode_cie(cfi_unit* unit, ixo::ByteReader& r, const unsigned char* start, const unsigned char* end,
                bool eh_frame_p) {
  auto* cie = static_cast<cfi_cie*>(obstack_alloc(&unit->objfile->objfile_obstack, sizeof(cfi_cie)));
  memset(cie, 0, sizeof *cie);
  cie->cie_pointer = start - unit->buffer;
  cie->end = end;
  cie->encoding = DW_EH_PE_absptr;
  uint8_t version;
  if (!r.get_u8(version) || (version != 1 && version != 3)) return false;
  cie->version = version;
  const char* augmentation;
  if (!r.get_cstring(augmentation)) return false;
  cie->augmentation = augmentation;
  // An "armcc" augmentation says nothing about the layout.
  if (strncmp(augmentation, "armcc", 5) == 0) augmentation += strlen(augmentation);
  if (augmentation[0] == 'e' && augmentation[1] == 'h') {
    if (!r.skip(kPtrSize)) return false;
    augmentation += 2;
  }
  uint64_t code_align;
  int64_t data_align;
  if (!r.get_uleb(code_align) || !r.get_sleb(data_align)) return false;
  cie->code_alignment_factor = code_align;
  cie->data_alignment_factor = data_align;
  uint64_t ra;
  if (version == 1) {
    uint8_t b;
    if (!r.get_u8(b)) return false;
    ra = b;
  } else if (!r.get_uleb(ra)) {
    return false;
  }
  cie->return_address_register = ra;
  const unsigned char* instructions_at = nullptr;
  if (*augmentation == 'z') {
    uint64_t length;
    if (!r.get_uleb(length) || length > r.left()) return false;
    instructions_at = r.here() + length;
    cie->saw_z_augmentation = 1;
    augmentation++;
  }
  for (; *augmentation != '\0'; augmentation++) {
    if (*augmentation == 'L') {
      if (!r.skip(1)) return false;
    } else if (*augmentation == 'R') {
      if (!r.get_u8(cie->encoding)) return false;
    } else if (*augmentation == 'P') {
      uint8_t encoding;
      CORE_ADDR personality;
      if (!r.get_u8(encoding) || !read_encoded_value(unit, encoding & ~DW_EH_PE_indirect, r, &personality))
        return false;
    } else if (*augmentation == 'S') {
      cie->signal_frame = 1;
    } else {
      // Unknown: the z length, when there is one, still finds the instructions.
      break;
    }
  }
  cie->initial_instructions = instructions_at != nullptr ? instructions_at : r.here();
  cie->next = unit->cies;
  unit->cies = cie;
  return true;
}

bool decode_fde(cfi_unit* unit, ixo::ByteReader& r, const unsigned char* end, ULONGEST cie_pointer,
                size_t pointer_field_offset, bool eh_frame_p) {
  ULONGEST cie_offset = cie_pointer;
  if (eh_frame_p) {
    // Relative to the pointer field itself.
    if (cie_pointer > pointer_field_offset) return false;
    cie_offset = pointer_field_offset - cie_pointer;
  }
  if (cie_offset >= unit->size) return false;
  cfi_cie* cie = cie_at(unit, cie_offset, eh_frame_p);
  if (cie == nullptr) return false;
  auto* fde = static_cast<cfi_fde*>(obstack_alloc(&unit->objfile->objfile_obstack, sizeof(cfi_fde)));
  memset(fde, 0, sizeof *fde);
  fde->cie = cie;
  if (!read_encoded_value(unit, cie->encoding, r, &fde->initial_location)) return false;
  if (!read_encoded_value(unit, cie->encoding & 0x0f, r, &fde->address_range)) return false;
  if (cie->saw_z_augmentation) {
    uint64_t length;
    if (!r.get_uleb(length) || !r.skip(length)) return false;
  }
  fde->instructions = r.here();
  fde->end = end;
  fde->eh_frame_p = eh_frame_p;
  fde->next = fde_list(unit->objfile);
  set_objfile_data(unit->objfile, dwarf2_frame_objfile_data, fde);
  return true;
}

// The entry at START: the position after it, or null when it is corrupt.
const unsigned char* decode_frame_entry_1(cfi_unit* unit, const unsigned char* start, bool eh_frame_p,
                                          bool want_cie) {
  ixo::ByteReader whole(unit->buffer, unit->size, unit->big_endian);
  if (!whole.seek(start - unit->buffer)) return nullptr;
  uint32_t length32;
  if (!whole.get_u32(length32)) return nullptr;
  uint64_t length = length32;
  bool dwarf64 = false;
  if (length32 == 0xffffffff) {
    if (!whole.get_u64(length)) return nullptr;
    dwarf64 = true;
  }
  if (length > whole.left()) return nullptr;
  const unsigned char* end = whole.here() + length;
  if (length == 0) return want_cie ? nullptr : end;
  // From here on nothing is read past the entry.
  ixo::ByteReader r(unit->buffer, end - unit->buffer, unit->big_endian);
  r.seek(whole.offset());
  size_t pointer_field_offset = r.offset();
  uint64_t cie_id;
  if (!r.get_uint(dwarf64 ? 8 : 4, cie_id)) return nullptr;
  uint64_t cie_mark = eh_frame_p ? 0 : dwarf64 ? ~0ull : 0xffffffffull;
  if (cie_id == cie_mark) {
    if (find_cie(unit, start - unit->buffer) != nullptr) return end;
    return decode_cie(unit, r, start, end, eh_frame_p) ? end : nullptr;
  }
  if (want_cie) return nullptr;
  return decode_fde(unit, r, end, cie_id, pointer_field_offset, eh_frame_p) ? end : nullptr;
}

// An entry, with the workarounds for sections whose entries were misaligned.
const unsigned char* decode_frame_entry(cfi_unit* unit, const unsigned char* start, bool eh_frame_p) {
  enum { NONE, ALIGN4, ALIGN8, FAIL } workaround = NONE;
  const unsigned char* ret;
  for (;;) {
    ret = decode_frame_entry_1(unit, start, eh_frame_p, false);
    if (ret != nullptr) break;
    size_t offset = start - unit->buffer;
    if (workaround == NONE && offset % 4 != 0) {
      start += 4 - offset % 4;
      workaround = ALIGN4;
      continue;
    }
    if (workaround <= ALIGN4 && offset % 8 != 0) {
      start += 8 - offset % 8;
      workaround = ALIGN8;
      continue;
    }
    workaround = FAIL;
    ret = unit->buffer + unit->size;
    break;
  }
  const char* file = unit->objfile->name;
  const char* sect = unit->section->name;
  if (workaround == ALIGN4)
    complaint(symfile_complaints, _("Corrupt data in %s:%s; align 4 workaround apparently succeeded"), file, sect);
  else if (workaround == ALIGN8)
    complaint(symfile_complaints, _("Corrupt data in %s:%s; align 8 workaround apparently succeeded"), file, sect);
  else if (workaround == FAIL)
    complaint(symfile_complaints, _("Corrupt data in %s:%s"), file, sect);
  return ret;
}

void decode_entries(cfi_unit* unit, zel_section* section, const unsigned char* contents, bool eh_frame_p) {
  unit->section = section;
  unit->cies = nullptr;
  unit->size = section->size;
  unit->buffer = contents;
  const unsigned char* p = unit->buffer;
  while (p < unit->buffer + unit->size) p = decode_frame_entry(unit, p, eh_frame_p);
}

void decode_section(cfi_unit* unit, zel_section* section, bool eh_frame_p) {
  // Call-frame information that could not be read is left out, as unreadable contents are.
  if (!section_lies_in_file(unit->file, section)) return;
  auto* buf = static_cast<unsigned char*>(obstack_alloc(&unit->objfile->objfile_obstack, section->size + 1));
  if (!zel_get_section_contents(unit->file, section, buf, 0, section->size)) return;
  uint8_t* relocated = symfile_relocate_debug_section(unit->file, section, buf);
  decode_entries(unit, section, relocated != nullptr ? relocated : buf, eh_frame_p);
}

void init_unit(cfi_unit* unit, objfile* objfile) {
  unit->file = objfile->ozel;
  unit->objfile = objfile;
  unit->big_endian = unit->file->target != nullptr && unit->file->target->byteorder == ZEL_ENDIAN_BIG;
}

}  // namespace

void dwarf2_build_frame_info(objfile* objfile) {
  cfi_unit unit{};
  init_unit(&unit, objfile);
  zel_section* eh = zel_get_section_by_name(unit.file, ".eh_frame");
  if (eh != nullptr && eh->size > 0) {
    zel_section* got = zel_get_section_by_name(unit.file, ".got");
    zel_section* text = zel_get_section_by_name(unit.file, ".text");
    if (got != nullptr) unit.data_base = got->vma;
    if (text != nullptr) unit.text_base = text->vma;
    decode_section(&unit, eh, true);
  }
  zel_section* debug = zel_get_section_by_name(unit.file, ".debug_frame");
  if (debug != nullptr && debug->size > 0) decode_section(&unit, debug, false);
}

void dwarf2_frame_decode_bytes(objfile* objfile, zel_section* section, const unsigned char* contents,
                               bool eh_frame_p) {
  cfi_unit unit{};
  init_unit(&unit, objfile);
  decode_entries(&unit, section, contents, eh_frame_p);
}

void dwarf2_frame_clear(objfile* objfile) { set_objfile_data(objfile, dwarf2_frame_objfile_data, nullptr); }

namespace {

// How far past the end of a function's last range of call-frame information the rules
// of that range's last row still hold (a system call stub's few instructions).
constexpr CORE_ADDR kStubGap = 32;

// The FDE of the same function that ends closest before PC, within kStubGap, with no
// other FDE starting between its end and PC. The C library's thread start (clone3)
// ends its information right before the system call and starts it again where the
// new thread begins: in the caller, the stack stays as the last row left it.
cfi_fde* fde_before_gap(objfile* objf, CORE_ADDR offset, CORE_ADDR pc, CORE_ADDR* start_out) {
  cfi_fde* best = nullptr;
  CORE_ADDR best_end = 0, best_start = 0;
  for (cfi_fde* fde = fde_list(objf); fde != nullptr; fde = fde->next) {
    CORE_ADDR start = fde->initial_location + offset;
    CORE_ADDR end = start + fde->address_range;
    if (end <= pc && pc - end <= kStubGap && (best == nullptr || end > best_end)) {
      best = fde;
      best_end = end;
      best_start = start;
    }
  }
  if (best == nullptr) return nullptr;
  // Another range starting in the gap: the gap is no part of the earlier function.
  for (cfi_fde* fde = fde_list(objf); fde != nullptr; fde = fde->next) {
    CORE_ADDR start = fde->initial_location + offset;
    if (start >= best_end && start <= pc) return nullptr;
  }
  // With symbols, both ends must lie in one function. A library without a symbol there
  // (the shared C library keeps its thread start local) is trusted only for a pc right
  // after a system call: a thread stopped in the call the range ends before.
  minimal_symbol* at_pc = lookup_minimal_symbol_by_pc(pc);
  if (at_pc != nullptr) {
    if (at_pc != lookup_minimal_symbol_by_pc(best_start)) return nullptr;
  } else {
    unsigned char insn[2];
    if (pc < 2 || target_read_memory(pc - 2, insn, sizeof insn) != 0 || insn[0] != 0xcd || insn[1] != 0x80)
      return nullptr;
  }
  *start_out = best_start;
  return best;
}

}  // namespace

cfi_fde* dwarf2_frame_find_fde(CORE_ADDR* pc) {
  objfile* objf;
  ALL_OBJFILES(objf) {
    cfi_fde* fde = fde_list(objf);
    if (fde == nullptr) continue;
    dorv_assert(objf->section_offsets);
    if (SECT_OFF_TEXT(objf) < 0) internal_error(__FILE__, __LINE__, _("sect_index_text not initialized"));
    CORE_ADDR offset = ANOFFSET(objf->section_offsets, SECT_OFF_TEXT(objf));
    for (; fde != nullptr; fde = fde->next) {
      CORE_ADDR start = fde->initial_location + offset;
      if (*pc >= start && *pc - start < fde->address_range) {
        *pc = start;
        return fde;
      }
    }
  }
  ALL_OBJFILES(objf) {
    if (fde_list(objf) == nullptr || SECT_OFF_TEXT(objf) < 0) continue;
    CORE_ADDR start = 0;
    if (cfi_fde* fde = fde_before_gap(objf, ANOFFSET(objf->section_offsets, SECT_OFF_TEXT(objf)), *pc, &start)) {
      *pc = start;
      return fde;
    }
  }
  return nullptr;
}

void _initialize_dwarf2_frame_cfi() { dwarf2_frame_objfile_data = register_objfile_data(); }
