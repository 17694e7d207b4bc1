// The call-frame display's shared state: chunks (a CIE's or an FDE's rules for each
// register column), the section being shown, and the two passes over instructions.
#pragma once

#include <cstdint>
#include <vector>

#include "vennik/dwarf/display_internal.h"

namespace ixo::dwarf::frames {

// Rule kinds, named by the instruction that sets them.
enum : int16_t {
  kUnreferenced = -1,
  DW_CFA_undefined = 0x07,
  DW_CFA_same_value = 0x08,
  DW_CFA_register = 0x09,
  DW_CFA_expression = 0x10,
  DW_CFA_val_offset = 0x14,
  DW_CFA_val_expression = 0x16,
  DW_CFA_offset = 0x80,
};

struct Chunk {
  uint64_t chunk_start = 0;
  std::vector<int16_t> col_type;
  std::vector<int32_t> col_offset;
  const char* augmentation = "";
  unsigned long code_factor = 0;
  long data_factor = 0;
  unsigned long ra = 0;
  unsigned long pc_begin = 0;
  unsigned long pc_range = 0;
  long cfa_reg = 0;
  long cfa_offset = 0;
  bool cfa_exp = false;
  int fde_encoding = 0;

  unsigned ncols() const { return static_cast<unsigned>(col_type.size()); }
  // Makes `reg` a valid column; false for a register number no table could hold.
  bool grow(unsigned long reg) {
    if (reg >= kMaxFrameColumns) return false;
    if (reg >= col_type.size()) {
      col_type.resize(reg + 1, kUnreferenced);
      col_offset.resize(reg + 1, 0);
    }
    return true;
  }
  void grow_to_count(unsigned count) {
    if (count > 0) grow(count - 1);
  }
};

struct Saved {
  std::vector<int16_t> col_type;
  std::vector<int32_t> col_offset;
};

struct FrameSection {
  const dwarf_section_slot* row;
  bool interp;
  bool relocatable;
  unsigned max_regs = 0;
  bool need_headings = true;
  int encoded_ptr_size = 4;
  std::vector<Saved> remembered;
};

// One row of the interpreted table (and its headings, once per chunk).
void print_row(Chunk& fc, FrameSection& fs);
// Reads an encoded pointer of the section's current size at the reader.
bool get_encoded(ByteReader& r, const FrameSection& fs, int encoding, unsigned long& v);
// Applies the pc-relative encoding to a value read at section offset `field`.
unsigned long adjust_pcrel(unsigned long v, int encoding, uint64_t field,
                           const FrameSection& fs);
// First pass: sizes the columns for every register whose rule the instructions set and
// marks them undefined. Answers the end of the instructions that may be run: a register
// number too large for any table ends them (after a warning).
size_t size_columns(ByteReader r, uint64_t base, Chunk& fc, const FrameSection& fs);
// Second pass: shows (raw) or runs (interpreted) the instructions in [0, limit) of `r`.
// `base` is the section offset of r's start.
void run_instructions(ByteReader& r, size_t limit, uint64_t base, Chunk& fc,
                      const Chunk& cie, FrameSection& fs);

}  // namespace ixo::dwarf::frames
