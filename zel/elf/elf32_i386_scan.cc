// The i386 relocation scan while symbols are added: which symbols need GOT words (and of
// which TLS kind), which indirect functions need ".iplt" entries, and the TLS access
// models an executable may use instead of the one the code was compiled for, after
// checking that the code around the relocation is a sequence that can be rewritten.
#include <cstdlib>
#include <cstring>

#include "zel/elf/elf_gc.h"
#include "zel/elf/elf_link.h"
#include "zel/libzel/libzel.h"

namespace {

bool has_ie_bit(unsigned k) { return (k & tls_got_ie) != 0; }
bool dynamic_kind(unsigned k) { return k == tls_got_gd || k == tls_got_gdesc || k == 10; }

elf_link_refcount* local_got_slot(zel* file, unsigned index, uint8_t** kind) {
  elf_link_file_data* ld = elf_link_data(file);
  if (!ld) return nullptr;
  const elf_shdr& symtab = elf_tdata(file)->symtab_header;
  uint32_t total = symtab.sh_entsize ? symtab.sh_size / symtab.sh_entsize : 0;
  uint32_t n = symtab.sh_info < total ? symtab.sh_info : total;
  if (!ld->local_got) {
    // A damaged symbol-table header may claim more symbols than the file holds.
    if (!_zel_size_fits_file(file, static_cast<uint64_t>(n) * 16)) {
      _zel_error_handler("%B: the symbol table runs past the end of the file", file);
      zel_set_error(zel_error_file_truncated, file);
      return nullptr;
    }
    ld->local_got = static_cast<elf_link_refcount*>(zel_zalloc2(file, n ? n : 1, sizeof(elf_link_refcount)));
    ld->local_got_tls_type = static_cast<uint8_t*>(zel_zalloc(file, n ? n : 1));
    ld->local_tlsdesc_got = static_cast<zel_vma*>(zel_zalloc2(file, n ? n : 1, sizeof(zel_vma)));
    if (!ld->local_got || !ld->local_got_tls_type || !ld->local_tlsdesc_got) return nullptr;
    ld->local_got_count = n;
  }
  *kind = &ld->local_got_tls_type[index];
  return &ld->local_got[index];
}

}  // namespace

bool elf_i386_check_relocs(zel* file, zel_link_info* info, zel_section* sec,
                           const elf_rela* relocs) {
  if (info->relocatable) return true;
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  elf_shdr* symtab = &elf_tdata(file)->symtab_header;
  elf_link_file_data* ld = elf_link_data(file);
  if (!ld) return false;
  uint32_t nsyms = symtab->sh_entsize ? symtab->sh_size / symtab->sh_entsize : 0;
  const elf_rela* end = relocs + sec->relocation_count;
  // Whether an R_386_32 word against a local symbol needs nothing here: it does unless
  // the loader relocates it (a loaded section of a shared object).
  bool local_words_free = !(sec->flags & SEC_ALLOC) || !info->shared;
  uint32_t nlocals = symtab->sh_info;
  for (const elf_rela* rel = relocs; rel < end; ++rel) {
    unsigned r_symndx = ELF32_R_SYM(rel->r_info);
    unsigned r_type = ELF32_R_TYPE(rel->r_info);
    if (r_symndx >= nsyms) {
      _zel_error_handler("%B: bad symbol index: %d", file, static_cast<int>(r_symndx));
      zel_set_error(zel_error_bad_value);
      return false;
    }
    // Most relocations by far: words of debugging sections, and calls, against local
    // symbols.
    if (r_symndx < nlocals &&
        (r_type == R_386_PC32 || (r_type == R_386_32 && local_words_free)))
      continue;
    elf_link_hash_entry* h = nullptr;
    if (r_symndx >= symtab->sh_info) {
      uint32_t k = r_symndx - symtab->sh_info;
      h = k < ld->sym_hash_count && ld->sym_hashes[k] ? elf_real_entry(ld->sym_hashes[k]) : nullptr;
      if (!h) {
        _zel_error_handler("%B: bad symbol index: %d", file, static_cast<int>(r_symndx));
        zel_set_error(zel_error_bad_value);
        return false;
      }
    }
    if (elf_i386_tls_changeable(r_type) &&
        !elf_i386_tls_transition(info, file, sec, nullptr, symtab, rel, end, h, &r_type,
                                 tls_got_none))
      return false;
    auto* eh = reinterpret_cast<elf_i386_link_hash_entry*>(h);
    if (h && (sec->flags & SEC_ALLOC) &&
        (r_type == R_386_PLT32 || r_type == R_386_PC32 || r_type == R_386_32 ||
         r_type == R_386_GOT32 || r_type == R_386_GOT32X || r_type == R_386_GOTOFF))
      eh->referenced = 1;
    bool to_gotoff = false;
    switch (r_type) {
      case R_386_TLS_LDM:
        htab->tls_ldm_got.refcount += 1;
        to_gotoff = true;
        break;
      case R_386_PLT32:
        if (h) {
          h->needs_plt_entry = 1;
          h->plt.refcount += 1;
        }
        break;
      case R_386_TLS_IE_32:
      case R_386_TLS_IE:
      case R_386_TLS_GOTIE:
        if (!info->executable) info->dt_flags |= DF_STATIC_TLS;
        // R_386_TLS_IE holds the GOT word's address, which moves with a shared object.
        if (r_type == R_386_TLS_IE && !info->executable && (sec->flags & SEC_ALLOC) &&
            !elf_i386_count_dynamic_reloc(htab, sec))
          return false;
        [[fallthrough]];
      case R_386_GOT32:
      case R_386_GOT32X:
      case R_386_TLS_GD:
      case R_386_TLS_GOTDESC:
      case R_386_TLS_DESC_CALL: {
        unsigned kind;
        switch (r_type) {
          case R_386_GOT32:
          case R_386_GOT32X: kind = tls_got_normal; break;
          case R_386_TLS_GD: kind = tls_got_gd; break;
          case R_386_TLS_GOTDESC:
          case R_386_TLS_DESC_CALL: kind = tls_got_gdesc; break;
          case R_386_TLS_IE_32:
            kind = ELF32_R_TYPE(rel->r_info) == R_386_TLS_IE_32 ? tls_got_ie_neg : tls_got_ie;
            break;
          default: kind = tls_got_ie_pos; break;
        }
        uint8_t* kind_slot;
        if (h) {
          h->got.refcount += 1;
          kind_slot = &eh->tls_type;
        } else {
          elf_link_refcount* slot = local_got_slot(file, r_symndx, &kind_slot);
          if (!slot) return false;
          slot->refcount += 1;
        }
        unsigned old = *kind_slot;
        if (has_ie_bit(old) && has_ie_bit(kind)) {
          kind |= old;
        } else if (old != kind && old != tls_got_none && !(dynamic_kind(old) && has_ie_bit(kind))) {
          if (has_ie_bit(old) && dynamic_kind(kind)) {
            kind = old;
          } else if (dynamic_kind(old) && dynamic_kind(kind)) {
            kind |= old;
          } else {
            _zel_error_handler("%B: `%s' accessed both as normal and thread local symbol", file,
                               h ? h->root.root.string : "<local>");
            zel_set_error(zel_error_bad_value);
            return false;
          }
        }
        *kind_slot = static_cast<uint8_t>(kind);
        to_gotoff = true;
        break;
      }
      case R_386_GOTOFF:
      case R_386_GOTPC: to_gotoff = true; break;
      case R_386_TLS_LE_32:
      case R_386_TLS_LE:
        // In a shared object the loader supplies the offset from the thread pointer.
        if (!info->executable && (sec->flags & SEC_ALLOC)) {
          info->dt_flags |= DF_STATIC_TLS;
          if (!elf_i386_count_dynamic_reloc(htab, sec)) return false;
        }
        break;
      case R_386_REZ_VTINHERIT:
        if (!zel_elf_gc_record_vtinherit(file, sec, h, rel->r_offset)) return false;
        break;
      case R_386_REZ_VTENTRY:
        if (h && !zel_elf_gc_record_vtentry(file, sec, h, rel->r_offset)) return false;
        break;
      case R_386_32:
      case R_386_PC32:
        // A writable field is relocated by the loader; others need the symbol at a
        // fixed address in the program (a copy of a variable, a function's PLT entry).
        // The VxWorks loader relocates no field of a program.
        if (h && info->executable &&
            (htab->is_vxworks || !(r_type == R_386_32 && (sec->flags & SEC_ALLOC) &&
                                   !(sec->flags & SEC_READONLY)))) {
          h->non_got_reference = 1;
          h->plt.refcount += 1;
          if (r_type != R_386_PC32 && !info->shared) h->needs_pointer_equality = 1;
        }
        // Fields the loader may have to relocate: counted here, sized once it is known
        // where each symbol binds.
        if (sec->flags & SEC_ALLOC) {
          if (h) {
            if (r_type == R_386_32) ++eh->abs_relocs;
            else ++eh->pc_relocs;
            if (sec->flags & SEC_READONLY) eh->readonly_relocs |= r_type == R_386_32 ? 1 : 2;
          } else if (r_type == R_386_32 && info->shared &&
                     !elf_i386_count_dynamic_reloc(htab, sec)) {
            return false;
          }
        }
        break;
      default: break;
    }
    if (to_gotoff && !elf_i386_create_got(file, info)) return false;
  }
  return true;
}
