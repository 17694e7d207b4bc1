// Linking for VxWorks, whatever the processor: the loader resolves "__GOTT_BASE__" and
// "__GOTT_INDEX__" itself, relocates an executable's PLT through a relocation section
// it does not load (".rel.plt.unloaded", or ".rela.plt.unloaded" for back ends that use
// RELA), and finds the thread-local sections through entries of ".dynamic" of its own.
// The processor's hooks call these; the i386 link hash table of a VxWorks output is made
// here.
#include <cstring>

#include "zel/elf/elf_link.h"
#include "zel/libzel/libzel.h"

namespace {

// The tags of ".dynamic" that describe ".tls_data" (start, size, alignment) and
// ".tls_vars" (start, size).
constexpr uint32_t DT_VX_WRS_TLS_DATA_START = 0x60000010;
constexpr uint32_t DT_VX_WRS_TLS_DATA_SIZE = 0x60000011;
constexpr uint32_t DT_VX_WRS_TLS_VARS_START = 0x60000012;
constexpr uint32_t DT_VX_WRS_TLS_VARS_SIZE = 0x60000013;
constexpr uint32_t DT_VX_WRS_TLS_DATA_ALIGN = 0x60000015;

// Keeps a linker-defined symbol in the output's symbol table whatever the strip
// settings say: the loader's relocations name it.
void keep_in_symtab(elf_link_hash_entry* h) { h->output_index = -2; }

}  // namespace

zel_link_hash_table* elf_i386_vxworks_link_hash_table_create(zel* file) {
  zel_link_hash_table* table = elf_i386_link_hash_table_create(file);
  if (!table) return nullptr;
  auto* htab = reinterpret_cast<elf_i386_link_hash_table*>(table);
  htab->plt0_pad_byte = 0x90;  // the last four bytes of PLT0 are no-ops
  htab->is_vxworks = true;
  return table;
}

bool elf_vxworks_gott_symbol_p(zel* file, const char* name) {
  char leading = file && file->target ? file->target->symbol_leading_char : 0;
  if (leading) {
    if (*name != leading) return false;
    ++name;
  }
  return std::strcmp(name, "__GOTT_BASE__") == 0 || std::strcmp(name, "__GOTT_INDEX__") == 0;
}

bool elf_vxworks_add_symbol_hook(zel* file, zel_link_info* info, elf_sym* sym, const char** name,
                                 uint32_t* flags, zel_section**, zel_vma*) {
  // A shared object need not define them, nor anything it links against: the loader does.
  if ((info->shared || (file->flags & DYNAMIC)) && elf_vxworks_gott_symbol_p(file, *name)) {
    sym->st_info = static_cast<uint8_t>(ELF_ST_INFO(STB_WEAK, ELF_ST_TYPE(sym->st_info)));
    *flags = (*flags & ~SYM_GLOBAL) | SYM_WEAK;
  }
  return true;
}

int elf_vxworks_link_output_symbol_hook(zel_link_info*, const char*, elf_sym* sym, zel_section*,
                                        elf_link_hash_entry* h) {
  // The weak reference made while symbols were added is a plain one to the loader.
  if (h && h->root.type == zel_link_entry_weak_undefined &&
      elf_vxworks_gott_symbol_p(h->root.u.undef.file, h->root.root.string))
    sym->st_info = static_cast<uint8_t>(ELF_ST_INFO(STB_GLOBAL, ELF_ST_TYPE(sym->st_info)));
  return true;
}

bool elf_vxworks_create_dynamic_sections(zel* dynobj, zel_link_info* info,
                                         zel_section** unloaded) {
  *unloaded = nullptr;
  const elf_backend_data* bed = get_elf_backend_data(info->output_file);
  if (!info->shared) {
    zel_section* s = zel_make_section_anyway_with_flags(
        dynobj, bed->default_use_rela() ? ".rela.plt.unloaded" : ".rel.plt.unloaded",
        SEC_HAS_CONTENTS | SEC_IN_MEMORY | SEC_READONLY | SEC_LINKER_CREATED);
    if (!s) return false;
    s->alignment_power = bed->size_info->log_file_align;
    s->entry_size = bed->default_use_rela() ? bed->size_info->sizeof_rela : bed->size_info->sizeof_rel;
    *unloaded = s;
  }
  elf_link_hash_table* htab = elf_hash_table(info);
  if (elf_link_hash_entry* h = htab->got_symbol) {
    keep_in_symtab(h);
    h->other = static_cast<uint8_t>(h->other & ~3);  // default visibility
    h->made_local = 0;
    if (!zel_elf_link_record_dynamic_symbol(info, h)) return false;
  }
  if (elf_link_hash_entry* h = htab->plt_symbol) {
    keep_in_symtab(h);
    h->type = STT_FUNC;
  }
  return true;
}

void elf_vxworks_final_write_processing(zel* file, bool) {
  zel_section* s = zel_get_section_by_name(file, ".rel.plt.unloaded");
  if (!s) s = zel_get_section_by_name(file, ".rela.plt.unloaded");
  if (!s) return;
  elf_shdr& hdr = elf_section_data_of(s)->this_header;
  hdr.sh_link = elf_tdata(file)->symtab_index;
  if (zel_section* plt = zel_get_section_by_name(file, ".plt"))
    hdr.sh_info = elf_section_data_of(plt)->this_index;
}

bool elf_vxworks_emit_relocs(zel* output, zel_section* input_section, elf_shdr*,
                             elf_rela* relocs, elf_link_hash_entry** entries) {
  if (!(output->flags & (EXEC_P | DYNAMIC))) return true;
  for (uint32_t i = 0; i < input_section->relocation_count; ++i) {
    elf_link_hash_entry* h = entries[i];
    if (!h || !(h->root.type == zel_link_entry_defined || h->root.type == zel_link_entry_weak_defined))
      continue;
    zel_section* sec = h->root.u.def.section;
    if (!h->def_in_shared || h->def_in_object || !sec || !sec->output_section ||
        sec->output_section == &zel_abs_section)
      continue;
    // The loader sees the place the link gave the symbol, not the library's symbol.
    uint32_t index = elf_section_data_of(sec->output_section)->this_index;
    relocs[i].r_info = ELF32_R_INFO(index, ELF32_R_TYPE(relocs[i].r_info));
    relocs[i].r_addend += static_cast<int32_t>(h->root.u.def.value + sec->output_offset);
    entries[i] = nullptr;
  }
  return true;
}

bool elf_vxworks_add_dynamic_entries(zel* output, zel_link_info* info) {
  if (zel_get_section_by_name(output, ".tls_data") &&
      (!_zel_elf_add_dynamic_entry(info, DT_VX_WRS_TLS_DATA_START, 0) ||
       !_zel_elf_add_dynamic_entry(info, DT_VX_WRS_TLS_DATA_SIZE, 0) ||
       !_zel_elf_add_dynamic_entry(info, DT_VX_WRS_TLS_DATA_ALIGN, 0)))
    return false;
  if (zel_get_section_by_name(output, ".tls_vars") &&
      (!_zel_elf_add_dynamic_entry(info, DT_VX_WRS_TLS_VARS_START, 0) ||
       !_zel_elf_add_dynamic_entry(info, DT_VX_WRS_TLS_VARS_SIZE, 0)))
    return false;
  return true;
}

bool elf_vxworks_finish_dynamic_entry(zel* output, elf_dyn* dyn) {
  const char* name;
  switch (dyn->d_tag) {
    case DT_VX_WRS_TLS_DATA_START:
    case DT_VX_WRS_TLS_DATA_SIZE:
    case DT_VX_WRS_TLS_DATA_ALIGN: name = ".tls_data"; break;
    case DT_VX_WRS_TLS_VARS_START:
    case DT_VX_WRS_TLS_VARS_SIZE: name = ".tls_vars"; break;
    default: return false;
  }
  zel_section* s = zel_get_section_by_name(output, name);
  if (!s) return false;
  switch (dyn->d_tag) {
    case DT_VX_WRS_TLS_DATA_START:
    case DT_VX_WRS_TLS_VARS_START: dyn->d_val = s->vma; break;
    case DT_VX_WRS_TLS_DATA_SIZE:
    case DT_VX_WRS_TLS_VARS_SIZE: dyn->d_val = s->size; break;
    default: dyn->d_val = static_cast<zel_vma>(1) << s->alignment_power; break;
  }
  return true;
}
