// The ELF link hash table: its entries' constructor, the table's creation, hiding and
// indirection of entries, the symbols the linker itself defines (the GOT symbol) and the
// GOT sections, and the symbols a linker script assigns.
#include <cstdlib>
#include <cstring>

#include "zel/elf/elf_link.h"
#include "zel/elf/elf_strtab.h"
#include "zel/libzel/libzel.h"
#include "zel/link/merge.h"

elf_link_hash_entry* elf_follow_links(elf_link_hash_entry* h) {
  for (int steps = 0; h && steps < 1000 &&
                      (h->root.type == zel_link_entry_indirect ||
                       h->root.type == zel_link_entry_warning) &&
                      h->root.u.i.link;
       ++steps)
    h = elf_entry(h->root.u.i.link);
  return h;
}

elf_link_file_data* elf_link_data(zel* file) {
  elf_object_data* t = elf_tdata(file);
  if (t->link_data == nullptr)
    t->link_data = zel_zalloc(file, sizeof(elf_link_file_data));
  return static_cast<elf_link_file_data*>(t->link_data);
}

zel_hash_entry* _zel_elf_link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                           const char* name) {
  if (entry == nullptr) {
    entry = static_cast<zel_hash_entry*>(zel_hash_allocate(table, sizeof(elf_link_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = _zel_link_hash_newfunc(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* h = reinterpret_cast<elf_link_hash_entry*>(entry);
  auto* t = reinterpret_cast<elf_link_hash_table*>(table);
  // Everything after the generic part starts cleared.
  std::memset(reinterpret_cast<char*>(h) + sizeof(zel_link_hash_entry), 0,
              sizeof(elf_link_hash_entry) - sizeof(zel_link_hash_entry));
  h->output_index = -1;
  h->dynamic_index = -1;
  h->got.refcount = t->got_initial;
  h->plt.refcount = t->plt_initial;
  h->non_elf_origin = 1;
  return entry;
}

bool _zel_elf_link_hash_table_init(elf_link_hash_table* table, zel* file,
                                   zel_hash_newfunc_t newfunc, unsigned entry_size) {
  std::memset(reinterpret_cast<char*>(table) + sizeof(zel_link_hash_table), 0,
              sizeof(elf_link_hash_table) - sizeof(zel_link_hash_table));
  const elf_backend_data* bed = get_elf_backend_data(file);
  int32_t initial = bed->has(ELF_BF_REFCOUNT_GOT_PLT) ? 0 : -1;
  table->got_initial = table->plt_initial = initial;
  table->got_initial_offset = table->plt_initial_offset = -1;
  table->dynamic_symbol_count = 1;
  bool ok = _zel_link_hash_table_init(&table->root, file, newfunc, entry_size);
  table->root.kind = zel_link_table_elf;
  return ok;
}

zel_link_hash_table* _zel_elf_link_hash_table_create(zel* file) {
  auto* ret = static_cast<elf_link_hash_table*>(zel_malloc(sizeof(elf_link_hash_table)));
  if (ret == nullptr) return nullptr;
  if (!_zel_elf_link_hash_table_init(ret, file, _zel_elf_link_hash_newfunc,
                                     sizeof(elf_link_hash_entry))) {
    std::free(ret);
    return nullptr;
  }
  return &ret->root;
}

void zel_elf_link_free_merge_info(zel_link_info* info) {
  if (info->hash == nullptr || !is_elf_hash_table(info->hash)) return;
  elf_link_hash_table* htab = elf_hash_table(info);
  if (htab->merge_info != nullptr) _zel_merge_sections_free(htab->merge_info);
  htab->merge_info = nullptr;
}

void _zel_elf_link_hash_table_free(zel_link_hash_table* table) {
  if (table->kind == zel_link_table_elf) {
    auto* htab = reinterpret_cast<elf_link_hash_table*>(table);
    // The dynamic string table lives outside the table's own memory.
    if (htab->dynamic_strings != nullptr) _zel_elf_strtab_free(htab->dynamic_strings);
    htab->dynamic_strings = nullptr;
    // So do the merged stabs strings of a link that did not write them.
    if (htab->stabs.strings) {
      _zel_stringtab_free(htab->stabs.strings);
      zel_hash_table_free(&htab->stabs.includes);
      htab->stabs.strings = nullptr;
    }
  }
  _zel_generic_link_hash_table_free(table);
}

void _zel_elf_link_hash_hide_symbol(zel_link_info*, elf_link_hash_entry* h, bool force_local) {
  h->plt.offset = static_cast<zel_vma>(-1);
  h->needs_plt_entry = 0;
  if (force_local) {
    h->made_local = 1;
    h->dynamic_index = -1;
  }
}

void elf_force_local(zel_link_info* info, elf_link_hash_entry* h) {
  elf_link_hash_table* htab = is_elf_hash_table(info->hash) ? elf_hash_table(info) : nullptr;
  if (h->dynamic_index != -1 && htab && htab->dynamic_strings)
    _zel_elf_strtab_delref(htab->dynamic_strings, h->dynamic_name_index);
  zel* dynobj = htab && htab->dynamic_file ? htab->dynamic_file : info->output_file;
  const elf_backend_data* bed = dynobj ? get_elf_backend_data(dynobj) : nullptr;
  if (bed && bed->hide_symbol) bed->hide_symbol(info, h, true);
  else _zel_elf_link_hash_hide_symbol(info, h, true);
}

void zel_elf_link_mark_dynamic_symbol(zel_link_info* info, elf_link_hash_entry* h,
                                      const elf_sym* sym) {
  if (h->listed_dynamic || info->relocatable) return;
  if (info->dynamic_data && (h->type == STT_OBJECT || (sym && ELF_ST_TYPE(sym->st_info) == STT_OBJECT)))
    h->listed_dynamic = 1;
  else if (info->dynamic_list && h->root.type == zel_link_entry_new &&
           info->dynamic_list->match(&info->dynamic_list->head, nullptr, h->root.root.string))
    h->listed_dynamic = 1;
}

void _zel_elf_link_hash_copy_indirect(zel_link_info* info, elf_link_hash_entry* dir,
                                      elf_link_hash_entry* ind) {
  dir->ref_from_shared |= ind->ref_from_shared;
  dir->ref_from_object |= ind->ref_from_object;
  dir->ref_from_object_nonweak |= ind->ref_from_object_nonweak;
  dir->needs_plt_entry |= ind->needs_plt_entry;
  dir->needs_pointer_equality |= ind->needs_pointer_equality;
  dir->non_got_reference |= ind->non_got_reference;
  if (ind->root.type != zel_link_entry_indirect) return;
  if (dir->got.refcount <= 0) {
    dir->got.refcount += ind->got.refcount > 0 ? ind->got.refcount : 0;
    ind->got.refcount = 0;
  }
  if (dir->plt.refcount <= 0) {
    dir->plt.refcount += ind->plt.refcount > 0 ? ind->plt.refcount : 0;
    ind->plt.refcount = 0;
  }
  if (dir->dynamic_index == -1) {
    dir->dynamic_index = ind->dynamic_index;
    dir->dynamic_name_index = ind->dynamic_name_index;
    ind->dynamic_index = -1;
    if (dir->dynamic_index != -1 && is_elf_hash_table(info->hash)) elf_note_dynamic_change(info);
  }
}

void _zel_elf_copy_link_hash_symbol_type(zel*, zel_link_hash_entry* dest, zel_link_hash_entry* src) {
  elf_entry(dest)->type = elf_entry(src)->type;
}

elf_link_hash_entry* _zel_elf_define_linkage_sym(zel* file, zel_link_info* info,
                                                 zel_section* sec, const char* name) {
  zel_link_hash_entry* found = zel_link_hash_lookup(info->hash, name, false, false, false);
  // A definition left by an input that was later dropped cannot block this one.
  if (found) found->type = zel_link_entry_new;
  const elf_backend_data* bed = get_elf_backend_data(file);
  zel_link_hash_entry* bh = found;
  if (!_zel_generic_link_add_one_symbol(info, file, name, SYM_GLOBAL, sec, 0, nullptr, false,
                                        bed->has(ELF_BF_COLLECT_CONSTRUCTORS), &bh))
    return nullptr;
  elf_link_hash_entry* h = elf_entry(bh);
  h->def_in_object = 1;
  h->non_elf_origin = 0;
  h->type = STT_OBJECT;
  h->other = static_cast<uint8_t>((h->other & ~3) | STV_HIDDEN);
  elf_force_local(info, h);
  return h;
}

zel_section* _zel_elf_linker_section(zel* file, const char* name) {
  for (zel_section* s = file->sections; s; s = s->next)
    if ((s->flags & SEC_LINKER_CREATED) && std::strcmp(s->name, name) == 0) return s;
  return nullptr;
}

bool _zel_elf_create_got_section(zel* file, zel_link_info* info) {
  // The file is an input: a ".got" of its own is not the linker's, and may stay beside it.
  if (_zel_elf_linker_section(file, ".got")) return true;
  const elf_backend_data* bed = get_elf_backend_data(file);
  uint32_t flags = bed->dynamic_section_flags;
  zel_section* s = zel_make_section_anyway_with_flags(file, ".got", flags);
  if (!s) return false;
  s->alignment_power = 2;
  if (bed->has(ELF_BF_SEPARATE_GOT_PLT)) {
    s = zel_make_section_anyway_with_flags(file, ".got.plt", flags);
    if (!s) return false;
    s->alignment_power = 2;
  }
  if (bed->has(ELF_BF_DEFINE_GOT_SYMBOL)) {
    elf_link_hash_entry* h = _zel_elf_define_linkage_sym(file, info, s, "_GLOBAL_OFFSET_TABLE_");
    if (!h) return false;
    elf_hash_table(info)->got_symbol = h;
  }
  s->size += bed->got_header_size;
  return true;
}

bool zel_elf_record_link_assignment(zel*, zel_link_info* info, const char* name, bool provide,
                                    bool hidden) {
  if (!is_elf_hash_table(info->hash)) return true;
  zel_link_hash_entry* root = zel_link_hash_lookup(info->hash, name, !provide, true, false);
  if (!root) return provide;
  elf_link_hash_entry* h = elf_entry(root);
  switch (root->type) {
    case zel_link_entry_defined:
    case zel_link_entry_weak_defined:
    case zel_link_entry_common: break;
    case zel_link_entry_undefined:
    case zel_link_entry_weak_undefined: {
      bool listed = root->next_undefined || info->hash->undefined_tail == root;
      root->type = zel_link_entry_new;
      if (listed) zel_link_repair_undef_list(info->hash);
      break;
    }
    case zel_link_entry_new:
      zel_elf_link_mark_dynamic_symbol(info, h, nullptr);
      h->non_elf_origin = 0;
      break;
    case zel_link_entry_indirect: {
      elf_link_hash_entry* real = elf_real_entry(h);
      root->type = zel_link_entry_undefined;
      real->root.type = zel_link_entry_indirect;
      real->root.u.i.link = root;
      elf_i386_copy_indirect_symbol(info, h, real);
      break;
    }
    default: break;
  }
  if (provide && h->def_in_shared && !h->def_in_object) root->type = zel_link_entry_undefined;
  if (!provide && h->def_in_shared && !h->def_in_object) h->version = nullptr;
  h->def_in_object = 1;
  if (provide && hidden) {
    h->other = static_cast<uint8_t>((h->other & ~3) | STV_HIDDEN);
    _zel_elf_link_hash_hide_symbol(info, h, true);
  }
  return true;
}

// A section linked only for its symbols is not a discarded one: references to its
// symbols take their absolute addresses.
void _zel_elf_link_just_syms(zel_section* sec, zel_link_info* info) {
  if (is_elf_hash_table(info->hash)) sec->sec_info_kind = ZEL_SEC_INFO_JUST_SYMS;
  _zel_generic_link_just_syms(sec, info);
}
