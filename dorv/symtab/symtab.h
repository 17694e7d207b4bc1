// Full debugging symbols: the symbol record with its domain and address class, the
// per-source-file symtab and its line table, source positions, and the name rules
// (linkage, demangled, natural and search names) shared by symbols, partial symbols and
// minimal symbols. Everything here lives on the owning objfile's obstack.
#pragma once

#include <type_traits>
#include <unordered_map>

#include "dorv/shell/defs.h"

struct zel_section;
struct objfile;
struct minimal_symbol;
struct obstack;
struct type;
struct block;
struct blockvector;
struct macro_table;
struct ui_file;

// The name spaces in which a name is looked up; 4 to 7 are search kinds, never stored.
enum domain_enum {
  UNDEF_DOMAIN = 0,
  VAR_DOMAIN = 1,
  STRUCT_DOMAIN = 2,
  LABEL_DOMAIN = 3,
  VARIABLES_DOMAIN = 4,
  FUNCTIONS_DOMAIN = 5,
  TYPES_DOMAIN = 6,
  METHODS_DOMAIN = 7,
  // The readers' names of the same values.
  DOMAIN_UNDEFINED = UNDEF_DOMAIN,
  DOMAIN_VARIABLE = VAR_DOMAIN,
  DOMAIN_STRUCT = STRUCT_DOMAIN,
  DOMAIN_LABEL = LABEL_DOMAIN,
  VARIABLE_DOMAIN = VAR_DOMAIN,
  STRUCTURE_DOMAIN = STRUCT_DOMAIN,
  CODE_LABEL_DOMAIN = LABEL_DOMAIN,
  SEARCH_VARIABLES = VARIABLES_DOMAIN,
  SEARCH_FUNCTIONS = FUNCTIONS_DOMAIN,
  SEARCH_TYPES = TYPES_DOMAIN,
  SEARCH_METHODS = METHODS_DOMAIN,
};

// How a symbol's value is used. 17 is never stored.
enum address_class {
  LOC_UNDEF = 0,
  LOC_CONST = 1,
  LOC_STATIC = 2,
  LOC_REGISTER = 3,
  LOC_ARG = 4,
  LOC_REF_ARG = 5,
  LOC_REGPARM = 6,
  LOC_REGPARM_ADDR = 7,
  LOC_LOCAL = 8,
  LOC_TYPEDEF = 9,
  LOC_LABEL = 10,
  LOC_BLOCK = 11,
  LOC_CONST_BYTES = 12,
  LOC_LOCAL_ARG = 13,
  LOC_BASEREG = 14,
  LOC_BASEREG_ARG = 15,
  LOC_UNRESOLVED = 16,
  LOC_HP_THREAD_LOCAL_STATIC = 17,
  LOC_OPTIMIZED_OUT = 18,
  LOC_INDIRECT = 19,
  LOC_COMPUTED = 20,
  LOC_COMPUTED_ARG = 21,
  // The same values under the readers' names.
  ADDR_UNDEFINED = LOC_UNDEF,
  ADDR_CONSTANT = LOC_CONST,
  ADDR_STATIC = LOC_STATIC,
  ADDR_REGISTER = LOC_REGISTER,
  ADDR_ARG = LOC_ARG,
  ADDR_REF_ARG = LOC_REF_ARG,
  ADDR_REGPARM = LOC_REGPARM,
  ADDR_REGPARM_ADDR = LOC_REGPARM_ADDR,
  ADDR_LOCAL = LOC_LOCAL,
  ADDR_TYPEDEF = LOC_TYPEDEF,
  ADDR_LABEL = LOC_LABEL,
  ADDR_BLOCK = LOC_BLOCK,
  ADDR_CONST_BYTES = LOC_CONST_BYTES,
  ADDR_LOCAL_ARG = LOC_LOCAL_ARG,
  ADDR_BASEREG = LOC_BASEREG,
  ADDR_BASEREG_ARG = LOC_BASEREG_ARG,
  ADDR_UNRESOLVED = LOC_UNRESOLVED,
  ADDR_OPTIMIZED_OUT = LOC_OPTIMIZED_OUT,
  ADDR_INDIRECT = LOC_INDIRECT,
  ADDR_COMPUTED = LOC_COMPUTED,
  ADDR_COMPUTED_ARG = LOC_COMPUTED_ARG,
  LOC_CONST_INT = LOC_CONST,
  LOC_REGISTER_VAR = LOC_REGISTER,
  LOC_ARG_BY_VALUE = LOC_ARG,
  LOC_REGISTER_PARAM = LOC_REGPARM,
  LOC_TYPE_NAME = LOC_TYPEDEF,
  LOC_CODE_LABEL = LOC_LABEL,
  LOC_FUNCTION_BLOCK = LOC_BLOCK,
  LOC_OPTIMIZED_AWAY = LOC_OPTIMIZED_OUT,
};

// The header that symbols, partial symbols and minimal symbols begin with, so that the
// name routines accept any of them.
struct general_symbol_info {
  char* name;  // linkage name
  union {
    LONGEST ivalue;
    struct block* block;
    unsigned char* bytes;
    CORE_ADDR address;
    void* chain;
  } value;
  union {
    struct {
      char* demangled_name;
    } cplus_specific;
  } language_specific;
  unsigned char language;  // enum language
  short section;           // index into the objfile's section offsets
  zel_section* zsection;
};
static_assert(std::is_trivially_destructible_v<general_symbol_info>);

// The operations of a symbol whose location is computed (the DWARF reader's records):
// its value in a frame (or with none), whether that needs a frame, a phrase describing
// the location, and the agent-expression code that finds it at trace time.
struct symbol;
struct frame_info;
struct ui_file;
struct agent_expr;
struct agent_value;
struct symbol_location_ops {
  struct value* (*read_variable)(symbol* symbol, frame_info* frame);
  int (*read_needs_frame)(symbol* symbol);
  int (*describe_location)(symbol* symbol, ui_file* stream);
  void (*tracepoint_var_ref)(symbol* symbol, agent_expr* ax, agent_value* value);
};

struct symtab;

struct symbol {
  general_symbol_info ginfo;
  struct type* type;
  struct symtab* symtab;
  unsigned short domain_class;  // domain in bits 0-5, address class in bits 6-11
  short line;
  // The register the register-relative classes count from.
  short basereg;
  const symbol_location_ops* ops;
  void* aux_value;
  symbol* hash_next;
};
static_assert(std::is_trivially_destructible_v<symbol>);

inline domain_enum SYMBOL_DOMAIN(const symbol* s) { return static_cast<domain_enum>(s->domain_class & 0x3f); }
inline address_class SYMBOL_CLASS(const symbol* s) {
  return static_cast<address_class>((s->domain_class >> 6) & 0x3f);
}
inline void SYMBOL_SET_DOMAIN(symbol* s, int d) { s->domain_class = static_cast<unsigned short>((s->domain_class & ~0x3f) | (d & 0x3f)); }
inline void SYMBOL_SET_CLASS(symbol* s, int c) {
  s->domain_class = static_cast<unsigned short>((s->domain_class & ~(0x3f << 6)) | ((c & 0x3f) << 6));
}
// The argument classes, which a function block's lookup ranks below the others.
inline bool symbol_class_is_argument(int c) {
  return c == LOC_ARG || c == LOC_REF_ARG || c == LOC_REGPARM || c == LOC_REGPARM_ADDR ||
         c == LOC_LOCAL_ARG || c == LOC_BASEREG_ARG || c == LOC_COMPUTED_ARG;
}

struct linetable_entry {
  int line;
  CORE_ADDR pc;
};
struct linetable {
  int nitems;
  linetable_entry item[1];
};

struct symtab {
  symtab* next;
  struct blockvector* blockvector;
  struct linetable* linetable;
  int block_line_section;
  int primary;
  struct macro_table* macro_table;
  char* filename;
  char* dirname;
  int free_code;
  char* free_func;
  int nlines;
  int* line_charpos;
  unsigned char language;  // enum language
  char* debugformat;
  char* producer;
  char* fullname;
  struct objfile* objfile;
};
static_assert(std::is_trivially_destructible_v<symtab>);

struct symtab_and_line {
  struct symtab* symtab;
  zel_section* section;
  int line;
  CORE_ADDR pc;
  CORE_ADDR end;
  int explicit_pc;
  int explicit_line;
};

struct symtabs_and_lines {
  symtab_and_line* sals;
  int nelts;
};

void init_sal(symtab_and_line* sal);

void symbol_init_language_specific(general_symbol_info* gsymbol, enum language language);
void symbol_set_names(general_symbol_info* gsymbol, const char* linkage_name, int len,
                      objfile* objfile);
void symbol_init_demangled_name(general_symbol_info* gsymbol, obstack* obstack);
// A heap string the caller frees, or null; may set the symbol's language.
char* symbol_find_demangled_name(general_symbol_info* gsymbol, const char* mangled);
const char* symbol_natural_name(const general_symbol_info* gsymbol);
const char* symbol_demangled_name(const general_symbol_info* gsymbol);
const char* symbol_search_name(const general_symbol_info* gsymbol);
// What printing shows: the natural name while demangling is on, else the linkage name.
const char* symbol_print_name(const general_symbol_info* gsymbol);

template <typename T>
inline const char* SYMBOL_LINKAGE_NAME(const T* s) { return s->ginfo.name; }
template <typename T>
inline const char* SYMBOL_NATURAL_NAME(const T* s) { return symbol_natural_name(&s->ginfo); }
template <typename T>
inline const char* SYMBOL_DEMANGLED_NAME(const T* s) { return symbol_demangled_name(&s->ginfo); }
template <typename T>
inline const char* SYMBOL_SEARCH_NAME(const T* s) { return symbol_search_name(&s->ginfo); }
template <typename T>
inline const char* SYMBOL_PRINT_NAME(const T* s) { return symbol_print_name(&s->ginfo); }

symbol* fixup_symbol_section(symbol* sym, objfile* objfile);
// The minimal symbols that lookups by name found for the symbols of one objfile, by the
// address of the name looked up (names in the partial symbol lists are shared), for a walk
// over many symbols while the minimal symbols stay as they are.
using minimal_symbol_memo = std::unordered_map<const char*, minimal_symbol*>;
// The section of a partial symbol that has none yet, with the lookups kept in memo.
void fixup_psymbol_section_info(general_symbol_info* ginfo, objfile* objfile, minimal_symbol_memo& memo);
int matching_zel_sections(zel_section* first, zel_section* second);

// The name of the program's main function.
void set_main_name(const char* name);
const char* main_name();

// The block in which the last successful lookup found its symbol.
extern const block* block_found;
