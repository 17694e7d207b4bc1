// The dynamic sections of an ELF link: their creation in the dynamic file (".interp",
// the version sections, ".dynsym", ".dynstr", ".dynamic", the hash tables, and the i386
// PLT, its relocations and the copy-relocation space), the recording of dynamic symbols
// with their names in the dynamic string table, the entries of ".dynamic", and the
// numbering of the dynamic symbols once all are known.
#include <cstring>
#include <algorithm>
#include <initializer_list>
#include <string>
#include <vector>

#include "zel/elf/elf_link.h"
#include "zel/elf/elf_strtab.h"
#include "zel/libzel/libzel.h"

namespace {

constexpr uint32_t kReadonly = SEC_READONLY;

zel_section* make(zel* dynobj, const char* name, uint32_t flags, unsigned align) {
  zel_section* s = zel_make_section_with_flags(dynobj, name, flags);
  if (s) s->alignment_power = align;
  return s;
}

// The file the linker-made sections go in: the first regular ELF input, so that they are
// placed like any input section. Null while only shared inputs are in the link: a shared
// object's sections never reach the output.
zel* choose_dynamic_file(zel* file, zel_link_info* info) {
  elf_link_hash_table* htab = elf_hash_table(info);
  if (htab->dynamic_file) return htab->dynamic_file;
  for (zel* in = info->input_files; in; in = in->link_next)
    if (!(in->flags & DYNAMIC) && in->target->flavour == zel_target_elf_flavour &&
        in->format == zel_object) {
      htab->dynamic_file = in;
      return in;
    }
  if (file->flags & DYNAMIC) return nullptr;
  htab->dynamic_file = file;
  return file;
}

bool number_made_local(zel_link_hash_entry* root, void* data) {
  auto* count = static_cast<uint32_t*>(data);
  if (root->type == zel_link_entry_warning && root->u.i.link) root = root->u.i.link;
  elf_link_hash_entry* h = elf_entry(root);
  if (h->made_local && h->dynamic_index != -1) h->dynamic_index = static_cast<int32_t>(++*count);
  return true;
}

bool number_globals(zel_link_hash_entry* root, void* data) {
  auto* count = static_cast<uint32_t*>(data);
  if (root->type == zel_link_entry_warning && root->u.i.link) root = root->u.i.link;
  elf_link_hash_entry* h = elf_entry(root);
  if (!h->made_local && h->dynamic_index != -1) h->dynamic_index = static_cast<int32_t>(++*count);
  return true;
}

struct dynamic_walk {
  bool (*func)(zel_link_hash_entry*, void*);
  void* data;
  std::vector<zel_link_hash_entry*> found;
  bool stopped;
};

bool walk_and_note(zel_link_hash_entry* root, void* data) {
  auto* w = static_cast<dynamic_walk*>(data);
  if (!w->func(root, w->data)) {
    w->stopped = true;
    return false;
  }
  if (root->type == zel_link_entry_warning || elf_entry(root)->dynamic_index != -1)
    w->found.push_back(root);
  return true;
}

}  // namespace

void elf_link_traverse_dynamic(zel_link_info* info, bool (*func)(zel_link_hash_entry*, void*),
                               void* data) {
  elf_link_hash_table* htab = elf_hash_table(info);
  zel_hash_table* table = &info->hash->table;
  if (htab->dynamic_walk_valid && htab->dynamic_walk_changes == htab->dynamic_changes &&
      htab->dynamic_walk_entries == table->count) {
    // The table stays frozen as in a full walk: an entry added by a step must not grow it.
    table->frozen = 1;
    for (uint32_t i = 0; i < htab->dynamic_walk_count; ++i)
      if (!func(htab->dynamic_walk[i], data)) break;
    table->frozen = 0;
    return;
  }
  elf_link_traverse_noting_dynamic(info, func, data);
}

void elf_link_traverse_noting_dynamic(zel_link_info* info,
                                      bool (*func)(zel_link_hash_entry*, void*), void* data) {
  elf_link_hash_table* htab = elf_hash_table(info);
  zel_hash_table* table = &info->hash->table;
  htab->dynamic_walk_valid = false;
  uint32_t changes = htab->dynamic_changes, entries = table->count;
  dynamic_walk w{func, data, {}, false};
  zel_link_hash_traverse(info->hash, walk_and_note, &w);
  if (w.stopped || htab->dynamic_changes != changes || table->count != entries) return;
  auto** kept = static_cast<zel_link_hash_entry**>(
      zel_hash_allocate(table, static_cast<unsigned>((w.found.size() + 1) * sizeof(zel_link_hash_entry*))));
  if (!kept) return;
  std::copy(w.found.begin(), w.found.end(), kept);
  htab->dynamic_walk = kept;
  htab->dynamic_walk_count = static_cast<uint32_t>(w.found.size());
  htab->dynamic_walk_changes = changes;
  htab->dynamic_walk_entries = entries;
  htab->dynamic_walk_valid = true;
}


bool _zel_elf_link_create_dynamic_sections(zel* file, zel_link_info* info) {
  if (!is_elf_hash_table(info->hash)) return false;
  elf_link_hash_table* htab = elf_hash_table(info);
  if (htab->dynamic_sections_made) return true;
  if (!htab->dynamic_strings) {
    htab->dynamic_strings = _zel_elf_strtab_init();
    if (!htab->dynamic_strings) return false;
  }
  zel* dynobj = choose_dynamic_file(file, info);
  if (!dynobj) {
    htab->dynamic_sections_wanted = true;
    return true;
  }
  const elf_backend_data* bed = get_elf_backend_data(dynobj);
  const uint32_t f = bed->dynamic_section_flags;
  const uint32_t r = f | kReadonly;
  if (info->executable && !make(dynobj, ".interp", r, 0)) return false;
  if (!make(dynobj, ".rez.version_d", r, 2) || !make(dynobj, ".rez.version", r, 1) ||
      !make(dynobj, ".rez.version_r", r, 2))
    return false;
  zel_section* dynsym = make(dynobj, ".dynsym", r, 2);
  zel_section* dynstr = make(dynobj, ".dynstr", r, 0);
  zel_section* dynamic = make(dynobj, ".dynamic", f, 2);
  if (!dynsym || !dynstr || !dynamic) return false;
  dynsym->entry_size = 16;
  dynamic->entry_size = 8;
  // _DYNAMIC marks the table for the loader and the start-up code; it stays local.
  if (!_zel_elf_define_linkage_sym(dynobj, info, dynamic, "_DYNAMIC")) return false;
  if (info->emit_hash) {
    zel_section* s = make(dynobj, ".hash", r, 2);
    if (!s) return false;
    s->entry_size = 4;
  }
  if (info->emit_rez_hash) {
    zel_section* s = make(dynobj, ".rez.hash", r, 2);
    if (!s) return false;
    s->entry_size = 4;
  }
  if (bed->create_dynamic_sections && !bed->create_dynamic_sections(dynobj, info)) return false;
  htab->dynamic_sections_made = true;
  return true;
}

bool zel_elf_link_record_dynamic_symbol(zel_link_info* info, elf_link_hash_entry* h) {
  if (h->dynamic_index != -1) return true;
  elf_link_hash_table* htab = elf_hash_table(info);
  unsigned vis = elf_visibility(h);
  bool undefined = h->root.type == zel_link_entry_undefined ||
                   h->root.type == zel_link_entry_weak_undefined;
  if ((vis == STV_INTERNAL || vis == STV_HIDDEN) && !undefined) {
    h->made_local = 1;
    if (!htab->relocatable_executable) return true;
  }
  if (!htab->dynamic_strings) {
    htab->dynamic_strings = _zel_elf_strtab_init();
    if (!htab->dynamic_strings) return false;
  }
  h->dynamic_index = static_cast<int32_t>(htab->dynamic_symbol_count++);
  elf_note_dynamic_change(info);
  const char* name = h->root.root.string;
  const char* at = std::strchr(name, '@');
  size_t index;
  if (at) {
    std::string plain(name, static_cast<size_t>(at - name));
    index = _zel_elf_strtab_add(htab->dynamic_strings, plain.c_str(), true);
  } else {
    index = _zel_elf_strtab_add(htab->dynamic_strings, name, false);
  }
  if (index == static_cast<size_t>(-1)) return false;
  h->dynamic_name_index = static_cast<uint32_t>(index);
  return true;
}

bool _zel_elf_add_dynamic_entry(zel_link_info* info, uint32_t tag, zel_vma value) {
  if (!is_elf_hash_table(info->hash)) return false;
  elf_link_hash_table* htab = elf_hash_table(info);
  zel_section* s = htab->dynamic_file ? zel_get_section_by_name(htab->dynamic_file, ".dynamic")
                                      : nullptr;
  if (!s) {
    zel_assert(__FILE__, __LINE__);
    return false;
  }
  // The table grows by whole entries; the old contents stay in the arena.
  zel_size_type size = s->size + 8;
  auto* grown = static_cast<uint8_t*>(zel_alloc(htab->dynamic_file, size));
  if (!grown) return false;
  if (s->size) std::memcpy(grown, s->contents, s->size);
  elf_dyn dyn{};
  dyn.d_tag = tag;
  dyn.d_val = value;
  zel_elf32_swap_dyn_out(htab->dynamic_file, &dyn, grown + s->size);
  s->contents = grown;
  s->size = size;
  return true;
}

uint32_t _zel_elf_link_renumber_dynsyms(zel*, zel_link_info* info,
                                        uint32_t* section_count) {
  elf_link_hash_table* htab = elf_hash_table(info);
  // The i386 dynamic relocations of this linker name symbols or none (relative ones), so
  // ".dynsym" carries no section symbols, in shared objects either.
  uint32_t count = 0;
  *section_count = count;
  elf_link_traverse_dynamic(info, number_made_local, &count);
  elf_link_traverse_dynamic(info, number_globals, &count);
  if (count != 0) ++count;
  htab->dynamic_symbol_count = count;
  return count;
}
