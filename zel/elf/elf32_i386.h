// The i386 ELF back end's own routines: its relocation table and lookups, and the hooks
// of its back-end records.
#pragma once

#include "zel/elf/elf.h"

// The relocation table: ELF types 0-10, 14-23 and 32-43 contiguously, then the two
// virtual-table types.
constexpr unsigned elf_i386_howto_count = 35;
extern const zel_reloc_howto elf_i386_howto_table[elf_i386_howto_count];

// Table position of each relocation type, or -1.
constexpr int elf_i386_howto_position(unsigned type) {
  if (type <= R_386_GOTPC) return static_cast<int>(type);
  if (type >= R_386_TLS_TPOFF && type <= R_386_PC8) return static_cast<int>(type - 3);
  if (type >= R_386_TLS_LDO_32 && type <= R_386_GOT32X) return static_cast<int>(type - 11);
  if (type == R_386_REZ_VTINHERIT || type == R_386_REZ_VTENTRY) return static_cast<int>(type - 217);
  return -1;
}

// Reports a type the table does not hold; answers the table's first (empty) record.
const zel_reloc_howto* elf_i386_invalid_howto(zel* file, unsigned r_type);

// The record of a relocation type; one the table does not hold is reported and answers
// the empty record. Inline: the relocation passes look up every relocation's type.
inline const zel_reloc_howto* elf_i386_rtype_to_howto(zel* file, unsigned r_type) {
  int pos = elf_i386_howto_position(r_type);
  if (pos < 0) return elf_i386_invalid_howto(file, r_type);
  return &elf_i386_howto_table[pos];
}
const zel_reloc_howto* elf_i386_reloc_type_lookup(zel* file, zel_reloc_code code);
const zel_reloc_howto* elf_i386_reloc_name_lookup(zel* file, const char* name);
void elf_i386_info_to_howto_rel(zel* file, zel_reloc_entry* cache_ptr, elf_rela* dst);
bool elf_i386_is_local_label_name(zel* file, const char* name);
bool elf_i386_mkobject(zel* file);
bool elf_i386_fake_sections(zel* file, elf_shdr* hdr, zel_section* sec);
void elf_i386_post_process_headers(zel* file, zel_link_info* info);
bool elf_i386_grok_prstatus(zel* file, elf_note* note);
bool elf_i386_grok_psinfo(zel* file, elf_note* note);
zel_vma elf_i386_plt_sym_val(zel_vma i, const zel_section* plt, const zel_reloc_entry* rel);
int elf_i386_reloc_type_class(const elf_rela* rela);

// The back-end records (elf_backends.cc).
extern elf_backend_data elf32_i386_backend_data;
extern elf_backend_data elf32_i386_freebsd_backend_data;
extern elf_backend_data elf32_i386_vxworks_backend_data;
extern elf_backend_data elf32_generic_backend_data;
