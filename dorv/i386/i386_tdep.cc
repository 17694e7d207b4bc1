// The i386 architecture initialiser, its settings and its registrations.
#include "dorv/i386/i386_tdep.h"

#include <cstring>
#include <initializer_list>

#include "disassembler/dis_asm.h"
#include "dorv/arch/arch_utils.h"
#include "dorv/arch/osabi.h"
#include "dorv/arch/reggroups.h"
#include "dorv/arch/registry.h"
#include "dorv/arch/doublest.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/dwarf/frame.h"
#include "dorv/i386/i386_frame.h"
#include "dorv/i386/i386_callee_pop.h"
#include "dorv/i386/i386_prologue.h"
#include "dorv/i386/i387_tdep.h"
#include "dorv/value/regcache.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/symtab/block.h"
#include "dorv/text/utils.h"
#include "zel/zel.h"

// i386_dorvarch_init installs the dbx mapping for stabs and SDB register numbers and the svr4
// mapping for both DWARF readers; i386_elf_init_abi then moves stabs over to the svr4 mapping.
// Both stand outside the unnamed namespace because they need external linkage.
int i386_dbx_reg_to_regnum(dorvarch* dorvarch, int reg);
int i386_svr4_reg_to_regnum(dorvarch* dorvarch, int reg);

namespace {

// i386_print_insn compares the chosen flavour by address, so the setting must point at one of
// these arrays. An equal text stored elsewhere would fail its assertion.
const char att_flavor[] = "att";
const char intel_flavor[] = "intel";
// The null entry ends the list, since add_setshow_enum_cmd is given no count.
const char* valid_flavors[] = {att_flavor, intel_flavor, nullptr};
const char* disassembly_flavor = att_flavor;

const char default_struct_convention[] = "default";
const char pcc_struct_convention[] = "pcc";
const char reg_struct_convention[] = "reg";
const char* valid_conventions[] = {default_struct_convention, pcc_struct_convention, reg_struct_convention,
                                   nullptr};
// Unlike the flavour, this text is compared by content, and i386_reg_struct_return_p fetches it
// afresh on each call. A changed setting therefore takes effect at the next return value, without
// rebuilding an architecture.
const char* struct_convention = default_struct_convention;

const unsigned char i386_breakpoint[] = {0xcc};  // int3

// The same single byte serves at each pc, so the address is left unadjusted. At one byte it can
// replace the start of any instruction without spilling into the next one.
const unsigned char* i386_breakpoint_from_pc(dorvarch*, CORE_ADDR*, int* len) {
  *len = sizeof i386_breakpoint;
  return i386_breakpoint;
}

int i386_print_insn(zel_vma pc, disassemble_info* info) {
  dorv_assert(disassembly_flavor == att_flavor || disassembly_flavor == intel_flavor);
  // The option text stays valid: it is one of the setting's static strings.
  info->options = disassembly_flavor;
  // The callback receives no architecture, so the machine number comes from current_dorvarch;
  // which architecture is current decides how the bytes are decoded.
  info->mach = dorvarch_zel_arch_info(current_dorvarch)->mach;
  return print_insn_i386(pc, info);
}

// Core-file and native register blocks: the general registers by the OS ABI's offsets,
// the x87 (and SSE) state as an FSAVE or FXSAVE area.
void i386_supply_gregset(const regset* regset, regcache* cache, int regnum, const void* gregs, size_t len) {
  i386_tdep* tdep = i386_tdep_of(regset->arch);
  // The offsets below index the block with no further bounds check, so a block of another size
  // must stop here.
  dorv_assert(len == tdep->sizeof_gregset);
  const auto* regs = static_cast<const unsigned char*>(gregs);
  // A regnum of -1 asks for all registers. An offset of -1 marks a register the block does not
  // hold; it is passed over and its cache entry stays as it was.
  for (int i = 0; i < tdep->gregset_num_regs; i++)
    if ((regnum == i || regnum == -1) && tdep->gregset_reg_offset[i] != -1)
      regcache_raw_supply(cache, i, regs + tdep->gregset_reg_offset[i]);
}

// The mirror of i386_supply_gregset. It writes just the slots of the registers asked for, so the
// other bytes of the block keep what the caller put there.
void i386_collect_gregset(const regset* regset, const regcache* cache, int regnum, void* gregs, size_t len) {
  i386_tdep* tdep = i386_tdep_of(regset->arch);
  dorv_assert(len == tdep->sizeof_gregset);
  auto* regs = static_cast<unsigned char*>(gregs);
  for (int i = 0; i < tdep->gregset_num_regs; i++)
    if ((regnum == i || regnum == -1) && tdep->gregset_reg_offset[i] != -1)
      regcache_raw_collect(cache, i, regs + tdep->gregset_reg_offset[i]);
}

// The length alone tells the two layouts apart. FXSAVE is tested first because sizeof_fpregset may
// describe the FSAVE area, and the assertion would then reject a valid FXSAVE block.
void i386_supply_fpregset(const regset* regset, regcache* cache, int regnum, const void* fpregs, size_t len) {
  i386_tdep* tdep = i386_tdep_of(regset->arch);
  if (len == I387_SIZEOF_FXSAVE) {
    i387_supply_fxsave(cache, regnum, fpregs);
    return;
  }
  dorv_assert(len == tdep->sizeof_fpregset);
  i387_supply_fsave(cache, regnum, fpregs);
}

// Makes the same choice by length as i386_supply_fpregset, so a block is written in the layout in
// which it would be read back.
void i386_collect_fpregset(const regset* regset, const regcache* cache, int regnum, void* fpregs, size_t len) {
  i386_tdep* tdep = i386_tdep_of(regset->arch);
  if (len == I387_SIZEOF_FXSAVE) {
    i387_collect_fxsave(cache, regnum, fpregs);
    return;
  }
  dorv_assert(len == tdep->sizeof_fpregset);
  i387_collect_fsave(cache, regnum, fpregs);
}

// Name and size must both match: a ".reg" section of unexpected size yields null here rather than
// failing the assertion in i386_supply_gregset. Each regset is allocated on first request and kept
// in the tdep, so later requests get the same pointer.
const regset* i386_regset_from_core_section(dorvarch* dorvarch, const char* sect_name, size_t sect_size) {
  i386_tdep* tdep = i386_tdep_of(dorvarch);
  if (strcmp(sect_name, ".reg") == 0 && sect_size == tdep->sizeof_gregset) {
    if (tdep->gregset == nullptr) tdep->gregset = regset_alloc(dorvarch, i386_supply_gregset, i386_collect_gregset);
    return tdep->gregset;
  }
  // Both sections can share one regset because its functions pick the layout by length: with the
  // default size, a 108-byte ".reg2" is read as FSAVE, and ".reg-xfp" as FXSAVE.
  if ((strcmp(sect_name, ".reg2") == 0 && sect_size == tdep->sizeof_fpregset) ||
      (strcmp(sect_name, ".reg-xfp") == 0 && sect_size == I387_SIZEOF_FXSAVE)) {
    if (tdep->fpregset == nullptr)
      tdep->fpregset = regset_alloc(dorvarch, i386_supply_fpregset, i386_collect_fpregset);
    return tdep->fpregset;
  }
  return nullptr;
}

// The two groups are global and shared by all i386 architectures. They must exist before
// i386_add_reggroups runs, as it passes on the pointers it finds.
void i386_init_reggroups() {
  i386_sse_reggroup = reggroup_new("sse", USER_REGGROUP);
  i386_mmx_reggroup = reggroup_new("mmx", USER_REGGROUP);
}

void i386_add_reggroups(dorvarch* dorvarch) {
  for (reggroup* group : {i386_sse_reggroup, i386_mmx_reggroup, general_reggroup, float_reggroup, all_reggroup,
                          save_reggroup, restore_reggroup, vector_reggroup, system_reggroup})
    reggroup_add(dorvarch, group);
}

// Returns the vector already built for an equal INFO, otherwise builds one in three stages:
// defaults, then the OS ABI's changes, then the parts that depend on those changes. Moving a step
// across dorvarch_init_osabi changes who wins.
dorvarch* i386_dorvarch_init(dorvarch_info info, dorvarch_list* arches) {
  dorvarch_list* found = dorvarch_list_lookup_by_info(arches, &info);
  if (found != nullptr) return found->dorvarch;

  // The zeroed memory is relied on: null regsets and vector types mean "not made yet", and a null
  // gregset_reg_offset means that no OS ABI described the register block.
  auto* tdep = static_cast<i386_tdep*>(xzalloc(sizeof(i386_tdep)));
  dorvarch* dorvarch = dorvarch_alloc(&info, tdep);
  tdep->gregset_num_regs = I386_NUM_GREGS;
  tdep->sizeof_fpregset = 108;  // the FSAVE area
  tdep->st0_regnum = I386_ST0_REGNUM;
  // Zero means "not chosen"; the number is filled in at the end, when the count of raw registers
  // is final.
  tdep->mm0_regnum = 0;
  // I386_NUM_XREGS counts mxcsr as well, so 9 - 1 leaves the eight xmm registers. The i387 code
  // finds mxcsr right behind them, at 32 + 8 = 40.
  tdep->num_xmm_regs = I386_NUM_XREGS - 1;
  // Zero would be a usable offset, so "unknown" has to be set to -1 explicitly, here and for the
  // two signal context offsets.
  tdep->jb_pc_offset = -1;
  tdep->struct_return = pcc_struct_return;
  tdep->sc_pc_offset = -1;
  tdep->sc_sp_offset = -1;
  tdep->sigtramp_p = i386_sigtramp_p;

  set_dorvarch_long_double_format(dorvarch, floatformats_i387_ext);
  // The x87 value has 80 significant bits but occupies 12 bytes in memory, which is why
  // i386_reg_struct_return_p accepts a length of 12.
  set_dorvarch_long_double_bit(dorvarch, 96);
  set_dorvarch_num_regs(dorvarch, I386_SSE_NUM_REGS);
  set_dorvarch_register_name(dorvarch, i386_register_name);
  set_dorvarch_register_type(dorvarch, i386_register_type);
  set_dorvarch_sp_regnum(dorvarch, I386_ESP_REGNUM);
  set_dorvarch_pc_regnum(dorvarch, I386_EIP_REGNUM);
  set_dorvarch_ps_regnum(dorvarch, I386_EFLAGS_REGNUM);
  set_dorvarch_fp0_regnum(dorvarch, I386_ST0_REGNUM);
  set_dorvarch_stab_reg_to_regnum(dorvarch, i386_dbx_reg_to_regnum);
  set_dorvarch_sdb_reg_to_regnum(dorvarch, i386_dbx_reg_to_regnum);
  set_dorvarch_dwarf_reg_to_regnum(dorvarch, i386_svr4_reg_to_regnum);
  set_dorvarch_dwarf2_reg_to_regnum(dorvarch, i386_svr4_reg_to_regnum);
  set_dorvarch_print_float_info(dorvarch, i387_print_float_info);
  set_dorvarch_get_longjmp_target(dorvarch, i386_get_longjmp_target);
  set_dorvarch_push_dummy_call(dorvarch, i386_push_dummy_call);
  set_dorvarch_convert_register_p(dorvarch, i386_convert_register_p);
  set_dorvarch_register_to_value(dorvarch, i386_register_to_value);
  set_dorvarch_value_to_register(dorvarch, i386_value_to_register);
  set_dorvarch_return_value(dorvarch, i386_return_value);
  set_dorvarch_skip_prologue(dorvarch, i386_skip_prologue);
  set_dorvarch_in_function_epilogue_p(dorvarch, i386_in_function_epilogue_p);
  set_dorvarch_inner_than(dorvarch, core_addr_lessthan);
  set_dorvarch_breakpoint_from_pc(dorvarch, i386_breakpoint_from_pc);
  // After int3 traps, eip points behind the one-byte instruction; taking 1 off gives the
  // breakpoint's own address.
  set_dorvarch_decr_pc_after_break(dorvarch, 1);
  // The saved ebp and the return address, 4 bytes each, lie between the frame base and the first
  // argument.
  set_dorvarch_frame_args_skip(dorvarch, 8);
  // These are the MMX registers, which have no storage of their own and are read and written
  // through the x87 registers.
  set_dorvarch_num_pseudo_regs(dorvarch, 8);
  set_dorvarch_pseudo_register_read(dorvarch, i386_pseudo_register_read);
  set_dorvarch_pseudo_register_write(dorvarch, i386_pseudo_register_write);
  set_dorvarch_print_insn(dorvarch, i386_print_insn);
  set_dorvarch_unwind_dummy_id(dorvarch, i386_unwind_dummy_id);
  set_dorvarch_unwind_pc(dorvarch, i386_unwind_pc);
  i386_add_reggroups(dorvarch);
  set_dorvarch_register_reggroup_p(dorvarch, i386_register_reggroup_p);
  set_dorvarch_fetch_pointer_argument(dorvarch, i386_fetch_pointer_argument);

  // Call-frame information, when a function has it, wins over the prologue analysis.
  frame_unwind_append_sniffer(dorvarch, dwarf2_frame_sniffer);
  dwarf2_frame_set_sp_decrement(dorvarch, i386_sp_decrement_after_call);
  frame_base_set_default(dorvarch, i386_prologue_frame_base());

  // The hook may override anything set above. Sniffers it appends come after the DWARF one and
  // before the two below.
  dorvarch_init_osabi(info, dorvarch);

  // Sniffers are tried in the order they were appended, so signal trampolines are tested before
  // the prologue analysis, which comes last.
  frame_unwind_append_sniffer(dorvarch, i386_sigtramp_frame_sniffer);
  frame_unwind_append_sniffer(dorvarch, i386_frame_sniffer);

  // The generic lookup works from the offset table, so it is installed just when an OS ABI
  // supplied one, and a lookup the OS ABI installed itself is kept.
  if (tdep->gregset_reg_offset != nullptr && !dorvarch_regset_from_core_section_p(dorvarch))
    set_dorvarch_regset_from_core_section(dorvarch, i386_regset_from_core_section);

  // Pseudo registers are numbered after the raw ones: mm0 becomes 41 with the default count, or 42
  // if the OS ABI raised it to I386_LINUX_NUM_REGS. Done before dorvarch_init_osabi, this could
  // collide with an added raw register.
  if (tdep->mm0_regnum == 0) tdep->mm0_regnum = dorvarch_num_regs(dorvarch);
  return dorvarch;
}

int i386_coff_osabi_sniffer(zel* file) {
  const char* name = file->target->name;
  if (strcmp(name, "coff-go32-exe") == 0 || strcmp(name, "coff-go32") == 0) return DORV_OSABI_GO32;
  return DORV_OSABI_UNKNOWN;
}

// Drops the default trampoline test and gives the place of the saved pc in the jump buffer, which
// i386_dorvarch_init left unknown.
void i386_go32_init_abi(dorvarch_info, dorvarch* dorvarch) {
  i386_tdep* tdep = i386_tdep_of(dorvarch);
  tdep->sigtramp_p = nullptr;
  tdep->jb_pc_offset = 36;
}

int i386_svr4_sigtramp_p(frame_info* next_frame) {
  const char* name = nullptr;
  find_pc_partial_function(frame_pc_unwind(next_frame), &name, nullptr, nullptr);
  // The name stays null when no function covers the pc, so it is tested before the comparisons.
  return name != nullptr &&
         (strcmp(name, "_sigreturn") == 0 || strcmp(name, "_sigacthandler") == 0 || strcmp(name, "sigvechandler") == 0);
}

// The signal context's address is the handler's third argument.
CORE_ADDR i386_svr4_sigcontext_addr(frame_info* next_frame) {
  // The handler's return has already popped the return address, so the arguments lie at sp, sp + 4
  // and sp + 8.
  CORE_ADDR sp = static_cast<CORE_ADDR>(frame_unwind_register_unsigned(next_frame, I386_ESP_REGNUM));
  return static_cast<CORE_ADDR>(get_frame_memory_unsigned(next_frame, sp + 8, 4));
}

}  // namespace

// A PE import stub is "jmp *ADDR" (0xFF 0x25 and a 4-byte address) through an import
// address slot, which the symbols name "__imp_..." (or "_imp_..."); the slot holds the
// imported function's address. Unreadable memory is no stub.
CORE_ADDR i386_pe_skip_trampoline_code(CORE_ADDR pc, const char* name) {
  unsigned char code[6];
  if (pc == 0 || frame_target->read(pc, code, 6) != 0 || code[0] != 0xff || code[1] != 0x25) return 0;
  // The operand is an absolute little-endian address: FF 25 10 20 40 00 gives slot 0x402010.
  CORE_ADDR slot = extract_unsigned_integer(code + 2, 4);
  minimal_symbol* msym = slot != 0 ? lookup_minimal_symbol_by_pc(slot) : nullptr;
  if (msym == nullptr) return 0;
  const char* symname = SYMBOL_LINKAGE_NAME(msym);
  if (strncmp(symname, "__imp_", 6) != 0 && strncmp(symname, "_imp_", 5) != 0) return 0;
  // With a name the caller just asks whether this is a stub, so the answer comes before the slot
  // itself is read.
  if (name != nullptr) return 1;
  unsigned char target[4];
  if (frame_target->read(slot, target, 4) != 0) return 0;
  return extract_unsigned_integer(target, 4);
}

const char* i386_struct_convention() { return struct_convention; }

void i386_elf_init_abi(dorvarch_info, dorvarch* dorvarch) {
  // Stabs of ELF files number registers as DWARF does.
  set_dorvarch_stab_reg_to_regnum(dorvarch, i386_svr4_reg_to_regnum);
}

// Starts from the ELF settings and replaces the default trampoline test. The sc offsets count from
// the address that i386_svr4_sigcontext_addr returns.
void i386_svr4_init_abi(dorvarch_info info, dorvarch* dorvarch) {
  i386_elf_init_abi(info, dorvarch);
  i386_tdep* tdep = i386_tdep_of(dorvarch);
  set_dorvarch_skip_trampoline_code(dorvarch, find_solib_trampoline_target);
  tdep->sigtramp_p = i386_svr4_sigtramp_p;
  tdep->sigcontext_addr = i386_svr4_sigcontext_addr;
  tdep->sc_pc_offset = 92;
  tdep->sc_sp_offset = 104;
  tdep->jb_pc_offset = 20;
}

void _initialize_i386_tdep() {
  register_dorvarch_init(zel_arch_i386, i386_dorvarch_init);
  add_setshow_enum_cmd("disassembly-flavor", no_class, valid_flavors, &disassembly_flavor,
                       _("Set the disassembly flavor."), _("Show the disassembly flavor."),
                       _("The valid values are \"att\" and \"intel\", and the default value is \"att\"."), nullptr,
                       nullptr, &setlist, &showlist);
  add_setshow_enum_cmd("struct-convention", no_class, valid_conventions, &struct_convention,
                       _("Set the convention for returning small structs."),
                       _("Show the convention for returning small structs."),
                       _("Valid values are \"default\", \"pcc\" and \"reg\", and the default value\nis \"default\"."),
                       nullptr, nullptr, &setlist, &showlist);
  dorvarch_register_osabi_sniffer(zel_arch_i386, zel_target_coff_flavour, i386_coff_osabi_sniffer);
  dorvarch_register_osabi(zel_arch_i386, 0, DORV_OSABI_SVR4, i386_svr4_init_abi);
  dorvarch_register_osabi(zel_arch_i386, 0, DORV_OSABI_GO32, i386_go32_init_abi);
  // The groups and flag types must exist before an architecture is used: i386_add_reggroups and
  // i386_register_type hand out these global pointers as they stand.
  i386_init_reggroups();
  i386_init_types();
}
