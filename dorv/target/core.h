// The core file target (stratum 2): a saved process image read through the object-file
// library, whose ELF reader presents the memory segments as allocated sections and the
// notes as the pseudo sections ".reg", ".reg2", ".reg-xfp" (one "NAME/N" per thread N)
// and ".auxv". Also the "core-file" command, the check of the executable against the
// core, and the "ixotarget" setting that names the format files are opened under.
#pragma once

#include "dorv/target/target.h"
#include "zel/zel.h"

struct regcache;

// A reader of one kind of core file that the architecture's register sets do not cover.
// No module of this system registers one: i386 Linux cores are read through the
// architecture's register-set lookup.
struct core_fns {
  zel_flavour core_flavour;
  int (*check_format)(zel* file);
  int (*core_sniffer)(core_fns* our_fns, zel* file);
  // which: 0 general, 2 floating-point, 3 extended.
  void (*core_read_registers)(regcache* regcache, char* core_reg_sect, unsigned core_reg_size, int which,
                              CORE_ADDR reg_addr);
  core_fns* next;
};

extern zel* core_zel;
extern target_ops core_ops;

void core_file_command(char* filename, int from_tty);
void validate_files();
void deprecated_add_core_fns(core_fns* cf);
int default_core_sniffer(core_fns* our_fns, zel* file);
int default_check_format(zel* file);
// 1 when a registered handler recognises the file.
int dorv_check_format(zel* file);
// The chosen handler for a core file, or null.
core_fns* sniff_core_zel(zel* file);
// Registered handlers, newest first.
extern core_fns* core_file_fns;
// "auto" is null: the library recognises the format itself.
extern char* ixotarget_string;
extern const char* ixotarget;
void set_ixotarget(const char* name);

// The format name under which symbol files are opened: the "ixotarget" setting's value,
// as the object-file library takes it ("auto" lets the library recognise the format).
const char* ixotarget_for_open();
