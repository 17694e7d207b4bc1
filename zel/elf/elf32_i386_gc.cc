// The i386 hooks of garbage collection: virtual-table relocations keep nothing alive, and
// a removed section gives back the GOT and PLT uses its relocations counted.
#include "zel/elf/elf_gc.h"

namespace {

// Stops at zero, so 1 becomes 0 and 0 stays 0.
void lower(int32_t* count) {
  if (*count > 0) --*count;
}

}  // namespace

// The vtable types are singled out only when the symbol has a hash entry; everything else is left
// to the generic hook.
zel_section* elf_i386_gc_mark_hook(zel_section* sec, zel_link_info* info, elf_rela* rel,
                                   elf_link_hash_entry* h, elf_sym* sym) {
  if (h) {
    unsigned type = ELF32_R_TYPE(rel->r_info);
    if (type == R_386_REZ_VTINHERIT || type == R_386_REZ_VTENTRY) return nullptr;
  }
  return _zel_elf_gc_mark_hook(sec, info, rel, h, sym);
}

// Sizing gives GOT words only where a count is still above zero, so the sweep must run before
// elf_i386_size_dynamic_sections.
bool elf_i386_gc_sweep_hook(zel* file, zel_link_info* info, zel_section* sec,
                            const elf_rela* relocs) {
  if (info->relocatable) return true;
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  elf_shdr* symtab = &elf_tdata(file)->symtab_header;
  elf_link_file_data* ld = elf_link_data(file);
  const elf_rela* end = relocs + sec->relocation_count;
  for (const elf_rela* rel = relocs; rel < end; ++rel) {
    unsigned r_symndx = ELF32_R_SYM(rel->r_info);
    unsigned r_type = ELF32_R_TYPE(rel->r_info);
    elf_link_hash_entry* h = nullptr;
    // Indices below sh_info are local symbols; with sh_info 10, index 12 is sym_hashes[2].
    if (r_symndx >= symtab->sh_info) {
      uint32_t k = r_symndx - symtab->sh_info;
      if (!ld || k >= ld->sym_hash_count || !ld->sym_hashes[k]) continue;
      h = elf_real_entry(ld->sym_hashes[k]);
    }
    // Takes r_type by address, so the switch goes by the type this call leaves there.
    if (!elf_i386_tls_transition(info, file, sec, nullptr, symtab, rel, end, h, &r_type,
                                 tls_got_none))
      return false;
    switch (r_type) {
      // One count in the hash table serves every local-dynamic access, whatever the symbol.
      case R_386_TLS_LDM: lower(&htab->tls_ldm_got.refcount); break;
      case R_386_GOT32:
      case R_386_GOT32X:
      case R_386_TLS_GD:
      case R_386_TLS_GOTDESC:
      case R_386_TLS_DESC_CALL:
      case R_386_TLS_IE_32:
      case R_386_TLS_IE:
      case R_386_TLS_GOTIE:
        // A local symbol has no entry, so its count sits in the file's own array, indexed by
        // r_symndx.
        if (h) lower(&h->got.refcount);
        else if (ld && ld->local_got && r_symndx < ld->local_got_count)
          lower(&ld->local_got[r_symndx].refcount);
        break;
      case R_386_32:
      case R_386_PC32:
        // Shared output leaves the PLT count alone for these two types.
        if (h && !info->shared) lower(&h->plt.refcount);
        break;
      case R_386_PLT32:
        if (h) lower(&h->plt.refcount);
        break;
      default: break;
    }
  }
  return true;
}
