// Default methods of a new vector, and the `set endian` / `set architecture` settings.
#include "dorv/arch/arch_utils.h"

#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "zel/zel.h"

#include "zel/elf/vectors.h"

// Provides fallback methods for an architecture vector, mostly returning their argument or 0, and
// keeps the byte order and architecture the user has chosen. The set handlers fill a fresh
// dorvarch_info, pass it to dorvarch_update_p, record the choice in the target_..._user globals
// and finish by calling the matching show function. ZEL_ENDIAN_UNKNOWN and a null architecture
// stand for automatic selection. register_architecture_setting has to run before set_architecture,
// since it gives set_architecture_string its first value.
int target_byte_order_user = ZEL_ENDIAN_UNKNOWN;
const zel_arch_info* target_architecture_user = nullptr;
int default_byte_order = ZEL_ENDIAN_UNKNOWN;
const zel_arch_info* default_zel_arch = &zel_i386_arch;
const zel_target* default_zel_vec = &zel_elf32_i386_vec;

// Picks the frame pointer register if its number lies in 0 to num_regs - 1 and falls back to the
// stack pointer otherwise, so a negative number counts as having no such register. The offset is 0
// in both cases. Having neither is an internal error.
void legacy_virtual_frame_pointer(dorvarch* dorvarch, CORE_ADDR, int* frame_regnum, LONGEST* frame_offset) {
  int num_regs = dorvarch_num_regs(dorvarch);
  int fp = dorvarch_deprecated_fp_regnum(dorvarch);
  int sp = dorvarch_sp_regnum(dorvarch);
  if (fp >= 0 && fp < num_regs)
    *frame_regnum = fp;
  else if (sp >= 0 && sp < num_regs)
    *frame_regnum = sp;
  else
    internal_error(__FILE__, __LINE__, _("No virtual frame pointer available"));
  *frame_offset = 0;
}

// A register whose name is null or empty gives -2 in place of its own number.
int legacy_register_sim_regno(dorvarch* dorvarch, int regnum) {
  dorv_assert(regnum >= 0 && regnum < dorvarch_num_regs (dorvarch));
  const char* name = dorvarch_register_name(dorvarch, regnum);
  return name != nullptr && name[0] != '\0' ? regnum : -2;
}

int no_op_reg_to_regnum(dorvarch*, int reg) { return reg; }
int cannot_register_not(dorvarch*, int) { return 0; }
int generic_convert_register_p(dorvarch*, int, type*) { return 0; }
int default_stabs_argument_has_addr(dorvarch*, type*) { return 0; }
int default_remote_register_number(dorvarch*, int regno) { return regno; }
CORE_ADDR convert_from_func_ptr_addr_identity(dorvarch*, CORE_ADDR addr, target_ops*) { return addr; }
CORE_ADDR core_addr_identity(CORE_ADDR addr) { return addr; }
CORE_ADDR generic_skip_trampoline_code(frame_info*, CORE_ADDR) { return 0; }
CORE_ADDR generic_skip_solib_resolver(dorvarch*, CORE_ADDR) { return 0; }
int generic_in_solib_return_trampoline(CORE_ADDR, const char*) { return 0; }
int generic_in_function_epilogue_p(dorvarch*, CORE_ADDR) { return 0; }
void default_elf_make_msymbol_special(zel_symbol*, minimal_symbol*) {}
void default_coff_make_msymbol_special(int, minimal_symbol*) {}
int generic_instruction_nullified(dorvarch*, regcache*) { return 0; }
int core_addr_lessthan(CORE_ADDR lhs, CORE_ADDR rhs) { return lhs < rhs; }
int core_addr_greaterthan(CORE_ADDR lhs, CORE_ADDR rhs) { return lhs > rhs; }

// Returns the order of current_dorvarch, not the stored choice; target_byte_order_user only
// decides whether there is a choice to report.
int selected_byte_order() {
  return target_byte_order_user == ZEL_ENDIAN_UNKNOWN ? ZEL_ENDIAN_UNKNOWN : dorvarch_byte_order(current_dorvarch);
}

// Endianness.

namespace {

const char endian_big[] = "big";
const char endian_little[] = "little";
const char endian_auto[] = "auto";
const char* endian_enum[] = {endian_big, endian_little, endian_auto, nullptr};
// set_endian compares this pointer by address, so it has to point at one of the three arrays
// above, not at an equal string elsewhere.
const char* set_endian_string = endian_auto;

const char* set_architecture_string = nullptr;

void show_endian(ui_file* file, int, cmd_list_element*, const char*) {
  bool big = dorvarch_byte_order(current_dorvarch) == ZEL_ENDIAN_BIG;
  if (target_byte_order_user == ZEL_ENDIAN_UNKNOWN)
    fprintf_unfiltered(file, big ? _("The target endianness is set automatically (currently big endian)\n")
                                 : _("The target endianness is set automatically (currently little endian)\n"));
  else
    fprintf_unfiltered(file, big ? _("The target is assumed to be big endian\n")
                                 : _("The target is assumed to be little endian\n"));
}

void set_endian(char*, int from_tty, cmd_list_element* c) {
  dorvarch_info info;
  dorvarch_info_init(&info);
  if (set_endian_string == endian_auto) {
    // Cleared before the update, so that completing the request no longer finds the old order.
    target_byte_order_user = ZEL_ENDIAN_UNKNOWN;
    if (!dorvarch_update_p(info)) internal_error(__FILE__, __LINE__, _("set_endian: architecture update failed"));
  } else if (set_endian_string == endian_little || set_endian_string == endian_big) {
    bool little = set_endian_string == endian_little;
    info.byte_order = little ? ZEL_ENDIAN_LITTLE : ZEL_ENDIAN_BIG;
    // The choice is recorded only after the update succeeds. If little is refused while big was in
    // force, target_byte_order_user stays ZEL_ENDIAN_BIG and show_endian below reports that.
    if (!dorvarch_update_p(info))
      printf_unfiltered(little ? _("Little endian target not supported by DORV\n")
                               : _("Big endian target not supported by DORV\n"));
    else
      target_byte_order_user = info.byte_order;
  } else {
    internal_error(__FILE__, __LINE__, _("set_endian: bad value"));
  }
  show_endian(dorv_stdout, from_tty, c, nullptr);
}

void show_architecture(ui_file* file, int, cmd_list_element*, const char*) {
  const char* name = dorvarch_zel_arch_info(current_dorvarch)->printable_name;
  if (target_architecture_user != nullptr)
    fprintf_filtered(file, _("The target architecture is assumed to be %s\n"), name);
  else
    fprintf_filtered(file, _("The target architecture is set automatically (currently %s)\n"), name);
}

void set_architecture(char*, int from_tty, cmd_list_element* c) {
  dorvarch_info info;
  dorvarch_info_init(&info);
  if (strcmp(set_architecture_string, "auto") == 0) {
    target_architecture_user = nullptr;
    if (!dorvarch_update_p(info))
      internal_error(__FILE__, __LINE__, _("could not select an architecture automatically"));
  } else {
    // The setting accepts names from a fixed list, so one that zel_scan_arch does not know is an
    // internal error and not a message to the user.
    info.zel_arch_info = zel_scan_arch(set_architecture_string);
    if (info.zel_arch_info == nullptr)
      internal_error(__FILE__, __LINE__, _("set_architecture: zel_scan_arch failed"));
    // As in set_endian, a refused update leaves the earlier target_architecture_user in place.
    if (dorvarch_update_p(info))
      target_architecture_user = info.zel_arch_info;
    else
      printf_unfiltered(_("Architecture `%s' not recognized.\n"), set_architecture_string);
  }
  show_architecture(dorv_stdout, from_tty, c, nullptr);
}

}  // namespace

const char* selected_architecture_name() {
  return target_architecture_user == nullptr ? nullptr : set_architecture_string;
}

void register_architecture_setting(const char** names) {
  // The setting starts at "auto", the last entry.
  const char** last = names;
  while (last[1] != nullptr) last++;
  // The pointer is kept, not a copy of the characters, so the string must outlive the setting. The
  // walk reads last[1] straight away, so names needs at least one entry before its null
  // terminator.
  set_architecture_string = *last;
  add_setshow_enum_cmd("architecture", class_support, names, &set_architecture_string,
                       _("Set architecture of target."), _("Show architecture of target."), nullptr,
                       set_architecture, show_architecture, &setlist, &showlist);
  add_alias_cmd("processor", "architecture", class_support, 1, &setlist);
}

void _initialize_dorvarch_utils() {
  add_setshow_enum_cmd("endian", class_support, endian_enum, &set_endian_string, _("Set endianness of target."),
                       _("Show endianness of target."), nullptr, set_endian, show_endian, &setlist, &showlist);
}

