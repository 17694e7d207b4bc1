// "x": units of memory in a format, line by line from an address; the examine position
// and the "$_" and "$__" variables it leaves.
#include <cstring>

#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/output/pager.h"
#include "dorv/print/printcmd.h"
#include "dorv/print/valprint.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

// Shows memory from an address onward and remembers where it stopped. x_command works out the
// format and the start address and calls do_examine, which prints unit by unit; print_formatted,
// not do_examine itself, moves next_address past each unit, so a bare "x" continues from there.
// The last unit stays in last_examine_value and last_examine_address, from which x_command sets
// "$_" and "$__". register_examine_command creates the unit types and has to run before the first
// do_examine.
CORE_ADDR next_address;

namespace {

char last_size = 'w';
CORE_ADDR last_examine_address;
value* last_examine_value;

type* examine_i_type;
type* examine_b_type;
type* examine_h_type;
type* examine_w_type;
type* examine_g_type;

}  // namespace

void set_next_address(CORE_ADDR addr) {
  next_address = addr;
  set_internalvar(lookup_internalvar("_"),
                  value_from_pointer(lookup_pointer_type(builtin_type(current_dorvarch)->builtin_void), addr));
}

void do_examine(format_data fmt, CORE_ADDR addr) {
  char format = fmt.format;
  char size = fmt.size;
  int count = fmt.count;
  next_address = addr;
  // The nonzero size sends print_formatted to its string and instruction branches, which work from
  // the unit's address and leave its contents unread.
  if (format == 's' || format == 'i') size = 'b';
  type* val_type = format == 'i' ? examine_i_type
                   : size == 'b' ? examine_b_type
                   : size == 'h' ? examine_h_type
                   : size == 'w' ? examine_w_type
                                 : examine_g_type;
  // Halfwords, words and giants fill 16 bytes a line, bytes 8. With count 10 and size w the lines
  // hold 4, 4 and 2 units.
  int maxelts = format == 's' || format == 'i' ? 1 : size == 'g' ? 2 : size == 'w' ? 4 : 8;
  while (count > 0) {
    QUIT;
    print_address(next_address, dorv_stdout);
    printf_filtered(":");
    for (int i = maxelts; i > 0 && count > 0; i--, count--) {
      printf_filtered("\t");
      last_examine_address = next_address;
      // The previous unit was released from the value chain, so nothing else would free it.
      if (last_examine_value != nullptr) value_free(last_examine_value);
      // The unit is fetched when printed; it stays off the chain until the next examine.
      last_examine_value = value_at_lazy(val_type, next_address);
      release_value(last_examine_value);
      print_formatted(last_examine_value, format, size, dorv_stdout);
    }
    printf_filtered("\n");
    dorv_flush(dorv_stdout);
  }
}

namespace {

void x_command(char* exp, int from_tty) {
  format_data fmt{1, last_format, last_size};
  if (exp != nullptr && *exp == '/') {
    exp++;
    fmt = decode_format(&exp, last_format, last_size);
  }
  if (exp != nullptr && *exp != '\0') {
    expression* expr = parse_expression(exp);
    struct cleanup* old_chain = make_cleanup_free_expression(expr);
    // An empty line repeats the command from where it stopped.
    if (from_tty) *exp = '\0';
    value* val = evaluate_expression(expr);
    // A reference is followed to what it refers to; then a function in memory gives its own
    // address, while any other value is itself taken as the address.
    if (TYPE_CODE(value_type(val)) == TYPE_CODE_REF) val = value_ind(val);
    if (TYPE_CODE(value_type(val)) == TYPE_CODE_FUNC && VALUE_LVAL(val) == lval_memory)
      next_address = VALUE_ADDRESS(val);
    else {
      error_if_optimized_out(val);
      next_address = value_as_address(val);
    }
    do_cleanups(old_chain);
  }
  do_examine(fmt, next_address);
  // Saved only once the examine has succeeded, so a failed one leaves the defaults alone. After s
  // the size becomes b, not the w that decode_format may have filled in.
  last_size = fmt.format == 's' ? 'b' : fmt.size;
  last_format = fmt.format;
  if (last_examine_value != nullptr) {
    set_internalvar(lookup_internalvar("_"),
                    value_from_pointer(lookup_pointer_type(value_type(last_examine_value)), last_examine_address));
    // The string and instruction formats never read the unit's contents, so the value is still
    // lazy; "$__" then becomes void and no read is triggered.
    if (value_lazy(last_examine_value))
      set_internalvar(lookup_internalvar("__"), allocate_value(builtin_type(current_dorvarch)->builtin_void));
    else
      set_internalvar(lookup_internalvar("__"), last_examine_value);
  }
}

}  // namespace

void register_examine_command() {
  add_com("x", class_vars, x_command,
          _("Examine memory: x/FMT ADDRESS.\n"
            "ADDRESS is an expression for the memory address to examine.\n"
            "FMT is a repeat count followed by a format letter and a size letter.\n"
            "Format letters are o(octal), x(hex), d(decimal), u(unsigned decimal),\n"
            "  t(binary), f(float), a(address), i(instruction), c(char) and s(string).\n"
            "Size letters are b(byte), h(halfword), w(word), g(giant, 8 bytes).\n"
            "The specified number of objects of the specified size are printed\n"
            "according to the format.\n\n"
            "Defaults for format and size letters are those previously used.\n"
            "Default count is 1.  Default address is following last thing printed\n"
            "with this command or \"print\"."));
  // The lengths in bytes are fixed, so a size letter means the same on each architecture.
  examine_i_type = init_type(TYPE_CODE_INT, 1, 0, "examine_i_type", nullptr);
  examine_b_type = init_type(TYPE_CODE_INT, 1, 0, "examine_b_type", nullptr);
  examine_h_type = init_type(TYPE_CODE_INT, 2, 0, "examine_h_type", nullptr);
  examine_w_type = init_type(TYPE_CODE_INT, 4, 0, "examine_w_type", nullptr);
  examine_g_type = init_type(TYPE_CODE_INT, 8, 0, "examine_g_type", nullptr);
}
