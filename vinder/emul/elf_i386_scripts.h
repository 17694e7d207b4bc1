// The built-in linker scripts of the elf_i386 emulation, chosen by the kind of link.
#pragma once

struct elf_i386_link_kind {
  bool relocatable;
  bool build_constructors;
  bool text_readonly;  // false under -N
  bool demand_paged;   // false under -n
  bool pie;
  bool shared;
  bool combreloc;
  bool relro;
  bool now;  // DF_BIND_NOW
};

// The script text for a link of this kind (built once, kept for the program's life).
const char* elf_i386_builtin_script(const elf_i386_link_kind& kind);
