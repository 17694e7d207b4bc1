// The i386 dynamic linking of a program or shared object: the PLT and its relocation
// section, the copy-relocation space, the choice for each symbol taken from a shared
// input (PLT entry or copy), the sizing of the PLT, of the GOT's dynamic relocations and
// of the relocations the loader applies to sections, the entries of ".dynamic" the
// back end adds, and the finishing of PLT entries, GOT words and ".dynamic".
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "zel/elf/elf_link.h"
#include "zel/elf/elf_write.h"

namespace {

constexpr zel_vma kNone = static_cast<zel_vma>(-1);
constexpr zel_vma kPltEntry = 16;

// The first PLT entry: push the second GOT word and jump through the third; absolute
// addresses in a program, %ebx-relative in position-independent code.
constexpr uint8_t kPlt0[16] = {0xff, 0x35, 0, 0, 0, 0, 0xff, 0x25, 0, 0, 0, 0, 0, 0, 0, 0};
constexpr uint8_t kPicPlt0[16] = {0xff, 0xb3, 4, 0, 0, 0, 0xff, 0xa3, 8, 0, 0, 0, 0, 0, 0, 0};
// Other entries: jump through the symbol's GOT slot, push the offset of its relocation,
// jump to the first entry.
constexpr uint8_t kPltEntryCode[16] = {0xff, 0x25, 0, 0, 0, 0, 0x68, 0, 0, 0, 0, 0xe9, 0, 0, 0, 0};
constexpr uint8_t kPicPltEntryCode[16] = {0xff, 0xa3, 0, 0, 0, 0, 0x68, 0, 0, 0, 0, 0xe9, 0, 0, 0, 0};

elf_i386_link_hash_entry* i386_entry(elf_link_hash_entry* h) {
  return reinterpret_cast<elf_i386_link_hash_entry*>(h);
}

bool is_defined(const elf_link_hash_entry* h) {
  return h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined;
}

// (An output section, whose file is itself a shared object or a position-independent
// program, holds the linker's and the script's own definitions.)
bool defined_in_shared_input(const elf_link_hash_entry* h) {
  const zel_section* sec = is_defined(h) ? h->root.u.def.section : nullptr;
  return sec && sec->owner && (sec->owner->flags & DYNAMIC) && sec->output_section != sec;
}

struct size_pass {
  zel_link_info* info;
  elf_i386_link_hash_table* htab;
  elf_i386_reloc_counts counts;
};

bool count_dynamic_relocs(zel_link_hash_entry* root, void* data) {
  auto* st = static_cast<size_pass*>(data);
  if (elf_link_hash_entry* h = elf_step_entry(root)) elf_i386_count_entry_relocs(st->info, h, &st->counts);
  return true;
}

// Places the copy of a shared input's variable in ".dynbss", and with it the other names
// the input gives the same variable (a program's `environ` is also the library's
// `__environ`), so that the library's own references reach the copy.
bool copy_with_aliases(zel_link_info* info, elf_link_hash_entry* h) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  zel_section* orig_sec = h->root.u.def.section;
  zel_vma orig_value = h->root.u.def.value;
  zel* lib = orig_sec->owner;
  htab->copy_reloc_section->size += 8;
  h->needs_copy_reloc = 1;
  if (!_zel_elf_adjust_dynamic_copy(h, htab->dynbss_section)) return false;
  elf_link_file_data* ld = static_cast<elf_link_file_data*>(elf_tdata(lib)->link_data);
  if (!ld) return true;
  for (uint32_t i = 0; i < ld->sym_hash_count; ++i) {
    elf_link_hash_entry* a = ld->sym_hashes[i] ? elf_real_entry(ld->sym_hashes[i]) : nullptr;
    if (!a || a == h || !is_defined(a) || a->root.u.def.section != orig_sec ||
        a->root.u.def.value != orig_value || a->def_in_object)
      continue;
    a->root.u.def.section = h->root.u.def.section;
    a->root.u.def.value = h->root.u.def.value;
    a->adjusted = 1;
    if (!zel_elf_link_record_dynamic_symbol(info, a)) return false;
  }
  return true;
}

void put_dyn_reloc(zel* output, zel_section* s, zel_vma offset, unsigned symbol, unsigned type) {
  uint32_t at = s->relocation_count;
  if (!s->contents || 8u * (at + 1) > s->size) {
    _zel_error_handler("%B: dynamic relocation section `%s' overflowed", output, s->name);
    zel_set_error(zel_error_bad_value);
    return;
  }
  elf_rela r{};
  r.r_offset = offset;
  r.r_info = ELF32_R_INFO(symbol, type);
  zel_elf32_swap_reloc_out(output, &r, s->contents + 8 * at);
  s->relocation_count = at + 1;
}

zel_vma address_of(const zel_section* s) { return s ? elf_section_address(s) : 0; }

// The R_386_IRELATIVE records of ".rel.iplt" when they lie among the PLT's records
// (-z nocombreloc puts them in the output's ".rel.plt"); else they are among the others.
zel_section* iplt_records_in_jmprel(const elf_i386_link_hash_table* htab) {
  zel_section* s = htab->iplt_reloc_section;
  if (!s || s->size == 0 || !s->output_section || !htab->plt_reloc_section) return nullptr;
  return s->output_section == htab->plt_reloc_section->output_section ? s : nullptr;
}

// The extent of the loader's other relocations in the output: the allocated REL
// sections, less the run of the PLT's records [`plt_start`, + `plt_size`) where one
// holds them at its start or end. False (with the message) when the run lies inside
// one, between records of other kinds: no pair of tags describes the two apart.
bool rel_extent(zel* output, elf_i386_link_hash_table* htab, zel_vma plt_start, zel_vma plt_size,
                zel_vma* start, zel_vma* size) {
  *start = 0;
  *size = 0;
  zel_section* plt_out = htab->plt_reloc_section ? htab->plt_reloc_section->output_section : nullptr;
  zel_vma plt_end = plt_start + plt_size;
  zel_vma lo = kNone, hi = 0;
  for (zel_section* o = output->sections; o; o = o->next) {
    const elf_section_data* esd = elf_section_data_of(o);
    if (!esd || esd->this_header.sh_type != SHT_REL || !(o->flags & SEC_ALLOC) || o->size == 0)
      continue;
    zel_vma from = o->vma, to = o->vma + o->size;
    if (o == plt_out && plt_size) {
      if (plt_start > from && plt_end < to) {
        _zel_error_handler("%B: the PLT relocations in section `%A' lie among other dynamic "
                           "relocations; give `%s' an output section of its own",
                           output, o, htab->plt_reloc_section->name);
        zel_set_error(zel_error_invalid_operation);
        return false;
      }
      if (plt_start > from) to = plt_start;
      else from = std::max(from, plt_end);
      if (from >= to) continue;
    }
    lo = std::min(lo, from);
    hi = std::max(hi, to);
  }
  if (lo == kNone) return true;
  *start = lo;
  *size = hi - lo;
  return true;
}

// The output section whose address (or size) a ".dynamic" entry gives; null for the
// other tags.
const char* tag_section_name(uint32_t tag) {
  switch (tag) {
    case DT_INIT_ARRAY: case DT_INIT_ARRAYSZ: return ".init_array";
    case DT_FINI_ARRAY: case DT_FINI_ARRAYSZ: return ".fini_array";
    case DT_PREINIT_ARRAY: case DT_PREINIT_ARRAYSZ: return ".preinit_array";
    case DT_HASH: return ".hash";
    case DT_REZ_HASH: return ".rez.hash";
    case DT_STRTAB: return ".dynstr";
    case DT_SYMTAB: return ".dynsym";
    case DT_VERSYM: return ".rez.version";
    case DT_VERNEED: return ".rez.version_r";
    case DT_VERDEF: return ".rez.version_d";
    default: return nullptr;
  }
}

}  // namespace

bool elf_i386_binds_here(const zel_link_info* info, elf_link_hash_entry* h) {
  if (!h || h->made_local) return true;
  // A symbol the script assigns is defined only once the layout is done, after the
  // sizing that asks this: it binds here all the same. (A PROVIDE that overrides a shared
  // input's definition leaves the entry undefined until then.)
  bool assigned_later =
      (h->root.type == zel_link_entry_new || h->root.type == zel_link_entry_undefined) &&
      h->def_in_object;
  if (!is_defined(h) && h->root.type != zel_link_entry_common && !assigned_later) return false;
  if (defined_in_shared_input(h)) return false;
  // -Bsymbolic, or a dynamic list that does not name the symbol, binds it here.
  if (h->dynamic_index == -1 || info->executable || info->symbolic ||
      (info->dynamic && !h->listed_dynamic))
    return true;
  return elf_visibility(h) != STV_DEFAULT;
}

unsigned elf_i386_got_reloc_type(const zel_link_info* info, elf_link_hash_entry* h) {
  auto* eh = i386_entry(h);
  if (eh->tls_type != tls_got_none && eh->tls_type != tls_got_normal) return R_386_NONE;
  if (!elf_i386_binds_here(info, h)) return h->dynamic_index != -1 ? R_386_GLOB_DAT : R_386_NONE;
  if (!info->shared) return R_386_NONE;
  if (is_defined(h) && zel_is_abs_section(h->root.u.def.section)) return R_386_NONE;
  return R_386_RELATIVE;
}

unsigned elf_i386_dynamic_reloc_type(const zel_link_info* info, elf_link_hash_entry* h,
                                     unsigned r_type) {
  bool here = elf_i386_binds_here(info, h);
  if (r_type == R_386_32) {
    if (here) {
      if (!info->shared) return R_386_NONE;
      if (h && is_defined(h) && zel_is_abs_section(h->root.u.def.section)) return R_386_NONE;
      return R_386_RELATIVE;
    }
    if (h->dynamic_index == -1) return R_386_NONE;
    // In a program an undefined weak reference is zero, and a function is reached
    // through its PLT entry.
    if (info->executable && h->root.type == zel_link_entry_weak_undefined) return R_386_NONE;
    if (!info->shared && h->plt.offset != kNone) return R_386_NONE;
    return R_386_32;
  }
  if (r_type == R_386_PC32) {
    if (here || h->dynamic_index == -1 || h->plt.offset != kNone || info->executable)
      return R_386_NONE;
    return R_386_PC32;
  }
  return R_386_NONE;
}

bool elf_i386_create_dynamic_sections(zel* dynobj, zel_link_info* info) {
  if (!elf_i386_create_got(dynobj, info)) return false;
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  constexpr uint32_t f = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_IN_MEMORY | SEC_LINKER_CREATED;
  auto make = [&](const char* name, uint32_t flags, unsigned align) {
    zel_section* s = zel_make_section_with_flags(dynobj, name, flags);
    if (s) s->alignment_power = align;
    return s;
  };
  htab->plt_section = make(".plt", f | SEC_CODE | SEC_READONLY, 4);
  htab->plt_reloc_section = make(".rel.plt", f | SEC_READONLY, 2);
  htab->got_reloc_section = make(".rel.got", f | SEC_READONLY, 2);
  htab->data_reloc_section = make(".rel.data", f | SEC_READONLY, 2);
  htab->dynbss_section = make(".dynbss", SEC_ALLOC | SEC_LINKER_CREATED, 0);
  if (info->executable) htab->copy_reloc_section = make(".rel.bss", f | SEC_READONLY, 2);
  if (!htab->plt_section || !htab->plt_reloc_section || !htab->got_reloc_section ||
      !htab->data_reloc_section || !htab->dynbss_section ||
      (info->executable && !htab->copy_reloc_section))
    return false;
  for (zel_section* s : {htab->plt_reloc_section, htab->got_reloc_section,
                         htab->data_reloc_section, htab->copy_reloc_section})
    if (s) s->entry_size = 8;
  // _PROCEDURE_LINKAGE_TABLE_ marks the start of ".plt" for back ends that want it.
  if (get_elf_backend_data(info->output_file)->has(ELF_BF_DEFINE_PLT_SYMBOL) &&
      !htab->elf.plt_symbol) {
    htab->elf.plt_symbol =
        _zel_elf_define_linkage_sym(dynobj, info, htab->plt_section, "_PROCEDURE_LINKAGE_TABLE_");
    if (!htab->elf.plt_symbol) return false;
  }
  if (htab->is_vxworks)
    return elf_vxworks_create_dynamic_sections(dynobj, info, &htab->plt_unloaded_relocs);
  return true;
}

bool elf_i386_adjust_dynamic_symbol(zel_link_info* info, elf_link_hash_entry* h) {
  bool function = h->type == STT_FUNC || h->type == STT_REZ_IFUNC || h->needs_plt_entry;
  if (function) {
    if (h->plt.refcount <= 0 || elf_i386_binds_here(info, h)) {
      h->plt.offset = kNone;
      h->needs_plt_entry = 0;
    }
    return true;
  }
  h->plt.offset = kNone;
  // Variables of a shared input that a program refers to other than through the GOT are
  // copied into the program.
  if (!info->executable || !defined_in_shared_input(h) || !h->non_got_reference ||
      info->no_copy_relocs)
    return true;
  // Nothing says how many bytes to copy: the reference is left to the loader.
  if (h->size == 0) {
    _zel_error_handler("dynamic variable `%s' is zero size", h->root.root.string);
    return true;
  }
  return copy_with_aliases(info, h);
}

void elf_i386_count_entry_relocs(const zel_link_info* info, elf_link_hash_entry* h,
                                 elf_i386_reloc_counts* counts) {
  elf_i386_link_hash_entry* eh = i386_entry(h);
  if (h->got.offset != kNone) {
    unsigned n = elf_i386_tls_got_relocs(info, h, eh->tls_type);
    if (n == 0 && elf_i386_got_reloc_type(info, h) != R_386_NONE) n = 1;
    counts->got_bytes += 8 * n;
  }
  unsigned n = 0;
  unsigned readonly = 0;
  if (eh->abs_relocs && elf_i386_dynamic_reloc_type(info, h, R_386_32) != R_386_NONE) {
    n += eh->abs_relocs;
    readonly |= eh->readonly_relocs & 1;
  }
  if (eh->pc_relocs && elf_i386_dynamic_reloc_type(info, h, R_386_PC32) != R_386_NONE) {
    n += eh->pc_relocs;
    readonly |= eh->readonly_relocs & 2;
  }
  counts->data_bytes += 8 * n;
  if (readonly) counts->textrel = true;
}

// The loader relocations that the scan counted for fields of ".eh_frame" and that its
// editing made needless: those of dropped entries and of fields rewritten pc-relative.
static void drop_eh_frame_relocs(zel* in, zel_section* s) {
  elf_rela* relocs = _zel_elf_link_read_relocs(in, s, nullptr);
  if (!relocs) return;
  uint32_t nlocal = elf_tdata(in)->symtab_header.sh_info;
  elf_link_file_data* ld = elf_link_data(in);
  elf_section_data* esd = elf_section_data_of(s);
  for (uint32_t i = 0; i < s->relocation_count; ++i) {
    unsigned type = ELF32_R_TYPE(relocs[i].r_info);
    uint32_t index = ELF32_R_SYM(relocs[i].r_info);
    if (type != R_386_32 && type != R_386_PC32) continue;
    zel_vma at = _zel_elf_section_offset(s, relocs[i].r_offset);
    if (at != kEhFrameRemoved && at != kEhFrameNoReloc) continue;
    if (index < nlocal) {
      if (type == R_386_32 && esd->dynamic_relocs) --esd->dynamic_relocs;
      continue;
    }
    if (!ld || index - nlocal >= ld->sym_hash_count || !ld->sym_hashes[index - nlocal]) continue;
    auto* eh = reinterpret_cast<elf_i386_link_hash_entry*>(ld->sym_hashes[index - nlocal]);
    uint32_t& count = type == R_386_32 ? eh->abs_relocs : eh->pc_relocs;
    if (count) --count;
  }
  std::free(relocs);
}

void elf_i386_drop_eh_frame_relocs(zel_link_info* info) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (htab->eh_frame_relocs_dropped) return;
  htab->eh_frame_relocs_dropped = true;
  for (zel* in = info->input_files; in; in = in->link_next) {
    if ((in->flags & DYNAMIC) || in->target->flavour != zel_target_elf_flavour || !in->private_data)
      continue;
    for (zel_section* s = in->sections; s; s = s->next)
      if (s->sec_info_kind == ZEL_SEC_INFO_EH_FRAME && (s->flags & SEC_RELOC) && s->relocation_count)
        drop_eh_frame_relocs(in, s);
  }
}

// Runs inside the back end's sizing, after the GOT words are allocated.
bool elf_i386_size_dynamic_relocs(zel_link_info* info, const elf_i386_reloc_counts* entries) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (!htab->elf.dynamic_sections_made) return true;
  size_pass st{info, htab, {}};
  if (entries) st.counts = *entries;
  else zel_link_hash_traverse(info->hash, count_dynamic_relocs, &st);
  htab->got_reloc_section->size += st.counts.got_bytes;
  htab->data_reloc_section->size += st.counts.data_bytes;
  if (st.counts.textrel) info->dt_flags |= DF_TEXTREL;
  // Relative relocations of local symbols in position-independent output.
  for (zel* in = info->input_files; in; in = in->link_next) {
    if ((in->flags & DYNAMIC) || in->target->flavour != zel_target_elf_flavour || !in->private_data)
      continue;
    auto* ld = static_cast<elf_link_file_data*>(elf_tdata(in)->link_data);
    if (ld && ld->local_got && info->shared)
      for (uint32_t i = 0; i < ld->local_got_count; ++i) {
        if (ld->local_got[i].offset == kNone) continue;
        unsigned kind = ld->local_got_tls_type[i];
        unsigned n = kind == tls_got_none || kind == tls_got_normal
                         ? 1
                         : elf_i386_tls_got_relocs(info, nullptr, kind);
        htab->got_reloc_section->size += 8 * n;
      }
  }
  // The sections the scan found fields in (the sum and the flag do not depend on their
  // order).
  for (uint32_t i = 0; i < htab->dynamic_reloc_section_count; ++i) {
    zel_section* s = htab->dynamic_reloc_sections[i];
    zel* in = s->owner;
    if ((in->flags & DYNAMIC) || in->target->flavour != zel_target_elf_flavour || !in->private_data)
      continue;
    elf_section_data* esd = elf_section_data_of(s);
    if (!esd || esd->dynamic_relocs == 0 || elf_discarded_section(s) || !s->output_section)
      continue;
    htab->data_reloc_section->size += 8 * esd->dynamic_relocs;
    if (s->output_section->flags & SEC_READONLY) info->dt_flags |= DF_TEXTREL;
  }
  // The module number of local-dynamic accesses.
  if (htab->tls_ldm_got.offset != kNone && elf_i386_tls_needs_loader(info, nullptr))
    htab->got_reloc_section->size += 8;
  return true;
}

bool elf_i386_count_dynamic_reloc(elf_i386_link_hash_table* htab, zel_section* sec) {
  if (elf_section_data_of(sec)->dynamic_relocs++ != 0) return true;
  if (htab->dynamic_reloc_section_count == htab->dynamic_reloc_section_room) {
    uint32_t room = htab->dynamic_reloc_section_room ? 2 * htab->dynamic_reloc_section_room : 256;
    auto** grown = static_cast<zel_section**>(zel_hash_allocate(
        &htab->elf.root.table, static_cast<unsigned>(room * sizeof(zel_section*))));
    if (!grown) return false;
    if (htab->dynamic_reloc_section_count)
      std::memcpy(grown, htab->dynamic_reloc_sections,
                  htab->dynamic_reloc_section_count * sizeof(zel_section*));
    htab->dynamic_reloc_sections = grown;
    htab->dynamic_reloc_section_room = room;
  }
  htab->dynamic_reloc_sections[htab->dynamic_reloc_section_count++] = sec;
  return true;
}

void elf_i386_allocate_plt(zel_link_info* info, elf_link_hash_entry* h) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (h->plt.refcount <= 0 || h->dynamic_index == -1 || elf_i386_binds_here(info, h) ||
      !htab->plt_section) {
    h->plt.offset = kNone;
    h->needs_plt_entry = 0;
    return;
  }
  // A VxWorks executable's loader relocates the entries itself: two records for PLT0's
  // operands, and two for each entry.
  zel_section* unloaded = htab->plt_unloaded_relocs;
  if (htab->plt_section->size == 0) {
    htab->plt_section->size = kPltEntry;
    if (unloaded) unloaded->size += 16;
  }
  h->plt.offset = htab->plt_section->size;
  htab->plt_section->size += kPltEntry;
  htab->got_plt_section->size += 4;
  htab->plt_reloc_section->size += 8;
  if (unloaded) unloaded->size += 16;
}

bool elf_i386_add_dynamic_tags(zel_link_info* info) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (!htab->elf.dynamic_sections_made) return true;
  // _PROCEDURE_LINKAGE_TABLE_ keeps an empty ".plt".
  if (htab->plt_section->size == 0 && !htab->elf.plt_symbol) htab->plt_section->flags |= SEC_EXCLUDE;
  if (htab->dynbss_section->size == 0) htab->dynbss_section->flags |= SEC_EXCLUDE;
  auto add = [&](uint32_t tag, zel_vma v) { return _zel_elf_add_dynamic_entry(info, tag, v); };
  if (info->executable && !add(DT_DEBUG, 0)) return false;
  // TLS descriptors have records in ".rel.plt" without any PLT entry, as may indirect
  // functions.
  zel_section* iplt_records = iplt_records_in_jmprel(htab);
  if ((htab->plt_section->size != 0 || htab->plt_reloc_section->size != 0 || iplt_records) &&
      (!add(DT_PLTGOT, 0) || !add(DT_PLTRELSZ, 0) || !add(DT_PLTREL, DT_REL) || !add(DT_JMPREL, 0)))
    return false;
  zel_vma rel = htab->got_reloc_section->size + htab->data_reloc_section->size +
                (htab->copy_reloc_section ? htab->copy_reloc_section->size : 0) +
                (htab->iplt_reloc_section && !iplt_records ? htab->iplt_reloc_section->size : 0);
  if (rel != 0 && (!add(DT_REL, 0) || !add(DT_RELSZ, 0) || !add(DT_RELENT, 8))) return false;
  // The loader makes the sections writable while it relocates them.
  if ((info->dt_flags & DF_TEXTREL) && !add(DT_TEXTREL, 0)) return false;
  if (htab->is_vxworks && !elf_vxworks_add_dynamic_entries(info->output_file, info)) return false;
  return true;
}

void elf_i386_emit_dynamic_reloc(zel* output, zel_link_info* info, zel_vma address,
                                 unsigned symbol, unsigned type) {
  put_dyn_reloc(output, elf_i386_hash_table(info)->data_reloc_section, address, symbol, type);
}

void elf_i386_emit_got_reloc(zel* output, zel_link_info* info, zel_vma address,
                             unsigned symbol, unsigned type) {
  put_dyn_reloc(output, elf_i386_hash_table(info)->got_reloc_section, address, symbol, type);
}

bool elf_i386_finish_dynamic_symbol(zel* output, zel_link_info* info, elf_link_hash_entry* h,
                                    elf_sym* sym) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (h->plt.offset != kNone && htab->plt_section && htab->plt_section->contents) {
    zel_section* plt = htab->plt_section;
    zel_vma index = h->plt.offset / kPltEntry - 1;
    zel_vma slot = 12 + 4 * index;
    zel_vma slot_address = address_of(htab->got_plt_section) + slot;
    uint8_t* e = plt->contents + h->plt.offset;
    std::memcpy(e, info->shared ? kPicPltEntryCode : kPltEntryCode, kPltEntry);
    H_PUT_32(output, info->shared ? slot : slot_address, e + 2);
    H_PUT_32(output, 8 * index, e + 7);
    H_PUT_32(output, -(h->plt.offset + kPltEntry), e + 12);
    // Until the loader resolves it, the slot leads back to the push.
    H_PUT_32(output, address_of(plt) + h->plt.offset + 6, htab->got_plt_section->contents + slot);
    elf_rela r{};
    r.r_offset = slot_address;
    r.r_info = ELF32_R_INFO(static_cast<uint32_t>(h->dynamic_index), R_386_JUMP_SLOT);
    zel_elf32_swap_reloc_out(output, &r, htab->plt_reloc_section->contents + 8 * index);
  }
  if (h->got.offset != kNone && htab->got_section && htab->got_section->contents) {
    unsigned type = elf_i386_got_reloc_type(info, h);
    zel_vma off = h->got.offset & ~static_cast<zel_vma>(1);
    zel_vma address = address_of(htab->got_section) + off;
    if (type == R_386_GLOB_DAT) {
      H_PUT_32(output, 0, htab->got_section->contents + off);
      elf_i386_emit_got_reloc(output, info, address, static_cast<uint32_t>(h->dynamic_index), type);
    }
  }
  if (h->needs_copy_reloc && htab->copy_reloc_section) {
    zel_vma address = h->root.u.def.value + address_of(h->root.u.def.section);
    put_dyn_reloc(output, htab->copy_reloc_section, address,
                  static_cast<uint32_t>(h->dynamic_index), R_386_COPY);
  }
  elf_i386_finish_output_symbol(info, h, sym);
  return true;
}

void elf_i386_finish_output_symbol(zel_link_info* info, elf_link_hash_entry* h, elf_sym* sym) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (h->plt.offset != kNone && htab->plt_section && (!is_defined(h) || defined_in_shared_input(h))) {
    sym->st_shndx = SHN_UNDEF;
    // A program whose code takes the function's address gives the PLT entry as its
    // address, so that every module sees the same one.
    sym->st_value = !info->shared && h->needs_pointer_equality
                        ? address_of(htab->plt_section) + h->plt.offset
                        : 0;
  }
  // The dynamic section's and the GOT's symbols are absolute addresses.
  if (std::strcmp(h->root.root.string, "_DYNAMIC") == 0 ||
      (h == htab->elf.got_symbol && !htab->is_vxworks))
    sym->st_shndx = SHN_ABS;
}

// The GOT words of symbols that bind within a position-independent output: relative
// relocations (symbols without a dynamic index are not reached by the symbol pass).
bool elf_i386_finish_local_got(zel_link_hash_entry* root, void* data) {
  auto* info = static_cast<zel_link_info*>(data);
  elf_link_hash_entry* h = elf_step_entry(root);
  if (!h) return true;
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  if (h->got.offset == kNone || !htab->got_section || !htab->got_section->contents) return true;
  if (elf_i386_got_reloc_type(info, h) != R_386_RELATIVE) return true;
  zel_vma off = h->got.offset & ~static_cast<zel_vma>(1);
  elf_i386_emit_got_reloc(info->output_file, info, address_of(htab->got_section) + off, 0,
                          R_386_RELATIVE);
  return true;
}

bool elf_i386_finish_dynamic_table(zel* output, zel_link_info* info) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  zel* dynobj = htab->elf.dynamic_file;
  zel_section* dyn = zel_get_section_by_name(dynobj, ".dynamic");
  if (!dyn || !dyn->contents) return true;
  if (htab->got_entries_valid) {
    zel_hash_table* table = &info->hash->table;
    table->frozen = 1;
    for (uint32_t i = 0; i < htab->got_entry_count; ++i)
      elf_i386_finish_local_got(htab->got_entries[i], info);
    table->frozen = 0;
  } else {
    zel_link_hash_traverse(info->hash, elf_i386_finish_local_got, info);
  }
  auto symbol_address = [&](const char* name) -> zel_vma {
    if (!name) return 0;
    zel_link_hash_entry* e = zel_link_hash_lookup(info->hash, name, false, false, false);
    if (!e || (e->type != zel_link_entry_defined && e->type != zel_link_entry_weak_defined))
      return 0;
    return e->u.def.value + (zel_is_abs_section(e->u.def.section) ? 0 : address_of(e->u.def.section));
  };
  auto out_sec = [&](const char* name) { return zel_get_section_by_name(output, name); };
  zel_section* iplt_records = iplt_records_in_jmprel(htab);
  // The PLT's records, with the indirect functions' when those follow them.
  zel_section* relplt = htab->plt_reloc_section;
  zel_vma relplt_size = relplt ? relplt->size : 0;
  zel_section* jmprel = relplt_size || !iplt_records ? relplt : iplt_records;
  zel_vma jmprel_size = relplt_size + (iplt_records ? iplt_records->size : 0);
  zel_vma rel_start, rel_size;
  if (!rel_extent(output, htab, address_of(jmprel), jmprel_size, &rel_start, &rel_size)) return false;
  for (zel_size_type off = 0; off + 8 <= dyn->size; off += 8) {
    elf_dyn d{};
    zel_elf32_swap_dyn_in(output, dyn->contents + off, &d);
    zel_section* s = nullptr;
    switch (d.d_tag) {
      case DT_PLTGOT: s = htab->got_plt_section; break;
      case DT_JMPREL: s = jmprel; break;
      case DT_PLTRELSZ: d.d_val = jmprel_size; break;
      case DT_REL: d.d_val = rel_start; break;
      case DT_RELSZ: d.d_val = rel_size; break;
      case DT_INIT: d.d_val = symbol_address(info->init_function); break;
      case DT_FINI: d.d_val = symbol_address(info->fini_function); break;
      // The loader finds these tables at the output sections of their names.
      case DT_HASH:
      case DT_REZ_HASH:
      case DT_STRTAB:
      case DT_SYMTAB:
      case DT_VERSYM:
      case DT_VERNEED:
      case DT_VERDEF:
      case DT_INIT_ARRAY:
      case DT_FINI_ARRAY:
      case DT_PREINIT_ARRAY:
      case DT_INIT_ARRAYSZ:
      case DT_FINI_ARRAYSZ:
      case DT_PREINIT_ARRAYSZ: {
        const char* name = tag_section_name(d.d_tag);
        zel_section* o = out_sec(name);
        if (!o) {
          _zel_error_handler("%B: could not find output section %s", output, name);
          zel_set_error(zel_error_invalid_operation);
          return false;
        }
        bool size_tag = d.d_tag == DT_INIT_ARRAYSZ || d.d_tag == DT_FINI_ARRAYSZ ||
                        d.d_tag == DT_PREINIT_ARRAYSZ;
        if (size_tag && o->size == 0) _zel_error_handler("warning: %s section has zero size", name);
        d.d_val = size_tag ? o->size : o->vma;
        break;
      }
      default:
        if (htab->is_vxworks && elf_vxworks_finish_dynamic_entry(output, &d)) break;
        continue;
    }
    if (s) d.d_val = address_of(s);
    zel_elf32_swap_dyn_out(output, &d, dyn->contents + off);
  }
  zel_section* plt = htab->plt_section;
  if (plt && plt->size && plt->contents) {
    std::memcpy(plt->contents, info->shared ? kPicPlt0 : kPlt0, kPltEntry);
    std::memset(plt->contents + 12, htab->plt0_pad_byte, 4);
    if (!info->shared) {
      zel_vma got = address_of(htab->got_plt_section);
      H_PUT_32(output, got + 4, plt->contents + 2);
      H_PUT_32(output, got + 8, plt->contents + 8);
    }
    if (plt->output_section) elf_section_data_of(plt->output_section)->this_header.sh_entsize = 4;
    if (htab->plt_unloaded_relocs && !elf_i386_vxworks_finish_unloaded_relocs(output, info))
      return false;
  }
  return true;
}

namespace {

// The output symbol table index of a symbol the final link wrote (0 when it was not).
uint32_t output_symtab_index(zel* output, const elf_link_hash_entry* h) {
  if (!h) return 0;
  for (unsigned i = 0; i < output->symbol_count; ++i) {
    const zel_symbol* sym = output->output_symbols[i];
    if (sym->name && std::strcmp(sym->name, h->root.root.string) == 0 &&
        !(sym->flags & SYM_SECTION_SYM))
      return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(sym->user_data));
  }
  return 0;
}

}  // namespace

bool elf_i386_vxworks_finish_unloaded_relocs(zel* output, zel_link_info* info) {
  elf_i386_link_hash_table* htab = elf_i386_hash_table(info);
  zel_section* unloaded = htab->plt_unloaded_relocs;
  zel_section* plt = htab->plt_section;
  if (!unloaded->contents || unloaded->size == 0) return true;
  // The symbol table is laid out when the first contents are written; the records name
  // its final indices.
  if (!output->output_has_begun && !_zel_elf_compute_section_file_positions(output, nullptr))
    return false;
  uint32_t got_index = output_symtab_index(output, htab->elf.got_symbol);
  uint32_t plt_index = output_symtab_index(output, htab->elf.plt_symbol);
  zel_vma plt_address = address_of(plt);
  zel_vma got_plt_address = address_of(htab->got_plt_section);
  uint32_t count = 0;
  auto put = [&](zel_vma offset, uint32_t symbol) {
    if (8u * (count + 1) > unloaded->size) return;
    elf_rela r{};
    r.r_offset = offset;
    r.r_info = ELF32_R_INFO(symbol, R_386_32);
    zel_elf32_swap_reloc_out(output, &r, unloaded->contents + 8 * count++);
  };
  // PLT0 pushes and jumps through two words of the GOT.
  put(plt_address + 2, got_index);
  put(plt_address + 8, got_index);
  // Each entry jumps through its GOT slot, which leads back to the entry until the
  // loader resolves the function.
  zel_vma entries = plt->size / kPltEntry - 1;
  for (zel_vma i = 0; i < entries; ++i) {
    put(plt_address + kPltEntry * (i + 1) + 2, got_index);
    put(got_plt_address + 12 + 4 * i, plt_index);
  }
  unloaded->relocation_count = count;
  return true;
}
