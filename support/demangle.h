// Symbol-name demanglers: the current C++ ABI ("_Z" names), its Java form, Ada names and
// the older C++ mangling schemes, behind one dispatching entry point `cplus_demangle`.
//
// Strings returned by the demanglers come from malloc and are freed with free.
#pragma once

#include <cstddef>
#include <string>

// Option bits, shared by every demangler entry point.
constexpr int DEMANGLE_NO_OPTS = 0;
constexpr int DEMANGLE_PARAMS = 0x1;       // function parameters (without it, the name)
constexpr int DEMANGLE_ANSI = 0x2;         // const/volatile/restrict (older schemes)
constexpr int DEMANGLE_JAVA = 0x4;         // Java names and printing
constexpr int DEMANGLE_VERBOSE = 0x8;      // standard substitutions in full
constexpr int DEMANGLE_TYPES = 0x10;       // also accept a bare mangled type
constexpr int DEMANGLE_RET_POSTFIX = 0x20; // return type after the parameters

// Style bits.
constexpr int DEMANGLE_AUTO = 0x100;
constexpr int DEMANGLE_IXO = 0x200;
constexpr int DEMANGLE_LUCID = 0x400;
constexpr int DEMANGLE_ARM = 0x800;
constexpr int DEMANGLE_HP = 0x1000;
constexpr int DEMANGLE_EDG = 0x2000;
constexpr int DEMANGLE_IXO_V3 = 0x4000;
constexpr int DEMANGLE_KEMB = 0x8000;
constexpr int DEMANGLE_STYLE_MASK = 0xff04;

enum demangling_style {
  no_demangling = -1,
  unknown_demangling = 0,
  auto_demangling = DEMANGLE_AUTO,
  ixo_demangling = DEMANGLE_IXO,
  lucid_demangling = DEMANGLE_LUCID,
  arm_demangling = DEMANGLE_ARM,
  hp_demangling = DEMANGLE_HP,
  edg_demangling = DEMANGLE_EDG,
  ixo_v3_demangling = DEMANGLE_IXO_V3,
  java_demangling = DEMANGLE_JAVA,
  kemb_demangling = DEMANGLE_KEMB,
};

// One row of the style table; the table ends with a row whose name is null.
struct demangle_style_info {
  const char* name;
  enum demangling_style style;
  const char* doc;
};

extern const struct demangle_style_info cplus_demangle_styles[];
extern enum demangling_style current_demangling_style;

// Dispatching entry point: the current style decides which schemes are tried.
char* cplus_demangle(const char* mangled, int options);
enum demangling_style cplus_demangle_set_style(enum demangling_style style);
enum demangling_style cplus_demangle_name_to_style(const char* name);
void set_cplus_marker_for_demangling(int ch);

// Old-scheme operator function names ("__pl" -> "operator+") and the reverse lookup.
int cplus_demangle_opname(const char* opname, char* result, int options);
// The operator text of an old-scheme operator or conversion function name, read first with
// ANSI options and then without; null when it is none. A conversion's text has no bound, so
// callers without a buffer to match use this.
bool cplus_operator_text(const char* opname, std::string* text);
const char* cplus_mangle_opname(const char* opname, int options);

char* ada_demangle(const char* mangled);

// ---------------------------------------------------------------------------------------
// The current C++ ABI: trees of components.

enum demangle_component_type {
  DCOMP_NAME,
  DCOMP_QUAL_NAME,
  DCOMP_LOCAL_NAME,
  DCOMP_TYPED_NAME,
  DCOMP_TEMPLATE,
  DCOMP_TEMPLATE_PARAM,
  DCOMP_CTOR,
  DCOMP_DTOR,
  DCOMP_VTABLE,
  DCOMP_VTT,
  DCOMP_CONSTRUCTION_VTABLE,
  DCOMP_TYPEINFO,
  DCOMP_TYPEINFO_NAME,
  DCOMP_TYPEINFO_FN,
  DCOMP_THUNK,
  DCOMP_VIRTUAL_THUNK,
  DCOMP_COVARIANT_THUNK,
  DCOMP_JAVA_CLASS,
  DCOMP_GUARD,
  DCOMP_REFTEMP,
  DCOMP_HIDDEN_ALIAS,
  DCOMP_SUB_STD,
  DCOMP_RESTRICT,
  DCOMP_VOLATILE,
  DCOMP_CONST,
  DCOMP_RESTRICT_THIS,
  DCOMP_VOLATILE_THIS,
  DCOMP_CONST_THIS,
  DCOMP_VENDOR_QUAL,
  DCOMP_POINTER,
  DCOMP_REFERENCE,
  DCOMP_RVALUE_REFERENCE,
  DCOMP_COMPLEX,
  DCOMP_IMAGINARY,
  DCOMP_BUILTIN_TYPE,
  DCOMP_VENDOR_TYPE,
  DCOMP_FUNCTION_TYPE,
  DCOMP_ARRAY_TYPE,
  DCOMP_PTRMEM_TYPE,
  DCOMP_ARGLIST,
  DCOMP_TEMPLATE_ARGLIST,
  DCOMP_OPERATOR,
  DCOMP_EXTENDED_OPERATOR,
  DCOMP_CAST,
  DCOMP_UNARY,
  DCOMP_BINARY,
  DCOMP_BINARY_ARGS,
  DCOMP_TRINARY,
  DCOMP_TRINARY_ARG1,
  DCOMP_TRINARY_ARG2,
  DCOMP_LITERAL,
  DCOMP_LITERAL_NEG,
  DCOMP_JAVA_RESOURCE,
  DCOMP_COMPOUND_NAME,
  DCOMP_CHARACTER,
  DCOMP_TAGGED_NAME,  // a name and one ABI tag: "f[abi:cxx11]"
  // Kinds of the debugger's C++ name parser alone, never built or printed here:
  // "global constructors keyed to" and "global destructors keyed to" a name.
  DCOMP_GLOBAL_CONSTRUCTORS = 70,
  DCOMP_GLOBAL_DESTRUCTORS = 71,
};

enum demangle_ctor_kind {
  DEMANGLE_CTOR_COMPLETE = 1,
  DEMANGLE_CTOR_BASE = 2,
  DEMANGLE_CTOR_COMPLETE_ALLOCATING = 3,
};

enum demangle_dtor_kind {
  DEMANGLE_DTOR_DELETING = 1,
  DEMANGLE_DTOR_COMPLETE = 2,
  DEMANGLE_DTOR_BASE = 3,
};

// How literals of a builtin type are printed.
enum demangle_print_kind {
  DEMANGLE_PRINT_DEFAULT,
  DEMANGLE_PRINT_INT,
  DEMANGLE_PRINT_UNSIGNED,
  DEMANGLE_PRINT_LONG,
  DEMANGLE_PRINT_UNSIGNED_LONG,
  DEMANGLE_PRINT_LONG_LONG,
  DEMANGLE_PRINT_UNSIGNED_LONG_LONG,
  DEMANGLE_PRINT_BOOL,
  DEMANGLE_PRINT_FLOAT,
  DEMANGLE_PRINT_VOID,
};

struct demangle_operator_info {
  const char* code;  // two-letter mangled code
  const char* name;  // printed name
  int len;           // length of name
  int args;          // number of operands
};

struct demangle_builtin_type_info {
  const char* name;
  int len;
  const char* java_name;
  int java_len;
  enum demangle_print_kind print;
};

// 49 rows sorted by code, then an all-zero row.
extern const struct demangle_operator_info cplus_demangle_operators[];
// 26 rows, indexed by the mangling letter minus 'a'.
extern const struct demangle_builtin_type_info cplus_demangle_builtin_types[26];

struct demangle_component {
  enum demangle_component_type type;
  union {
    struct { const char* s; int len; } name;             // DCOMP_NAME, DCOMP_SUB_STD
    const struct demangle_operator_info* op;             // DCOMP_OPERATOR
    struct { int args; struct demangle_component* name; } ext_op;  // DCOMP_EXTENDED_OPERATOR
    struct { int kind; struct demangle_component* name; } xtor;    // DCOMP_CTOR, DCOMP_DTOR
    const struct demangle_builtin_type_info* builtin;    // DCOMP_BUILTIN_TYPE
    long number;                                         // DCOMP_TEMPLATE_PARAM
    int character;                                       // DCOMP_CHARACTER
    struct { struct demangle_component* left; struct demangle_component* right; } sub;
  } u;
};

// Parse state of one parse; the caller provides both arrays.
struct demangle_parse_state {
  const char* start;
  const char* end;
  int options;
  const char* cursor;
  struct demangle_component* components;
  int next_component;
  int component_count;
  struct demangle_component** substitutions;
  int next_substitution;
  int substitution_count;
  struct demangle_component* last_source_name;
  int depth;  // current recursion depth, bounded so that hostile names fail cleanly
};

typedef void (*demangle_callback)(const char* text, size_t length, void* opaque);

void cplus_demangle_init_info(const char* mangled, int options, size_t length, struct demangle_parse_state* di);
struct demangle_component* cplus_demangle_mangled_name(struct demangle_parse_state* di, int top_level);
struct demangle_component* cplus_demangle_type(struct demangle_parse_state* di);

int cplus_demangle_print_callback(int options, const struct demangle_component* tree,
                                  demangle_callback callback, void* opaque);
char* cplus_demangle_print(int options, const struct demangle_component* tree,
                           int estimated_length, size_t* allocated_size);

char* cplus_demangle_v3(const char* mangled, int options);
int cplus_demangle_v3_callback(const char* mangled, int options, demangle_callback callback,
                               void* opaque);
char* java_demangle_v3(const char* mangled);
int java_demangle_v3_callback(const char* mangled, demangle_callback callback, void* opaque);

// Parses into a tree whose node array is handed out through *memory (free it when done).
struct demangle_component* cplus_demangle_v3_components(const char* mangled, int options,
                                                        void** memory);

enum demangle_ctor_kind is_ixo_v3_mangled_ctor(const char* name);
enum demangle_dtor_kind is_ixo_v3_mangled_dtor(const char* name);

// Building trees node by node; each answers 1, or 0 when refused.
int cplus_demangle_fill_name(struct demangle_component* p, const char* s, int len);
int cplus_demangle_fill_extended_operator(struct demangle_component* p, int args,
                                          struct demangle_component* name);
int cplus_demangle_fill_ctor(struct demangle_component* p, enum demangle_ctor_kind kind,
                             struct demangle_component* name);
int cplus_demangle_fill_dtor(struct demangle_component* p, enum demangle_dtor_kind kind,
                             struct demangle_component* name);
int cplus_demangle_fill_component(struct demangle_component* p, enum demangle_component_type type,
                                  struct demangle_component* left,
                                  struct demangle_component* right);
int cplus_demangle_fill_builtin_type(struct demangle_component* p, const char* type_name);
int cplus_demangle_fill_operator(struct demangle_component* p, const char* opname, int args);
