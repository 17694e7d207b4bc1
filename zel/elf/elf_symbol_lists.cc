// Sections whose contents name symbols by their index in the file's symbol table: which
// they are, and the lists of ULEB128 indices (the address-significant symbols of clang's
// objects) read from an input and numbered again in an output.
#include <cstring>
#include <vector>

#include "zel/elf/elf_internal.h"

namespace {

const elf_shdr* linked_header(zel* file, const elf_shdr& header) {
  const elf_object_data* t = elf_tdata(file);
  if (header.sh_link == 0 || header.sh_link >= t->section_header_count) return nullptr;
  return t->section_headers[header.sh_link];
}

constexpr unsigned kUlebBytes = 5;  // enough for any 32-bit index

}  // namespace

elf_symbol_index_use zel_elf_symbol_index_use(zel* file, const zel_section* sec) {
  if (file->target->flavour != zel_target_elf_flavour || file->private_data == nullptr ||
      sec->backend_section_data == nullptr)
    return elf_no_symbol_indices;
  const elf_shdr& header = elf_section_data_of(sec)->this_header;
  if (header.sh_type == SHT_LLVM_ADDRSIG) return elf_symbol_index_list;
  // A call-graph profile names its symbols through relocations of its own, or else (an
  // older form) holds their indices.
  if (header.sh_type == SHT_LLVM_CALL_GRAPH_PROFILE)
    return (sec->flags & SEC_RELOC) && sec->relocation_count != 0 ? elf_no_symbol_indices
                                                                   : elf_unknown_symbol_indices;
  // Relocations and groups are numbered again by the writer itself.
  if (header.sh_type == SHT_REL || header.sh_type == SHT_RELA || header.sh_type == SHT_GROUP ||
      header.sh_type == SHT_SYMTAB_SHNDX)
    return elf_no_symbol_indices;
  const elf_shdr* linked = linked_header(file, header);
  if (linked != nullptr && linked->sh_type == SHT_SYMTAB) return elf_unknown_symbol_indices;
  return elf_no_symbol_indices;
}

bool zel_elf_read_symbol_index_list(zel* file, zel_section* sec, std::vector<uint32_t>* indices) {
  indices->clear();
  zel_size_type size = zel_section_disk_size(sec);
  file_ptr file_size = zel_get_size(file);
  if (file_size > 0 && size > static_cast<uint64_t>(file_size)) {
    zel_set_error(zel_error_file_truncated);
    return false;
  }
  std::vector<uint8_t> bytes(size);
  if (size != 0 && !zel_get_section_contents(file, sec, bytes.data(), 0, size)) return false;
  const uint8_t* at = bytes.data();
  const uint8_t* end = at + bytes.size();
  while (at < end) {
    unsigned read = 0;
    zel_vma index = read_unsigned_leb128_bounded(at, end, &read);
    // A run without its last byte, or one longer than any 32-bit index needs.
    if (read == 0 || (at[read - 1] & 0x80) != 0 || read > kUlebBytes || index > 0xffffffffu) {
      zel_set_error(zel_error_bad_value);
      return false;
    }
    indices->push_back(static_cast<uint32_t>(index));
    at += read;
  }
  return true;
}

bool zel_elf_set_symbol_index_list(zel* file, zel_section* sec, zel_symbol* const* symbols, unsigned count) {
  elf_section_data* d = elf_section_data_of(sec);
  auto** kept = static_cast<zel_symbol**>(zel_alloc2(file, count ? count : 1, sizeof(zel_symbol*)));
  if (kept == nullptr) return false;
  if (count != 0) std::memcpy(kept, symbols, count * sizeof(zel_symbol*));
  d->lists_symbols = true;
  d->listed_symbols = kept;
  d->listed_symbol_count = count;
  return true;
}

bool _zel_elf_number_symbol_index_lists(zel* file) {
  for (zel_section* s = file->sections; s != nullptr; s = s->next) {
    elf_section_data* d = elf_section_data_of(s);
    if (!d->lists_symbols) continue;
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < d->listed_symbol_count; ++i) {
      zel_symbol* sym = d->listed_symbols[i];
      auto index = reinterpret_cast<uintptr_t>(sym->user_data);
      // A section symbol the table left out stands for its section's own.
      if (index == 0 && (sym->flags & SYM_SECTION_SYM) && sym->section != nullptr) {
        zel_section* sec = sym->section->owner != file && sym->section->output_section
                               ? sym->section->output_section
                               : sym->section;
        const elf_object_data* t = elf_tdata(file);
        unsigned n = sec->owner == file ? elf_section_data_of(sec)->this_index : 0;
        if (t->section_symbols && n != 0 && n < static_cast<unsigned>(t->section_symbol_count) &&
            t->section_symbols[n])
          index = reinterpret_cast<uintptr_t>(t->section_symbols[n]->user_data);
      }
      if (index == 0 || file->symbol_count == 0) continue;
      do {
        uint8_t byte = index & 0x7f;
        index >>= 7;
        bytes.push_back(index != 0 ? byte | 0x80 : byte);
      } while (index != 0);
    }
    elf_shdr& header = d->this_header;
    header.contents = nullptr;
    if (!bytes.empty()) {
      header.contents = static_cast<uint8_t*>(zel_alloc(file, bytes.size()));
      if (header.contents == nullptr) return false;
      std::memcpy(header.contents, bytes.data(), bytes.size());
    }
    s->size = bytes.size();
    header.sh_size = static_cast<uint32_t>(bytes.size());
  }
  return true;
}
