// A section's contents with its relocations applied: the generic operation that the
// final link and the vectors without a linker of their own use, and the service that
// relocates a debugging section of a relocatable object without running a link.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "zel/libzel/libzel.h"
#include "zel/link/link.h"
#include "zel/zel.h"

namespace {

// The code reads a section into memory, walks its relocation entries and patches the bytes through
// zel_perform_relocation, reporting trouble through the link's callbacks. An entry against a
// discarded section, which is one sent to the absolute output section without being merged or
// symbols-only, has its field blanked and is made neutral instead. The service without a link
// builds a small link of one file and one section around the same operation, with callbacks that
// let it go on. For that it temporarily changes the output places of the file's sections, which
// must be put back before it returns.
bool is_discarded(const zel_section* sec) {
  return !zel_is_abs_section(sec) && sec->output_section == &zel_abs_section &&
         sec->sec_info_kind != ZEL_SEC_INFO_MERGE && sec->sec_info_kind != ZEL_SEC_INFO_JUST_SYMS;
}

}  // namespace

// The caller owns data, which must have room for the section's size on disk. On a null return it
// may hold contents that are partly relocated.
uint8_t* zel_generic_get_relocated_section_contents(zel* file, zel_link_info* link_info,
                                                   zel_link_order* link_order, uint8_t* data,
                                                   bool relocatable, zel_symbol** symbols) {
  zel_section* input_section = link_order->u.indirect.section;
  zel* input_file = input_section->owner;
  // This is a size in bytes for the pointer array, not a count: negative means failure, and zero
  // means the contents just read are already the answer.
  long reloc_size = zel_get_reloc_upper_bound(input_file, input_section);
  if (reloc_size < 0) return nullptr;
  if (!zel_get_section_contents(input_file, input_section, data, 0,
                                zel_section_disk_size(input_section)))
    return nullptr;
  if (reloc_size == 0) return data;

  auto* relocs = static_cast<zel_reloc_entry**>(zel_malloc(static_cast<zel_size_type>(reloc_size)));
  if (relocs == nullptr) return nullptr;
  // The array of pointers is freed on every way out, but the entries are not, because a
  // relocatable link stores pointers to them in the output section.
  std::unique_ptr<zel_reloc_entry*, decltype(&std::free)> hold(relocs, &std::free);
  long count = zel_canonicalize_reloc(input_file, input_section, relocs, symbols);
  if (count < 0) return nullptr;

  for (long i = 0; i < count; ++i) {
    zel_reloc_entry* entry = relocs[i];
    char* error_message = nullptr;
    zel_symbol* symbol = *entry->symbol_slot;
    zel_reloc_status r;
    if (is_discarded(symbol->section)) {
      // The range check comes first because the clearing function trusts its location. A field
      // outside the section is left alone and the entry is still neutralised.
      if (_zel_reloc_field_inside(entry->howto, input_file, input_section, entry->address))
        _zel_clear_discarded_field(entry->howto, input_file, input_section, data + entry->address);
      // The entry now names the absolute symbol with no addend and a howto that changes nothing.
      // It is kept rather than dropped, so a relocatable output still receives it.
      entry->symbol_slot = zel_abs_section.symbol_pointer;
      entry->addend = 0;
      entry->howto = &none_howto;
      r = zel_reloc_ok;
    } else {
      r = zel_perform_relocation(input_file, entry, data, input_section,
                                 relocatable ? file : nullptr, &error_message);
    }
    if (relocatable) {
      zel_section* os = input_section->output_section;
      // Entries are appended in input order, including those that failed. The output section's
      // array must already have room for them.
      os->output_relocations[os->relocation_count++] = entry;
    }
    if (r == zel_reloc_ok) continue;
    const zel_link_callbacks* cb = link_info->callbacks;
    const char* name = (*entry->symbol_slot)->name;
    bool go_on = true;
    switch (r) {
      case zel_reloc_overflow:
        // The field has already been patched when a callback runs; the callback decides only
        // whether the operation goes on.
        go_on = cb->reloc_overflow(link_info, nullptr, name, entry->howto->name, entry->addend,
                                   input_file, input_section, entry->address);
        break;
      case zel_reloc_undefined:
        go_on = cb->undefined_symbol(link_info, name, input_file, input_section,
                                     entry->address, true);
        break;
      case zel_reloc_dangerous:
        if (error_message == nullptr) zel_assert(__FILE__, __LINE__);
        go_on = cb->reloc_dangerous(link_info, error_message ? error_message : "", input_file,
                                    input_section, entry->address);
        break;
      case zel_reloc_out_of_range:
      case zel_reloc_not_supported:
      case zel_reloc_other:
        // A relocation that cannot be applied, such as one whose field runs past the end
        // of its section, fails the operation rather than ending the process: the
        // input is damaged, not the library.
        zel_set_error(zel_error_bad_value, input_file);
        return nullptr;
      default: zel_abort();
    }
    // A callback that returns false stops the operation at this entry, and the ones after it stay
    // unapplied.
    if (!go_on) return nullptr;
  }
  return data;
}

// ---------------------------------------------------------------------------------------
// Relocated contents without a link.

namespace {

bool simple_dummy_warning(zel_link_info*, const char*, const char*, zel*, zel_section*,
                          zel_vma) {
  return true;
}
bool simple_dummy_undefined_symbol(zel_link_info*, const char*, zel*, zel_section*, zel_vma,
                                   bool) {
  return true;
}
bool simple_dummy_reloc_overflow(zel_link_info*, zel_link_hash_entry*, const char*,
                                 const char*, zel_vma, zel*, zel_section*, zel_vma) {
  return true;
}
bool simple_dummy_reloc_dangerous(zel_link_info*, const char*, zel*, zel_section*, zel_vma) {
  return true;
}
bool simple_dummy_unattached_reloc(zel_link_info*, const char*, zel*, zel_section*, zel_vma) {
  return true;
}
bool simple_dummy_multiple_definition(zel_link_info*, const char*, zel*, zel_section*,
                                      zel_vma, zel*, zel_section*, zel_vma) {
  return true;
}
void simple_dummy_einfo(const char*, ...) {}

const zel_link_callbacks silent_callbacks = [] {
  // Value initialisation leaves the callbacks not set below null, so an operation run with this
  // table may call just the ones assigned here.
  zel_link_callbacks c{};
  c.warning = simple_dummy_warning;
  c.undefined_symbol = simple_dummy_undefined_symbol;
  c.reloc_overflow = simple_dummy_reloc_overflow;
  c.reloc_dangerous = simple_dummy_reloc_dangerous;
  c.unattached_reloc = simple_dummy_unattached_reloc;
  c.multiple_definition = simple_dummy_multiple_definition;
  c.message = simple_dummy_einfo;
  return c;
}();

// One section's output place as it was before the call. The array of these is indexed by section
// index, not by position in the list.
struct saved_output_info {
  zel_vma offset;
  zel_section* section;
};

void simple_save_output_info(zel*, zel_section* section, saved_output_info* saved) {
  saved[section->index].offset = section->output_offset;
  saved[section->index].section = section->output_section;
  // A debugging section, or one without an output place, becomes its own output at offset 0, so
  // references to it resolve within the file itself. Other sections keep the place that a link in
  // progress may have given them.
  if ((section->flags & SEC_DEBUGGING) != 0 || section->output_section == nullptr) {
    section->output_offset = 0;
    section->output_section = section;
  }
}

// Sections that were not altered are written back too; their saved values are the same, so no
// record of which ones changed is needed.
void simple_restore_output_info(zel*, zel_section* section, saved_output_info* saved) {
  section->output_offset = saved[section->index].offset;
  section->output_section = saved[section->index].section;
}

}  // namespace

// With a null outbuf the result is allocated and the caller must free it; a buffer passed in is
// never freed here, even on failure. A null symbol_table makes the function read the file's
// symbols itself.
uint8_t* zel_simple_get_relocated_section_contents(zel* file, zel_section* sec,
                                                   uint8_t* outbuf, zel_symbol** symbol_table) {
  // A damaged header may claim more bytes than the file holds: refuse it before allocating.
  if ((sec->flags & (SEC_HAS_CONTENTS | SEC_IN_MEMORY)) == SEC_HAS_CONTENTS &&
      !_zel_size_fits_file(file, zel_section_disk_size(sec)))
    return nullptr;
  // Only a file that has relocations and is neither executable nor dynamic needs the work below.
  // For others, or for a section without relocations, the stored bytes are returned as they are.
  if ((file->flags & (HAS_RELOC | EXEC_P | DYNAMIC)) != HAS_RELOC ||
      (sec->flags & SEC_RELOC) == 0) {
    uint8_t* data = outbuf;
    if (data == nullptr) {
      // The larger of the two sizes is allocated because the size on disk may be the one from
      // before the section was changed. At least one byte is asked for, so that an empty section
      // is not mistaken for a failed allocation.
      zel_size_type amt = sec->prior_size > sec->size ? sec->prior_size : sec->size;
      data = static_cast<uint8_t*>(zel_malloc(amt ? amt : 1));
      if (data == nullptr) return nullptr;
    }
    if (!zel_get_section_contents(file, sec, data, 0, zel_section_disk_size(sec))) {
      if (data != outbuf) free(data);
      return nullptr;
    }
    return data;
  }

  zel_link_info link_info{};
  // The file plays both input and output in this one-file link, so no second object has to be
  // made.
  link_info.output_file = file;
  link_info.input_files = file;
  link_info.input_files_tail = &file->link_next;
  link_info.hash = _zel_generic_link_hash_table_create(file);
  if (link_info.hash == nullptr) return nullptr;
  link_info.callbacks = &silent_callbacks;

  zel_link_order link_order{};
  link_order.type = zel_indirect_link_order;
  link_order.offset = 0;
  link_order.size = sec->size;
  // The link order names the section whose contents are wanted; the relocation routine finds its
  // input there.
  link_order.u.indirect.section = sec;

  uint8_t* data = outbuf;
  if (data == nullptr) {
    data = static_cast<uint8_t*>(zel_malloc(sec->size ? sec->size : 1));
    if (data == nullptr) {
      _zel_generic_link_hash_table_free(link_info.hash);
      return nullptr;
    }
  }

  // Sections are indexed from 0 in list order; size the array by the largest index so a
  // file whose indices skip numbers cannot write past it.
  unsigned int slots = 0;
  for (zel_section* s = file->sections; s; s = s->next)
    if (s->index >= 0 && static_cast<unsigned>(s->index) + 1 > slots) slots = s->index + 1;
  auto* saved = static_cast<saved_output_info*>(
      zel_malloc(static_cast<zel_size_type>((slots ? slots : 1) * sizeof(saved_output_info))));
  if (saved == nullptr) {
    if (outbuf == nullptr) std::free(data);
    _zel_generic_link_hash_table_free(link_info.hash);
    return nullptr;
  }
  // From here on the sections are altered, so failures below set ok or leave result null instead
  // of returning, and the restoring loop is always reached.
  for (zel_section* s = file->sections; s; s = s->next)
    if (s->index >= 0) simple_save_output_info(file, s, saved);

  zel_symbol** made_symbols = nullptr;
  uint8_t* result = nullptr;
  bool ok = true;
  if (symbol_table == nullptr) {
    // The link's symbol table is filled only when the caller gave no symbols; the canonical array
    // made next then serves for the relocations.
    _zel_generic_link_add_symbols(file, &link_info);
    long storage = zel_get_symtab_upper_bound(file);
    if (storage < 0) {
      ok = false;
    } else {
      made_symbols = static_cast<zel_symbol**>(
          zel_malloc(static_cast<zel_size_type>(storage ? storage : sizeof(zel_symbol*))));
      if (made_symbols == nullptr || zel_canonicalize_symtab(file, made_symbols) < 0) ok = false;
      symbol_table = made_symbols;
    }
  }
  if (ok)
    result = zel_get_relocated_section_contents(file, &link_info, &link_order, data, false,
                                                symbol_table);
  if (result == nullptr && outbuf == nullptr) std::free(data);

  // The places are restored on success and failure alike. A link in progress that asks for
  // debugging contents would otherwise go on with sections pointing at themselves.
  for (zel_section* s = file->sections; s; s = s->next)
    if (s->index >= 0) simple_restore_output_info(file, s, saved);
  std::free(saved);
  std::free(made_symbols);
  _zel_generic_link_hash_table_free(link_info.hash);
  return result;
}
