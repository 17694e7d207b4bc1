// Adding an ELF input's symbols to the ELF link hash table: the global symbols of an
// object (or the dynamic symbols of a shared object) merged into their entries with the
// ELF rules (elf_merge_symbol.cc; size, type, alignment and visibility merged here with
// their warnings), the file's symbol-to-entry array, the trial of a library linked as
// needed (elf_link_as_needed.cc), and for a regular input the relocation scan through the
// back end's check-relocations hook and the merging of its stabs.
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zel/elf/elf_link_add.h"
#include "zel/elf/elf_link.h"
#include "zel/elf/elf_internal.h"
#include "zel/libzel/libzel.h"

namespace {

unsigned log2_floor(zel_vma v) {
  unsigned p = 0;
  while (p < 31 && (static_cast<zel_vma>(2) << p) <= v) ++p;
  return p;
}

unsigned trailing_zeros(zel_vma v) {
  if (v == 0) return 32;
  unsigned n = 0;
  while ((v & 1) == 0) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Reads one global ELF symbol into the generic terms of the link; false to skip it.
bool classify(zel* file, const elf_sym& isym, elf_symbol_input* in) {
  unsigned bind = ELF_ST_BIND(isym.st_info);
  if (bind == STB_LOCAL) return false;  // a local symbol among the globals: ignored
  in->flags = bind == STB_WEAK ? SYM_WEAK : SYM_GLOBAL;
  in->value = isym.st_value;
  in->common = false;
  if (isym.st_shndx == SHN_UNDEF) {
    in->sec = &zel_und_section;
    in->flags = bind == STB_WEAK ? SYM_WEAK : 0;
  } else if (isym.st_shndx == SHN_ABS) {
    in->sec = &zel_abs_section;
  } else if (isym.st_shndx == SHN_COMMON) {
    in->sec = &zel_com_section;
    in->value = isym.st_size;
    in->flags = 0;
    in->common = true;
  } else if (isym.st_shndx >= SHN_LORESERVE && isym.st_shndx <= SHN_HIRESERVE) {
    in->sec = &zel_abs_section;
  } else {
    in->sec = zel_section_from_elf_index(file, isym.st_shndx);
    if (!in->sec) in->sec = &zel_abs_section;
    else if ((file->flags & (EXEC_P | DYNAMIC)) == 0) {
      // A definition in a dropped group member is a reference to the kept copy.
      if (elf_discarded_section(in->sec) && in->sec->kept_instead) {
        in->sec = &zel_und_section;
        in->flags = bind == STB_WEAK ? SYM_WEAK : 0;
        in->value = 0;
      }
    } else {
      // The values of an executable or shared input are addresses.
      in->value -= in->sec->vma;
    }
  }
  if (ELF_ST_TYPE(isym.st_info) == STT_FUNC) in->flags |= SYM_FUNCTION;
  else if (ELF_ST_TYPE(isym.st_info) == STT_OBJECT) in->flags |= SYM_OBJECT;
  else if (ELF_ST_TYPE(isym.st_info) == STT_TLS) in->flags |= SYM_THREAD_LOCAL;
  in->definition = !zel_is_und_section(in->sec) && !in->common;
  in->own_section = in->sec;
  return true;
}


void check_alignment(zel* file, elf_link_hash_entry* h, const elf_symbol_input& in,
                     unsigned old_alignment, zel* old_file) {
  if (!elf_is_definition_kind(h->root.type)) return;
  bool this_common = in.common;
  if (old_alignment == 0 && !this_common) return;
  zel_section* sec = h->root.u.def.section;
  unsigned def_align = trailing_zeros(h->root.u.def.value);
  if (sec && sec->owner && (sec->owner->flags & DYNAMIC) == 0 && sec->alignment_power < def_align)
    def_align = sec->alignment_power;
  unsigned common_align = this_common ? log2_floor(in.value) : old_alignment;
  zel* common_file = this_common ? file : old_file;
  zel* def_file = this_common ? old_file : file;
  if (def_align >= common_align) return;
  if (!def_file) {
    _zel_error_handler(
        "Warning: alignment %u of common symbol `%s' in %B is greater than the alignment (%u) of its section %A",
        common_file, sec, 1u << common_align, h->root.root.string, 1u << def_align);
  } else {
    _zel_error_handler("Warning: alignment %u of symbol `%s' in %B is smaller than %u in %B",
                       def_file, common_file, 1u << def_align, h->root.root.string,
                       1u << common_align);
  }
}

void merge_attributes(zel* file, zel_link_info* info, elf_link_hash_entry* h,
                      const elf_sym& isym, const elf_symbol_input& in, zel* old_file,
                      uint32_t old_size, unsigned old_type, const elf_merge_result& m) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  bool dynamic = (file->flags & DYNAMIC) != 0;
  h->non_elf_origin = 0;
  if (isym.st_size != 0 && !zel_is_und_section(in.sec) && (in.definition || h->size == 0)) {
    if (old_size != 0 && old_size != isym.st_size && in.definition && old_file &&
        !m.size_change_ok)
      _zel_error_handler("Warning: size of symbol `%s' changed from %lu in %B to %lu in %B",
                         old_file, file, h->root.root.string, static_cast<unsigned long>(old_size),
                         static_cast<unsigned long>(isym.st_size));
    h->size = isym.st_size;
  }
  if (h->root.type == zel_link_entry_common) h->size = h->root.u.c.common_size;
  unsigned type = ELF_ST_TYPE(isym.st_info);
  if (type == STT_COMMON) type = STT_OBJECT;
  if (type != STT_NOTYPE && (in.definition || h->type == 0)) {
    if (old_type != 0 && old_type != type && !bed->has(ELF_BF_ACCEPT_TYPE_CHANGE) &&
        !m.type_change_ok)
      _zel_error_handler("Warning: type of symbol `%s' changed from %d to %d in %B", file,
                         h->root.root.string, static_cast<int>(old_type), static_cast<int>(type));
    h->type = static_cast<uint8_t>(type);
    if (type == STT_RELC || type == STT_SRELC) elf_hash_table(info)->complex_symbols = true;
  }
  if (!dynamic) {
    unsigned vis = isym.st_other & 3;
    if (in.definition && file->containing_archive && file->containing_archive->no_export &&
        vis != STV_INTERNAL)
      vis = STV_HIDDEN;
    unsigned old = elf_visibility(h);
    if (vis != 0) {
      unsigned merged = old == 0 ? vis : (vis < old ? vis : old);
      h->other = static_cast<uint8_t>((h->other & ~3) | merged);
    }
    // A common is no definition yet: the link allocates it unless a definition wins.
    if (in.definition) h->def_in_object = 1;
    else {
      h->ref_from_object = 1;
      if (!(in.flags & SYM_WEAK)) h->ref_from_object_nonweak = 1;
    }
  } else {
    if (in.definition) {
      h->def_in_shared = 1;
      h->shared_def_seen = 1;
    } else {
      h->ref_from_shared = 1;
    }
  }
  if (in.definition && (in.sec->flags & SEC_DEBUGGING))
    _zel_elf_link_hash_hide_symbol(info, h, true);
}

// Runs the back end's relocation scan over every section of a regular input.
bool scan_relocations(zel* file, zel_link_info* info) {
  const elf_backend_data* bed = get_elf_backend_data(info->output_file);
  if (!bed->check_relocs || info->relocatable) return true;
  if (file->target->flavour != zel_target_elf_flavour) return true;
  // Relocations written for another vector's rules are not the back end's to scan.
  const elf_backend_data* ibed = get_elf_backend_data(file);
  if (!ibed->relocs_compatible || !ibed->relocs_compatible(file->target, info->output_file->target))
    return true;
  elf_reloc_buffer buffer;
  for (zel_section* s = file->sections; s; s = s->next) {
    if (!(s->flags & SEC_RELOC) || s->relocation_count == 0) continue;
    if ((s->flags & SEC_DEBUGGING) &&
        (info->strip == zel_strip_all || info->strip == zel_strip_debugger))
      continue;
    if (s->output_section == &zel_abs_section) continue;
    elf_rela* relocs = buffer.read(file, s);
    if (!relocs || !bed->check_relocs(file, info, s, relocs)) return false;
  }
  return true;
}

// Hands a regular input's ".stab" sections (".stab" or ".stab.N") to the stabs merger,
// which shares their strings through one ".stabstr" and drops repeated header files.
bool link_stabs(zel* file, zel_link_info* info) {
  if (info->traditional_format || info->strip == zel_strip_all || info->strip == zel_strip_debugger ||
      !is_elf_hash_table(info->hash))
    return true;
  zel_section* stabstr = zel_get_section_by_name(file, ".stabstr");
  if (!stabstr) return true;
  zel_size_type string_offset = 0;
  for (zel_section* s = file->sections; s; s = s->next) {
    if (std::strcmp(s->name, ".stab") != 0 &&
        !(std::strncmp(s->name, ".stab.", 6) == 0 && std::isdigit(static_cast<unsigned char>(s->name[6]))))
      continue;
    if ((s->flags & SEC_MERGE) || zel_is_abs_section(s->output_section)) continue;
    elf_section_data* esd = elf_section_data_of(s);
    if (!_zel_link_section_stabs(file, &elf_hash_table(info)->stabs, s, stabstr, &esd->section_info,
                                 &string_offset))
      return false;
    if (esd->section_info) s->sec_info_kind = ZEL_SEC_INFO_STABS;
  }
  return true;
}

// The steps that end adding a regular input: the relocation scan, then its stabs.
bool finish_regular_input(zel* file, zel_link_info* info) {
  return scan_relocations(file, info) && link_stabs(file, info);
}

// A regular definition "name@@VERSION" (the default version, written by .symver) also
// answers the plain name: "name" becomes an indirect symbol to it unless something
// defines "name" already.
bool add_default_symbol(zel* file, zel_link_info* info, elf_link_hash_entry* h, bool collect) {
  const char* full = h->root.root.string;
  const char* at = std::strchr(full, '@');
  if (!at || at[1] != '@') return true;
  std::string plain(full, static_cast<size_t>(at - full));
  zel_link_hash_entry* e = zel_link_hash_lookup(info->hash, plain.c_str(), true, true, false);
  if (!e) return false;
  if (e->type != zel_link_entry_new && e->type != zel_link_entry_undefined &&
      e->type != zel_link_entry_weak_undefined)
    return true;
  zel_link_hash_entry* bh = e;
  if (!_zel_generic_link_add_one_symbol(info, file, e->root.string, SYM_INDIRECT, &zel_ind_section,
                                        0, full, false, collect, &bh))
    return false;
  elf_link_hash_entry* ind = elf_entry(bh);
  if (ind->root.type != zel_link_entry_indirect) return true;
  ind->non_elf_origin = 0;
  const elf_backend_data* bed = get_elf_backend_data(file);
  if (bed->copy_indirect_symbol) bed->copy_indirect_symbol(info, h, ind);
  else _zel_elf_link_hash_copy_indirect(info, h, ind);
  return true;
}

// A regular definition "name@VERSION" (a non-default version, written by .symver) beside
// the plain name defined at the same place: the plain name becomes a hidden indirect
// symbol to the version, so that references to it bind to the version and no plain
// definition is exported besides it.
void hide_plain_names(zel* file, zel_link_info* info, const std::vector<elf_link_hash_entry*>& versioned,
                      elf_link_hash_entry** hashes, size_t count) {
  const elf_backend_data* bed = get_elf_backend_data(file);
  for (elf_link_hash_entry* h : versioned) {
    if (h->root.type != zel_link_entry_defined && h->root.type != zel_link_entry_weak_defined) continue;
    const char* full = h->root.root.string;
    std::string plain(full, static_cast<size_t>(std::strchr(full, '@') - full));
    zel_link_hash_entry* e = zel_link_hash_lookup(info->hash, plain.c_str(), false, false, false);
    if (!e) continue;
    elf_link_hash_entry* hi = elf_entry(e);
    if (hi->root.type != h->root.type || hi->root.u.def.value != h->root.u.def.value ||
        hi->root.u.def.section != h->root.u.def.section)
      continue;
    elf_force_local(info, hi);
    hi->root.type = zel_link_entry_indirect;
    hi->root.u.i.link = &h->root;
    if (bed->copy_indirect_symbol) bed->copy_indirect_symbol(info, h, hi);
    else _zel_elf_link_hash_copy_indirect(info, h, hi);
    for (size_t i = 0; i < count; ++i)
      if (hashes[i] == hi) {
        hashes[i] = h;
        break;
      }
  }
}

// A global's name and its hash in the link hash table, found before the symbols are
// added (name null: the loop finds it, or reports it, the usual way).
struct name_ahead {
  const char* name;
  uint32_t hash;
};

// The names of the globals that have one, hashed ahead of the loop that adds them: the
// loop then starts fetching each lookup's bucket, and a little later its first entry, a
// few symbols before the lookup, rather than waiting on both in turn.
std::vector<name_ahead> names_ahead(zel* file, const elf_shdr* hdr, const elf_sym* syms,
                                    size_t globals) {
  std::vector<name_ahead> out(globals, name_ahead{nullptr, 0});
  elf_object_data* t = elf_tdata(file);
  if (hdr->sh_link >= t->section_header_count || !t->section_headers[hdr->sh_link])
    return out;
  const elf_shdr* strhdr = t->section_headers[hdr->sh_link];
  bool any = false;
  for (size_t i = 0; i < globals && !any; ++i)
    any = ELF_ST_BIND(syms[i].st_info) != STB_LOCAL && syms[i].st_name != 0;
  // The loop reads the table at its first named global anyway.
  const char* table = any ? zel_elf_get_str_section(file, hdr->sh_link) : nullptr;
  if (!table) return out;
  for (size_t i = 0; i < globals; ++i) {
    const elf_sym& isym = syms[i];
    if (ELF_ST_BIND(isym.st_info) == STB_LOCAL || isym.st_name == 0 ||
        isym.st_name >= strhdr->sh_size)
      continue;
    const char* name = table + isym.st_name;
    if (*name) out[i].name = name;
  }
  // A group's signature, hashed when its group was registered, is often a global's name:
  // the symbol the group header names.
  std::vector<bool> hashed(globals);
  const auto* ld = hdr == &t->symtab_header
                       ? static_cast<const elf_link_file_data*>(t->link_data)
                       : nullptr;
  size_t first = hdr->sh_info;
  for (uint32_t k = 0; ld && ld->group_keys && k < ld->group_key_count; ++k) {
    const elf_group_key& key = ld->group_keys[k];
    size_t s = elf_section_data_of(key.group)->this_header.sh_info;
    if (s < first || s - first >= globals || out[s - first].name != key.group->name) continue;
    out[s - first].hash = key.hash;
    hashed[s - first] = true;
  }
  for (size_t i = 0; i < globals; ++i)
    if (out[i].name && !hashed[i]) out[i].hash = zel_hash_string(out[i].name);
  return out;
}

// A section ".rez.warning.SYM" carries the text to print when SYM is referenced. In
// an executable link it becomes a warning symbol, and its bytes reach no output; a
// shared object's warning is moot once SYM is already defined.
bool add_warning_sections(zel* file, zel_link_info* info, bool dynamic) {
  if (!info->executable) return true;
  for (zel_section* s = file->sections; s; s = s->next) {
    if (strncmp(s->name, ".rez.warning.", 13) != 0) continue;
    const char* name = s->name + 13;
    if (dynamic) {
      zel_link_hash_entry* h = zel_link_hash_lookup(info->hash, name, false, false, true);
      while (h && h->type == zel_link_entry_warning) h = h->u.i.link;
      if (h && (h->type == zel_link_entry_defined || h->type == zel_link_entry_weak_defined)) {
        s->size = 0;
        continue;
      }
    }
    zel_size_type len = s->size;
    auto* text = static_cast<char*>(zel_alloc(file, len + 1));
    if (!text || (len && !zel_get_section_contents(file, s, text, 0, len))) return false;
    text[len] = '\0';
    if (!_zel_generic_link_add_one_symbol(info, file, name, SYM_WARNING, s, 0, text, false, false,
                                          nullptr))
      return false;
    if (!info->relocatable) {
      s->size = 0;
      s->flags |= SEC_EXCLUDE;
    }
  }
  return true;
}

// Tells the linker what became of a library linked as needed: 0 its symbols are about
// to be added on trial, 1 they were taken out again, 2 they stay.
bool as_needed_notice(zel_link_info* info, zel* file, zel_vma action) {
  return !info->callbacks || !info->callbacks->notice ||
         info->callbacks->notice(info, nullptr, file, nullptr, action);
}

// The file's section of thread-local commons, made on first need.
zel_section* thread_local_commons(zel* file) {
  zel_section* s = zel_get_section_by_name(file, ".tcommon");
  if (s) return s;
  return zel_make_section_with_flags(file, ".tcommon",
                                     SEC_ALLOC | SEC_IS_COMMON | SEC_LINKER_CREATED | SEC_THREAD_LOCAL);
}

}  // namespace

bool elf_link_add_object_symbols(zel* file, zel_link_info* info) {
  elf_object_data* t = elf_tdata(file);
  bool dynamic = (file->flags & DYNAMIC) != 0;
  // The link relocates and merges section contents as they lie in the file: a
  // compressed section (clang -gz) cannot be linked.
  for (zel_section* s = dynamic ? nullptr : file->sections; s; s = s->next)
    if ((elf_section_data_of(s)->this_header.sh_flags & SHF_COMPRESSED) && s->size != 0) {
      _zel_error_handler("%B: section %A is compressed; link the file with uncompressed debugging sections",
                         file, s);
      zel_set_error(zel_error_bad_value);
      return false;
    }
  if (!add_warning_sections(file, info, dynamic)) return false;
  elf_shdr* hdr;
  size_t first;
  if (dynamic) {
    if (t->dynsym_index == 0) return true;  // a shared object without dynamic symbols
    hdr = &t->dynsym_header;
    first = hdr->sh_info;
  } else {
    hdr = &t->symtab_header;
    first = hdr->sh_info;
  }
  // A shared object has dynamic sections whether or not it links against another; so
  // has a link whose shared inputs came before this first regular one.
  if (!dynamic && !info->relocatable && is_elf_hash_table(info->hash) &&
      (info->shared || elf_hash_table(info)->dynamic_sections_wanted) &&
      info->output_file->target->flavour == zel_target_elf_flavour &&
      !_zel_elf_link_create_dynamic_sections(file, info))
    return false;
  size_t count = hdr->sh_entsize ? hdr->sh_size / hdr->sh_entsize : 0;
  if (count <= first) return dynamic || finish_regular_input(file, info);
  size_t globals = count - first;
  elf_sym* syms = zel_elf_get_elf_syms(file, hdr, globals, first, nullptr, nullptr, nullptr);
  if (!syms) return false;
  std::unique_ptr<elf_sym, decltype(&std::free)> hold(syms, &std::free);
  elf_link_file_data* ld = elf_link_data(file);
  if (!ld) return false;
  auto** hashes = static_cast<elf_link_hash_entry**>(
      zel_zalloc2(file, static_cast<zel_size_type>(globals), sizeof(elf_link_hash_entry*)));
  if (!hashes) return false;
  ld->sym_hashes = hashes;
  ld->sym_hash_count = static_cast<uint32_t>(globals);
  const elf_backend_data* bed = get_elf_backend_data(file);
  bool collect = bed->has(ELF_BF_COLLECT_CONSTRUCTORS);
  // A shared input: the dynamic sections, its DT_NEEDED name, and the version of each
  // dynamic symbol.
  std::unique_ptr<uint8_t, decltype(&std::free)> versyms(nullptr, &std::free);
  // A library reached only through another's needs, or linked only as needed, becomes
  // needed when one of its definitions serves a regular reference; one linked as needed
  // adds its symbols on trial.
  bool add_needed = true;
  elf_link_needed* needed_entry = nullptr;
  std::unique_ptr<elf_as_needed_snapshot, decltype(&elf_as_needed_free)> snapshot(nullptr,
                                                                                &elf_as_needed_free);
  if (dynamic && !info->relocatable && is_elf_hash_table(info->hash) &&
      info->output_file->target->flavour == zel_target_elf_flavour) {
    elf_link_hash_table* htab = elf_hash_table(info);
    elf_link_needed** needs_tail = htab->input_needs_tail ? htab->input_needs_tail : &htab->input_needs;
    int begun = elf_link_begin_shared_input(file, info, &needed_entry);
    if (begun < 0) return false;
    if (begun == 0) return true;
    bool unreadable;
    versyms.reset(elf_read_versyms(file, count, &unreadable));
    if (unreadable) return false;
    add_needed = (t->dyn_lib_class & (DYN_AS_NEEDED | DYN_DT_NEEDED | DYN_NO_NEEDED)) == 0;
    if (t->dyn_lib_class & DYN_AS_NEEDED) {
      snapshot.reset(elf_as_needed_save(info, file, needs_tail));
      if (!snapshot || !as_needed_notice(info, file, 0)) return false;
    }
  }

  bool defines_ifunc = false;
  std::vector<elf_link_hash_entry*> versioned;
  zel_hash_table* table = &info->hash->table;
  std::vector<name_ahead> ahead = names_ahead(file, hdr, syms, globals);
  constexpr size_t kBucketAhead = 12, kEntryAhead = 6;
  for (size_t i = 0; i < globals; ++i) {
    if (i + kBucketAhead < globals && ahead[i + kBucketAhead].name)
      zel_hash_prefetch_bucket(table, ahead[i + kBucketAhead].hash);
    if (i + kEntryAhead < globals && ahead[i + kEntryAhead].name)
      zel_hash_prefetch_entry(table, ahead[i + kEntryAhead].hash);
    const elf_sym& isym = syms[i];
    elf_symbol_input in{};
    if (!classify(file, isym, &in)) continue;
    in.name = ahead[i].name ? ahead[i].name
                            : zel_elf_string_from_elf_section(file, hdr->sh_link, isym.st_name);
    if (!in.name) return false;
    if (!*in.name) continue;
    if (dynamic && ELF_ST_BIND(isym.st_info) == STB_LOCAL) continue;
    elf_verdef* verdef = nullptr;
    // A library without version words gives its definitions the version made for it
    // (the last one); its references stay unversioned, as it needs nothing by version.
    bool default_version = dynamic && !versyms && info->default_imported_version && t->verdef_count &&
                           (in.definition || in.common);
    if (versyms || default_version) {
      uint16_t v = versyms ? static_cast<uint16_t>(H_GET_16(file, versyms.get() + 2 * (first + i)))
                           : static_cast<uint16_t>(t->verdef_count);
      bool failed;
      in.name = elf_shared_symbol_name(file, isym, in.name, v, in.definition || in.common, &verdef, &failed);
      if (failed) return false;
      if (!in.name) continue;
    }
    if (in.common && ELF_ST_TYPE(isym.st_info) == STT_TLS && !info->relocatable) {
      // A thread-local common is allocated in the thread-local block, not in ".bss".
      in.sec = thread_local_commons(file);
      if (!in.sec) return false;
      in.own_section = in.sec;
    } else if (bed->add_symbol_hook) {
      zel_section* sec = in.sec;
      zel_vma value = in.value;
      if (!bed->add_symbol_hook(file, info, const_cast<elf_sym*>(&isym), &in.name, &in.flags,
                                &sec, &value))
        return false;
      if (!in.name) continue;
      in.sec = sec;
      in.value = value;
    }
    // (A lookup that follows no links is the table's own.)
    zel_link_hash_entry* root = reinterpret_cast<zel_link_hash_entry*>(
        in.name == ahead[i].name
            ? zel_hash_lookup_hashed(table, in.name, ahead[i].hash, true, false)
            : zel_hash_lookup(table, in.name, true, false));
    if (!root) return false;
    elf_link_hash_entry* h = elf_entry(root);
    if (!dynamic) zel_elf_link_mark_dynamic_symbol(info, h, &isym);
    elf_link_hash_entry* r = elf_real_entry(h);
    zel* old_file = elf_link_owner_of(r);
    uint32_t old_size = r->size;
    unsigned old_type = r->type;
    unsigned old_alignment = r->root.type == zel_link_entry_common && r->root.u.c.common_info
                                 ? r->root.u.c.common_info->alignment_power
                                 : 0;
    zel_section* old_common_section = r->root.type == zel_link_entry_common && r->root.u.c.common_info
                                          ? r->root.u.c.common_info->section
                                          : nullptr;
    elf_merge_result m;
    if (!elf_merge_symbol(info, file, h, &in, isym, &old_alignment, &m)) return false;
    if (m.skip) {
      // The entry keeps its binding, but the listings still see this file's symbol: a
      // shared definition of what the program keeps to itself, a later weak definition.
      if (!zel_link_notice(info, root->root.string, file, in.sec, in.value)) return false;
      hashes[i] = r;
      continue;
    }
    bool took_shared_definition = dynamic && in.definition && !elf_is_definition_kind(r->root.type);
    zel_link_hash_entry* bh = root;
    if (!_zel_generic_link_add_one_symbol(info, file, in.name, in.flags, in.sec, in.value,
                                          nullptr, false, collect, &bh))
      return false;
    h = elf_real_entry(elf_entry(bh));
    hashes[i] = h;
    if (in.common && h->root.type == zel_link_entry_common && h->root.u.c.common_info) {
      // A common's alignment comes from its value field; the largest one stays. (The
      // generic step just set one from the size when the size grew.)
      unsigned align = isym.st_shndx == SHN_COMMON ? log2_floor(isym.st_value ? isym.st_value : 1)
                                                   : in.own_section->alignment_power;
      h->root.u.c.common_info->alignment_power = align > old_alignment ? align : old_alignment;
      // A shared object's variable that joined a common grows it where the regular input
      // put it: none of the shared object's sections reach the output.
      if (dynamic && old_common_section && h->root.u.c.common_info->section &&
          h->root.u.c.common_info->section->owner == file)
        h->root.u.c.common_info->section = old_common_section;
    }
    if (!dynamic && in.definition && ELF_ST_TYPE(isym.st_info) == STT_REZ_IFUNC)
      defines_ifunc = true;
    check_alignment(file, h, in, old_alignment, old_file);
    merge_attributes(file, info, h, isym, in, old_file, old_size, old_type, m);
    if (took_shared_definition && elf_link_owner_of(h) == file) h->version = verdef;
    if (!add_needed && in.definition && h->ref_from_object) {
      if (t->dyn_lib_class & DYN_NO_NEEDED) {
        _zel_error_handler("%B: may not supply the definition of `%s': it is linked only for "
                           "the needs of a library given under --no-add-needed",
                           file, in.name);
        zel_set_error(zel_error_bad_value);
        return false;
      }
      if ((t->dyn_lib_class & DYN_AS_NEEDED) && !_zel_elf_link_create_dynamic_sections(file, info))
        return false;
      t->dyn_lib_class &= ~DYN_AS_NEEDED;
      add_needed = true;
      if (needed_entry) needed_entry->used = true;
    }
    if (!dynamic && in.definition && elf_link_owner_of(h) == file &&
        !add_default_symbol(file, info, h, collect))
      return false;
    if (!dynamic && in.definition) {
      const char* at = std::strchr(in.name, '@');
      if (at && at[1] != '@') versioned.push_back(h);
    }
  }
  if (snapshot) {
    if (t->dyn_lib_class & DYN_AS_NEEDED) {
      // Nothing of the library was wanted: it leaves the link as it found it.
      if (bed->as_needed_cleanup && !bed->as_needed_cleanup(file, info)) return false;
      elf_as_needed_restore(info, file, snapshot.get());
      if (needed_entry) needed_entry->dropped = true;
      return as_needed_notice(info, file, 1);
    }
    if (!as_needed_notice(info, file, 2)) return false;
  }
  hide_plain_names(file, info, versioned, hashes, globals);
  const elf_backend_data* obed = get_elf_backend_data(info->output_file);
  if (defines_ifunc && !info->relocatable && obed->create_ifunc_sections &&
      !obed->create_ifunc_sections(file, info))
    return false;
  return dynamic || finish_regular_input(file, info);
}

bool zel_elf_link_add_symbols(zel* file, zel_link_info* info) {
  if (!is_elf_hash_table(info->hash) ||
      info->output_file->target->flavour != zel_target_elf_flavour)
    return _zel_generic_link_add_symbols(file, info);
  switch (file->format) {
    case zel_object: return elf_link_add_object_symbols(file, info);
    case zel_archive: return elf_link_add_archive_symbols(file, info);
    default:
      zel_set_error(zel_error_wrong_format);
      return false;
  }
}

bool elf32_generic_link_add_symbols(zel* file, zel_link_info* info) {
  // The generic vectors know no relocation of any machine: an input of theirs links only
  // when it has none. The refusal is reported once for each section with relocations.
  bool failed = false;
  for (zel_section* s = file->sections; s; s = s->next) {
    if (!(s->flags & SEC_RELOC)) continue;
    _zel_error_handler("%B: Relocations in generic ELF (EM: %d)", file,
                       static_cast<int>(elf_elfheader(file)->e_machine));
    zel_set_error(zel_error_wrong_format);
    failed = true;
  }
  return !failed && zel_elf_link_add_symbols(file, info);
}
