// Printer of demangle_component trees as C++ (or Java) text.
//
// C++ declarators put the name inside the type ("int (*f)(char)"), so the printer keeps a
// stack of pending modifiers: a pointer, a qualifier or the function's name is pushed
// before the type below it is printed, and whichever rule knows where it belongs (the
// function-type or array rule) prints it and marks it printed. Anything left unprinted
// is printed by the node that pushed it. Output goes through a 256-byte buffer handed to
// a callback whenever it fills, so printing never allocates.
//
// The recursion depth and the amount of work are bounded: a tree shares nodes through
// substitutions and template parameters, so a short name could otherwise expand to an
// exponential amount of text.
#include <cstring>

#include "support/demangle.h"
#include "support/demangle_print.h"

namespace {

using Node = demangle_component;

// Limit on nested comp calls, which bounds the use of the C++ stack: the 1025th nested call fails
// the whole print.
constexpr int kMaxPrintDepth = 1024;
// Characters plus nodes visited for a tree of unknown origin; far above any real name's
// text.
constexpr long kPrintBudget = 1L << 26;

// Stack of the templates whose parameters are in scope, innermost first. The entries are locals of
// the printing methods, so each must be unlinked before the method that declared it returns
// normally.
struct PrintTemplate {
  PrintTemplate* next;
  // A DCOMP_TEMPLATE node; its right child is the argument list that template_argument walks.
  const Node* template_decl;
};

// One pending modifier. Entries live in the stack frames of comp and are linked innermost first,
// so the head of the list is the part of the declarator that stands closest to the type below it.
struct PrintMod {
  PrintMod* next;
  const Node* mod;
  // Set by whoever prints the entry, so that the node that pushed it knows on return whether it
  // still has to print it.
  bool printed;
  // Template scope at the time of the push. The entry may be printed much later, under another
  // scope, so mod_list switches back to this one to resolve its parameters.
  PrintTemplate* templates;
};

// State of one print. Once failed is set it is never cleared: comp and append turn into no-ops,
// and the callers unwind without having to check each step.
struct Printer {
  int options;
  char buf[256];
  size_t len = 0;
  // Last character appended, kept apart from buf because a flush empties the buffer while the
  // spacing rules still need to look back.
  char last_char = '\0';
  demangle_callback callback;
  void* opaque;
  PrintTemplate* templates = nullptr;
  PrintMod* modifiers = nullptr;
  bool failed = false;
  int depth = 0;
  // Drops by one for each comp call that gets past the null and depth checks and by one for each
  // character appended; the print fails when it would go below zero.
  long budget = kPrintBudget;

  bool java() const { return (options & DEMANGLE_JAVA) != 0; }

  // Uses the 256th byte for the terminator, which is why append and append_slow never let len
  // exceed 255.
  void flush() {
    buf[len] = '\0';
    callback(buf, len, opaque);
    len = 0;
  }
  // The common case, text that fits, stays inline; the rest goes through append_slow.
  __attribute__((always_inline)) void append(const char* s, size_t n) {
    // The strict comparisons leave room for the terminator and send text that uses up the exact
    // remaining budget to append_slow. An n of zero must not get through, because s[n - 1] is read
    // below.
    if (len + n < sizeof buf && static_cast<long>(n) < budget && n != 0 && !failed) {
      budget -= static_cast<long>(n);
      char* d = buf + len;
      len += n;
      last_char = s[n - 1];
      if (n <= 8) {
        for (size_t i = 0; i < n; ++i) d[i] = s[i];
      } else {
        std::memcpy(d, s, n);
      }
      return;
    }
    append_slow(s, n);
  }
  void append_slow(const char* s, size_t n) {
    if (failed || n == 0) return;
    budget -= static_cast<long>(n);
    // Text that goes over the budget is dropped whole, but what is already in the buffer stays
    // there and still reaches the callback in the final flush.
    if (budget < 0) {
      failed = true;
      return;
    }
    last_char = s[n - 1];
    // The buffer is handed over whenever it holds 255 characters.
    while (n > 0) {
      // Flushing waits until there is another character to store. With an empty buffer, 300
      // characters become a copy of 255, a flush and a copy of 45 that stays in the buffer.
      if (len == sizeof buf - 1) flush();
      size_t k = sizeof buf - 1 - len;
      if (k > n) k = n;
      std::memcpy(buf + len, s, k);
      len += k;
      s += k;
      n -= k;
    }
  }
  template <size_t N>
  __attribute__((always_inline)) void text(const char (&s)[N]) {
    // N counts the literal's terminating null, so one less is appended.
    append(s, N - 1);
  }

  void comp(const Node* dc);
  const Node* template_argument(const Node* param);
  bool collapse_reference(const Node* dc);
  // comp, with the commonest leaves printed inline.
  __attribute__((always_inline)) void comp_leaf_inline(const Node* dc) {
    // Leaves printed here cost their characters but no node and no depth. Java goes through comp
    // because its names need unescaping and its builtin types are spelled differently; a null also
    // goes there, to set failed.
    if (dc != nullptr && !failed) {
      if (dc->type == DCOMP_NAME && (options & DEMANGLE_JAVA) == 0) {
        append(dc->u.name.s, static_cast<size_t>(dc->u.name.len));
        return;
      }
      if (dc->type == DCOMP_BUILTIN_TYPE && (options & DEMANGLE_JAVA) == 0) {
        append(dc->u.builtin->name, static_cast<size_t>(dc->u.builtin->len));
        return;
      }
    }
    comp(dc);
  }
  void mod_list(PrintMod* mods, bool suffix);
  void mod(const Node* mod);
  void function_type(const Node* dc, PrintMod* mods);
  void array_type(const Node* dc, PrintMod* mods);
  void expr_op(const Node* dc);
  void cast(const Node* dc);
  void java_identifier(const char* name, int len);
  void template_args_bracketed(const Node* args);
};

inline const Node* left(const Node* dc) { return dc->u.sub.left; }
inline const Node* right(const Node* dc) { return dc->u.sub.right; }

// Qualifiers of a type, as opposed to the _THIS kinds below, which belong to a member function and
// are printed after its parameter list.
inline bool is_plain_qualifier(demangle_component_type t) {
  return t == DCOMP_RESTRICT || t == DCOMP_VOLATILE || t == DCOMP_CONST;
}
inline bool is_this_qualifier(demangle_component_type t) {
  return t == DCOMP_RESTRICT_THIS || t == DCOMP_VOLATILE_THIS || t == DCOMP_CONST_THIS;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Java identifiers carry other characters as "__U" hex digits "_".
void Printer::java_identifier(const char* name, int len) {
  const char* end = name + len;
  for (const char* p = name; p < end; ++p) {
    // Needs at least one character after "__U". For example "__U24_" reads 2, then 2 * 16 + 4 =
    // 36, and prints '$'.
    if (end - p > 3 && p[0] == '_' && p[1] == '_' && p[2] == 'U') {
      unsigned long c = 0;
      const char* q = p + 3;
      for (; q < end; ++q) {
        int dig = hex_digit(*q);
        if (dig < 0) break;
        // Stops growing once the value is 256 or more, so a long run of digits cannot overflow,
        // yet the value stays out of range and the test below rejects it.
        if (c < 256) c = c * 16 + dig;
      }
      if (q < end && *q == '_' && c < 256) {
        char ch = static_cast<char>(c);
        append(&ch, 1);
        // Leaves p on the closing '_', which the loop's increment then skips. When the escape is
        // rejected, p has not moved and its first underscore is printed as ordinary text.
        p = q;
        continue;
      }
    }
    append(p, 1);
  }
}

void Printer::template_args_bracketed(const Node* args) {
  // Keeps a name that ends in '<' apart from its arguments: operator< with int prints as
  // "operator< <int>", not "operator<<int>".
  if (last_char == '<') text(" ");
  text("<");
  comp(args);
  // Never two '>' in a row.
  if (last_char == '>') text(" ");
  text(">");
}

void Printer::expr_op(const Node* dc) {
  // Inside an expression an operator is its bare symbol, "+", where comp would print "operator+".
  if (dc->type == DCOMP_OPERATOR)
    append(dc->u.op->name, dc->u.op->len);
  else
    comp(dc);
}

void Printer::cast(const Node* dc) {
  const Node* target = left(dc);
  if (target == nullptr || target->type != DCOMP_TEMPLATE) {
    comp(target);
    return;
  }
  // The template's own parameters refer to its arguments while its name is printed.
  PrintMod* hold_mods = modifiers;
  modifiers = nullptr;
  PrintTemplate dpt{templates, target};
  templates = &dpt;
  comp(left(target));
  // Popped before the arguments are printed, because parameters inside them belong to the
  // enclosing template and not to this one.
  templates = dpt.next;
  template_args_bracketed(right(target));
  modifiers = hold_mods;
}

void Printer::comp(const Node* dc) {
  if (failed) return;
  // The depth is not given back on this path, which does no harm because failed stops every later
  // call on the first line.
  if (dc == nullptr || ++depth > kMaxPrintDepth || --budget < 0) {
    failed = true;
    return;
  }
  // Gives the depth back on each of the many returns from the switch below.
  struct DepthRelease {
    int& d;
    ~DepthRelease() { --d; }
  } release{depth};

  switch (dc->type) {
    case DCOMP_NAME:
      if (java())
        java_identifier(dc->u.name.s, dc->u.name.len);
      else
        append(dc->u.name.s, dc->u.name.len);
      return;

    case DCOMP_QUAL_NAME:
    case DCOMP_LOCAL_NAME:
      comp_leaf_inline(left(dc));
      if (java())
        text(".");
      else
        text("::");
      comp_leaf_inline(right(dc));
      return;

    case DCOMP_TYPED_NAME: {
      // Push the name side so that the type prints it where the declarator goes.
      PrintMod adpm[4];
      // For "int A::f(char) const" the left side is a const-this node over A::f. The const is
      // pushed first and the name on top of it, so function_type prints the name before "(char)"
      // and finds the const for the suffix after it.
      unsigned i = 0;
      PrintMod* hold_modifiers = modifiers;
      const Node* typed_name = left(dc);
      while (typed_name != nullptr) {
        // Four slots hold three qualifiers and the name; a longer chain fails rather than run past
        // the array.
        if (i >= 4) {
          failed = true;
          return;
        }
        adpm[i] = {modifiers, typed_name, false, templates};
        modifiers = &adpm[i];
        ++i;
        if (!is_this_qualifier(typed_name->type)) break;
        typed_name = left(typed_name);
      }
      if (typed_name == nullptr) {
        failed = true;
        return;
      }
      PrintTemplate dpt;
      // The signature of a template function refers to the function's own arguments, so its
      // parameters are resolved against this template while the type is printed. The entries
      // pushed above recorded the outer scope, which is the one the name itself needs.
      if (typed_name->type == DCOMP_TEMPLATE) {
        dpt = {templates, typed_name};
        templates = &dpt;
      }
      if (typed_name->type == DCOMP_LOCAL_NAME) {
        // Qualifiers of a local function go below the local name on the stack.
        const Node* local = right(typed_name);
        while (local != nullptr && is_this_qualifier(local->type)) {
          if (i >= 4) {
            failed = true;
            return;
          }
          // Moves the local name up one slot and puts the qualifier in the slot it left, so the
          // name stays on top. With one entry, slot 0 (name) becomes slot 1 (name) over slot 0
          // (const); the old link to the entries below stays in slot 0.
          adpm[i] = adpm[i - 1];
          adpm[i].next = &adpm[i - 1];
          modifiers = &adpm[i];
          adpm[i - 1].mod = local;
          adpm[i - 1].printed = false;
          adpm[i - 1].templates = templates;
          ++i;
          local = left(local);
        }
      }
      comp(right(dc));
      if (typed_name->type == DCOMP_TEMPLATE) templates = dpt.next;
      // A function type has already printed the entries. For a plain type such as int nobody has,
      // so the name follows here after a space, as in "int x".
      while (i > 0) {
        --i;
        if (!adpm[i].printed) {
          text(" ");
          mod(adpm[i].mod);
        }
      }
      modifiers = hold_modifiers;
      return;
    }

    case DCOMP_TEMPLATE: {
      PrintMod* hold_modifiers = modifiers;
      // Without this, a pointer to A<int ()> would lose its '*' to the function type inside the
      // angle brackets.
      modifiers = nullptr;
      const Node* dcl = left(dc);
      // In Java an array is a template named JArray in the tree: JArray with argument int prints
      // as "int[]".
      if (java() && dcl != nullptr && dcl->type == DCOMP_NAME && dcl->u.name.len == 6 &&
          std::memcmp(dcl->u.name.s, "JArray", 6) == 0) {
        comp(right(dc));
        text("[]");
      } else {
        comp_leaf_inline(dcl);
        template_args_bracketed(right(dc));
      }
      modifiers = hold_modifiers;
      return;
    }

    case DCOMP_TEMPLATE_PARAM: {
      const Node* a = template_argument(dc);
      if (a == nullptr) return;
      // The argument's own parameters refer to the enclosing template.
      PrintTemplate* hold = templates;
      // If the scope stayed, an argument that itself mentions parameter 0 would resolve to itself
      // again and recurse until the depth limit. The scope is not null here, since
      // template_argument has just found an argument in it.
      templates = hold->next;
      comp(a);
      templates = hold;
      return;
    }

    case DCOMP_CTOR:
      comp_leaf_inline(dc->u.xtor.name);
      return;
    case DCOMP_DTOR:
      text("~");
      comp_leaf_inline(dc->u.xtor.name);
      return;

    case DCOMP_VTABLE: text("vtable for "); comp(left(dc)); return;
    case DCOMP_VTT: text("VTT for "); comp(left(dc)); return;
    case DCOMP_CONSTRUCTION_VTABLE:
      text("construction vtable for ");
      comp(left(dc));
      text("-in-");
      comp(right(dc));
      return;
    case DCOMP_TYPEINFO: text("typeinfo for "); comp(left(dc)); return;
    case DCOMP_TYPEINFO_NAME: text("typeinfo name for "); comp(left(dc)); return;
    case DCOMP_TYPEINFO_FN: text("typeinfo fn for "); comp(left(dc)); return;
    case DCOMP_THUNK: text("non-virtual thunk to "); comp(left(dc)); return;
    case DCOMP_VIRTUAL_THUNK: text("virtual thunk to "); comp(left(dc)); return;
    case DCOMP_COVARIANT_THUNK: text("covariant return thunk to "); comp(left(dc)); return;
    case DCOMP_JAVA_CLASS: text("java Class for "); comp(left(dc)); return;
    case DCOMP_GUARD: text("guard variable for "); comp(left(dc)); return;
    case DCOMP_REFTEMP: text("reference temporary for "); comp(left(dc)); return;
    case DCOMP_HIDDEN_ALIAS: text("hidden alias for "); comp(left(dc)); return;
    case DCOMP_JAVA_RESOURCE: text("java resource "); comp(left(dc)); return;

    case DCOMP_SUB_STD:
      append(dc->u.name.s, dc->u.name.len);
      return;

    case DCOMP_RESTRICT:
    case DCOMP_VOLATILE:
    case DCOMP_CONST:
      // A qualifier that is already pending on the stack is not printed twice.
      for (PrintMod* p = modifiers; p != nullptr; p = p->next) {
        // Entries already printed are passed over, and the first pending entry that is not a plain
        // qualifier ends the search, because a const beyond a pointer applies to another level of
        // the type.
        if (p->printed) continue;
        if (!is_plain_qualifier(p->mod->type)) break;
        if (p->mod->type == dc->type) {
          // For const T with T = const int, the outer const is pending when the inner one is
          // reached, so just the inner type is printed and the result has one const.
          comp(left(dc));
          return;
        }
      }
      [[fallthrough]];
    case DCOMP_REFERENCE:
    case DCOMP_RVALUE_REFERENCE:
      if (collapse_reference(dc)) return;
      [[fallthrough]];
    case DCOMP_RESTRICT_THIS:
    case DCOMP_VOLATILE_THIS:
    case DCOMP_CONST_THIS:
    case DCOMP_VENDOR_QUAL:
    case DCOMP_POINTER:
    case DCOMP_COMPLEX:
    case DCOMP_IMAGINARY: {
      // For a pointer to int nothing below prints the entry, so "int" is followed by '*' here. For
      // a pointer to a function, function_type prints the '*' inside its parentheses and marks the
      // entry, and nothing is added.
      PrintMod dpm{modifiers, dc, false, templates};
      modifiers = &dpm;
      comp_leaf_inline(left(dc));
      if (!dpm.printed) mod(dc);
      modifiers = dpm.next;
      return;
    }

    case DCOMP_BUILTIN_TYPE:
      if (java())
        append(dc->u.builtin->java_name, dc->u.builtin->java_len);
      else
        append(dc->u.builtin->name, dc->u.builtin->len);
      return;

    case DCOMP_VENDOR_TYPE:
      comp(left(dc));
      return;

    case DCOMP_FUNCTION_TYPE: {
      bool postfix = (options & DEMANGLE_RET_POSTFIX) != 0;
      // In this mode the name and parameters come first and the return type follows them.
      if (postfix) function_type(dc, modifiers);
      if (left(dc) != nullptr) {
        // The function is pushed as a modifier of its own return type, since that type may have to
        // wrap around it. For f(char) returning a pointer to a function, the result is "int
        // (*f(char))()": the inner function type prints '*' and then, through mod_list, the whole
        // of f(char).
        PrintMod dpm{modifiers, dc, false, templates};
        modifiers = &dpm;
        comp(left(dc));
        modifiers = dpm.next;
        // The return type has printed this function in its middle, so printing it again would
        // duplicate it.
        if (dpm.printed) return;
        if (!postfix) text(" ");
      }
      if (!postfix) function_type(dc, modifiers);
      return;
    }

    case DCOMP_ARRAY_TYPE: {
      PrintMod adpm[4];
      unsigned i = 1;
      PrintMod* hold_modifiers = modifiers;
      // Pushed so that an element type that is itself an array can print this array's bound before
      // its own.
      adpm[0] = {modifiers, dc, false, templates};
      modifiers = &adpm[0];
      // Qualifiers that apply to the array apply to its elements: move them up.
      for (PrintMod* p = hold_modifiers; p != nullptr; p = p->next) {
        if (!is_plain_qualifier(p->mod->type)) break;
        if (!p->printed) {
          if (i >= 4) {
            failed = true;
            return;
          }
          // Copied above the array's entry so that the element type meets the qualifiers first. A
          // const array of 10 ints thus prints as "int const [10]".
          adpm[i] = *p;
          adpm[i].next = modifiers;
          modifiers = &adpm[i];
          // Stops the node that pushed the original from printing the qualifier a second time
          // after the array.
          p->printed = true;
          ++i;
        }
      }
      comp(right(dc));
      modifiers = hold_modifiers;
      // An inner array has printed this bound, and the copied qualifiers along with it, so nothing
      // is left to do.
      if (adpm[0].printed) return;
      while (i > 1) {
        --i;
        mod(adpm[i].mod);
      }
      // Whatever is still pending goes between the element type and the bound: a pointer to an
      // array of 10 ints gives "int (*) [10]".
      array_type(dc, modifiers);
      return;
    }

    case DCOMP_PTRMEM_TYPE: {
      // The left child is the class and the right child the member's type. A member function
      // prints this entry inside its parentheses, "int (A::*)(char)"; for a data member it is left
      // to the code below, "int A::*".
      PrintMod dpm{modifiers, dc, false, templates};
      modifiers = &dpm;
      comp(right(dc));
      modifiers = dpm.next;
      if (!dpm.printed) {
        text(" ");
        comp(left(dc));
        text("::*");
      }
      return;
    }

    case DCOMP_ARGLIST:
    case DCOMP_TEMPLATE_ARGLIST:
      // Long lists are walked in a loop so that their length does not count as depth.
      for (;;) {
        comp_leaf_inline(left(dc));
        dc = right(dc);
        // Stepping to the next list node charges no node, but the separator costs two characters,
        // so the budget still bounds the walk.
        if (dc == nullptr || failed) return;
        text(", ");
        if (dc->type != DCOMP_ARGLIST && dc->type != DCOMP_TEMPLATE_ARGLIST) {
          comp(dc);
          return;
        }
      }

    case DCOMP_OPERATOR: {
      const demangle_operator_info* op = dc->u.op;
      text("operator");
      // A space is needed for word operators such as "operator new", but not for symbols such as
      // "operator+".
      if (op->name[0] >= 'a' && op->name[0] <= 'z') text(" ");
      append(op->name, op->len);
      return;
    }

    case DCOMP_EXTENDED_OPERATOR:
      text("operator ");
      comp(dc->u.ext_op.name);
      return;

    case DCOMP_CAST:
      text("operator ");
      cast(dc);
      return;

    case DCOMP_UNARY:
      if (left(dc) == nullptr) {
        failed = true;
        return;
      }
      // A cast used as an expression is a type in parentheses, "(int)(x)", without the "operator "
      // that comp would put in front of it.
      if (left(dc)->type != DCOMP_CAST) {
        expr_op(left(dc));
      } else {
        text("(");
        cast(left(dc));
        text(")");
      }
      text("(");
      comp(right(dc));
      text(")");
      return;

    case DCOMP_BINARY: {
      // The operands hang from a DCOMP_BINARY_ARGS node and each gets its own parentheses, "(a) +
      // (b)", so no precedence has to be worked out.
      const Node* args = right(dc);
      const Node* op = left(dc);
      if (args == nullptr || args->type != DCOMP_BINARY_ARGS || op == nullptr) {
        failed = true;
        return;
      }
      // A '>' inside template arguments would end them.
      bool gt = op->type == DCOMP_OPERATOR && op->u.op->len == 1 && op->u.op->name[0] == '>';
      if (gt) text("(");
      text("(");
      comp(left(args));
      text(") ");
      expr_op(op);
      text(" (");
      comp(right(args));
      text(")");
      if (gt) text(")");
      return;
    }

    case DCOMP_TRINARY: {
      // The first argument node holds the condition on the left and, on the right, a second node
      // with the two alternatives. The whole shape is checked before anything is printed.
      const Node* a1 = right(dc);
      if (left(dc) == nullptr || a1 == nullptr || a1->type != DCOMP_TRINARY_ARG1 ||
          right(a1) == nullptr || right(a1)->type != DCOMP_TRINARY_ARG2) {
        failed = true;
        return;
      }
      text("(");
      comp(left(a1));
      text(") ");
      expr_op(left(dc));
      text(" (");
      comp(left(right(a1)));
      text(") : (");
      comp(right(right(a1)));
      text(")");
      return;
    }

    case DCOMP_LITERAL:
    case DCOMP_LITERAL_NEG: {
      const Node* t = left(dc);
      const Node* value = right(dc);
      if (t == nullptr || value == nullptr) {
        failed = true;
        return;
      }
      demangle_print_kind kind = DEMANGLE_PRINT_DEFAULT;
      bool negative = dc->type == DCOMP_LITERAL_NEG;
      // Integer literals print without a cast, with the suffix that gives their type: 5 as
      // unsigned long is "5ul", and a negated long 5 is "-5l". The sign comes from the node type
      // and is added here.
      if (t->type == DCOMP_BUILTIN_TYPE) {
        kind = t->u.builtin->print;
        switch (kind) {
          case DEMANGLE_PRINT_INT:
          case DEMANGLE_PRINT_UNSIGNED:
          case DEMANGLE_PRINT_LONG:
          case DEMANGLE_PRINT_UNSIGNED_LONG:
          case DEMANGLE_PRINT_LONG_LONG:
          case DEMANGLE_PRINT_UNSIGNED_LONG_LONG:
            if (value->type == DCOMP_NAME) {
              if (negative) text("-");
              comp(value);
              switch (kind) {
                case DEMANGLE_PRINT_UNSIGNED: text("u"); break;
                case DEMANGLE_PRINT_LONG: text("l"); break;
                case DEMANGLE_PRINT_UNSIGNED_LONG: text("ul"); break;
                case DEMANGLE_PRINT_LONG_LONG: text("ll"); break;
                case DEMANGLE_PRINT_UNSIGNED_LONG_LONG: text("ull"); break;
                default: break;
              }
              return;
            }
            break;
          case DEMANGLE_PRINT_BOOL:
            // Only a single '0' or '1' becomes a keyword; a bool with any other value takes the
            // cast form below, for example "(bool)2".
            if (value->type == DCOMP_NAME && value->u.name.len == 1 && !negative) {
              if (value->u.name.s[0] == '0') {
                text("false");
                return;
              }
              if (value->u.name.s[0] == '1') {
                text("true");
                return;
              }
            }
            break;
          default:
            break;
        }
      }
      // General form, a cast followed by the value, as in "(char)97". The value text of a floating
      // type is put in brackets unchanged, not converted to a decimal number.
      text("(");
      comp(t);
      text(")");
      if (negative) text("-");
      if (kind == DEMANGLE_PRINT_FLOAT) text("[");
      comp(value);
      if (kind == DEMANGLE_PRINT_FLOAT) text("]");
      return;
    }

    case DCOMP_COMPOUND_NAME:
      comp(left(dc));
      comp(right(dc));
      return;

    case DCOMP_CHARACTER: {
      char c = static_cast<char>(dc->u.character);
      append(&c, 1);
      return;
    }

    case DCOMP_TAGGED_NAME:
      comp(left(dc));
      text("[abi:");
      comp(right(dc));
      text("]");
      return;

    // Includes nodes that have meaning only under their parent, such as DCOMP_BINARY_ARGS, when
    // they turn up on their own.
    default:
      failed = true;
      return;
  }
}

// The argument a template parameter stands for in the innermost template being printed;
// null (and the print failed) when there is none.
const Node* Printer::template_argument(const Node* param) {
  if (templates == nullptr) {
    failed = true;
    return nullptr;
  }
  long i = param->u.number;
  // Walks the list with a zero-based index: parameter 1 skips one entry and takes the second.
  const Node* a = right(templates->template_decl);
  for (; a != nullptr; a = right(a)) {
    if (a->type != DCOMP_TEMPLATE_ARGLIST) {
      failed = true;
      return nullptr;
    }
    if (i <= 0) break;
    --i;
  }
  // Catches an index past the end of the list, where a is null, and a negative one, where the loop
  // stops at once with i still below zero.
  if (i != 0 || a == nullptr) {
    failed = true;
    return nullptr;
  }
  return left(a);
}

// A reference to a template parameter whose argument is itself a reference is one
// reference, by the language's collapsing rule: an lvalue reference when either is one
// (T& and T&& with T = int& are int&), else an rvalue reference. Prints the collapsed
// type and says so; false leaves the reference to the caller.
bool Printer::collapse_reference(const Node* dc) {
  const Node* sub = left(dc);
  if (sub == nullptr || sub->type != DCOMP_TEMPLATE_PARAM) return false;
  const Node* a = template_argument(sub);
  if (a == nullptr) return true;
  // Not a reference, so there is nothing to collapse and the caller prints the parameter in the
  // normal way.
  if (a->type != DCOMP_REFERENCE && a->type != DCOMP_RVALUE_REFERENCE) return false;
  PrintTemplate* hold = templates;
  // As in comp, the argument's own parameters belong to the enclosing template. If the argument
  // refers to a parameter of that template, the comp call below can collapse again one level
  // further out.
  templates = hold->next;
  if (a->type == DCOMP_REFERENCE || a->type == dc->type) {
    comp(a);
  } else {
    // T& with T = U&&: U&.
    Node lvalue = *dc;
    lvalue.u.sub.left = const_cast<Node*>(left(a));
    lvalue.u.sub.right = nullptr;
    comp(&lvalue);
  }
  templates = hold;
  return true;
}

// Prints the pending modifiers that are not printed yet; _THIS qualifiers only as suffix.
void Printer::mod_list(PrintMod* mods, bool suffix) {
  // function_type calls this twice on one list: first for what goes before the parameters, passing
  // over _THIS qualifiers, then with suffix set to print those after the closing parenthesis.
  for (; mods != nullptr && !failed; mods = mods->next) {
    if (mods->printed || (!suffix && is_this_qualifier(mods->mod->type))) continue;
    // Marked before printing, so that nested calls that walk the same list do not print it again.
    mods->printed = true;
    PrintTemplate* hold_dpt = templates;
    templates = mods->templates;
    const Node* m = mods->mod;
    if (m->type == DCOMP_FUNCTION_TYPE) {
      // The rest of the list belongs inside this function's declarator, so it is handed over and
      // the loop ends here; arrays work the same way.
      function_type(m, mods->next);
      templates = hold_dpt;
      return;
    }
    if (m->type == DCOMP_ARRAY_TYPE) {
      array_type(m, mods->next);
      templates = hold_dpt;
      return;
    }
    if (m->type == DCOMP_LOCAL_NAME) {
      // The enclosing function prints without our modifiers; the local entity's
      // qualifiers are printed by the function type that follows.
      PrintMod* hold_modifiers = modifiers;
      modifiers = nullptr;
      comp(left(m));
      modifiers = hold_modifiers;
      if (java())
        text(".");
      else
        text("::");
      // Qualifiers wrapped around the local entity were pushed separately by the DCOMP_TYPED_NAME
      // case, so they are stepped over here and come out after the parameters.
      const Node* dc = right(m);
      while (dc != nullptr && is_this_qualifier(dc->type)) dc = left(dc);
      comp(dc);
      templates = hold_dpt;
      return;
    }
    mod(m);
    templates = hold_dpt;
  }
}

// Prints the text of one modifier and not the type it applies to. The default handles names, which
// are pushed as modifiers too.
void Printer::mod(const Node* m) {
  switch (m->type) {
    case DCOMP_RESTRICT: case DCOMP_RESTRICT_THIS: text(" restrict"); return;
    case DCOMP_VOLATILE: case DCOMP_VOLATILE_THIS: text(" volatile"); return;
    case DCOMP_CONST: case DCOMP_CONST_THIS: text(" const"); return;
    case DCOMP_VENDOR_QUAL: text(" "); comp(right(m)); return;
    case DCOMP_POINTER:
      // Java text has no pointer sign: a reference to an object is written as the class name
      // alone.
      if (!java()) text("*");
      return;
    case DCOMP_REFERENCE: text("&"); return;
    case DCOMP_RVALUE_REFERENCE: text("&&"); return;
    case DCOMP_COMPLEX: text(" complex "); return;
    case DCOMP_IMAGINARY: text(" imaginary "); return;
    case DCOMP_PTRMEM_TYPE:
      // No space right after an opening parenthesis, which gives "(A::*" in a member function
      // pointer but "int A::*" for a data member.
      if (last_char != '(') text(" ");
      comp(left(m));
      text("::*");
      return;
    case DCOMP_TYPED_NAME: comp(left(m)); return;
    default: comp(m); return;
  }
}

void Printer::function_type(const Node* dc, PrintMod* mods) {
  // Pointers, references and qualifiers bind to the function only inside parentheses, "int
  // (*)(char)", while a plain name needs none, "int f(char)". The scan ends at the first entry
  // that calls for them or has already been printed.
  bool need_paren = false, saw_mod = false, need_space = false;
  for (PrintMod* p = mods; p != nullptr; p = p->next) {
    if (p->printed) break;
    saw_mod = true;
    switch (p->mod->type) {
      case DCOMP_POINTER: case DCOMP_REFERENCE: case DCOMP_RVALUE_REFERENCE:
        need_paren = true;
        break;
      case DCOMP_RESTRICT: case DCOMP_VOLATILE: case DCOMP_CONST: case DCOMP_VENDOR_QUAL:
      case DCOMP_COMPLEX: case DCOMP_IMAGINARY: case DCOMP_PTRMEM_TYPE:
        need_space = true;
        need_paren = true;
        break;
      default:
        break;
    }
    if (need_paren) break;
  }
  // A function type with a return type and nothing pending still gets an empty pair, so int taking
  // a char prints as "int ()(char)".
  if (left(dc) != nullptr && !saw_mod) need_paren = true;
  if (need_paren) {
    if (!need_space && last_char != '(' && last_char != '*') need_space = true;
    if (need_space && last_char != ' ') text(" ");
    text("(");
  }
  PrintMod* hold_modifiers = modifiers;
  // The parameters must not see the modifiers of this function. The mod_list calls are not
  // affected, because they get their list as an argument.
  modifiers = nullptr;
  mod_list(mods, false);
  if (need_paren) text(")");
  text("(");
  if (right(dc) != nullptr) comp(right(dc));
  text(")");
  mod_list(mods, true);
  modifiers = hold_modifiers;
}

void Printer::array_type(const Node* dc, PrintMod* mods) {
  // Only the first unprinted modifier decides. Another array there has printed its own bound just
  // before, so the bounds join up: an array of 2 arrays of 3 ints gives "int [2][3]".
  bool need_space = true;
  if (mods != nullptr) {
    bool need_paren = false;
    for (PrintMod* p = mods; p != nullptr; p = p->next) {
      if (p->printed) continue;
      if (p->mod->type == DCOMP_ARRAY_TYPE)
        need_space = false;
      else
        need_paren = true;
      break;
    }
    if (need_paren) text(" (");
    mod_list(mods, false);
    if (need_paren) text(")");
  }
  if (need_space) text(" ");
  text("[");
  // An array of unknown bound has no left child and prints as "[]".
  if (left(dc) != nullptr) comp(left(dc));
  text("]");
}

}  // namespace

namespace ixo {

// Returns 1 on success and 0 on failure. The callback receives text as the print goes along, so
// after a failure it may already hold part of a name, which the caller has to discard.
int demangle_print_with_budget(int options, const demangle_component* tree,
                               demangle_callback callback, void* opaque, long budget) {
  Printer dpi;
  dpi.options = options;
  dpi.callback = callback;
  dpi.opaque = opaque;
  dpi.budget = budget;
  dpi.comp(tree);
  // Done even when the buffer is empty or the print has failed, so the callback runs at least
  // once, possibly with length 0.
  dpi.flush();
  return dpi.failed ? 0 : 1;
}

}  // namespace ixo

int cplus_demangle_print_callback(int options, const demangle_component* tree,
                                  demangle_callback callback, void* opaque) {
  return ixo::demangle_print_with_budget(options, tree, callback, opaque, kPrintBudget);
}

namespace ixo {

void growable_string_resize(GrowableString* dgs, size_t need) {
  // A failure is permanent: later pieces are dropped, so the result cannot end up with a gap in
  // the middle.
  if (dgs->allocation_failed) return;
  // Capacity doubles, which keeps the number of reallocations low: from nothing, a need of 33 goes
  // 2, 4, 8, 16, 32, 64.
  size_t newalc = dgs->allocated > 0 ? dgs->allocated : 2;
  while (newalc < need) newalc <<= 1;
  char* newbuf = static_cast<char*>(realloc(dgs->text, newalc));
  if (newbuf == nullptr) {
    // A failed realloc leaves the old block allocated, so it has to be freed here.
    free(dgs->text);
    dgs->text = nullptr;
    dgs->length = 0;
    dgs->allocated = 0;
    dgs->allocation_failed = true;
    return;
  }
  dgs->text = newbuf;
  dgs->allocated = newalc;
}

void growable_string_callback(const char* s, size_t l, void* opaque) {
  GrowableString* dgs = static_cast<GrowableString*>(opaque);
  // The extra byte is for the terminator, which is rewritten after each piece. An empty first
  // piece therefore still allocates and yields a valid empty string.
  size_t need = dgs->length + l + 1;
  if (need > dgs->allocated) growable_string_resize(dgs, need);
  if (dgs->allocation_failed) return;
  std::memcpy(dgs->text + dgs->length, s, l);
  dgs->text[dgs->length + l] = '\0';
  dgs->length += l;
}

}  // namespace ixo

// Returns a string that the caller must free. *allocated_size receives the capacity of the block,
// not the length of the text. With a null result, 1 means that memory ran out and 0 that the tree
// could not be printed.
char* cplus_demangle_print(int options, const demangle_component* tree, int estimated_length,
                           size_t* allocated_size) {
  ixo::GrowableString dgs;
  // The estimate merely saves reallocations; the string still grows when it is too small, and zero
  // or a negative value is ignored.
  if (estimated_length > 0) ixo::growable_string_resize(&dgs, static_cast<size_t>(estimated_length));
  if (!cplus_demangle_print_callback(options, tree, ixo::growable_string_callback, &dgs)) {
    // Drops the partial text that was collected before the print failed.
    free(dgs.text);
    *allocated_size = 0;
    return nullptr;
  }
  *allocated_size = dgs.allocation_failed ? 1 : dgs.allocated;
  return dgs.text;
}
