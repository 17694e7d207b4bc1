// C++ names taken apart: canonical forms, class and method parts, components and
// prefixes, the run-time type's class, and "maintenance cplus".
#include "dorv/cplus/cp_support.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/cli/command.h"
#include "dorv/errors/errors.h"
#include "dorv/output/pager.h"
#include "dorv/symtab/complaints.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/output/ui_file.h"
#include "dorv/text/utils.h"

// Takes C++ names apart in two ways. Some functions parse the name into a tree, cut or walk that
// tree and print what is left; the others scan the text for the "::" that ends a component,
// without building anything. The tree functions return a new string that the caller frees, or
// null, and the tree itself dies with the call. The scanning functions return lengths or pointers
// into the caller's text, except for one that returns a string. The maintenance commands at the
// end hang on this list, to which other files add their own.
cmd_list_element* maint_cplus_cmd_list;

namespace {

using dc = demangle_component;

// This is a range test, so it depends on the enumerators between these two all being qualifiers
// that keep the wrapped node in the left branch.
bool is_qualifier_wrapper(demangle_component_type t) {
  return t >= DCOMP_RESTRICT && t <= DCOMP_VENDOR_QUAL;
}

// Where a name ends: a plain name, a constructor or destructor, an operator.
bool ends_name(demangle_component_type t) {
  return t == DCOMP_NAME || t == DCOMP_CTOR || t == DCOMP_DTOR || t == DCOMP_OPERATOR ||
         t == DCOMP_EXTENDED_OPERATOR;
}

dc* strip_qualifiers(dc* node) {
  while (node != nullptr && is_qualifier_wrapper(node->type)) node = node->u.sub.left;
  return node;
}

// The unqualified name at the end of a tree, with its template arguments; null when the
// tree names nothing.
char* unqualified_name_from_comp(dc* node) {
  // The walk goes down to the node that ends the name and remembers a template passed on the way,
  // so that its arguments can be printed with the name.
  dc* last_template = nullptr;
  while (node != nullptr && !ends_name(node->type)) {
    switch (node->type) {
      case DCOMP_QUAL_NAME: case DCOMP_LOCAL_NAME:
        // The left side is the enclosing scope; the name itself is at the right end.
        node = node->u.sub.right;
        break;
      case DCOMP_TYPED_NAME:
        node = node->u.sub.left;
        break;
      case DCOMP_TEMPLATE:
        // A template of a template is no name the parser or the demangler makes from a
        // well-formed name: the name is refused rather than taken as an internal problem.
        if (last_template != nullptr) return nullptr;
        last_template = node;
        node = node->u.sub.left;
        break;
      default:
        if (!is_qualifier_wrapper(node->type)) return nullptr;
        node = node->u.sub.left;
        break;
    }
  }
  if (node == nullptr) return nullptr;
  if (last_template != nullptr) {
    // The template is hung directly over the final name, which drops any scope between them: a
    // template over N::f with <int> prints as "f<int>". This changes the tree, so callers must not
    // use it afterwards for the full name.
    last_template->u.sub.left = node;
    node = last_template;
  }
  return cp_comp_to_string(node, 10);
}

void demangled_name_complaint(const char* name) {
  complaint(symfile_complaints, "unexpected demangled name '%s'", name);
}

// Groups deeper than this are refused: the scan recurses once per group.
constexpr int kMaxGroupDepth = 256;

// The length of the first component of name; in permissive mode (inside a bracket group)
// a closing bracket also ends it. -1 for an unexpected name.
long first_component(const char* name, bool permissive, int depth) {
  long index = 0;
  // True only where a word may start, so the "operator" inside "myoperator" is read as ordinary
  // letters.
  bool operator_possible = true;
  for (;;) {
    char c = name[index];
    switch (c) {
      case '<':
      case '(': {
        if (depth >= kMaxGroupDepth) return -1;
        char closing = c == '<' ? '>' : ')';
        index++;
        for (;;) {
          // The inner scan stops at a "::" or a closing bracket, and this loop steps over each
          // "::" until its own bracket closes. For "C<A::B>::f" it reads A, then B, then '>', and
          // the component ends at length 7.
          long inner = first_component(name + index, true, depth + 1);
          if (inner < 0) return -1;
          index += inner;
          if (name[index] == closing) {
            index++;
            break;
          }
          // The end of the text, a lone colon or the wrong closing bracket inside a group makes
          // the whole name unexpected.
          if (name[index] != ':' || name[index + 1] != ':') return -1;
          index += 2;
        }
        operator_possible = true;
        break;
      }
      case '>':
      case ')':
        if (permissive) return index;
        return -1;
      case '\0':
      case ':':
        // A single colon stops the scan as well, so callers must check for the second one
        // themselves.
        return index;
      case 'o':
        if (operator_possible && std::strncmp(name + index, "operator", 8) == 0) {
          index += 8;
          while (name[index] == ' ') index++;
          // The operator's own brackets must not open or close groups.
          if (name[index] != '\0') {
            const char* symbol = name + index;
            // One character is always taken, and a second for the listed pairs. In "operator<<"
            // the index goes from 8 to 10, so neither '<' is seen as opening a group.
            index++;
            if (std::strncmp(symbol, "->", 2) == 0 || std::strncmp(symbol, "<<", 2) == 0 ||
                std::strncmp(symbol, ">>", 2) == 0 || std::strncmp(symbol, "()", 2) == 0)
              index++;
          }
          operator_possible = false;
        } else {
          index++;
          operator_possible = false;
        }
        break;
      case ' ': case ',': case '.': case '&': case '*':
        index++;
        operator_possible = true;
        break;
      default:
        index++;
        operator_possible = false;
        break;
    }
  }
}

}  // namespace

std::unique_ptr<demangle_parse_info> mangled_name_to_comp(const char* mangled_name, int options) {
  if (mangled_name[0] == '_' && mangled_name[1] == 'Z') {
    // The demangler's names point into the mangled text: the tree keeps its own copy.
    auto info = std::make_unique<demangle_parse_info>();
    const char* kept = info->keep_text(mangled_name);
    void* memory = nullptr;
    if (dc* tree = cplus_demangle_v3_components(kept, options, &memory)) {
      // From here the node block lives as long as the tree and is freed with it.
      info->adopt_demangler_memory(memory);
      info->tree = tree;
      return info;
    }
  }
  // A name that does not demangle is taken as already demangled.
  char* demangled = cplus_demangle(mangled_name, options);
  // The text itself may already be a demangled name, so it goes to the parser unchanged.
  if (demangled == nullptr) return cp_demangled_name_to_comp(mangled_name, nullptr);
  auto info = cp_demangled_name_to_comp(demangled, nullptr);
  // The parser works on its own copy, so this string can go while the tree is still in use.
  free(demangled);
  return info;
}

char* cp_canonicalize_string(const char* name) {
  // A plain identifier is its own canonical form and skips the parse. "unsigned" and "signed" look
  // like identifiers but are types with a longer spelling, so they take the full path.
  bool simple = std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_';
  for (const char* p = name + 1; simple && *p != '\0'; p++)
    simple = std::isalnum(static_cast<unsigned char>(*p)) || *p == '_';
  if (simple && std::strcmp(name, "unsigned") != 0 && std::strcmp(name, "signed") != 0) return nullptr;
  auto info = cp_demangled_name_to_comp(name, nullptr);
  // Null stands for a failed parse as well as for a name already in canonical form, so a caller
  // cannot tell the two apart and keeps the name it has.
  if (info == nullptr) return nullptr;
  char* printed = cp_comp_to_string(info->tree, static_cast<int>(2 * std::strlen(name)));
  if (printed != nullptr && std::strcmp(printed, name) == 0) {
    free(printed);
    return nullptr;
  }
  return printed;
}

char* cp_class_name_from_physname(const char* physname) {
  auto info = mangled_name_to_comp(physname, DEMANGLE_ANSI);
  if (info == nullptr) return nullptr;
  dc* top = strip_qualifiers(info->tree);
  if (top != nullptr && top->type == DCOMP_TYPED_NAME) top = strip_qualifiers(top->u.sub.left);
  // The method's own template arguments are dropped; those of its class sit deeper in the tree and
  // stay.
  if (top != nullptr && top->type == DCOMP_TEMPLATE) top = top->u.sub.left;
  dc* prev = nullptr;
  // Follows the right branches to the last name, leaving prev at the innermost node that joins a
  // scope to it.
  for (dc* cur = top; cur != nullptr;) {
    if (cur->type == DCOMP_QUAL_NAME || cur->type == DCOMP_LOCAL_NAME) {
      prev = cur;
      cur = cur->u.sub.right;
      continue;
    }
    if (!ends_name(cur->type) && cur->type != DCOMP_TEMPLATE) return nullptr;
    break;
  }
  // Without a scope there is no class, so a plain "f" gives null. Otherwise the joining node is
  // overwritten with its left side, which cuts off the method without touching the parent:
  // N::C::f(int) becomes N::C. For C::f that node is top itself, which then holds C.
  if (prev == nullptr || prev->u.sub.left == nullptr) return nullptr;
  *prev = *prev->u.sub.left;
  return cp_comp_to_string(top, 10);
}

char* method_name_from_physname(const char* physname) {
  auto info = mangled_name_to_comp(physname, DEMANGLE_ANSI);
  if (info == nullptr) return nullptr;
  // The string is printed before info goes out of scope, so it does not depend on the tree.
  return unqualified_name_from_comp(info->tree);
}

// Unlike method_name_from_physname, this takes only demangled text and never tries to demangle it.
char* cp_func_name(const char* full_name) {
  auto info = cp_demangled_name_to_comp(full_name, nullptr);
  if (info == nullptr) return nullptr;
  return unqualified_name_from_comp(info->tree);
}

char* cp_remove_params(const char* demangled_name) {
  if (demangled_name == nullptr) return nullptr;
  auto info = cp_demangled_name_to_comp(demangled_name, nullptr);
  if (info == nullptr) return nullptr;
  dc* top = strip_qualifiers(info->tree);
  // Only a name with a parameter list has this node. "A::f(int) const" loses its qualifier first
  // and then gives "A::f", while a plain "A::x" gives null.
  if (top == nullptr || top->type != DCOMP_TYPED_NAME) return nullptr;
  return cp_comp_to_string(top->u.sub.left, 10);
}

unsigned cp_find_first_component(const char* name) {
  long len = first_component(name, false, 0);
  if (len >= 0) return static_cast<unsigned>(len);
  demangled_name_complaint(name);
  // An unexpected name counts as one component up to its end, so loops that step from component to
  // component find the null there and stop.
  return static_cast<unsigned>(std::strlen(name));
}

unsigned cp_entire_prefix_len(const char* name) {
  unsigned current = cp_find_first_component(name);
  unsigned previous = 0;
  while (name[current] != '\0') {
    // A lone colon ends the name: nothing after it is a component of this name.
    if (name[current] != ':' || name[current + 1] != ':') break;
    // This trails one component behind current. For "A::B::c" it takes the values 1 and 4 while
    // current reaches 7, so the result 4 covers "A::B". A name of one component gives 0.
    previous = current;
    current += 2;
    current += cp_find_first_component(name + current);
  }
  return previous;
}

const char* cp_unqualified_name(const char* name) {
  unsigned prefix = cp_entire_prefix_len(name);
  // The prefix length leaves out the "::" after it, so two more characters are skipped when there
  // is a prefix. The result points into name.
  return name + prefix + (prefix != 0 ? 2 : 0);
}

std::string cp_class_own_name(const char* class_name) {
  const char* own = cp_unqualified_name(class_name);
  // Template arguments are left out, so "N::C<int>" gives "C", the form in which a constructor is
  // named. With no '<' the whole rest is taken.
  return std::string(own, strcspn(own, "<"));
}

type* cp_lookup_rtti_type(const char* name, block* block) {
  symbol* rtti_sym = lookup_symbol(name, block, STRUCT_DOMAIN, nullptr, nullptr);
  if (rtti_sym == nullptr) {
    warning(_("RTTI symbol not found for class '%s'"), name);
    return nullptr;
  }
  // A variable or function of that name is refused here, before its type is looked at.
  if (SYMBOL_CLASS(rtti_sym) != LOC_TYPEDEF) {
    warning(_("RTTI symbol for class '%s' is not a type"), name);
    return nullptr;
  }
  type* rtti_type = rtti_sym->type;
  switch (TYPE_CODE(rtti_type)) {
    case TYPE_CODE_STRUCT:
      return rtti_type;
    // Namespace symbols are recorded as LOC_TYPEDEF too, so the check above does not stop one.
    case TYPE_CODE_NAMESPACE:
      warning(_("RTTI symbol for class '%s' is a namespace"), name);
      return nullptr;
    default:
      warning(_("RTTI symbol for class '%s' has bad type"), name);
      return nullptr;
  }
}

namespace {

void maint_cplus_command(char*, int) {
  printf_unfiltered(_("\"maintenance cplus\" must be followed by the name of a command.\n"));
  help_list(maint_cplus_cmd_list, "maintenance cplus ", -1, dorv_stdout);
}

void first_component_command(char* arg, int) {
  if (arg == nullptr) return;
  unsigned len = cp_find_first_component(arg);
  // The precision limits the output to the component without copying it. A name the scanner
  // refuses is printed whole, after the complaint.
  printf_unfiltered("%.*s\n", static_cast<int>(len), arg);
}

}  // namespace

void _initialize_cp_support() {
  add_prefix_cmd("cplus", class_maintenance, maint_cplus_command, _("C++ maintenance commands."),
                 &maint_cplus_cmd_list, "maintenance cplus ", 0, &maintenancelist);
  // The alias refers to "cplus" by name in the same list, so it is added after that command.
  add_alias_cmd("cp", "cplus", class_maintenance, 1, &maintenancelist);
  add_cmd("first_component", class_maintenance, first_component_command,
          _("Print the first class/namespace component of NAME."), &maint_cplus_cmd_list);
}
