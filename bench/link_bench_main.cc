// Links objects through the library the way the linker does, for the link benchmarks:
// every input entered into the output vector's link table, each allocated input section
// placed (code into .text, initialised data into .data, the rest into .bss) by an
// indirect link order, commons allocated in .bss, then the final link and the write.
//
//   zel_link_bench efi|aout OUTPUT INPUT...
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "zel/coff/coff_backend.h"
#include "zel/link/link.h"
#include "zel/target.h"

namespace {

// Prints the name and returns false, as multiple_definition does; the yes_ callbacks accept what
// they are told without a message.
bool undefined_symbol(zel_link_info*, const char* name, zel* file, zel_section*, zel_vma, bool) {
  std::fprintf(stderr, "%s: undefined reference to `%s'\n", file->filename, name);
  return false;
}
bool yes_archive(zel_link_info*, zel*, const char*) { return true; }
bool multiple_definition(zel_link_info*, const char* name, zel*, zel_section*, zel_vma, zel*,
                         zel_section*, zel_vma) {
  std::fprintf(stderr, "multiple definition of `%s'\n", name);
  return false;
}
// Repeated commons of one name pass silently; allocate_common later gives space once per table
// entry.
bool yes_common(zel_link_info*, const char*, zel*, zel_link_entry_type, zel_vma, zel*,
                zel_link_entry_type, zel_vma) {
  return true;
}
bool yes_set(zel_link_info*, zel_link_hash_entry*, zel_reloc_code, zel*, zel_section*, zel_vma) {
  return true;
}
bool yes_constructor(zel_link_info*, bool, const char*, zel*, zel_section*, zel_vma) { return true; }
bool yes_unattached(zel_link_info*, const char*, zel*, zel_section*, zel_vma) { return true; }
bool yes_overflow(zel_link_info*, zel_link_hash_entry*, const char*, const char*, zel_vma, zel*,
                  zel_section*, zel_vma) {
  return true;
}
void message(const char* format, ...) { std::fprintf(stderr, "%s", format); }

// Rounds v up to a multiple of 2^power: adding a - 1 carries past the next boundary unless v is
// already on one, and the mask clears the low bits. With power 12, 0x1234 gives 0x2000 and 0x2000
// stays. The power must be below the width of zel_vma.
zel_vma align(zel_vma v, unsigned power) {
  zel_vma a = zel_vma{1} << power;
  return (v + a - 1) & ~(a - 1);
}

// The table traversal hands its callback a single pointer, so the section and its owner travel
// together.
struct Common {
  zel_section* bss;
  zel* out;
};
// Turns a common entry into a definition at the aligned end of .bss and grows the section past it.
// With .bss at 0x11 bytes, a common of 8 bytes and power 2 lands at 0x14 and leaves the size at
// 0x1c. Other entries are left alone.
bool allocate_common(zel_link_hash_entry* h, void* data) {
  auto* c = static_cast<Common*>(data);
  if (h->type != zel_link_entry_common) return true;
  // Size and alignment are read from u.c before the entry is retyped and u.def is written.
  zel_size_type size = h->u.c.common_size;
  zel_vma at = align(c->bss->size, h->u.c.common_info->alignment_power);
  h->type = zel_link_entry_defined;
  h->u.def.section = c->bss;
  h->u.def.value = at;
  zel_set_section_size(c->out, c->bss, at + size);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || (std::strcmp(argv[1], "efi") != 0 && std::strcmp(argv[1], "aout") != 0)) {
    std::fprintf(stderr, "usage: %s efi|aout OUTPUT INPUT...\n", argv[0]);
    return 2;
  }
  bool efi = std::strcmp(argv[1], "efi") == 0;
  zel_link_callbacks cb{};
  cb.add_archive_element = yes_archive;
  cb.multiple_definition = multiple_definition;
  cb.multiple_common = yes_common;
  cb.add_to_set = yes_set;
  cb.constructor = yes_constructor;
  cb.undefined_symbol = undefined_symbol;
  cb.reloc_overflow = yes_overflow;
  cb.unattached_reloc = yes_unattached;
  cb.message = message;
  zel_link_info info{};
  info.callbacks = &cb;
  zel* out = zel_openw(argv[2], efi ? "efi-app-ia32" : "a.out-i386-linux");
  if (out == nullptr || !zel_set_format(out, zel_object)) return 1;
  zel_set_arch_mach(out, zel_arch_i386, 0);
  out->flags |= EXEC_P | D_PAGED;
  zel_vma base = 0;
  if (efi) {
    pe_opt_header* a = &pe_data(out)->pe_opthdr;
    a->ImageBase = base = 0x400000;
    a->SectionAlignment = 0x1000;
    a->FileAlignment = 0x200;
  }
  info.output_file = out;
  info.hash = zel_link_hash_table_create(out);
  // The tail starts at the head pointer itself, so the first append fills info.input_files with no
  // special case for an empty list.
  info.input_files_tail = &info.input_files;
  std::vector<zel*> inputs;
  for (int i = 3; i < argc; ++i) {
    zel* in = zel_openr(argv[i], nullptr);
    if (in == nullptr || !zel_check_format(in, zel_object) || !zel_link_add_symbols(in, &info)) {
      std::fprintf(stderr, "%s: %s\n", argv[i], zel_errmsg(zel_get_error()));
      return 1;
    }
    inputs.push_back(in);
    *info.input_files_tail = in;
    info.input_files_tail = &in->link_next;
  }
  const uint32_t loaded = SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS;
  zel_section* text = zel_make_section_with_flags(out, ".text", loaded | SEC_CODE | SEC_READONLY);
  zel_section* data = zel_make_section_with_flags(out, ".data", loaded | SEC_DATA);
  zel_section* bss = zel_make_section_with_flags(out, ".bss", SEC_ALLOC);
  // Commons are defined directly in the output's .bss, so output sections need an output_section
  // too: themselves, at offset 0.
  for (zel_section* s : {text, data, bss}) s->output_section = s;
  for (zel* in : inputs) {
    for (zel_section* s = in->sections; s != nullptr; s = s->next) {
      if (!(s->flags & SEC_ALLOC) || s->size == 0) continue;
      // SEC_CODE is tested first, and SEC_READONLY not at all, so read-only data goes to .data.
      zel_section* o = (s->flags & SEC_CODE) ? text : (s->flags & SEC_HAS_CONTENTS) ? data : bss;
      zel_vma at = align(o->size, s->alignment_power);
      s->output_section = o;
      s->output_offset = at;
      zel_set_section_size(out, o, at + s->size);
      // A .bss section has its place and size by now; with no bytes to copy it needs no link
      // order.
      if (o == bss) continue;
      zel_link_order* lo = zel_new_link_order(out, o);
      lo->type = zel_indirect_link_order;
      lo->offset = at;
      lo->size = s->size;
      lo->u.indirect.section = s;
    }
  }
  // Runs after the inputs are placed, so commons follow their .bss sections, and before the final
  // link, which needs the addresses.
  Common common{bss, out};
  zel_link_hash_traverse(info.hash, allocate_common, &common);
  // The layout: text first, then data and bss each on a page of its own.
  text->vma = efi ? base + 0x1000 : 0x1020;
  text->address_set_by_user = true;
  // Needs the final size of .text: for efi, 0x1234 bytes at 0x401000 end at 0x402234, so .data
  // starts at 0x403000.
  data->vma = align(text->vma + text->size, 12);
  bss->vma = align(data->vma + data->size, 12);
  if (efi) data->address_set_by_user = bss->address_set_by_user = true;
  for (zel_section* s : {text, data, bss}) s->lma = s->vma;
  if (!zel_final_link(out, &info)) {
    std::fprintf(stderr, "link failed: %s\n", zel_errmsg(zel_get_error()));
    zel_close_all_done(out);
    return 1;
  }
  // Execution starts at the first byte of .text, so the first input with code supplies the entry;
  // no symbol is looked up.
  zel_set_start_address(out, text->vma);
  // Fetched before the close, since out can't be read afterwards and the table is freed through
  // its target.
  const zel_target* target = out->target;
  bool ok = zel_close(out);
  target->_zel_link_hash_table_free(info.hash);
  for (zel* in : inputs) zel_close(in);
  return ok ? 0 : 1;
}
