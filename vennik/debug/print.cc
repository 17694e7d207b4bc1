// The C-like text printer: the traversal's callbacks compose each type as the text of a
// declaration on a stack, with a '|' where the declared name goes ("int32 (*|) (int32)"),
// and print definitions, variables, functions, blocks and line comments as they come.
#include <cstdlib>
#include <string>
#include <vector>

#include "vennik/debug/print_internal.h"

namespace debug_print {

// Does not return: a broken stack or indentation ends the process rather than producing misleading
// output.
void consistency(const char* what) {
  fprintf(stderr, "debugging printer: assertion failed: %s\n", what);
  abort();
}

namespace {

// `format` must hold exactly one conversion for a long long sized argument; 64 bytes is ample for
// the formats used here.
static std::string number(const char* format, long long v) {
  char buf[64];
  snprintf(buf, sizeof buf, format, v);
  return buf;
}

static std::string hex(unsigned long v) { return number("0x%llx", static_cast<long long>(v)); }

}  // namespace

std::string dec(long long v) { return number("%lld", v); }
// The cast only carries the bits through number(); %llu reads them back as unsigned, so large
// values do not print as negative.
std::string udec(unsigned long v) { return number("%llu", static_cast<long long>(v)); }
// Every access to the stack's top goes through this check, which is also what lets pop_type call
// pop_back without testing for emptiness. The reference is invalidated by the next push or pop.
pr_type& top(pr_handle& h) {
  if (h.stack.empty()) consistency("info->stack != ((void *)0)");
  return h.stack.back();
}

bool push_type(pr_handle& h, const std::string& text) {
  h.stack.push_back({text});
  return true;
}

std::string pop_type(pr_handle& h) {
  std::string s = std::move(top(h).text);
  h.stack.pop_back();
  return s;
}

void prepend_type(pr_handle& h, const std::string& text) { top(h).text.insert(0, text); }

void append_type(pr_handle& h, const std::string& text) { top(h).text += text; }

// Puts `text` where the top type's name goes.
void substitute_type(pr_handle& h, const std::string& text) {
  std::string& t = top(h).text;
  size_t bar = t.find('|');
  if (bar != std::string::npos) {
    t.replace(bar, 1, text);
    return;
  }
  // A new declarator on a text with braces or parentheses but no name position needs the whole
  // text grouped: "enum { a }" with "*|" becomes "(enum { a }) *|".
  if (text.find('|') != std::string::npos &&
      (t.find('{') != std::string::npos || t.find('(') != std::string::npos))
    t = "(" + t + ")";
  if (!text.empty()) t += " " + text;
}

static void indent_type(pr_handle& h) { append_type(h, std::string(h.indent, ' ')); }

const char* visibility_word(debug_visibility v) {
  switch (v) {
    case DEBUG_VISIBILITY_PUBLIC: return "public";
    case DEBUG_VISIBILITY_PROTECTED: return "protected";
    case DEBUG_VISIBILITY_PRIVATE: return "private";
    default: return "/* ignore */";
  }
}

// Writes a visibility label when a member's visibility differs from the last one. It relies on the
// text ending in the indentation for the next member: one blank is dropped so that the label sits
// one column to the left, then a full indentation follows. Call it with the member already popped,
// so the class is on top.
static void fix_visibility(pr_handle& h, debug_visibility v) {
  pr_type& t = top(h);
  if (t.visibility == v) return;
  if (t.text.empty() || t.text.back() != ' ') consistency("t[len - 1] == ' '");
  t.text.pop_back();
  t.text += visibility_word(v);
  t.text += ":\n";
  t.text += std::string(h.indent, ' ');
  t.visibility = v;
}

static void print_indent(pr_handle& h) { fprintf(h.f, "%*s", static_cast<int>(h.indent), ""); }

// The argument list of a function or method type: N texts popped, the last on top.
static std::string argument_list(pr_handle& h, int count, bool varargs) {
  // Arguments were pushed left to right, so popping fills the vector from its end. A negative
  // count means the arguments are unknown and pops nothing; a count of 0 without varargs gives an
  // empty list.
  std::vector<std::string> args(count > 0 ? count : 0);
  for (int i = count - 1; i >= 0; --i) {
    substitute_type(h, "");
    args[i] = pop_type(h);
  }
  std::string s;
  if (count < 0) {
    s = "/* unknown */";
  } else {
    for (int i = 0; i < count; ++i) s += (i ? ", " : "") + args[i];
    if (varargs) s += count > 0 ? ", ..." : "...";
  }
  return s;
}

static bool pr_start_compilation_unit(void* p, const char* filename) {
  pr_handle& h = H(p);
  // Units start at the outer level, so a leftover indentation means some block or struct was never
  // ended.
  if (h.indent != 0) consistency("info->indent == 0");
  fprintf(h.f, "%s:\n", filename);
  return true;
}

static bool pr_start_source(void* p, const char* filename) {
  pr_handle& h = H(p);
  if (h.indent != 0) consistency("info->indent == 0");
  fprintf(h.f, " %s:\n", filename);
  return true;
}

bool pr_empty_type(void* p) { return push_type(H(p), "<undefined>"); }
bool pr_void_type(void* p) { return push_type(H(p), "void"); }

// `size` is in bytes and the name shows bits: size 4 and unsigned gives "uint32".
bool pr_int_type(void* p, unsigned size, bool unsignedp) {
  return push_type(H(p), std::string(unsignedp ? "u" : "") + "int" + udec(size * 8));
}

static std::string float_name(unsigned size) {
  if (size == 4) return "float";
  if (size == 8) return "double";
  // Sizes without a C name show their bits, so 16 bytes becomes "float128".
  return "float" + udec(size * 8);
}

bool pr_float_type(void* p, unsigned size) { return push_type(H(p), float_name(size)); }

bool pr_complex_type(void* p, unsigned size) {
  push_type(H(p), float_name(size));
  prepend_type(H(p), "complex ");
  return true;
}

bool pr_bool_type(void* p, unsigned size) { return push_type(H(p), "bool" + udec(size * 8)); }

bool pr_enum_type(void* p, const char* tag, const char** names, debug_saddr* values) {
  pr_handle& h = H(p);
  push_type(h, "enum ");
  if (tag != nullptr) append_type(h, std::string(tag) + " ");
  append_type(h, "{ ");
  if (names == nullptr) {
    append_type(h, "/* undefined */");
  } else {
    // A value is written only where it breaks the C rule of previous plus one. Values 0, 1, 5, 6
    // for a, b, c, d give "a, b, c = 5, d". The names array ends with a null pointer.
    debug_saddr expected = 0;
    for (int i = 0; names[i]; ++i) {
      if (i) append_type(h, ", ");
      append_type(h, names[i]);
      if (values[i] != expected) append_type(h, " = " + dec(values[i]));
      expected = values[i] + 1;
    }
  }
  append_type(h, " }");
  return true;
}

bool pr_pointer_type(void* p) {
  pr_handle& h = H(p);
  const std::string& t = top(h).text;
  size_t bar = t.find('|');
  // A '[' right after the mark would bind tighter than the star, so "int32 |[10]" must become
  // "int32 (*|)[10]", a pointer to an array. Otherwise "*|" is enough.
  substitute_type(h, bar != std::string::npos && bar + 1 < t.size() && t[bar + 1] == '[' ? "(*|)" : "*|");
  return true;
}

// The arguments lie above the return type, so they are popped first and the return type is then
// extended in place. "int32" with one int32 argument becomes "int32 (|) (int32)"; the parentheses
// around the mark let a later pointer turn it into "int32 (*|) (int32)".
bool pr_function_type(void* p, int count, bool varargs) {
  pr_handle& h = H(p);
  std::string s = "(|) (" + argument_list(h, count, varargs) + ")";
  substitute_type(h, s);
  return true;
}

bool pr_reference_type(void* p) {
  substitute_type(H(p), "&|");
  return true;
}

// An int32 with bounds 0 and 9 becomes "range (int32):0:9".
bool pr_range_type(void* p, debug_saddr lower, debug_saddr upper) {
  pr_handle& h = H(p);
  substitute_type(h, "");
  prepend_type(h, "range (");
  append_type(h, "):" + dec(lower) + ":" + dec(upper));
  return true;
}

// Expects the index type on top and the element type below it. Bounds 0 and 9 give "|[10]", 1 and
// 10 give "|[1:10]", and 0 and -1 give "|[]" for an unknown length.
bool pr_array_type(void* p, debug_saddr lower, debug_saddr upper, bool stringp) {
  pr_handle& h = H(p);
  std::string range = pop_type(h);
  std::string decl;
  if (lower != 0)
    decl = "|[" + dec(lower) + ":" + dec(upper) + "]";
  else if (upper == -1)
    decl = "|[]";
  else
    decl = "|[" + dec(static_cast<long long>(upper) + 1) + "]";
  substitute_type(h, decl);
  // Only an index type spelled exactly "int" is left out; an int32 index over int32 elements
  // yields "int32 |[10]:int32".
  if (range != "int") append_type(h, ":" + range);
  if (stringp) append_type(h, " /* string */");
  return true;
}

bool pr_set_type(void* p, bool bitstringp) {
  pr_handle& h = H(p);
  substitute_type(h, "");
  prepend_type(h, "set { ");
  append_type(h, " }");
  if (bitstringp) append_type(h, "/* bitstring */");
  return true;
}

// The popped type ends up in front of the one below it: "int32" above "A" gives "int32 A::|".
bool pr_offset_type(void* p) {
  pr_handle& h = H(p);
  substitute_type(h, "");
  std::string target = pop_type(h);
  substitute_type(h, "");
  prepend_type(h, " ");
  prepend_type(h, target);
  append_type(h, "::|");
  return true;
}

// A class name without the "class " of its tag text, when that leaves a single word.
static std::string domain_name(const std::string& d) {
  for (const char* prefix : {"class ", "union class "}) {
    std::string pre = prefix;
    if (d.compare(0, pre.size(), pre) == 0 && d.find(' ', pre.size()) == std::string::npos)
      return d.substr(pre.size());
  }
  return d;
}

// Stack order from the top is the domain if there is one, then the arguments, then the return
// type. The domain therefore has to be popped before argument_list runs.
bool pr_method_type(void* p, bool domainp, int count, bool varargs) {
  pr_handle& h = H(p);
  std::string domain;
  if (domainp) {
    substitute_type(h, "");
    domain = domain_name(pop_type(h));
  }
  std::string s = domain + "::| (" + argument_list(h, count, varargs) + ")";
  substitute_type(h, s);
  return true;
}

// The qualifier lands at the name position and so applies to the outermost layer: "int32 *|"
// becomes "int32 *const |", a constant pointer.
bool pr_const_type(void* p) {
  substitute_type(H(p), "const |");
  return true;
}

bool pr_volatile_type(void* p) {
  substitute_type(H(p), "volatile |");
  return true;
}

static bool pr_start_struct_type(void* p, const char* tag, unsigned id, bool structp,
                                 unsigned size) {
  pr_handle& h = H(p);
  h.indent += 2;
  push_type(h, structp ? "struct " : "union ");
  append_type(h, tag ? std::string(tag) : "%anon" + udec(id));
  append_type(h, " {");
  if (size != 0 || tag != nullptr) {
    append_type(h, " /*");
    if (size != 0) append_type(h, " size " + udec(size));
    if (tag != nullptr) append_type(h, " id " + udec(id));
    append_type(h, " */");
  }
  append_type(h, "\n");
  // Members of a struct start out public, so fix_visibility writes no label until one differs.
  top(h).visibility = DEBUG_VISIBILITY_PUBLIC;
  indent_type(h);
  return true;
}

static bool pr_struct_field(void* p, const char* name, debug_saddr bitpos, debug_saddr bitsize,
                     debug_visibility visibility) {
  pr_handle& h = H(p);
  substitute_type(h, name);
  append_type(h, "; /* ");
  if (bitsize != 0)
    append_type(h, "bitsize " + udec(static_cast<debug_addr>(bitsize)) + ", ");
  append_type(h, "bitpos " + udec(static_cast<debug_addr>(bitpos)) + " */\n");
  // The trailing indentation is what fix_visibility and pr_end_struct_type expect to find at the
  // end of the text, so each member callback has to leave it there.
  indent_type(h);
  std::string field = pop_type(h);
  fix_visibility(h, visibility);
  append_type(h, field);
  return true;
}

static bool pr_end_struct_type(void* p) {
  pr_handle& h = H(p);
  if (h.indent < 2) consistency("info->indent >= 2");
  h.indent -= 2;
  std::string& s = top(h).text;
  // The text ends in indentation for a member that will not come. Replacing its last two blanks
  // with the brace puts the brace at the outer level.
  if (s.size() < 2 || s[s.size() - 1] != ' ' || s[s.size() - 2] != ' ')
    consistency("s[0] == ' ' && s[1] == ' ' && s[2] == '\\0'");
  s.replace(s.size() - 2, 2, "}");
  return true;
}

static bool pr_start_class_type(void* p, const char* tag, unsigned id, bool structp, unsigned size,
                         bool vptr, bool ownvptr) {
  pr_handle& h = H(p);
  h.indent += 2;
  std::string vptrbase;
  // When the vtable pointer belongs to another class, that class's type is on top and has to be
  // taken off before this one is pushed.
  if (vptr && !ownvptr) vptrbase = pop_type(h);
  push_type(h, structp ? "class " : "union class ");
  append_type(h, tag ? std::string(tag) : "%anon" + udec(id));
  append_type(h, " {");
  if (vptr || size != 0 || ownvptr || tag != nullptr) {
    append_type(h, " /*");
    if (size != 0) append_type(h, " size " + udec(size));
    if (vptr) append_type(h, " vtable " + (ownvptr ? std::string("self ") : vptrbase + " "));
    if (tag != nullptr) append_type(h, " id " + udec(id));
    append_type(h, " */");
  }
  // Class members start out private, so a leading public member gets its label.
  top(h).visibility = DEBUG_VISIBILITY_PRIVATE;
  append_type(h, "\n");
  indent_type(h);
  return true;
}

static bool pr_class_static_member(void* p, const char* name, const char* physname,
                            debug_visibility visibility) {
  pr_handle& h = H(p);
  substitute_type(h, name);
  prepend_type(h, "static ");
  append_type(h, std::string("; /* ") + physname + " */\n");
  indent_type(h);
  std::string member = pop_type(h);
  fix_visibility(h, visibility);
  append_type(h, member);
  return true;
}

// Takes the base type on top and inserts it into the header of the class below, ahead of the blank
// before '{'. "class D {" with public base B becomes "class D : public B {".
static bool pr_class_baseclass(void* p, debug_saddr bitpos, bool is_virtual,
                               debug_visibility visibility) {
  pr_handle& h = H(p);
  if (h.stack.size() < 2) consistency("info->stack != ((void *)0) && info->stack->next != ((void *)0)");
  substitute_type(h, "");
  std::string base = pop_type(h);
  if (base.compare(0, 6, "class ") == 0) base.erase(0, 6);
  push_type(h, base);
  if (is_virtual) prepend_type(h, "virtual ");
  switch (visibility) {
    case DEBUG_VISIBILITY_PUBLIC: prepend_type(h, "public "); break;
    case DEBUG_VISIBILITY_PROTECTED: prepend_type(h, "protected "); break;
    case DEBUG_VISIBILITY_PRIVATE: prepend_type(h, "private "); break;
    default: prepend_type(h, "/* unknown visibility */ "); break;
  }
  if (bitpos != 0) append_type(h, " /* bitpos " + udec(static_cast<debug_addr>(bitpos)) + " */");
  std::string& cls = h.stack[h.stack.size() - 2].text;
  size_t brace = cls.find('{');
  if (brace == std::string::npos || brace == 0) consistency("s != ((void *)0)");
  size_t blank = brace - 1;
  // The colon is looked for only ahead of the brace, since labels and comments in the body may
  // hold colons too. A header that has one already gets ", " for the next base. A missing colon
  // gives npos, which is never below `blank`.
  bool has_colon = cls.find(':') < blank;
  prepend_type(h, has_colon ? ", " : " : ");
  std::string text = pop_type(h);
  h.stack.back().text.insert(blank, text);
  return true;
}

bool pr_class_start_method(void* p, const char* name) {
  // Only the pointer is kept, so the name must stay valid until pr_class_end_method. The class has
  // to be on top here, as the variants look for the name there.
  top(H(p)).method = name;
  return true;
}

static bool pr_class_method_variant(void* p, const char* physname, debug_visibility visibility,
                             bool constp, bool volatilep, debug_addr voffset, bool context) {
  pr_handle& h = H(p);
  // The stack holds the class, then the context type if there is one, then the method type on top.
  // That is why the name is fetched two or three entries down, and before anything is popped.
  if (h.stack.size() < (context ? 3u : 2u)) consistency("info->stack->next != ((void *)0)");
  if (volatilep) append_type(h, " volatile");
  if (constp) append_type(h, " const");
  const char* method = h.stack[h.stack.size() - (context ? 3 : 2)].method;
  substitute_type(h, method ? method : "");
  std::string decl = pop_type(h);
  std::string context_text;
  if (context) context_text = pop_type(h);
  fix_visibility(h, visibility);
  std::string s = decl + " /* " + physname + " ";
  if (context) s += "context " + context_text + " ";
  // With a context the offset is shown even when it is 0, since 0 is then a real slot; without
  // one, 0 is omitted.
  if (context || voffset != 0) s += "voffset " + udec(voffset);
  s += " */;\n";
  append_type(h, s);
  indent_type(h);
  return true;
}

static bool pr_class_static_method_variant(void* p, const char* physname,
                                           debug_visibility visibility,
                                           bool constp, bool volatilep) {
  pr_handle& h = H(p);
  // The method name must have been set by pr_class_start_method and not yet cleared by
  // pr_class_end_method.
  if (h.stack.size() < 2 || h.stack[h.stack.size() - 2].method == nullptr)
    consistency("info->stack->next->method != ((void *)0)");
  if (volatilep) append_type(h, " volatile");
  if (constp) append_type(h, " const");
  prepend_type(h, "static ");
  substitute_type(h, h.stack[h.stack.size() - 2].method);
  std::string decl = pop_type(h);
  fix_visibility(h, visibility);
  append_type(h, decl + " /* " + physname + " */;\n");
  indent_type(h);
  return true;
}

bool pr_class_end_method(void* p) {
  top(H(p)).method = nullptr;
  return true;
}

bool pr_typedef_type(void* p, const char* name) { return push_type(H(p), name); }

static bool pr_tag_type(void* p, const char* tag, unsigned id, debug_type_kind kind) {
  pr_handle& h = H(p);
  const char* word;
  switch (kind) {
    case DEBUG_KIND_STRUCT: word = "struct "; break;
    case DEBUG_KIND_UNION: word = "union "; break;
    case DEBUG_KIND_CLASS: word = "class "; break;
    case DEBUG_KIND_UNION_CLASS: word = "union class "; break;
    case DEBUG_KIND_ENUM: word = "enum "; break;
    // A stab may tag any type; such a tag is written by its name alone.
    default: word = ""; break;
  }
  push_type(h, word);
  // An untagged type is named by its id, such as "%anon5", which matches the text
  // pr_start_struct_type and pr_start_class_type give its definition.
  append_type(h, tag ? std::string(tag) : "%anon" + udec(id));
  if (tag != nullptr && kind != DEBUG_KIND_ENUM) append_type(h, " /* id " + udec(id) + " */");
  return true;
}

static bool pr_typedef_definition(void* p, const char* name) {
  pr_handle& h = H(p);
  substitute_type(h, name);
  std::string s = pop_type(h);
  print_indent(h);
  fprintf(h.f, "typedef %s;\n", s.c_str());
  return true;
}

// The type's text already contains its tag, so the name argument is not needed.
static bool pr_tag_definition(void* p, const char*) {
  pr_handle& h = H(p);
  std::string s = pop_type(h);
  print_indent(h);
  fprintf(h.f, "%s;\n", s.c_str());
  return true;
}

static bool pr_int_constant(void* p, const char* name, debug_addr val) {
  pr_handle& h = H(p);
  print_indent(h);
  // Read as signed, so an address-sized value with all bits set prints as -1.
  fprintf(h.f, "const int %s = %s;\n", name, dec(static_cast<debug_saddr>(val)).c_str());
  return true;
}

static bool pr_float_constant(void* p, const char* name, double val) {
  pr_handle& h = H(p);
  print_indent(h);
  fprintf(h.f, "const double %s = %g;\n", name, val);
  return true;
}

static bool pr_typed_constant(void* p, const char* name, debug_addr val) {
  pr_handle& h = H(p);
  std::string t = pop_type(h);
  print_indent(h);
  fprintf(h.f, "const %s %s = %s;\n", t.c_str(), name, dec(static_cast<debug_saddr>(val)).c_str());
  return true;
}

static bool pr_variable(void* p, const char* name, debug_var_kind kind, debug_addr val) {
  pr_handle& h = H(p);
  substitute_type(h, name);
  std::string t = pop_type(h);
  print_indent(h);
  // DEBUG_STATIC and DEBUG_LOCAL_STATIC print alike; globals and plain locals get no storage word.
  if (kind == DEBUG_STATIC || kind == DEBUG_LOCAL_STATIC) fputs("static ", h.f);
  else if (kind == DEBUG_REGISTER) fputs("register ", h.f);
  fprintf(h.f, "%s /* %s */;\n", t.c_str(), hex(val).c_str());
  return true;
}

static bool pr_start_function(void* p, const char* name, bool global) {
  pr_handle& h = H(p);
  substitute_type(h, name);
  std::string t = pop_type(h);
  print_indent(h);
  if (!global) fputs("static ", h.f);
  fprintf(h.f, "%s (", t.c_str());
  // Leaves the parameter list open. A value above 0 tells pr_start_block that the closing
  // parenthesis is still due, and 1 tells pr_function_parameter that no comma is needed yet.
  h.parameter = 1;
  return true;
}

static bool pr_function_parameter(void* p, const char* name, debug_parm_kind kind, debug_addr val) {
  pr_handle& h = H(p);
  // The reference has to be applied before the name fills the mark: "int32" becomes "int32 &|" and
  // then "int32 &r".
  if (kind == DEBUG_PARM_REFERENCE || kind == DEBUG_PARM_REF_REG) pr_reference_type(p);
  substitute_type(h, name);
  std::string t = pop_type(h);
  if (h.parameter != 1) fputs(", ", h.f);
  if (kind == DEBUG_PARM_REG || kind == DEBUG_PARM_REF_REG) fputs("register ", h.f);
  fprintf(h.f, "%s /* %s */", t.c_str(), hex(val).c_str());
  ++h.parameter;
  return true;
}

static bool pr_start_block(void* p, debug_addr addr) {
  pr_handle& h = H(p);
  // The function's first block closes the parameter list; clearing the counter keeps nested blocks
  // from doing it again.
  if (h.parameter > 0) {
    fputs(")\n", h.f);
    h.parameter = 0;
  }
  print_indent(h);
  fprintf(h.f, "{ /* %s */\n", hex(addr).c_str());
  h.indent += 2;
  return true;
}

static bool pr_end_block(void* p, debug_addr addr) {
  pr_handle& h = H(p);
  // Reduced before printing, so the brace lines up with the one that opened the block.
  h.indent -= 2;
  print_indent(h);
  fprintf(h.f, "} /* %s */\n", hex(addr).c_str());
  return true;
}

bool pr_end_function(void*) { return true; }

static bool pr_lineno(void* p, const char* filename, unsigned long lineno, debug_addr addr) {
  pr_handle& h = H(p);
  print_indent(h);
  fprintf(h.f, "/* file %s line %lu addr %s */\n", filename, lineno, hex(addr).c_str());
  return true;
}

// Filled by position, so the order must follow the fields of debug_write_ops. pr_end_struct_type
// appears twice because structs and classes end the same way.
const debug_write_ops pr_fns = {
    pr_start_compilation_unit, pr_start_source, pr_empty_type, pr_void_type, pr_int_type,
    pr_float_type, pr_complex_type, pr_bool_type, pr_enum_type, pr_pointer_type,
    pr_function_type, pr_reference_type, pr_range_type, pr_array_type, pr_set_type,
    pr_offset_type, pr_method_type, pr_const_type, pr_volatile_type, pr_start_struct_type,
    pr_struct_field, pr_end_struct_type, pr_start_class_type, pr_class_static_member,
    pr_class_baseclass, pr_class_start_method, pr_class_method_variant,
    pr_class_static_method_variant, pr_class_end_method, pr_end_struct_type, pr_typedef_type,
    pr_tag_type, pr_typedef_definition, pr_tag_definition, pr_int_constant, pr_float_constant,
    pr_typed_constant, pr_variable, pr_start_function, pr_function_parameter, pr_start_block,
    pr_end_block, pr_end_function, pr_lineno,
};

}  // namespace debug_print

// One handle lives for the whole traversal and reaches each callback as a void pointer. `tags`
// selects the other callback table, whose header has to be written before any entry.
bool print_debugging_model(FILE* f, debug_model* m, zel* file, zel_symbol** symbols,
                           debug_demangler demangler, bool tags) {
  using namespace debug_print;
  pr_handle h;
  h.f = f;
  h.file = file;
  h.symbols = symbols;
  h.demangler = demangler;
  if (tags) tg_write_header(f);
  return debug_write_all(m, tags ? &tg_fns : &pr_fns, &h);
}
