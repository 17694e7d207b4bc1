// Archive members in an ELF link: passes over the archive's symbol index that include
// every member defining a symbol still undefined, until a pass includes none that adds
// new undefined symbols; commons pull a member only when it really defines the symbol.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zel/archive/archive.h"
#include "zel/elf/elf_link.h"

namespace {

// Whether `isym` defines data globally: global binding (or a system-specific one; a
// weak definition does not count), not a function, defined in a real section, not common.
bool is_global_data_symbol_definition(const elf_sym& isym) {
  unsigned bind = ELF_ST_BIND(isym.st_info);
  if (bind != STB_GLOBAL && bind < 10) return false;
  if (ELF_ST_TYPE(isym.st_info) == STT_FUNC) return false;
  if (isym.st_shndx == SHN_UNDEF || isym.st_shndx == SHN_COMMON) return false;
  if (isym.st_shndx >= SHN_LORESERVE && isym.st_shndx < SHN_ABS) return false;
  return true;
}

// Whether the member really defines `name` (archive indexes also list commons).
bool is_defined_archive_symbol(zel* member, const char* name) {
  if (!zel_check_format(member, zel_object)) return false;
  if (member->archive_pass == -1) return false;
  elf_object_data* t = elf_tdata(member);
  elf_shdr* hdr = (member->flags & DYNAMIC) && t->dynsym_index ? &t->dynsym_header : &t->symtab_header;
  if (hdr->sh_entsize == 0) return false;
  size_t count = hdr->sh_size / hdr->sh_entsize;
  size_t first = hdr->sh_info;
  if (count <= first) return false;
  elf_sym* syms = zel_elf_get_elf_syms(member, hdr, count - first, first, nullptr, nullptr, nullptr);
  if (!syms) return false;
  std::unique_ptr<elf_sym, decltype(&std::free)> hold(syms, &std::free);
  for (size_t i = 0; i < count - first; ++i) {
    const char* n = zel_elf_string_from_elf_section(member, hdr->sh_link, syms[i].st_name);
    if (!n) return false;
    if (std::strcmp(n, name) == 0) return is_global_data_symbol_definition(syms[i]);
  }
  return false;
}

}  // namespace

elf_link_hash_entry* _zel_elf_archive_symbol_lookup(zel*, zel_link_info* info, const char* name) {
  zel_link_hash_entry* h = zel_link_hash_lookup(info->hash, name, false, false, true);
  if (h) return elf_entry(h);
  const char* at = std::strchr(name, '@');
  if (!at || at[1] != '@') return nullptr;
  // An index entry for a default version satisfies references with and without it.
  std::string plain(name, at);
  std::string one = plain + (at + 1);
  h = zel_link_hash_lookup(info->hash, one.c_str(), false, false, true);
  if (!h) h = zel_link_hash_lookup(info->hash, plain.c_str(), false, false, true);
  return h ? elf_entry(h) : nullptr;
}

bool elf_link_add_archive_symbols(zel* file, zel_link_info* info) {
  if (!file->has_armap) {
    if (zel_openr_next_archived_file(file, nullptr) == nullptr) return true;
    zel_set_error(zel_error_no_archive_index);
    return false;
  }
  archive_data* ar = zel_ardata(file);
  uint32_t n = ar ? ar->map_count : 0;
  if (n == 0) return true;
  std::vector<uint8_t> defined(n), included(n);
  const elf_backend_data* bed = get_elf_backend_data(info->output_file);
  zel_link_hash_table* table = info->hash;
  bool loop;
  do {
    loop = false;
    file_ptr last = -1;
    for (uint32_t i = 0; i < n; ++i) {
      const armap_entry& e = ar->map_entries[i];
      if (defined[i] || included[i]) continue;
      if (e.file_offset == last) {
        included[i] = 1;
        continue;
      }
      elf_link_hash_entry* h = bed->archive_symbol_lookup
                                   ? bed->archive_symbol_lookup(file, info, e.name)
                                   : _zel_elf_archive_symbol_lookup(file, info, e.name);
      if (!h) continue;
      zel_link_entry_type kind = h->root.type;
      if (kind == zel_link_entry_common) {
        zel* member = _zel_get_elt_at_index(file, i);
        if (!member) return false;
        if (!is_defined_archive_symbol(member, e.name)) continue;
      } else if (kind != zel_link_entry_undefined) {
        if (kind != zel_link_entry_weak_undefined) defined[i] = 1;
        continue;
      }
      zel* member = _zel_get_elt_at_index(file, i);
      if (!member) return false;
      if (!zel_check_format(member, zel_object)) return false;
      if (member->archive_pass == -1) {
        zel_set_error(zel_error_bad_value);
        return false;
      }
      member->archive_pass = -1;
      zel_link_hash_entry* tail = table->undefined_tail;
      if (!info->callbacks->add_archive_element(info, member, e.name)) return false;
      if (!zel_link_add_symbols(member, info)) return false;
      if (table->undefined_tail != tail) loop = true;
      for (uint32_t k = i + 1; k-- > 0 && ar->map_entries[k].file_offset == e.file_offset;)
        included[k] = 1;
      last = e.file_offset;
    }
  } while (loop);
  return true;
}
