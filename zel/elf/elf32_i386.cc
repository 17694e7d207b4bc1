// The i386 ELF back end: its relocation table and lookups, its per-file data, the Linux
// and FreeBSD layouts of its core-file notes, and the small hooks that have nothing to do
// with dynamic linking.
#include <cstring>
#include <strings.h>

#include "zel/elf/elf32_i386.h"
#include "zel/elf/elf_internal.h"

namespace {

// The rows show `size` as the power of two of the field's bytes: 0 goes with 8 bits, 1 with 16, 2
// with 32. Both masks are equal in every row, and `pcoff` repeats `pcrel`, so a new pc-relative
// row has to set both.
#define HOWTO(type, size, bits, pcrel, rule, fn, name, inplace, smask, dmask, pcoff) \
  zel_reloc_howto { type, 0, size, bits, pcrel, 0, rule, fn, name, inplace, smask, dmask, pcoff }

// Serves 32 of the 35 records; the exceptions are the reserved type 38 and the two virtual-table
// types.
constexpr zel_reloc_special_function generic = zel_elf_generic_reloc;

}  // namespace

// ELF types 0-10, 14-23 and 32-43 are numbered contiguously, then the two virtual-table
// types; type 38 is reserved and has an empty record. R_386_IRELATIVE (42) holds the
// address of an indirect function's resolver, R_386_GOT32X (43) is R_386_GOT32 on an
// instruction the linker may rewrite.

constexpr zel_reloc_howto elf_i386_howto_table[elf_i386_howto_count] = {
    HOWTO(R_386_NONE, 0, 0, false, zel_overflow_bitfield, generic, "R_386_NONE", true, 0, 0, false),
    HOWTO(R_386_32, 2, 32, false, zel_overflow_bitfield, generic, "R_386_32", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_PC32, 2, 32, true, zel_overflow_bitfield, generic, "R_386_PC32", true, 0xffffffff, 0xffffffff, true),
    HOWTO(R_386_GOT32, 2, 32, false, zel_overflow_bitfield, generic, "R_386_GOT32", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_PLT32, 2, 32, true, zel_overflow_bitfield, generic, "R_386_PLT32", true, 0xffffffff, 0xffffffff, true),
    HOWTO(R_386_COPY, 2, 32, false, zel_overflow_bitfield, generic, "R_386_COPY", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_GLOB_DAT, 2, 32, false, zel_overflow_bitfield, generic, "R_386_GLOB_DAT", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_JUMP_SLOT, 2, 32, false, zel_overflow_bitfield, generic, "R_386_JUMP_SLOT", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_RELATIVE, 2, 32, false, zel_overflow_bitfield, generic, "R_386_RELATIVE", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_GOTOFF, 2, 32, false, zel_overflow_bitfield, generic, "R_386_GOTOFF", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_GOTPC, 2, 32, true, zel_overflow_bitfield, generic, "R_386_GOTPC", true, 0xffffffff, 0xffffffff, true),
    HOWTO(R_386_TLS_TPOFF, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_TPOFF", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_IE, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_IE", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_GOTIE, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_GOTIE", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_LE, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_LE", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_GD, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_GD", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_LDM, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_LDM", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_16, 1, 16, false, zel_overflow_bitfield, generic, "R_386_16", true, 0xffff, 0xffff, false),
    HOWTO(R_386_PC16, 1, 16, true, zel_overflow_bitfield, generic, "R_386_PC16", true, 0xffff, 0xffff, true),
    HOWTO(R_386_8, 0, 8, false, zel_overflow_bitfield, generic, "R_386_8", true, 0xff, 0xff, false),
    HOWTO(R_386_PC8, 0, 8, true, zel_overflow_signed, generic, "R_386_PC8", true, 0xff, 0xff, true),
    HOWTO(R_386_TLS_LDO_32, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_LDO_32", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_IE_32, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_IE_32", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_LE_32, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_LE_32", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_DTPMOD32, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_DTPMOD32", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_DTPOFF32, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_DTPOFF32", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_TPOFF32, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_TPOFF32", true, 0xffffffff, 0xffffffff, false),
    HOWTO(38, 0, 0, false, zel_overflow_none, nullptr, nullptr, false, 0, 0, false),
    HOWTO(R_386_TLS_GOTDESC, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_GOTDESC", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_TLS_DESC_CALL, 0, 0, false, zel_overflow_none, generic, "R_386_TLS_DESC_CALL", false, 0, 0, false),
    HOWTO(R_386_TLS_DESC, 2, 32, false, zel_overflow_bitfield, generic, "R_386_TLS_DESC", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_IRELATIVE, 2, 32, false, zel_overflow_bitfield, generic, "R_386_IRELATIVE", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_GOT32X, 2, 32, false, zel_overflow_bitfield, generic, "R_386_GOT32X", true, 0xffffffff, 0xffffffff, false),
    HOWTO(R_386_REZ_VTINHERIT, 2, 0, false, zel_overflow_none, nullptr, "R_386_REZ_VTINHERIT", false, 0, 0, false),
    HOWTO(R_386_REZ_VTENTRY, 2, 0, false, zel_overflow_none, _zel_elf_rel_vtable_reloc_fn, "R_386_REZ_VTENTRY", false, 0, 0, false),
};

#undef HOWTO

namespace {

// Every record sits at the position the header's lookup gives its type.
constexpr bool table_in_place() {
  // Position 11, for example, holds type 14 (R_386_TLS_TPOFF), and 14 - 3 is 11. A row left out at
  // the end would be zero-filled, so its type 0 would map to position 0 and fail the test.
  for (unsigned pos = 0; pos < elf_i386_howto_count; ++pos) {
    unsigned type = elf_i386_howto_table[pos].type;
    if (elf_i386_howto_position(type) != static_cast<int>(pos)) return false;
  }
  return true;
}
// Lookups index the table by computed position and do not compare the record's type afterwards, so
// a misplaced row has to stop the build here.
static_assert(table_in_place());

// The name size 8 counts the closing zero, which memcmp compares too. The size test comes first so
// that a shorter name is not read past its end. The callers take any other name to mean the Linux
// layout.
bool is_freebsd_note(const elf_note* note) {
  return note->name_size == 8 && std::memcmp(note->name_data, "FreeBSD", 8) == 0;
}

}  // namespace

const zel_reloc_howto* elf_i386_invalid_howto(zel* file, unsigned r_type) {
  _zel_error_handler("%B: invalid relocation type %d", file, static_cast<int>(r_type));
  // R_386_NONE has no width and zero masks. Callers get a usable record instead of null, so
  // elf_i386_info_to_howto_rel needs no check.
  return &elf_i386_howto_table[0];
}

// Goes from the library's code to an ELF type, then to the table. Unlike the lookup by ELF type,
// it answers null for an unknown code and reports nothing.
const zel_reloc_howto* elf_i386_reloc_type_lookup(zel* file, zel_reloc_code code) {
  (void)file;
  unsigned type;
  switch (code) {
    case ZEL_RELOC_NONE: type = R_386_NONE; break;
    case ZEL_RELOC_32:
    case ZEL_RELOC_CTOR: type = R_386_32; break;
    case ZEL_RELOC_32_PCREL: type = R_386_PC32; break;
    case ZEL_RELOC_16: type = R_386_16; break;
    case ZEL_RELOC_16_PCREL: type = R_386_PC16; break;
    case ZEL_RELOC_8: type = R_386_8; break;
    case ZEL_RELOC_8_PCREL: type = R_386_PC8; break;
    case ZEL_RELOC_VTABLE_INHERIT: type = R_386_REZ_VTINHERIT; break;
    case ZEL_RELOC_VTABLE_ENTRY: type = R_386_REZ_VTENTRY; break;
    default:
      // Each range relies on the library's codes running in the same order as the ELF types:
      // ZEL_RELOC_386_GOT32 + 2 becomes type 3 + 2 = 5, R_386_COPY. The ranges stop short of types
      // 20-23, handled by the cases above, and of the reserved type 38. A code inserted inside a
      // range would shift those after it.
      if (code >= ZEL_RELOC_386_GOT32 && code <= ZEL_RELOC_386_GOTPC)
        type = R_386_GOT32 + (code - ZEL_RELOC_386_GOT32);
      else if (code >= ZEL_RELOC_386_TLS_TPOFF && code <= ZEL_RELOC_386_TLS_LDM)
        type = R_386_TLS_TPOFF + (code - ZEL_RELOC_386_TLS_TPOFF);
      else if (code >= ZEL_RELOC_386_TLS_LDO_32 && code <= ZEL_RELOC_386_TLS_TPOFF32)
        type = R_386_TLS_LDO_32 + (code - ZEL_RELOC_386_TLS_LDO_32);
      else if (code >= ZEL_RELOC_386_TLS_GOTDESC && code <= ZEL_RELOC_386_TLS_DESC)
        type = R_386_TLS_GOTDESC + (code - ZEL_RELOC_386_TLS_GOTDESC);
      else
        return nullptr;
  }
  return &elf_i386_howto_table[elf_i386_howto_position(type)];
}

const zel_reloc_howto* elf_i386_reloc_name_lookup(zel* file, const char* name) {
  (void)file;
  for (const zel_reloc_howto& h : elf_i386_howto_table)
    if (h.name && strcasecmp(h.name, name) == 0) return &h;
  return nullptr;
}

void elf_i386_info_to_howto_rel(zel* file, zel_reloc_entry* cache_ptr, elf_rela* dst) {
  cache_ptr->howto = elf_i386_rtype_to_howto(file, ELF32_R_TYPE(dst->r_info));
}

bool elf_i386_is_local_label_name(zel* file, const char* name) {
  // For an empty name the first comparison fails, so name[1] is not read.
  if (name[0] == '.' && name[1] == 'X') return true;
  return _zel_elf_is_local_label_name(file, name);
}

bool elf_i386_mkobject(zel* file) {
  return zel_elf_allocate_object(file, sizeof(elf_i386_object_data), I386_ELF_DATA);
}

bool elf_i386_fake_sections(zel* file, elf_shdr* hdr, zel_section* sec) {
  (void)file;
  // The name starts like that of an ELF relocation section, but ".reloc" holds plain data, as in
  // PE images, so its type is forced whatever was chosen before.
  if (std::strcmp(sec->name, ".reloc") == 0) hdr->sh_type = SHT_PROGBITS;
  return true;
}

void elf_i386_post_process_headers(zel* file, zel_link_info* info) {
  (void)info;
  // The value comes from the file's own back-end record, so one hook can serve records with
  // different OS ABIs.
  elf_elfheader(file)->e_ident[EI_OSABI] = static_cast<uint8_t>(get_elf_backend_data(file)->osabi);
}

// Both layouts are checked before anything is stored, so a refused note leaves the signal and
// process id as they were.
bool elf_i386_grok_prstatus(zel* file, elf_note* note) {
  elf_object_data* t = elf_tdata(file);
  const uint8_t* d = note->desc_data;
  uint32_t offset, size;
  if (is_freebsd_note(note)) {
    // The 28 bytes cover every field read below, and they keep desc_size - offset from wrapping.
    // With a 104-byte descriptor a register size of 76 is accepted and 77 refused.
    if (note->desc_size < 28 || zel_get_32(file, d) != 1) return false;
    size = zel_get_32(file, d + 8);
    offset = 28;
    if (size > note->desc_size - offset) return false;
    t->core_signal = static_cast<int>(zel_get_32(file, d + 20));
    t->core_pid = static_cast<int>(zel_get_32(file, d + 24));
  } else {
    // The Linux layout is known by its exact size; the registers, 68 bytes from offset 72, end at
    // 140, within the 144.
    if (note->desc_size != 144) return false;
    t->core_signal = static_cast<int16_t>(zel_get_16(file, d + 12));
    t->core_pid = static_cast<int>(zel_get_32(file, d + 24));
    offset = 72;
    size = 68;
  }
  return _zel_elfcore_make_pseudosection(file, ".reg", size, note->desc_position + offset);
}

bool elf_i386_grok_psinfo(zel* file, elf_note* note) {
  elf_object_data* t = elf_tdata(file);
  const char* d = reinterpret_cast<const char*>(note->desc_data);
  if (is_freebsd_note(note)) {
    // 25 + 81 is the end of the second text field; the first runs from 8 to 8 + 17 = 25.
    if (note->desc_size < 25 + 81 || zel_get_32(file, note->desc_data) != 1) return false;
    t->core_program = _zel_elfcore_strndup(file, d + 8, 17);
    t->core_command = _zel_elfcore_strndup(file, d + 25, 81);
  } else {
    // Here the fields meet exactly: 28 + 16 = 44 and 44 + 80 = 124, the whole descriptor.
    if (note->desc_size != 124) return false;
    t->core_program = _zel_elfcore_strndup(file, d + 28, 16);
    t->core_command = _zel_elfcore_strndup(file, d + 44, 80);
  }
  if (t->core_command) {
    size_t n = std::strlen(t->core_command);
    // Removes a single trailing space, so "ls -l " becomes "ls -l"; the test of n keeps an empty
    // command from indexing before its start.
    if (n > 0 && t->core_command[n - 1] == ' ') t->core_command[n - 1] = 0;
  }
  return true;
}

zel_vma elf_i386_plt_sym_val(zel_vma i, const zel_section* plt, const zel_reloc_entry* rel) {
  (void)rel;
  // The first 16 bytes are the shared entry, so function 0 is at vma + 16 and function 2 at vma +
  // 48. This is the inverse of the index computed in elf_i386_finish_dynamic_symbol.
  return plt->vma + (i + 1) * 16;
}

int elf_i386_reloc_type_class(const elf_rela* rela) {
  switch (ELF32_R_TYPE(rela->r_info)) {
    case R_386_RELATIVE: return 1;
    case R_386_JUMP_SLOT: return 2;
    case R_386_COPY: return 3;
    // R_386_GLOB_DAT and R_386_32 fall here too, with the other types that have no class of their
    // own.
    default: return 0;
  }
}
