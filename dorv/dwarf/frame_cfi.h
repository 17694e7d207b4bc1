// Call-frame information: the CIE and FDE records read from .eh_frame and .debug_frame,
// and the rows that running their programs gives. Shared by the reader, the unwinder and
// their tests.
#pragma once

#include <vector>

#include "dorv/shell/defs.h"

struct objfile;
struct frame_info;

struct cfi_cie {
  ULONGEST cie_pointer;
  ULONGEST code_alignment_factor;
  LONGEST data_alignment_factor;
  ULONGEST return_address_register;
  const unsigned char* initial_instructions;
  const unsigned char* end;
  const char* augmentation;
  unsigned char encoding;
  unsigned char saw_z_augmentation;
  unsigned char signal_frame;
  unsigned char version;
  cfi_cie* next;
};

struct cfi_fde {
  cfi_cie* cie;
  CORE_ADDR initial_location;
  CORE_ADDR address_range;
  const unsigned char* instructions;
  const unsigned char* end;
  unsigned char eh_frame_p;
  cfi_fde* next;
};

// Decodes the object file's .eh_frame and .debug_frame into its FDE list.
void dwarf2_build_frame_info(objfile* objfile);
// Decodes SECTION's entries from CONTENTS (section->size bytes, which must outlive the
// object file) as .eh_frame or .debug_frame; for fuzzing over arbitrary bytes.
struct zel_section;
void dwarf2_frame_decode_bytes(objfile* objfile, zel_section* section, const unsigned char* contents,
                               bool eh_frame_p);
// Forgets the object file's FDEs (their storage stays with the object file).
void dwarf2_frame_clear(objfile* objfile);
// The FDE covering *PC, which becomes the FDE's relocated start; null when none does.
cfi_fde* dwarf2_frame_find_fde(CORE_ADDR* pc);

enum cfi_rule_kind {
  rule_unspecified = 0,
  rule_undefined,
  rule_saved_offset,
  rule_saved_register,
  rule_saved_expression,
  rule_same_value,
  rule_value_offset,
  rule_value_expression,
  rule_cfa,
  rule_cfa_offset,
  rule_return_address,
  rule_return_address_offset,
};

struct cfi_register_rule {
  union {
    LONGEST offset;
    ULONGEST reg;
    const unsigned char* exp;
  } loc;
  ULONGEST exp_len;
  cfi_rule_kind how;
};

enum cfi_cfa_how { CFA_UNSET = 0, CFA_REG_OFFSET = 1, CFA_EXP = 2 };

// A row pushed by DW_CFA_remember_state: the register rules and the CFA rule (code that
// leaves a function in its middle restores both after the epilogue).
struct cfi_remembered_row {
  std::vector<cfi_register_rule> regs;
  LONGEST cfa_offset;
  ULONGEST cfa_reg;
  const unsigned char* cfa_exp;
  cfi_cfa_how cfa_how;
};

// One row of the call-frame table, by DWARF column, as the program builds it.
struct cfi_frame_state {
  std::vector<cfi_register_rule> regs;
  std::vector<cfi_remembered_row> remembered;
  LONGEST cfa_offset = 0;
  ULONGEST cfa_reg = 0;
  const unsigned char* cfa_exp = nullptr;
  cfi_cfa_how cfa_how = CFA_UNSET;
  CORE_ADDR pc = 0;
  std::vector<cfi_register_rule> initial;
  bool have_initial = false;
  LONGEST data_align = 0;
  ULONGEST code_align = 0;
  ULONGEST retaddr_column = 0;
  bool armcc_cfa_offsets_sf = false;
  bool armcc_cfa_offsets_reversed = false;
};

// Columns a program may name; a larger one rejects the program.
constexpr ULONGEST CFI_MAX_COLUMNS = 1024;

// Runs the CIE's and then the FDE's program up to the row of TARGET_PC (the FDE's start
// from *PC after the lookup). Errors on programs that a file made bad.
void dwarf2_frame_state_at(cfi_fde* fde, CORE_ADDR fde_start, CORE_ADDR target_pc, cfi_frame_state* fs);

// Registers the object-file slot of the FDE lists (module initialisation).
void _initialize_dwarf2_frame_cfi();
