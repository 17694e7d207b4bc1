// The i386 link hash table and its entries, the sections the i386 linker makes in the
// dynamic file (".got", ".got.plt", and for indirect functions that bind in the output
// ".iplt" and ".rel.iplt", whose R_386_IRELATIVE records the start-up code of a static
// program or the loader applies), the sizing of the GOT and of those sections before the
// layout, the TLS offsets, and the finishing of the linker-made sections.
#include <cstdlib>
#include <cstring>

#include "zel/elf/elf_link.h"
#include "zel/libzel/libzel.h"

namespace {

constexpr zel_vma kNone = static_cast<zel_vma>(-1);
// An entry of ".iplt": jump through the function's ".got.plt" slot (absolute address at
// bytes 2-5); the rest is never reached.
constexpr uint8_t kIpltEntry[16] = {0xff, 0x25, 0, 0, 0, 0, 0x66, 0x0f, 0x1f, 0x44, 0, 0,
                                    0x0f, 0x1f, 0x40, 0};
// An entry of ".iplt" in position-independent output. Its address is the function's
// address, which any module may call with any %ebx: the entry finds the slot from its
// own address (bytes 12-15: the slot's distance from byte 5) and returns into the
// function, keeping every register. A call through the PLT, whose caller holds the GOT
// base in %ebx, takes the short way at byte 24 (the slot's offset from ".got.plt" at
// bytes 26-29).
constexpr uint8_t kPicIpltEntry[32] = {
    0xe8, 0, 0, 0, 0,              // call 1f
    0x50,                          // 1: push %eax
    0x8b, 0x44, 0x24, 0x04,        // mov 4(%esp), %eax
    0x8b, 0x80, 0, 0, 0, 0,        // mov slot-1b(%eax), %eax
    0x89, 0x44, 0x24, 0x04,        // mov %eax, 4(%esp)
    0x58,                          // pop %eax
    0xc3,                          // ret
    0x66, 0x90,                    // nop
    0xff, 0xa3, 0, 0, 0, 0,        // jmp *slot@GOT(%ebx)
    0x66, 0x90};                   // nop
constexpr zel_vma kPicIpltShortWay = 24;

zel_vma iplt_entry_size(const zel_link_info* info) {
  return info->shared ? sizeof kPicIpltEntry : sizeof kIpltEntry;
}

zel_hash_entry* link_hash_newfunc(zel_hash_entry* entry, zel_hash_table* table,
                                  const char* name) {
  if (entry == nullptr) {
    entry = static_cast<zel_hash_entry*>(
        zel_hash_allocate(table, sizeof(elf_i386_link_hash_entry)));
    if (entry == nullptr) return nullptr;
  }
  entry = _zel_elf_link_hash_newfunc(entry, table, name);
  if (entry == nullptr) return nullptr;
  auto* h = reinterpret_cast<elf_i386_link_hash_entry*>(entry);
  h->abs_relocs = 0;
  h->pc_relocs = 0;
  h->readonly_relocs = 0;
  h->tls_type = tls_got_none;
  h->tlsdesc_got = kNone;
  h->referenced = 0;
  h->iplt = kNone;
  return entry;
}

// An indirect function a regular input defines. One that garbage collection removed has
// no live reference left; a shared input's is the loader's to resolve.
bool is_ifunc(const elf_link_hash_entry* h) {
  if (h->type != STT_REZ_IFUNC ||
      (h->root.type != zel_link_entry_defined && h->root.type != zel_link_entry_weak_defined))
    return false;
  const zel_section* s = h->root.u.def.section;
  return s && !(s->flags & SEC_EXCLUDE) && !(s->owner && (s->owner->flags & DYNAMIC));
}

// Whether an indirect function gets an ".iplt" entry. In a dynamic output only one that
// binds here does, and is referenced by a regular input (the PLT counts are gone by now);
// one that binds elsewhere is reached through the PLT and GOT, which the loader resolves.
bool wants_iplt(const zel_link_info* info, elf_i386_link_hash_table* htab,
                elf_i386_link_hash_entry* h) {
  if (!is_ifunc(&h->elf) || !htab->iplt_section) return false;
  if (htab->elf.dynamic_sections_made)
    return h->referenced && elf_i386_binds_here(info, &h->elf);
  return h->elf.ref_from_object || h->elf.plt.refcount > 0 || h->elf.got.refcount > 0;
}

struct size_state {
  zel_link_info* info;
  elf_i386_link_hash_table* htab;
  // The bytes of TLS descriptors handed out so far: they are placed after every slot of
  // ".got.plt" once all slots are known.
  zel_vma descriptor_bytes;
  // Whether every entry given GOT words is in htab->got_entries.
  bool listed;
  // Whether the entries get PLT entries in the same walk (with dynamic sections).
  bool plt;
  // The loader's relocations of the entries, counted as each is given its GOT words: a
  // warning entry gives its target words out of turn, so with one they are counted in
  // a walk of their own afterwards.
  bool counting;
  elf_i386_reloc_counts counts;
};

// Notes an entry of the walk whose target was given GOT words.
void list_got_entry(size_state* st, zel_link_hash_entry* root) {
  elf_i386_link_hash_table* htab = st->htab;
  if (!st->listed) return;
  if (htab->got_entry_count == htab->got_entry_room) {
    uint32_t room = htab->got_entry_room ? 2 * htab->got_entry_room : 256;
    auto** grown = static_cast<zel_link_hash_entry**>(zel_hash_allocate(
        &htab->elf.root.table, static_cast<unsigned>(room * sizeof(zel_link_hash_entry*))));
    if (!grown) {
      st->listed = false;
      return;
    }
    if (htab->got_entry_count)
      std::memcpy(grown, htab->got_entries, htab->got_entry_count * sizeof(zel_link_hash_entry*));
    htab->got_entries = grown;
    htab->got_entry_room = room;
  }
  htab->got_entries[htab->got_entry_count++] = root;
}

// Gives a variable of `kind` its TLS descriptor when it needs one; false when it needs
// no GOT word as well (descriptor access only).
bool allocate_descriptor(size_state* st, unsigned kind, zel_vma* desc) {
  *desc = kNone;
  if (!elf_i386_uses_tls_descriptor(st->info, kind)) return true;
  *desc = st->descriptor_bytes;
  st->descriptor_bytes += 8;
  return elf_i386_gd_kind(kind);
}

// Gives one global entry its GOT words and, for an indirect function, its ".iplt" entry.
bool allocate_entry(zel_link_hash_entry* entry, void* data);

// One walk gives each entry its PLT entry, its GOT words, and counts its loader
// relocations: each reads only what the earlier ones gave the same entry.
bool allocate_and_count(zel_link_hash_entry* entry, void* data) {
  auto* st = static_cast<size_state*>(data);
  if (st->plt)
    if (elf_link_hash_entry* h = elf_step_entry(entry)) elf_i386_allocate_plt(st->info, h);
  allocate_entry(entry, data);
  if (!st->counting) return true;
  if (entry->type == zel_link_entry_warning) {
    st->counting = false;
  } else if (elf_link_hash_entry* h = elf_step_entry(entry)) {
    elf_i386_count_entry_relocs(st->info, h, &st->counts);
  } else if (entry->type == zel_link_entry_new && elf_entry(entry)->def_in_object) {
    // Assigned by the script once the layout is done: its relocations are made then.
    elf_i386_count_entry_relocs(st->info, elf_entry(entry), &st->counts);
  }
  return true;
}

bool allocate_entry(zel_link_hash_entry* entry, void* data) {
  auto* st = static_cast<size_state*>(data);
  zel_link_hash_entry* root = entry;
  if (root->type == zel_link_entry_indirect) return true;
  if (root->type == zel_link_entry_warning) root = root->u.i.link;
  if (!root) return true;
  auto* h = reinterpret_cast<elf_i386_link_hash_entry*>(root);
  elf_i386_link_hash_table* htab = st->htab;
  if (wants_iplt(st->info, htab, h)) {
    h->iplt = htab->iplt_section->size;
    htab->iplt_section->size += iplt_entry_size(st->info);
    htab->got_plt_section->size += 4;
    htab->iplt_reloc_section->size += 8;
  }
  if (!htab->elf.dynamic_sections_made) {
    h->elf.plt.offset = kNone;
    h->elf.needs_plt_entry = 0;
  }
  unsigned k = h->tls_type;
  h->tlsdesc_got = kNone;
  // An initial-exec access of a symbol that binds here becomes local exec, without GOT
  // words (where it binds is asked last: it reads the symbol's section).
  bool becomes_le = h->elf.got.refcount > 0 && (k & tls_got_ie) && st->info->executable &&
                    elf_i386_binds_here(st->info, &h->elf);
  if (h->elf.got.refcount <= 0 || becomes_le || !allocate_descriptor(st, k, &h->tlsdesc_got)) {
    h->elf.got.offset = kNone;
    return true;
  }
  h->elf.got.offset = htab->got_section->size;
  htab->got_section->size += 4;
  if (elf_i386_gd_kind(k) || k == tls_got_ie_both) htab->got_section->size += 4;
  list_got_entry(st, entry);
  return true;
}

bool zeroed_contents(zel_section* s) {
  if (s->size == 0) return true;
  s->contents = static_cast<uint8_t*>(zel_zalloc(s->owner, s->size));
  return s->contents != nullptr;
}

}  // namespace

zel_link_hash_table* elf_i386_link_hash_table_create(zel* file) {
  auto* ret = static_cast<elf_i386_link_hash_table*>(zel_malloc(sizeof(elf_i386_link_hash_table)));
  if (ret == nullptr) return nullptr;
  std::memset(ret, 0, sizeof *ret);
  if (!_zel_elf_link_hash_table_init(&ret->elf, file, link_hash_newfunc,
                                     sizeof(elf_i386_link_hash_entry))) {
    std::free(ret);
    return nullptr;
  }
  ret->tls_ldm_got.refcount = 0;
  return &ret->elf.root;
}

void elf_i386_copy_indirect_symbol(zel_link_info* info, elf_link_hash_entry* dir,
                                   elf_link_hash_entry* ind) {
  auto* edir = reinterpret_cast<elf_i386_link_hash_entry*>(dir);
  auto* eind = reinterpret_cast<elf_i386_link_hash_entry*>(ind);
  if (ind->root.type == zel_link_entry_indirect && dir->got.refcount <= 0) {
    edir->tls_type = eind->tls_type;
    eind->tls_type = tls_got_none;
  }
  _zel_elf_link_hash_copy_indirect(info, dir, ind);
}

zel_vma elf_i386_dtpoff_base(const zel_link_info* info) {
  const elf_link_hash_table* t = elf_hash_table(info);
  return t->tls_section ? t->tls_section->vma : 0;
}

zel_vma elf_i386_tpoff(const zel_link_info* info, zel_vma address) {
  const elf_link_hash_table* t = elf_hash_table(info);
  if (!t->tls_section) return 0;
  return t->tls_size + t->tls_section->vma - address;
}

bool elf_i386_always_size_sections(zel* output, zel_link_info* info) {
  // Local-dynamic code that reaches its variables through a TLS descriptor asks for the
  // descriptor of this symbol: the start of the module's own TLS block, which only the
  // linker defines, hidden and local to the output. A relocatable output keeps the
  // reference: its TLS block is not yet the module's.
  zel_section* tls = elf_hash_table(info)->tls_section;
  if (!tls || info->relocatable) return true;
  zel_link_hash_entry* found = zel_link_hash_lookup(info->hash, "_TLS_MODULE_BASE_", false, false, false);
  if (!found || elf_entry(found)->type != STT_TLS) return true;
  zel_link_hash_entry* bh = found;
  if (!_zel_generic_link_add_one_symbol(info, output, "_TLS_MODULE_BASE_", SYM_LOCAL, tls, 0,
                                        nullptr, false,
                                        get_elf_backend_data(output)->has(ELF_BF_COLLECT_CONSTRUCTORS),
                                        &bh))
    return false;
  elf_link_hash_entry* h = elf_entry(bh);
  h->def_in_object = 1;
  h->other = static_cast<uint8_t>((h->other & ~3) | STV_HIDDEN);
  elf_force_local(info, h);
  elf_i386_hash_table(info)->tls_module_base = h;
  return true;
}

bool elf_i386_size_dynamic_sections(zel*, zel_link_info* info) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (!htab->elf.dynamic_file || !htab->got_section) return true;
  // The PLT's slots in ".got.plt" come before those of ".iplt" (whatever the order in
  // which the walk hands them out).
  bool dynamic = htab->elf.dynamic_sections_made;
  if (dynamic) elf_i386_drop_eh_frame_relocs(info);
  size_state st{info, htab, 0, true, dynamic, dynamic, {}};
  // Local symbols' GOT words.
  for (zel* in = info->input_files; in; in = in->link_next) {
    if (in->target->flavour != zel_target_elf_flavour || !in->private_data) continue;
    elf_link_file_data* ld = static_cast<elf_link_file_data*>(elf_tdata(in)->link_data);
    if (!ld || !ld->local_got) continue;
    uint32_t n = ld->local_got_count;
    for (uint32_t i = 0; i < n; ++i) {
      ld->local_tlsdesc_got[i] = kNone;
      if (ld->local_got[i].refcount <= 0) {
        ld->local_got[i].offset = kNone;
        continue;
      }
      unsigned k = ld->local_got_tls_type[i];
      if ((info->executable && (k & tls_got_ie)) ||  // turned into local exec
          !allocate_descriptor(&st, k, &ld->local_tlsdesc_got[i])) {
        ld->local_got[i].offset = kNone;
        continue;
      }
      ld->local_got[i].offset = htab->got_section->size;
      htab->got_section->size += (elf_i386_gd_kind(k) || k == tls_got_ie_both) ? 8 : 4;
    }
  }
  if (htab->tls_ldm_got.refcount > 0 && info->shared) {
    htab->tls_ldm_got.offset = htab->got_section->size;
    htab->got_section->size += 8;
  } else {
    htab->tls_ldm_got.offset = kNone;
  }
  htab->got_entry_count = 0;
  htab->got_entries_valid = false;
  zel_link_hash_traverse(info->hash, allocate_and_count, &st);
  htab->got_entries_valid = st.listed;
  // The descriptors follow every slot, and their records the jump slots' records.
  htab->got_plt_jump_table_size = htab->got_plt_section->size;
  htab->next_tls_desc_index = htab->plt_reloc_section ? htab->plt_reloc_section->size / 8 : 0;
  if (st.descriptor_bytes) {
    htab->got_plt_section->size += st.descriptor_bytes;
    htab->plt_reloc_section->size += st.descriptor_bytes;
  }
  if (!elf_i386_size_dynamic_relocs(info, st.counting ? &st.counts : nullptr)) return false;
  if (htab->rel_iplt_end) htab->rel_iplt_end->root.u.def.value = htab->iplt_reloc_section->size;
  for (zel_section* s = htab->elf.dynamic_file->sections; s; s = s->next) {
    if (!(s->flags & SEC_LINKER_CREATED)) continue;
    bool removable = std::strncmp(s->name, ".rel", 4) == 0 || s == htab->iplt_section ||
                     (!htab->elf.plt_symbol &&
                      (s == htab->got_section || s == htab->got_plt_section));
    if (s->size == 0 && removable) {
      s->flags |= SEC_EXCLUDE;
      continue;
    }
    if ((s->flags & SEC_HAS_CONTENTS) && !s->contents && !zeroed_contents(s)) return false;
  }
  return elf_i386_add_dynamic_tags(info);
}

namespace {

// Fills the ".iplt" entry, the ".got.plt" slot and the R_386_IRELATIVE record of one
// indirect function.
bool finish_iplt(zel_link_hash_entry* root, void* data) {
  auto* info = static_cast<zel_link_info*>(data);
  if (root->type == zel_link_entry_warning) root = root->u.i.link;
  if (!root) return true;
  auto* h = reinterpret_cast<elf_i386_link_hash_entry*>(root);
  if (h->iplt == kNone) return true;
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  zel_section* iplt = htab->iplt_section;
  zel_section* gotplt = htab->got_plt_section;
  zel_section* rel = htab->iplt_reloc_section;
  zel* out = info->output_file;
  zel_vma entry_size = iplt_entry_size(info);
  zel_vma index = h->iplt / entry_size;
  // The slots follow the header and the jump slots of the PLT, before any TLS descriptor.
  zel_vma slot = htab->got_plt_jump_table_size - 4 * (iplt->size / entry_size) + 4 * index;
  zel_vma slot_address = elf_section_address(gotplt) + slot;
  uint8_t* entry = iplt->contents + h->iplt;
  if (info->shared) {
    std::memcpy(entry, kPicIpltEntry, sizeof kPicIpltEntry);
    H_PUT_32(out, slot_address - (elf_section_address(iplt) + h->iplt + 5), entry + 12);
    // ".got.plt" starts at the GOT base.
    H_PUT_32(out, slot, entry + kPicIpltShortWay + 2);
  } else {
    std::memcpy(entry, kIpltEntry, sizeof kIpltEntry);
    H_PUT_32(out, slot_address, entry + 2);
  }
  zel_section* def = h->elf.root.u.def.section;
  zel_vma resolver = h->elf.root.u.def.value + elf_section_address(def);
  H_PUT_32(out, resolver, gotplt->contents + slot);
  elf_rela r{};
  r.r_offset = slot_address;
  r.r_info = ELF32_R_INFO(0, R_386_IRELATIVE);
  zel_elf32_swap_reloc_out(out, &r, rel->contents + 8 * index);
  return true;
}

}  // namespace

bool elf_i386_finish_dynamic_sections(zel* output, zel_link_info* info) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (htab->elf.dynamic_sections_made && !elf_i386_finish_dynamic_table(output, info)) return false;
  if (htab->iplt_section && htab->iplt_section->size)
    zel_link_hash_traverse(info->hash, finish_iplt, info);
  zel_section* gotplt = htab->got_plt_section;
  if (gotplt && gotplt->size >= 12 && gotplt->contents) {
    zel_section* dyn = htab->elf.dynamic_file
                           ? zel_get_section_by_name(htab->elf.dynamic_file, ".dynamic")
                           : nullptr;
    H_PUT_32(output, dyn ? elf_section_address(dyn) : 0, gotplt->contents);
    H_PUT_32(output, 0, gotplt->contents + 4);
    H_PUT_32(output, 0, gotplt->contents + 8);
    if (gotplt->output_section)
      elf_section_data_of(gotplt->output_section)->this_header.sh_entsize = 4;
  }
  if (htab->got_section && htab->got_section->size && htab->got_section->output_section)
    elf_section_data_of(htab->got_section->output_section)->this_header.sh_entsize = 4;
  return true;
}

bool elf_i386_create_got(zel* file, zel_link_info* info) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (htab->got_section) return true;
  if (!htab->elf.dynamic_file) htab->elf.dynamic_file = file;
  zel* dynobj = htab->elf.dynamic_file;
  if (!_zel_elf_create_got_section(dynobj, info)) return false;
  htab->got_section = _zel_elf_linker_section(dynobj, ".got");
  htab->got_plt_section = _zel_elf_linker_section(dynobj, ".got.plt");
  // A damaged input that the linker's sections are made in can keep them from being made
  // (its own back end wants no ".got.plt"): the link fails, not the process.
  if (!htab->got_section || !htab->got_plt_section) {
    _zel_error_handler("%B: cannot make the sections of the global offset table", dynobj);
    zel_set_error(zel_error_bad_value, dynobj);
    htab->got_section = htab->got_plt_section = nullptr;
    return false;
  }
  return true;
}

zel_vma elf_i386_iplt_target(const zel_link_info* info, const elf_i386_link_hash_entry* h,
                             unsigned r_type) {
  zel_vma entry = elf_section_address(elf_i386_hash_table(info)->iplt_section) + h->iplt;
  return info->shared && r_type == R_386_PLT32 ? entry + kPicIpltShortWay : entry;
}

bool elf_i386_create_iplt(zel* file, zel_link_info* info) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (htab->iplt_section) return true;
  if (!elf_i386_create_got(file, info)) return false;
  zel* dynobj = htab->elf.dynamic_file;
  constexpr uint32_t base = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_IN_MEMORY |
                            SEC_LINKER_CREATED | SEC_READONLY;
  zel_section* iplt = zel_make_section_with_flags(dynobj, ".iplt", base | SEC_CODE);
  zel_section* rel = zel_make_section_with_flags(dynobj, ".rel.iplt", base);
  if (!iplt || !rel) return false;
  iplt->alignment_power = 4;
  rel->alignment_power = 2;
  htab->iplt_section = iplt;
  htab->iplt_reloc_section = rel;
  if (!info->shared && !info->pie) {
    htab->rel_iplt_start = _zel_elf_define_linkage_sym(dynobj, info, rel, "__rel_iplt_start");
    htab->rel_iplt_end = _zel_elf_define_linkage_sym(dynobj, info, rel, "__rel_iplt_end");
    if (!htab->rel_iplt_start || !htab->rel_iplt_end) return false;
    htab->rel_iplt_start->type = htab->rel_iplt_end->type = STT_NOTYPE;
  }
  return true;
}
