// String tables of an ELF file: each table is read once, NUL-terminated, into the file's
// arena and served from its header afterwards.
#include <cstring>

#include "zel/elf/elf_internal.h"

char* zel_elf_get_str_section(zel* file, unsigned shindex) {
  elf_object_data* t = elf_tdata(file);
  if (shindex >= t->section_header_count) return nullptr;
  elf_shdr* hdr = t->section_headers[shindex];
  if (!hdr) return nullptr;
  if (hdr->contents) return reinterpret_cast<char*>(hdr->contents);
  uint32_t size = hdr->sh_size;
  if (size + 1u == 0) return nullptr;
  // A table that cannot lie inside the file is refused before room is made for it.
  if (!elf_range_in_file(file, hdr->sh_offset, size)) {
    zel_set_error(zel_error_file_truncated);
    return nullptr;
  }
  auto* buf = static_cast<uint8_t*>(zel_alloc(file, size + 1u));
  if (!buf) return nullptr;
  if (zel_seek(file, hdr->sh_offset, SEEK_SET) != 0) return nullptr;
  if (zel_bread(buf, size, file) != size) {
    if (zel_get_error() != zel_error_system_call) zel_set_error(zel_error_file_truncated);
    return nullptr;
  }
  buf[size] = 0;
  hdr->contents = buf;
  return reinterpret_cast<char*>(buf);
}

const char* zel_elf_string_from_elf_section(zel* file, unsigned shindex, unsigned strindex) {
  if (strindex == 0) return "";
  elf_object_data* t = elf_tdata(file);
  if (shindex >= t->section_header_count || !t->section_headers[shindex]) return nullptr;
  elf_shdr* hdr = t->section_headers[shindex];
  const char* table = zel_elf_get_str_section(file, shindex);
  if (!table) return nullptr;
  if (strindex >= hdr->sh_size) {
    unsigned shstrndx = t->elf_header.e_shstrndx;
    const char* name;
    if (shindex == shstrndx && strindex == hdr->sh_name)
      name = ".shstrtab";
    else
      name = zel_elf_string_from_elf_section(file, shstrndx, hdr->sh_name);
    _zel_error_handler("%B: invalid string offset %u >= %lu for section `%s'", file, strindex,
                       static_cast<unsigned long>(hdr->sh_size), name ? name : "");
    return "";
  }
  return table + strindex;
}

elf_shdr* zel_elf_find_section(zel* file, const char* name) {
  elf_object_data* t = elf_tdata(file);
  for (unsigned i = 1; i < t->section_header_count; i = elf_next_section_index(i)) {
    elf_shdr* hdr = t->section_headers[i];
    if (!hdr) continue;
    const char* n = zel_elf_string_from_elf_section(file, t->elf_header.e_shstrndx, hdr->sh_name);
    if (n && std::strcmp(n, name) == 0) return hdr;
  }
  return nullptr;
}

zel_strtab_hash* _zel_elf_stringtab_init() {
  zel_strtab_hash* ret = _zel_stringtab_init();
  if (!ret) return nullptr;
  // The empty string sits at offset 0.
  if (_zel_stringtab_add(ret, "", true, false) == static_cast<uint32_t>(-1)) {
    _zel_stringtab_free(ret);
    return nullptr;
  }
  return ret;
}
