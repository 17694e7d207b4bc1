// The generic debugging model: a format-neutral picture of one object file's debugging
// information (units, files, names, functions with their blocks, line records, types),
// built by the readers through the recording calls below and handed to a writer by
// `debug_write_all` (debug_write.h).
//
// Every record lives in the model's arena and points at the caller's strings; nothing is
// freed while the model lives. Types form cyclic graphs of plain pointers: an indirect type
// holds the address of a slot that a reader fills in later, so slots never move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

using debug_addr = uint32_t;   // a target address
using debug_saddr = int32_t;   // bounds, bit positions, enumeration values

// Selects which member of debug_type::u holds the payload. DEBUG_KIND_ILLEGAL comes first and so
// equals zero, the value that a record fresh from debug_arena::make carries until its kind is set.
enum debug_type_kind {
  DEBUG_KIND_ILLEGAL,
  DEBUG_KIND_INDIRECT,
  DEBUG_KIND_VOID,
  DEBUG_KIND_INT,
  DEBUG_KIND_FLOAT,
  DEBUG_KIND_COMPLEX,
  DEBUG_KIND_BOOL,
  DEBUG_KIND_STRUCT,
  DEBUG_KIND_UNION,
  DEBUG_KIND_CLASS,
  DEBUG_KIND_UNION_CLASS,
  DEBUG_KIND_ENUM,
  DEBUG_KIND_POINTER,
  DEBUG_KIND_FUNCTION,
  DEBUG_KIND_REFERENCE,
  DEBUG_KIND_RANGE,
  DEBUG_KIND_ARRAY,
  DEBUG_KIND_SET,
  DEBUG_KIND_OFFSET,
  DEBUG_KIND_METHOD,
  DEBUG_KIND_CONST,
  DEBUG_KIND_VOLATILE,
  DEBUG_KIND_NAMED,
  DEBUG_KIND_TAGGED,
};

enum debug_var_kind {
  DEBUG_VAR_ILLEGAL,
  DEBUG_GLOBAL,
  DEBUG_STATIC,
  DEBUG_LOCAL_STATIC,
  DEBUG_LOCAL,
  DEBUG_REGISTER,
};

enum debug_parm_kind {
  DEBUG_PARM_ILLEGAL,
  DEBUG_PARM_STACK,
  DEBUG_PARM_REG,
  DEBUG_PARM_REFERENCE,
  DEBUG_PARM_REF_REG,
};

// DEBUG_VISIBILITY_PUBLIC is zero, so a zero-filled member record reads as public; unlike the
// variable and parameter kinds, this enumeration has no illegal value to reveal a forgotten
// assignment.
enum debug_visibility {
  DEBUG_VISIBILITY_PUBLIC,
  DEBUG_VISIBILITY_PROTECTED,
  DEBUG_VISIBILITY_PRIVATE,
  DEBUG_VISIBILITY_IGNORE,
};

// Selects the member of debug_named_object::u to read. A type and a tag both store a debug_type
// pointer there, so this value alone tells a typedef name from a tag name.
enum debug_object_kind {
  DEBUG_OBJECT_TYPE,
  DEBUG_OBJECT_TAG,
  DEBUG_OBJECT_VARIABLE,
  DEBUG_OBJECT_FUNCTION,
  DEBUG_OBJECT_INT_CONSTANT,
  DEBUG_OBJECT_FLOAT_CONSTANT,
  DEBUG_OBJECT_TYPED_CONSTANT,
};

enum debug_object_linkage {
  DEBUG_LINKAGE_AUTOMATIC,
  DEBUG_LINKAGE_STATIC,
  DEBUG_LINKAGE_GLOBAL,
  DEBUG_LINKAGE_NONE,
};

struct debug_type;
struct debug_named_object;
struct debug_function;

// Serves data members and static members alike, with static_member telling which trailing fields
// count. Positions are in bits: a member at byte offset 8 has bitpos 64. As the position is a
// signed 32-bit number, the highest byte offset that fits is 268435455.
struct debug_field {
  const char* name;
  debug_type* type;
  debug_visibility visibility;
  bool static_member;
  debug_saddr bitpos;    // data members
  debug_saddr bitsize;
  const char* physname;  // static members
};

struct debug_baseclass {
  debug_type* type;
  debug_saddr bitpos;
  bool is_virtual;
  debug_visibility visibility;
};

struct debug_method_variant {
  const char* physname;
  debug_type* type;
  debug_visibility visibility;
  bool constp;
  bool volatilep;
  debug_addr voffset;  // all ones: a static method
  debug_type* context;
};

// The variants array has no count stored beside it, so its end must be recognisable from the array
// itself. Asking debug_arena::array for one element more than will be filled leaves a null pointer
// in the last place.
struct debug_method {
  const char* name;
  debug_method_variant** variants;
};

struct debug_class_type {
  debug_field** fields;
  unsigned mark;
  // Shared by classes that debug_types_equal finds structurally equal, so two class records with
  // the same id need not be the same record.
  unsigned id;
  debug_baseclass** baseclasses;
  debug_method** methods;
  debug_type* vptrbase;
};

// Parallel arrays: names[i] belongs with values[i], so reordering or filtering one means doing the
// same to the other.
struct debug_enum_type {
  const char** names;
  debug_saddr* values;
};

struct debug_function_type {
  debug_type* return_type;
  // Because null means unknown, a function known to take no arguments needs a non-null array that
  // holds no types.
  debug_type** arg_types;  // null: unknown
  bool varargs;
};

struct debug_indirect_type {
  // Reads go through the slot at the time of use, so a type made before its target is defined sees
  // the definition once the slot is filled. An element of a std::vector that may still grow is
  // unfit as a slot, since reallocation would leave this address dangling.
  debug_type** slot;
  const char* tag;
};

struct debug_range_type {
  debug_type* type;
  // Bounds are signed 32-bit values, so negative lower bounds work, but an unsigned upper bound
  // such as 4294967295 cannot be represented.
  debug_saddr lower;
  debug_saddr upper;
};

struct debug_array_type {
  debug_type* element_type;
  debug_type* range_type;
  debug_saddr lower;
  debug_saddr upper;
  bool stringp;
};

struct debug_set_type {
  debug_type* type;
  bool bitstringp;
};

struct debug_offset_type {
  debug_type* base_type;
  debug_type* target_type;
};

// The domain is optional: the writer's method_type callback receives a domainp flag saying whether
// there is one.
struct debug_method_type {
  debug_type* return_type;
  debug_type* domain_type;
  debug_type** arg_types;
  bool varargs;
};

struct debug_named_type {
  debug_named_object* name;
  debug_type* type;
};

struct debug_type {
  debug_type_kind kind;
  unsigned size;
  debug_type* pointer;  // the cached pointer to this type
  // Nothing checks that the member read matches `kind`, so test the kind first. Void, float,
  // complex and bool have no member here, being described by kind and size alone; the struct,
  // union, class and union-class kinds share kclass.
  union {
    debug_indirect_type* kindirect;
    bool kint;  // the unsigned flag
    debug_class_type* kclass;
    debug_enum_type* kenum;
    debug_type* kpointer;
    debug_function_type* kfunction;
    debug_type* kreference;
    debug_range_type* krange;
    debug_array_type* karray;
    debug_set_type* kset;
    debug_offset_type* koffset;
    debug_method_type* kmethod;
    debug_type* kconst;
    debug_type* kvolatile;
    debug_named_type* knamed;
  } u;
};

struct debug_variable {
  debug_var_kind kind;
  debug_type* type;
  debug_addr val;
};

struct debug_typed_constant {
  debug_type* type;
  debug_addr val;
};

struct debug_named_object {
  debug_named_object* next;
  const char* name;
  unsigned mark;
  debug_object_kind kind;
  debug_object_linkage linkage;
  union {
    debug_type* type;
    debug_type* tag;
    debug_variable* variable;
    debug_function* function;
    debug_addr int_constant;
    double float_constant;
    debug_typed_constant* typed_constant;
  } u;
};

// `tail` is the address of the link that the next object goes into, which appends in constant time
// and keeps recording order. For an empty list that link is `list` itself, so a zero-filled
// namespace needs tail pointed at its own list before the first append, and a copied one would
// still point into the original.
struct debug_namespace {
  debug_named_object* list;
  debug_named_object** tail;
};

struct debug_parameter {
  debug_parameter* next;
  const char* name;
  debug_type* type;
  debug_parm_kind kind;
  debug_addr val;
};

// Blocks form a tree: children is the first nested block, next the following sibling, and parent
// the way back out when a block closes.
struct debug_block {
  debug_block* next;
  debug_block* parent;
  debug_block* children;
  debug_addr start;
  // With a 32-bit debug_addr, all ones is 4294967295. Compare against a value cast to debug_addr:
  // where unsigned long has 64 bits, ~0UL is a different number and would never match.
  debug_addr end;  // all ones until closed
  debug_namespace* locals;
};

// Holds neither name nor linkage; those are in the debug_named_object whose u.function points
// here.
struct debug_function {
  debug_type* return_type;
  debug_parameter* parameters;
  debug_block* blocks;
};

struct debug_file {
  debug_file* next;
  const char* filename;
  debug_namespace* globals;
};

constexpr int DEBUG_LINENO_COUNT = 10;
constexpr unsigned long DEBUG_LINENO_UNUSED = ~0UL;

// A chunk of line records, where linenos[i] goes with addrs[i]. Chunking saves a link and a file
// pointer per line: 25 lines of one file fit in three chunks, the last with five entries unused.
// The file applies to the whole chunk, so a change of source file needs a new chunk even when the
// old one has room.
struct debug_lineno {
  debug_lineno* next;
  debug_file* file;
  unsigned long linenos[DEBUG_LINENO_COUNT];
  debug_addr addrs[DEBUG_LINENO_COUNT];
};

struct debug_unit {
  debug_unit* next;
  debug_file* files;
  debug_lineno* linenos;
};

// A class that received an identifier in the current pass, with the tag it had.
struct debug_class_id {
  debug_class_id* next;
  debug_type* type;
  const char* tag;
};

// A pair of types being compared (the cycle guard of `debug_types_equal`).
struct debug_type_compare_list {
  // Comparing two self-referential structs follows their member pointers back to the same pair of
  // structs; finding that pair already listed is what lets the recursion stop.
  debug_type_compare_list* next;
  debug_type* t1;
  debug_type* t2;
};

// Records are carved out of large blocks and never freed one by one; they hold no owning
// members.
class debug_arena {
 public:
  // The result must be aligned for whatever record is built in it, doubles and pointers included,
  // because make and array construct objects directly at this address.
  void* allocate(size_t size);
  template <typename T>
  T* make() {
    // Blocks are released as raw bytes and no destructor runs for the records in them. A record
    // with, say, a std::string member would leak its text, so such types are rejected at compile
    // time.
    static_assert(std::is_trivially_destructible_v<T>);
    // The empty braces zero the plain fields, so pointers start null and flags false.
    return new (allocate(sizeof(T))) T{};
  }
  // A zeroed array of `count` elements.
  template <typename T>
  T* array(size_t count) {
    static_assert(std::is_trivially_destructible_v<T>);
    // A count of zero still reserves room for one element, giving a distinct non-null pointer, but
    // the loop below then constructs nothing and the array must not be read. A list that is empty
    // but null-terminated therefore needs a count of 1.
    T* p = static_cast<T*>(allocate(sizeof(T) * (count ? count : 1)));
    for (size_t i = 0; i < count; ++i) new (p + i) T{};
    return p;
  }
  // A copy of `n` bytes of text, NUL-terminated.
  char* copy(const char* text, size_t n);

 private:
  // When this vector grows it moves the owning pointers and not the blocks, so addresses of
  // records and type slots stay valid.
  std::vector<std::unique_ptr<std::byte[]>> blocks_;
  size_t used_ = 0;
  size_t room_ = 0;
};

// The current_ pointers are the recording cursor: the recording calls take no unit, file or block
// argument and depend on the calls made before them. The plain members have no initialisers, so
// obtain a model from debug_model_new instead of declaring one.
struct debug_model {
  debug_unit* units;
  debug_unit* current_unit;
  debug_file* current_file;
  debug_function* current_function;
  debug_block* current_block;
  debug_lineno* current_lineno;
  unsigned mark;
  unsigned class_id;
  unsigned base_id;
  // The position reached in the line records while writing: a chunk and an index from 0 to 9
  // within it. Since it is kept in the model, two writing passes over one model must not overlap.
  debug_lineno* current_write_lineno;
  unsigned current_write_lineno_index;
  debug_class_id* id_list;
  debug_type_compare_list* compare_list;
  debug_arena arena;
  // Buffers the model's strings point into (read sections, joined strings).
  std::vector<std::unique_ptr<char[]>> buffers;
};

debug_model* debug_model_new();
// Ends the life of the arena and buffers too, so types, fields and names obtained from the model
// must not be used afterwards.
void debug_model_free(debug_model* model);

// Recording position.
bool debug_set_filename(debug_model* m, const char* name);
bool debug_start_source(debug_model* m, const char* name);
// Opens a function; its parameters and blocks follow, then debug_end_function. The model has one
// current_function and no stack of them, so end one function before recording the next.
bool debug_record_function(debug_model* m, const char* name, debug_type* return_type, bool global,
                           debug_addr addr);
bool debug_record_parameter(debug_model* m, const char* name, debug_type* type, debug_parm_kind kind,
                            debug_addr val);
bool debug_end_function(debug_model* m, debug_addr addr);
bool debug_start_block(debug_model* m, debug_addr addr);
// Names no block, so it applies to the current one: blocks must be closed innermost first.
bool debug_end_block(debug_model* m, debug_addr addr);
// Takes no file name; the line belongs to the current source file, so switch files with
// debug_start_source beforehand.
bool debug_record_line(debug_model* m, unsigned long lineno, debug_addr addr);
bool debug_start_common_block(debug_model* m, const char* name);
bool debug_end_common_block(debug_model* m, const char* name);
bool debug_record_label(debug_model* m, const char* name, debug_type* type, debug_addr addr);

// Names.
bool debug_record_variable(debug_model* m, const char* name, debug_type* type, debug_var_kind kind,
                           debug_addr val);
bool debug_record_int_const(debug_model* m, const char* name, debug_addr val);
bool debug_record_float_const(debug_model* m, const char* name, double val);
bool debug_record_typed_const(debug_model* m, const char* name, debug_type* type, debug_addr val);
// Use the returned type for later references, so that they go by the name instead of repeating the
// definition.
debug_type* debug_name_type(debug_model* m, const char* name, debug_type* type);
debug_type* debug_tag_type(debug_model* m, const char* name, debug_type* type);
debug_type* debug_make_undefined_type(debug_model* m, const char* name, debug_type_kind kind);
debug_type* debug_find_named_type(debug_model* m, const char* name);
debug_type* debug_find_tagged_type(debug_model* m, const char* name, debug_type_kind kind);
debug_named_object* debug_add_to_current_namespace(debug_model* m, const char* name,
                                                   debug_object_kind kind,
                                                   debug_object_linkage linkage);
// Takes the address of the namespace pointer, so a namespace can be created when its first name
// arrives; until then the pointer in a file or block may be null.
debug_named_object* debug_add_named_object(debug_model* m, debug_namespace** slot, const char* name,
                                           debug_object_kind kind, debug_object_linkage linkage);

// Type constructors.
debug_type* debug_make_indirect_type(debug_model* m, debug_type** slot, const char* tag);
debug_type* debug_make_void_type(debug_model* m);
debug_type* debug_make_int_type(debug_model* m, unsigned size, bool unsignedp);
debug_type* debug_make_float_type(debug_model* m, unsigned size);
debug_type* debug_make_complex_type(debug_model* m, unsigned size);
debug_type* debug_make_bool_type(debug_model* m, unsigned size);
debug_type* debug_make_struct_type(debug_model* m, bool structp, debug_addr size, debug_field** fields);
// A class that holds its own virtual table pointer cannot be passed as vptrbase, because its
// record does not exist before this call; ownvptr expresses that case.
debug_type* debug_make_class_type(debug_model* m, bool structp, debug_addr size, debug_field** fields,
                                  debug_baseclass** baseclasses, debug_method** methods,
                                  debug_type* vptrbase, bool ownvptr);
debug_type* debug_make_enum_type(debug_model* m, const char** names, debug_saddr* values);
debug_type* debug_make_pointer_type(debug_model* m, debug_type* type);
debug_type* debug_make_function_type(debug_model* m, debug_type* type, debug_type** arg_types,
                                     bool varargs);
debug_type* debug_make_reference_type(debug_model* m, debug_type* type);
debug_type* debug_make_range_type(debug_model* m, debug_type* type, debug_saddr lower, debug_saddr upper);
debug_type* debug_make_array_type(debug_model* m, debug_type* element_type, debug_type* range_type,
                                  debug_saddr lower, debug_saddr upper, bool stringp);
debug_type* debug_make_set_type(debug_model* m, debug_type* type, bool bitstringp);
debug_type* debug_make_offset_type(debug_model* m, debug_type* base_type, debug_type* member_type);
debug_type* debug_make_method_type(debug_model* m, debug_type* return_type, debug_type* domain_type,
                                   debug_type** arg_types, bool varargs);
debug_type* debug_make_const_type(debug_model* m, debug_type* type);
debug_type* debug_make_volatile_type(debug_model* m, debug_type* type);

// Members.
debug_field* debug_make_field(debug_model* m, const char* name, debug_type* type, debug_saddr bitpos,
                              debug_saddr bitsize, debug_visibility visibility);
debug_field* debug_make_static_member(debug_model* m, const char* name, debug_type* type,
                                      const char* physname, debug_visibility visibility);
debug_baseclass* debug_make_baseclass(debug_model* m, debug_type* type, debug_saddr bitpos,
                                      bool is_virtual, debug_visibility visibility);
debug_method* debug_make_method(debug_model* m, const char* name, debug_method_variant** variants);
debug_method_variant* debug_make_method_variant(debug_model* m, const char* physname, debug_type* type,
                                                debug_visibility visibility, bool constp,
                                                bool volatilep, debug_addr voffset,
                                                debug_type* context);
debug_method_variant* debug_make_static_method_variant(debug_model* m, const char* physname,
                                                       debug_type* type, debug_visibility visibility,
                                                       bool constp, bool volatilep);

// Type queries; each accepts null.
struct debug_type_real_list;
// `list` chains the types already visited, to stop on a chain that leads back to itself. Its type
// is only declared here, so code that sees just this header passes null.
debug_type* debug_get_real_type(debug_model* m, debug_type* type, debug_type_real_list* list);
const char* debug_get_type_name(debug_model* m, debug_type* type);
debug_addr debug_get_type_size(debug_model* m, debug_type* type);
debug_type_kind debug_get_type_kind(debug_model* m, debug_type* type);
debug_type* debug_get_return_type(debug_model* m, debug_type* type);
debug_type** debug_get_parameter_types(debug_model* m, debug_type* type, bool* varargs);
debug_type* debug_get_target_type(debug_model* m, debug_type* type);
debug_field** debug_get_fields(debug_model* m, debug_type* type);
const char* debug_get_field_name(debug_model* m, debug_field* field);
debug_type* debug_get_field_type(debug_model* m, debug_field* field);
debug_saddr debug_get_field_bitpos(debug_model* m, debug_field* field);
debug_saddr debug_get_field_bitsize(debug_model* m, debug_field* field);
debug_visibility debug_get_field_visibility(debug_model* m, debug_field* field);
const char* debug_get_field_physname(debug_model* m, debug_field* field);
// Supplies a size after construction, for types whose constructor takes none, such as enumerations
// and pointers.
bool debug_record_type_size(debug_model* m, debug_type* type, unsigned size);

// The model's own diagnostics: the text and a newline on standard error, no program name.
void debug_complain(const char* message);

// Nesting limit of the walks over types (a corrupt input can nest without end).
constexpr int DEBUG_MAX_NESTING = 1000;
