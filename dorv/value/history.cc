// The value history: the numbered results of the print commands, kept for the whole run
// in chunks of 60 so that a number finds its slot by arithmetic.
#include <cstring>

#include "support/hashtab.h"

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/expr/parse.h"
#include "dorv/shell/top.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/types/type_rank.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

namespace {

constexpr int VALUE_HISTORY_CHUNK = 60;

struct value_history_chunk {
  value_history_chunk* next;
  value* values[VALUE_HISTORY_CHUNK];
};

value_history_chunk* value_history_chain = nullptr;
int value_history_count = 0;

// The slot of an absolute history number (1 to the count).
value*& history_slot(int absnum) {
  value_history_chunk* chunk = value_history_chain;
  for (int i = (value_history_count - 1) / VALUE_HISTORY_CHUNK - (absnum - 1) / VALUE_HISTORY_CHUNK; i > 0; i--)
    chunk = chunk->next;
  return chunk->values[(absnum - 1) % VALUE_HISTORY_CHUNK];
}

}  // namespace

int record_latest_value(value* val) {
  // The history keeps the contents as they are now, and never writes to the program.
  if (value_lazy(val)) value_fetch_lazy(val);
  deprecated_set_value_modifiable(val, 0);
  release_value(val);
  int i = value_history_count % VALUE_HISTORY_CHUNK;
  if (i == 0) {
    auto* chunk = new value_history_chunk{};
    chunk->next = value_history_chain;
    value_history_chain = chunk;
  }
  value_history_chain->values[i] = val;
  return ++value_history_count;
}

value* access_value_history(int num) {
  int absnum = num;
  if (absnum <= 0) absnum += value_history_count;
  if (absnum <= 0) {
    if (num == 0) error(_("The history is empty."));
    error(_("History does not go back to $$%d."), -num);
  }
  if (absnum > value_history_count) error(_("History has not yet reached $%d."), absnum);
  return value_copy(history_slot(absnum));
}

int value_history_length() { return value_history_count; }

value* value_history_entry(int absnum) { return history_slot(absnum); }

namespace {

// A value whose type or enclosing type belongs to the objfile gets a copy that belongs to
// none, made through the walk's one copy table.
void preserve_one_value(value* val, objfile* objfile, htab* copied_types) {
  if (TYPE_OBJFILE(value_type(val)) == objfile)
    deprecated_set_value_type(val, copy_type_recursive(objfile, value_type(val), copied_types));
  if (TYPE_OBJFILE(value_enclosing_type(val)) == objfile)
    value_change_enclosing_type(val, copy_type_recursive(objfile, value_enclosing_type(val), copied_types));
}

}  // namespace

void preserve_values(objfile* objfile) {
  htab* copied_types = create_copied_types_hash(objfile);
  for (value_history_chunk* chunk = value_history_chain; chunk != nullptr; chunk = chunk->next)
    for (value* val : chunk->values)
      if (val != nullptr) preserve_one_value(val, objfile, copied_types);
  for (internalvar* var = internalvar_list(); var != nullptr; var = internalvar_next(var))
    preserve_one_value(internalvar_value(var), objfile, copied_types);
  // The table lives on the objfile's obstack; its entries are the walk's own.
  htab_traverse_noresize(
      copied_types,
      [](void** slot, void*) {
        xfree(*slot);
        return 1;
      },
      nullptr);
  htab_delete(copied_types);
}

void show_values(char* num_exp, int from_tty) {
  static int num = 1;
  if (num_exp != nullptr) {
    // "+" goes on where the last listing stopped.
    if (num_exp[0] != '+' || num_exp[1] != '\0') num = static_cast<int>(parse_and_eval_long(num_exp)) - 5;
  } else {
    num = value_history_count - 9;
  }
  if (num <= 0) num = 1;
  int i;
  for (i = num; i < num + 10 && i <= value_history_count; i++) {
    printf_filtered("$%d = ", i);
    value_print(access_value_history(i), dorv_stdout, 0, Val_pretty_default);
    printf_filtered("\n");
  }
  num += 10;
  // Repeating the command line (an empty line) continues the listing.
  if (from_tty && num_exp != nullptr) {
    num_exp[0] = '+';
    num_exp[1] = '\0';
  }
}

bool history_value_as_line(int index, LONGEST* value) {
  ::value* val = access_value_history(index);
  if (TYPE_CODE(check_typedef(value_type(val))) != TYPE_CODE_INT) return false;
  *value = value_as_long(val);
  return true;
}
