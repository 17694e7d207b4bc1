// The GOT words of i386 thread-local variables: how many loader relocations they need
// and their contents. Where the variable's place is fixed when the output is linked
// (a program's own variables) the words hold final offsets; in a shared object, or for
// a variable another module defines, the loader completes them: the module's number
// (R_386_TLS_DTPMOD32) and offset in its block (R_386_TLS_DTPOFF32) for dynamic access,
// the offset from the thread pointer (R_386_TLS_TPOFF32, or R_386_TLS_TPOFF for the
// negative form) for initial exec. A variable bound here gets relocations without a
// symbol, whose words hold its offset in this module's block.
//
// A shared object's descriptor code reaches its variable through an 8-byte descriptor in
// ".got.plt", after every slot: the loader fills in the function that the code calls and
// its argument, and the R_386_TLS_DESC records that ask for it follow the jump slots'
// records in ".rel.plt". Without a symbol, the argument word holds the offset in this
// module's block.
#include "zel/elf/elf_link.h"

unsigned elf_i386_loader_symbol(const zel_link_info* info, elf_link_hash_entry* h) {
  if (!h || elf_i386_binds_here(info, h) || h->dynamic_index == -1) return 0;
  return static_cast<unsigned>(h->dynamic_index);
}

bool elf_i386_tls_needs_loader(const zel_link_info* info, elf_link_hash_entry* h) {
  if (!elf_i386_hash_table(info)->elf.dynamic_sections_made) return false;
  return !info->executable || (h && !elf_i386_binds_here(info, h));
}

unsigned elf_i386_tls_got_relocs(const zel_link_info* info, elf_link_hash_entry* h,
                                 unsigned kind) {
  if (kind == tls_got_none || kind == tls_got_normal || !elf_i386_tls_needs_loader(info, h))
    return 0;
  if (elf_i386_gd_kind(kind)) return elf_i386_loader_symbol(info, h) ? 2 : 1;
  if (kind == tls_got_ie_both) return 2;
  if (kind & tls_got_ie) return 1;
  return 0;  // a descriptor's record goes to ".rel.plt"
}

bool elf_i386_uses_tls_descriptor(const zel_link_info* info, unsigned kind) {
  const elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  return (kind & tls_got_gdesc) && !(kind & tls_got_ie) && !info->executable &&
         htab->elf.dynamic_sections_made && htab->plt_reloc_section && htab->got_plt_section;
}

bool elf_i386_fill_tls_descriptor(zel* output, zel_link_info* info, elf_link_hash_entry* h,
                                  zel_vma desc, zel_vma value) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  zel_section* gotplt = htab->got_plt_section;
  zel_section* rel = htab->plt_reloc_section;
  zel_vma at = htab->got_plt_jump_table_size + desc;
  zel_vma record = 8 * static_cast<zel_vma>(htab->next_tls_desc_index);
  if (!gotplt->contents || at + 8 > gotplt->size || !rel->contents || record + 8 > rel->size)
    return false;
  unsigned d = elf_i386_loader_symbol(info, h);
  H_PUT_32(output, 0, gotplt->contents + at);
  H_PUT_32(output, d ? 0 : value - elf_i386_dtpoff_base(info), gotplt->contents + at + 4);
  elf_rela r{};
  r.r_offset = elf_section_address(gotplt) + at;
  r.r_info = ELF32_R_INFO(d, R_386_TLS_DESC);
  zel_elf32_swap_reloc_out(output, &r, rel->contents + record);
  ++htab->next_tls_desc_index;
  return true;
}

void elf_i386_fill_tls_got(zel* output, zel_link_info* info, elf_link_hash_entry* h,
                           unsigned kind, zel_vma off, zel_vma value) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  uint8_t* g = htab->got_section->contents + off;
  zel_vma dtp = elf_i386_dtpoff_base(info);
  if (!elf_i386_tls_needs_loader(info, h)) {
    if (elf_i386_gd_kind(kind)) {
      H_PUT_32(output, 1, g);
      H_PUT_32(output, value - dtp, g + 4);
    } else if (kind == tls_got_ie_pos) {
      H_PUT_32(output, -elf_i386_tpoff(info, value), g);
    } else if (kind == tls_got_ie_both) {
      H_PUT_32(output, elf_i386_tpoff(info, value), g);
      H_PUT_32(output, -elf_i386_tpoff(info, value), g + 4);
    } else {
      H_PUT_32(output, elf_i386_tpoff(info, value), g);
    }
    return;
  }
  unsigned d = elf_i386_loader_symbol(info, h);
  zel_vma address = elf_section_address(htab->got_section) + off;
  // Without a symbol the loader adds to the word: it holds the offset in the block.
  auto word = [&](zel_vma at, unsigned type, zel_vma local) {
    H_PUT_32(output, d ? 0 : local, g + at);
    elf_i386_emit_got_reloc(output, info, address + at, d, type);
  };
  if (elf_i386_gd_kind(kind)) {
    H_PUT_32(output, 0, g);
    elf_i386_emit_got_reloc(output, info, address, d, R_386_TLS_DTPMOD32);
    if (d) word(4, R_386_TLS_DTPOFF32, 0);
    else H_PUT_32(output, value - dtp, g + 4);
  } else if (kind == tls_got_ie_pos) {
    word(0, R_386_TLS_TPOFF, value - dtp);
  } else if (kind == tls_got_ie_both) {
    word(0, R_386_TLS_TPOFF32, dtp - value);
    word(4, R_386_TLS_TPOFF, value - dtp);
  } else {
    word(0, R_386_TLS_TPOFF32, dtp - value);
  }
}
