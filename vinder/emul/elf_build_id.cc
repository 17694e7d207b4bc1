// The build-id note of the elf_i386 emulation: the note section made after the inputs are
// open, sized for the style, and its contents written once the rest of the output is:
// a digest of the output (SHA-1 or MD5), random bytes, or bytes given in hexadecimal.
#include "vinder/emul/elf_build_id.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "vinder/config.h"
#include "vinder/digest.h"
#include "vinder/messages.h"
#include "zel/elf/elf_link.h"

namespace {

// Carries a build-id request across the two moments at which it can be served. The creation step
// checks the style, reserves a section of 16 header bytes plus the descriptor, saves both in the
// file-wide record and installs the write hook. The hook later takes the descriptor size back from
// the section size, builds the note in memory and writes it at its place in the output. The style
// is parsed once for its size and again for its bytes, and the two results must agree.
constexpr unsigned NT_REZ_BUILD_ID = 3;

struct build_id_record {
  const char* style;
  zel_section* note;
};
// Holds one note per link. The style is kept as a pointer, so its string must live until the hook
// runs.
build_id_record record;

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes of a "0x..." style; false when it is not pairs of hexadecimal digits with
// '-' or ':' between them.
bool hex_bytes(const char* style, std::vector<uint8_t>* out) {
  const char* p = style + 2;
  while (*p) {
    if (*p == '-' || *p == ':') {
      ++p;
      continue;
    }
    int hi = hex_value(p[0]);
    // An odd last digit pairs with the terminating zero and fails: "0x12-34" gives 0x12, 0x34, but
    // "0x123" is refused.
    int lo = hi < 0 ? -1 : hex_value(p[1]);
    if (lo < 0) return false;
    out->push_back(static_cast<uint8_t>(hi << 4 | lo));
    p += 2;
  }
  // A bare "0x" holds no bytes and counts as malformed.
  return !out->empty();
}

// The descriptor size of a style, 0 when the style is not known.
size_t descriptor_size(const char* style) {
  if (std::strcmp(style, "md5") == 0 || std::strcmp(style, "uuid") == 0) return 16;
  if (std::strcmp(style, "sha1") == 0) return 20;
  if (std::strncmp(style, "0x", 2) == 0) {
    std::vector<uint8_t> bytes;
    return hex_bytes(style, &bytes) ? bytes.size() : 0;
  }
  return 0;
}

bool fill_descriptor(zel* output, uint8_t* desc, size_t size) {
  const char* style = record.style;
  if (std::strcmp(style, "sha1") == 0) {
    sha1_context ctx;
    sha1_context_init(&ctx);
    if (!zel_elf32_checksum_contents(output, sha1_add_bytes, &ctx)) return false;
    sha1_result(&ctx, desc);
  } else if (std::strcmp(style, "md5") == 0) {
    md5_context ctx;
    md5_context_init(&ctx);
    if (!zel_elf32_checksum_contents(output, md5_add_bytes, &ctx)) return false;
    md5_result(&ctx, desc);
  } else if (std::strcmp(style, "uuid") == 0) {
    FILE* f = std::fopen("/dev/urandom", "rb");
    if (!f) return false;
    size_t n = std::fread(desc, 1, size, f);
    std::fclose(f);
    if (n != size) return false;
  } else {
    std::vector<uint8_t> bytes;
    // The same parse already succeeded when the section was sized, so a mismatch here is an
    // internal error.
    if (!hex_bytes(style, &bytes) || bytes.size() != size) VINDER_ABORT();
    std::memcpy(desc, bytes.data(), size);
  }
  return true;
}

bool write_build_id(zel* output) {
  zel_section* note = record.note;
  zel_section* os = note->output_section;
  if (!os || os == &zel_abs_section) {
    link_report("%P: .note.rez.build-id section missing");
    return false;
  }
  std::vector<uint8_t> buf(note->size);
  // Keeps the unsigned subtraction below from wrapping.
  if (buf.size() < 16) return false;
  size_t desc_size = buf.size() - 16;
  // The header is three 32-bit words (name size, descriptor size, type), then the name with its
  // terminating zero. For sha1 they hold 4, 20 and 3.
  H_PUT_32(output, 4, buf.data());
  H_PUT_32(output, desc_size, buf.data() + 4);
  H_PUT_32(output, NT_REZ_BUILD_ID, buf.data() + 8);
  std::memcpy(buf.data() + 12, "REZ", 4);
  if (!fill_descriptor(output, buf.data() + 16, desc_size)) return false;
  // The note may share its output section with other input, so its own offset is added to the
  // section's file position.
  if (zel_seek(output, os->contents_position + static_cast<file_ptr>(note->output_offset), SEEK_SET) != 0)
    return false;
  return zel_bwrite(buf.data(), buf.size(), output) == buf.size();
}

}  // namespace

void elf_create_build_id_note() {
  if (!link_info.build_id_style || !is_elf_hash_table(link_info.hash)) return;
  size_t desc = descriptor_size(link_info.build_id_style);
  if (desc == 0) {
    link_report("%P: warning: unrecognized --build-id style ignored.\n");
    link_info.build_id_style = nullptr;
    return;
  }
  zel* first = link_info.input_files;
  zel_section* s = nullptr;
  if (first && first->target->flavour == zel_target_elf_flavour)
    s = zel_make_section_with_flags(first, ".note.rez.build-id",
                                    SEC_ALLOC | SEC_LOAD | SEC_HAS_CONTENTS | SEC_IN_MEMORY |
                                        SEC_LINKER_CREATED | SEC_READONLY | SEC_DATA);
  if (!s) {
    link_report("%P: warning: Cannot create .note.rez.build-id section, --build-id ignored.\n");
    link_info.build_id_style = nullptr;
    return;
  }
  s->alignment_power = 2;
  // An md5 or uuid note takes 32 bytes, a sha1 note 36.
  s->size = static_cast<zel_size_type>(16 + desc);
  elf_section_data_of(s)->this_header.sh_type = SHT_NOTE;
  record = {link_info.build_id_style, s};
  elf_tdata(output_zel)->after_write_hook = write_build_id;
}
