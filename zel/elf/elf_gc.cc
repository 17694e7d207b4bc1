// Section garbage collection of the ELF linker. Roots are the sections with SEC_KEEP
// (KEEP statements, the entry and -u symbols, sections that shared objects refer to);
// marking follows their relocations, keeps whole groups, and for code sections the
// relocations of the FDEs that describe them (the LSDA and the personality routine), so
// that ".eh_frame" itself never keeps code alive. What stays unmarked is excluded and its
// symbols become local.
#include "zel/elf/elf_gc.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

#include "zel/elf/elf_gc_state.h"
#include "zel/libzel/libzel.h"

namespace {

// A null private_data means there is no ELF header or symbol table to look at, so such a file is
// passed over even when its target is ELF.
bool is_elf_input(const zel* file) {
  return file->target->flavour == zel_target_elf_flavour && file->private_data;
}

bool defined(const elf_link_hash_entry* h) {
  return h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined;
}

// A C identifier: the names for which the linker provides __start_ and __stop_ symbols.
bool c_identifier(const char* s) {
  if (!*s) return false;
  for (; *s; ++s)
    if (!(*s == '_' || (*s >= '0' && *s <= '9') || (*s >= 'a' && *s <= 'z') ||
          (*s >= 'A' && *s <= 'Z')))
      return false;
  return true;
}

}  // namespace

namespace ixo::elf_gc {

// Reads a file's local symbols on the first request and caches the outcome, failure included: a
// later call for a file that failed returns null without reading or reporting again.
gc_state::file_symbols* gc_state::symbols_of(zel* file) {
  auto [it, fresh] = symbols.try_emplace(file);
  file_symbols& fs = it->second;
  if (!fresh) return fs.ok ? &fs : nullptr;
  elf_shdr* symtab = &elf_tdata(file)->symtab_header;
  // A zero entry size gives a total of 0 instead of a division by zero, and the clamp below stops
  // a local count larger than the table from being believed.
  uint32_t total = symtab->sh_entsize ? symtab->sh_size / symtab->sh_entsize : 0;
  fs.local_count = std::min<uint32_t>(symtab->sh_info, total);
  fs.locals.resize(fs.local_count ? fs.local_count : 1);
  fs.ok = fs.local_count == 0 ||
          (_zel_size_fits_file(file, static_cast<uint64_t>(fs.local_count) * 16) &&
           zel_elf_get_elf_syms(file, symtab, fs.local_count, 0, fs.locals.data(), nullptr,
                                nullptr));
  if (!fs.ok) {
    info->callbacks->message("%P%X: can not read symbols: %E\n");
    return nullptr;
  }
  fs.hashes = elf_link_data(file);
  return &fs;
}

// Replaces the contents of `out`, so one vector can serve many sections; a section without
// relocations yields an empty list and success. The array read is copied and then freed here.
bool gc_state::read_relocs(zel_section* sec, std::vector<elf_rela>* out) {
  out->clear();
  if (!(sec->flags & SEC_RELOC) || sec->relocation_count == 0) return true;
  elf_rela* r = _zel_elf_link_read_relocs(sec->owner, sec, nullptr);
  if (!r) return false;
  out->assign(r, r + sec->relocation_count);
  std::free(r);
  return true;
}

// Finds the section a relocation refers to. A null result with `*hp` set means a global symbol
// that led to no section, which mark_reloc needs to tell apart from no symbol at all.
zel_section* gc_state::reloc_section(zel_section* sec, elf_rela* rel, elf_link_hash_entry** hp) {
  *hp = nullptr;
  file_symbols* fs = symbols_of(sec->owner);
  if (!fs) return nullptr;
  unsigned idx = ELF32_R_SYM(rel->r_info);
  if (idx == 0) return nullptr;
  if (idx >= fs->local_count) {
    // Globals are numbered from sh_info: with sh_info 5, symbol 7 is hash slot 2. If the local
    // count was clamped below sh_info, an index between the two wraps to a huge value and fails
    // the bound check.
    uint32_t k = idx - elf_tdata(sec->owner)->symtab_header.sh_info;
    if (!fs->hashes || k >= fs->hashes->sym_hash_count || !fs->hashes->sym_hashes[k])
      return nullptr;
    elf_link_hash_entry* h = elf_real_entry(fs->hashes->sym_hashes[k]);
    *hp = h;
    return hook(sec, info, rel, h, nullptr);
  }
  return hook(sec, info, rel, nullptr, &fs->locals[idx]);
}

// The bit is set before the section is queued, so a section enters the work list at most once and
// reference cycles end. Nothing is followed here; drain does that, which avoids deep recursion.
void gc_state::mark(zel_section* sec) {
  if (sec->gc_mark || zel_is_const_section(sec) || !sec->owner) return;
  sec->gc_mark = 1;
  if (!is_elf_input(sec->owner)) return;  // only its bit: it is never swept
  work.push_back(sec);
}

// For "__start_my_set" the rest is "my_set", and every section of that name in the non-dynamic ELF
// inputs is marked, since the symbol spans them all.
void gc_state::mark_start_stop(const char* name) {
  const char* rest = nullptr;
  if (std::strncmp(name, "__start_", 8) == 0) rest = name + 8;
  else if (std::strncmp(name, "__stop_", 7) == 0) rest = name + 7;
  if (!rest || !c_identifier(rest)) return;
  // The name index is built at the first such reference, so links without one don't pay for the
  // walk over all sections.
  if (!by_name_built) {
    for (zel* in = info->input_files; in; in = in->link_next)
      if (is_elf_input(in) && !(in->flags & DYNAMIC))
        for (zel_section* s = in->sections; s; s = s->next)
          if (c_identifier(s->name)) by_name[s->name].push_back(s);
    by_name_built = true;
  }
  auto it = by_name.find(rest);
  if (it == by_name.end()) return;
  for (zel_section* s : it->second) mark(s);
}

void gc_state::mark_reloc(zel_section* sec, elf_rela* rel) {
  elf_link_hash_entry* h;
  zel_section* target = reloc_section(sec, rel, &h);
  if (target) {
    mark(target);
  } else if (h && (h->root.type == zel_link_entry_undefined ||
                   h->root.type == zel_link_entry_weak_undefined ||
                   h->root.type == zel_link_entry_new)) {
    // The symbols the linker will provide around an orphan section keep that section.
    mark_start_stop(h->root.root.string);
  }
}

// Takes sections off the work list until it is empty; each may push more. False means that
// relocations could not be read, and the marks are then incomplete.
bool gc_state::drain() {
  std::vector<elf_rela> relocs;
  while (!work.empty()) {
    zel_section* sec = work.back();
    work.pop_back();
    // Marking one neighbour is enough for a whole group: in a ring A, B, C, popping A queues B, B
    // queues C, and C finds A already marked.
    if (elf_section_data* esd = elf_section_data_of(sec))
      if (esd->next_in_group) mark(esd->next_in_group);
    // An ".eh_frame" that was split into FDEs is not followed as a whole, as that would keep every
    // function it describes. For a file without one the lookup gives null, which matches no
    // section.
    if (sec != eh_frame_of[sec->owner]) {
      if (!read_relocs(sec, &relocs)) return false;
      for (size_t i = 0; i < relocs.size(); ++i) mark_reloc(sec, &relocs[i]);
    }
    if (!mark_fdes(sec)) return false;
  }
  return true;
}

}  // namespace ixo::elf_gc

using ixo::elf_gc::gc_state;

// Turns the listed symbols into roots by flagging their sections, so it has to run before the
// roots are collected. Undefined names are passed over, and absolute symbols have no input section
// to keep.
void _zel_elf_gc_keep(zel_link_info* info) {
  for (zel_gc_symbol* s = info->gc_symbol_list; s; s = s->next) {
    zel_link_hash_entry* h = zel_link_hash_lookup(info->hash, s->name, false, false, false);
    if (h && (h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined) &&
        !zel_is_abs_section(h->u.def.section))
      h->u.def.section->flags |= SEC_KEEP;
  }
}

// In an executable a definition becomes a root when a shared object refers to it. In a shared
// library, default and protected definitions from objects are roots too, because users outside
// this link may need them.
bool zel_elf_gc_mark_dynamic_ref_symbol(elf_link_hash_entry* h, void* data) {
  auto* info = static_cast<zel_link_info*>(data);
  if (h->root.type == zel_link_entry_warning && h->root.u.i.link)
    h = elf_entry(h->root.u.i.link);
  unsigned vis = elf_visibility(h);
  if (defined(h) &&
      (h->ref_from_shared ||
       (!info->executable && h->def_in_object && vis != STV_INTERNAL && vis != STV_HIDDEN)))
    h->root.u.def.section->flags |= SEC_KEEP;
  return true;
}

// An undefined global gives null, which lets mark_reloc try the __start_ and __stop_ names.
zel_section* _zel_elf_gc_mark_hook(zel_section* sec, zel_link_info*, elf_rela*,
                                   elf_link_hash_entry* h, elf_sym* sym) {
  if (h) {
    if (defined(h)) return h->root.u.def.section;
    if (h->root.type == zel_link_entry_common) return h->root.u.c.common_info->section;
    return nullptr;
  }
  return zel_section_from_elf_index(sec->owner, sym->st_shndx);
}

namespace {

struct sweep_data {
  zel_link_info* info;
  const elf_backend_data* bed;
};

// Definitions in shared objects, and in sections without an owner, are left alone, as the sweep
// never removes those.
bool hide_unmarked(zel_link_hash_entry* e, void* data) {
  auto* d = static_cast<sweep_data*>(data);
  elf_link_hash_entry* h = elf_entry(e);
  if (h->root.type == zel_link_entry_warning && h->root.u.i.link)
    h = elf_entry(h->root.u.i.link);
  if (!defined(h)) return true;
  zel_section* s = h->root.u.def.section;
  if (s->gc_mark || !s->owner || (s->owner->flags & DYNAMIC)) return true;
  elf_force_local(d->info, h);
  return true;
}

// "Removing unused section '%s' in file '%B'": the error handler substitutes only the
// file and section directives, and in argument order, so the name goes into the format.
void report_removed(zel_section* s) {
  std::string format = "Removing unused section '";
  for (const char* p = s->name; *p; ++p) {
    // A section named "a%b" is written as "a%%b", so its percent sign is not taken for a
    // directive.
    if (*p == '%') format += '%';
    format += *p;
  }
  format += "' in file '%B'";
  _zel_error_handler(format.c_str(), s->owner);
}

bool sweep(gc_state& st, const elf_backend_data* bed) {
  zel_link_info* info = st.info;
  std::vector<elf_rela> relocs;
  for (zel* in = info->input_files; in; in = in->link_next) {
    if (!is_elf_input(in) || (in->flags & DYNAMIC)) continue;
    // The sections marked in this loop are kept without being queued, so their relocations keep
    // nothing: debug information about an unused function does not save that function.
    for (zel_section* s = in->sections; s; s = s->next) {
      // Notes describe their whole file (its properties, its ABI), not code of their own.
      if ((s->flags & (SEC_DEBUGGING | SEC_LINKER_CREATED)) ||
          !(s->flags & (SEC_ALLOC | SEC_LOAD | SEC_RELOC)) ||
          (elf_section_data_of(s) && elf_section_data_of(s)->this_header.sh_type == SHT_NOTE))
        s->gc_mark = 1;
      if (s->gc_mark || (s->flags & SEC_EXCLUDE)) continue;
      // A duplicate already dropped in favour of its kept copy was not unused.
      bool duplicate = s->output_section && zel_is_abs_section(s->output_section);
      s->flags |= SEC_EXCLUDE;
      if (info->print_gc_sections && s->size != 0 && !duplicate)
        report_removed(s);
      if (bed->gc_sweep_hook && (s->flags & SEC_RELOC) && s->relocation_count &&
          !duplicate) {
        if (!st.read_relocs(s, &relocs)) return false;
        if (!bed->gc_sweep_hook(in, info, s, relocs.data())) return false;
      }
    }
  }
  // This waits until every file is swept, because the loop above also sets marks; run earlier, it
  // would make symbols in those kept sections local.
  sweep_data d{info, bed};
  zel_link_hash_traverse(info->hash, hide_unmarked, &d);
  return true;
}

struct dynamic_ref {
  bool (*fn)(elf_link_hash_entry*, void*);
  zel_link_info* info;
};

// Adapts the traversal's generic entry and data pointer to the hook, which takes an ELF entry and
// the link info.
bool mark_dynamic_ref(zel_link_hash_entry* e, void* data) {
  auto* d = static_cast<dynamic_ref*>(data);
  return d->fn(elf_entry(e), d->info);
}

}  // namespace

bool zel_elf_gc_sections(zel* output, zel_link_info* info) {
  const elf_backend_data* bed = get_elf_backend_data(output);
  if (!bed->has(ELF_BF_SUPPORTS_GC_SECTIONS) || !is_elf_hash_table(info->hash)) {
    _zel_error_handler("Warning: gc-sections option ignored");
    return true;
  }
  gc_state st;
  st.info = info;
  st.hook = bed->gc_mark_hook ? bed->gc_mark_hook : _zel_elf_gc_mark_hook;
  if (bed->gc_keep) bed->gc_keep(info);
  else _zel_elf_gc_keep(info);
  // The FDE lists must exist before the first drain, which uses them to decide how ".eh_frame" is
  // treated and what a code section keeps.
  st.collect_fdes();
  if (!st.smash_unused_vtable_entries()) return false;
  if (elf_hash_table(info)->dynamic_sections_made) {
    dynamic_ref d{bed->gc_mark_dynamic_ref ? bed->gc_mark_dynamic_ref
                                           : zel_elf_gc_mark_dynamic_ref_symbol,
                  info};
    zel_link_hash_traverse(info->hash, mark_dynamic_ref, &d);
  }
  // Marks persist from file to file, so draining after each one gives the same result in any
  // order; a root already reached from an earlier file is skipped.
  for (zel* in = info->input_files; in; in = in->link_next) {
    if (!is_elf_input(in) || (in->flags & DYNAMIC)) continue;
    for (zel_section* s = in->sections; s; s = s->next)
      if ((s->flags & SEC_KEEP) && !(s->flags & SEC_EXCLUDE) && !s->gc_mark) st.mark(s);
    if (!st.drain()) return false;
  }
  // The back end's last chance to keep sections: whatever is unmarked after this is excluded,
  // apart from the kinds the sweep itself spares.
  if (bed->gc_mark_extra_sections && !bed->gc_mark_extra_sections(info, st.hook)) return false;
  return sweep(st, bed);
}
