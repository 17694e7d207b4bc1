// The tags printer: one line per named thing of the model (typedefs, structs, unions,
// classes, enums and their enumerators, members, methods, variables, constants, functions)
// in the extended tags format, each naming the source file, a locator and typed fields.
// Types are built by the text printer's callbacks, so a type field quotes their C-like
// text as it stands (a '|' marker included).
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/demangle.h"
#include "vennik/debug/print_internal.h"
#include "zel/flags.h"
#include "zel/zel.h"

namespace debug_print {

// Turns the callbacks of a walk over the debugging model into tag lines. Type callbacks build
// C-like text on the handle's stack; the callbacks for named things pop that text, or read what
// lies on top, and print it in a line's fields. Structs and unions write their line when they
// begin, classes when they end, once their bases are known. A function's line waits from
// tg_start_function through its parameters to its first block, whose address gives the line
// number. The file name last set by a unit or source callback goes into each tag line.
void tg_write_header(FILE* f) {
  fputs("!_TAG_FILE_FORMAT\t2\t/extended format/\n", f);
  fputs("!_TAG_FILE_SORTED\t0\t/0=unsorted, 1=sorted/\n", f);
  fputs("!_TAG_PROGRAM_AUTHOR\tThe Ixo developers\t//\n", f);
  fputs("!_TAG_PROGRAM_NAME\tovik\t/From Ixo vennik/\n", f);
}

namespace {

// The start of a line: name, file and the locator of everything but functions.
void tg_line(pr_handle& h, const std::string& name) {
  // The ;" closes the locator, and the tagged fields come after it. The line is left open after a
  // tab: the caller prints its kind first and must end the line itself.
  fprintf(h.f, "%s\t%s\t0;\"\t", name.c_str(), h.filename.c_str());
}

void tg_fix_visibility(pr_handle& h, debug_visibility v) { top(h).visibility = v; }

// A demangled name split at its last "::" before the parameter list: {class, name}.
// Without "::" the class is empty.
struct split_name {
  std::string klass;
  std::string name;
};

split_name split_qualified(const std::string& demangled) {
  // Only text before the parameter list is searched, so that a qualified parameter type does not
  // split the name. For A::f(B::C) the parenthesis is at 4, the search starts at 2 and finds the
  // "::" at 1, giving {A, f(B::C)}.
  size_t paren = demangled.find('(');
  size_t colons = demangled.rfind("::", paren == std::string::npos ? std::string::npos
                                                                   : (paren >= 2 ? paren - 2 : 0));
  if (colons == std::string::npos || (paren != std::string::npos && colons > paren))
    return {"", demangled};
  return {demangled.substr(0, colons), demangled.substr(colons + 2)};
}

// The demangled form of a name (parameters and qualifiers shown), when the printer has a
// demangler and the name demangles.
bool demangled(pr_handle& h, const char* name, std::string& out) {
  if (h.demangler == nullptr) return false;
  char* d = h.demangler(h.file, name, DEMANGLE_ANSI | DEMANGLE_PARAMS);
  if (d == nullptr) return false;
  out = d;
  free(d);
  return true;
}

bool tg_start_compilation_unit(void* p, const char* filename) {
  fprintf(stderr, "New compilation unit: %s\n", filename);
  H(p).filename = filename;
  return true;
}

bool tg_start_source(void* p, const char* filename) {
  H(p).filename = filename;
  return true;
}

bool tg_enum_type(void* p, const char* tag, const char** names, debug_saddr* values) {
  pr_handle& h = H(p);
  // Runs first because the tag's line quotes the text it leaves on top of the stack. That text
  // stays there as the type for whichever callback comes next.
  pr_enum_type(p, tag, names, values);
  if (tag != nullptr) {
    tg_line(h, tag);
    fprintf(h.f, "kind:e\ttype:%s\n", top(h).text.c_str());
  }
  // An enum without a list of names writes no enumerators; otherwise a null name ends the list.
  // Untagged enums still get these lines, with unknown as the enum's name.
  for (int i = 0; names != nullptr && names[i] != nullptr; ++i) {
    tg_line(h, names[i]);
    fprintf(h.f, "kind:g\tenum:%s\tvalue:%s\n", tag ? tag : "unknown", dec(values[i]).c_str());
  }
  return true;
}

std::string tag_or_anon(const char* tag, unsigned id) {
  // An untagged type with id 3 becomes %anon3. Definitions and later references both come through
  // here, so their names agree.
  return tag ? std::string(tag) : "%anon" + udec(id);
}

bool tg_start_struct_type(void* p, const char* tag, unsigned id, bool structp, unsigned) {
  pr_handle& h = H(p);
  push_type(h, tag_or_anon(tag, id));
  top(h).flavor = structp ? "struct" : "union";
  tg_line(h, top(h).text);
  fprintf(h.f, "kind:%c\n", top(h).flavor[0]);
  top(h).visibility = DEBUG_VISIBILITY_PUBLIC;
  return true;
}

bool tg_struct_field(void* p, const char* name, debug_saddr, debug_saddr,
                     debug_visibility visibility) {
  pr_handle& h = H(p);
  // The field's type lies above the struct, so it is popped even when the field has no name and
  // gets no line; otherwise the next top(h) would not be the struct.
  std::string field = pop_type(h);
  tg_fix_visibility(h, visibility);
  if (name != nullptr && *name != '\0') {
    tg_line(h, name);
    fprintf(h.f, "kind:m\ttype:%s\t%s:%s\taccess:%s\n", field.c_str(), top(h).flavor,
            top(h).text.c_str(), visibility_word(visibility));
  }
  return true;
}

bool tg_end_struct_type(void* p) {
  top(H(p));
  return true;
}

bool tg_start_class_type(void* p, const char* tag, unsigned id, bool structp, unsigned,
                         bool vptr, bool ownvptr) {
  pr_handle& h = H(p);
  std::string vptrbase;
  // When the virtual-table pointer belongs to another class, that class's type was pushed
  // beforehand and has to come off before this one goes on.
  if (vptr && !ownvptr) vptrbase = pop_type(h);
  push_type(h, tag_or_anon(tag, id));
  top(h).flavor = structp ? "class" : "union class";
  if (vptr) append_type(h, " vtable " + (ownvptr ? std::string("self ") : vptrbase + " "));
  top(h).visibility = DEBUG_VISIBILITY_PRIVATE;
  return true;
}

bool tg_class_static_member(void* p, const char* name, const char*, debug_visibility visibility) {
  pr_handle& h = H(p);
  if (h.stack.size() < 2) consistency("info->stack->next != ((void *)0)");
  const std::string& klass = h.stack[h.stack.size() - 2].text;
  substitute_type(h, klass + "::" + name);
  prepend_type(h, "static ");
  std::string member = pop_type(h);
  tg_fix_visibility(h, visibility);
  tg_line(h, name);
  fprintf(h.f, "kind:x\ttype:%s\tclass:%s\taccess:%s\n", member.c_str(), top(h).text.c_str(),
          visibility_word(visibility));
  return true;
}

bool tg_class_baseclass(void* p, debug_saddr, bool is_virtual, debug_visibility visibility) {
  pr_handle& h = H(p);
  if (h.stack.size() < 2)
    consistency("info->stack != ((void *)0) && info->stack->next != ((void *)0)");
  std::string base = pop_type(h);
  // The inserts go on at the front, innermost first: class B becomes B, then virtual B, then
  // public virtual B.
  if (base.compare(0, 6, "class ") == 0) base.erase(0, 6);
  if (is_virtual) base.insert(0, "virtual ");
  const char* word = visibility == DEBUG_VISIBILITY_IGNORE ? "/* unknown visibility */"
                                                           : visibility_word(visibility);
  base.insert(0, std::string(word) + " ");
  pr_type& klass = top(h);
  if (klass.parent_count++ > 0) klass.parents += ", ";
  klass.parents += base;
  return true;
}

// The method variants: the declaration's type, with the method's name put in, and the line.
bool method_line(pr_handle& h, bool context, bool constp, bool volatilep, bool is_static,
                 debug_visibility visibility) {
  // From the top down the stack holds the method's type, the context class if there is one, and
  // the class being defined, which carries the method name.
  if (h.stack.size() < (context ? 3u : 2u)) consistency("info->stack->next != ((void *)0)");
  if (volatilep) append_type(h, " volatile");
  if (constp) append_type(h, " const");
  if (is_static) prepend_type(h, "static ");
  const char* method = h.stack[h.stack.size() - (context ? 3 : 2)].method;
  if (is_static && method == nullptr) consistency("info->stack->next->method != ((void *)0)");
  std::string name = method ? method : "";
  substitute_type(h, name);
  std::string decl = pop_type(h);
  // The context class lay under the declaration and is not printed, but it must go so that the
  // class itself is on top.
  if (context) pop_type(h);
  tg_fix_visibility(h, visibility);
  tg_line(h, name);
  fprintf(h.f, "kind:p\ttype:%s\tclass:%s", decl.c_str(), top(h).text.c_str());
  if (is_static) fprintf(h.f, "\taccess:%s", visibility_word(visibility));
  fputc('\n', h.f);
  return true;
}

bool tg_class_method_variant(void* p, const char*, debug_visibility visibility, bool constp,
                             bool volatilep, debug_addr, bool context) {
  return method_line(H(p), context, constp, volatilep, false, visibility);
}

bool tg_class_static_method_variant(void* p, const char*, debug_visibility visibility,
                                    bool constp, bool volatilep) {
  return method_line(H(p), false, constp, volatilep, true, visibility);
}

bool tg_end_class_type(void* p) {
  pr_handle& h = H(p);
  pr_type& klass = top(h);
  tg_line(h, klass.text);
  fprintf(h.f, "kind:c\ttype:%s", klass.flavor ? klass.flavor : "class");
  if (klass.parent_count > 0) fprintf(h.f, "\tinherits:%s", klass.parents.c_str());
  fputc('\n', h.f);
  return true;
}

bool tg_tag_type(void* p, const char* tag, unsigned id, debug_type_kind kind) {
  const char* word;
  switch (kind) {
    case DEBUG_KIND_STRUCT: word = "struct "; break;
    case DEBUG_KIND_UNION: word = "union "; break;
    case DEBUG_KIND_CLASS: word = "class "; break;
    case DEBUG_KIND_UNION_CLASS: word = "union class "; break;
    case DEBUG_KIND_ENUM: word = "enum "; break;
    default: word = ""; break;  // a stab's tag on another type: its name alone
  }
  return push_type(H(p), word + tag_or_anon(tag, id));
}

bool tg_typedef_definition(void* p, const char* name) {
  pr_handle& h = H(p);
  std::string t = pop_type(h);
  tg_line(h, name);
  fprintf(h.f, "kind:t\ttype:%s\n", t.c_str());
  return true;
}

bool tg_tag_definition(void* p, const char*) {
  // No line here: a tag's line is written while the type itself is built, so only the stack has to
  // be cleared of it.
  pop_type(H(p));
  return true;
}

bool tg_int_constant(void* p, const char* name, debug_addr val) {
  pr_handle& h = H(p);
  tg_line(h, name);
  // The value arrives unsigned and is printed as signed, so one with all bits set comes out as -1.
  fprintf(h.f, "kind:v\ttype:const int\tvalue:%s\n",
          dec(static_cast<debug_saddr>(val)).c_str());
  return true;
}

bool tg_float_constant(void* p, const char* name, double val) {
  pr_handle& h = H(p);
  tg_line(h, name);
  fprintf(h.f, "kind:v\ttype:const double\tvalue:%g\n", val);
  return true;
}

bool tg_typed_constant(void* p, const char* name, debug_addr val) {
  pr_handle& h = H(p);
  std::string t = pop_type(h);
  tg_line(h, name);
  fprintf(h.f, "kind:v\ttype:const %s\tvalue:%s\n", t.c_str(),
          dec(static_cast<debug_saddr>(val)).c_str());
  return true;
}

bool tg_variable(void* p, const char* name, debug_var_kind kind, debug_addr) {
  pr_handle& h = H(p);
  std::string t = pop_type(h);
  split_name n{"", name};
  std::string d;
  // A demangled static member such as A::b gives a line named b with class:A; a name that does not
  // demangle stays whole and gets no class.
  if (demangled(h, name, d)) n = split_qualified(d);
  tg_line(h, n.name);
  fprintf(h.f, "kind:v\ttype:%s", t.c_str());
  if (kind == DEBUG_STATIC || kind == DEBUG_LOCAL_STATIC) fputs("\tfile:", h.f);
  else if (kind == DEBUG_REGISTER) fputs("\tregister:", h.f);
  if (!n.klass.empty()) fprintf(h.f, "\tclass:%s", n.klass.c_str());
  fputc('\n', h.f);
  return true;
}

bool tg_start_function(void* p, const char* name, bool global) {
  pr_handle& h = H(p);
  pr_type& fn = top(h);
  // Nothing is printed yet. The entry itself carries what tg_start_block needs: a non-null flavor
  // means static, and parents holds the tag name.
  fn.flavor = global ? nullptr : "static";
  std::string d;
  bool has_demangled = demangled(h, name, d);
  substitute_type(h, has_demangled ? d : name);
  std::string tag = has_demangled ? d : name;
  fn.function_class.reset();
  if (has_demangled) {
    split_name n = split_qualified(d);
    // Three states matter later: unset when the name did not demangle, empty for a demangled
    // function outside a class, and the class name for a method.
    fn.function_class = n.klass;
    tag = n.name;
  }
  tag = tag.substr(0, tag.find('('));
  fn.parents = tag;
  // A demangled name already shows its parameters; only a raw name gets a list built here,
  // parameter by parameter.
  if (!fn.function_class) append_type(h, "(");
  h.parameter = 1;
  return true;
}

bool tg_function_parameter(void* p, const char* name, debug_parm_kind kind, debug_addr) {
  pr_handle& h = H(p);
  if (kind == DEBUG_PARM_REFERENCE || kind == DEBUG_PARM_REF_REG) pr_reference_type(p);
  substitute_type(h, name);
  std::string t = pop_type(h);
  // The type was popped in either case, but its text is added only where the list is being built
  // by hand.
  if (!top(h).function_class) {
    if (h.parameter != 1) append_type(h, ", ");
    if (kind == DEBUG_PARM_REG || kind == DEBUG_PARM_REF_REG) append_type(h, "register ");
    append_type(h, t);
  }
  ++h.parameter;
  return true;
}

struct line_search {
  pr_handle* h;
  debug_addr addr;
  bool found = false;
  unsigned line = 0;
};

void find_line_in_section(zel* file, zel_section* section, void* data) {
  auto* s = static_cast<line_search*>(data);
  // The walk goes on after a hit, so later sections return at once and the first answer stands.
  if (s->found || (section->flags & SEC_ALLOC) == 0) return;
  // Comparing the offset rather than vma + size avoids overflow. With vma 0x1000 and size 0x20,
  // address 0x101f is inside and 0x1020 is not.
  if (s->addr < section->vma || s->addr - section->vma >= section->size) return;
  const char* filename = nullptr;
  const char* function = nullptr;
  unsigned line = 0;
  if (zel_find_nearest_line(file, section, s->h->symbols, s->addr - section->vma, &filename,
                            &function, &line)) {
    s->found = true;
    s->line = line;
  }
}

bool tg_start_block(void* p, debug_addr addr) {
  pr_handle& h = H(p);
  // A counter above zero means a function line is still owed. The first block prints it and clears
  // the counter, so nested blocks leave here without touching the stack.
  if (h.parameter <= 0) return true;
  h.parameter = 0;
  pr_type& fn = top(h);
  fprintf(h.f, "%s\t%s\t", fn.parents.c_str(), h.filename.c_str());
  line_search search{&h, addr};
  if (h.file != nullptr) zel_map_over_sections(h.file, find_line_in_section, &search);
  if (search.found) fprintf(h.f, "%u", search.line);
  else fputs("??", h.f);
  bool method = fn.function_class && !fn.function_class->empty();
  if (!fn.function_class) append_type(h, ")");
  // Class and static flag are taken out before pop_type, since fn refers to the entry it removes.
  std::string klass = method ? *fn.function_class : "";
  bool is_static = fn.flavor != nullptr;
  std::string t = pop_type(h);
  fprintf(h.f, ";\"\tkind:%c\ttype:%s", method ? 'm' : 'f', t.c_str());
  if (is_static) fputs("\tfile:", h.f);
  if (method) fprintf(h.f, "\tclass:%s", klass.c_str());
  fputc('\n', h.f);
  return true;
}

bool tg_nothing_at(void*, debug_addr) { return true; }

bool tg_lineno(void*, const char*, unsigned long, debug_addr) { return true; }

}  // namespace

// The initializers go by position, so their order has to match the members of debug_write_ops.
const debug_write_ops tg_fns = {
    tg_start_compilation_unit, tg_start_source, pr_empty_type, pr_void_type, pr_int_type,
    pr_float_type, pr_complex_type, pr_bool_type, tg_enum_type, pr_pointer_type,
    pr_function_type, pr_reference_type, pr_range_type, pr_array_type, pr_set_type,
    pr_offset_type, pr_method_type, pr_const_type, pr_volatile_type, tg_start_struct_type,
    tg_struct_field, tg_end_struct_type, tg_start_class_type, tg_class_static_member,
    tg_class_baseclass, pr_class_start_method, tg_class_method_variant,
    tg_class_static_method_variant, pr_class_end_method, tg_end_class_type, pr_typedef_type,
    tg_tag_type, tg_typedef_definition, tg_tag_definition, tg_int_constant, tg_float_constant,
    tg_typed_constant, tg_variable, tg_start_function, tg_function_parameter, tg_start_block,
    tg_nothing_at, pr_end_function, tg_lineno,
};

}  // namespace debug_print
