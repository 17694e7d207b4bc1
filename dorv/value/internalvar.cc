// Convenience variables: the debugger's own named values, kept for the whole run, newest
// first, each stamped with the byte order it was stored in.
#include <cctype>
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/errors.h"
#include "dorv/pager.h"
#include "dorv/parse.h"
#include "dorv/pending.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/ui_file.h"
#include "dorv/utils.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

struct internalvar {
  internalvar* next;
  char* name;
  value* value;
  int endian;
};

namespace {

internalvar* internalvars = nullptr;

int current_byte_order() { return dorvarch_byte_order(current_dorvarch); }

}  // namespace

internalvar* lookup_only_internalvar(const char* name) {
  for (internalvar* var = internalvars; var != nullptr; var = var->next)
    if (strcmp(var->name, name) == 0) return var;
  return nullptr;
}

internalvar* create_internalvar(const char* name) {
  auto* var = static_cast<internalvar*>(xzalloc(sizeof(internalvar)));
  var->name = xstrdup(name);
  var->value = allocate_value(builtin_type(current_dorvarch)->builtin_void);
  var->endian = current_byte_order();
  release_value(var->value);
  var->next = internalvars;
  internalvars = var;
  return var;
}

internalvar* lookup_internalvar(const char* name) {
  internalvar* var = lookup_only_internalvar(name);
  return var != nullptr ? var : create_internalvar(name);
}

value* value_of_internalvar(internalvar* var) {
  value* val = value_copy(var->value);
  if (value_lazy(val)) value_fetch_lazy(val);
  VALUE_LVAL(val) = lval_internalvar;
  VALUE_INTERNALVAR(val) = var;
  // Integers and pointers kept from an architecture of the other byte order are turned
  // round; other types are shown as they were stored.
  if (var->endian != current_byte_order()) {
    type* enclosing = check_typedef(value_enclosing_type(val));
    if (TYPE_CODE(enclosing) == TYPE_CODE_INT || TYPE_CODE(enclosing) == TYPE_CODE_PTR) {
      unsigned char* bytes = value_contents_all_raw(val);
      int len = TYPE_LENGTH(enclosing);
      for (int i = 0; i < len / 2; i++) std::swap(bytes[i], bytes[len - 1 - i]);
    }
  }
  return val;
}

void set_internalvar_component(internalvar* var, int offset, int bitpos, int bitsize, value* newval) {
  unsigned char* addr = value_contents_writeable(var->value) + offset;
  int room = TYPE_LENGTH(check_typedef(value_type(var->value))) - offset;
  int length = bitsize != 0 ? (bitpos + bitsize + 7) / 8 : TYPE_LENGTH(check_typedef(value_type(newval)));
  // A component never writes past the variable's own contents.
  if (offset < 0 || length > room) error(_("Value of the component lies outside the variable \"$%s\"."), var->name);
  if (bitsize != 0)
    modify_field(addr, value_as_long(newval), bitpos, bitsize);
  else
    memcpy(addr, value_contents(newval), length);
}

void set_internalvar(internalvar* var, value* val) {
  value* newval = value_copy(val);
  deprecated_set_value_modifiable(newval, 1);
  // The variable must not depend on the program's memory later.
  if (value_lazy(newval)) value_fetch_lazy(newval);
  value_free(var->value);
  var->value = newval;
  var->endian = current_byte_order();
  release_value(newval);
}

char* internalvar_name(internalvar* var) { return var->name; }
int internalvar_is_set(internalvar* var) { return TYPE_CODE(check_typedef(value_type(var->value))) != TYPE_CODE_VOID; }
internalvar* internalvar_list() { return internalvars; }
internalvar* internalvar_next(internalvar* var) { return var->next; }
value* internalvar_value(internalvar* var) { return var->value; }

void show_convenience(char*, int) {
  bool varseen = false;
  for (internalvar* var = internalvars; var != nullptr; var = var->next) {
    varseen = true;
    printf_filtered("$%s = ", var->name);
    value_print(value_of_internalvar(var), dorv_stdout, 0, Val_pretty_default);
    printf_filtered("\n");
  }
  if (!varseen)
    printf_unfiltered(_("No debugger convenience variables now defined.\n"
                        "Convenience variables have names starting with \"$\";\n"
                        "use \"set\" as in \"set $foo = 5\" to define them.\n"));
}

namespace {

// The position of the assignment operator at the outermost level of an expression, or
// npos: a lone '=' outside brackets and quotes, not part of "==", "!=", "<=", ">=".
size_t find_assignment(const std::string& text) {
  int depth = 0;
  char quote = 0;
  for (size_t i = 0; i < text.size(); i++) {
    char c = text[i];
    if (quote != 0) {
      if (c == '\\')
        i++;
      else if (c == quote)
        quote = 0;
      continue;
    }
    if (c == '"' || c == '\'') quote = c;
    else if (c == '(' || c == '[') depth++;
    else if (c == ')' || c == ']') depth--;
    else if (c == '=' && depth == 0) {
      if (i + 1 < text.size() && text[i + 1] == '=') {
        i++;
        continue;
      }
      if (i > 0 && strchr("=!<>", text[i - 1]) != nullptr) continue;
      return i;
    }
  }
  return std::string::npos;
}

std::string trimmed(const std::string& text) {
  size_t b = text.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = text.find_last_not_of(" \t");
  return text.substr(b, e - b + 1);
}

}  // namespace

void init_if_undefined_command(char* args, int) {
  std::string text = args != nullptr ? args : "";
  size_t eq = find_assignment(text);
  if (eq == std::string::npos) error(_("Init-if-undefined requires an assignment expression."));
  std::string lhs = trimmed(text.substr(0, eq));
  bool is_variable = lhs.size() > 1 && lhs[0] == '$';
  for (size_t i = 1; is_variable && i < lhs.size(); i++)
    is_variable = isalnum(static_cast<unsigned char>(lhs[i])) || lhs[i] == '_';
  if (!is_variable) error(_("The first parameter to init-if-undefined should be a DORV variable."));
  internalvar* var = lookup_internalvar(lhs.c_str() + 1);
  // A variable that holds a value keeps it; the right-hand side is not evaluated.
  if (internalvar_is_set(var)) return;
  std::string rhs = text.substr(eq + 1);
  LONGEST number = parse_and_eval_long(rhs.c_str());
  set_internalvar(var, value_from_longest(builtin_type(current_dorvarch)->builtin_int, number));
}

void set_internalvar_integer(const char* name, LONGEST value) {
  set_internalvar(lookup_internalvar(name), value_from_longest(builtin_type(current_dorvarch)->builtin_int, value));
}

bool convenience_value_as_line(const char* name, LONGEST* value) {
  ::value* val = value_of_internalvar(lookup_internalvar(name));
  if (TYPE_CODE(check_typedef(value_type(val))) != TYPE_CODE_INT) return false;
  *value = value_as_long(val);
  return true;
}
