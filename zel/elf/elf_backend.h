// The constant description of one ELF back end (`elf_backend_data`): what the generic ELF
// code and the ELF linker read instead of knowing a processor. A vector reaches it through
// its `backend_data` slot. Hook slots left null mean "the generic code does its default".
#pragma once

#include <cstdint>

#include "zel/elf/elf_data.h"
#include "zel/elf/elf_records.h"
#include "zel/zel.h"

struct elf_link_hash_entry;
struct elf_reloc_cookie;
struct zel_link_info;

// A row of the special-section tables: a name rule, and the type and flags it gives.
struct elf_special_section {
  const char* prefix;
  int prefix_length;
  // 0: the name equals the prefix; -1: begins with it; -2: equals it or continues with
  // "."; N > 0: the prefix text is a head and an N-character tail.
  int suffix_length;
  uint32_t type;
  uint32_t attr;
};

// Bits of the `flags` slot.
enum elf_backend_flag : uint32_t {
  ELF_BF_COLLECT_CONSTRUCTORS = 1u << 0,
  ELF_BF_ACCEPT_TYPE_CHANGE = 1u << 1,
  ELF_BF_MAY_USE_REL = 1u << 2,
  ELF_BF_MAY_USE_RELA = 1u << 3,
  ELF_BF_DEFAULT_USE_RELA = 1u << 4,
  ELF_BF_GENERIC_RELA_RELOCATABLE = 1u << 5,
  ELF_BF_SIGN_EXTEND_VMA = 1u << 6,
  ELF_BF_SEPARATE_GOT_PLT = 1u << 7,
  ELF_BF_PLT_READONLY = 1u << 8,
  ELF_BF_DEFINE_PLT_SYMBOL = 1u << 9,
  ELF_BF_PLT_NOT_LOADED = 1u << 10,
  ELF_BF_PLT_ALIGNMENT_SHIFT = 11,  // four bits: log2 of the alignment of ".plt"
  ELF_BF_SUPPORTS_GC_SECTIONS = 1u << 15,
  ELF_BF_REFCOUNT_GOT_PLT = 1u << 16,
  ELF_BF_DEFINE_GOT_SYMBOL = 1u << 17,
  ELF_BF_USES_DYNBSS = 1u << 18,
  ELF_BF_ZERO_P_PADDR = 1u << 19,
  ELF_BF_DEFAULT_EXEC_STACK = 1u << 20,
};

using elf_gc_mark_hook_fn = zel_section* (*)(zel_section*, zel_link_info*, elf_rela*,
                                             elf_link_hash_entry*, elf_sym*);
using elf_output_symbol_fn = int (*)(void*, const char*, elf_sym*, zel_section*,
                                     elf_link_hash_entry*);

struct elf_backend_data {
  int arch;
  int machine;
  int osabi;
  zel_vma max_page_size;
  zel_vma min_page_size;
  zel_vma common_page_size;
  uint32_t dynamic_section_flags;
  void (*info_to_howto)(zel*, zel_reloc_entry*, elf_rela*);
  void (*info_to_howto_rel)(zel*, zel_reloc_entry*, elf_rela*);
  bool (*sym_is_global)(zel*, zel_symbol*);
  bool (*object_p)(zel*);
  void (*symbol_processing)(zel*, zel_symbol*);
  bool (*symbol_table_processing)(zel*, elf_symbol*, unsigned);
  int (*get_symbol_type)(elf_sym*, int);
  elf_link_hash_entry* (*archive_symbol_lookup)(zel*, zel_link_info*, const char*);
  bool (*name_local_section_symbols)(zel*);
  bool (*section_processing)(zel*, elf_shdr*);
  bool (*section_from_shdr)(zel*, elf_shdr*, const char*, int);
  bool (*section_flags)(uint32_t*, const elf_shdr*);
  const elf_special_section* (*get_sec_type_attr)(zel*, zel_section*);
  bool (*section_from_phdr)(zel*, elf_phdr*, int, const char*);
  bool (*fake_sections)(zel*, elf_shdr*, zel_section*);
  bool (*section_from_zel_section)(zel*, zel_section*, int*);
  bool (*add_symbol_hook)(zel*, zel_link_info*, elf_sym*, const char**, uint32_t*,
                          zel_section**, zel_vma*);
  int (*link_output_symbol_hook)(zel_link_info*, const char*, elf_sym*, zel_section*,
                                 elf_link_hash_entry*);
  bool (*create_dynamic_sections)(zel*, zel_link_info*);
  bool (*omit_section_dynsym)(zel*, zel_link_info*, zel_section*);
  bool (*relocs_compatible)(const zel_target*, const zel_target*);
  bool (*check_relocs)(zel*, zel_link_info*, zel_section*, const elf_rela*);
  // Makes the sections through which a static link reaches indirect functions, once an
  // input defines one.
  bool (*create_ifunc_sections)(zel*, zel_link_info*);
  bool (*check_directives)(zel*, zel_link_info*);
  bool (*as_needed_cleanup)(zel*, zel_link_info*);
  bool (*adjust_dynamic_symbol)(zel_link_info*, elf_link_hash_entry*);
  bool (*always_size_sections)(zel*, zel_link_info*);
  bool (*size_dynamic_sections)(zel*, zel_link_info*);
  void (*init_index_section)(zel*, zel_link_info*);
  bool (*relocate_section)(zel*, zel_link_info*, zel*, zel_section*, uint8_t*, elf_rela*,
                           elf_sym*, zel_section**);
  bool (*finish_dynamic_symbol)(zel*, zel_link_info*, elf_link_hash_entry*, elf_sym*);
  // The part of finish_dynamic_symbol that changes the symbol, for the ".symtab" copy.
  void (*finish_output_symbol)(zel_link_info*, elf_link_hash_entry*, elf_sym*);
  bool (*finish_dynamic_sections)(zel*, zel_link_info*);
  void (*begin_write_processing)(zel*, zel_link_info*);
  void (*final_write_processing)(zel*, bool);
  int (*additional_program_headers)(zel*, zel_link_info*);
  bool (*modify_segment_map)(zel*, zel_link_info*);
  bool (*modify_program_headers)(zel*, zel_link_info*);
  void (*gc_keep)(zel_link_info*);
  bool (*gc_mark_dynamic_ref)(elf_link_hash_entry*, void*);
  elf_gc_mark_hook_fn gc_mark_hook;
  bool (*gc_mark_extra_sections)(zel_link_info*, elf_gc_mark_hook_fn);
  bool (*gc_sweep_hook)(zel*, zel_link_info*, zel_section*, const elf_rela*);
  void (*post_process_headers)(zel*, zel_link_info*);
  const char* (*print_symbol_all)(zel*, void*, zel_symbol*);
  bool (*output_arch_local_syms)(zel*, zel_link_info*, void*, elf_output_symbol_fn);
  bool (*output_arch_syms)(zel*, zel_link_info*, void*, elf_output_symbol_fn);
  void (*copy_indirect_symbol)(zel_link_info*, elf_link_hash_entry*, elf_link_hash_entry*);
  void (*hide_symbol)(zel_link_info*, elf_link_hash_entry*, bool);
  bool (*fixup_symbol)(zel_link_info*, elf_link_hash_entry*);
  void (*merge_symbol_attribute)(elf_link_hash_entry*, const elf_sym*, bool, bool);
  bool (*ignore_undef_symbol)(elf_link_hash_entry*);
  // Sees the relocations of an input section that the final link keeps, with the real
  // entries of their global symbols, before they are written: it may rewrite a record
  // (an output section's ELF index for its symbol) and clear its entry.
  bool (*emit_relocs)(zel*, zel_section*, elf_shdr*, elf_rela*, elf_link_hash_entry**);
  unsigned (*count_relocs)(zel_section*, elf_rela*);
  bool (*grok_prstatus)(zel*, elf_note*);
  bool (*grok_psinfo)(zel*, elf_note*);
  char* (*write_core_note)(zel*, char*, int*, int, ...);
  int (*reloc_type_class)(const elf_rela*);
  bool (*discard_info)(zel*, elf_reloc_cookie*, zel_link_info*);
  bool (*ignore_discarded_relocs)(zel_section*);
  unsigned (*action_discarded)(zel_section*);
  unsigned (*eh_frame_address_size)(zel*, zel_section*);
  bool (*can_make_relative_eh_frame)(zel*, zel_link_info*, zel_section*);
  bool (*can_make_lsda_relative_eh_frame)(zel*, zel_link_info*, zel_section*);
  uint8_t (*encode_eh_address)(zel*, zel_link_info*, zel_section*, zel_vma, zel_section*,
                               zel_vma, zel_vma*);
  bool (*write_section)(zel*, zel_link_info*, zel_section*, uint8_t*);
  const void* ecoff_debug_swap;
  zel* (*zel_from_remote_memory)(zel*, zel_vma, zel_vma*, int (*)(zel_vma, uint8_t*, int));
  zel_vma (*plt_sym_val)(zel_vma, const zel_section*, const zel_reloc_entry*);
  bool (*common_definition)(elf_sym*);
  unsigned (*common_section_index)(zel_section*);
  zel_section* (*common_section)(zel_section*);
  // No back end of this system has its own symbol merge rule.
  bool (*merge_symbol)(zel_link_info*, void*);
  bool (*hash_symbol)(elf_link_hash_entry*);
  bool (*is_function_type)(unsigned);
  void (*link_order_error_handler)(const char*, ...);
  const char* relplt_name;
  int machine_alt1;
  int machine_alt2;
  const elf_size_info* size_info;
  const elf_special_section* special_sections;
  zel_vma got_header_size;
  const char* obj_attrs_vendor;
  const char* obj_attrs_section;
  int (*obj_attrs_arg_type)(int);
  uint32_t obj_attrs_section_type;
  uint32_t flags;

  bool has(uint32_t bit) const { return (flags & bit) != 0; }
  bool may_use_rel() const { return has(ELF_BF_MAY_USE_REL); }
  bool may_use_rela() const { return has(ELF_BF_MAY_USE_RELA); }
  bool default_use_rela() const { return has(ELF_BF_DEFAULT_USE_RELA); }
  // The name of the dynamic file's section of PLT relocations.
  const char* plt_reloc_name() const {
    return relplt_name ? relplt_name : default_use_rela() ? ".rela.plt" : ".rel.plt";
  }
  bool sign_extend_vma() const { return has(ELF_BF_SIGN_EXTEND_VMA); }
  bool zero_p_paddr() const { return has(ELF_BF_ZERO_P_PADDR); }
  unsigned plt_alignment() const { return (flags >> ELF_BF_PLT_ALIGNMENT_SHIFT) & 0xf; }
};

// Whether inputs of one vector may be linked into outputs of another: the same vector
// only, or (the second form) any two whose back ends share an architecture and this test.
bool _zel_elf_default_relocs_compatible(const zel_target* input, const zel_target* output);
bool _zel_elf_relocs_compatible(const zel_target* input, const zel_target* output);

inline const elf_backend_data* get_elf_backend_data(const zel* file) {
  return static_cast<const elf_backend_data*>(file->target->backend_data);
}
