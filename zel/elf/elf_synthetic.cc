// Synthetic "@plt" symbols that name each PLT entry of an executable or shared object,
// and the two symbol-name hash functions of the dynamic hash sections.
#include <cstdlib>
#include <cstring>

#include "zel/elf/elf_internal.h"

unsigned long zel_elf_hash(const char* namearg) {
  const auto* name = reinterpret_cast<const unsigned char*>(namearg);
  unsigned long h = 0;
  unsigned char ch;
  while ((ch = *name++) != 0) {
    h = (h << 4) + ch;
    unsigned long g = h & 0xf0000000ul;
    if (g != 0) {
      h ^= g >> 24;
      h &= ~g;
    }
  }
  return h & 0xffffffffu;
}

unsigned long zel_elf_rez_hash(const char* namearg) {
  const auto* name = reinterpret_cast<const unsigned char*>(namearg);
  uint32_t h = 5381;
  unsigned char ch;
  while ((ch = *name++) != 0) h = h * 33 + ch;
  return h;
}

long _zel_elf_get_synthetic_symtab(zel* file, long symcount, zel_symbol** syms, long dynsymcount,
                                   zel_symbol** dynsyms, zel_symbol** ret) {
  (void)symcount;
  (void)syms;
  *ret = nullptr;
  const elf_backend_data* bed = get_elf_backend_data(file);
  elf_object_data* t = elf_tdata(file);
  if ((file->flags & (DYNAMIC | EXEC_P)) == 0 || dynsymcount <= 0 || !bed->plt_sym_val) return 0;
  zel_section* relplt = zel_get_section_by_name(file, bed->plt_reloc_name());
  if (!relplt) return 0;
  const elf_shdr* hdr = &elf_section_data_of(relplt)->this_header;
  if (hdr->sh_link != t->dynsym_index || (hdr->sh_type != SHT_REL && hdr->sh_type != SHT_RELA))
    return 0;
  zel_section* plt = zel_get_section_by_name(file, ".plt");
  if (!plt) return 0;
  if (!bed->size_info->slurp_reloc_table(file, relplt, dynsyms, true)) return -1;
  if (hdr->sh_entsize == 0) return 0;
  uint32_t count = relplt->size / hdr->sh_entsize;
  if (count == 0 || !relplt->relocations) return 0;

  uint64_t size = uint64_t{count} * sizeof(zel_symbol);
  zel_reloc_entry* p = relplt->relocations;
  for (uint32_t i = 0; i < count; ++i, ++p) size += std::strlen((*p->symbol_slot)->name) + 5;
  if (size > 0x7fffffff) {
    zel_set_error(zel_error_memory_exhausted);
    return -1;
  }
  auto* block = static_cast<zel_symbol*>(zel_malloc(static_cast<zel_size_type>(size)));
  if (!block) return -1;
  char* names = reinterpret_cast<char*>(block + count);
  zel_symbol* s = block;
  long n = 0;
  p = relplt->relocations;
  for (uint32_t i = 0; i < count; ++i, ++p) {
    zel_vma addr = bed->plt_sym_val(i, plt, p);
    if (addr == static_cast<zel_vma>(-1)) continue;
    const zel_symbol* base = *p->symbol_slot;
    *s = *base;
    if (!(s->flags & SYM_LOCAL)) s->flags |= SYM_GLOBAL;
    s->section = plt;
    s->value = addr - plt->vma;
    s->user_data = nullptr;
    s->name = names;
    size_t len = std::strlen(base->name);
    std::memcpy(names, base->name, len);
    std::memcpy(names + len, "@plt", 5);
    names += len + 5;
    ++s;
    ++n;
  }
  *ret = block;
  return n;
}
