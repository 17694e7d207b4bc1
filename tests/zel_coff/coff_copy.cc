/*
 * Copies an object through the library and offers two helpers that work on the bytes of finished
 * files. The copy creates all sections first and links them to their inputs through
 * output_section, then gives symbols, private header data and relocations, then contents, and
 * closes the output. The helpers read little-endian fields at fixed offsets without checking the
 * length, so they need a whole file.
 */
#include "tests/zel_coff/coff_copy.h"

#include <memory>

#include "tests/zel_coff/coff_builder.h"
#include "tests/zel_coff/coff_peer.h"

namespace coff_test {

bool copy_file(const std::string& in, const std::string& out, const char* target) {
  zel* input = open_object(in);
  if (input == nullptr) return false;
  // Closes the input on every return path below.
  std::unique_ptr<zel, bool (*)(zel*)> input_owner(input, zel_close);
  zel* output = zel_openw(out.c_str(), target != nullptr ? target : input->target->name);
  if (output == nullptr || !zel_set_format(output, zel_object)) return false;
  zel_set_file_flags(output, input->flags & (EXEC_P | D_PAGED | HAS_SYMS | WP_TEXT));
  zel_set_start_address(output, input->start_address);
  zel_set_arch_mach(output, zel_get_arch(input), zel_get_mach(input));
  for (zel_section* s = input->sections; s != nullptr; s = s->next) {
    zel_section* o = zel_make_section_anyway_with_flags(output, s->name, s->flags);
    if (o == nullptr) return false;
    zel_set_section_size(output, o, s->size);
    o->vma = s->vma;
    o->lma = s->lma;
    o->alignment_power = s->alignment_power;
    // The relocation and contents loops find the output section through this link.
    s->output_section = o;
    s->output_offset = 0;
    if (!zel_copy_private_section_data(input, s, output, o)) return false;
  }
  // The library is handed raw pointers into these buffers, so they are static and outlive the
  // call. Growing keep_relocs moves the inner vectors but not their buffers, so pointers given
  // earlier hold.
  static std::vector<std::vector<zel_symbol*>> keep_symbols;
  static std::vector<std::vector<zel_reloc_entry*>> keep_relocs;
  keep_symbols.push_back(read_symbols(input));
  std::vector<zel_symbol*>& syms = keep_symbols.back();
  // The closing null makes the size one more than the count passed on.
  syms.push_back(nullptr);
  if (syms.size() > 1 && !zel_set_symtab(output, syms.data(), static_cast<unsigned>(syms.size() - 1)))
    return false;
  if (!zel_copy_private_header_data(input, output) || !zel_copy_private_zel_data(input, output)) return false;
  for (zel_section* s = input->sections; s != nullptr; s = s->next) {
    long size = zel_get_reloc_upper_bound(input, s);
    if (size <= 0) continue;
    keep_relocs.emplace_back(static_cast<size_t>(size) / sizeof(zel_reloc_entry*));
    long n = zel_canonicalize_reloc(input, s, keep_relocs.back().data(), syms.data());
    if (n < 0) return false;
    zel_set_reloc(output, s->output_section, n > 0 ? keep_relocs.back().data() : nullptr,
                  static_cast<unsigned>(n));
  }
  bool ok = true;
  for (zel_section* s = input->sections; s != nullptr && ok; s = s->next) {
    if (!(s->flags & SEC_HAS_CONTENTS) || s->size == 0) continue;
    std::string bytes(s->size, '\0');
    ok = zel_get_section_contents(input, s, bytes.data(), 0, s->size) &&
         zel_set_section_contents(output, s->output_section, bytes.data(), 0, s->size);
  }
  // A close that fails leaves the record to its caller.
  bool closed = zel_close(output);
  if (!closed) zel_close_all_done(output);
  return closed && ok;
}

uint32_t image_checksum(const std::string& bytes) {
  uint32_t lfanew = get32(bytes, 0x3c);
  uint64_t sum = 0;
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // CheckSum lies 0x58 past the signature: with lfanew 0x80, bytes 0xd8 to 0xdb are skipped.
    if (i >= lfanew + 0x58 && i < lfanew + 0x5c) continue;
    uint32_t word = static_cast<uint8_t>(bytes[i]);
    if (i + 1 < bytes.size()) word |= static_cast<uint32_t>(static_cast<uint8_t>(bytes[i + 1])) << 8;
    sum += word;
    // Carries wrap around: 0xffff plus 2 gives 0x10001, folded to 2.
    sum = (sum & 0xffff) + (sum >> 16);
  }
  sum = (sum & 0xffff) + (sum >> 16);
  return static_cast<uint32_t>(sum) + static_cast<uint32_t>(bytes.size());
}

std::string unwrap(const std::string& wrapped) {
  std::string data = wrapped.substr(132);
  uint32_t nsec = static_cast<uint8_t>(data[2]) | (static_cast<uint8_t>(data[3]) << 8);
  uint32_t opt = static_cast<uint8_t>(data[16]) | (static_cast<uint8_t>(data[17]) << 8);
  // 132 is the 128 bytes before the signature plus its 4; a zero pointer means absent and stays
  // zero. With one section, 192 becomes 60.
  if (uint32_t symptr = get32(data, 8)) put32(data, 8, symptr - 132);
  for (uint32_t i = 0; i < nsec; ++i)
    for (size_t off : {20u, 24u, 28u}) {
      size_t at = 20 + opt + 40 * i + off;
      if (uint32_t v = get32(data, at)) put32(data, at, v - 132);
    }
  return data;
}

}  // namespace coff_test
