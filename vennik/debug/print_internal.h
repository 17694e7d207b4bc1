// The state and type stack shared by the two model printers: the C-like text printer and
// the tags printer compose every type as the text of a declaration, with a '|' where the
// declared name goes ("int32 (*|) (int32)"), and the tags printer reuses the text
// printer's type-building callbacks.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "vennik/debug/debug_write.h"
#include "vennik/debug/print.h"

namespace debug_print {

struct pr_type {
  std::string text;
  debug_visibility visibility = DEBUG_VISIBILITY_IGNORE;
  const char* method = nullptr;  // the method being written, on a class's element
  // The tags printer's fields. An open struct or class: "struct", "union", "class" or
  // "union class"; a function being written: "static" or null.
  const char* flavor = nullptr;
  std::string parents;  // a class's bases joined by ", "; a function's tag name
  int parent_count = 0;
  // A function's class: none when its name did not demangle, empty for a plain function.
  std::optional<std::string> function_class;
};

struct pr_handle {
  FILE* f = nullptr;
  unsigned indent = 0;
  std::vector<pr_type> stack;
  int parameter = 0;
  zel* file = nullptr;
  zel_symbol** symbols = nullptr;
  debug_demangler demangler = nullptr;
  std::string filename;  // the tags printer's current file
};

inline pr_handle& H(void* p) { return *static_cast<pr_handle*>(p); }

[[noreturn]] void consistency(const char* what);
std::string dec(long long v);
std::string udec(unsigned long v);

pr_type& top(pr_handle& h);
bool push_type(pr_handle& h, const std::string& text);
std::string pop_type(pr_handle& h);
void prepend_type(pr_handle& h, const std::string& text);
void append_type(pr_handle& h, const std::string& text);
void substitute_type(pr_handle& h, const std::string& text);
const char* visibility_word(debug_visibility v);

// The text printer's callbacks that the tags printer shares.
bool pr_empty_type(void* p);
bool pr_void_type(void* p);
bool pr_int_type(void* p, unsigned size, bool unsignedp);
bool pr_float_type(void* p, unsigned size);
bool pr_complex_type(void* p, unsigned size);
bool pr_bool_type(void* p, unsigned size);
bool pr_enum_type(void* p, const char* tag, const char** names, debug_saddr* values);
bool pr_pointer_type(void* p);
bool pr_function_type(void* p, int count, bool varargs);
bool pr_reference_type(void* p);
bool pr_range_type(void* p, debug_saddr lower, debug_saddr upper);
bool pr_array_type(void* p, debug_saddr lower, debug_saddr upper, bool stringp);
bool pr_set_type(void* p, bool bitstringp);
bool pr_offset_type(void* p);
bool pr_method_type(void* p, bool domainp, int count, bool varargs);
bool pr_const_type(void* p);
bool pr_volatile_type(void* p);
bool pr_class_start_method(void* p, const char* name);
bool pr_class_end_method(void* p);
bool pr_typedef_type(void* p, const char* name);
bool pr_end_function(void* p);

extern const debug_write_ops pr_fns;
extern const debug_write_ops tg_fns;

// The tags file's header lines.
void tg_write_header(FILE* f);

}  // namespace debug_print
