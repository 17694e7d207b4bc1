// Simple forms of the name, lookup and evaluation routines the array and record code
// calls; the Ada language proper replaces them with its own.
#include <cctype>
#include <cstring>
#include <string>

#include "dorv/ada/ada_types.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/pending.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"

// Gives the array and record code working name and value helpers when nothing stronger is linked
// in. A weak definition yields to an ordinary one of the same signature, so ada_names.cc and
// ada_lookup.cc override several of these. The exception is get_var_value, which is an ordinary
// definition and reaches its symbol through standard_lookup.
#define WEAK __attribute__((weak))

WEAK int ada_name_prefix_len(const char* name) {
  if (name == nullptr) return 0;
  const char* p = strstr(name, "___");
  return p == nullptr ? static_cast<int>(strlen(name)) : static_cast<int>(p - name);
}

WEAK int field_name_match(const char* field_name, const char* target) {
  size_t len = strlen(target);
  if (strncmp(field_name, target, len) != 0) return 0;
  if (field_name[len] == '\0') return 1;
  if (strncmp(field_name + len, "___", 3) != 0) return 0;
  size_t flen = strlen(field_name);
  // "x___XVN" is refused for the target "x", while other "___" suffixes pass. The length test
  // keeps the pointer inside short names.
  return !(flen >= 6 && strcmp(field_name + flen - 6, "___XVN") == 0);
}

WEAK symbol* standard_lookup(const char* name, const block* b, int domain) {
  return lookup_symbol_in_language(name, b, static_cast<domain_enum>(domain), language_c, nullptr, nullptr);
}

WEAK value* value_pos_atr(value* arg) {
  type* t = check_typedef(value_type(arg));
  LONGEST v = value_as_long(arg);
  if (TYPE_CODE(t) == TYPE_CODE_ENUM) {
    // The field's bit position holds the literal's value. With literals valued 1, 4 and 9, the
    // value 4 stops at i = 1, which is its position.
    int i = 0;
    while (i < TYPE_NFIELDS(t) && TYPE_FIELD_BITPOS(t, i) != v) i++;
    if (i == TYPE_NFIELDS(t)) error(_("enumeration value is invalid: can't find 'POS"));
    v = i;
  }
  return value_from_longest(builtin_type(current_dorvarch)->builtin_int, v);
}

WEAK int ada_is_modular_type(type*) { return 0; }
WEAK ULONGEST ada_modulus(type* t) { return static_cast<ULONGEST>(TYPE_HIGH_BOUND(t)) + 1; }

WEAK const char* ada_encode(const char* decoded) {
  // The result lives until the next call.
  static std::string encoded;
  encoded.clear();
  for (const char* p = decoded; *p != '\0'; p++) {
    if (*p == '.')
      encoded += "__";
    else
      encoded += static_cast<char>(tolower(static_cast<unsigned char>(*p)));
  }
  return encoded.c_str();
}

value* get_var_value(const char* name, const char* err_msg) {
  symbol* sym = standard_lookup(name, get_selected_block(nullptr), VAR_DOMAIN);
  // A type of that name counts as not found: null without err_msg, otherwise an error.
  if (sym == nullptr || SYMBOL_CLASS(sym) == LOC_TYPEDEF) {
    if (err_msg == nullptr) return nullptr;
    error(("%s"), err_msg);
  }
  return value_of_variable(sym, nullptr);
}
