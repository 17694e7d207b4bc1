// IEEE-695 types: the builtin type indices below 256 and the TY type codes (integers of a
// size, arrays, enumerations, structs and unions with plain or bit-field members,
// pointers, ranges, typedefs, procedures, qualifiers, sets).
#include <vector>

#include "vennik/debug/ieee_read.h"

namespace ieee {

namespace {

// Turns the type codes of the record stream into types of the debug model. parse_ty_code reads one
// TY code with its operands, builds the type, puts the variable's name on it where the code calls
// for one, and stores it in r.types, where later records find it by index. Indices below 256 go to
// builtin_type instead, which builds a type on first use and keeps it in r.builtins. Pointer
// arguments, pointer returns of named procedures and named structs are reached through slots in
// the arena, so a later C++ record can change them without rebuilding the types that use them.
struct builtin_int {
  unsigned size;
  bool unsignedp;
  const char* name;
};

// Indices 2-24 other than the floats (10-13) and the quoted string (14).
const builtin_int kInts[] = {
    {0, false, nullptr},        {0, false, nullptr},
    {1, false, "signed char"},  {1, true, "unsigned char"},
    {2, false, "signed short int"}, {2, true, "unsigned short int"},
    {4, false, "signed long"},  {4, true, "unsigned long"},
    {8, false, "signed long long"}, {8, true, "unsigned long long"},
    {0, false, nullptr},        {0, false, nullptr},
    {0, false, nullptr},        {0, false, nullptr},
    {0, false, nullptr},        {4, true, "instruction address"},
    {4, false, "int"},          {4, true, "unsigned"},
    {4, true, "unsigned int"},  {1, false, "char"},
    {4, false, "long"},         {2, false, "short"},
    {2, true, "unsigned short"}, {2, false, "short int"},
    {2, false, "signed short"},
};

// Does no caching itself, so callers go through builtin_type. An index without a type gives a
// message and null.
debug_type* make_builtin(reader& r, cursor at, unsigned index) {
  debug_model* m = r.m;
  switch (index) {
    case 0: return debug_make_void_type(m);
    case 1: return debug_name_type(m, "void", debug_make_void_type(m));
    case 10: return debug_name_type(m, "float", debug_make_float_type(m, 4));
    case 11: return debug_name_type(m, "double", debug_make_float_type(m, 8));
    case 12: return debug_name_type(m, "long double", debug_make_float_type(m, 12));
    case 13: return debug_name_type(m, "long long double", debug_make_float_type(m, 16));
    case 14: {
      // Both parts come through builtin_type, so the string shares the cached char (19) and int
      // (16).
      debug_type* c = builtin_type(r, at, 19);
      debug_type* i = builtin_type(r, at, 16);
      if (c == nullptr || i == nullptr) return nullptr;
      return debug_name_type(m, "QUOTED STRING", debug_make_array_type(m, c, i, 0, -1, true));
    }
    case 25:
      error(r, at, "BCD float type not supported");
      return nullptr;
    default:
      break;
  }
  // The table is indexed directly by the type index, so an entry's place matters: 15 is the
  // instruction address, 16 is int. The null rows only keep the places of indices the switch has
  // handled. With 25 entries, 24 is the last index served here.
  if (index < sizeof kInts / sizeof kInts[0]) {
    const builtin_int& b = kInts[index];
    return debug_name_type(m, b.name, debug_make_int_type(m, b.size, b.unsignedp));
  }
  // Indices 32 to 63 are pointers to the type 32 below: 51 is a pointer to 19, char. If the target
  // has no type, as with 57 and its target 25, the pointer fails too.
  if (index >= 32 && index < 64) {
    debug_type* target = builtin_type(r, at, index - 32);
    return target != nullptr ? debug_make_pointer_type(m, target) : nullptr;
  }
  error(r, at, "unknown builtin type");
  return nullptr;
}

// A type read by `get_type_index` from a plain number read already.
bool type_of_index(reader& r, cursor at, uint32_t index, debug_type** type, unsigned* bitsize) {
  *bitsize = 0;
  // Stream indices from 256 up count from 0 in r.types, so 260 is entry 4. That entry may not
  // exist yet, so the table is grown before it is read.
  if (index < 256) {
    *type = builtin_type(r, at, index);
    return *type != nullptr;
  }
  if (!reserve_type_slot(r, at, index - 256, true)) return false;
  *type = r.types[index - 256].type;
  *bitsize = r.types[index - 256].bitsize;
  return true;
}

// No count goes with the list, so its end is the extra element, which stays as the arena handed it
// out.
debug_field** field_list(reader& r, const std::vector<debug_field*>& fields) {
  auto** list = r.m->arena.array<debug_field*>(fields.size() + 1);
  for (size_t i = 0; i < fields.size(); ++i) list[i] = fields[i];
  return list;
}

// Members until a name is absent; 'S'/'U' members carry an offset in bytes unless their
// type is a bit field, 'G' members a bit position and a bit size.
bool read_members(reader& r, cursor* pp, bool bitfields, std::vector<debug_field*>* fields) {
  for (;;) {
    const char* name;
    size_t len;
    bool present;
    if (!get_optional_id(r, pp, &name, &len, &present)) return false;
    if (!present) return true;
    // The position of the type index, so that a message about a bad index points at the number
    // itself.
    cursor at = *pp;
    uint32_t index, offset, bitsize = 0;
    debug_type* type;
    unsigned slot_bits = 0;
    if (!get_number(r, pp, &index) || !type_of_index(r, at, index, &type, &slot_bits) ||
        !get_number(r, pp, &offset))
      return false;
    // Offset 6 with an ordinary type gives bit position 48 and bit size 0. If the type came from a
    // 'g' code 3 bits wide, 6 is a bit position already and stays 6, with size 3.
    uint32_t bitpos;
    if (bitfields) {
      if (!get_number(r, pp, &bitsize)) return false;
      bitpos = offset;
    } else if (slot_bits != 0) {
      bitpos = offset;
      bitsize = slot_bits;
    } else {
      bitpos = offset * 8;
    }
    fields->push_back(debug_make_field(r.m, copy_name(r, name, len), type,
                                       static_cast<debug_saddr>(bitpos),
                                       static_cast<debug_saddr>(bitsize), DEBUG_VISIBILITY_PUBLIC));
  }
}

// Enumerators until a name is absent: plain names numbered from 0, or name and value
// pairs where an empty name carries the size.
debug_type* read_enum(reader& r, cursor* pp, bool values) {
  std::vector<const char*> names;
  std::vector<debug_saddr> vals;
  for (;;) {
    const char* name;
    size_t len;
    bool present;
    if (!get_optional_id(r, pp, &name, &len, &present)) return nullptr;
    if (!present) break;
    // The default is the number of names so far, so for 'E' three names get 0, 1 and 2. For 'N'
    // the number that follows replaces it.
    uint32_t v = static_cast<uint32_t>(names.size());
    if (values && !get_number(r, pp, &v)) return nullptr;
    // The size has been read by now, so skipping the pair leaves the cursor at the next name.
    if (values && len == 0) continue;
    names.push_back(copy_name(r, name, len));
    vals.push_back(static_cast<debug_saddr>(v));
  }
  auto** n = r.m->arena.array<const char*>(names.size() + 1);
  auto* v = r.m->arena.array<debug_saddr>(vals.size() + 1);
  for (size_t i = 0; i < names.size(); ++i) {
    n[i] = names[i];
    v[i] = vals[i];
  }
  return debug_make_enum_type(r.m, n, v);
}

// The return type of a named procedure goes through a slot the variable holds, so that
// a C++ reference record can make it a reference.
debug_type* slotted_return(reader& r, size_t varslot, debug_type* rtype) {
  // An unnamed variable or a return type that is no pointer keeps the plain type. Otherwise the
  // function type refers to v.slot, and a later store to *v.slot changes the return type in place.
  reader_var& v = r.vars[varslot];
  if (v.namlen == 0 || debug_get_type_kind(r.m, rtype) != DEBUG_KIND_POINTER) return rtype;
  v.slot = r.m->arena.array<debug_type*>(1);
  *v.slot = rtype;
  return debug_make_indirect_type(r.m, v.slot, nullptr);
}

// 'x': a procedure with its argument types. Pointer arguments go through slots that a
// C++ default-argument record may turn into references.
debug_type* read_procedure(reader& r, cursor* pp, size_t varslot, reader_type* entry) {
  // Numbers that go unused are still read, because the next operand starts right after them.
  uint32_t attr, frame, mask, count;
  debug_type* rtype;
  if (!get_number(r, pp, &attr) || !get_number(r, pp, &frame) || !get_number(r, pp, &mask) ||
      !get_type_index(r, pp, &rtype) || !get_number(r, pp, &count))
    return nullptr;
  debug_type** args = nullptr;
  bool varargs = false;
  // A count of 0xffffffff means that no argument list follows, and args stays null. A count of 0
  // is different: args then points at a list without arguments.
  if (count != 0xffffffff) {
    std::vector<debug_type*> list;
    for (uint32_t i = 0; i < count; ++i) {
      debug_type* t;
      if (!get_type_index(r, pp, &t)) return nullptr;
      list.push_back(t);
    }
    // A last argument of type pointer to void stands for an ellipsis: char* and void* become one
    // argument with varargs set.
    if (!list.empty() && debug_get_type_kind(r.m, list.back()) == DEBUG_KIND_POINTER &&
        debug_get_type_kind(r.m, debug_get_target_type(r.m, list.back())) == DEBUG_KIND_VOID) {
      varargs = true;
      list.pop_back();
    }
    args = r.m->arena.array<debug_type*>(list.size() + 1);
    for (size_t i = 0; i < list.size(); ++i) {
      args[i] = list[i];
      if (debug_get_type_kind(r.m, list[i]) != DEBUG_KIND_POINTER) continue;
      // Allocated at the first pointer argument, with one slot per argument and not per pointer,
      // so a slot has the argument's own position. The arena keeps the slot addresses valid for
      // the indirect types after the entry is copied into r.types.
      if (entry->arg_slots == nullptr) {
        entry->arg_slots = r.m->arena.array<debug_type*>(list.size());
        entry->arg_count = list.size();
      }
      entry->arg_slots[i] = list[i];
      args[i] = debug_make_indirect_type(r.m, &entry->arg_slots[i], nullptr);
    }
  }
  uint32_t level, extra;
  bool present;
  if (!get_number(r, pp, &level) || !get_optional_number(r, pp, &extra, &present)) return nullptr;
  r.vars[varslot].kind = VAR_FUNCTION;
  return debug_make_function_type(r.m, slotted_return(r, varslot, rtype), args, varargs);
}

}  // namespace

debug_type* builtin_type(reader& r, cursor at, unsigned index) {
  // Null is not cached, so an unsupported index is reported again when it is used again.
  if (index < BUILTIN_CACHE && r.builtins[index] != nullptr) return r.builtins[index];
  debug_type* t = make_builtin(r, at, index);
  if (t != nullptr && index < BUILTIN_CACHE) r.builtins[index] = t;
  return t;
}

// Both slots must exist already: r.vars and r.types are indexed here without a check.
bool parse_ty_code(reader& r, cursor* pp, size_t typeslot, size_t varslot) {
  debug_model* m = r.m;
  cursor codepos = *pp;
  uint32_t code;
  if (!get_number(r, pp, &code)) return false;
  // The entry's argument slots and bit size are set by the codes that make them.
  reader_type made;
  debug_type* type = nullptr;
  debug_type* elem;
  debug_type* target;
  uint32_t a, b, c, d;
  bool present;
  const char* name;
  size_t len;
  switch (code) {
    case '!':
      if (!get_number(r, pp, &a)) return false;
      type = debug_make_int_type(m, a, false);
      break;
    case 'A':
    case 'a':
      if (!get_type_index(r, pp, &elem) || !get_number(r, pp, &a) || !get_number(r, pp, &b))
        return false;
      type = debug_make_array_type(m, elem, builtin_type(r, codepos, 16),
                                   static_cast<debug_saddr>(a), static_cast<debug_saddr>(b), false);
      break;
    case 'C':
    case 'Z':
      // The count is the upper bound plus one; 'C' gives the lower bound first.
      if (!get_type_index(r, pp, &elem)) return false;
      // 'Z' with a count of 10 gives bounds 0 to 9; 'C' with 2 and 10 gives 2 to 9.
      a = 0;
      if (code == 'C' && !get_number(r, pp, &a)) return false;
      if (!get_number(r, pp, &b)) return false;
      type = debug_make_array_type(m, elem, builtin_type(r, codepos, 16),
                                   static_cast<debug_saddr>(a), static_cast<debug_saddr>(b - 1),
                                   false);
      break;
    case 'E':
      if (!get_number(r, pp, &a)) return false;
      type = read_enum(r, pp, false);
      break;
    case 'N':
      type = read_enum(r, pp, true);
      break;
    case 'G':
    case 'S':
    case 'U': {
      if (!get_number(r, pp, &a)) return false;
      std::vector<debug_field*> fields;
      if (!read_members(r, pp, code == 'G', &fields)) return false;
      type = debug_make_struct_type(m, code != 'U', a, field_list(r, fields));
      break;
    }
    case 'O':
    case 'P':
      if (!get_type_index(r, pp, &target)) return false;
      type = debug_make_pointer_type(m, target);
      break;
    case 'R':
      if (!get_number(r, pp, &a) || !get_number(r, pp, &b) || !get_number(r, pp, &c) ||
          !get_number(r, pp, &d))
        return false;
      // The base integer has d bytes and is unsigned when c is 0: operands 0, 99, 0, 2 give the
      // range 0 to 99 over an unsigned 2-byte integer.
      type = debug_make_range_type(m, debug_make_int_type(m, d, c == 0),
                                   static_cast<debug_saddr>(a), static_cast<debug_saddr>(b));
      break;
    case 'T':
      if (!get_type_index(r, pp, &type)) return false;
      break;
    case 'V':
      type = debug_make_void_type(m);
      break;
    case 'X': {
      debug_type* rtype;
      if (!get_number(r, pp, &a) || !get_type_index(r, pp, &rtype) || !get_number(r, pp, &b))
        return false;
      // The names are read only to get past them; the function type gets a null argument list.
      for (;;) {
        if (!get_optional_id(r, pp, &name, &len, &present)) return false;
        if (!present) break;
      }
      r.vars[varslot].kind = VAR_EXTERNAL;
      type = debug_make_function_type(m, slotted_return(r, varslot, rtype), nullptr, false);
      break;
    }
    case 'c':
    case 'd':
      if (!get_id(r, pp, &name, &len)) return false;
      type = debug_make_complex_type(m, code == 'c' ? 4 : 8);
      break;
    case 'f':
      error(r, codepos, "Pascal file name not supported");
      return false;
    case 'g': {
      cursor at;
      if (!get_number(r, pp, &a) || !get_number(r, pp, &b)) return false;
      at = *pp;
      if (!get_optional_number(r, pp, &c, &present)) return false;
      unsigned ignored;
      if (present) {
        if (!type_of_index(r, at, c, &type, &ignored)) return false;
      } else {
        type = debug_make_int_type(m, 4, a == 0);
      }
      // The width is kept in the entry and not in the type. read_members gets it back from
      // type_of_index and makes it the member's bit size.
      made.bitsize = b;
      break;
    }
    case 'n':
      if (!get_number(r, pp, &a) || !get_type_index(r, pp, &target)) return false;
      if (a == 1) {
        type = debug_make_const_type(m, target);
      } else if (a == 2) {
        type = debug_make_volatile_type(m, target);
      } else {
        error(r, codepos, "unsupported qualifier");
        return false;
      }
      break;
    case 's':
      if (!get_number(r, pp, &a) || !get_type_index(r, pp, &elem)) return false;
      type = debug_make_set_type(m, elem, false);
      break;
    case 'x':
      type = read_procedure(r, pp, varslot, &made);
      break;
    default:
      error(r, codepos, "unknown TY code");
      return false;
  }
  // Catches the cases that leave a null in type unchecked, such as read_enum and read_procedure
  // after a read error.
  if (type == nullptr) return false;

  reader_var& v = r.vars[varslot];
  v.type = type;
  if (v.namlen != 0) {
    const char* tag = copy_name(r, v.name, v.namlen);
    switch (code) {
      case 'T':
        type = debug_name_type(m, tag, type);
        break;
      case 'E':
      case 'N':
        type = debug_tag_type(m, tag, type);
        break;
      case 'G':
      case 'S':
      case 'U': {
        auto* t = m->arena.make<reader_tag>();
        t->name = tag;
        // The tag goes over an indirect type, so users of the struct see whatever *t->slot holds.
        // Replacing the plain struct there reaches them all.
        t->slot = m->arena.array<debug_type*>(1);
        *t->slot = type;
        t->fields = type->u.kclass->fields;
        t->next = r.tags;
        r.tags = t;
        type = debug_tag_type(m, tag, debug_make_indirect_type(m, t->slot, tag));
        t->type = type;
        break;
      }
      default:
        break;
    }
    if (type == nullptr) return false;
  }
  // Taken only now, because reading operands can grow r.types, and an earlier reference would
  // dangle once the vector moved. That is also why the results were gathered in made.
  reader_type& entry = r.types[typeslot];
  entry.type = type;
  entry.arg_slots = made.arg_slots;
  entry.arg_count = made.arg_count;
  entry.bitsize = made.bitsize;
  // Forward references to this type go through the slot, and this store resolves them.
  if (entry.slot != nullptr) *entry.slot = type;
  return true;
}

}  // namespace ieee
