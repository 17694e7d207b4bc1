// "flushregs" and the register dumps: one row per cooked register with its name, numbers,
// offset, size, type and, by kind, its raw or cooked bytes or its register groups.
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/arch/reggroups.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/regcache.h"

namespace {

// Hexadecimal bytes from the most significant one.
void dump_bytes(ui_file* file, const unsigned char* buf, int size, bool big_endian) {
  fprintf_unfiltered(file, "0x");
  for (int k = 0; k < size; k++) fprintf_unfiltered(file, "%02x", buf[big_endian ? k : size - 1 - k]);
}

}  // namespace

void regcache_dump(regcache* regcache, ui_file* file, regcache_dump_what what_to_dump) {
  dorvarch* arch = get_regcache_arch(regcache);
  int nr_raw = dorvarch_num_regs(arch);
  int nr_cooked = nr_raw + dorvarch_num_pseudo_regs(arch);
  dorv_assert(nr_cooked == regcache_nr_cooked_registers(regcache));
  bool big_endian = dorvarch_byte_order(arch) == ZEL_ENDIAN_BIG;
  int footnote_nr = 0;
  int footnote_register_offset = 0;
  int footnote_register_type_name_null = 0;
  long register_offset = 0;

  for (int regnum = -1; regnum < nr_cooked; regnum++) {
    // Name.
    if (regnum < 0) {
      fprintf_unfiltered(file, " %-10s", "Name");
    } else {
      const char* p = dorvarch_register_name(arch, regnum);
      if (p == nullptr)
        p = "";
      else if (p[0] == '\0')
        p = "''";
      fprintf_unfiltered(file, " %-10s", p);
    }
    // Number and relative number.
    if (regnum < 0)
      fprintf_unfiltered(file, " %4s", "Nr");
    else
      fprintf_unfiltered(file, " %4d", regnum);
    if (regnum < 0)
      fprintf_unfiltered(file, " %4s", "Rel");
    else
      fprintf_unfiltered(file, " %4d", regnum < nr_raw ? regnum : regnum - nr_raw);
    // Offset, with a footnote where it does not follow the register before it.
    if (regnum < 0) {
      fprintf_unfiltered(file, " %6s  ", "Offset");
    } else {
      long actual = register_offset_of(regcache, regnum);
      fprintf_unfiltered(file, " %6ld", actual);
      if (register_offset != actual) {
        if (footnote_register_offset == 0) footnote_register_offset = ++footnote_nr;
        fprintf_unfiltered(file, "*%d", footnote_register_offset);
      } else {
        fprintf_unfiltered(file, "  ");
      }
      register_offset = actual + register_size(arch, regnum);
    }
    // Size.
    if (regnum < 0)
      fprintf_unfiltered(file, " %5s ", "Size");
    else
      fprintf_unfiltered(file, " %5ld", static_cast<long>(register_size(arch, regnum)));
    // Type.
    if (regnum < 0) {
      fprintf_unfiltered(file, " %-15s", "Type");
    } else {
      const char* t = TYPE_NAME(register_type(arch, regnum));
      std::string name;
      if (t == nullptr) {
        if (footnote_register_type_name_null == 0) footnote_register_type_name_null = ++footnote_nr;
        name = "*" + std::to_string(footnote_register_type_name_null);
      } else {
        name = t;
        if (name.compare(0, strlen("builtin_type"), "builtin_type") == 0) name.erase(0, strlen("builtin_type"));
      }
      fprintf_unfiltered(file, " %-15s", name.c_str());
    }
    fprintf_unfiltered(file, " ");
    // The values or the groups.
    if (what_to_dump == regcache_dump_raw) {
      if (regnum < 0) {
        fprintf_unfiltered(file, "Raw value");
      } else if (regnum >= nr_raw) {
        fprintf_unfiltered(file, "<cooked>");
      } else if (!regcache_valid_p(regcache, regnum)) {
        fprintf_unfiltered(file, "<invalid>");
      } else {
        unsigned char buf[MAX_REGISTER_SIZE];
        regcache_raw_read(regcache, regnum, buf);
        dump_bytes(file, buf, register_size(arch, regnum), big_endian);
      }
    } else if (what_to_dump == regcache_dump_cooked) {
      if (regnum < 0) {
        fprintf_unfiltered(file, "Cooked value");
      } else {
        unsigned char buf[MAX_REGISTER_SIZE];
        regcache_cooked_read(regcache, regnum, buf);
        dump_bytes(file, buf, register_size(arch, regnum), big_endian);
      }
    } else if (what_to_dump == regcache_dump_groups) {
      if (regnum < 0) {
        fprintf_unfiltered(file, "Groups");
      } else {
        const char* sep = "";
        for (reggroup* group = reggroup_next(arch, nullptr); group != nullptr; group = reggroup_next(arch, group)) {
          if (dorvarch_register_reggroup_p(arch, regnum, group)) {
            fprintf_unfiltered(file, "%s%s", sep, reggroup_name(group));
            sep = ",";
          }
        }
      }
    }
    fprintf_unfiltered(file, "\n");
  }
  if (footnote_register_offset != 0)
    fprintf_unfiltered(file, "*%d: Inconsistent register offsets.\n", footnote_register_offset);
  if (footnote_register_type_name_null != 0)
    fprintf_unfiltered(file, "*%d: Register type's name NULL.\n", footnote_register_type_name_null);
}

namespace {

void regcache_print(char* args, regcache_dump_what what_to_dump) {
  if (args == nullptr) {
    regcache_dump(get_current_regcache(), dorv_stdout, what_to_dump);
    return;
  }
  ui_file* file = dorv_fopen(args, "w");
  if (file == nullptr) perror_with_name(args);
  std::unique_ptr<ui_file, void (*)(ui_file*)> owner(file, ui_file_delete);
  regcache_dump(get_current_regcache(), file, what_to_dump);
}

void maintenance_print_registers(char* args, int) { regcache_print(args, regcache_dump_none); }
void maintenance_print_raw_registers(char* args, int) { regcache_print(args, regcache_dump_raw); }
void maintenance_print_cooked_registers(char* args, int) { regcache_print(args, regcache_dump_cooked); }
void maintenance_print_register_groups(char* args, int) { regcache_print(args, regcache_dump_groups); }

void reg_flush_command(char*, int from_tty) {
  registers_changed();
  if (from_tty) printf_filtered(_("Register cache flushed.\n"));
}

}  // namespace

void register_regcache_commands() {
  add_com("flushregs", class_maintenance, reg_flush_command,
          _("Force dorv to flush its register cache (maintainer command)"));
  add_cmd("registers", class_maintenance, maintenance_print_registers,
          _("Print the internal register configuration.\nTakes an optional file parameter."),
          &maintenanceprintlist);
  add_cmd("raw-registers", class_maintenance, maintenance_print_raw_registers,
          _("Print the internal register configuration including raw values.\nTakes an optional file parameter."),
          &maintenanceprintlist);
  add_cmd("cooked-registers", class_maintenance, maintenance_print_cooked_registers,
          _("Print the internal register configuration including cooked values.\nTakes an optional file "
            "parameter."),
          &maintenanceprintlist);
  add_cmd("register-groups", class_maintenance, maintenance_print_register_groups,
          _("Print the internal register configuration including each register's group.\nTakes an optional file "
            "parameter."),
          &maintenanceprintlist);
}
