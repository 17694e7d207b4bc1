// TLS access-model changes of i386 code: in an executable, general-dynamic, descriptor
// and initial-exec accesses become initial exec or local exec; a change is accepted only
// when the code around the relocation is one of the sequences the relocation pass knows
// how to rewrite.
#include <cstdlib>
#include <cstring>

#include "zel/elf/elf32_i386.h"
#include "zel/elf/elf_link.h"
#include "zel/libzel/libzel.h"

namespace {

// The section's contents for the check: cached in the section header once read.
const uint8_t* section_contents(zel* file, zel_section* sec) {
  if (sec->contents) return sec->contents;
  elf_section_data* esd = elf_section_data_of(sec);
  if (esd && esd->this_header.contents) return esd->this_header.contents;
  zel_size_type size = zel_section_disk_size(sec);
  if (!(sec->flags & SEC_IN_MEMORY) && !_zel_size_fits_file(file, size)) {
    zel_set_error(zel_error_file_truncated, file);
    return nullptr;
  }
  // Kept in the file's arena, so that the copy goes with the file.
  auto* buf = static_cast<uint8_t*>(zel_alloc(file, size ? size : 1));
  if (!buf || !zel_get_section_contents(file, sec, buf, 0, size)) return nullptr;
  if (esd) esd->this_header.contents = buf;
  return buf;
}

bool is_tls_get_addr_call(zel* file, elf_shdr* symtab, const elf_rela* next) {
  unsigned t = ELF32_R_TYPE(next->r_info);
  if (t != R_386_PC32 && t != R_386_PLT32) return false;
  unsigned idx = ELF32_R_SYM(next->r_info);
  if (idx < symtab->sh_info) return false;
  elf_link_file_data* ld = elf_link_data(file);
  unsigned k = idx - symtab->sh_info;
  if (!ld || k >= ld->sym_hash_count || !ld->sym_hashes[k]) return false;
  const char* name = ld->sym_hashes[k]->root.root.string;
  return name && std::strcmp(name, "___tls_get_addr") == 0;
}

// Whether the code at the relocation is a sequence of its type that can be rewritten.
bool check_tls_transition(zel* file, zel_section* sec, const uint8_t* contents,
                          elf_shdr* symtab, unsigned r_type, const elf_rela* rel,
                          const elf_rela* end) {
  zel_vma o = rel->r_offset;
  zel_vma size = zel_section_disk_size(sec);
  const uint8_t* c = contents;
  // Whether n bytes from o lie inside the section (without overflow).
  auto fits = [&](zel_vma n) { return o <= size && size - o >= n; };
  switch (r_type) {
    case R_386_TLS_IE:
      if (o < 1 || !fits(4)) return false;
      if (c[o - 1] == 0xa1) return true;
      return o >= 2 && (c[o - 2] == 0x8b || c[o - 2] == 0x03) && (c[o - 1] & 0xc7) == 0x05;
    case R_386_TLS_GOTIE:
    case R_386_TLS_IE_32:
      if (o < 2 || !fits(4)) return false;
      if ((c[o - 1] & 0xc0) != 0x80 || (c[o - 1] & 7) == 4) return false;
      return c[o - 2] == 0x8b || c[o - 2] == 0x2b || c[o - 2] == 0x03;
    case R_386_TLS_GD:
    case R_386_TLS_LDM: {
      if (o < 2 || rel + 1 >= end) return false;
      if (r_type == R_386_TLS_GD) {
        if (!fits(10)) return false;
        if (c[o - 2] == 0x04) {
          if (o < 3 || c[o - 3] != 0x8d || (c[o - 1] & 0xc7) != 0x05) return false;
        } else if (c[o - 2] == 0x8d) {
          if ((c[o - 1] & 0xf8) != 0x80 || (c[o - 1] & 7) == 4 || c[o + 9] != 0x90) return false;
        } else {
          return false;
        }
      } else {
        if (!fits(9) || c[o - 2] != 0x8d) return false;
        if ((c[o - 1] & 0xf8) != 0x80 || (c[o - 1] & 7) == 4) return false;
      }
      if (c[o + 4] != 0xe8) return false;
      return is_tls_get_addr_call(file, symtab, rel + 1);
    }
    case R_386_TLS_GOTDESC:
      if (o < 2 || !fits(4)) return false;
      return c[o - 2] == 0x8d && (c[o - 1] & 0xc7) == 0x83;
    case R_386_TLS_DESC_CALL:
      return fits(2) && c[o] == 0xff && c[o + 1] == 0x10;
    default: zel_abort();
  }
}

}  // namespace

bool elf_i386_tls_transition(zel_link_info* info, zel* file, zel_section* sec,
                             const uint8_t* contents, elf_shdr* symtab, const elf_rela* rel,
                             const elf_rela* end, elf_link_hash_entry* h, unsigned* r_type,
                             unsigned kind) {
  unsigned from = *r_type;
  unsigned to = from;
  if (!elf_i386_tls_changeable(from)) return true;
  if (info->executable) {
    switch (from) {
      case R_386_TLS_GD:
      case R_386_TLS_GOTDESC:
      case R_386_TLS_DESC_CALL:
      case R_386_TLS_IE_32: to = h ? R_386_TLS_IE_32 : R_386_TLS_LE_32; break;
      case R_386_TLS_IE:
      case R_386_TLS_GOTIE: to = h ? from : R_386_TLS_LE_32; break;
      case R_386_TLS_LDM: to = R_386_TLS_LE_32; break;
      default: break;
    }
  }
  if (contents) {
    // The symbol's final kind may choose a cheaper model still.
    if (info->executable && h && elf_i386_binds_here(info, h) && (kind & tls_got_ie)) {
      to = R_386_TLS_LE_32;
    } else if (to == R_386_TLS_GD || to == R_386_TLS_GOTDESC || to == R_386_TLS_DESC_CALL) {
      if (kind == tls_got_ie_pos) to = R_386_TLS_GOTIE;
      else if (kind & tls_got_ie) to = R_386_TLS_IE_32;
    }
  }
  if (to == from) return true;
  // The relocation pass checks the code again rather than trust the scan: a damaged
  // input's section can reach it unscanned, and a rewrite of unchecked bytes would reach
  // outside the section.
  const uint8_t* c = contents ? contents : section_contents(file, sec);
  if (!c) return false;
  if (!check_tls_transition(file, sec, c, symtab, from, rel, end)) {
    const zel_reloc_howto* fh = elf_i386_rtype_to_howto(file, from);
    const zel_reloc_howto* th = elf_i386_rtype_to_howto(file, to);
    _zel_error_handler(
        "%B: TLS transition from %s to %s against `%s' at 0x%lx in section `%A' failed", file,
        sec, fh->name, th->name, h ? h->root.root.string : "a local symbol",
        static_cast<unsigned long>(rel->r_offset));
    zel_set_error(zel_error_bad_value);
    return false;
  }
  *r_type = to;
  return true;
}
