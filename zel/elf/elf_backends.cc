// The ELF32 size record and the four back-end records of this system: elf32-i386, its
// FreeBSD and VxWorks variants, and the generic record that elf32-little and elf32-big
// share. Hooks of the writing and linking code join these records as that code lands.
#include "zel/elf/elf32_i386.h"
#include "zel/elf/elf_gc.h"
#include "zel/elf/elf_link.h"
#include "zel/elf/elf_internal.h"

// Builds the tables through which general ELF code reaches the 32-bit record sizes, the swap
// routines and the hooks of each target. A record is made in layers: common_record sets the shared
// slots, i386_record or generic_record adds the machine's own, and a variant's lambda assigns
// last, so its value wins. All the records point at the single size record defined first. Two
// compatibility functions compare an input target with an output target, and the one a record
// installs decides whether it can match any target but itself.
const elf_size_info _zel_elf32_size_info = {
    .sizeof_ehdr = 52,
    .sizeof_phdr = 32,
    .sizeof_shdr = 40,
    .sizeof_rel = 8,
    .sizeof_rela = 12,
    .sizeof_sym = 16,
    .sizeof_dyn = 8,
    .sizeof_note = 13,
    .sizeof_hash_entry = 4,
    .int_rels_per_ext_rel = 1,
    .arch_size = 32,
    .log_file_align = 2,
    .elfclass = ELFCLASS32,
    .ev_current = EV_CURRENT,
    .write_out_phdrs = zel_elf32_write_out_phdrs,
    .write_shdrs_and_ehdr = zel_elf32_write_shdrs_and_ehdr,
    .checksum_contents = zel_elf32_checksum_contents,
    .write_relocs = zel_elf32_write_relocs,
    .swap_symbol_in = zel_elf32_swap_symbol_in,
    .swap_symbol_out = zel_elf32_swap_symbol_out,
    .slurp_reloc_table = zel_elf32_slurp_reloc_table,
    .slurp_symbol_table = zel_elf32_slurp_symbol_table,
    .swap_dyn_in = zel_elf32_swap_dyn_in,
    .swap_dyn_out = zel_elf32_swap_dyn_out,
    .swap_reloc_in = zel_elf32_swap_reloc_in,
    .swap_reloc_out = zel_elf32_swap_reloc_out,
    .swap_reloca_in = zel_elf32_swap_reloca_in,
    .swap_reloca_out = zel_elf32_swap_reloca_out,
};

// Compares descriptor addresses, not contents, so two targets with identical fields are still
// incompatible.
bool _zel_elf_default_relocs_compatible(const zel_target* input, const zel_target* output) {
  return input == output;
}

// Besides identical targets, accepts two ELF targets of one architecture whose records both
// install this very function. The function's own address thus serves as a mark of membership: the
// i386 and FreeBSD records carry it and match each other, while a record with the default function
// matches only its own target.
bool _zel_elf_relocs_compatible(const zel_target* input, const zel_target* output) {
  if (input == output) return true;
  const auto* ib = static_cast<const elf_backend_data*>(input->backend_data);
  const auto* ob = static_cast<const elf_backend_data*>(output->backend_data);
  // The flavour tests come first because backend_data is an elf_backend_data only for an ELF
  // target; the casts above read nothing through the pointers. The null tests must likewise
  // precede the first use of ib and ob.
  return input->flavour == zel_target_elf_flavour && output->flavour == zel_target_elf_flavour &&
         ib && ob && ib->arch == ob->arch && ib->relocs_compatible == _zel_elf_relocs_compatible &&
         ob->relocs_compatible == _zel_elf_relocs_compatible;
}

namespace {

constexpr uint32_t kDynamicSectionFlags =
    SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_IN_MEMORY | SEC_LINKER_CREATED;

// The slots every record of this system shares.
constexpr elf_backend_data common_record(uint32_t flags) {
  // Value-initialization gives every slot a defined starting value, so a hook that no layer
  // assigns does not hold garbage.
  elf_backend_data b{};
  b.dynamic_section_flags = kDynamicSectionFlags;
  b.section_from_shdr = _zel_elf_make_section_from_shdr;
  b.get_sec_type_attr = _zel_elf_get_sec_type_attr;
  b.section_from_phdr = _zel_elf_make_section_from_phdr;
  b.zel_from_remote_memory = _zel_elf32_zel_from_remote_memory;
  b.is_function_type = _zel_elf_is_function_type;
  b.link_order_error_handler = _zel_default_error_handler;
  b.action_discarded = _zel_elf_default_action_discarded;
  b.can_make_relative_eh_frame = _zel_elf_can_make_relative;
  b.can_make_lsda_relative_eh_frame = _zel_elf_can_make_relative;
  b.size_info = &_zel_elf32_size_info;
  b.obj_attrs_section_type = SHT_REZ_ATTRIBUTES;
  b.flags = flags;
  return b;
}

constexpr elf_backend_data i386_record(int osabi, uint32_t flags) {
  elf_backend_data b = common_record(flags);
  b.arch = zel_arch_i386;
  b.machine = EM_386;
  b.osabi = osabi;
  // The three page sizes are all 4096 bytes, the i386 page.
  b.max_page_size = b.min_page_size = b.common_page_size = 0x1000;
  // Both slots get the same function, so a lookup through either one gives the same answer.
  b.info_to_howto = elf_i386_info_to_howto_rel;
  b.info_to_howto_rel = elf_i386_info_to_howto_rel;
  b.fake_sections = elf_i386_fake_sections;
  b.grok_prstatus = elf_i386_grok_prstatus;
  b.grok_psinfo = elf_i386_grok_psinfo;
  b.reloc_type_class = elf_i386_reloc_type_class;
  b.plt_sym_val = elf_i386_plt_sym_val;
  // Three 4-byte words, which the i386 ABI reserves at the start of the table for the dynamic
  // linker.
  b.got_header_size = 12;
  b.check_relocs = elf_i386_check_relocs;
  b.create_ifunc_sections = elf_i386_create_iplt;
  b.always_size_sections = elf_i386_always_size_sections;
  b.size_dynamic_sections = elf_i386_size_dynamic_sections;
  b.relocate_section = elf_i386_relocate_section;
  b.finish_dynamic_sections = elf_i386_finish_dynamic_sections;
  b.create_dynamic_sections = elf_i386_create_dynamic_sections;
  b.adjust_dynamic_symbol = elf_i386_adjust_dynamic_symbol;
  b.finish_dynamic_symbol = elf_i386_finish_dynamic_symbol;
  b.finish_output_symbol = elf_i386_finish_output_symbol;
  b.copy_indirect_symbol = elf_i386_copy_indirect_symbol;
  b.gc_mark_hook = elf_i386_gc_mark_hook;
  b.gc_sweep_hook = elf_i386_gc_sweep_hook;
  b.relocs_compatible = _zel_elf_relocs_compatible;
  return b;
}

// elf32-little and elf32-big: no machine, no relocation table.
constexpr elf_backend_data generic_record() {
  elf_backend_data b = common_record(0x161018);
  b.arch = zel_arch_unknown;
  b.machine = EM_NONE;
  // With a page size of 1, any address and file offset agree modulo the page, so no padding is
  // forced.
  b.max_page_size = b.min_page_size = b.common_page_size = 1;
  b.info_to_howto = elf_generic_info_to_howto;
  b.info_to_howto_rel = elf_generic_info_to_howto_rel;
  b.reloc_type_class = _zel_elf_reloc_type_class;
  b.relocs_compatible = _zel_elf_default_relocs_compatible;
  return b;
}

}  // namespace

elf_backend_data elf32_i386_backend_data = i386_record(ELFOSABI_NONE, 0x179184);
elf_backend_data elf32_i386_freebsd_backend_data = [] {
  elf_backend_data b = i386_record(ELFOSABI_FREEBSD, 0x179184);
  b.post_process_headers = elf_i386_post_process_headers;
  return b;
}();
// Starts from the plain i386 record, but its flag word also has bit 0x200 set.
elf_backend_data elf32_i386_vxworks_backend_data = [] {
  elf_backend_data b = i386_record(ELFOSABI_NONE, 0x179384);
  // Replaces the function that i386_record installed. This takes VxWorks out of the group that
  // _zel_elf_relocs_compatible accepts, in both directions, since that function checks the slot of
  // input and output alike.
  b.relocs_compatible = _zel_elf_default_relocs_compatible;
  b.add_symbol_hook = elf_vxworks_add_symbol_hook;
  b.link_output_symbol_hook = elf_vxworks_link_output_symbol_hook;
  b.final_write_processing = elf_vxworks_final_write_processing;
  b.emit_relocs = elf_vxworks_emit_relocs;
  return b;
}();
elf_backend_data elf32_generic_backend_data = generic_record();
