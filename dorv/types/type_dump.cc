// The maintenance dump of a type: every internal field, recursing into the types it
// refers to; a type with fields or methods already printed is named, not repeated.
#include <vector>

#include "dorv/arch/doublest.h"
#include "dorv/output/pager.h"
#include "dorv/types/type_rank.h"
#include "dorv/output/ui_file.h"

namespace {

// Prints a type as indented lines of labels, values and host addresses, then descends into its
// target, its fields and its vptr base type. recursive_dump_type drives everything; for a struct
// with a C++ record it passes to dump_cplus_stuff, which prints bit vectors and hands methods to
// dump_fn_fieldlists, which calls back into recursive_dump_type. The indent doubles as a depth
// marker: the call at indent 0 creates seen_types, nested calls share it, and that same outer call
// deletes it. A dump must therefore start at indent 0.
std::vector<type*>* seen_types = nullptr;

void print_address(const void* p) { dorv_print_host_address(p, dorv_stdout); }

// A line of a label and an address.
void address_line(int spaces, const char* label, const void* p) {
  printfi_filtered(spaces, "%s", label);
  print_address(p);
  puts_filtered("\n");
}

// The code is used directly as an index, so the table must keep the order of the type codes,
// starting at 0. Code 3 gives TYPE_CODE_STRUCT; a negative code, or 27 and above, gives the
// fallback text.
const char* code_name(int code) {
  static const char* const names[] = {
      "TYPE_CODE_UNDEF",     "TYPE_CODE_PTR",      "TYPE_CODE_ARRAY",     "TYPE_CODE_STRUCT",
      "TYPE_CODE_UNION",     "TYPE_CODE_ENUM",     "TYPE_CODE_FLAGS",     "TYPE_CODE_FUNC",
      "TYPE_CODE_INT",       "TYPE_CODE_FLT",      "TYPE_CODE_VOID",      "TYPE_CODE_SET",
      "TYPE_CODE_RANGE",     "TYPE_CODE_STRING",   "TYPE_CODE_BITSTRING", "TYPE_CODE_ERROR",
      "TYPE_CODE_METHOD",    "TYPE_CODE_METHODPTR", "TYPE_CODE_MEMBERPTR", "TYPE_CODE_REF",
      "TYPE_CODE_CHAR",      "TYPE_CODE_BOOL",     "TYPE_CODE_COMPLEX",   "TYPE_CODE_TYPEDEF",
      "TYPE_CODE_TEMPLATE",  "TYPE_CODE_TEMPLATE_ARG", "TYPE_CODE_NAMESPACE",
  };
  // The size comes from the table itself, so a name appended at the end widens the range with no
  // other edit.
  return code >= 0 && code < static_cast<int>(sizeof names / sizeof names[0]) ? names[code] : "UNKNOWN TYPE CODE";
}

// Works like code_name, but the limit 6 is written out by hand and must change together with the
// table.
const char* bound_name(int bound) {
  static const char* const names[] = {"BOUND_SIMPLE",           "BOUND_BY_VALUE_IN_REG",  "BOUND_BY_REF_IN_REG",
                                      "BOUND_BY_VALUE_ON_STACK", "BOUND_BY_REF_ON_STACK", "BOUND_CANNOT_BE_DETERMINED"};
  return bound >= 0 && bound < 6 ? names[bound] : "unknown bound type";
}

void print_bit_vector(const unsigned char* bits, int nbits) {
  for (int bitno = 0; bitno < nbits; bitno++) {
    // A space precedes each group of eight, the first included, so ten set bits print as "
    // 11111111 11".
    if ((bitno % 8) == 0) puts_filtered(" ");
    puts_filtered(B_TST(bits, bitno) ? "1" : "0");
  }
}

// One of the C++ record's bit vectors, when it has one.
void dump_bits(int spaces, const char* what, const unsigned char* bits, int nbits) {
  if (bits == nullptr) return;
  printfi_filtered(spaces, "%s (%d bits at *", what, nbits);
  print_address(bits);
  printf_filtered(")");
  print_bit_vector(bits, nbits);
  puts_filtered("\n");
}

// Walks two levels: i runs over the method names and j over the overloads that share that name.
// Each overload's type is dumped with a deeper indent, so the nested calls use the list of seen
// types already in place.
void dump_fn_fieldlists(type* t, int spaces) {
  address_line(spaces, "fn_fieldlists ", TYPE_FN_FIELDLISTS(t));
  for (int i = 0; i < TYPE_NFN_FIELDS(t); i++) {
    member_function* f = TYPE_FN_FIELDLIST1(t, i);
    printfi_filtered(spaces + 2, "[%d] name '%s' (", i, TYPE_FN_FIELDLIST_NAME(t, i));
    print_address(TYPE_FN_FIELDLIST_NAME(t, i));
    printf_filtered(") length %d\n", TYPE_FN_FIELDLIST_LENGTH(t, i));
    for (int j = 0; j < TYPE_FN_FIELDLIST_LENGTH(t, i); j++) {
      printfi_filtered(spaces + 4, "[%d] physname '%s' (", j, f[j].physname);
      print_address(f[j].physname);
      printf_filtered(")\n");
      address_line(spaces + 8, "type ", f[j].type);
      recursive_dump_type(f[j].type, spaces + 10);
      address_line(spaces + 8, "args ", f[j].type != nullptr ? TYPE_FIELDS(f[j].type) : nullptr);
      // A method type holds its parameters as fields, and the dump of that type has already gone
      // through them. Parameter types with fields or methods of their own therefore come out here
      // as already seen, while simple ones are printed again.
      if (f[j].type != nullptr)
        for (int k = 0; k < TYPE_NFIELDS(f[j].type); k++) recursive_dump_type(TYPE_FIELD_TYPE(f[j].type, k), spaces + 2);
      address_line(spaces + 8, "fcontext ", f[j].fcontext);
      printfi_filtered(spaces + 8, "is_const %d\n", f[j].is_const);
      printfi_filtered(spaces + 8, "is_volatile %d\n", f[j].is_volatile);
      printfi_filtered(spaces + 8, "is_private %d\n", f[j].is_private);
      printfi_filtered(spaces + 8, "is_protected %d\n", f[j].is_protected);
      printfi_filtered(spaces + 8, "is_stub %d\n", f[j].is_stub);
      printfi_filtered(spaces + 8, "voffset %u\n", f[j].voffset - 2);
    }
  }
}

// Needs a type whose C++ record is present; the struct case of recursive_dump_type tests for that
// before calling. The counts come first because they give the lengths of the bit vectors and lists
// that follow.
void dump_cplus_stuff(type* t, int spaces) {
  printfi_filtered(spaces, "n_baseclasses %d\n", TYPE_N_BASECLASSES(t));
  printfi_filtered(spaces, "nfn_fields %d\n", TYPE_NFN_FIELDS(t));
  printfi_filtered(spaces, "nfn_fields_total %d\n", TYPE_NFN_FIELDS_TOTAL(t));
  cplus_struct_type* c = TYPE_CPLUS_SPECIFIC(t);
  // This vector has one bit for each base class, whereas the private and protected vectors below
  // have one for each field.
  if (TYPE_N_BASECLASSES(t) > 0) dump_bits(spaces, "virtual_field_bits", c->virtual_field_bits, TYPE_N_BASECLASSES(t));
  if (TYPE_NFIELDS(t) > 0) {
    dump_bits(spaces, "private_field_bits", c->private_field_bits, TYPE_NFIELDS(t));
    dump_bits(spaces, "protected_field_bits", c->protected_field_bits, TYPE_NFIELDS(t));
  }
  if (TYPE_NFN_FIELDS(t) > 0) dump_fn_fieldlists(t, spaces);
}

}  // namespace

void recursive_dump_type(type* t, int spaces) {
  // Nested calls add at least 2 to the indent, so none of them can be mistaken for the outermost
  // one. A nested call at 0 would replace the shared list and delete it too early.
  bool outermost = spaces == 0;
  if (outermost) seen_types = new std::vector<type*>;
  // Only types with fields or methods are remembered; a plain integer is printed in full wherever
  // it turns up. The method count is read last, after the code and the C++ record have been
  // checked.
  if (TYPE_NFIELDS(t) > 0 ||
      ((TYPE_CODE(t) == TYPE_CODE_STRUCT || TYPE_CODE(t) == TYPE_CODE_UNION) && TYPE_CPLUS_SPECIFIC(t) != nullptr &&
       TYPE_NFN_FIELDS(t) > 0)) {
    for (type* seen : *seen_types) {
      if (seen == t) {
        printfi_filtered(spaces, "type node ");
        print_address(t);
        printf_filtered(" <same as already seen type>\n");
        return;
      }
    }
    // Recorded before any member is visited, which is what ends a cycle. For a struct holding a
    // pointer to itself, the dump goes struct, field, pointer, target, and there finds the struct
    // in the list and stops.
    seen_types->push_back(t);
  }
  address_line(spaces, "type node ", t);
  printfi_filtered(spaces, "name '%s' (", TYPE_NAME(t) ? TYPE_NAME(t) : "<NULL>");
  print_address(TYPE_NAME(t));
  printf_filtered(")\n");
  printfi_filtered(spaces, "tagname '%s' (", TYPE_TAG_NAME(t) ? TYPE_TAG_NAME(t) : "<NULL>");
  print_address(TYPE_TAG_NAME(t));
  printf_filtered(")\n");
  printfi_filtered(spaces, "code 0x%x (%s)\n", TYPE_CODE(t), code_name(TYPE_CODE(t)));
  printfi_filtered(spaces, "length %d\n", TYPE_LENGTH(t));
  printfi_filtered(spaces, "upper_bound_type 0x%x (%s)\n", TYPE_ARRAY_UPPER_BOUND_TYPE(t),
                   bound_name(TYPE_ARRAY_UPPER_BOUND_TYPE(t)));
  printfi_filtered(spaces, "lower_bound_type 0x%x (%s)\n", TYPE_ARRAY_LOWER_BOUND_TYPE(t),
                   bound_name(TYPE_ARRAY_LOWER_BOUND_TYPE(t)));
  address_line(spaces, "objfile ", TYPE_OBJFILE(t));
  address_line(spaces, "target_type ", TYPE_TARGET_TYPE(t));
  // A nested call reads its type at once, so a missing target has to be stopped here; the field
  // and vptr base type calls below are guarded in the same way.
  if (TYPE_TARGET_TYPE(t) != nullptr) recursive_dump_type(TYPE_TARGET_TYPE(t), spaces + 2);
  // The pointer, reference and chain links are shown as addresses only and are not followed.
  address_line(spaces, "pointer_type ", TYPE_POINTER_TYPE(t));
  address_line(spaces, "reference_type ", TYPE_REFERENCE_TYPE(t));
  address_line(spaces, "type_chain ", TYPE_CHAIN(t));
  static const struct {
    unsigned bit;
    const char* name;
  } instance_names[] = {{TYPE_FLAG_CONST, "TYPE_FLAG_CONST"},           {TYPE_FLAG_VOLATILE, "TYPE_FLAG_VOLATILE"},
                        {TYPE_FLAG_CODE_SPACE, "TYPE_FLAG_CODE_SPACE"}, {TYPE_FLAG_DATA_SPACE, "TYPE_FLAG_DATA_SPACE"},
                        {TYPE_FLAG_ADDRESS_CLASS_1, "TYPE_FLAG_ADDRESS_CLASS_1"},
                        {TYPE_FLAG_ADDRESS_CLASS_2, "TYPE_FLAG_ADDRESS_CLASS_2"}},
    main_names[] = {{TYPE_FLAG_UNSIGNED, "TYPE_FLAG_UNSIGNED"},       {TYPE_FLAG_NOSIGN, "TYPE_FLAG_NOSIGN"},
                    {TYPE_FLAG_STUB, "TYPE_FLAG_STUB"},               {TYPE_FLAG_TARGET_STUB, "TYPE_FLAG_TARGET_STUB"},
                    {TYPE_FLAG_STATIC, "TYPE_FLAG_STATIC"},           {TYPE_FLAG_PROTOTYPED, "TYPE_FLAG_PROTOTYPED"},
                    {TYPE_FLAG_INCOMPLETE, "TYPE_FLAG_INCOMPLETE"},   {TYPE_FLAG_VARARGS, "TYPE_FLAG_VARARGS"},
                    {TYPE_FLAG_VECTOR, "TYPE_FLAG_VECTOR"}};
  // The raw value is printed ahead of the names, so a bit with no entry in the table still shows
  // in the hex number. The main flags below are handled alike.
  printfi_filtered(spaces, "instance_flags 0x%x", TYPE_INSTANCE_FLAGS(t));
  for (const auto& f : instance_names)
    if (TYPE_INSTANCE_FLAGS(t) & f.bit) printf_filtered(" %s", f.name);
  puts_filtered("\n");
  printfi_filtered(spaces, "flags 0x%x", TYPE_FLAGS(t));
  for (const auto& f : main_names)
    if (TYPE_FLAGS(t) & f.bit) printf_filtered(" %s", f.name);
  puts_filtered("\n");
  printfi_filtered(spaces, "nfields %d ", TYPE_NFIELDS(t));
  print_address(TYPE_FIELDS(t));
  puts_filtered("\n");
  for (int idx = 0; idx < TYPE_NFIELDS(t); idx++) {
    printfi_filtered(spaces + 2, "[%d] bitpos %d bitsize %d type ", idx, TYPE_FIELD_BITPOS(t, idx),
                     static_cast<int>(TYPE_FIELD_BITSIZE(t, idx)));
    print_address(TYPE_FIELD_TYPE(t, idx));
    printf_filtered(" name '%s' (", TYPE_FIELD_NAME(t, idx) ? TYPE_FIELD_NAME(t, idx) : "<NULL>");
    print_address(TYPE_FIELD_NAME(t, idx));
    printf_filtered(")\n");
    // The field's own line is indented by 2 and its type by 4, which places the nested dump
    // beneath the field it belongs to.
    if (TYPE_FIELD_TYPE(t, idx) != nullptr) recursive_dump_type(TYPE_FIELD_TYPE(t, idx), spaces + 4);
  }
  address_line(spaces, "vptr_basetype ", TYPE_VPTR_BASETYPE(t));
  if (TYPE_VPTR_BASETYPE(t) != nullptr) recursive_dump_type(TYPE_VPTR_BASETYPE(t), spaces + 2);
  printfi_filtered(spaces, "vptr_fieldno %d\n", TYPE_VPTR_FIELDNO(t));
  // The type-specific data is read according to the type code: a C++ record for structs, a pair of
  // float formats for floats. Any other code, unions included, gets just the address.
  switch (TYPE_CODE(t)) {
    case TYPE_CODE_STRUCT:
      address_line(spaces, "cplus_stuff ", TYPE_CPLUS_SPECIFIC(t));
      if (TYPE_CPLUS_SPECIFIC(t) != nullptr) dump_cplus_stuff(t, spaces);
      break;
    case TYPE_CODE_FLT: {
      printfi_filtered(spaces, "floatformat ");
      const floatformat** pair = TYPE_FLOATFORMAT(t);
      if (pair == nullptr) {
        puts_filtered("(null)");
      } else {
        puts_filtered("{ ");
        // The pair has two slots, and either may be null or lack a name; such a slot prints as
        // (null) and the other is still shown.
        for (int i = 0; i < 2; i++) {
          if (i > 0) puts_filtered(", ");
          puts_filtered(pair[i] != nullptr && pair[i]->name != nullptr ? pair[i]->name : "(null)");
        }
        puts_filtered(" }");
      }
      puts_filtered("\n");
      break;
    }
    default:
      printfi_filtered(spaces, "type_specific ");
      print_address(TYPE_CPLUS_SPECIFIC(t));
      if (TYPE_CPLUS_SPECIFIC(t) != nullptr) printf_filtered(" (unknown data form)");
      printf_filtered("\n");
      break;
  }
  // Nested calls leave the list alone because their callers are still searching it. Clearing the
  // pointer leaves nothing dangling between dumps.
  if (outermost) {
    delete seen_types;
    seen_types = nullptr;
  }
}
