// The fixed-size built-in types, the per-architecture C types, and the two settings of the
// type module.
#include "dorv/arch/doublest.h"
#include "dorv/arch/registry.h"
#include "dorv/cli/command.h"
#include "dorv/cli/settings.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"

// Builds the built-in types in two groups. The fixed-size integer and floating types are globals,
// made once by _initialize_dorvtypes. The C types depend on an architecture's sizes and formats,
// so a registered callback builds one set for an architecture and builtin_type fetches it through
// the key dorvtypes_data. The initialiser must therefore have run before any type is asked for.
type* builtin_type_int0;
type* builtin_type_int8;
type* builtin_type_uint8;
type* builtin_type_int16;
type* builtin_type_uint16;
type* builtin_type_int32;
type* builtin_type_uint32;
type* builtin_type_int64;
type* builtin_type_uint64;
type* builtin_type_int128;
type* builtin_type_uint128;
type* builtin_type_ieee_single;
type* builtin_type_ieee_double;
type* builtin_type_i387_ext;
type* builtin_type_m68881_ext;
type* builtin_type_arm_ext;
type* builtin_type_ia64_spill;
type* builtin_type_ia64_quad;
type* builtin_type_error;  // made by the symbol tables' initialiser

// Holds the "opaque-type-resolution" setting, which is on by default; the command is given this
// variable's address.
int opaque_type_resolution = 1;
int overload_debug = 0;

// A floating type of the given size in bits (-1: the format's own size) over a pair.
type* build_flt(int bit, const char* name, const floatformat** floatformats) {
  if (bit == -1) {
    // Taking the size from the format needs the array and both of its entries. With an explicit
    // size the formats are stored unchecked.
    dorv_assert(floatformats != NULL);
    dorv_assert(floatformats[0] != NULL && floatformats[1] != NULL);
    bit = floatformats[0]->totalsize;
  }
  dorv_assert(bit >= 0);
  // Sizes arrive in bits and types store bytes: with 8-bit target characters, 80 bits give a
  // length of 10.
  type* t = init_type(TYPE_CODE_FLT, bit / TARGET_CHAR_BIT, 0, name, nullptr);
  TYPE_FLOATFORMAT(t) = floatformats;
  return t;
}

type* build_complex(int bit, const char* name, type* target_type) {
  // Without a usable part type the shared builtin_type_error is returned rather than a new type,
  // so callers must not modify the result as if they owned it. That global has to be set by then,
  // or the assertion fails.
  if (bit <= 0 || target_type == builtin_type_error) {
    dorv_assert(builtin_type_error != NULL);
    return builtin_type_error;
  }
  // bit is the size of one part and the type holds two: a 32-bit float gives 2 * 32 / 8 = 8 bytes.
  type* t = init_type(TYPE_CODE_COMPLEX, 2 * bit / TARGET_CHAR_BIT, 0, name, nullptr);
  TYPE_TARGET_TYPE(t) = target_type;
  return t;
}

namespace {

// Null until _initialize_dorvtypes registers the callback; builtin_type uses it to find an
// architecture's set.
dorvarch_data_key* dorvtypes_data = nullptr;


// Builds the C types for one architecture. The set is allocated on that architecture's obstack and
// so shares its lifetime; it must not be freed separately.
void* dorvtypes_post_init(dorvarch* a) {
  auto* set = static_cast<builtin_type_set*>(dorvarch_obstack_zalloc(a, sizeof(builtin_type_set)));
  // The architecture reports widths in bits, so a 32-bit int becomes a length of 4 when target
  // characters have 8 bits.
  int int_len = dorvarch_int_bit(a) / TARGET_CHAR_BIT;
  int short_len = dorvarch_short_bit(a) / TARGET_CHAR_BIT;
  int long_len = dorvarch_long_bit(a) / TARGET_CHAR_BIT;
  int long_long_len = dorvarch_long_long_bit(a) / TARGET_CHAR_BIT;
  set->builtin_void = init_type(TYPE_CODE_VOID, 1, 0, "void", nullptr);
  // Plain char always carries TYPE_FLAG_NOSIGN, which keeps it distinct from "signed char" and
  // "unsigned char" below even though its signedness follows the architecture.
  set->builtin_char = init_type(TYPE_CODE_INT, 1, TYPE_FLAG_NOSIGN | (dorvarch_char_signed(a) ? 0 : TYPE_FLAG_UNSIGNED),
                                "char", nullptr);
  // These two use TYPE_CODE_CHAR, whereas the C char types are one-byte integers. Both have the
  // same name, so only the unsigned flag tells them apart.
  set->builtin_true_char = init_type(TYPE_CODE_CHAR, 1, 0, "true character", nullptr);
  set->builtin_true_unsigned_char = init_type(TYPE_CODE_CHAR, 1, TYPE_FLAG_UNSIGNED, "true character", nullptr);
  set->builtin_signed_char = init_type(TYPE_CODE_INT, 1, 0, "signed char", nullptr);
  set->builtin_unsigned_char = init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED, "unsigned char", nullptr);
  set->builtin_short = init_type(TYPE_CODE_INT, short_len, 0, "short", nullptr);
  set->builtin_unsigned_short = init_type(TYPE_CODE_INT, short_len, TYPE_FLAG_UNSIGNED, "unsigned short", nullptr);
  set->builtin_int = init_type(TYPE_CODE_INT, int_len, 0, "int", nullptr);
  set->builtin_unsigned_int = init_type(TYPE_CODE_INT, int_len, TYPE_FLAG_UNSIGNED, "unsigned int", nullptr);
  set->builtin_long = init_type(TYPE_CODE_INT, long_len, 0, "long", nullptr);
  set->builtin_unsigned_long = init_type(TYPE_CODE_INT, long_len, TYPE_FLAG_UNSIGNED, "unsigned long", nullptr);
  set->builtin_long_long = init_type(TYPE_CODE_INT, long_long_len, 0, "long long", nullptr);
  set->builtin_unsigned_long_long =
      init_type(TYPE_CODE_INT, long_long_len, TYPE_FLAG_UNSIGNED, "unsigned long long", nullptr);
  set->builtin_float = build_flt(dorvarch_float_bit(a), "float", dorvarch_float_format(a));
  set->builtin_double = build_flt(dorvarch_double_bit(a), "double", dorvarch_double_format(a));
  set->builtin_long_double = build_flt(dorvarch_long_double_bit(a), "long double", dorvarch_long_double_format(a));
  // The complex types point to the float and double types built above, so those must come first.
  // The size passed is that of one part; build_complex doubles it.
  set->builtin_complex = build_complex(dorvarch_float_bit(a), "complex", set->builtin_float);
  set->builtin_double_complex = build_complex(dorvarch_double_bit(a), "double complex", set->builtin_double);
  set->builtin_string = init_type(TYPE_CODE_STRING, 1, 0, "string", nullptr);
  set->builtin_bool = init_type(TYPE_CODE_BOOL, 1, 0, "bool", nullptr);
  set->builtin_decfloat = init_type(TYPE_CODE_DECFLOAT, 4, 0, "_Decimal32", nullptr);
  set->builtin_decdouble = init_type(TYPE_CODE_DECFLOAT, 8, 0, "_Decimal64", nullptr);
  set->builtin_declong = init_type(TYPE_CODE_DECFLOAT, 16, 0, "_Decimal128", nullptr);
  // The pointer types take their length from the current vector, which is this one
  // only after acceptance: set it from this vector explicitly.
  set->builtin_data_ptr = make_pointer_type(set->builtin_void, nullptr);
  // Points to a function returning void, not to void itself.
  set->builtin_func_ptr = make_pointer_type(lookup_function_type(set->builtin_void), nullptr);
  TYPE_LENGTH(set->builtin_data_ptr) = dorvarch_ptr_bit(a) / TARGET_CHAR_BIT;
  TYPE_LENGTH(set->builtin_func_ptr) = dorvarch_ptr_bit(a) / TARGET_CHAR_BIT;
  // Sized by the architecture's address width rather than its pointer width, so its length may
  // differ from that of builtin_data_ptr.
  set->builtin_core_addr =
      init_type(TYPE_CODE_INT, dorvarch_addr_bit(a) / TARGET_CHAR_BIT, TYPE_FLAG_UNSIGNED, "__CORE_ADDR", nullptr);
  set->nodebug_text_symbol = init_type(TYPE_CODE_FUNC, 1, 0, "<text variable, no debug info>", nullptr);
  // A function symbol without debug information is given int as its return type.
  TYPE_TARGET_TYPE(set->nodebug_text_symbol) = set->builtin_int;
  set->nodebug_data_symbol = init_type(TYPE_CODE_INT, int_len, 0, "<data variable, no debug info>", nullptr);
  // One byte long, unlike the data and thread-local placeholders, which have the length of an int.
  set->nodebug_unknown_symbol =
      init_type(TYPE_CODE_INT, 1, 0, "<variable (not text or data), no debug info>", nullptr);
  set->nodebug_tls_symbol = init_type(TYPE_CODE_INT, int_len, 0, "<thread local variable, no debug info>", nullptr);
  return set;
}

void show_opaque_type_resolution(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Resolution of opaque struct/class/union types (if set before loading symbols) is %s.\n"),
                   value);
}

void show_overload_debug(ui_file* file, int, cmd_list_element*, const char* value) {
  fprintf_filtered(file, _("Debugging of C++ overloading is %s.\n"), value);
}

}  // namespace

// The key yields an untyped pointer, so the cast must name the same type that dorvtypes_post_init
// returns. The set is shared by all users of the architecture and is handed out as const.
const builtin_type_set* builtin_type(dorvarch* dorvarch) {
  return static_cast<const builtin_type_set*>(dorvarch_data(dorvarch, dorvtypes_data));
}

void _initialize_dorvtypes() {
  // Only registers the callback; the C types themselves are built later, for each architecture.
  dorvtypes_data = dorvarch_data_register_post_init(dorvtypes_post_init);
  builtin_type_int0 = init_type(TYPE_CODE_INT, 0, 0, "int0_t", nullptr);
  // Only the two one-byte types carry TYPE_FLAG_NOTTEXT. Their code and length equal those of the
  // C character types, so this flag is what separates small numbers from text.
  builtin_type_int8 = init_type(TYPE_CODE_INT, 1, TYPE_FLAG_NOTTEXT, "int8_t", nullptr);
  builtin_type_uint8 = init_type(TYPE_CODE_INT, 1, TYPE_FLAG_UNSIGNED | TYPE_FLAG_NOTTEXT, "uint8_t", nullptr);
  builtin_type_int16 = init_type(TYPE_CODE_INT, 2, 0, "int16_t", nullptr);
  builtin_type_uint16 = init_type(TYPE_CODE_INT, 2, TYPE_FLAG_UNSIGNED, "uint16_t", nullptr);
  builtin_type_int32 = init_type(TYPE_CODE_INT, 4, 0, "int32_t", nullptr);
  builtin_type_uint32 = init_type(TYPE_CODE_INT, 4, TYPE_FLAG_UNSIGNED, "uint32_t", nullptr);
  builtin_type_int64 = init_type(TYPE_CODE_INT, 8, 0, "int64_t", nullptr);
  builtin_type_uint64 = init_type(TYPE_CODE_INT, 8, TYPE_FLAG_UNSIGNED, "uint64_t", nullptr);
  builtin_type_int128 = init_type(TYPE_CODE_INT, 16, 0, "int128_t", nullptr);
  builtin_type_uint128 = init_type(TYPE_CODE_INT, 16, TYPE_FLAG_UNSIGNED, "uint128_t", nullptr);
  // A size of -1 makes build_flt read the width from the format itself, so these types do not
  // depend on any architecture.
  builtin_type_ieee_single = build_flt(-1, "builtin_type_ieee_single", floatformats_ieee_single);
  builtin_type_ieee_double = build_flt(-1, "builtin_type_ieee_double", floatformats_ieee_double);
  builtin_type_i387_ext = build_flt(-1, "builtin_type_i387_ext", floatformats_i387_ext);
  builtin_type_m68881_ext = build_flt(-1, "builtin_type_m68881_ext", floatformats_m68881_ext);
  builtin_type_arm_ext = build_flt(-1, "builtin_type_arm_ext", floatformats_arm_ext);
  builtin_type_ia64_spill = build_flt(-1, "builtin_type_ia64_spill", floatformats_ia64_spill);
  builtin_type_ia64_quad = build_flt(-1, "builtin_type_ia64_quad", floatformats_ia64_quad);
  // Of the two callbacks only the one for showing is given, so setting the value just stores it,
  // and code that reads the variable later sees the change.
  add_setshow_boolean_cmd("opaque-type-resolution", class_support, &opaque_type_resolution,
                          _("Set resolution of opaque struct/class/union types (if set before loading symbols)."),
                          _("Show resolution of opaque struct/class/union types (if set before loading symbols)."),
                          nullptr, nullptr, show_opaque_type_resolution, &setlist, &showlist);
  // Registered on the debug lists, unlike the setting above, so it is reached under the debug
  // prefix of set and show.
  add_setshow_zinteger_cmd("overload", no_class, &overload_debug, _("Set debugging of C++ overloading."),
                           _("Show debugging of C++ overloading."),
                           _("When enabled, ranking of the functions is displayed."), nullptr, show_overload_debug,
                           &setdebuglist, &showdebuglist);
}
