// The Java descriptor: the primitive types, type signatures, the demangling hooks, the
// character emitter, and the evaluator that reads Java arrays and objects by their
// run-time classes before deferring to the standard one.
#include <cstdio>
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/eval.h"
#include "dorv/expr/expression.h"
#include "dorv/java/jv_lang.h"
#include "dorv/lang/language.h"
#include "dorv/output/pager.h"
#include "dorv/output/ui_file.h"
#include "dorv/print/c_print.h"
#include "dorv/print/valprint.h"
#include "dorv/shell/observer.h"
#include "dorv/symtab/completion.h"
#include "dorv/symtab/lookup.h"
#include "dorv/target/memory.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/members.h"
#include "dorv/value/valarith.h"
#include "dorv/value/valops.h"
#include "dorv/value/value.h"
#include "support/demangle.h"

// Ties Java into the debugger's language support. Start-up creates the primitive types and
// registers the language table, through which the rest of the debugger reaches the evaluator,
// demangler and printers here. Signature characters and type names map onto those shared types, so
// nothing here that needs them can run before _initialize_java_language. The evaluator handles a
// few operators itself, asking type_from_class for an object's run-time class, and passes the
// others to the standard evaluator with the position untouched.
type* java_int_type;
type* java_byte_type;
type* java_short_type;
type* java_long_type;
type* java_boolean_type;
type* java_char_type;
type* java_float_type;
type* java_double_type;
type* java_void_type;

// The character may come from a signature or from a primitive class's method_count. An unknown one
// ends in error, which does not return, so callers need no null test.
type* java_primitive_type(int signature) {
  switch (signature) {
    case 'B': return java_byte_type;
    case 'S': return java_short_type;
    case 'I': return java_int_type;
    case 'J': return java_long_type;
    case 'Z': return java_boolean_type;
    case 'C': return java_char_type;
    case 'F': return java_float_type;
    case 'D': return java_double_type;
    case 'V': return java_void_type;
  }
  error(_("unknown signature '%c' for primitive type"), static_cast<char>(signature));
}

// Only namelen characters are compared, so the text need not be terminated: "int[]" with namelen 3
// matches int, with 5 nothing. Types not yet created are skipped.
type* java_primitive_type_from_name(const char* name, int namelen) {
  std::string text(name, namelen);
  for (type* t : {java_byte_type, java_boolean_type, java_char_type, java_double_type, java_float_type,
                  java_int_type, java_long_type, java_short_type, java_void_type})
    if (t != nullptr && text == TYPE_NAME(t)) return t;
  return nullptr;
}

// Gives the length without a terminator, and must agree with java_demangled_signature_copy, which
// writes into a buffer of this size. "[[I" gives 2 * 2 + 3 = 7 for "int[][]";
// "[Ljava/lang/String;" gives 2 + 16 = 18.
int java_demangled_signature_length(const char* signature) {
  int array = 0;
  for (; *signature == '['; signature++) array++;
  // A class name runs to its ';' (a malformed one without it to the end of the text).
  int base = *signature == 'L' ? static_cast<int>(strcspn(signature + 1, ";"))
                               : static_cast<int>(strlen(TYPE_NAME(java_primitive_type(*signature))));
  return 2 * array + base;
}

// Writes no terminator: java_demangle_type_signature relies on a zeroed buffer and type_from_class
// adds its own. The leading brackets are counted first because Java puts them after the element
// name.
void java_demangled_signature_copy(char* result, const char* signature) {
  int array = 0;
  for (; *signature == '['; signature++) array++;
  if (*signature == 'L') {
    for (signature++; *signature != '\0' && *signature != ';'; signature++)
      *result++ = *signature == '/' ? '.' : *signature;
  } else {
    const char* name = TYPE_NAME(java_primitive_type(*signature));
    size_t len = strlen(name);
    memcpy(result, name, len);
    result += len;
  }
  for (; array > 0; array--) {
    *result++ = '[';
    *result++ = ']';
  }
}

// The result is newly allocated and belongs to the caller, as java_type_print_base shows by
// freeing it.
char* java_demangle_type_signature(const char* signature) {
  int length = java_demangled_signature_length(signature);
  auto* result = static_cast<char*>(xzalloc(length + 1));
  java_demangled_signature_copy(result, signature);
  return result;
}

// Wraps from the inside out, one array type per dimension, so dims of 0 returns element itself.
// The bounds 0 to 0 are the same for every level and say nothing of a real array's length.
type* java_array_type(type* element, int dims) {
  for (; dims > 0; dims--) {
    type* range = create_range_type(nullptr, builtin_type(current_dorvarch)->builtin_int, 0, 0);
    element = create_array_type(nullptr, element, range);
  }
  return element;
}

char* java_demangle(const char* mangled, int options) { return cplus_demangle(mangled, options | DEMANGLE_JAVA); }

// Finds the last dot before the parameter list, so dots inside parameter types do not count:
// "Foo.bar(java.lang.String)" gives ".bar(java.lang.String)". Text without a parenthesis, or
// without a dot ahead of it, gives null.
const char* java_find_last_component(const char* name) {
  const char* paren = strchr(name, '(');
  if (paren == nullptr) return nullptr;
  for (const char* p = paren - 1; p > name; p--)
    if (*p == '.') return p;
  return nullptr;
}

// Keeps what stands before the method's dot: a name that demangles to
// "java.lang.Object.hashCode()" gives "java.lang.Object". The copy is made before the demangled
// text is freed. Null means that demangling failed or no class part was found.
char* java_class_name_from_physname(const char* physname) {
  char* demangled = java_demangle(physname, DEMANGLE_PARAMS | DEMANGLE_ANSI);
  if (demangled == nullptr) return nullptr;
  const char* end = java_find_last_component(demangled);
  char* result = nullptr;
  if (end != nullptr) result = savestring(demangled, end - demangled);
  xfree(demangled);
  return result;
}

void java_emit_char(int c, ui_file* stream, int) {
  switch (c) {
    case '\\':
    case '\'': fprintf_filtered(stream, "\\%c", c); return;
    case '\b': fputs_filtered("\\b", stream); return;
    case '\t': fputs_filtered("\\t", stream); return;
    case '\n': fputs_filtered("\\n", stream); return;
    case '\f': fputs_filtered("\\f", stream); return;
    case '\r': fputs_filtered("\\r", stream); return;
  }
  // Printable as the C locale classes it: the ASCII graphic characters and the blank.
  if (c >= 32 && c < 127)
    fputc_filtered(c, stream);
  else
    fprintf_filtered(stream, "\\u%.4x", static_cast<unsigned>(c));
}

value* java_value_string(char*, int) { error(_("not implemented - java_value_string")); }

namespace {

value* long_one() { return value_from_longest(builtin_type(current_dorvarch)->builtin_long, 1); }

// Whether a structure type's name says it is a Java array class (int[], Foo[]).
bool is_array_class_name(const char* name) {
  // The length test turns away a bare "[]", which names no element type.
  size_t len = name != nullptr ? strlen(name) : 0;
  return len > 2 && name[len - 1] == ']';
}

// Both operands are evaluated even when skipping, because that is what moves pos past them; the
// skipped result is a dummy long.
value* java_subscript(expression* exp, int* pos, enum noside noside) {
  value* array = evaluate_subexp_with_coercion(exp, pos, noside);
  value* index = evaluate_subexp_with_coercion(exp, pos, noside);
  if (noside == EVAL_SKIP) return long_one();
  array = coerce_ref(array);
  type* array_type = check_typedef(value_type(array));
  if (TYPE_CODE(array_type) == TYPE_CODE_PTR) array_type = check_typedef(TYPE_TARGET_TYPE(array_type));
  const char* name = TYPE_NAME(array_type) != nullptr ? TYPE_NAME(array_type) : TYPE_TAG_NAME(array_type);
  if (TYPE_CODE(array_type) == TYPE_CODE_STRUCT && is_array_class_name(name)) {
    // The element type comes from the object's own class, not its declared type: an array class
    // keeps its element class in "methods", as type_from_class also assumes.
    value* clas = java_class_from_object(array);
    value* temp = clas;
    CORE_ADDR element_class = value_as_address(value_struct_elt(&temp, nullptr, "methods", nullptr, "structure"));
    type* element_type = type_from_class(value_from_pointer(value_type(clas), element_class));
    // Elements of class type are stored as references, so each slot is read as a pointer.
    if (TYPE_CODE(element_type) == TYPE_CODE_STRUCT) element_type = lookup_pointer_type(element_type);
    if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(element_type, VALUE_LVAL(array));
    // The element count follows the object header and the elements follow the count. With an
    // 8-byte header, element 2 of an int[] at 0x1000 has its count at 0x1008 and its value at
    // 0x1008 + 4 + 2 * 4 = 0x1014.
    CORE_ADDR address = value_as_address(array) + get_java_object_header_size();
    // The count is taken as signed 32 bits, so a negative one read from memory fails the bounds
    // test for every index.
    LONGEST length = static_cast<int32_t>(read_memory_integer(address, 4));
    LONGEST i = value_as_long(index);
    if (i < 0 || i >= length) error(_("array index (%ld) out of bounds (length: %ld)"), static_cast<long>(i),
                                    static_cast<long>(length));
    return value_at(element_type, address + 4 + i * TYPE_LENGTH(element_type));
  }
  // Arrays described by ordinary array types, with no Java object header, are left to the common
  // subscript code.
  if (TYPE_CODE(array_type) == TYPE_CODE_ARRAY) {
    if (noside == EVAL_AVOID_SIDE_EFFECTS) return value_zero(TYPE_TARGET_TYPE(array_type), VALUE_LVAL(array));
    return value_subscript(array, index);
  }
  if (name != nullptr) error(_("cannot subscript something of type `%s'"), name);
  error(_("cannot subscript requested type"));
}

// "-" and "*" appear twice, as binary and as prefix operators, and only the opcode tells them
// apart. The entry with a null string ends the table.
const op_print java_op_print_tab[] = {
    {",", BINOP_COMMA, PREC_COMMA, 0},
    {"=", BINOP_ASSIGN, PREC_ASSIGN, 1},
    {"||", BINOP_LOGICAL_OR, PREC_LOGICAL_OR, 0},
    {"&&", BINOP_LOGICAL_AND, PREC_LOGICAL_AND, 0},
    {"|", BINOP_BITWISE_IOR, PREC_BITWISE_IOR, 0},
    {"^", BINOP_BITWISE_XOR, PREC_BITWISE_XOR, 0},
    {"&", BINOP_BITWISE_AND, PREC_BITWISE_AND, 0},
    {"==", BINOP_EQUAL, PREC_EQUAL, 0},
    {"!=", BINOP_NOTEQUAL, PREC_EQUAL, 0},
    {"<=", BINOP_LEQ, PREC_ORDER, 0},
    {">=", BINOP_GEQ, PREC_ORDER, 0},
    {">", BINOP_GTR, PREC_ORDER, 0},
    {"<", BINOP_LESS, PREC_ORDER, 0},
    {">>", BINOP_RSH, PREC_SHIFT, 0},
    {"<<", BINOP_LSH, PREC_SHIFT, 0},
    {"+", BINOP_ADD, PREC_ADD, 0},
    {"-", BINOP_SUB, PREC_ADD, 0},
    {"*", BINOP_MUL, PREC_MUL, 0},
    {"/", BINOP_DIV, PREC_MUL, 0},
    {"%", BINOP_REM, PREC_MUL, 0},
    {"-", UNOP_NEG, PREC_PREFIX, 0},
    {"!", UNOP_LOGICAL_NOT, PREC_PREFIX, 0},
    {"~", UNOP_COMPLEMENT, PREC_PREFIX, 0},
    {"*", UNOP_IND, PREC_PREFIX, 0},
    {"++", UNOP_PREINCREMENT, PREC_PREFIX, 0},
    {"--", UNOP_PREDECREMENT, PREC_PREFIX, 0},
    {nullptr, OP_NULL, PREC_NULL, 0},
};


// Only evaluation differs from the standard handling of expressions.
const exp_descriptor exp_descriptor_java = {print_subexp_standard, operator_length_standard, op_name_standard,
                                            dump_subexp_body_standard, evaluate_subexp_java};

// The entries are positional, so their order must follow the members of language_defn. Characters
// and strings are printed by C's routines, with java_emit_char for single characters.
const language_defn java_language_defn = {
    "java", language_java, range_check_off, type_check_off, case_sensitive_on, array_row_major,
    &exp_descriptor_java, java_parse_expression, java_error, null_post_parser, c_printchar, c_printstr,
    java_emit_char, java_print_type, java_val_print, java_value_print, nullptr, value_of_this, basic_nonlocal,
    basic_lookup_transparent_type, java_demangle, java_class_name_from_physname, java_op_print_tab, 0, 0,
    default_word_break_characters, default_make_symbol_completion_list, c_language_arch_info,
    default_print_array_index, default_pass_by_reference, LANG_MAGIC};

}  // namespace

value* evaluate_subexp_java(type* expect_type, expression* exp, int* pos, enum noside noside) {
  int pc = *pos;
  switch (exp->elts[pc].opcode) {
    case UNOP_IND: {
      // Skipping leaves before pos moves, so the standard evaluator still finds the operator
      // there.
      if (noside == EVAL_SKIP) break;
      (*pos)++;
      value* arg = evaluate_subexp_java(nullptr, exp, pos, EVAL_NORMAL);
      if (is_object_type(value_type(arg))) {
        // The pointer is cast to the object's run-time class before it is followed, so the result
        // has the fields of the actual class and not just those of the declared one.
        type* t = type_from_class(java_class_from_object(arg));
        arg = value_cast(lookup_pointer_type(t), arg);
      }
      return value_ind(arg);
    }
    case BINOP_SUBSCRIPT: (*pos)++; return java_subscript(exp, pos, noside);
    case OP_STRING: {
      // The position moves past the opcode, length and text before the skip test, so a skipped
      // string is stepped over as well.
      int len = longest_to_int(exp->elts[pc + 1].longconst);
      (*pos) += 3 + BYTES_TO_EXP_ELEM(len + 1);
      if (noside == EVAL_SKIP) return long_one();
      return java_value_string(&exp->elts[pc + 2].string[0], len);
    }
    case STRUCTOP_PTR: {
      // pos still stands at the operator here, as the standard evaluator expects.
      value* arg = evaluate_subexp_standard(expect_type, exp, pos, noside);
      // A field that is a structure (Type.class) is taken by its address.
      if (arg != nullptr && TYPE_CODE(check_typedef(value_type(arg))) == TYPE_CODE_STRUCT) return value_addr(arg);
      return arg;
    }
    default: break;
  }
  return evaluate_subexp_standard(expect_type, exp, pos, noside);
}

// Sizes are those Java fixes for its types, whatever the target's C types are: long is 8 bytes and
// char an unsigned 2. The observer hands java_forget_classes each new object file, and only a null
// one makes it drop the classes.
void _initialize_java_language() {
  java_int_type = init_type(TYPE_CODE_INT, 4, 0, "int", nullptr);
  java_short_type = init_type(TYPE_CODE_INT, 2, 0, "short", nullptr);
  java_long_type = init_type(TYPE_CODE_INT, 8, 0, "long", nullptr);
  java_byte_type = init_type(TYPE_CODE_INT, 1, 0, "byte", nullptr);
  java_boolean_type = init_type(TYPE_CODE_BOOL, 1, 0, "boolean", nullptr);
  java_char_type = init_type(TYPE_CODE_CHAR, 2, TYPE_FLAG_UNSIGNED, "char", nullptr);
  java_float_type = init_type(TYPE_CODE_FLT, 4, 0, "float", nullptr);
  java_double_type = init_type(TYPE_CODE_FLT, 8, 0, "double", nullptr);
  java_void_type = init_type(TYPE_CODE_VOID, 1, 0, "void", nullptr);
  add_language(&java_language_defn);
  observer_attach_new_objfile(java_forget_classes);
}
