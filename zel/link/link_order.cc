// Link orders: the pieces an output section is made of (a copy of an input section,
// fill data, or a relocation the linker asks for), and the default writers of the first
// two that every linker shares.
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "zel/libzel/libzel.h"
#include "zel/link/link.h"
#include "zel/reloc.h"
#include "zel/zel.h"

namespace {

bool default_data_link_order(zel* file, zel_section* sec, zel_link_order* order) {
  if ((sec->flags & SEC_HAS_CONTENTS) == 0) zel_assert(__FILE__, __LINE__);
  zel_size_type size = order->size;
  if (size == 0) return true;
  const uint8_t* fill = order->u.data.contents;
  uint32_t fill_size = order->u.data.size;
  std::vector<uint8_t> buf;
  if (fill_size != 0 && fill_size < size) {
    buf.resize(size);
    if (fill_size == 1) {
      std::memset(buf.data(), fill[0], size);
    } else {
      // The pattern as often as it fits whole, then its first bytes.
      zel_size_type at = 0;
      for (; at + fill_size <= size; at += fill_size) std::memcpy(&buf[at], fill, fill_size);
      if (at < size) std::memcpy(&buf[at], fill, size - at);
    }
    fill = buf.data();
  } else if (fill_size < size) {
    // No pattern at all: zeros.
    buf.assign(size, 0);
    fill = buf.data();
  }
  unsigned octets = zel_octets_per_byte(file);
  return zel_set_section_contents(file, sec, fill,
                                  static_cast<file_ptr>(order->offset) * (octets ? octets : 1),
                                  size);
}

}  // namespace

zel_link_order* zel_new_link_order(zel* file, zel_section* section) {
  auto* order = static_cast<zel_link_order*>(zel_zalloc(file, sizeof(zel_link_order)));
  if (!order) return nullptr;
  order->type = zel_undefined_link_order;
  if (section->link_list_tail.link_order != nullptr)
    section->link_list_tail.link_order->next = order;
  else
    section->link_list_head.link_order = order;
  section->link_list_tail.link_order = order;
  return order;
}

bool _zel_default_link_order(zel* file, zel_link_info* info, zel_section* sec,
                             zel_link_order* order) {
  switch (order->type) {
    case zel_indirect_link_order:
      return _zel_default_indirect_link_order(file, info, sec, order, false);
    case zel_data_link_order: return default_data_link_order(file, sec, order);
    default: zel_abort();
  }
}

unsigned int _zel_count_link_order_relocs(zel_link_order* order) {
  unsigned int c = 0;
  for (; order; order = order->next)
    if (order->type == zel_section_reloc_link_order || order->type == zel_symbol_reloc_link_order)
      ++c;
  return c;
}

bool _zel_reloc_link_order_in_place(zel* output, zel_link_info* info, zel_section* section,
                                    const zel_link_order* order, const zel_reloc_howto* howto,
                                    zel_vma addend, const char* name) {
  unsigned size = zel_get_reloc_size(howto);
  std::vector<uint8_t> field(size, 0);
  zel_reloc_status status = _zel_relocate_contents(howto, output, addend, field.data());
  if (status == zel_reloc_overflow) {
    if (!info->callbacks->reloc_overflow(info, nullptr, name, howto->name, addend, nullptr,
                                         nullptr, 0))
      return false;
  } else if (status != zel_reloc_ok) {
    zel_abort();
  }
  unsigned octets = zel_octets_per_byte(output);
  return zel_set_section_contents(output, section, field.data(),
                                  static_cast<file_ptr>(order->offset) * (octets ? octets : 1),
                                  size);
}

bool _zel_default_indirect_link_order(zel* output, zel_link_info* info, zel_section* osec,
                                      zel_link_order* order, bool generic_linker) {
  if ((osec->flags & SEC_HAS_CONTENTS) == 0) zel_assert(__FILE__, __LINE__);
  zel_section* input = order->u.indirect.section;
  if (input->size == 0) return true;
  if (input->output_section != osec) zel_assert(__FILE__, __LINE__);
  if (input->output_offset != order->offset) zel_assert(__FILE__, __LINE__);
  if (input->size != order->size) zel_assert(__FILE__, __LINE__);
  zel* input_file = input->owner;
  if (info->relocatable && input->relocation_count > 0 && osec->output_relocations == nullptr) {
    _zel_error_handler("Attempt to do relocatable link with %s input and %s output",
                       input_file->target->name, output->target->name);
    zel_set_error(zel_error_wrong_format);
    return false;
  }
  // The input's symbols are read once and changed in place, so that its relocations see
  // the values the link settled on.
  if (!_zel_generic_link_read_symbols(input_file)) return false;
  zel_symbol** syms = input_file->output_symbols;
  if (!generic_linker) {
    // Another format's linker has not set the input's global symbols from the table.
    for (uint32_t i = 0; syms && i < input_file->symbol_count; ++i) {
      zel_symbol* sym = syms[i];
      if (!_zel_generic_symbol_is_global_like(sym)) continue;
      zel_generic_link_hash_entry* h = _zel_generic_symbol_entry(input_file, info, sym);
      if (h) _zel_generic_set_symbol_from_hash(sym, &h->root);
    }
  }
  zel_size_type amt = input->prior_size > input->size ? input->prior_size : input->size;
  // A damaged header may claim more bytes than the file holds.
  if ((input->flags & (SEC_IN_MEMORY | SEC_HAS_CONTENTS)) == SEC_HAS_CONTENTS &&
      !_zel_size_fits_file(input_file, amt)) {
    zel_set_error(zel_error_file_truncated, input_file);
    return false;
  }
  // Sized by the header: a size past the memory there is fails the link, not the process.
  std::unique_ptr<uint8_t, decltype(&std::free)> contents(
      static_cast<uint8_t*>(zel_zmalloc(amt ? amt : 1)), &std::free);
  if (!contents) return false;
  uint8_t* data = zel_get_relocated_section_contents(output, info, order, contents.get(),
                                                     info->relocatable, syms);
  if (data == nullptr) return false;
  unsigned octets = zel_octets_per_byte(output);
  return zel_set_section_contents(output, osec, data,
                                  static_cast<file_ptr>(input->output_offset) * (octets ? octets : 1),
                                  input->size);
}
