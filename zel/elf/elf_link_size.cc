// Sizing an ELF link's dynamic sections before the layout: the stack permissions, which
// symbols become dynamic (and which stay local), the back end's PLT and copy-relocation
// choices, the generic entries of ".dynamic" in their fixed order, and the version needs
// of the symbols taken from shared inputs.
#include <cstring>

#include "zel/elf/elf_link.h"
#include "zel/elf/elf_strtab.h"
#include "support/paths.h"
#include "zel/libzel/libzel.h"

namespace {

// An input's stack note: a progbits section named ".note." + a toolchain's family name +
// "-stack" (this system writes ".note.REZ-stack"; other toolchains their own name), or
// null. Its execute flag says whether the code needs an executable stack.
zel_section* stack_note(zel* in) {
  if (in->target->flavour != zel_target_elf_flavour) return nullptr;
  static const char kPrefix[] = ".note.", kSuffix[] = "-stack";
  const size_t prefix = sizeof kPrefix - 1, suffix = sizeof kSuffix - 1;
  for (zel_section* s = in->sections; s; s = s->next) {
    size_t n = std::strlen(s->name);
    if (n <= prefix + suffix || std::strncmp(s->name, kPrefix, prefix) != 0 ||
        std::strcmp(s->name + n - suffix, kSuffix) != 0)
      continue;
    if (elf_section_data_of(s)->this_header.sh_type == SHT_PROGBITS) return s;
  }
  return nullptr;
}

// The stack's permissions (4 read, 2 write, 1 execute) from -z execstack or noexecstack,
// else from the inputs' stack notes; unset when no input has one.
void set_stack_flags(zel* output, zel_link_info* info) {
  unsigned flags = 0;
  if (info->exec_stack) {
    flags = 7;
  } else if (info->no_exec_stack) {
    flags = 6;
  } else {
    bool executable = false, seen = false;
    zel_section* last = nullptr;
    bool default_exec = get_elf_backend_data(output)->has(ELF_BF_DEFAULT_EXEC_STACK);
    for (zel* in = info->input_files; in; in = in->link_next) {
      if (in->flags & DYNAMIC) continue;
      zel_section* note = stack_note(in);
      if (note) {
        seen = true;
        last = note;
        if (note->flags & SEC_CODE) executable = true;
      } else if (default_exec) {
        executable = true;
      }
    }
    if (seen) flags = executable ? 7 : 6;
    if (seen && executable && info->relocatable && last->output_section &&
        last->output_section != &zel_abs_section)
      last->output_section->flags |= SEC_CODE;
  }
  if (flags) elf_tdata(output)->stack_flags = flags;
}

struct walk_state {
  zel_link_info* info;
  zel* output;
  bool failed;
  unsigned next_version;
  zel_version_tree* verdefs;
};

// Whether the version script lets --export-dynamic or the dynamic list export a symbol:
// a node's global patterns export it, its local ones keep it out; with a script, a
// symbol it does not name stays out.
bool versions_export(zel_version_tree* verdefs, const char* name) {
  for (zel_version_tree* t = verdefs; t; t = t->next) {
    if (t->globals.list && t->match(&t->globals, nullptr, name)) return true;
    if (t->locals.list && t->match(&t->locals, nullptr, name)) return false;
  }
  return verdefs == nullptr;
}

bool is_defined(const elf_link_hash_entry* h) {
  return h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined;
}

zel* definition_owner(const elf_link_hash_entry* h) {
  if (!is_defined(h) || !h->root.u.def.section) return nullptr;
  return h->root.u.def.section->owner;
}

// Fixes an entry's reference flags and decides whether it enters ".dynsym": in a shared
// object every global a regular input defines or refers to; in a program those that
// meet a shared input, the exported ones, and (in a position-independent program)
// undefined weak references.
bool fix_and_export(zel_link_hash_entry* root, void* data) {
  auto* st = static_cast<walk_state*>(data);
  zel_link_info* info = st->info;
  elf_link_hash_entry* h = elf_step_entry(root);
  if (!h) return true;
  if (h->non_elf_origin) {
    h->non_elf_origin = 0;
    if (is_defined(h)) h->def_in_object = 1;
    else {
      h->ref_from_object = 1;
      h->ref_from_object_nonweak = 1;
    }
  } else if (is_defined(h) && !h->def_in_object) {
    zel* owner = definition_owner(h);
    if ((owner && owner->target->flavour != zel_target_elf_flavour) ||
        (!owner && zel_is_abs_section(h->root.u.def.section) && !h->def_in_shared))
      h->def_in_object = 1;
    // A common the linker allocated.
    if (owner && !(owner->flags & DYNAMIC)) h->def_in_object = 1;
  }
  if (h->made_local || h->dynamic_index != -1) return true;
  bool regular = h->def_in_object || h->ref_from_object;
  unsigned vis = elf_visibility(h);
  if (h->def_in_object && vis != STV_DEFAULT && vis != STV_PROTECTED) {
    _zel_elf_link_hash_hide_symbol(info, h, true);
    return true;
  }
  bool undefined_weak = h->root.type == zel_link_entry_weak_undefined;
  bool want;
  if (info->shared && !info->pie) want = regular;
  else want = regular && (h->def_in_shared || h->ref_from_shared);
  if ((info->export_dynamic || (info->executable && info->dynamic)) &&
      (info->export_dynamic || h->listed_dynamic) && regular &&
      versions_export(st->verdefs, h->root.root.string))
    want = true;
  if (info->pie && undefined_weak && h->ref_from_object) want = true;
  if (undefined_weak && vis != STV_DEFAULT) want = false;
  if (want && !zel_elf_link_record_dynamic_symbol(info, h)) {
    st->failed = true;
    return false;
  }
  return true;
}

// The back end's choice for every symbol that a program refers to in a shared input:
// a PLT entry, a copy relocation or neither.
bool adjust_dynamic_symbol(zel_link_hash_entry* root, void* data) {
  auto* st = static_cast<walk_state*>(data);
  elf_link_hash_entry* h = elf_step_entry(root);
  elf_link_hash_table* htab = elf_hash_table(st->info);
  if (!h) {
    // A symbol that a script assignment defines once the layout is done (still new
    // here) binds in the program: its PLT reference count must not stay behind as an
    // offset.
    if (root->type == zel_link_entry_new)
      elf_entry(root)->plt.offset = static_cast<zel_vma>(htab->plt_initial_offset);
    return true;
  }
  // A symbol needs the back end's choice when it needs a PLT entry, or when a regular
  // input refers to a shared input's definition of it.
  bool alias_dynamic = h->strong_alias && h->strong_alias->dynamic_index != -1;
  if (!h->needs_plt_entry &&
      (h->def_in_object || !h->def_in_shared || (!h->ref_from_object && !alias_dynamic))) {
    h->plt.offset = static_cast<zel_vma>(htab->plt_initial_offset);
    return true;
  }
  if (h->adjusted) return true;
  h->adjusted = 1;
  if (h->size == 0 && h->type == STT_NOTYPE && !h->needs_plt_entry)
    _zel_error_handler("warning: type and size of dynamic symbol `%s' are not defined",
                       h->root.root.string);
  const elf_backend_data* bed = get_elf_backend_data(htab->dynamic_file);
  if (bed->adjust_dynamic_symbol && !bed->adjust_dynamic_symbol(st->info, h)) {
    st->failed = true;
    return false;
  }
  return true;
}

// The version a program needs of each symbol it takes from a shared input.
bool find_version_dependencies(zel_link_hash_entry* root, void* data) {
  auto* st = static_cast<walk_state*>(data);
  elf_link_hash_entry* h = elf_step_entry(root);
  if (!h) return true;
  if (!h->def_in_shared || h->def_in_object || h->dynamic_index == -1 || !h->version)
    return true;
  auto* def = static_cast<elf_verdef*>(h->version);
  if (!def->vd_owner || !def->vd_name) return true;
  elf_object_data* ot = elf_tdata(st->output);
  elf_verneed* need = nullptr;
  for (elf_verneed* n = ot->verneeds; n; n = n->vn_next_need)
    if (n->vn_owner == def->vd_owner) {
      need = n;
      break;
    }
  if (need)
    for (elf_vernaux* a = need->vn_aux_list; a; a = a->vna_next_aux)
      if (a->vna_text == def->vd_name) return true;
  if (!need) {
    need = static_cast<elf_verneed*>(zel_zalloc(st->output, sizeof(elf_verneed)));
    if (!need) {
      st->failed = true;
      return false;
    }
    need->vn_owner = def->vd_owner;
    need->vn_next_need = ot->verneeds;
    ot->verneeds = need;
  }
  auto* aux = static_cast<elf_vernaux*>(zel_zalloc(st->output, sizeof(elf_vernaux)));
  if (!aux) {
    st->failed = true;
    return false;
  }
  aux->vna_text = def->vd_name;
  aux->vna_flags = def->vd_flags & VER_FLG_WEAK;
  aux->vna_next_aux = need->vn_aux_list;
  need->vn_aux_list = aux;
  def->vd_export_refno = st->next_version++;
  aux->vna_other = static_cast<uint16_t>(def->vd_export_refno + 1);
  return true;
}

bool add_string_entry(zel_link_info* info, uint32_t tag, const char* text) {
  size_t idx = _zel_elf_strtab_add(elf_hash_table(info)->dynamic_strings, text, true);
  if (idx == static_cast<size_t>(-1)) return false;
  return _zel_elf_add_dynamic_entry(info, tag, idx);
}

bool section_has_input(zel* output, const char* name) {
  zel_section* s = zel_get_section_by_name(output, name);
  return s && s->linker_has_input && !(s->flags & SEC_EXCLUDE);
}

bool named_function_present(zel_link_info* info, const char* name) {
  if (!name) return false;
  zel_link_hash_entry* e = zel_link_hash_lookup(info->hash, name, false, false, false);
  if (!e) return false;
  elf_link_hash_entry* h = elf_entry(e);
  return h->ref_from_object || h->def_in_object;
}

// The size of ".rez.version_r" from the need records (filled once the strings are final).
bool size_version_needs(zel* output, zel_link_info* info, zel* dynobj) {
  zel_section* s = zel_get_section_by_name(dynobj, ".rez.version_r");
  if (!s) return true;
  walk_state st{info, output, false,
                elf_tdata(output)->verdef_count ? elf_tdata(output)->verdef_count : 1u, nullptr};
  elf_link_traverse_dynamic(info, find_version_dependencies, &st);
  if (st.failed) return false;
  elf_object_data* ot = elf_tdata(output);
  unsigned needs = 0, auxes = 0;
  elf_link_hash_table* htab = elf_hash_table(info);
  for (elf_verneed* n = ot->verneeds; n; n = n->vn_next_need) {
    ++needs;
    const char* file = elf_tdata(n->vn_owner)->dt_name;
    n->vn_file_name = file ? file : lbasename(n->vn_owner->filename);
    size_t idx = _zel_elf_strtab_add(htab->dynamic_strings, n->vn_file_name, false);
    if (idx == static_cast<size_t>(-1)) return false;
    n->vn_file = static_cast<uint32_t>(idx);
    n->vn_cnt = 0;
    for (elf_vernaux* a = n->vn_aux_list; a; a = a->vna_next_aux) {
      ++auxes;
      ++n->vn_cnt;
      a->vna_hash = static_cast<uint32_t>(zel_elf_hash(a->vna_text));
      idx = _zel_elf_strtab_add(htab->dynamic_strings, a->vna_text, false);
      if (idx == static_cast<size_t>(-1)) return false;
      a->vna_name = static_cast<uint32_t>(idx);
    }
  }
  if (needs == 0) {
    s->flags |= SEC_EXCLUDE;
    return true;
  }
  s->size = 16 * (needs + auxes);
  s->contents = static_cast<uint8_t*>(zel_zalloc(dynobj, s->size));
  if (!s->contents) return false;
  ot->verneed_count = needs;
  return _zel_elf_add_dynamic_entry(info, DT_VERNEED, 0) &&
         _zel_elf_add_dynamic_entry(info, DT_VERNEEDNUM, needs);
}

}  // namespace

bool zel_elf_size_dynamic_sections(zel* output, const char* soname, const char* rpath,
                                   const char* filter, const char* const* auxiliary_filters,
                                   zel_link_info* info, zel_section** interp,
                                   zel_version_tree* verdefs) {
  if (interp) *interp = nullptr;
  if (output->target->flavour != zel_target_elf_flavour) return true;
  set_stack_flags(output, info);
  if (!_zel_elf_merge_property_notes(info)) return false;
  if (!is_elf_hash_table(info->hash)) return true;
  elf_link_hash_table* htab = elf_hash_table(info);
  htab->got_initial = htab->got_initial_offset;
  htab->plt_initial = htab->plt_initial_offset;
  const elf_backend_data* bed = get_elf_backend_data(output);
  if (bed->always_size_sections && !bed->always_size_sections(output, info)) return false;
  zel* dynobj = htab->dynamic_file;
  if (!dynobj) return true;
  if (htab->dynamic_sections_made) {
    if (interp) *interp = zel_get_section_by_name(dynobj, ".interp");
    for (elf_link_needed* n = htab->needed; n; n = n->next) {
      if (n->no_add_needed) continue;
      if (n->as_needed && !n->used) continue;
      n->used = true;
      if (!add_string_entry(info, DT_NEEDED, n->name)) return false;
    }
    if (soname && !add_string_entry(info, DT_SONAME, soname)) return false;
    if (info->symbolic) {
      if (!_zel_elf_add_dynamic_entry(info, DT_SYMBOLIC, 0)) return false;
      info->dt_flags |= DF_SYMBOLIC;
    }
    if (rpath) {
      size_t idx = _zel_elf_strtab_add(htab->dynamic_strings, rpath, true);
      if (idx == static_cast<size_t>(-1) || !_zel_elf_add_dynamic_entry(info, DT_RPATH, idx))
        return false;
      if (info->new_dynamic_tags) {
        _zel_elf_strtab_addref(htab->dynamic_strings, idx);
        if (!_zel_elf_add_dynamic_entry(info, DT_RUNPATH, idx)) return false;
      }
    }
    if (filter && !add_string_entry(info, DT_FILTER, filter)) return false;
    for (const char* const* p = auxiliary_filters; p && *p; ++p)
      if (!add_string_entry(info, DT_AUXILIARY, *p)) return false;
    walk_state st{info, output, false, 0, verdefs};
    zel_link_hash_traverse(info->hash, fix_and_export, &st);
    if (st.failed) return false;
    if (!elf_link_assign_versions(output, info, &verdefs)) return false;
    elf_link_traverse_noting_dynamic(info, adjust_dynamic_symbol, &st);
    if (st.failed) return false;
    if (named_function_present(info, info->init_function) &&
        !_zel_elf_add_dynamic_entry(info, DT_INIT, 0))
      return false;
    if (named_function_present(info, info->fini_function) &&
        !_zel_elf_add_dynamic_entry(info, DT_FINI, 0))
      return false;
    if (section_has_input(output, ".preinit_array")) {
      if (!info->executable) {
        // Each input that brings such a section is named once.
        for (zel* in = info->input_files; in; in = in->link_next) {
          if (in->target->flavour != zel_target_elf_flavour || !in->private_data) continue;
          for (zel_section* s = in->sections; s; s = s->next)
            if (elf_section_data_of(s) && elf_section_data_of(s)->this_header.sh_type == SHT_PREINIT_ARRAY) {
              _zel_error_handler("%B: .preinit_array section is not allowed in DSO", in);
              break;
            }
        }
        zel_set_error(zel_error_nonrepresentable_section);
        return false;
      }
      if (!_zel_elf_add_dynamic_entry(info, DT_PREINIT_ARRAY, 0) ||
          !_zel_elf_add_dynamic_entry(info, DT_PREINIT_ARRAYSZ, 0))
        return false;
    }
    if (section_has_input(output, ".init_array") &&
        (!_zel_elf_add_dynamic_entry(info, DT_INIT_ARRAY, 0) ||
         !_zel_elf_add_dynamic_entry(info, DT_INIT_ARRAYSZ, 0)))
      return false;
    if (section_has_input(output, ".fini_array") &&
        (!_zel_elf_add_dynamic_entry(info, DT_FINI_ARRAY, 0) ||
         !_zel_elf_add_dynamic_entry(info, DT_FINI_ARRAYSZ, 0)))
      return false;
    zel_section* dynstr = zel_get_section_by_name(dynobj, ".dynstr");
    if (dynstr && dynstr->output_section != &zel_abs_section) {
      if (info->emit_hash && !_zel_elf_add_dynamic_entry(info, DT_HASH, 0)) return false;
      if (info->emit_rez_hash && !_zel_elf_add_dynamic_entry(info, DT_REZ_HASH, 0)) return false;
      if (!_zel_elf_add_dynamic_entry(info, DT_STRTAB, 0) ||
          !_zel_elf_add_dynamic_entry(info, DT_SYMTAB, 0) ||
          !_zel_elf_add_dynamic_entry(info, DT_STRSZ, 0) ||
          !_zel_elf_add_dynamic_entry(info, DT_SYMENT, 16))
        return false;
    }
  }
  if (bed->size_dynamic_sections && !bed->size_dynamic_sections(output, info)) return false;
  if (!htab->dynamic_sections_made) return true;
  if (!elf_link_size_version_definitions(output, info, soname, verdefs)) return false;
  zel_vma flags = info->dt_flags;
  if ((info->new_dynamic_tags && flags != 0) || (flags & DF_STATIC_TLS)) {
    if (!_zel_elf_add_dynamic_entry(info, DT_FLAGS, flags)) return false;
  } else if ((flags & DF_BIND_NOW) && !_zel_elf_add_dynamic_entry(info, DT_BIND_NOW, 0)) {
    return false;
  }
  if (info->dt_flags_1 != 0) {
    if (info->executable) info->dt_flags_1 &= ~static_cast<zel_vma>(0x8 | 0x20 | 0x40);
    if (!_zel_elf_add_dynamic_entry(info, DT_FLAGS_1, info->dt_flags_1)) return false;
  }
  if (!size_version_needs(output, info, dynobj)) return false;
  zel_section* versym = zel_get_section_by_name(dynobj, ".rez.version");
  if (versym && elf_tdata(output)->verneed_count == 0 && elf_tdata(output)->verdef_count == 0)
    versym->flags |= SEC_EXCLUDE;
  return true;
}

bool _zel_elf_adjust_dynamic_copy(elf_link_hash_entry* h, zel_section* dynbss) {
  zel_section* sec = h->root.u.def.section;
  unsigned power = sec ? sec->alignment_power : 0;
  zel_vma value = h->root.u.def.value;
  while (power > 0 && (value & ((static_cast<zel_vma>(1) << power) - 1)) != 0) --power;
  if (power > dynbss->alignment_power) dynbss->alignment_power = power;
  uint64_t align = static_cast<uint64_t>(1) << power;
  uint64_t at = (static_cast<uint64_t>(dynbss->size) + align - 1) & ~(align - 1);
  if (at > 0xffffffffu) at = 0xffffffffu;
  h->root.u.def.section = dynbss;
  h->root.u.def.value = static_cast<zel_vma>(at);
  dynbss->size = static_cast<zel_size_type>(at) + h->size;
  return true;
}

zel_section* _zel_elf_tls_setup(zel* output, zel_link_info* info) {
  zel_section* first = nullptr;
  for (zel_section* o = output->sections; o; o = o->next)
    if (o->flags & SEC_THREAD_LOCAL) {
      first = o;
      break;
    }
  // The TLS segment starts as aligned as its most aligned section: each thread's block is
  // laid out with that alignment, which the segment's size is rounded to.
  if (first)
    for (zel_section* o = first->next; o && (o->flags & SEC_THREAD_LOCAL); o = o->next)
      if (o->alignment_power > first->alignment_power) first->alignment_power = o->alignment_power;
  if (is_elf_hash_table(info->hash)) elf_hash_table(info)->tls_section = first;
  return first;
}
