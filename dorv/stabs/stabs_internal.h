// What the stabs reader's files share among themselves: the cursor rules for stab strings,
// the per-unit type tables, and the pieces of the type parser that the structure reader
// and the fix-ups call.
#pragma once

#include <cstring>

#include "dorv/stabs/stabsread.h"

struct objfile;
struct type;
struct field;
struct pending;

namespace ixo::stabs {

// Stab strings are NUL-terminated (the string table keeps a final NUL of its own), and a
// description may go on in the next entry's string where the text holds a backslash, or
// a '?' that ends the string. Every scan stops at the NUL; only `follow` leaves a string.
inline bool continues_here(const char* p) { return *p == '\\' || (*p == '?' && p[1] == '\0'); }
inline void follow(const char** pp, objfile* objfile) {
  if (continues_here(*pp)) *pp = next_symbol_text_func(objfile);
}
// Moves past one character unless the string has ended.
inline void skip1(const char** pp) {
  if (**pp != '\0') ++*pp;
}
// The first C at or after P, or null when the string ends first.
inline const char* find_in_string(const char* p, char c) { return strchr(p, c); }
inline bool starts_type_number(char c) { return (c >= '0' && c <= '9') || c == '(' || c == '-'; }

// Largest type index and header-file index taken from a file; a larger one is refused.
constexpr int MAX_TYPE_INDEX = 1 << 18;
// Largest `#N=` reference number kept.
constexpr int MAX_REFERENCE_NUMBER = 1 << 16;

// The unit's own type vector, this object's header files, and the object being read.
extern struct type** type_vector;
extern int type_vector_length;
extern int* this_object_header_files;
extern int n_this_object_header_files;
extern int n_allocated_this_object_header_files;
extern objfile* stabs_objfile;

// The type parser's pieces.
long read_huge_number(const char** pp, int end, int* bits, int twos_complement_bits);
int read_type_number(const char** pp, int typenums[2]);
struct type* dbx_alloc_type(const int typenums[2], objfile* objfile);
struct type* error_type(const char** pp, objfile* objfile);
struct type* rs6000_builtin_type(int typenum);
struct type* read_struct_type(const char** pp, struct type* type, int code, objfile* objfile);
// Whether T is a structure whose body is being read.
bool struct_in_progress(const struct type* t);
// The file symbols of the unit in progress, searched for a structure-domain typedef.
struct type* find_struct_typedef(const char* name, int code);
// NTYPE takes T's contents but stays its own owner's: a type of an object file never
// passes for a shared one (whose caches outlive the object file).
void replace_type_keeping_owner(struct type* ntype, struct type* t);
// Heap copy of LEN characters.
char* save_text(const char* text, size_t len);
int target_int_bytes();

// First pass and full pass: the objfile's section offset at a text, data, bss or rodata
// index. An unset index is a complaint naming the module; false then.
bool stabs_section_offset(const objfile* objfile, int index, const char* what, CORE_ADDR* out);
// The byte length of the current unit's entries consumed by continuations.
extern int symnum_limit;

}  // namespace ixo::stabs
