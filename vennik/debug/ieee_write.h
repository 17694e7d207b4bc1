// The IEEE-695 writer's state, shared by its two files: the type callbacks
// (ieee_write_types.cc) and the names, functions, lines and the section itself
// (ieee_write.cc). Bytes go into lists of fixed nodes that are spliced together, never
// copied, when a unit or the output is finished.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "vennik/debug/debug_write.h"

struct zel;

namespace ieee_write {

constexpr size_t NODE_BYTES = 490;

struct node {
  node* next = nullptr;
  unsigned count = 0;
  uint8_t data[NODE_BYTES];
};

struct buflist {
  node* head = nullptr;
  node* tail = nullptr;
  bool empty() const { return head == nullptr; }
};

struct classdef {
  unsigned name_index = 0;  // the variable index of the class's C++ records
  buflist misc;             // the class record being built
  unsigned misc_count = 3;
  std::string vptr_holder;  // the class holding the table pointer, when not this one
  bool has_holder = false;
  bool own_vptr = false;
  uint32_t max_vtable_offset = 0;
  const char* method = nullptr;  // the open method
  buflist references;            // reference records of the members
};

struct wtype {
  unsigned index = 0;
  unsigned size = 0;
  const char* name = nullptr;
  buflist fndef;   // a function type's TY record, output when the type is used
  buflist strdef;  // an open struct's TY record
  classdef* cls = nullptr;
  bool is_unsigned = false;
  bool is_reference = false;
  bool localp = false;
  bool ignored = false;
};

struct named_type {
  unsigned id;  // tags: the class id; typedefs: the index named
  wtype type;
  debug_type_kind kind;  // DEBUG_KIND_ILLEGAL once defined
};

struct enum_entry {
  unsigned index;
  bool defined;
  bool tagged;
  std::string tag;
  bool has_names;
  std::vector<std::string> names;
  std::vector<debug_saddr> values;
};

struct array_entry {
  unsigned index;
  debug_saddr lower, upper;
};

struct modified_entry {
  unsigned pointer_index = 0, function_index = 0, const_index = 0, volatile_index = 0;
  std::vector<array_entry> arrays;
};

struct range {
  debug_addr low, high;
};

struct pending_param {
  const char* name;
  unsigned index;
  bool is_reference;
  debug_parm_kind kind;
  debug_addr value;
};

// A string table of named types, each name with its entries newest last, in the order
// the names were made.
struct name_table {
  std::unordered_map<std::string, std::vector<named_type>> map;
  std::vector<const std::string*> order;
  std::vector<named_type>& get(const char* name, const std::string** key);
};

struct writer {
  zel* file;
  std::vector<std::unique_ptr<node>> pool;
  buflist* current = nullptr;
  bool have_unit = false;
  std::string filename;
  std::string unit_name;
  buflist global_types, output, unit_types, vars, cxx, lines;
  std::vector<range> unit_ranges, all_ranges;
  std::vector<debug_addr> pending_ranges;
  std::deque<wtype> stack;  // entries keep their address while others come and go
  std::deque<classdef> classdefs;
  unsigned next_type_index = 256;
  unsigned next_name_index = 32;
  name_table typedefs, tags;
  std::deque<std::string> names;  // copies the tables' entries point at
  std::vector<enum_entry> enums;
  std::vector<modified_entry> modified;
  unsigned complex4_index = 0, complex8_index = 0;
  int block_depth = 0;
  const char* function_name = nullptr;
  buflist function_type, function_args;
  unsigned function_arg_count = 0;
  bool in_function_type = false;
  std::vector<pending_param> pending_params;
  std::string line_file;
  unsigned line_file_index = 0;
  bool have_pending_line = false;
  std::string pending_line_file;
  unsigned long pending_line = 0;
  debug_addr pending_line_address = 0;
  debug_addr highest_address = 0;
};

writer& W(void* p);
[[noreturn]] void consistency(const char* what);

void use(writer& w, buflist* list);
void append(buflist* to, buflist* from);
bool emit_byte(writer& w, unsigned byte);
bool emit_number(writer& w, uint32_t value);
bool emit_id(writer& w, const char* text);
bool emit_two(writer& w, unsigned code);
bool emit_asn(writer& w, unsigned index, uint32_t value);
bool emit_atn65(writer& w, unsigned index, const char* text);
bool emit_bb(writer& w, unsigned type, const char* name);
bool emit_global_header(writer& w);
bool emit_unit_header(writer& w);

enum class target_list { automatic, fndef, strdef };
bool begin_type(writer& w, const char* name, long index, unsigned size, bool unsignedp,
                bool localp, target_list target = target_list::automatic,
                buflist* explicit_list = nullptr);
bool begin_unnamed_type(writer& w, unsigned size, bool unsignedp, bool localp);
void stack_type(writer& w, unsigned index, unsigned size, bool unsignedp, bool localp);
wtype& top(writer& w);
unsigned take_type(writer& w);
unsigned drop_type(writer& w);
void note_range(writer& w, bool global, debug_addr low, debug_addr high);
modified_entry& modified_of(writer& w, unsigned index);
unsigned visibility_flags(debug_visibility v);
// A table entry's copy of a type: the byte lists stay with the original.
wtype table_copy(const wtype& t);

// The type slots of the callback table (ieee_write_types.cc).
bool empty_type(void* p);
bool void_type(void* p);
bool int_type(void* p, unsigned size, bool unsignedp);
bool float_type(void* p, unsigned size);
bool complex_type(void* p, unsigned size);
bool bool_type(void* p, unsigned size);
bool enum_type(void* p, const char* tag, const char** names, debug_saddr* values);
bool pointer_type(void* p);
bool function_type(void* p, int argcount, bool varargs);
bool reference_type(void* p);
bool range_type(void* p, debug_saddr lower, debug_saddr upper);
bool array_type(void* p, debug_saddr lower, debug_saddr upper, bool stringp);
bool set_type(void* p, bool bitstringp);
bool offset_type(void* p);
bool method_type(void* p, bool domainp, int argcount, bool varargs);
bool const_type(void* p);
bool volatile_type(void* p);
bool start_struct_type(void* p, const char* tag, unsigned id, bool structp, unsigned size);
bool struct_field(void* p, const char* name, debug_saddr bitpos, debug_saddr bitsize,
                  debug_visibility visibility);
bool end_struct_type(void* p);
bool start_class_type(void* p, const char* tag, unsigned id, bool structp, unsigned size,
                      bool vptr, bool ownvptr);
bool class_static_member(void* p, const char* name, const char* physname,
                         debug_visibility visibility);
bool class_baseclass(void* p, debug_saddr bitpos, bool is_virtual, debug_visibility visibility);
bool class_start_method(void* p, const char* name);
bool class_method_variant(void* p, const char* physname, debug_visibility visibility, bool constp,
                          bool volatilep, debug_addr voffset, bool context);
bool class_static_method_variant(void* p, const char* physname, debug_visibility visibility,
                                 bool constp, bool volatilep);
bool class_end_method(void* p);
bool end_class_type(void* p);
bool typedef_type(void* p, const char* name);
bool tag_type(void* p, const char* tag, unsigned id, debug_type_kind kind);
bool typedef_definition(void* p, const char* name);
bool tag_definition(void* p, const char* name);

}  // namespace ieee_write
