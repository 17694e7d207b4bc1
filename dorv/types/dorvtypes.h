// The debugger's types. A type is one instance (its qualifiers and its cached pointer and
// reference types) over a main type that every const, volatile and address-space variant
// shares; the variants of one main type form a ring through `chain`, and all of them hold
// the same length. Types of an object file live on its obstack (trivially destructible,
// freed in bulk with it); types of no object file live on the heap for the whole run.
#pragma once

#include <type_traits>

#include "dorv/shell/defs.h"

#ifndef TARGET_CHAR_BIT
// Bits in one target byte. Type lengths are in bytes, so get_discrete_bounds multiplies by this: a
// 2-byte integer has 16 bits.
#define TARGET_CHAR_BIT 8
#endif

struct objfile;
struct dorvarch;
struct block;
struct floatformat;
struct htab;
struct ui_file;

// The kind of a type, kept in an 8-bit field of main_type. Zeroed storage reads as
// TYPE_CODE_UNDEF, which is also the code of the placeholder check_typedef makes for a typedef
// whose name cannot be found.
enum type_code {
  TYPE_CODE_UNDEF = 0,
  TYPE_CODE_PTR,
  TYPE_CODE_ARRAY,
  TYPE_CODE_STRUCT,
  TYPE_CODE_UNION,
  TYPE_CODE_ENUM,
  TYPE_CODE_FLAGS,
  TYPE_CODE_FUNC,
  TYPE_CODE_INT,
  TYPE_CODE_FLT,
  TYPE_CODE_VOID,
  TYPE_CODE_SET,
  TYPE_CODE_RANGE,
  TYPE_CODE_STRING,
  TYPE_CODE_BITSTRING,
  TYPE_CODE_ERROR,
  TYPE_CODE_METHOD,
  TYPE_CODE_METHODPTR,
  TYPE_CODE_MEMBERPTR,
  TYPE_CODE_REF,
  TYPE_CODE_CHAR,
  TYPE_CODE_BOOL,
  TYPE_CODE_COMPLEX,
  // Stands for another type, so code that branches on the kind should run check_typedef first, as
  // get_discrete_bounds does.
  TYPE_CODE_TYPEDEF,
  TYPE_CODE_TEMPLATE,
  TYPE_CODE_TEMPLATE_ARG,
  TYPE_CODE_NAMESPACE,
  TYPE_CODE_DECFLOAT,
};

// Main-type flags.
constexpr unsigned TYPE_FLAG_UNSIGNED = 0x1;
constexpr unsigned TYPE_FLAG_NOSIGN = 0x2;
// The type is known only by name so far. Outside symbol reading, check_typedef looks the name up
// and, if it finds a type of the same code, uses that one.
constexpr unsigned TYPE_FLAG_STUB = 0x4;
// The length could not be settled because the target was incomplete. For a range, or an array with
// a single range index, check_typedef computes the length and clears this bit once the target is
// complete.
constexpr unsigned TYPE_FLAG_TARGET_STUB = 0x8;
constexpr unsigned TYPE_FLAG_STATIC = 0x10;
constexpr unsigned TYPE_FLAG_PROTOTYPED = 0x80;
constexpr unsigned TYPE_FLAG_INCOMPLETE = 0x100;
constexpr unsigned TYPE_FLAG_VARARGS = 0x800;
constexpr unsigned TYPE_FLAG_VECTOR = 0x1000;
  // Reserved for the Ada reader's instance marker.
constexpr unsigned TYPE_FLAG_ADA_INSTANCE_RESERVED = 0x8000;
// Says that the stub bit can be relied on. Without it, a struct or union with no fields and no
// methods counts as opaque even when the stub bit is clear.
constexpr unsigned TYPE_FLAG_STUB_SUPPORTED = 0x10000;
// Instance flags (TYPE_FLAG_NOTTEXT is also a main-type flag).
constexpr unsigned TYPE_FLAG_CONST = 0x20;
// Instance bits use values that no main-type flag has, 0x20 and 0x40 falling between 0x10 and
// 0x80. A new flag in either group must keep clear of both, but each bit is still tested in its
// own word.
constexpr unsigned TYPE_FLAG_VOLATILE = 0x40;
constexpr unsigned TYPE_FLAG_CODE_SPACE = 0x200;
constexpr unsigned TYPE_FLAG_DATA_SPACE = 0x400;
constexpr unsigned TYPE_FLAG_ADDRESS_CLASS_1 = 0x2000;
constexpr unsigned TYPE_FLAG_ADDRESS_CLASS_2 = 0x4000;
constexpr unsigned TYPE_FLAG_NOTTEXT = 0x20000;
constexpr unsigned TYPE_FLAG_ADDRESS_CLASS_ALL = TYPE_FLAG_ADDRESS_CLASS_1 | TYPE_FLAG_ADDRESS_CLASS_2;
// All the bits that place a type in an address space: 0x200, 0x400 and the two class bits 0x6000,
// together 0x6600.
constexpr unsigned TYPE_FLAG_ADDRESS_SPACE_ALL = TYPE_FLAG_CODE_SPACE | TYPE_FLAG_DATA_SPACE | TYPE_FLAG_ADDRESS_CLASS_ALL;

// Stored in the two 4-bit fields of main_type, so values must stay below 16. BOUND_SIMPLE is 0,
// which makes it what zeroed storage says.
enum array_bound_type {
  BOUND_SIMPLE = 0,
  BOUND_BY_VALUE_IN_REG,
  BOUND_BY_REF_IN_REG,
  BOUND_BY_VALUE_ON_STACK,
  BOUND_BY_REF_ON_STACK,
  BOUND_CANNOT_BE_DETERMINED,
};

struct type;
struct main_type;

// One entry of a main type's field array, which serves several kinds: struct members and base
// classes, enumerators, and the two bounds of a range.
struct field {
  union {
    // An int, so bounds and enumerator values are limited to its range even though
    // get_discrete_bounds hands them out as LONGEST.
    int bitpos;       // member position in bits, enumerator value, bound, flag bit
    char* physname;   // static member: its physical name
    CORE_ADDR physaddr;  // static member: its address
  } loc;
  unsigned int artificial : 1;
  // Tells which member of loc is valid; check it before reading loc, since the union itself keeps
  // no record.
  unsigned int static_kind : 2;  // 0 not static, 1 physname, 2 physaddr
  // Zero means the field is not packed, which is what TYPE_FIELD_PACKED tests. The three
  // bit-fields add up to 32 bits, so widening one means narrowing another.
  unsigned int bitsize : 29;
  // The member has the same name as its type, so the `struct` keyword is needed to name the type;
  // the parameters called type below need it for the same reason.
  struct type* type;
  char* name;
};

struct member_function {
  char* physname;
  struct type* type;
  struct type* fcontext;
  unsigned int is_const : 1;
  unsigned int is_volatile : 1;
  unsigned int is_private : 1;
  unsigned int is_protected : 1;
  unsigned int is_public : 1;
  unsigned int is_abstract : 1;
  unsigned int is_static : 1;
  unsigned int is_final : 1;
  unsigned int dummy : 3;
  unsigned int is_stub : 1;
  unsigned int is_inlined : 1;
  unsigned int is_artificial : 1;
  unsigned int dummy2 : 2;
  // Holds two things: VOFFSET_STATIC for a static method, or a virtual table index raised by 2.
  // Read it through TYPE_FN_FIELD_STATIC_P and TYPE_FN_FIELD_VOFFSET. It completes a 32-bit word
  // with the sixteen flag and filler bits above.
  unsigned int voffset : 16;
};

// The overloads that share one method name: fn_fields is an array of length entries. A method is
// therefore reached by two indexes, first the name's list, then the overload in it.
struct fn_fieldlist {
  char* name;
  int length;
  member_function* fn_fields;
};

struct cplus_struct_type {
  // Base classes take the first entries of the field array, so the class's own members start at
  // this index.
  short n_baseclasses;
  short nfn_fields;
  short nfn_fields_total;
  unsigned short declared_type;  // 1: declared as a union
  // A bit vector indexed by field number and read with B_TST. Null means that no base is virtual,
  // so test the pointer before the bits.
  unsigned char* virtual_field_bits;
  unsigned char* private_field_bits;
  unsigned char* protected_field_bits;
  unsigned char* ignore_field_bits;
  fn_fieldlist* fn_fieldlists;
  // Filled and read by the debugging-information readers.
  void* template_args;
  int ntemplate_args;
  void* localtype_ptr;
  int is_dynamic;
};

// The part that all variants share: a change made through one of them, such as completing a target
// or clearing a flag, is seen by all the others.
struct main_type {
  unsigned int code : 8;
  unsigned int upper_bound_type : 4;
  unsigned int lower_bound_type : 4;
  char* name;
  // type_name_no_tag prefers this to name, so it is the name used when a stub is looked up.
  char* tag_name;
  struct objfile* objfile;
  // In a typedef, null means the target has not been looked up yet; check_typedef fills it in and
  // later calls reuse it.
  struct type* target_type;
  unsigned int flags;
  short nfields;
  short vptr_fieldno;
  struct field* fields;
  // Also read as the domain type through TYPE_DOMAIN_TYPE. One main type can use this slot for
  // only one of the two meanings.
  struct type* vptr_basetype;
  // No tag says which member is in use; it follows from the type's code. Check the code before
  // following cplus_stuff, as a floating type keeps its format pointer in the same storage.
  union {
    cplus_struct_type* cplus_stuff;
    const floatformat** floatformat;
  } type_specific;
};

struct type {
  struct type* pointer_type;
  struct type* reference_type;
  // Links the variants of one main type in a ring, so a walk has to stop when it comes back to its
  // start, not at null.
  struct type* chain;
  unsigned int instance_flags;
  // In bytes, and kept per instance although the variants must agree, so whoever changes it has to
  // change it on the whole ring.
  int length;
  struct main_type* main_type;
};

// Freeing an obstack runs no destructors. Giving one of these structs a member such as std::string
// would leak its memory, and these checks turn that into a build error.
static_assert(std::is_trivially_destructible_v<type>);
static_assert(std::is_trivially_destructible_v<main_type>);
static_assert(std::is_trivially_destructible_v<cplus_struct_type>);

// A shared constant that stands in for types without C++ data of their own and is recognized by
// its address. Never write through it: give the type its own copy with allocate_cplus_struct_type
// first.
extern const cplus_struct_type cplus_struct_default;

// Field access.
#define TYPE_MAIN_TYPE(t) (t)->main_type
#define TYPE_CHAIN(t) (t)->chain
#define TYPE_INSTANCE_FLAGS(t) (t)->instance_flags
// Like the other plain member macros, this expands to the member itself and can be assigned to.
#define TYPE_LENGTH(t) (t)->length
#define TYPE_POINTER_TYPE(t) (t)->pointer_type
#define TYPE_REFERENCE_TYPE(t) (t)->reference_type
#define TYPE_CODE(t) (t)->main_type->code
#define TYPE_NAME(t) (t)->main_type->name
#define TYPE_TAG_NAME(t) (t)->main_type->tag_name
#define TYPE_OBJFILE(t) (t)->main_type->objfile
#define TYPE_TARGET_TYPE(t) (t)->main_type->target_type
#define TYPE_FLAGS(t) (t)->main_type->flags
#define TYPE_NFIELDS(t) (t)->main_type->nfields
#define TYPE_FIELDS(t) (t)->main_type->fields
#define TYPE_VPTR_FIELDNO(t) (t)->main_type->vptr_fieldno
#define TYPE_VPTR_BASETYPE(t) (t)->main_type->vptr_basetype
#define TYPE_DOMAIN_TYPE(t) (t)->main_type->vptr_basetype
#define TYPE_CPLUS_SPECIFIC(t) (t)->main_type->type_specific.cplus_stuff
#define TYPE_FLOATFORMAT(t) (t)->main_type->type_specific.floatformat
#define TYPE_ARRAY_UPPER_BOUND_TYPE(t) (t)->main_type->upper_bound_type
#define TYPE_ARRAY_LOWER_BOUND_TYPE(t) (t)->main_type->lower_bound_type
// This and the flag tests below yield a bool and cannot be assigned. Set or clear the bit through
// TYPE_FLAGS, as check_typedef does.
#define TYPE_UNSIGNED(t) ((TYPE_FLAGS(t) & TYPE_FLAG_UNSIGNED) != 0)
#define TYPE_NOSIGN(t) ((TYPE_FLAGS(t) & TYPE_FLAG_NOSIGN) != 0)
#define TYPE_STUB(t) ((TYPE_FLAGS(t) & TYPE_FLAG_STUB) != 0)
#define TYPE_TARGET_STUB(t) ((TYPE_FLAGS(t) & TYPE_FLAG_TARGET_STUB) != 0)
#define TYPE_STATIC(t) ((TYPE_FLAGS(t) & TYPE_FLAG_STATIC) != 0)
#define TYPE_PROTOTYPED(t) ((TYPE_FLAGS(t) & TYPE_FLAG_PROTOTYPED) != 0)
#define TYPE_INCOMPLETE(t) ((TYPE_FLAGS(t) & TYPE_FLAG_INCOMPLETE) != 0)
#define TYPE_VARARGS(t) ((TYPE_FLAGS(t) & TYPE_FLAG_VARARGS) != 0)
#define TYPE_VECTOR(t) ((TYPE_FLAGS(t) & TYPE_FLAG_VECTOR) != 0)
#define TYPE_STUB_SUPPORTED(t) ((TYPE_FLAGS(t) & TYPE_FLAG_STUB_SUPPORTED) != 0)
// The one flag kept in either word, so both are combined before the test.
#define TYPE_NOTTEXT(t) (((TYPE_INSTANCE_FLAGS(t) | TYPE_FLAGS(t)) & TYPE_FLAG_NOTTEXT) != 0)
#define TYPE_CONST(t) ((TYPE_INSTANCE_FLAGS(t) & TYPE_FLAG_CONST) != 0)
#define TYPE_VOLATILE(t) ((TYPE_INSTANCE_FLAGS(t) & TYPE_FLAG_VOLATILE) != 0)
#define TYPE_CODE_SPACE(t) ((TYPE_INSTANCE_FLAGS(t) & TYPE_FLAG_CODE_SPACE) != 0)
#define TYPE_DATA_SPACE(t) ((TYPE_INSTANCE_FLAGS(t) & TYPE_FLAG_DATA_SPACE) != 0)
// Yields the class bits themselves, not 0 or 1, so two types can be compared by class.
#define TYPE_ADDRESS_CLASS_ALL(t) (TYPE_INSTANCE_FLAGS(t) & TYPE_FLAG_ADDRESS_CLASS_ALL)

// The index is not checked against TYPE_NFIELDS, so the caller must do that.
#define TYPE_FIELD(t, n) TYPE_FIELDS(t)[n]
#define TYPE_FIELD_TYPE(t, n) TYPE_FIELD(t, n).type
#define TYPE_FIELD_NAME(t, n) TYPE_FIELD(t, n).name
#define TYPE_FIELD_BITPOS(t, n) TYPE_FIELD(t, n).loc.bitpos
#define TYPE_FIELD_BITSIZE(t, n) TYPE_FIELD(t, n).bitsize
#define TYPE_FIELD_PACKED(t, n) (TYPE_FIELD_BITSIZE(t, n) != 0)
#define TYPE_FIELD_ARTIFICIAL(t, n) TYPE_FIELD(t, n).artificial
#define TYPE_FIELD_STATIC(t, n) (TYPE_FIELD(t, n).static_kind != 0)
#define TYPE_FIELD_STATIC_HAS_ADDR(t, n) (TYPE_FIELD(t, n).static_kind == 2)
#define TYPE_FIELD_STATIC_PHYSNAME(t, n) TYPE_FIELD(t, n).loc.physname
#define TYPE_FIELD_STATIC_PHYSADDR(t, n) TYPE_FIELD(t, n).loc.physaddr
#define TYPE_INDEX_TYPE(t) TYPE_FIELD_TYPE(t, 0)
// A range keeps its low bound in field 0 and its high bound in field 1, both in the slot that
// holds a bit position for struct members.
#define TYPE_LOW_BOUND(range) TYPE_FIELD_BITPOS(range, 0)
#define TYPE_HIGH_BOUND(range) TYPE_FIELD_BITPOS(range, 1)
// Goes through two types: field 0 of the array is its index range, which holds the bounds. With
// bounds 0 and 9 and 4-byte elements, check_typedef computes a length of (9 - 0 + 1) * 4 = 40.
#define TYPE_ARRAY_LOW_BOUND(arr) TYPE_LOW_BOUND(TYPE_INDEX_TYPE(arr))
#define TYPE_ARRAY_HIGH_BOUND(arr) TYPE_HIGH_BOUND(TYPE_INDEX_TYPE(arr))
// This and the method macros below follow cplus_stuff without a test, so they need a struct or
// union whose pointer is set; is_opaque checks both before it uses TYPE_NFN_FIELDS.
#define TYPE_N_BASECLASSES(t) TYPE_CPLUS_SPECIFIC(t)->n_baseclasses
#define TYPE_BASECLASS(t, i) TYPE_FIELD_TYPE(t, i)
#define TYPE_NFN_FIELDS(t) TYPE_CPLUS_SPECIFIC(t)->nfn_fields
#define TYPE_NFN_FIELDS_TOTAL(t) TYPE_CPLUS_SPECIFIC(t)->nfn_fields_total
#define TYPE_DECLARED_TYPE(t) TYPE_CPLUS_SPECIFIC(t)->declared_type
#define TYPE_FN_FIELDLISTS(t) TYPE_CPLUS_SPECIFIC(t)->fn_fieldlists
#define TYPE_FN_FIELDLIST(t, i) TYPE_FN_FIELDLISTS(t)[i]
#define TYPE_FN_FIELDLIST1(t, i) TYPE_FN_FIELDLISTS(t)[i].fn_fields
#define TYPE_FN_FIELDLIST_NAME(t, i) TYPE_FN_FIELDLISTS(t)[i].name
#define TYPE_FN_FIELDLIST_LENGTH(t, i) TYPE_FN_FIELDLISTS(t)[i].length
#define TYPE_FN_FIELD(list, n) (list)[n]
#define TYPE_FN_FIELD_PHYSNAME(list, n) (list)[n].physname
#define TYPE_FN_FIELD_TYPE(list, n) (list)[n].type
#define TYPE_FN_FIELD_STUB(list, n) ((list)[n].is_stub)
#define TYPE_FN_FIELD_STATIC_P(list, n) ((list)[n].voffset == VOFFSET_STATIC)
// Takes off the bias of 2: a stored 5 is table index 3. Stored values below 2 come out negative,
// so the result means something only for a virtual method.
#define TYPE_FN_FIELD_VOFFSET(list, n) ((list)[n].voffset - 2)
// Compares addresses only, so a null pointer passes as well; test for null separately where it can
// occur.
#define HAVE_CPLUS_STRUCT(t) (TYPE_CPLUS_SPECIFIC(t) != &cplus_struct_default)
// Picks byte x / 8 and bit x % 8: for x = 10 that is byte 1 and mask 4. The result is the masked
// value, so compare it with 0, not 1.
#define B_TST(a, x) ((a)[(x) >> 3] & (1 << ((x) & 7)))
#define BASETYPE_VIA_VIRTUAL(t, i) \
  (TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits != nullptr && B_TST(TYPE_CPLUS_SPECIFIC(t)->virtual_field_bits, i))
enum { VOFFSET_STATIC = 1 };

// An assertion whose text names the interface's own parameters.
#define type_assert(cond, text)                                                                    \
  ((cond) ? (void)0 : internal_error(__FILE__, __LINE__, _("%s: Assertion `%s' failed."), __func__, text))

// Allocation.
type* alloc_type(objfile* objfile);
type* alloc_type_instance(type* oldtype);
void smash_type(type* type);
type* init_type(type_code code, int length, int flags, const char* name, objfile* objfile);
void allocate_cplus_struct_type(type* type);
// Zeroed storage on the type's owner (its object file's obstack) or the heap.
void* type_owner_zalloc(objfile* objfile, size_t size);
char* type_owner_strdup(objfile* objfile, const char* text);

// Derived types.
type* make_pointer_type(type* type, struct type** typeptr);
type* lookup_pointer_type(type* type);
type* make_reference_type(type* type, struct type** typeptr);
type* lookup_reference_type(type* type);
type* make_function_type(type* type, struct type** typeptr);
type* lookup_function_type(type* type);
type* make_qualified_type(type* type, int new_flags, struct type* storage);
// TYPEPTR may point at an existing instance to be reused: check_typedef passes the incomplete type
// there, so that it becomes the qualified variant of the complete one and pointers to it stay
// good.
type* make_cv_type(int cnst, int voltl, type* type, struct type** typeptr);
type* make_type_with_address_space(type* type, int space_flag);
int address_space_name_to_int(const char* space_identifier);
const char* address_space_int_to_name(int space_flag);
void replace_type(type* ntype, type* type);
type* lookup_memberptr_type(type* type, struct type* domain);
void smash_to_memberptr_type(type* type, struct type* domain, struct type* to_type);
type* lookup_methodptr_type(type* to_type);
void smash_to_method_type(type* type, struct type* domain, struct type* to_type, field* args,
                          int nargs, int varargs);
type* allocate_stub_method(type* type);
type* create_range_type(type* result_type, struct type* index_type, int low_bound, int high_bound);
type* create_array_type(type* result_type, struct type* element_type, struct type* range_type);
type* create_string_type(type* result_type, struct type* range_type);
type* create_set_type(type* result_type, struct type* domain_type);
type* init_flags_type(const char* name, int length);
void append_flags_type_flag(type* type, int bitpos, const char* name);
void make_vector_type(type* array_type);
type* init_vector_type(type* elt_type, int n);
type* init_composite_type(const char* name, type_code code);
void append_composite_type_field(type* t, const char* name, type* field);

// Resolution, lookups, bounds.
type* check_typedef(type* type);
// Assigns the resolved type back to its argument, so it needs a variable, and the typedef itself
// is lost unless a copy was kept.
#define CHECK_TYPEDEF(t) (t) = check_typedef(t)
// Returns the tag name if there is one, otherwise the plain name, and null if the type has
// neither.
const char* type_name_no_tag(const type* type);
type* lookup_typename(const char* name, const block* block, int noerr);
type* lookup_unsigned_typename(const char* name);
type* lookup_signed_typename(const char* name);
type* lookup_struct(const char* name, const block* block);
type* lookup_union(const char* name, const block* block);
type* lookup_enum(const char* name, const block* block);
type* lookup_template_type(const char* name, type* type, const block* block);
type* lookup_struct_elt_type(type* type, const char* name, int noerr);
// Returns 1 for a range, 0 for the other discrete types, and -1 for anything else, leaving both
// bounds unwritten. A signed 1-byte integer gives -128 to 127; an enumeration with no enumerators
// gives 0 to -1, an empty interval. An enumeration with no negative value is also marked unsigned
// as a side effect.
int get_discrete_bounds(type* type, LONGEST* lowp, LONGEST* highp);
int get_vptr_fieldno(type* type, struct type** basetypep);
int get_destructor_fn_field(type* t, int* method_indexp, int* field_indexp);
int can_dereference(type* t);
int is_integral_type(type* t);
int is_ancestor(type* base, type* dclass);
void check_stub_method_group(type* type, int method_id);
void check_stub_method(type* type, int method_id, int signature_id);
// The old-scheme mangled name of a stub method (from xmalloc): its class, qualifiers and
// the argument mangling the method holds.
char* dorv_mangle_name(type* type, int method_id, int signature_id);
type* safe_parse_type(const char* p, int length);

// When nonzero, check_typedef searches for the full definition of an opaque struct or union. When
// zero, a type with the stub bit still goes through the ordinary lookup by name.
extern int opaque_type_resolution;
extern int overload_debug;

// The fixed-size built-in types shared by every architecture.
extern type* builtin_type_int0;
extern type* builtin_type_int8;
extern type* builtin_type_uint8;
extern type* builtin_type_int16;
extern type* builtin_type_uint16;
extern type* builtin_type_int32;
extern type* builtin_type_uint32;
extern type* builtin_type_int64;
extern type* builtin_type_uint64;
extern type* builtin_type_int128;
extern type* builtin_type_uint128;
extern type* builtin_type_ieee_single;
extern type* builtin_type_ieee_double;
extern type* builtin_type_i387_ext;
extern type* builtin_type_m68881_ext;
extern type* builtin_type_arm_ext;
extern type* builtin_type_ia64_spill;
extern type* builtin_type_ia64_quad;
// The error type, made by the symbol tables.
extern type* builtin_type_error;

// The C types of one architecture, made on first request.
struct builtin_type_set {
  struct type* builtin_data_ptr;
  struct type* builtin_func_ptr;
  struct type* builtin_core_addr;
  struct type* nodebug_text_symbol;
  struct type* nodebug_data_symbol;
  struct type* nodebug_unknown_symbol;
  struct type* nodebug_tls_symbol;
  struct type* builtin_true_char;
  struct type* builtin_true_unsigned_char;
  struct type* builtin_void;
  struct type* builtin_char;
  struct type* builtin_short;
  struct type* builtin_int;
  struct type* builtin_long;
  struct type* builtin_signed_char;
  struct type* builtin_unsigned_char;
  struct type* builtin_unsigned_short;
  struct type* builtin_unsigned_int;
  struct type* builtin_unsigned_long;
  struct type* builtin_float;
  struct type* builtin_double;
  struct type* builtin_long_double;
  struct type* builtin_complex;
  struct type* builtin_double_complex;
  struct type* builtin_string;
  struct type* builtin_bool;
  struct type* builtin_long_long;
  struct type* builtin_unsigned_long_long;
  struct type* builtin_decfloat;
  struct type* builtin_decdouble;
  struct type* builtin_declong;
};
const builtin_type_set* builtin_type(dorvarch* dorvarch);
// A floating type of BIT bits (-1: the format's own size) over an architecture's format
// pair, and a complex type of two BIT-bit parts of TARGET_TYPE; the languages' builtin
// types are made with them.
type* build_flt(int bit, const char* name, const floatformat** floatformats);
// With BIT 32 the two parts take 64 bits together.
type* build_complex(int bit, const char* name, type* target_type);
