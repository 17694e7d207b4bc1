// Ada scalar types whose names carry their meaning: fixed-point types ("___XF_"), VAX
// floating-point types, modular types, ranges described in names ("___XD"), and the
// character and string types; and the names of enumeration literals.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "dorv/ada/ada_lang.h"
#include "dorv/errors/errors.h"
#include "dorv/types/dorvtypes.h"

namespace {

// Reads the meaning of a scalar type from its encoded name. fixed_type_info finds the numbers of a
// fixed-point type, from which ada_delta and scaling_factor build the ratios used to convert
// between stored integers and real values. Other predicates combine the type code with a name or a
// suffix. ada_enum_name reduces an encoded literal to its source form; its result points either
// into its argument or into this shared buffer, which a later call may overwrite, so it must be
// copied to be kept.
std::string enum_name_buffer;

}  // namespace

const char* fixed_type_info(type* t) {
  while (t != nullptr) {
    if (TYPE_CODE(t) != TYPE_CODE_INT && TYPE_CODE(t) != TYPE_CODE_RANGE) return nullptr;
    const char* name = ada_type_name(t);
    if (name != nullptr) {
      // The first name found decides, and unnamed ranges pass the question to their target. tail +
      // 5 keeps the last underscore, so t___XF_1_16 gives _1_16, as the sscanf formats expect.
      const char* tail = strstr(name, "___XF_");
      return tail == nullptr ? nullptr : tail + 5;
    }
    if (TYPE_CODE(t) == TYPE_CODE_RANGE && TYPE_TARGET_TYPE(t) != t) {
      t = TYPE_TARGET_TYPE(t);
      continue;
    }
    return nullptr;
  }
  return nullptr;
}

int ada_is_fixed_point_type(type* t) { return fixed_type_info(t) != nullptr; }

long double ada_delta(type* t) {
  const char* encoding = fixed_type_info(t);
  long num, den;
  if (encoding == nullptr || sscanf(encoding, "_%ld_%ld", &num, &den) < 2) return -1.0L;
  return static_cast<long double>(num) / static_cast<long double>(den);
}

// The value of one stored unit. Four numbers mean that the second pair is the unit: _1_10_1_16 has
// a delta of 1/10 but a factor of 1/16. With two or three the first pair serves, and a type
// without the encoding gets 1.
long double scaling_factor(type* t) {
  const char* encoding = fixed_type_info(t);
  unsigned long num0, den0, num1, den1;
  int n = encoding == nullptr ? 0 : sscanf(encoding, "_%lu_%lu_%lu_%lu", &num0, &den0, &num1, &den1);
  if (n < 2) return 1.0L;
  if (n == 4) return static_cast<long double>(num1) / static_cast<long double>(den1);
  return static_cast<long double>(num0) / static_cast<long double>(den0);
}

long double ada_fixed_to_float(type* t, LONGEST x) { return static_cast<long double>(x) * scaling_factor(t); }

// Rounded to the nearest integer, halves upwards (so that -1.25 in steps of 0.1 is -12).
LONGEST ada_float_to_fixed(type* t, long double x) {
  // floorl rather than a plain cast, which would cut towards zero: -2.7 units become -2.2 after
  // adding 0.5, and the floor is -3 where a cast gives -2.
  return static_cast<LONGEST>(floorl(x / scaling_factor(t) + 0.5L));
}

int ada_is_vax_floating_type(type* t) {
  const char* name = ada_type_name(t);
  if (name == nullptr || (TYPE_CODE(t) != TYPE_CODE_INT && TYPE_CODE(t) != TYPE_CODE_RANGE)) return 0;
  size_t len = strlen(name);
  // Compares the last six characters without the very last, which is the format letter that
  // ada_vax_float_type_suffix returns.
  return len > 6 && strncmp(name + len - 6, "___XF", 5) == 0;
}

int ada_vax_float_type_suffix(type* t) { return ada_type_name(t)[strlen(ada_type_name(t)) - 1]; }

value* ada_vax_float_print_function(type* t) {
  switch (ada_vax_float_type_suffix(t)) {
    case 'F': return get_var_value("DEBUG_STRING_F", nullptr);
    case 'D': return get_var_value("DEBUG_STRING_D", nullptr);
    case 'G': return get_var_value("DEBUG_STRING_G", nullptr);
    default: error(_("invalid VAX floating-point type"));
  }
}

int ada_is_modular_type(type* t) {
  type* subranged = base_type(t);
  return t != nullptr && TYPE_CODE(t) == TYPE_CODE_RANGE && subranged != nullptr &&
         TYPE_CODE(subranged) != TYPE_CODE_ENUM && TYPE_UNSIGNED(subranged);
}

ULONGEST ada_modulus(type* t) {
  return static_cast<ULONGEST>(static_cast<LONGEST>(static_cast<int32_t>(TYPE_HIGH_BOUND(t)))) + 1;
}

int ada_is_range_type_name(const char* name) { return name != nullptr && strstr(name, "___XD") != nullptr; }

int ada_is_system_address_type(type* t) {
  return t != nullptr && TYPE_NAME(t) != nullptr && strcmp(TYPE_NAME(t), "system__address") == 0;
}

int ada_is_character_type(type* t) {
  if (t == nullptr) return 0;
  if (TYPE_CODE(t) == TYPE_CODE_CHAR) return 1;
  if (TYPE_CODE(t) != TYPE_CODE_INT && TYPE_CODE(t) != TYPE_CODE_RANGE) return 0;
  const char* name = ada_type_name(t);
  return name != nullptr && (strcmp(name, "character") == 0 || strcmp(name, "wide_character") == 0 ||
                             strcmp(name, "wide_wide_character") == 0 || strcmp(name, "unsigned char") == 0);
}

int ada_is_string_type(type* t) {
  t = ada_check_typedef(t);
  // A pointer to a string is not itself a string, but an array descriptor can be one.
  if (t == nullptr || TYPE_CODE(t) == TYPE_CODE_PTR) return 0;
  if (!ada_is_simple_array_type(t) && !ada_is_array_descriptor_type(t)) return 0;
  if (ada_array_arity(t) != 1) return 0;
  return ada_is_character_type(ada_array_element_type(t, 1));
}

// Drops the package prefix and an overloading suffix: pack__red__2 loses pack__, stops at the __
// before a digit, and ends as red. QU and QW introduce a character code in hexadecimal: QU41 gives
// 'A', and the unprintable QU0a gives ["0a"].
const char* ada_enum_name(const char* name) {
  const char* tmp = strrchr(name, '.');
  if (tmp != nullptr) {
    name = tmp + 1;
  } else {
    while ((tmp = strstr(name, "__")) != nullptr) {
      if (tmp[2] >= '0' && tmp[2] <= '9') break;
      name = tmp + 2;
    }
  }
  if (name[0] == 'Q') {
    unsigned v;
    if (name[1] == 'U' || name[1] == 'W') {
      if (sscanf(name + 2, "%x", &v) != 1) return name;
    } else {
      return name;
    }
    char text[16];
    if (v < 0x80 && v >= 0x20 && v < 0x7f)
      snprintf(text, sizeof text, "'%c'", static_cast<char>(v));
    else if (name[1] == 'U')
      snprintf(text, sizeof text, "[\"%02x\"]", v);
    else
      snprintf(text, sizeof text, "[\"%04x\"]", v);
    enum_name_buffer = text;
    return enum_name_buffer.c_str();
  }
  tmp = strstr(name, "__");
  if (tmp == nullptr) tmp = strchr(name, '$');
  if (tmp != nullptr) {
    enum_name_buffer.assign(name, static_cast<size_t>(tmp - name));
    return enum_name_buffer.c_str();
  }
  return name;
}
