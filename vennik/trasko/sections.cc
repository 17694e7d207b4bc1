// Which input sections are copied and how each output section is set up: removal by
// request and by strip level, renaming and prefixes, flags, addresses, and the copy of
// the contents with byte reversal and interleaving.
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "vennik/common/common.h"
#include "vennik/trasko/copier.h"
#include "vennik/trasko/object_copy.h"
#include "vennik/trasko/reloc_convert.h"
#include "zel/elf/elf_constants.h"
#include "zel/elf/elf.h"
#include "zel/elf/elf_data.h"

namespace {

bool is_elf(const zel* file) { return file->target->flavour == zel_target_elf_flavour; }

void setup_error(zel* input, zel_section* isection, const char* step) {
  warn_message("%s: section `%s': error in %s: %s", zel_get_archive_filename(input), isection->name,
               step, zel_errmsg(zel_get_error()));
  copier_status = 1;
}

}  // namespace

zel_symbol* group_id_symbol(zel* input, zel_section* section) {
  if (!is_elf(input) || section->backend_section_data == nullptr) return nullptr;
  const elf_shdr& header = elf_section_data_of(section)->this_header;
  elf_object_data* data = elf_tdata(input);
  if (header.sh_link == 0 || header.sh_link >= data->section_header_count) return nullptr;
  const elf_shdr* table = data->section_headers[header.sh_link];
  if (table->sh_type != SHT_SYMTAB || table->sh_entsize == 0) return nullptr;
  if (header.sh_info == 0 || header.sh_info >= table->sh_size / table->sh_entsize) return nullptr;
  const object_copy& copy = current_copy();
  if (static_cast<long>(header.sh_info - 1) >= copy.input_symbols.count) return nullptr;
  return copy.input_symbols.symbols[header.sh_info - 1];
}

bool section_is_removed(zel* input, zel_section* section) {
  if (settings.sections_removed || settings.sections_copied) {
    section_request* request = find_section_request(section->name, false);
    if (request != nullptr && request->remove) return true;
    if (settings.sections_copied && (request == nullptr || !request->copy)) return true;
  }
  if (section->flags & SEC_DEBUGGING) {
    if (settings.strip == STRIP_DEBUG || settings.strip == STRIP_UNNEEDED ||
        settings.strip == STRIP_ALL || settings.discard_locals == LOCALS_ALL ||
        settings.convert_debugging)
      return true;
    return false;
  }
  if (!(section->flags & SEC_GROUP)) return false;
  if (settings.strip == STRIP_NONDEBUG) return true;
  zel_symbol* id = group_id_symbol(input, section);
  const char* name = id != nullptr ? id->name : section->name;
  if (settings.strip == STRIP_ALL) return !name_in_symbol_list(name, settings.keep_specific);
  if (name_in_symbol_list(name, settings.strip_specific)) return true;
  return group_members_all_removed(input, section);
}

// A group whose every member is left out (the debugging type units of an object under
// --strip-debug) goes with them: an empty group would name sections that are not there.
bool group_members_all_removed(zel* input, zel_section* group) {
  if (!is_elf(input) || group->backend_section_data == nullptr) return false;
  zel_section* first = elf_section_data_of(group)->next_in_group;
  if (first == nullptr) return false;
  for (zel_section* member = first;;) {
    if (!section_is_removed(input, member)) return false;
    member = elf_section_data_of(member)->next_in_group;
    if (member == nullptr || member == first) return true;
  }
}

namespace {

// Whether a section whose contents name symbols by index can follow the symbol table's
// new numbering; one that cannot is left out with a warning, as stale indices would name
// other symbols.
bool symbol_indices_follow(zel* input, zel_section* isection, zel* output) {
  elf_symbol_index_use use = zel_elf_symbol_index_use(input, isection);
  if (use == elf_no_symbol_indices) return true;
  std::vector<uint32_t> indices;
  if (use == elf_symbol_index_list && is_elf(output) && zel_elf_read_symbol_index_list(input, isection, &indices)) {
    const symbol_table& table = current_copy().input_symbols;
    object_copy::symbol_list list{isection, {}};
    bool valid = true;
    for (uint32_t index : indices) {
      valid = index != 0 && index <= static_cast<uint64_t>(table.count);
      if (!valid) break;
      list.symbols.push_back(table.symbols[index - 1]);
    }
    if (valid) {
      current_copy().symbol_lists.push_back(std::move(list));
      return true;
    }
  }
  warn_message("%s: warning: removing section `%s': it names symbols by index in a form that cannot be renumbered",
               zel_get_archive_filename(input), isection->name);
  return false;
}

}  // namespace

bool set_symbol_lists(zel* output, const symbol_table& kept) {
  if (current_copy().symbol_lists.empty()) return true;
  std::unordered_set<const zel_symbol*> in_output(kept.symbols, kept.symbols + kept.count);
  for (const object_copy::symbol_list& list : current_copy().symbol_lists) {
    if (list.section->output_section == nullptr) continue;
    std::vector<zel_symbol*> listed;
    for (zel_symbol* sym : list.symbols)
      if (in_output.count(sym) != 0) listed.push_back(sym);
    if (!zel_elf_set_symbol_index_list(output, list.section->output_section, listed.data(),
                                       static_cast<unsigned>(listed.size()))) {
      report_library_error(zel_get_archive_filename(output));
      return false;
    }
  }
  return true;
}

void setup_section(zel* input, zel_section* isection, void* data) {
  auto* output = static_cast<zel*>(data);
  if (section_is_removed(input, isection)) return;
  if (!symbol_indices_follow(input, isection, output)) return;
  section_request* request = find_section_request(isection->name, false);
  if (request != nullptr) request->used = true;

  std::string name = isection->name;
  uint32_t flags = isection->flags;
  for (const section_rename& r : section_renames) {
    if (r.old_name != name) continue;
    name = r.new_name;
    if (r.flags != -1) flags = static_cast<uint32_t>(r.flags);
    break;
  }
  if (settings.has_prefix_alloc_sections && (isection->flags & SEC_ALLOC))
    name = settings.prefix_alloc_sections + name;
  else if (settings.has_prefix_sections)
    name = settings.prefix_sections + name;

  bool make_nobits = false;
  if (request != nullptr && request->set_flags) {
    flags = request->flags | (isection->flags & (SEC_HAS_CONTENTS | SEC_RELOC));
  } else if (settings.strip == STRIP_NONDEBUG && (flags & SEC_ALLOC) &&
             !(is_elf(input) && elf_section_data_of(isection)->this_header.sh_type == SHT_NOTE)) {
    flags &= ~(SEC_HAS_CONTENTS | SEC_LOAD);
    if (is_elf(output)) {
      isection->flags &= ~(SEC_HAS_CONTENTS | SEC_LOAD);
      make_nobits = true;
    }
  }

  // The library keeps the name it is given for as long as the output lives.
  char* kept_name = static_cast<char*>(zel_alloc(output, name.size() + 1));
  if (kept_name == nullptr) return setup_error(input, isection, "making");
  memcpy(kept_name, name.c_str(), name.size() + 1);
  zel_section* osection = zel_make_section_anyway_with_flags(output, kept_name, flags);
  if (osection == nullptr) return setup_error(input, isection, "making");
  if (make_nobits && osection->backend_section_data != nullptr)
    elf_section_data_of(osection)->this_header.sh_type = SHT_NOBITS;

  zel_size_type size = zel_section_disk_size(isection);
  if (settings.copy_byte >= 0)
    size = (size + settings.interleave - 1) / settings.interleave;
  if (settings.extract_symbol) size = 0;
  if (!zel_set_section_size(output, osection, size)) return setup_error(input, isection, "size");

  zel_vma vma = isection->vma;
  if (request != nullptr && request->change_vma == CHANGE_MODIFY)
    vma += request->vma_val;
  else if (request != nullptr && request->change_vma == CHANGE_SET)
    vma = request->vma_val;
  else
    vma += settings.change_section_address;
  zel_vma lma = isection->lma;
  if (request != nullptr && request->change_lma != CHANGE_IGNORE) {
    lma = request->change_lma == CHANGE_MODIFY ? lma + request->lma_val : request->lma_val;
  } else {
    lma += settings.change_section_address;
  }
  // Extracted symbols keep their values: the emptied section moves to 0, and its
  // symbols are placed at the address it had.
  osection->vma = settings.extract_symbol ? 0 : vma;
  osection->address_set_by_user = 1;
  osection->lma = settings.extract_symbol ? 0 : lma;
  // A section whose bytes are thinned to one of every interleave group loads at its
  // address divided by the interleave. That is settled here, before any contents are
  // written: an output that places its sections by load address (a raw image) fixes
  // every file position at the first write.
  if (settings.copy_byte >= 0 && !settings.extract_symbol && (isection->flags & SEC_HAS_CONTENTS) &&
      (osection->flags & SEC_HAS_CONTENTS))
    osection->lma /= static_cast<unsigned>(settings.interleave);

  osection->alignment_power = isection->alignment_power;
  osection->entry_size = isection->entry_size;
  isection->output_section = osection;
  isection->output_offset = settings.extract_symbol ? vma : 0;
  if (settings.extract_symbol) return;

  if (!zel_copy_private_section_data(input, isection, output, osection))
    return setup_error(input, isection, "private data");
  if (isection->flags & SEC_GROUP) {
    zel_symbol* id = group_id_symbol(input, isection);
    if (id != nullptr) id->flags |= SYM_KEEP;
    // The ELF writer fills a group from its ring of members (the input's, mapped through
    // their output sections) and names it by its identifying symbol.
    if (is_elf(input) && is_elf(output) && osection->backend_section_data != nullptr) {
      elf_section_data* od = elf_section_data_of(osection);
      od->next_in_group = elf_section_data_of(isection)->next_in_group;
      od->group.id = id;
    }
  }
}

bool section_sizes_fit(zel* input) {
  // A damaged header may claim more than the file holds. Refused before the output is laid
  // out, so that the input is named rather than an output too large to write.
  file_ptr file_size = zel_get_size(input);
  if (file_size <= 0) return true;
  for (zel_section* s = input->sections; s != nullptr; s = s->next) {
    zel_section* os = s->output_section;
    if (section_is_removed(input, s) || (s->flags & SEC_GROUP) || !(s->flags & SEC_HAS_CONTENTS) ||
        os == nullptr || !(os->flags & SEC_HAS_CONTENTS))
      continue;
    if (zel_section_disk_size(s) > static_cast<uint64_t>(file_size)) {
      zel_set_error(zel_error_file_truncated);
      report_library_error(zel_get_archive_filename(input));
      copier_status = 1;
      return false;
    }
  }
  return true;
}

void copy_section_data(zel* input, zel_section* isection, void* data) {
  auto* output = static_cast<zel*>(data);
  object_copy& copy = current_copy();
  if (copier_status != 0 || section_is_removed(input, isection) || (isection->flags & SEC_GROUP))
    return;
  zel_size_type size = zel_section_disk_size(isection);
  zel_section* osection = isection->output_section;
  if (size == 0 || osection == nullptr) return;
  // The writer makes the contents of a list of symbol indices.
  const bool listing = is_elf(output) && elf_section_data_of(osection)->lists_symbols;
  // The fields that relocations converted into the output's flavour change.
  std::vector<field_change> changes;

  if (input->format != zel_core) {
    long bound = zel_get_reloc_upper_bound(input, isection);
    if (bound < 0 && zel_get_error() != zel_error_invalid_operation) {
      report_library_error(zel_get_archive_filename(input));
      copier_status = 1;
      return;
    }
    if (bound <= 0) {
      zel_set_reloc(output, osection, nullptr, 0);
    } else {
      // The output keeps the array: it lives in the output's arena.
      auto** relocs = static_cast<zel_reloc_entry**>(zel_alloc(output, bound));
      if (relocs == nullptr) {
        report_library_error(zel_get_archive_filename(output));
        copier_status = 1;
        return;
      }
      long count = zel_canonicalize_reloc(input, isection, relocs, copy.input_symbols.symbols);
      if (count < 0) {
        report_library_error(zel_get_archive_filename(input));
        copier_status = 1;
        return;
      }
      if (settings.strip == STRIP_ALL) {
        long kept = 0;
        for (long i = 0; i < count; ++i) {
          zel_symbol** sym = relocs[i]->symbol_slot;
          if (sym != nullptr && *sym != nullptr && name_in_symbol_list((*sym)->name, settings.keep_specific))
            relocs[kept++] = relocs[i];
        }
        count = kept;
      }
      if (relocations_convert(input, output) &&
          !convert_relocations(input, isection, output, relocs, count, &changes)) {
        copier_status = 1;
        return;
      }
      zel_set_reloc(output, osection, count == 0 ? nullptr : relocs, static_cast<unsigned>(count));
    }
  }
  if (settings.extract_symbol) return;

  if (listing) return;

  if ((isection->flags & SEC_HAS_CONTENTS) && (osection->flags & SEC_HAS_CONTENTS)) {
    std::vector<uint8_t> bytes(size);
    if (!zel_get_section_contents(input, isection, bytes.data(), 0, size)) {
      report_library_error(zel_get_archive_filename(input));
      copier_status = 1;
      return;
    }
    apply_field_changes(output, changes, bytes.data(), size);
    if (settings.reverse_bytes != 0) {
      if (size % settings.reverse_bytes != 0)
        fatal_message("cannot reverse bytes: length of section %s must be evenly divisible by %d",
                      isection->name, settings.reverse_bytes);
      for (zel_size_type at = 0; at < size; at += settings.reverse_bytes)
        std::reverse(bytes.begin() + at, bytes.begin() + at + settings.reverse_bytes);
    }
    if (settings.copy_byte >= 0) {
      zel_size_type kept = 0;
      for (zel_size_type at = settings.copy_byte; at < size; at += settings.interleave)
        bytes[kept++] = bytes[at];
      size = (size + settings.interleave - 1 - settings.copy_byte) / settings.interleave;
    }
    if (!zel_set_section_contents(output, osection, bytes.data(), 0, size)) {
      report_library_error(zel_get_archive_filename(output));
      copier_status = 1;
    }
    return;
  }
  section_request* request = find_section_request(isection->name, false);
  if (request != nullptr && request->set_flags && (request->flags & SEC_HAS_CONTENTS)) {
    constexpr zel_size_type kZeroChunk = 8192;
    const std::vector<uint8_t> zeros(kZeroChunk, 0);
    for (zel_size_type done = 0; done < size;) {
      zel_size_type amount = std::min(size - done, kZeroChunk);
      if (!zel_set_section_contents(output, osection, zeros.data(), done, amount)) {
        report_library_error(zel_get_archive_filename(output));
        copier_status = 1;
        return;
      }
      done += amount;
    }
  }
}

bool section_load_order(const zel_section* a, const zel_section* b) {
  const uint32_t loaded = SEC_LOAD | SEC_HAS_CONTENTS;
  bool a_loaded = (a->flags & loaded) == loaded, b_loaded = (b->flags & loaded) == loaded;
  if (a_loaded != b_loaded) return !a_loaded;
  if (a->lma != b->lma) return a->lma < b->lma;
  return a->size < b->size;
}
