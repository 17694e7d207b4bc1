// The dynamic symbols of a final link, written once the output's sections are numbered:
// each ".dynsym" entry (a symbol of a shared input is undefined here), its version in
// ".rez.version", its place in the ".hash" chains, and the back end's finishing of the
// symbol (PLT entry, GOT word, copy relocation).
#include <cstring>
#include <string>

#include "zel/elf/elf_link.h"
#include "zel/elf/elf_strtab.h"

namespace {

struct dynsym_pass {
  zel* output;
  zel_link_info* info;
  zel_section* dynsym;
  zel_section* versym;
  zel_section* hash;
  uint32_t buckets;
  bool failed;
};

unsigned binding(const elf_link_hash_entry* h) {
  if (h->made_local) return STB_LOCAL;
  // A definition of a shared input takes the binding of the program's references.
  if (h->def_in_shared && !h->def_in_object && h->ref_from_object)
    return h->ref_from_object_nonweak ? STB_GLOBAL : STB_WEAK;
  switch (h->root.type) {
    case zel_link_entry_weak_defined:
    case zel_link_entry_weak_undefined: return STB_WEAK;
    default: return STB_GLOBAL;
  }
}

unsigned output_index_of(const zel_section* os) {
  const elf_section_data* esd = elf_section_data_of(os);
  return esd ? esd->this_index : SHN_ABS;
}

bool output_dynsym(zel_link_hash_entry* root, void* data) {
  auto* p = static_cast<dynsym_pass*>(data);
  if (root->type == zel_link_entry_warning) root = root->u.i.link;
  if (!root) return true;
  elf_link_hash_entry* h = elf_entry(root);
  if (h->dynamic_index <= 0) return true;
  zel* output = p->output;
  elf_link_hash_table* htab = elf_hash_table(p->info);
  elf_sym sym{};
  sym.st_name = static_cast<uint32_t>(
      _zel_elf_strtab_offset(htab->dynamic_strings, h->dynamic_name_index));
  unsigned type = h->type == STT_COMMON ? STT_OBJECT : h->type;
  // An indirect function of a shared input is an ordinary function to the program.
  bool from_shared = h->def_in_shared && !h->def_in_object;
  if (type == STT_REZ_IFUNC && (from_shared || !(root->type == zel_link_entry_defined ||
                                                 root->type == zel_link_entry_weak_defined)))
    type = STT_FUNC;
  sym.st_info = static_cast<uint8_t>(ELF_ST_INFO(binding(h), type));
  sym.st_other = static_cast<uint8_t>(elf_visibility(h));
  sym.st_size = h->size;
  sym.st_shndx = SHN_UNDEF;
  zel_section* sec = nullptr;
  zel_vma value = 0;
  switch (root->type) {
    case zel_link_entry_defined:
    case zel_link_entry_weak_defined:
      sec = root->u.def.section;
      value = root->u.def.value;
      break;
    case zel_link_entry_common:
      sec = root->u.c.common_info ? root->u.c.common_info->section : nullptr;
      break;
    default: break;
  }
  if (sec && zel_is_abs_section(sec)) {
    sym.st_shndx = SHN_ABS;
    sym.st_value = value;
  } else if (sec && sec->owner && !(sec->owner->flags & DYNAMIC) && sec->output_section &&
             sec->output_section != &zel_abs_section) {
    sym.st_shndx = output_index_of(sec->output_section);
    sym.st_value = value + elf_section_address(sec);
    if (type == STT_TLS && htab->tls_section) sym.st_value -= htab->tls_section->vma;
  }
  const elf_backend_data* bed = get_elf_backend_data(output);
  if (bed->finish_dynamic_symbol && !bed->finish_dynamic_symbol(output, p->info, h, &sym)) {
    p->failed = true;
    return false;
  }
  uint32_t index = static_cast<uint32_t>(h->dynamic_index);
  if ((index + 1) * 16 > p->dynsym->size) {
    zel_assert(__FILE__, __LINE__);
    return true;
  }
  // ".dynsym" has no extended-index table: its 16-bit st_shndx must hold the number.
  if (sym.st_shndx > 0xffff) {
    _zel_error_handler("%B: Too many sections: %d (>= %d)", output, static_cast<int>(output->section_count),
                       static_cast<int>(SHN_LORESERVE));
    zel_set_error(zel_error_nonrepresentable_section);
    p->failed = true;
    return false;
  }
  zel_elf32_swap_symbol_out(output, &sym, p->dynsym->contents + 16 * index, nullptr);
  if (p->versym) H_PUT_16(output, elf_output_version_index(p->info, h), p->versym->contents + 2 * index);
  if (p->hash && p->buckets) {
    const char* name = h->root.root.string;
    const char* at = std::strchr(name, '@');
    std::string plain = at ? std::string(name, static_cast<size_t>(at - name)) : std::string(name);
    uint32_t b = static_cast<uint32_t>(zel_elf_hash(plain.c_str())) % p->buckets;
    uint8_t* bucket = p->hash->contents + 8 + 4 * b;
    uint8_t* chain = p->hash->contents + 8 + 4 * p->buckets + 4 * index;
    H_PUT_32(output, H_GET_32(output, bucket), chain);
    H_PUT_32(output, index, bucket);
  }
  return true;
}

zel_section* live(zel* dynobj, const char* name) {
  zel_section* s = zel_get_section_by_name(dynobj, name);
  return s && !(s->flags & SEC_EXCLUDE) && s->contents ? s : nullptr;
}

}  // namespace

bool elf_output_dynamic_symbols(zel* output, zel_link_info* info) {
  elf_link_hash_table* htab = elf_hash_table(info);
  if (!htab->dynamic_sections_made) return true;
  zel* dynobj = htab->dynamic_file;
  dynsym_pass p{};
  p.output = output;
  p.info = info;
  p.dynsym = live(dynobj, ".dynsym");
  if (!p.dynsym) return true;
  p.versym = live(dynobj, ".rez.version");
  p.hash = live(dynobj, ".hash");
  p.buckets = static_cast<uint32_t>(htab->bucket_count);
  elf_link_traverse_dynamic(info, output_dynsym, &p);
  if (!p.failed) {
    // The dynamic symbol table's first global, after the locals.
    uint32_t first_global = 1;
    for (uint32_t i = 1; 16 * (i + 1) <= p.dynsym->size; ++i) {
      uint8_t info_byte = p.dynsym->contents[16 * i + 12];
      if (ELF_ST_BIND(info_byte) == STB_LOCAL) first_global = i + 1;
    }
    if (p.dynsym->output_section)
      elf_section_data_of(p.dynsym->output_section)->this_header.sh_info = first_global;
  }
  return !p.failed;
}
