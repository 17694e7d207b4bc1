// PE private data carried over when a file is copied (the optional header, the DLL and
// large-address-aware flags, each section's virtual size and PE flags), and the final-link
// postscript that fills the import, import-address-table and thread-storage directories
// from symbols only the link knows.
#include "zel/coff/coff_write.h"
#include "zel/link/link.h"

namespace {

bool both_coff(const zel* input, const zel* output) {
  return input->target->flavour == zel_target_coff_flavour &&
         output->target->flavour == zel_target_coff_flavour && input->private_data != nullptr &&
         output->private_data != nullptr;
}

bool _zel_pe_zel_copy_private_zel_data_common(zel* input, zel* output) {
  if (!both_coff(input, output)) return true;
  pe_file_data* in = pe_data(input);
  pe_file_data* out = pe_data(output);
  out->pe_opthdr = in->pe_opthdr;
  out->dll = in->dll;
  // Another vector puts in its own subsystem when it writes.
  if (input->target != output->target) out->pe_opthdr.Subsystem = 0;
  if (!out->has_reloc_section) out->pe_opthdr.DataDirectory[5] = {0, 0};
  return true;
}

// The output address of a link symbol, or false when it has none.
bool link_address(zel_link_hash_entry* h, zel_vma* address) {
  if (h == nullptr ||
      (h->type != zel_link_entry_defined && h->type != zel_link_entry_weak_defined) ||
      h->u.def.section == nullptr || h->u.def.section->output_section == nullptr)
    return false;
  *address = h->u.def.value + h->u.def.section->output_offset + h->u.def.section->output_section->vma;
  return true;
}

}  // namespace

bool pe_zel_copy_private_zel_data(zel* input, zel* output) {
  if (both_coff(input, output) && (pe_data(input)->real_flags & 0x20))
    pe_data(output)->real_flags |= 0x20;
  return _zel_pe_zel_copy_private_zel_data_common(input, output);
}

bool _zel_pe_zel_copy_private_section_data(zel* input, zel_section* isec, zel* output,
                                           zel_section* osec) {
  if (input->target->flavour != zel_target_coff_flavour ||
      output->target->flavour != zel_target_coff_flavour || pei_section_data(isec) == nullptr)
    return true;
  if (!coff_section_extra_make(output, osec)) return false;
  pei_section_data(osec)->virt_size = pei_section_data(isec)->virt_size;
  pei_section_data(osec)->pe_flags = pei_section_data(isec)->pe_flags;
  return true;
}

bool _zel_pei_final_link_postscript(zel* file, zel_link_info* info) {
  pe_opt_header* a = &pe_data(file)->pe_opthdr;
  zel_link_hash_table* table = info->hash;
  bool result = true;
  auto lookup = [&](const char* name) { return zel_link_hash_lookup(table, name, false, false, true); };
  if (zel_link_hash_entry* h1 = lookup(".idata$2")) {
    zel_vma addr;
    // Directories hold addresses relative to the image base, the import ones as much as
    // the thread-storage one: a loader reads an absolute address as a wild offset.
    if (link_address(h1, &addr)) {
      a->DataDirectory[1].VirtualAddress = addr - a->ImageBase;
    } else {
      _zel_error_handler(ZEL_TEXT("%B: unable to fill in DataDictionary[1] because .idata$2 is missing"), file);
      result = false;
    }
    if (link_address(lookup(".idata$4"), &addr)) {
      a->DataDirectory[1].Size = addr - a->ImageBase - a->DataDirectory[1].VirtualAddress;
    } else {
      _zel_error_handler(ZEL_TEXT("%B: unable to fill in DataDictionary[1] because .idata$4 is missing"), file);
      result = false;
    }
    if (link_address(lookup(".idata$5"), &addr)) {
      a->DataDirectory[12].VirtualAddress = addr - a->ImageBase;
    } else {
      _zel_error_handler(ZEL_TEXT("%B: unable to fill in DataDictionary[12] because .idata$5 is missing"), file);
      result = false;
    }
    if (link_address(lookup(".idata$6"), &addr)) {
      a->DataDirectory[12].Size = addr - a->ImageBase - a->DataDirectory[12].VirtualAddress;
    } else {
      _zel_error_handler(ZEL_TEXT("%B: unable to fill in DataDictionary[PE_IMPORT_ADDRESS_TABLE (12)] because .idata$6 is missing"), file);
      result = false;
    }
  }
  if (zel_link_hash_entry* h1 = lookup("__tls_used")) {
    zel_vma addr;
    if (link_address(h1, &addr)) {
      a->DataDirectory[9].VirtualAddress = addr - a->ImageBase;
    } else {
      _zel_error_handler(ZEL_TEXT("%B: unable to fill in DataDictionary[9] because __tls_used is missing"), file);
      result = false;
    }
    a->DataDirectory[9].Size = 0x18;
  }
  return result;
}
