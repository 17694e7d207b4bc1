// The stabs type grammar: type numbers and their definitions, cross references, ranges
// (with the rules that turn ranges into integer and floating types), arrays, enumerations,
// the built-in types of negative numbers, and the small type constructors.
#include <cstdio>
#include <cstring>

#include "vennik/debug/stabs.h"
#include "vennik/debug/stabs_class.h"

namespace {

// Parses one type from stabs text into the debug model. stab_parse_type reads an optional type
// number; without a '=' after it the number is a reference, resolved by stab_find_type, and
// otherwise a descriptor letter picks the parser for the body. Operands recurse into
// stab_parse_type with a larger depth, and the finished type is recorded under its number in the
// reader. The parsers share the cursor *pp, which they move past what they read, and return null
// on failure, leaving it wherever they stopped.
bool starts_type_number(char c) { return (c >= '0' && c <= '9') || c == '(' || c == '-'; }

// Accepts -1 down to -STAB_BUILTIN_COUNT and maps -1 to index 0, so -12 is index 11, float. The
// range test comes first, so no other value is negated or used as an index. A type is made on
// first use and kept in the reader, so later uses share it.
debug_type* builtin_type(debug_model* m, stab_reader* r, int typenum) {
  if (typenum >= 0 || typenum < -STAB_BUILTIN_COUNT) {
    fprintf(stderr, "Unrecognized XCOFF type %d\n", typenum);
    return nullptr;
  }
  if (r->xcoff_types[-typenum - 1] != nullptr) return r->xcoff_types[-typenum - 1];
  struct builtin {
    const char* name;
    char kind;  // i int, u unsigned, v void, f float, b bool, c complex, 0 none
    unsigned size;
  };
  // The position of a row is its meaning: moving one changes the type that a number stands for.
  static const builtin table[STAB_BUILTIN_COUNT] = {
      {"int", 'i', 4},           {"char", 'i', 1},
      {"short", 'i', 2},         {"long", 'i', 4},
      {"unsigned char", 'u', 1}, {"signed char", 'i', 1},
      {"unsigned short", 'u', 2}, {"unsigned int", 'u', 4},
      {"unsigned long", 'u', 4}, {"unsigned long", 'u', 4},
      {"void", 'v', 0},          {"float", 'f', 4},
      {"double", 'f', 8},        {"long double", 'f', 8},
      {"integer", 'i', 4},       {"boolean", 'b', 4},
      {"short real", 'f', 4},    {"real", 'f', 8},
      {"stringptr", 0, 0},       {"character", 'u', 1},
      {"logical*1", 'b', 1},     {"logical*2", 'b', 2},
      {"logical*4", 'b', 4},     {"logical", 'b', 4},
      {"complex", 'c', 8},       {"double complex", 'c', 16},
      {"integer*1", 'i', 1},     {"integer*2", 'i', 2},
      {"integer*4", 'i', 4},     {"wchar", 'i', 2},
      {"long long", 'i', 8},     {"unsigned long long", 'u', 8},
      {"logical*8", 'b', 8},     {"integer*8", 'i', 8},
  };
  const builtin& b = table[-typenum - 1];
  debug_type* t;
  switch (b.kind) {
    case 'i': t = debug_make_int_type(m, b.size, false); break;
    case 'u': t = debug_make_int_type(m, b.size, true); break;
    case 'v': t = debug_make_void_type(m); break;
    case 'f': t = debug_make_float_type(m, b.size); break;
    case 'b': t = debug_make_bool_type(m, b.size); break;
    case 'c': t = debug_make_complex_type(m, b.size); break;
    // Kind 0, as in stringptr, has no model type; nothing is stored, so a later use ends here
    // again.
    default: return nullptr;
  }
  t = debug_name_type(m, b.name, t);
  r->xcoff_types[-typenum - 1] = t;
  return t;
}

debug_type* parse_range(debug_model* m, stab_reader* r, const char* type_name, const char** pp,
                        const int typenums[2], int depth) {
  // Reads "<type>;<low>;<high>;". Compilers describe basic types as ranges with agreed bounds, so
  // the bounds are tried against those patterns first and a real subrange is what remains. A basic
  // type is often a range of its own number, which self records.
  const char* orig = *pp;
  int rangenums[2];
  bool self = false;
  debug_type* index_type = nullptr;
  if (!stab_parse_type_number(pp, rangenums)) return nullptr;
  self = rangenums[0] == typenums[0] && rangenums[1] == typenums[1];
  // The base type is defined on the spot, so the cursor goes back and the whole definition is
  // parsed. With index_type set, the patterns for basic types are skipped.
  if (**pp == '=') {
    *pp = orig;
    index_type = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
    if (index_type == nullptr) return nullptr;
  }
  if (**pp == ';') ++*pp;
  const char* s2 = *pp;
  bool ov2, ov3;
  debug_saddr n2 = stab_parse_number(pp, &ov2);
  if (**pp != ';') {
    stab_complain_bad(orig);
    return nullptr;
  }
  ++*pp;
  const char* s3 = *pp;
  debug_saddr n3 = stab_parse_number(pp, &ov3);
  if (**pp != ';') {
    stab_complain_bad(orig);
    return nullptr;
  }
  ++*pp;
  if (ov2 || ov3) {
    if (index_type == nullptr) {
      // The limits of 8-byte integers in octal, compared as text because the parsed numbers
      // overflowed. The ';' is part of the comparison, so a longer number doesn't match.
      static const char lower8[] = "01000000000000000000000;";
      static const char upper8[] = "0777777777777777777777;";
      static const char uupper8[] = "01777777777777777777777;";
      if (std::strncmp(s2, lower8, sizeof lower8 - 1) == 0 &&
          std::strncmp(s3, upper8, sizeof upper8 - 1) == 0)
        return debug_make_int_type(m, 8, false);
      if (!ov2 && n2 == 0 && std::strncmp(s3, uupper8, sizeof uupper8 - 1) == 0)
        return debug_make_int_type(m, 8, true);
    }
    stab_warn("numeric overflow", orig);
  }
  if (index_type == nullptr) {
    // With a high bound of 0, a positive low bound is a size in bytes: "r1;8;0;" is an 8-byte
    // float, or a complex type if type 1 is the one being defined. The complex test has to come
    // first, since the float test would also accept it.
    if (self && n2 == 0 && n3 == 0) return debug_make_void_type(m);
    if (self && n3 == 0 && n2 > 0) return debug_make_complex_type(m, n2);
    if (n3 == 0 && n2 > 0) return debug_make_float_type(m, n2);
    // Bounds 0 and -1 mean unsigned but don't give the width, so the type's name picks 8 bytes and
    // 4 is the default.
    if (n2 == 0 && n3 == -1) {
      if (type_name != nullptr && std::strcmp(type_name, "long long int") == 0)
        return debug_make_int_type(m, 8, false);
      if (type_name != nullptr && std::strcmp(type_name, "long long unsigned int") == 0)
        return debug_make_int_type(m, 8, true);
      return debug_make_int_type(m, 4, true);
    }
    if (self && n2 == 0 && n3 == 127) return debug_make_int_type(m, 1, false);
    if (n2 == 0) {
      // A negative high bound is the size negated: 0 and -8 give 8 unsigned bytes. The value -1
      // was handled above.
      if (n3 < 0) return debug_make_int_type(m, -static_cast<unsigned>(n3), true);
      if (n3 == 255) return debug_make_int_type(m, 1, true);
      if (n3 == 65535) return debug_make_int_type(m, 2, true);
    }
    if (n3 == 0 && n2 < 0 && (self || n2 == -8))
      return debug_make_int_type(m, -static_cast<unsigned>(n2), true);
    // Matches signed limits, such as -128 and 127, and also the form with a positive low bound,
    // 128 and 127. For "1=r1;-2147483648;2147483647;" this gives a 4-byte signed int.
    if (int64_t{n2} == -int64_t{n3} - 1 || int64_t{n2} == int64_t{n3} + 1) {
      if (n3 == 127) return debug_make_int_type(m, 1, false);
      if (n3 == 32767) return debug_make_int_type(m, 2, false);
      if (n3 == 2147483647) return debug_make_int_type(m, 4, false);
    }
  }
  // A type can't be a subrange of itself, so a self range that fits no pattern is an error.
  if (self) {
    stab_complain_bad(orig);
    return nullptr;
  }
  if (index_type == nullptr) {
    index_type = stab_find_type(m, r, rangenums);
    if (index_type == nullptr) {
      stab_warn("missing index type", orig);
      index_type = debug_make_int_type(m, 4, false);
    }
  }
  return debug_make_range_type(m, index_type, n2, n3);
}

debug_type* parse_array(debug_model* m, stab_reader* r, const char** pp, bool stringp, int depth) {
  // Starts after "ar": in "ar1;0;9;2" type 1 is the index, the bounds are 0 and 9, and type 2 is
  // the element.
  const char* orig = *pp;
  debug_type* index_type;
  if (**pp == '0' && (*pp)[1] == ';') {
    // Type 0 not defined here: the index is an int.
    index_type = debug_find_named_type(m, "int");
    if (index_type == nullptr) index_type = debug_make_int_type(m, 4, false);
    ++*pp;
  } else {
    index_type = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
    if (index_type == nullptr) return nullptr;
  }
  if (**pp != ';') {
    stab_complain_bad(orig);
    return nullptr;
  }
  ++*pp;
  bool adjustable = false;
  // A bound that doesn't start like a number has its first character skipped and marks the array
  // adjustable. Its number is still read to reach the ';', but both bounds are later replaced by 0
  // and -1.
  auto bound = [&](debug_saddr* v) {
    if (!((**pp >= '0' && **pp <= '9') || **pp == '-')) {
      ++*pp;
      adjustable = true;
    }
    *v = stab_parse_number(pp, nullptr);
    if (**pp != ';') {
      stab_complain_bad(orig);
      return false;
    }
    ++*pp;
    return true;
  };
  debug_saddr lower, upper;
  if (!bound(&lower) || !bound(&upper)) return nullptr;
  debug_type* element = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
  if (element == nullptr) return nullptr;
  if (adjustable) {
    lower = 0;
    upper = -1;
  }
  return debug_make_array_type(m, element, index_type, lower, upper, stringp);
}

debug_type* parse_enum(debug_model* m, const char** pp) {
  // Reads "name:value," pairs up to the end of the list, as in "RED:0,GREEN:1,;". The comma is
  // required after the last value too. Names and values are collected in step, so the two arrays
  // share an index.
  const char* orig = *pp;
  if (**pp == '-') {
    while (**pp != ':') {
      if (**pp == '\0') {
        stab_complain_bad(orig);
        return nullptr;
      }
      ++*pp;
    }
    ++*pp;
  }
  std::vector<const char*> names;
  std::vector<debug_saddr> values;
  while (**pp != '\0' && **pp != ';' && **pp != ',') {
    const char* p = *pp;
    while (*p != ':') {
      if (*p == '\0') {
        stab_complain_bad(orig);
        return nullptr;
      }
      ++p;
    }
    names.push_back(stab_savestring(m, *pp, p - *pp));
    *pp = p + 1;
    values.push_back(stab_parse_number(pp, nullptr));
    if (**pp != ',') {
      stab_complain_bad(orig);
      return nullptr;
    }
    ++*pp;
  }
  if (**pp == ';') ++*pp;
  auto** n = m->arena.array<const char*>(names.size() + 1);
  auto* v = m->arena.array<debug_saddr>(values.size() + 1);
  for (size_t i = 0; i < names.size(); ++i) {
    n[i] = names[i];
    v[i] = values[i];
  }
  return debug_make_enum_type(m, n, v);
}

// Reads three numbers and keeps the last, the width in bits: "s4;0;32;" is a signed int of 4
// bytes, and a width of 0 means void. Only the third number may lack its ';'.
debug_type* parse_sun_int(debug_model* m, const char** pp) {
  const char* orig = *pp;
  bool unsignedp;
  switch (**pp) {
    case 's': unsignedp = false; break;
    case 'u': unsignedp = true; break;
    default: stab_complain_bad(orig); return nullptr;
  }
  ++*pp;
  if (**pp == 'c') ++*pp;
  debug_saddr bits = 0;
  for (int i = 0; i < 3; ++i) {
    bits = stab_parse_number(pp, nullptr);
    if (**pp == ';')
      ++*pp;
    else if (i < 2) {
      stab_complain_bad(orig);
      return nullptr;
    }
  }
  if (bits == 0) return debug_make_void_type(m);
  return debug_make_int_type(m, static_cast<unsigned>(bits) / 8, unsignedp);
}

// Reads a format code and a size in bytes. Codes 3, 4 and 5 give a complex type, others a plain
// float, so "2;8;" is an 8-byte float.
debug_type* parse_sun_float(debug_model* m, const char** pp) {
  const char* orig = *pp;
  debug_saddr details = stab_parse_number(pp, nullptr);
  if (**pp != ';') {
    stab_complain_bad(orig);
    return nullptr;
  }
  ++*pp;
  debug_saddr bytes = stab_parse_number(pp, nullptr);
  if (**pp != ';') {
    stab_complain_bad(orig);
    return nullptr;
  }
  ++*pp;
  if (details == 3 || details == 4 || details == 5) return debug_make_complex_type(m, bytes);
  return debug_make_float_type(m, bytes);
}

}  // namespace

// A number that has a slot but no type yet gives an indirect type tied to the slot, which lets
// stabs refer to types defined later. Null means that the number has no slot or no usable builtin.
debug_type* stab_find_type(debug_model* m, stab_reader* r, const int typenums[2]) {
  if (typenums[0] == 0 && typenums[1] < 0) return builtin_type(m, r, typenums[1]);
  debug_type** slot = stab_find_slot(m, r, typenums);
  if (slot == nullptr) return nullptr;
  if (*slot == nullptr) return debug_make_indirect_type(m, slot, nullptr);
  return *slot;
}

// type_name is the name being defined, or null for operands; it settles some ranges and detects a
// cross reference to itself. *slotp is set only when the text defines a number with both parts
// nonnegative, and is null otherwise.
debug_type* stab_parse_type(debug_model* m, stab_reader* r, const char* type_name, const char** pp,
                            debug_type*** slotp, int depth) {
  const char* orig = *pp;
  if (slotp != nullptr) *slotp = nullptr;
  if (depth >= DEBUG_MAX_NESTING) {
    stab_complain_bad(orig);
    return nullptr;
  }
  // Cleared on entry to each call, nested ones included, so a result left by an earlier type isn't
  // mistaken for this one's.
  r->self_crossref = false;
  int typenums[2] = {-1, -1};
  unsigned size = 0;
  bool stringp = false;
  if (starts_type_number(**pp)) {
    if (!stab_parse_type_number(pp, typenums)) return nullptr;
    if (**pp != '=') return stab_find_type(m, r, typenums);
    if (slotp != nullptr && typenums[0] >= 0 && typenums[1] >= 0) {
      *slotp = stab_find_slot(m, r, typenums);
      if (*slotp == nullptr) return nullptr;
    }
    ++*pp;
    // Attributes stand between '=' and the descriptor, as in "@s64;" for a size of 8 bytes. A '@'
    // followed by a type number is the member offset descriptor instead, and is left for the
    // switch. Unknown attributes are skipped up to their ';'.
    while (**pp == '@' && !starts_type_number((*pp)[1])) {
      const char* attr = *pp + 1;
      const char* end = std::strchr(attr, ';');
      if (end == nullptr) {
        stab_complain_bad(orig);
        return nullptr;
      }
      if (*attr == 's') {
        const char* q = attr + 1;
        debug_saddr bits = stab_parse_number(&q, nullptr);
        size = bits / 8 >= 1 ? static_cast<unsigned>(bits / 8) : 0;
      } else if (*attr == 'S') {
        stringp = true;
      }
      *pp = end + 1;
    }
  }
  const char* desc_at = *pp;
  debug_type* dtype = nullptr;
  auto operand = [&] { return stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1); };
  char descriptor = **pp;
  // The cursor stays on the terminating null, so truncated text reaches the default case without
  // reading beyond it.
  if (descriptor != '\0') ++*pp;
  switch (descriptor) {
    case 'x': {
      debug_type_kind kind;
      switch (**pp) {
        case 's': kind = DEBUG_KIND_STRUCT; break;
        case 'u': kind = DEBUG_KIND_UNION; break;
        case 'e': kind = DEBUG_KIND_ENUM; break;
        default:
          stab_warn("unrecognized cross reference type", *pp);
          kind = DEBUG_KIND_STRUCT;
          break;
      }
      if (**pp != '\0') ++*pp;
      const char* name = *pp;
      const char* colon = std::strchr(name, ':');
      if (colon == nullptr) {
        stab_complain_bad(orig);
        return nullptr;
      }
      const char* lt = std::strchr(name, '<');
      // The first ':' may lie inside template arguments. Counting angle brackets finds the one
      // that ends the name: "Vec<A::B>:" gives Vec<A::B>, not "Vec<A".
      if (lt != nullptr && lt < colon && colon[1] == ':') {
        int nest = 0;
        const char* q = name;
        for (; *q; ++q) {
          if (*q == '<') ++nest;
          else if (*q == '>') --nest;
          else if (*q == ':' && nest == 0) break;
        }
        if (*q != ':') {
          stab_complain_bad(orig);
          return nullptr;
        }
        colon = q;
      }
      int len = static_cast<int>(colon - name);
      if (type_name != nullptr && std::strncmp(type_name, name, len) == 0 && type_name[len] == '\0')
        r->self_crossref = true;
      dtype = stab_find_tagged_type(m, r, name, len, kind);
      *pp = colon + 1;
      break;
    }
    case '-':
    case '0': case '1': case '2': case '3': case '4':
    case '5': case '6': case '7': case '8': case '9':
    case '(': {
      --*pp;
      int xtypenums[2];
      const char* at = *pp;
      if (!stab_parse_type_number(pp, xtypenums)) return nullptr;
      // A type defined as its own number, as in "1=1", is void. Otherwise the cursor goes back and
      // the text is parsed as a full type, which may be a plain reference or another definition.
      if (xtypenums[0] == typenums[0] && xtypenums[1] == typenums[1] && **pp != '=') {
        dtype = debug_make_void_type(m);
      } else {
        *pp = at;
        dtype = stab_parse_type(m, r, nullptr, pp, nullptr, depth + 1);
      }
      break;
    }
    case '*':
      dtype = debug_make_pointer_type(m, operand());
      break;
    case '&':
      dtype = debug_make_reference_type(m, operand());
      break;
    case 'k':
      dtype = debug_make_const_type(m, operand());
      break;
    case 'B':
      dtype = debug_make_volatile_type(m, operand());
      break;
    case 'f':
      dtype = debug_make_function_type(m, operand(), nullptr, false);
      break;
    case '@': {
      debug_type* domain = operand();
      if (domain == nullptr) return nullptr;
      if (**pp != ',') {
        stab_complain_bad(orig);
        return nullptr;
      }
      ++*pp;
      debug_type* member = operand();
      if (member == nullptr) return nullptr;
      dtype = debug_make_offset_type(m, domain, member);
      break;
    }
    case '#': {
      // The short form "##ret;" gives just the return type, so the class and the arguments are
      // passed as null.
      if (**pp == '#') {
        ++*pp;
        debug_type* ret = operand();
        if (ret == nullptr) return nullptr;
        if (**pp != ';') {
          stab_complain_bad(orig);
          return nullptr;
        }
        ++*pp;
        dtype = debug_make_method_type(m, ret, nullptr, nullptr, false);
        break;
      }
      debug_type* domain = operand();
      if (domain == nullptr) return nullptr;
      if (**pp != ',') {
        stab_complain_bad(orig);
        return nullptr;
      }
      ++*pp;
      debug_type* ret = operand();
      if (ret == nullptr) return nullptr;
      std::vector<debug_type*> args;
      while (**pp != ';') {
        if (**pp != ',') {
          stab_complain_bad(orig);
          return nullptr;
        }
        ++*pp;
        debug_type* a = operand();
        if (a == nullptr) return nullptr;
        args.push_back(a);
      }
      ++*pp;
      // A void at the end of the list marks a fixed set of arguments and is removed: int followed
      // by void means one int. A list without it counts as taking variable arguments.
      bool varargs = true;
      if (!args.empty() && debug_get_type_kind(m, args.back()) == DEBUG_KIND_VOID) {
        args.pop_back();
        varargs = false;
      }
      auto** a = m->arena.array<debug_type*>(args.size() + 1);
      for (size_t i = 0; i < args.size(); ++i) a[i] = args[i];
      dtype = debug_make_method_type(m, ret, domain, a, varargs);
      break;
    }
    case 'r':
      dtype = parse_range(m, r, type_name, pp, typenums, depth);
      break;
    case 'b':
      dtype = parse_sun_int(m, pp);
      break;
    case 'R':
      dtype = parse_sun_float(m, pp);
      break;
    case 'e':
      dtype = parse_enum(m, pp);
      break;
    case 's':
    case 'u':
      dtype = stab_parse_class_members(m, r, type_name, pp, descriptor == 's', typenums, depth);
      break;
    case 'a':
      if (**pp != 'r') {
        stab_complain_bad(desc_at);
        return nullptr;
      }
      ++*pp;
      dtype = parse_array(m, r, pp, stringp, depth);
      break;
    case 'S':
      dtype = debug_make_set_type(m, operand(), stringp);
      break;
    default:
      stab_complain_bad(desc_at);
      return nullptr;
  }
  if (dtype == nullptr) return nullptr;
  // Recorded once the body is complete. While a number's first definition is being parsed, an
  // operand that names the same number finds an empty slot and gets an indirect type from
  // stab_find_type.
  if (typenums[0] != -1 && !stab_record_type(m, r, typenums, dtype)) return nullptr;
  if (size != 0 && !debug_record_type_size(m, dtype, size)) return nullptr;
  return dtype;
}
