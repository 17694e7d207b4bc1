// The output symbols of an ELF final link: each input's local symbols that survive the
// strip and discard settings, then one symbol per global entry, as ELF symbols of the
// output that the object writer numbers and writes (locals first).
#include <cstdlib>
#include <cstring>
#include <memory>

#include "support/prefetch.h"
#include "zel/elf/elf_link.h"
#include "zel/elf/elf_link_final.h"

namespace {

bool kept_name(const zel_link_info* info, const char* name) {
  return info->keep_hash && zel_hash_lookup(info->keep_hash, name, false, false);
}

uint32_t type_flags(unsigned type) {
  switch (type) {
    case STT_FUNC:
    case STT_REZ_IFUNC: return SYM_FUNCTION;
    case STT_OBJECT:
    case STT_COMMON: return SYM_OBJECT;
    case STT_TLS: return SYM_THREAD_LOCAL;
    default: return 0;
  }
}

// An output symbol in `sec` (an input section, a pseudo section or an output section) at
// `value` from its start.
elf_symbol* new_symbol(elf_final_link_state* st, const char* name, zel_section* sec,
                       zel_vma value, uint32_t flags, uint32_t size, uint8_t other,
                       uint8_t info_type) {
  auto* sym = reinterpret_cast<elf_symbol*>(zel_make_empty_symbol(st->output));
  if (!sym) return nullptr;
  sym->symbol.name = name;
  sym->symbol.section = sec;
  sym->symbol.flags = flags;
  // A thread-local symbol's value is its offset in the TLS segment.
  if ((flags & SYM_THREAD_LOCAL) && st->tls_section && !st->info->relocatable &&
      !zel_is_abs_section(sec) && !zel_is_und_section(sec))
    value -= st->tls_section->vma;
  sym->symbol.value = value;
  sym->internal_elf_sym.st_size = size;
  sym->internal_elf_sym.st_other = other;
  sym->internal_elf_sym.st_info = info_type;
  return sym;
}


// The back end's look at a symbol about to be written; a binding it changes becomes the
// symbol's.
bool output_symbol_hook(elf_final_link_state* st, const char* name, elf_symbol* sym,
                        zel_section* sec, elf_link_hash_entry* h) {
  const elf_backend_data* bed = get_elf_backend_data(st->output);
  if (!bed->link_output_symbol_hook) return true;
  elf_sym& es = sym->internal_elf_sym;
  unsigned bind = ELF_ST_BIND(es.st_info);
  if (!bed->link_output_symbol_hook(st->info, name, &es, sec, h)) return false;
  unsigned now = ELF_ST_BIND(es.st_info);
  if (now == bind) return true;
  uint32_t& flags = sym->symbol.flags;
  flags &= ~(SYM_LOCAL | SYM_GLOBAL | SYM_WEAK);
  if (now == STB_LOCAL) flags |= SYM_LOCAL;
  else if (now == STB_WEAK) flags |= SYM_WEAK;
  else if (!zel_is_und_section(sym->symbol.section)) flags |= SYM_GLOBAL;
  return true;
}

bool is_stripped(const zel_link_info* info, const char* name) {
  return info->strip == zel_strip_all || (info->strip == zel_strip_some && !kept_name(info, name));
}

// Whether a shared input other than the symbol's own file defines it with a hidden base or
// first version, which the loader binds an unversioned reference to, though the link did
// not. The file of an undefined symbol is the library that refers to it, one loaded for
// another's DT_NEEDED entry; that of a defined or common one is its section's.
bool elf_link_check_versioned_symbol(zel_link_info* info, elf_link_hash_entry* h) {
  if (!is_elf_hash_table(info->hash)) return false;
  zel_link_hash_entry* root = &h->root;
  zel* owner;
  switch (root->type) {
    case zel_link_entry_undefined:
    case zel_link_entry_weak_undefined:
      owner = root->u.undef.file;
      if (!owner || !(owner->flags & DYNAMIC) || !(elf_tdata(owner)->dyn_lib_class & DYN_DT_NEEDED))
        return false;
      break;
    case zel_link_entry_defined:
    case zel_link_entry_weak_defined:
      owner = root->u.def.section ? root->u.def.section->owner : nullptr;
      break;
    case zel_link_entry_common:
      owner = root->u.c.common_info && root->u.c.common_info->section
                  ? root->u.c.common_info->section->owner
                  : nullptr;
      break;
    default: return false;
  }
  const char* name = root->root.string;
  for (elf_link_needed* n = elf_hash_table(info)->needed; n; n = n->next) {
    zel* file = n->by;
    // A library linked as needed and found not needed is not loaded with the output;
    // one that another library needs is, whether or not the output names it.
    if (file == owner || !(file->flags & DYNAMIC) || n->dropped) continue;
    elf_object_data* t = elf_tdata(file);
    if (t->dynsym_index == 0) continue;
    elf_shdr* hdr = &t->dynsym_header;
    size_t count = hdr->sh_entsize ? hdr->sh_size / hdr->sh_entsize : 0;
    // An unordered table (no first-global index) is scanned whole.
    size_t first = hdr->sh_info < count ? hdr->sh_info : 0;
    if (count <= first) continue;
    bool unreadable;
    std::unique_ptr<uint8_t, decltype(&std::free)> versyms(elf_read_versyms(file, count, &unreadable), &std::free);
    if (!versyms) continue;
    elf_sym* syms = zel_elf_get_elf_syms(file, hdr, count - first, first, nullptr, nullptr, nullptr);
    if (!syms) continue;
    std::unique_ptr<elf_sym, decltype(&std::free)> hold(syms, &std::free);
    for (size_t i = 0; i < count - first; ++i) {
      const elf_sym& sym = syms[i];
      if (ELF_ST_BIND(sym.st_info) == STB_LOCAL || sym.st_shndx == SHN_UNDEF) continue;
      const char* sym_name = zel_elf_string_from_elf_section(file, hdr->sh_link, sym.st_name);
      if (!sym_name || std::strcmp(sym_name, name) != 0) continue;
      unsigned v = H_GET_16(file, versyms.get() + 2 * (first + i));
      // A visible version would have met the reference already.
      if ((v & VERSYM_HIDDEN) == 0) continue;
      v &= ~VERSYM_HIDDEN;
      if (v == VER_NDX_GLOBAL || v == VER_NDX_GLOBAL + 1) return true;
    }
  }
  return false;
}

// The back end's finishing of a dynamic symbol, as it changes the ".symtab" copy of the
// symbol: for a symbol with a dynamic index or made local, unless a program's local one
// (or a shared object's hidden undefined weak one), once the dynamic sections exist.
void finish_symbol(elf_final_link_state* st, elf_link_hash_entry* h, zel_section** sec,
                   zel_vma* value) {
  zel_link_info* info = st->info;
  const elf_backend_data* bed = get_elf_backend_data(st->output);
  if (!bed->finish_output_symbol || info->relocatable || !is_elf_hash_table(info->hash) ||
      !elf_hash_table(info)->dynamic_sections_made)
    return;
  if (h->dynamic_index == -1 && !h->made_local) return;
  bool undefined_weak = h->root.type == zel_link_entry_weak_undefined;
  if (!((info->shared && (elf_visibility(h) == STV_DEFAULT || !undefined_weak)) || !h->made_local))
    return;
  elf_sym sym{};
  bool undefined = zel_is_und_section(*sec), absolute = zel_is_abs_section(*sec);
  sym.st_shndx = undefined ? SHN_UNDEF : absolute ? SHN_ABS : 1;
  sym.st_value = undefined || absolute ? *value : *value + elf_section_address(*sec);
  bed->finish_output_symbol(info, h, &sym);
  if (sym.st_shndx == SHN_UNDEF) {
    *sec = &zel_und_section;
    *value = sym.st_value;
  } else if (sym.st_shndx == SHN_ABS && !absolute) {
    *sec = &zel_abs_section;
    *value = sym.st_value;
  }
}

struct global_pass {
  elf_final_link_state* st;
  bool failed;
};

bool output_extsym(zel_link_hash_entry* root, void* data) {
  auto* p = static_cast<global_pass*>(data);
  elf_final_link_state* st = p->st;
  zel_link_info* info = st->info;
  if (root->type == zel_link_entry_warning) {
    root = root->u.i.link;
    if (!root || root->type == zel_link_entry_new) return true;
  }
  elf_link_hash_entry* h = elf_entry(root);
  if (h->output_index >= 0) return true;
  // A symbol that a kept relocation names is written in any case.
  bool needed = h->output_index == -2;
  const char* name = root->root.string;
  zel_section* sec;
  zel_vma value = 0;
  uint32_t flags = type_flags(h->type);
  switch (root->type) {
    case zel_link_entry_new:
    case zel_link_entry_indirect: return true;
    case zel_link_entry_undefined:
    case zel_link_entry_weak_undefined:
      // A program's shared library that needs a symbol nobody defines would fail when
      // loaded or when the symbol is first called.
      if (root->type == zel_link_entry_undefined && h->ref_from_shared && !h->ref_from_object &&
          !info->relocatable && info->unresolved_in_shared != zel_report_ignore) {
        const elf_backend_data* bed = get_elf_backend_data(st->output);
        if (!(bed->ignore_undef_symbol && bed->ignore_undef_symbol(h)) &&
            !elf_link_check_versioned_symbol(info, h) &&
            !info->callbacks->undefined_symbol(info, name, root->u.undef.file, nullptr, 0,
                                               info->unresolved_in_shared == zel_report_error)) {
          p->failed = true;
          return false;
        }
      }
      // Symbols only a shared object or nobody refers to are not written.
      if (!h->ref_from_object && !info->relocatable) return true;
      // The type stays: a reference to a thread-local variable must still be one when a
      // relocatable output is linked again.
      sec = &zel_und_section;
      flags |= root->type == zel_link_entry_weak_undefined ? SYM_WEAK : 0;
      break;
    case zel_link_entry_defined:
    case zel_link_entry_weak_defined:
      sec = root->u.def.section;
      value = root->u.def.value;
      if (!sec) return true;
      // A definition only in a shared input is not this file's (the output, itself a
      // shared object or a position-independent program, holds the linker's own).
      if (sec->owner && sec->owner != st->output && (sec->owner->flags & DYNAMIC)) {
        if (!h->ref_from_object) return true;
        // It keeps its type (a function, a variable) as its ".dynsym" entry does.
        sec = &zel_und_section;
        value = 0;
        break;
      }
      if (!zel_is_abs_section(sec) && sec->output_section &&
          (sec->output_section == &zel_abs_section ||
           elf_removed_from_output(st->output, sec->output_section))) {
        // In a dropped section. A kept relocation may still name it (a virtual-table
        // entry relocation, which keeps no section alive, against a table garbage
        // collection removed): it is written without its definition.
        if (!needed) return true;
        sec = &zel_und_section;
        value = 0;
        break;
      }
      flags |= root->type == zel_link_entry_weak_defined ? SYM_WEAK : SYM_GLOBAL;
      break;
    case zel_link_entry_common:
      // A common symbol the link did not allocate (-r without -d) stays common, its
      // value the alignment it asks for.
      sec = &zel_com_section;
      value = root->u.c.common_size;
      flags |= SYM_GLOBAL;
      break;
    default: return true;
  }
  // A program's symbol that a shared library refers to but that stays local to the
  // program: the loader would find no definition for the library.
  if (!info->relocatable && info->executable && h->made_local && h->ref_from_shared &&
      !h->shared_def_seen && !h->weak_in_shared && !elf_link_check_versioned_symbol(info, h)) {
    unsigned v = elf_visibility(h);
    zel* definer = zel_is_abs_section(sec) || !sec->owner ? st->output : sec->owner;
    _zel_error_handler("%B: %s symbol `%s' in %B is referenced by DSO", st->output, definer,
                       v == STV_INTERNAL ? "internal" : v == STV_HIDDEN ? "hidden" : "local", name);
    zel_set_error(zel_error_bad_value);
    p->failed = true;
    return false;
  }
  if (is_stripped(info, name) && !needed) return true;
  unsigned vis = elf_visibility(h);
  bool defined = !zel_is_und_section(sec);
  // A symbol that may not leave this link must be defined inside it: no other module
  // could supply it.
  if (!info->relocatable && vis != STV_DEFAULT && root->type == zel_link_entry_undefined &&
      !h->def_in_object) {
    const char* what = vis == STV_PROTECTED ? "protected" : vis == STV_INTERNAL ? "internal" : "hidden";
    _zel_error_handler("%B: %s symbol `%s' isn't defined", st->output, what, name);
    zel_set_error(zel_error_bad_value);
    p->failed = true;
    return false;
  }
  // Hidden and internal symbols of a final link are local to it.
  if (!info->relocatable && defined && (vis == STV_HIDDEN || vis == STV_INTERNAL || h->made_local)) {
    if (info->discard == zel_discard_all) return true;
    flags = (flags & ~(SYM_GLOBAL | SYM_WEAK)) | SYM_LOCAL;
  }
  finish_symbol(st, h, &sec, &value);
  uint8_t bind = (flags & SYM_LOCAL) ? STB_LOCAL : (flags & SYM_WEAK) ? STB_WEAK : STB_GLOBAL;
  elf_symbol* sym = new_symbol(st, name, sec, value, flags, h->size, h->other,
                               static_cast<uint8_t>(ELF_ST_INFO(bind, h->type)));
  if (sym && root->type == zel_link_entry_common && root->u.c.common_info)
    sym->internal_elf_sym.st_value = static_cast<zel_vma>(1) << root->u.c.common_info->alignment_power;
  if (!sym || !output_symbol_hook(st, name, sym, sec, h) ||
      !elf_add_output_symbol(st, &sym->symbol)) {
    p->failed = true;
    return false;
  }
  h->output_index = static_cast<int32_t>(st->output->symbol_count - 1);
  return true;
}

bool output_extsym_step(zel_hash_entry* e, void* data) {
  return output_extsym(reinterpret_cast<zel_link_hash_entry*>(e), data);
}

}  // namespace

bool elf_removed_from_output(const zel* output, const zel_section* os) {
  if (os->owner != output) return false;
  return os->next == nullptr ? output->section_last != os : os->next->prev != os;
}

bool elf_add_output_symbol(elf_final_link_state* st, zel_symbol* sym) {
  zel* out = st->output;
  if (out->symbol_count + 1 >= st->symbol_room) {
    size_t room = st->symbol_room ? st->symbol_room * 2 : 256;
    auto** grown = static_cast<zel_symbol**>(
        zel_alloc2(out, static_cast<zel_size_type>(room), sizeof(zel_symbol*)));
    if (!grown) return false;
    if (out->symbol_count) std::memcpy(grown, out->output_symbols, out->symbol_count * sizeof(zel_symbol*));
    out->output_symbols = grown;
    st->symbol_room = room;
  }
  out->output_symbols[out->symbol_count++] = sym;
  out->output_symbols[out->symbol_count] = nullptr;
  return true;
}

// The output symbol of a local symbol named `name`, in `sec`.
static zel_symbol* output_local(elf_final_link_state* st, const char* name, const elf_sym& s,
                                zel_section* sec) {
  unsigned type = ELF_ST_TYPE(s.st_info);
  uint32_t flags = SYM_LOCAL | type_flags(type);
  zel_section* where = sec;
  zel_vma value = s.st_value;
  if (type == STT_FILE) {
    flags = SYM_LOCAL | SYM_FILE;
    where = &zel_abs_section;
  } else if (sec->sec_info_kind == ZEL_SEC_INFO_MERGE) {
    value = _zel_elf_rel_local_sym(st->output, &s, &where, 0);
  }
  elf_symbol* sym = new_symbol(st, name, where, value, flags, s.st_size, s.st_other, s.st_info);
  if (!sym || !output_symbol_hook(st, name, sym, sec, nullptr) ||
      !elf_add_output_symbol(st, &sym->symbol))
    return nullptr;
  return &sym->symbol;
}

bool elf_output_local_symbols(elf_final_link_state* st, zel* input, elf_sym* syms,
                              zel_section** sections, uint32_t count) {
  zel_link_info* info = st->info;
  if (info->strip == zel_strip_all) return true;
  // A symbol that a kept relocation names is written whatever the discard settings say.
  bool some_needed = st->emit_relocs && !st->needed_locals.empty();
  if (info->discard == zel_discard_all && !some_needed) return true;
  elf_shdr* symtab = &elf_tdata(input)->symtab_header;
  // Each symbol's section is a cache miss: those of the symbols some steps on are asked
  // for ahead.
  constexpr uint32_t kAhead = 8;
  for (uint32_t i = 1; i < count; ++i) {
    if (i + kAhead < count && ELF_ST_TYPE(syms[i + kAhead].st_info) != STT_SECTION &&
        sections[i + kAhead])
      prefetch_line(&sections[i + kAhead]->output_section);
    const elf_sym& s = syms[i];
    unsigned type = ELF_ST_TYPE(s.st_info);
    if (type == STT_SECTION) continue;
    zel_section* sec = sections[i];
    if (!sec) continue;
    bool ordinary = !zel_is_const_section(sec);
    if (ordinary && (!sec->output_section || sec->output_section == &zel_abs_section ||
                     elf_removed_from_output(st->output, sec->output_section)))
      continue;
    bool needed = some_needed && i < st->needed_locals.size() && st->needed_locals[i];
    if (info->discard == zel_discard_all && !needed) continue;
    const char* name = zel_elf_string_from_elf_section(input, symtab->sh_link, s.st_name);
    if (!name) return false;
    if (!needed && info->strip == zel_strip_some && !kept_name(info, name)) continue;
    if (!needed && type != STT_FILE && _zel_elf_is_local_label_name(input, name) &&
        (info->discard == zel_discard_local_labels ||
         (info->discard == zel_discard_merged_locals && (sec->flags & SEC_MERGE) &&
          !info->relocatable)))
      continue;
    zel_symbol* sym = output_local(st, name, s, sec);
    if (!sym) return false;
    if (st->emit_relocs) elf_record_local_symbol(st, input, i, count, sym);
  }
  return true;
}

bool elf_output_global_symbols(elf_final_link_state* st) {
  global_pass p{st, false};
  // Each definition is read through its section, and its section's file.
  auto ahead = [](const zel_hash_entry* e) {
    auto* root = reinterpret_cast<const zel_link_hash_entry*>(e);
    if ((root->type == zel_link_entry_defined || root->type == zel_link_entry_weak_defined) &&
        root->u.def.section) {
      prefetch_line(root->u.def.section);
      prefetch_line(&root->u.def.section->owner);
    }
  };
  zel_hash_traverse_ahead(&st->info->hash->table, output_extsym_step, &p, ahead);
  return !p.failed;
}
