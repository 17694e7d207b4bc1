// The parsed form of the ".eh_frame" sections of one ELF link, shared by their reader
// (elf_eh_frame_parse.cc) and the code that merges, moves and writes their entries
// (elf_eh_frame.cc).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "zel/elf/elf_link.h"

namespace elf_eh {

// Pointer encodings (DW_EH_PE_*): the low nibble is the size, the high one what the
// value is relative to.
constexpr uint8_t kOmit = 0xff, kPcRel = 0x10, kDataRel = 0x30, kAligned = 0x50;
inline uint8_t relation(uint8_t enc) { return enc & 0x70; }

// The bytes of an encoded pointer: 0 for one that cannot be read here.
unsigned width(uint8_t enc);

struct entry {
  uint32_t offset = 0, size = 0, new_offset = 0;  // size without trailing padding no-ops
  bool is_cie = false, removed = false, terminator = false;
  // Absolute FDE addresses become pc-relative (a shared object needs no relocation for
  // them then); and, for a CIE with no augmentation, "z" and its size byte are added.
  bool make_relative = false, add_augmentation_size = false;
  // CIE: an "R" with a pc-relative encoding is added; its FDEs' LSDA pointers may be
  // and are made pc-relative; the personality pointer is pc-relative.
  bool add_fde_encoding = false, can_make_lsda_relative = false, make_lsda_relative = false;
  bool per_encoding_relative = false, has_z = false;
  // CIE: positions in the entry of its augmentation string's end, of the size byte after
  // "z" and of the augmentation data; of the "L" and "R" bytes and the personality
  // pointer (0 when absent).
  uint32_t aug_end = 0, size_pos = 0, data_pos = 0, lsda_enc_pos = 0, fde_enc_pos = 0, per_field = 0;
  uint8_t per_encoding = kOmit;
  zel_section* merged_section = nullptr;  // the section holding the CIE kept for it
  uint32_t merged_index = 0;
  std::string key;  // contents and personality: what makes two CIEs the same
  // FDE: its CIE in this section; encodings and the LSDA pointer's position counted from
  // the initial-location field.
  uint32_t cie = 0;
  uint8_t fde_encoding = 0, lsda_encoding = kOmit;
  uint32_t lsda_offset = 0;
  bool has_lsda = false;
  // FDE: positions of DW_CFA_set_loc operands counted from the initial-location field,
  // kept where they must move with the entry or become pc-relative.
  std::vector<uint32_t> set_loc;

  uint32_t extra_string() const { return is_cie ? add_augmentation_size + add_fde_encoding : 0; }
  uint32_t extra_data() const { return add_augmentation_size + (is_cie ? add_fde_encoding : 0); }
  uint32_t extra() const { return extra_string() + extra_data(); }
};

struct section_info {
  std::vector<entry> entries;
};

// Reads the entries of one ".eh_frame" of `file`; false when it cannot be parsed. In a
// shared object (`relative`) the entries that can be made pc-relative are marked.
bool parse(zel* file, zel_section* sec, bool relative, bool lsda_relative, section_info* out);

}  // namespace elf_eh
