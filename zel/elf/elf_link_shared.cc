// What an ELF link keeps of its shared inputs: the soname and run path read from each
// one's ".dynamic", the list of shared inputs in link order with the DT_NEEDED name each
// would get, and the versioned names under which a shared input's non-default versions
// enter the link hash table ("name@VERSION"), so that they never clash with the default.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zel/elf/elf_internal.h"
#include "zel/elf/elf_link.h"
#include "zel/libzel/libzel.h"

bool elf_read_dynamic_names(zel* file) {
  elf_object_data* t = elf_tdata(file);
  if (t->dynamic_names_read) return true;
  t->dynamic_names_read = true;
  zel_section* s = zel_get_section_by_name(file, ".dynamic");
  if (!s) return true;
  const elf_shdr& hdr = elf_section_data_of(s)->this_header;
  if (hdr.sh_type != SHT_DYNAMIC || hdr.sh_size < 8) return true;
  if (!elf_range_in_file(file, hdr.sh_offset, hdr.sh_size)) {
    zel_set_error(zel_error_file_truncated, file);
    return false;
  }
  uint8_t* raw = elf_read_malloc(file, hdr.sh_offset, hdr.sh_size);
  if (!raw) return false;
  std::unique_ptr<uint8_t, decltype(&std::free)> hold(raw, &std::free);
  const char* runpath = nullptr;
  const char* rpath = nullptr;
  elf_link_needed** tail = &t->dt_needs;
  for (uint64_t off = 0; off + 8 <= hdr.sh_size; off += 8) {
    elf_dyn d{};
    zel_elf32_swap_dyn_in(file, raw + off, &d);
    if (d.d_tag == DT_NULL) break;
    if (d.d_tag != DT_SONAME && d.d_tag != DT_RUNPATH && d.d_tag != DT_RPATH &&
        d.d_tag != DT_NEEDED)
      continue;
    const char* str = zel_elf_string_from_elf_section(file, hdr.sh_link, d.d_val);
    if (!str) return false;
    if (d.d_tag == DT_SONAME) t->dt_name = str;
    else if (d.d_tag == DT_RUNPATH) runpath = str;
    else if (d.d_tag == DT_RPATH) rpath = str;
    else {
      auto* n = static_cast<elf_link_needed*>(zel_zalloc(file, sizeof(elf_link_needed)));
      if (!n) return false;
      n->by = file;
      n->name = str;
      *tail = n;
      tail = &n->next;
    }
  }
  t->dt_runpath = runpath ? runpath : rpath;
  return true;
}

void zel_elf_set_dyn_lib_class(zel* file, unsigned lib_class) {
  if (file->target->flavour == zel_target_elf_flavour && file->private_data)
    elf_tdata(file)->dyn_lib_class = lib_class;
}

unsigned zel_elf_get_dyn_lib_class(zel* file) {
  if (file->target->flavour == zel_target_elf_flavour && file->private_data)
    return elf_tdata(file)->dyn_lib_class;
  return DYN_NORMAL;
}

void zel_elf_set_dt_needed_name(zel* file, const char* name) {
  if (file->target->flavour == zel_target_elf_flavour && file->private_data)
    elf_tdata(file)->dt_name = name;
}

const char* zel_elf_get_dt_soname(zel* file) {
  if (file->target->flavour != zel_target_elf_flavour || !file->private_data) return nullptr;
  return elf_tdata(file)->dt_name;
}

const char* zel_elf_get_runpath(zel* file) {
  if (file->target->flavour != zel_target_elf_flavour || !file->private_data) return nullptr;
  return elf_tdata(file)->dt_runpath;
}

const elf_link_needed* zel_elf_get_needed_list(zel*, zel_link_info* info) {
  if (!is_elf_hash_table(info->hash)) return nullptr;
  return elf_hash_table(info)->input_needs;
}

bool zel_elf_get_zel_needed_list(zel* file, const elf_link_needed** list) {
  *list = nullptr;
  if (file->target->flavour != zel_target_elf_flavour || file->format != zel_object ||
      !(file->flags & DYNAMIC) || !file->private_data)
    return true;
  if (!elf_read_dynamic_names(file)) return false;
  *list = elf_tdata(file)->dt_needs;
  return true;
}

// Called once per shared input before its symbols are added.
int elf_link_begin_shared_input(zel* file, zel_link_info* info, elf_link_needed** entry) {
  elf_link_hash_table* htab = elf_hash_table(info);
  elf_object_data* t = elf_tdata(file);
  // A library linked as needed makes them when it turns out to be needed.
  if (!(t->dyn_lib_class & DYN_AS_NEEDED) && !_zel_elf_link_create_dynamic_sections(file, info))
    return -1;
  if (!elf_read_dynamic_names(file)) return -1;
  const char* name = t->dt_name ? t->dt_name : file->filename;
  for (elf_link_needed* n = htab->needed; n; n = n->next)
    // Named again: the earlier one stays, unless it was linked as needed and not needed.
    if (std::strcmp(n->name, name) == 0 && !n->dropped) return 0;
  // Asked to, the link gives a library's unversioned symbols a version named after the
  // name the library is needed by.
  bool default_version = info->default_imported_version;
  if (default_version && !t->dt_name) t->dt_name = name;
  if ((t->verdef_index || t->verneed_index || default_version) && !t->verdefs && !t->verneeds &&
      !_zel_elf_slurp_version_tables(file, default_version))
    return -1;
  auto* n = static_cast<elf_link_needed*>(zel_zalloc(file, sizeof(elf_link_needed)));
  if (!n) return -1;
  n->by = file;
  n->name = name;
  // A library found only because another one needs it is named when the program uses
  // it, unless the one that needs it was given under --no-add-needed.
  n->as_needed = (t->dyn_lib_class & (DYN_AS_NEEDED | DYN_DT_NEEDED)) != 0;
  n->no_add_needed = (t->dyn_lib_class & DYN_NO_NEEDED) != 0;
  if (!htab->needed_tail) htab->needed_tail = &htab->needed;
  *entry = n;
  *htab->needed_tail = n;
  htab->needed_tail = &n->next;
  // Its own needs join the list the linker searches for.
  if (!htab->input_needs_tail) htab->input_needs_tail = &htab->input_needs;
  for (elf_link_needed* d = t->dt_needs; d; d = d->next) {
    auto* copy = static_cast<elf_link_needed*>(zel_zalloc(file, sizeof(elf_link_needed)));
    if (!copy) return -1;
    *copy = *d;
    copy->next = nullptr;
    *htab->input_needs_tail = copy;
    htab->input_needs_tail = &copy->next;
  }
  return 1;
}

uint8_t* elf_read_versyms(zel* file, size_t count, bool* unreadable) {
  *unreadable = false;
  const elf_object_data* t = elf_tdata(file);
  if (t->versym_index == 0 || t->versym_header.sh_size < 2 * count) return nullptr;
  uint8_t* words = elf_read_malloc(file, t->versym_header.sh_offset, static_cast<uint32_t>(2 * count));
  *unreadable = words == nullptr;
  return words;
}

namespace {

// Whether the file's version needs list the version number `other`.
bool needs_version(const elf_object_data* t, unsigned other) {
  for (unsigned i = 0; t->verneeds && i < t->verneed_count; ++i)
    for (const elf_vernaux* a = t->verneeds[i].vn_aux_list; a; a = a->vna_next_aux)
      if (a->vna_other == other) return true;
  return false;
}

}  // namespace

// The name one dynamic symbol of a shared input is entered under, and its version
// definition: a hidden (non-default) version of a definition is entered as
// "name@VERSION"; null when the symbol is local to its version (index 0).
const char* elf_shared_symbol_name(zel* file, const elf_sym& isym, const char* name, uint16_t versym,
                                   bool definition, elf_verdef** verdef, bool* failed) {
  *verdef = nullptr;
  *failed = false;
  elf_object_data* t = elf_tdata(file);
  unsigned idx = versym & VERSYM_VERSION;
  // The number must name a version of the file where it would become part of the name:
  // a hidden version, or a later one of anything but a version's own absolute symbol.
  bool named = idx > VER_NDX_GLOBAL &&
               ((versym & VERSYM_HIDDEN) || isym.st_shndx != SHN_ABS || ELF_ST_TYPE(isym.st_info) == STT_FUNC);
  if (!definition) {
    if (named && !needs_version(t, idx)) {
      _zel_error_handler("%B: %s: invalid needed version %d", file, name, static_cast<int>(idx));
      zel_set_error(zel_error_bad_value);
      *failed = true;
      return nullptr;
    }
    return name;
  }
  if (idx == VER_NDX_LOCAL) return nullptr;
  if (named && (idx > t->verdef_count || !t->verdefs || !t->verdefs[idx - 1].vd_name)) {
    _zel_error_handler("%B: %s: invalid version %u (max %d)", file, name, idx,
                       static_cast<int>(t->verdef_count));
    zel_set_error(zel_error_bad_value);
    *failed = true;
    return nullptr;
  }
  if (idx == VER_NDX_GLOBAL || idx > t->verdef_count || !t->verdefs) return name;
  elf_verdef* d = &t->verdefs[idx - 1];
  if (!d->vd_name) return name;
  *verdef = d;
  if (!(versym & VERSYM_HIDDEN)) return name;
  size_t a = std::strlen(name), b = std::strlen(d->vd_name);
  auto* full = static_cast<char*>(zel_alloc(file, a + b + 2));
  if (!full) {
    *failed = true;
    return nullptr;
  }
  std::memcpy(full, name, a);
  full[a] = '@';
  std::memcpy(full + a + 1, d->vd_name, b + 1);
  return full;
}
