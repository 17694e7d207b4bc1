// The call-frame program: the CIE's initial instructions and the FDE's instructions run up
// to the row of a pc. A program that a file made bad (an unknown instruction, a restore
// inside the CIE, a column past the ceiling, an operand past the end) is an error, which
// ends the backtrace at that frame.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/dwarf/expr.h"
#include "dorv/dwarf/frame.h"
#include "dorv/dwarf/frame_cfi.h"
#include "dorv/errors/errors.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/pc_lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/regcache.h"
#include "support/dwarf2_numbers.h"

namespace {

// A factored offset; file data may make it any size, so it wraps rather than overflows.
LONGEST factored(ULONGEST value, LONGEST factor) {
  // Multiplying as unsigned wraps on overflow and gives the same low bits as the signed product:
  // an operand of 2 with a data factor of -8 comes out as -16.
  return static_cast<LONGEST>(value * static_cast<ULONGEST>(factor));
}

[[noreturn]] void bad_operand() { error(_("Corrupt CFI: an instruction's operand runs past its program.")); }

// A cursor over one program, with end one past its last byte. Each read moves p past the operand
// it took, so operands must be read in the order they are encoded.
struct program_reader {
  const unsigned char* p;
  const unsigned char* end;
  ULONGEST uleb() {
    ULONGEST v;
    p = read_uleb128(p, end, &v);
    return v;
  }
  LONGEST sleb() {
    LONGEST v;
    p = read_sleb128(p, end, &v);
    return v;
  }
  ULONGEST fixed(int size) {
    if (end - p < size) bad_operand();
    ULONGEST v = extract_unsigned_integer(p, size);
    p += size;
    return v;
  }
  // Returns a pointer into the program, not a copy. Expression rules keep it, so the section's
  // bytes must outlive the row.
  const unsigned char* block(ULONGEST len) {
    // The length comes from the file and may be huge; testing it against the bytes left avoids an
    // overflowing p + len.
    if (static_cast<ULONGEST>(end - p) < len) bad_operand();
    const unsigned char* at = p;
    p += len;
    return at;
  }
};

// Grows the table up to the column asked for: 1023 is the last one accepted, and columns added on
// the way start as rule_unspecified. A later growth can move the table, so the reference must not
// be kept across another call.
cfi_register_rule& rule_for(cfi_frame_state* fs, ULONGEST reg) {
  if (reg >= CFI_MAX_COLUMNS)
    error(_("Corrupt CFI: register column %llu is beyond %llu."), static_cast<unsigned long long>(reg),
          static_cast<unsigned long long>(CFI_MAX_COLUMNS));
  if (reg >= fs->regs.size()) fs->regs.resize(reg + 1, cfi_register_rule{});
  return fs->regs[reg];
}

void set_rule(cfi_frame_state* fs, ULONGEST reg, cfi_rule_kind how) {
  cfi_register_rule& r = rule_for(fs, reg);
  // Clears the operand and expression length of the earlier rule, so callers must store their own
  // operand after this call.
  r = cfi_register_rule{};
  r.how = how;
}

void set_offset_rule(cfi_frame_state* fs, ULONGEST reg, cfi_rule_kind how, LONGEST offset) {
  rule_for(fs, reg);
  set_rule(fs, reg, how);
  fs->regs[reg].loc.offset = offset;
}

// Puts back the rule that the column had when the CIE's program ended, from the copy that
// dwarf2_frame_state_at takes between the two programs.
void dwarf2_restore_rule(cfi_frame_state* fs, ULONGEST reg) {
  if (!fs->have_initial) error(_("Corrupt CFI: DW_CFA_restore in a CIE's initial instructions."));
  rule_for(fs, reg);
  // The FDE may restore a column that the CIE did not reach: with 17 initial columns, restoring
  // column 20 gives an unspecified rule.
  fs->regs[reg] = reg < fs->initial.size() ? fs->initial[reg] : cfi_register_rule{};
  // This is a complaint, not an error: the column stays unspecified and the program goes on.
  if (fs->regs[reg].how == rule_unspecified) {
    dorvarch* arch = current_dorvarch;
    int regnum = dorvarch_dwarf2_reg_to_regnum(arch, static_cast<int>(reg));
    const char* name = regnum >= 0 && regnum < dorvarch_num_regs(arch) + dorvarch_num_pseudo_regs(arch)
                           ? dorvarch_register_name(arch, regnum)
                           : "?";
    complaint(symfile_complaints, _("incomplete CFI data; DW_CFA_restore unspecified\nregister %s (#%d) at 0x%s"),
              name, regnum, paddr(fs->pc));
  }
}

void execute_cfa_program(const unsigned char* insn_ptr, const unsigned char* insn_end, CORE_ADDR target_pc,
                         cfi_frame_state* fs, bool eh_frame_p) {
  program_reader r{insn_ptr, insn_end};
  // Every register operand, as the architecture numbers it for this kind of section.
  auto column = [eh_frame_p](ULONGEST reg) { return dwarf2_frame_adjust_column(current_dorvarch, reg, eh_frame_p); };
  auto reg_operand = [&] { return column(r.uleb()); };
  // An advance that takes pc beyond target_pc ends the loop before the next row's rules are read.
  // From 0x1000 with a target of 0x1004, an advance by 4 still lets the following instructions
  // run; a further advance by 1 stops there, leaving the row that covers 0x1004.
  while (r.p < r.end && fs->pc <= target_pc) {
    unsigned char insn = *r.p++;
    // The top two bits pick one of three compact instructions whose low six bits hold an operand;
    // when both are zero, the whole byte is the opcode.
    if ((insn & 0xc0) == DW_CFA_advance_loc) {
      fs->pc += (insn & 0x3f) * fs->code_align;
    } else if ((insn & 0xc0) == DW_CFA_offset) {
      // The bytes 0x86 0x02 with a data factor of -8 say that column 6, before adjustment, is
      // saved at offset -16.
      LONGEST offset = factored(r.uleb(), fs->data_align);
      set_offset_rule(fs, column(insn & 0x3f), rule_saved_offset, offset);
    } else if ((insn & 0xc0) == DW_CFA_restore) {
      dwarf2_restore_rule(fs, column(insn & 0x3f));
    } else {
      switch (insn) {
        case DW_CFA_set_loc: {
          int bytes_read;
          fs->pc = dwarf2_read_address(r.p, r.end, &bytes_read);
          r.p += bytes_read;
          break;
        }
        case DW_CFA_advance_loc1: fs->pc += r.fixed(1) * fs->code_align; break;
        case DW_CFA_advance_loc2: fs->pc += r.fixed(2) * fs->code_align; break;
        case DW_CFA_advance_loc4: fs->pc += r.fixed(4) * fs->code_align; break;
        case DW_CFA_offset_extended: {
          // The register is read in its own statement because C++ does not fix the order in which
          // call arguments are evaluated, and the register comes first in the program.
          ULONGEST reg = reg_operand();
          set_offset_rule(fs, reg, rule_saved_offset, factored(r.uleb(), fs->data_align));
          break;
        }
        case DW_CFA_offset_extended_sf: {
          ULONGEST reg = reg_operand();
          set_offset_rule(fs, reg, rule_saved_offset, factored(static_cast<ULONGEST>(r.sleb()), fs->data_align));
          break;
        }
        case DW_CFA_REZ_negative_offset_extended: {
          ULONGEST reg = reg_operand();
          // The operand is negated in unsigned arithmetic and then scaled: 2 with a data factor of
          // -8 gives 16.
          set_offset_rule(fs, reg, rule_saved_offset, factored(0 - r.uleb(), fs->data_align));
          break;
        }
        case DW_CFA_restore_extended: dwarf2_restore_rule(fs, reg_operand()); break;
        case DW_CFA_undefined: set_rule(fs, reg_operand(), rule_undefined); break;
        case DW_CFA_same_value: set_rule(fs, reg_operand(), rule_same_value); break;
        case DW_CFA_register: {
          ULONGEST reg = reg_operand();
          ULONGEST other = reg_operand();
          set_rule(fs, reg, rule_saved_register);
          fs->regs[reg].loc.reg = other;
          break;
        }
        case DW_CFA_remember_state:
          // The rules are copied, so later instructions leave the saved row alone. The pc is not
          // saved: restoring brings back rules, not a location.
          fs->remembered.push_back({fs->regs, fs->cfa_offset, fs->cfa_reg, fs->cfa_exp, fs->cfa_how});
          break;
        case DW_CFA_restore_state:
          if (fs->remembered.empty()) {
            complaint(symfile_complaints, _("bad CFI data; mismatched DW_CFA_restore_state at 0x%s"), paddr(fs->pc));
          } else {
            cfi_remembered_row& row = fs->remembered.back();
            // The rules are moved out of the entry, so the entry has to be popped afterwards, and
            // row must not be used once pop_back has run.
            fs->regs = std::move(row.regs);
            fs->cfa_offset = row.cfa_offset;
            fs->cfa_reg = row.cfa_reg;
            fs->cfa_exp = row.cfa_exp;
            fs->cfa_how = row.cfa_how;
            fs->remembered.pop_back();
          }
          break;
        case DW_CFA_def_cfa: {
          fs->cfa_reg = reg_operand();
          ULONGEST offset = r.uleb();
          // Without the quirk the operand is a plain byte count; with it, an operand of 4 and a
          // data factor of -4 give -16.
          fs->cfa_offset = fs->armcc_cfa_offsets_sf ? factored(offset, fs->data_align)
                                                     : static_cast<LONGEST>(offset);
          fs->cfa_how = CFA_REG_OFFSET;
          break;
        }
        case DW_CFA_def_cfa_sf:
          fs->cfa_reg = reg_operand();
          fs->cfa_offset = factored(static_cast<ULONGEST>(r.sleb()), fs->data_align);
          fs->cfa_how = CFA_REG_OFFSET;
          break;
        case DW_CFA_def_cfa_register:
          // The offset stays as an earlier instruction left it; just the base register changes.
          fs->cfa_reg = reg_operand();
          fs->cfa_how = CFA_REG_OFFSET;
          break;
        case DW_CFA_def_cfa_offset: {
          ULONGEST offset = r.uleb();
          fs->cfa_offset = fs->armcc_cfa_offsets_sf ? factored(offset, fs->data_align)
                                                     : static_cast<LONGEST>(offset);
          break;
        }
        case DW_CFA_def_cfa_offset_sf: fs->cfa_offset = factored(static_cast<ULONGEST>(r.sleb()), fs->data_align); break;
        case DW_CFA_def_cfa_expression: {
          ULONGEST len = r.uleb();
          fs->cfa_exp = r.block(len);
          // The length stands where the register would.
          fs->cfa_reg = len;
          fs->cfa_how = CFA_EXP;
          break;
        }
        case DW_CFA_expression:
        case DW_CFA_val_expression: {
          ULONGEST reg = reg_operand();
          ULONGEST len = r.uleb();
          const unsigned char* exp = r.block(len);
          // The two kinds differ in what the expression's result means: the address where the
          // register is saved, or the register's value itself.
          set_rule(fs, reg, insn == DW_CFA_expression ? rule_saved_expression : rule_value_expression);
          fs->regs[reg].loc.exp = exp;
          fs->regs[reg].exp_len = len;
          break;
        }
        case DW_CFA_val_offset: {
          ULONGEST reg = reg_operand();
          set_offset_rule(fs, reg, rule_value_offset, factored(r.uleb(), fs->data_align));
          break;
        }
        case DW_CFA_val_offset_sf: {
          ULONGEST reg = reg_operand();
          set_offset_rule(fs, reg, rule_value_offset, factored(static_cast<ULONGEST>(r.sleb()), fs->data_align));
          break;
        }
        case DW_CFA_REZ_window_save: {
          int size = register_size(current_dorvarch, 0);
          // Columns 8 to 15 are found in columns 24 to 31, and columns 16 to 31 in consecutive
          // slots: with 8-byte registers, column 17 has offset 8.
          for (ULONGEST reg = 8; reg < 16; reg++) {
            set_rule(fs, reg, rule_saved_register);
            fs->regs[reg].loc.reg = reg + 16;
          }
          for (ULONGEST reg = 16; reg < 32; reg++)
            set_offset_rule(fs, reg, rule_saved_offset, static_cast<LONGEST>(reg - 16) * size);
          break;
        }
        // The operand is not used but must be consumed, or its bytes would be run as instructions.
        case DW_CFA_REZ_args_size: r.uleb(); break;
        case DW_CFA_nop: break;
        // The operands of an unknown instruction have no known length, so it cannot be skipped.
        default: error(_("Unknown CFI encountered."));
      }
    }
  }
  // Remember/restore pairs do not reach from one program into the next.
  fs->remembered.clear();
}

}  // namespace

namespace {

// Compilers whose CFA offsets are factored or reversed.
void dwarf2_frame_find_quirks(cfi_frame_state* fs, cfi_fde* fde) {
  static const char* const arm_idents[] = {"ARM C Compiler, ADS", "Thumb C Compiler, ADS", "ARM C++ Compiler, ADS",
                                           "Thumb C++ Compiler, ADS", "ARM/Thumb C/C++ Compiler, RVCT"};
  // Relies on fs->pc already holding the FDE's start. Without a symtab or a producer string the
  // flags keep their defaults.
  symtab* s = find_pc_symtab(fs->pc);
  if (s == nullptr || s->producer == nullptr) return;
  for (const char* ident : arm_idents) {
    if (strncmp(s->producer, ident, strlen(ident)) != 0) continue;
    if (fde->cie->version == 1) {
      fs->armcc_cfa_offsets_sf = true;
      fs->armcc_cfa_offsets_reversed = true;
    } else {
      const char* aug = fde->cie->augmentation;
      // An augmentation of "armcc+" clears the flag; "armcc" alone, or one that starts otherwise,
      // sets it. The search from aug + 5 happens only after the prefix has matched.
      fs->armcc_cfa_offsets_reversed = !(strncmp(aug, "armcc", 5) == 0 && strchr(aug + 5, '+') != nullptr);
    }
    return;
  }
}

}  // namespace

// Expects a fresh state: the rules, the CFA and the quirk flags are not cleared here before the
// programs add to them.
void dwarf2_frame_state_at(cfi_fde* fde, CORE_ADDR fde_start, CORE_ADDR target_pc, cfi_frame_state* fs) {
  fs->pc = fde_start;
  fs->data_align = fde->cie->data_alignment_factor;
  fs->code_align = fde->cie->code_alignment_factor;
  bool eh_frame_p = fde->eh_frame_p != 0;
  fs->retaddr_column = dwarf2_frame_adjust_column(current_dorvarch, fde->cie->return_address_register, eh_frame_p);
  // Needs the pc set above, and has to come before both programs because their CFA instructions
  // read armcc_cfa_offsets_sf.
  dwarf2_frame_find_quirks(fs, fde);
  execute_cfa_program(fde->cie->initial_instructions, fde->cie->end, target_pc, fs, eh_frame_p);
  // A copy, since the FDE's program goes on from these same rules while its restore instructions
  // look back at the snapshot.
  fs->initial = fs->regs;
  fs->have_initial = true;
  execute_cfa_program(fde->instructions, fde->end, target_pc, fs, eh_frame_p);
}
