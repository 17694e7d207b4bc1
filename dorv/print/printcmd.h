// The format letters of print, output, x and display, and the printing of a value in
// one of them; symbolic addresses; the examine position.
#pragma once

#include "dorv/shell/defs.h"

struct type;
struct ui_file;
struct value;

struct format_data {
  int count;
  char format;
  char size;
};

// The last format letter of print or x, the default of the next x ('x' at first).
extern char last_format;
// The branch-delay count of the last instruction "x/i" printed.
extern int branch_delay_insns;
format_data decode_format(char** string_ptr, int oformat, int osize);
void print_formatted(value* val, int format, int size, ui_file* stream);
void print_scalar_formatted(const unsigned char* valaddr, type* type, int format, int size, ui_file* stream);

// "<name+offset>" for an address, and the pieces it is made of (0 when there is a form).
void print_address_symbolic(CORE_ADDR addr, ui_file* stream, int do_demangle, const char* leadin);
int build_address_symbolic(CORE_ADDR addr, int do_demangle, char** name, int* offset, char** filename, int* line,
                           int* unmapped);
void print_address(CORE_ADDR addr, ui_file* stream);
void print_address_demangle(CORE_ADDR addr, ui_file* stream, int do_demangle);
void set_next_address(CORE_ADDR addr);
// The address the next "x" starts at, moved past each value printed from memory.
extern CORE_ADDR next_address;
void do_examine(format_data fmt, CORE_ADDR addr);

void do_displays();
void clear_displays();
void disable_current_display();
