// The IEEE-695 reader's state and the helpers its three files share: the record stream
// (ieee_read.cc), the TY type codes with the builtin types (ieee_types.cc) and the C++
// miscellaneous records (ieee_cxx.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vennik/debug/debug.h"

struct zel;

namespace ieee {

using cursor = const uint8_t*;

// Variable kinds, as NN/ATN records establish them.
enum var_kind { VAR_UNKNOWN, VAR_EXTERNAL, VAR_GLOBAL, VAR_STATIC, VAR_LOCAL, VAR_FUNCTION };

// Block kinds are the BB types; a type-6 block without a name is a nested block.
constexpr int BLOCK_NESTED = 0x86;
constexpr int MAX_BLOCKS = 16;
constexpr int BUILTIN_CACHE = 60;

struct reader_var {
  const char* name = nullptr;  // into the data, not terminated; null until named
  size_t namlen = 0;
  debug_type* type = nullptr;
  debug_type** slot = nullptr;  // a slot an indirect type points at
  var_kind kind = VAR_UNKNOWN;
};

struct reader_type {
  debug_type* type = nullptr;
  debug_type** slot = nullptr;  // where forward references point
  debug_type** arg_slots = nullptr;  // function types: one per argument
  size_t arg_count = 0;
  unsigned bitsize = 0;  // a bit-field type ('g')
};

struct reader_tag {
  reader_tag* next;
  const char* name;
  debug_type* type;   // the tagged type in the model
  debug_type** slot;  // the real struct, union or class
  debug_field** fields;  // the struct's own fields, which the class record names
  debug_type** field_slots;  // one per struct field, for reference members
};

struct block_entry {
  int kind;
  const char* filename;  // kind 5 only
  long fnindex;          // the function type's slot, or -1
  bool skip;             // the C++ information holder
};

struct reader {
  debug_model* m;
  zel* file;
  cursor bytes, end;
  block_entry blocks[MAX_BLOCKS];
  int nblocks = 0;
  bool unit_named = false;
  std::vector<reader_var> vars;
  std::vector<reader_var> saved_vars;
  bool have_saved = false;
  std::vector<reader_type> types;
  std::vector<reader_type> saved_types;
  debug_type* builtins[BUILTIN_CACHE] = {};
  reader_tag* tags = nullptr;
};

// Messages: at a position "FILE: 0xOFFSET: MESSAGE (0xBYTE)", else "FILE: MESSAGE".
void error(reader& r, cursor at, const char* message);
void eof(reader& r);

char* copy_name(reader& r, const char* name, size_t len);

bool get_number(reader& r, cursor* pp, uint32_t* v);
bool get_optional_number(reader& r, cursor* pp, uint32_t* v, bool* present);
bool get_id(reader& r, cursor* pp, const char** name, size_t* len);
bool get_optional_id(reader& r, cursor* pp, const char** name, size_t* len, bool* present);
bool get_expression(reader& r, cursor* pp, uint32_t* v);
bool expect_asn(reader& r, cursor* pp, uint32_t* v);
bool expect_atn65(reader& r, cursor* pp, const char** name, size_t* len);

// Table growth; false after "illegal ..." when the index could not name a record of the
// stream.
bool reserve_var(reader& r, cursor at, size_t slot);
bool reserve_type_slot(reader& r, cursor at, size_t slot, bool make);
bool get_type_index(reader& r, cursor* pp, debug_type** type);

debug_type* builtin_type(reader& r, cursor at, unsigned index);
bool parse_ty_code(reader& r, cursor* pp, size_t typeslot, size_t varslot);
bool parse_cxx_record(reader& r, cursor* pp, long count);

bool same_name(const char* a, size_t alen, const char* b, size_t blen);

}  // namespace ieee
