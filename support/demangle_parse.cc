// Reader of names mangled under the current C++ ABI ("_Z" names) and of bare mangled types.
//
// A recursive-descent parser with one character of look-ahead (two in a few places). Nodes
// come from a node array and substitution candidates go to a table, both provided by the
// caller and sized from the text's length; running out of either is an ordinary failure.
// Every rule answers null on malformed input and the null propagates to the top. The
// recursion depth is bounded so that hostile names fail instead of exhausting the stack.
#include <climits>
#include <cstring>

#include "support/demangle.h"

namespace {

using Node = demangle_component;
using State = demangle_parse_state;

constexpr int kOperatorCount = 49;  // rows of cplus_demangle_operators before the end row

// Deeper nesting than any real symbol; past it the parse fails.
constexpr int kMaxParseDepth = 1024;

// One row per letter that may follow 'S' for a name of the standard library. The short text is
// used by default, the full text when verbose output is asked for or a constructor or destructor
// follows.
struct StandardSub {
  char letter;
  const char* short_text;
  int short_len;
  const char* full_text;
  int full_len;
  const char* last_name;  // name a following constructor or destructor takes, or null
  int last_name_len;
};

#define SS(c, s, f, l) {c, s, sizeof s - 1, f, sizeof f - 1, l, sizeof l - 1}
// The 't' row is spelled out because the macro measures its last argument with sizeof, which would
// not give 0 for a null pointer. With no last name, reading "St" leaves last_source_name as it
// was.
const StandardSub kStandardSubs[] = {
    {'t', "std", 3, "std", 3, nullptr, 0},
    SS('a', "std::allocator", "std::allocator", "allocator"),
    SS('b', "std::basic_string", "std::basic_string", "basic_string"),
    SS('s', "std::string", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >",
       "basic_string"),
    SS('i', "std::istream", "std::basic_istream<char, std::char_traits<char> >", "basic_istream"),
    SS('o', "std::ostream", "std::basic_ostream<char, std::char_traits<char> >", "basic_ostream"),
    SS('d', "std::iostream", "std::basic_iostream<char, std::char_traits<char> >", "basic_iostream"),
};
#undef SS

// Answers '\0' at the end of the text, so the rules can test the next character without a bounds
// check, and the end matches none of the letters they look for.
inline char peek(const State* d) { return d->cursor < d->end ? *d->cursor : '\0'; }
inline char peek_next(const State* d) { return d->cursor + 1 < d->end ? d->cursor[1] : '\0'; }
inline void advance(State* d, int n = 1) { d->cursor += n; }
// Stays put at the end of the text, so reading two letters from a text with one left gives that
// letter and '\0' without moving the cursor past end.
inline char next_char(State* d) {
  char c = peek(d);
  if (c != '\0') ++d->cursor;
  return c;
}
// Consumes c when it is next. c must not be '\0': peek answers that at the end too, and the cursor
// would then step past it.
inline bool check_char(State* d, char c) {
  if (peek(d) != c) return false;
  ++d->cursor;
  return true;
}
inline size_t remaining(const State* d) { return static_cast<size_t>(d->end - d->cursor); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
inline bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }

// These qualifiers belong to a member function's implicit object, as the 'K' in "_ZNK3foo3barEv",
// and are node kinds apart from the qualifiers of ordinary types.
inline bool is_this_qualifier(const Node* dc) {
  return dc->type == DCOMP_RESTRICT_THIS || dc->type == DCOMP_VOLATILE_THIS ||
         dc->type == DCOMP_CONST_THIS;
}

// Counts recursion depth for the rules that recurse; the parse fails past the bound.
struct DepthGuard {
  State* d;
  bool ok;
  // The depth goes up even when the bound is passed, because the destructor takes it down in
  // either case. A rule must hold the guard as a named local, so that the level lasts until the
  // rule returns.
  explicit DepthGuard(State* s) : d(s), ok(++s->depth <= kMaxParseDepth) {}
  ~DepthGuard() { --d->depth; }
};

// Hands out the next slot of the caller's array, or null when it is full. The slot is not cleared,
// so whoever takes it must set the type and the matching union member. Slots are not given back
// during a parse.
Node* new_node(State* d) {
  if (d->next_component >= d->component_count) return nullptr;
  return &d->components[d->next_component++];
}

// Makes a node with two children after checking which of them its kind requires. A missing
// required child gives null, so callers can pass the result of another rule straight in and a
// failure travels up without a test of its own.
Node* make_comp(State* d, demangle_component_type type, Node* left, Node* right) {
  switch (type) {
    case DCOMP_QUAL_NAME: case DCOMP_LOCAL_NAME: case DCOMP_TYPED_NAME: case DCOMP_TEMPLATE:
    case DCOMP_CONSTRUCTION_VTABLE: case DCOMP_VENDOR_QUAL: case DCOMP_PTRMEM_TYPE:
    case DCOMP_UNARY: case DCOMP_BINARY: case DCOMP_BINARY_ARGS: case DCOMP_TRINARY:
    case DCOMP_TRINARY_ARG1: case DCOMP_TRINARY_ARG2: case DCOMP_LITERAL:
    case DCOMP_LITERAL_NEG: case DCOMP_COMPOUND_NAME: case DCOMP_TAGGED_NAME:
      if (left == nullptr || right == nullptr) return nullptr;
      break;
    // The left child is the dimension, which "A_i" leaves out; the element type is required.
    case DCOMP_ARRAY_TYPE:
      if (right == nullptr) return nullptr;
      break;
    // Qualifier nodes are made before the thing they qualify has been read, and cv_qualifiers'
    // callers fill the left child later. A function type may lack both its return type and its
    // parameters.
    case DCOMP_RESTRICT: case DCOMP_VOLATILE: case DCOMP_CONST: case DCOMP_RESTRICT_THIS:
    case DCOMP_VOLATILE_THIS: case DCOMP_CONST_THIS: case DCOMP_FUNCTION_TYPE:
      break;
    // These kinds keep something other than two children in the union, so they have makers of
    // their own and are refused here.
    case DCOMP_NAME: case DCOMP_TEMPLATE_PARAM: case DCOMP_CTOR: case DCOMP_DTOR:
    case DCOMP_SUB_STD: case DCOMP_BUILTIN_TYPE: case DCOMP_OPERATOR:
    case DCOMP_EXTENDED_OPERATOR: case DCOMP_CHARACTER:
      return nullptr;
    default:
      // The remaining kinds need their left child and may go without the right one, as the last
      // cell of an argument list does. Kinds past DCOMP_COMPOUND_NAME are refused, except
      // DCOMP_TAGGED_NAME, which was dealt with above.
      if (type > DCOMP_COMPOUND_NAME) return nullptr;
      if (left == nullptr) return nullptr;
      break;
  }
  Node* p = new_node(d);
  if (p != nullptr) {
    p->type = type;
    p->u.sub.left = left;
    p->u.sub.right = right;
  }
  return p;
}

Node* make_name(State* d, const char* s, int len) {
  Node* p = new_node(d);
  if (p == nullptr || !cplus_demangle_fill_name(p, s, len)) return nullptr;
  return p;
}

// Keeps the pointer without copying the text, so s must outlive the tree. The callers pass strings
// of kStandardSubs, which are static.
Node* make_sub(State* d, const char* s, int len) {
  Node* p = new_node(d);
  if (p != nullptr) {
    p->type = DCOMP_SUB_STD;
    p->u.name.s = s;
    p->u.name.len = len;
  }
  return p;
}

// A null name means that no class name came before the constructor or destructor, and the parse
// fails.
Node* make_xtor(State* d, demangle_component_type type, int kind, Node* name) {
  if (name == nullptr) return nullptr;
  Node* p = new_node(d);
  if (p != nullptr) {
    p->type = type;
    p->u.xtor.kind = kind;
    p->u.xtor.name = name;
  }
  return p;
}

// Candidates are numbered in the order they are added, and "S0_" and the like refer to those
// numbers. Adding one too many, too few or in another order makes later references name the wrong
// thing. Null is refused, so a caller may pass an unchecked result.
bool add_substitution(State* d, Node* dc) {
  if (dc == nullptr || d->next_substitution >= d->substitution_count) return false;
  d->substitutions[d->next_substitution++] = dc;
  return true;
}

// An optional 'n' for negative, then decimal digits. Values past INT_MAX saturate there,
// which every caller rejects or treats as too long for the text.
int number(State* d) {
  bool negative = check_char(d, 'n');
  long long value = 0;
  while (is_digit(peek(d))) {
    // Once the value reaches INT_MAX no more digits are added, though they are still consumed. The
    // last multiplication starts below INT_MAX and so fits in a long long.
    if (value < INT_MAX) value = value * 10 + (peek(d) - '0');
    advance(d);
  }
  if (value > INT_MAX) value = INT_MAX;
  return negative ? -static_cast<int>(value) : static_cast<int>(value);
}

Node* encoding(State* d, bool top_level);
Node* name(State* d);
Node* type(State* d);
Node* expression(State* d);
Node* template_args(State* d);
Node* unqualified_name(State* d);

Node* identifier(State* d, int len) {
  // A length that is zero, negative or longer than the rest of the text fails here, which also
  // catches a saturated number.
  if (len <= 0 || remaining(d) < static_cast<size_t>(len)) return nullptr;
  const char* s = d->cursor;
  advance(d, len);
  if ((d->options & DEMANGLE_JAVA) != 0 && peek(d) == '$') advance(d);
  // Anonymous namespaces are emitted as "_GLOBAL_" plus '.', '_' or '$', 'N', and more.
  if (len >= 10 && std::memcmp(s, "_GLOBAL_", 8) == 0 &&
      (s[8] == '.' || s[8] == '_' || s[8] == '$') && s[9] == 'N') {
    static const char kAnon[] = "(anonymous namespace)";
    return make_name(d, kAnon, sizeof kAnon - 1);
  }
  return make_name(d, s, len);
}

Node* source_name(State* d) {
  // Reads a length and that many characters: "3foo" gives foo. The result is kept in
  // last_source_name, where a following "C1" or "D1" finds the name of its class.
  int len = number(d);
  Node* ret = identifier(d, len);
  d->last_source_name = ret;
  return ret;
}

// Reads a two-letter operator code. Two forms come before the table lookup: 'v', a digit for the
// operand count and a source name for a vendor's operator, and "cv" with a type for a conversion.
Node* operator_name(State* d) {
  char c1 = next_char(d);
  char c2 = next_char(d);
  if (c1 == 'v' && is_digit(c2)) {
    Node* n = source_name(d);
    if (n == nullptr) return nullptr;
    Node* p = new_node(d);
    if (p == nullptr || !cplus_demangle_fill_extended_operator(p, c2 - '0', n)) return nullptr;
    return p;
  }
  if (c1 == 'c' && c2 == 'v') return make_comp(d, DCOMP_CAST, type(d), nullptr);
  // A binary search over the first letter and then the second, which needs the table sorted by
  // code and kOperatorCount to match its number of rows.
  int low = 0, high = kOperatorCount;
  while (low < high) {
    int mid = low + (high - low) / 2;
    const demangle_operator_info* op = &cplus_demangle_operators[mid];
    if (c1 == op->code[0] && c2 == op->code[1]) {
      Node* p = new_node(d);
      if (p != nullptr) {
        p->type = DCOMP_OPERATOR;
        p->u.op = op;
      }
      return p;
    }
    if (c1 < op->code[0] || (c1 == op->code[0] && c2 < op->code[1]))
      high = mid;
    else
      low = mid + 1;
  }
  return nullptr;
}

Node* ctor_dtor_name(State* d) {
  char c = peek(d);
  char k = peek_next(d);
  // The class name comes from last_source_name: in "_ZN3fooC1Ev", reading "3foo" stored foo and
  // "C1" picks it up.
  if (c == 'C' && k >= '1' && k <= '3') {
    advance(d, 2);
    return make_xtor(d, DCOMP_CTOR, k - '0', d->last_source_name);
  }
  if (c == 'D' && k >= '0' && k <= '2') {
    advance(d, 2);
    // The digit is shifted by one to match demangle_dtor_kind, which begins at 1: "D0" becomes 1,
    // the deleting destructor, and "D2" becomes 3, the base one.
    return make_xtor(d, DCOMP_DTOR, k - '0' + 1, d->last_source_name);
  }
  return nullptr;
}

// Reads an optional '_' and number that tell apart equal names within one function. No '_' is
// fine, and the number is checked for its sign but not kept in the tree.
bool discriminator(State* d) {
  if (!check_char(d, '_')) return true;
  return number(d) >= 0;
}

// ABI tags after a name, "B" and a source name each: "B5cxx11" marks what changed with the
// C++11 library. The tags are no name of their own for constructors that follow.
Node* abi_tags(State* d, Node* dc) {
  Node* hold_last_name = d->last_source_name;
  while (dc != nullptr && peek(d) == 'B') {
    advance(d);
    Node* tag = source_name(d);
    dc = make_comp(d, DCOMP_TAGGED_NAME, dc, tag);
  }
  d->last_source_name = hold_last_name;
  return dc;
}

Node* unqualified_name(State* d) {
  char c = peek(d);
  if (is_digit(c)) return abi_tags(d, source_name(d));
  if (is_lower(c)) return abi_tags(d, operator_name(d));
  if (c == 'C' || c == 'D') return ctor_dtor_name(d);
  // 'L' marks a name with internal linkage. The mark is dropped, so the tree is the same as for
  // the plain name.
  if (c == 'L') {
    advance(d);
    Node* ret = source_name(d);
    if (ret == nullptr || !discriminator(d)) return nullptr;
    return abi_tags(d, ret);
  }
  return nullptr;
}

Node* substitution(State* d, bool prefix) {
  if (!check_char(d, 'S')) return nullptr;
  char c = next_char(d);
  if (c == '_' || is_digit(c) || is_upper(c)) {
    // "S_" is entry 0; "S" base-36 digits "_" is entry id + 1.
    unsigned id = 0;
    if (c != '_') {
      do {
        unsigned digit;
        if (is_digit(c))
          digit = c - '0';
        else if (is_upper(c))
          digit = c - 'A' + 10;
        else
          return nullptr;
        // Keeps id at UINT_MAX - 1 or below, so that neither this step nor the increment after the
        // loop can wrap around to a small, valid entry.
        if (id > (UINT_MAX - 1 - digit) / 36) return nullptr;
        id = id * 36 + digit;
        c = next_char(d);
      } while (c != '_');
      // "S0_" gives 0 + 1 = entry 1, "SA_" gives 10 + 1 = entry 11, and "S10_" gives 36 + 1 =
      // entry 37.
      ++id;
    }
    // A reference may name just the candidates added so far. The node found is shared with its
    // first use, not copied, so the result is a graph in which one node can have several parents.
    if (id >= static_cast<unsigned>(d->next_substitution)) return nullptr;
    return d->substitutions[id];
  }
  bool verbose = (d->options & DEMANGLE_VERBOSE) != 0;
  // A constructor needs the class spelled out: in "_ZNSsC1Ev" the 'C' after "Ss" selects the
  // std::basic_string text, which agrees with the constructor's name basic_string.
  if (!verbose && prefix && (peek(d) == 'C' || peek(d) == 'D')) verbose = true;
  for (const StandardSub& ss : kStandardSubs) {
    if (ss.letter != c) continue;
    if (ss.last_name != nullptr) {
      // A constructor after a standard abbreviation has no source name to go by, so the table's
      // last name is put in its place.
      d->last_source_name = make_sub(d, ss.last_name, ss.last_name_len);
      if (d->last_source_name == nullptr) return nullptr;
    }
    return verbose ? make_sub(d, ss.full_text, ss.full_len) : make_sub(d, ss.short_text, ss.short_len);
  }
  return nullptr;
}

// A run of 'r', 'V', 'K'; answers the innermost left word for the caller to fill.
Node** cv_qualifiers(State* d, Node** pret, bool member_fn) {
  for (;;) {
    demangle_component_type t;
    switch (peek(d)) {
      case 'r': t = member_fn ? DCOMP_RESTRICT_THIS : DCOMP_RESTRICT; break;
      case 'V': t = member_fn ? DCOMP_VOLATILE_THIS : DCOMP_VOLATILE; break;
      case 'K': t = member_fn ? DCOMP_CONST_THIS : DCOMP_CONST; break;
      default: return pret;
    }
    advance(d);
    *pret = make_comp(d, t, nullptr, nullptr);
    if (*pret == nullptr) return nullptr;
    // The next qualifier goes inside this one. For "VK" the volatile node holds the const node,
    // and the caller gets the const node's left child to fill. With no qualifier the caller gets
    // its own pointer back, which pointer_to_member_type relies on.
    pret = &(*pret)->u.sub.left;
  }
}

Node* template_param(State* d) {
  if (!check_char(d, 'T')) return nullptr;
  long index = 0;
  if (!check_char(d, '_')) {
    int n = number(d);
    // INT_MAX is refused because adding 1 to it would overflow. "T_" is parameter 0, "T0_" is 1
    // and "T1_" is 2.
    if (n < 0 || n == INT_MAX || !check_char(d, '_')) return nullptr;
    index = n + 1;
  }
  Node* p = new_node(d);
  if (p != nullptr) {
    p->type = DCOMP_TEMPLATE_PARAM;
    p->u.number = index;
  }
  return p;
}

// Reads the parts of a nested name from left to right and folds them into a left-leaning tree:
// "3foo3bar3baz" becomes (foo::bar)::baz. It stops before the 'E', which nested_name consumes, and
// answers null when there was no part at all.
Node* prefix(State* d) {
  Node* ret = nullptr;
  for (;;) {
    char c = peek(d);
    if (c == '\0') return nullptr;
    if (c == 'E') return ret;
    demangle_component_type comb = DCOMP_QUAL_NAME;
    Node* dc;
    if (is_digit(c) || is_lower(c) || c == 'C' || c == 'D' || c == 'L') {
      dc = unqualified_name(d);
    } else if (c == 'S') {
      dc = substitution(d, true);
    } else if (c == 'I') {
      // Template arguments need a name before them to apply to.
      if (ret == nullptr) return nullptr;
      comb = DCOMP_TEMPLATE;
      dc = template_args(d);
    } else if (c == 'T') {
      dc = template_param(d);
    } else {
      return nullptr;
    }
    if (dc == nullptr) return nullptr;
    ret = ret == nullptr ? dc : make_comp(d, comb, ret, dc);
    if (ret == nullptr) return nullptr;
    // Each proper prefix becomes a candidate. A part read from 'S' adds nothing, and neither does
    // the complete name before 'E', which type() adds when the name stands for a type.
    // "N3foo3bar3bazE" thus adds foo and foo::bar here.
    if (c != 'S' && peek(d) != 'E' && !add_substitution(d, ret)) return nullptr;
  }
}

Node* nested_name(State* d) {
  if (!check_char(d, 'N')) return nullptr;
  Node* ret = nullptr;
  // Qualifiers stand before the name but apply to the member function as a whole, so they end up
  // as the outermost nodes around it.
  Node** pret = cv_qualifiers(d, &ret, true);
  if (pret == nullptr) return nullptr;
  *pret = prefix(d);
  if (*pret == nullptr || !check_char(d, 'E')) return nullptr;
  return ret;
}

Node* local_name(State* d) {
  if (!check_char(d, 'Z')) return nullptr;
  // The enclosing function is read as not top-level, so its parameters are consumed even when they
  // are not wanted in the output. Without that the 'E' after them would not be found: in
  // "_ZZ4mainvE1x" the 'v' stands between main and 'E'.
  Node* function = encoding(d, false);
  if (function == nullptr || !check_char(d, 'E')) return nullptr;
  if (check_char(d, 's')) {
    if (!discriminator(d)) return nullptr;
    static const char kLiteral[] = "string literal";
    return make_comp(d, DCOMP_LOCAL_NAME, function, make_name(d, kLiteral, sizeof kLiteral - 1));
  }
  Node* entity = name(d);
  if (entity == nullptr || !discriminator(d)) return nullptr;
  return make_comp(d, DCOMP_LOCAL_NAME, function, entity);
}

Node* name(State* d) {
  DepthGuard guard(d);
  if (!guard.ok) return nullptr;
  switch (peek(d)) {
    case 'N': return nested_name(d);
    case 'Z': return local_name(d);
    case 'L': return unqualified_name(d);
    case 'S': {
      // Anything but "St" is a complete substitution. It needs no new candidate before its
      // arguments: it is either in the table already or a standard abbreviation, which is never
      // entered.
      if (peek_next(d) != 't') {
        Node* dc = substitution(d, false);
        if (dc != nullptr && peek(d) == 'I') {
          Node* args = template_args(d);
          dc = make_comp(d, DCOMP_TEMPLATE, dc, args);
        }
        return dc;
      }
      advance(d, 2);
      Node* std_name = make_name(d, "std", 3);
      Node* member = unqualified_name(d);
      Node* dc = make_comp(d, DCOMP_QUAL_NAME, std_name, member);
      if (dc != nullptr && peek(d) == 'I') {
        // The template's own name is a candidate apart from its instances, and it must be added
        // before the arguments are read, since they may add candidates that come after it. The
        // same holds in the default case below.
        if (!add_substitution(d, dc)) return nullptr;
        Node* args = template_args(d);
        dc = make_comp(d, DCOMP_TEMPLATE, dc, args);
      }
      return dc;
    }
    default: {
      Node* dc = unqualified_name(d);
      if (dc != nullptr && peek(d) == 'I') {
        if (!add_substitution(d, dc)) return nullptr;
        Node* args = template_args(d);
        dc = make_comp(d, DCOMP_TEMPLATE, dc, args);
      }
      return dc;
    }
  }
}

// Reads one offset of a thunk: 'h' with a number, or 'v' with two numbers split by '_'. A '\0' for
// c means that the letter itself is still to be read. The numbers are consumed but not kept, so
// "_ZThn8_" and "_ZThn16_" lead to the same tree.
bool call_offset(State* d, char c) {
  if (c == '\0') c = next_char(d);
  if (c == 'h') {
    number(d);
  } else if (c == 'v') {
    number(d);
    if (!check_char(d, '_')) return false;
    number(d);
  } else {
    return false;
  }
  return check_char(d, '_');
}

Node* java_resource(State* d) {
  int n = number(d);
  if (n <= 1 || !check_char(d, '_')) return nullptr;
  // The count includes the '_' just consumed. In "5_a$Sb" four characters remain, and they become
  // the pieces "a", '/' and "b".
  int len = n - 1;
  if (remaining(d) < static_cast<size_t>(len)) return nullptr;
  Node* chain = nullptr;
  while (len > 0) {
    Node* piece;
    // '$' begins a two-character escape, and both characters count towards the length, so a '$' as
    // the last one is an error.
    if (peek(d) == '$') {
      if (len < 2) return nullptr;
      char esc = peek_next(d);
      int ch;
      switch (esc) {
        case 'S': ch = '/'; break;
        case '_': ch = '.'; break;
        case '$': ch = '$'; break;
        default: return nullptr;
      }
      advance(d, 2);
      len -= 2;
      piece = new_node(d);
      if (piece == nullptr) return nullptr;
      piece->type = DCOMP_CHARACTER;
      piece->u.character = ch;
    } else {
      const char* s = d->cursor;
      int run = 0;
      while (run < len && s[run] != '$') ++run;
      advance(d, run);
      len -= run;
      piece = make_name(d, s, run);
    }
    chain = chain == nullptr ? piece : make_comp(d, DCOMP_COMPOUND_NAME, chain, piece);
    if (chain == nullptr) return nullptr;
  }
  return make_comp(d, DCOMP_JAVA_RESOURCE, chain, nullptr);
}

Node* special_name(State* d) {
  DepthGuard guard(d);
  if (!guard.ok) return nullptr;
  char c = next_char(d);
  if (c == 'T') {
    switch (next_char(d)) {
      case 'V': return make_comp(d, DCOMP_VTABLE, type(d), nullptr);
      case 'T': return make_comp(d, DCOMP_VTT, type(d), nullptr);
      case 'I': return make_comp(d, DCOMP_TYPEINFO, type(d), nullptr);
      case 'S': return make_comp(d, DCOMP_TYPEINFO_NAME, type(d), nullptr);
      case 'F': return make_comp(d, DCOMP_TYPEINFO_FN, type(d), nullptr);
      case 'J': return make_comp(d, DCOMP_JAVA_CLASS, type(d), nullptr);
      case 'h':
        if (!call_offset(d, 'h')) return nullptr;
        return make_comp(d, DCOMP_THUNK, encoding(d, false), nullptr);
      case 'v':
        if (!call_offset(d, 'v')) return nullptr;
        return make_comp(d, DCOMP_VIRTUAL_THUNK, encoding(d, false), nullptr);
      case 'c':
        // A covariant thunk has two offsets, one for the object and one for the result, and each
        // brings its own letter.
        if (!call_offset(d, '\0') || !call_offset(d, '\0')) return nullptr;
        return make_comp(d, DCOMP_COVARIANT_THUNK, encoding(d, false), nullptr);
      case 'C': {
        Node* derived = type(d);
        if (derived == nullptr || number(d) < 0 || !check_char(d, '_')) return nullptr;
        Node* base = type(d);
        // The text gives the derived class first, but the tree takes the base as its left child.
        // The offset between them is checked and dropped.
        return make_comp(d, DCOMP_CONSTRUCTION_VTABLE, base, derived);
      }
      default: return nullptr;
    }
  }
  if (c == 'G') {
    switch (next_char(d)) {
      case 'V': return make_comp(d, DCOMP_GUARD, name(d), nullptr);
      case 'R': return make_comp(d, DCOMP_REFTEMP, name(d), nullptr);
      case 'A': return make_comp(d, DCOMP_HIDDEN_ALIAS, encoding(d, false), nullptr);
      case 'r': return java_resource(d);
      default: return nullptr;
    }
  }
  return nullptr;
}

// Follows the right-hand side of qualified and local names to the last part, since that decides
// what the function is: foo::foo ends in a constructor node.
bool is_ctor_dtor_or_conversion(const Node* dc) {
  while (dc != nullptr) {
    switch (dc->type) {
      case DCOMP_QUAL_NAME: case DCOMP_LOCAL_NAME: dc = dc->u.sub.right; break;
      case DCOMP_CTOR: case DCOMP_DTOR: case DCOMP_CAST: return true;
      default: return false;
    }
  }
  return false;
}

// Template functions have their return type in the mangled name, while plain functions,
// constructors, destructors and conversions do not. A wrong answer would take the first parameter
// for the return type or the reverse.
bool has_return_type(const Node* dc) {
  while (dc != nullptr) {
    switch (dc->type) {
      case DCOMP_LOCAL_NAME: dc = dc->u.sub.right; break;
      case DCOMP_TEMPLATE: return !is_ctor_dtor_or_conversion(dc->u.sub.left);
      case DCOMP_RESTRICT_THIS: case DCOMP_VOLATILE_THIS: case DCOMP_CONST_THIS:
        dc = dc->u.sub.left;
        break;
      default: return false;
    }
  }
  return false;
}

Node* bare_function_type(State* d, bool with_return) {
  // A 'J' asks for a return type whatever the caller decided.
  if (check_char(d, 'J')) with_return = true;
  Node* return_type = nullptr;
  Node* params = nullptr;
  Node** ptl = &params;
  for (;;) {
    char c = peek(d);
    if (c == '\0' || c == 'E') break;
    Node* t = type(d);
    if (t == nullptr) return nullptr;
    // The first type read is the return type if there is one. For "_Z1fIiEvT_" the 'v' is the
    // return type and "T_" the single parameter; later types are appended through ptl, which
    // points at the empty right child of the last cell.
    if (with_return) {
      return_type = t;
      with_return = false;
    } else {
      *ptl = make_comp(d, DCOMP_ARGLIST, t, nullptr);
      if (*ptl == nullptr) return nullptr;
      ptl = &(*ptl)->u.sub.right;
    }
  }
  // Even a function without parameters must say so with 'v', so an empty list is malformed.
  if (params == nullptr) return nullptr;
  // A lone void parameter means no parameters.
  const Node* first = params->u.sub.left;
  if (params->u.sub.right == nullptr && first->type == DCOMP_BUILTIN_TYPE &&
      first->u.builtin->print == DEMANGLE_PRINT_VOID)
    params = nullptr;
  return make_comp(d, DCOMP_FUNCTION_TYPE, return_type, params);
}

Node* function_type(State* d) {
  if (!check_char(d, 'F')) return nullptr;
  // 'Y' marks a function with C linkage; it is accepted and left out of the tree.
  check_char(d, 'Y');
  // A function type always states its return type, unlike the name of a plain function: "FivE" is
  // a function that takes nothing and returns int.
  Node* ret = bare_function_type(d, true);
  if (!check_char(d, 'E')) return nullptr;
  return ret;
}

Node* array_type(State* d) {
  if (!check_char(d, 'A')) return nullptr;
  Node* dim = nullptr;
  char c = peek(d);
  // A constant dimension is kept as its digits, so its size does not matter. '_' at once means no
  // dimension, and anything else is an expression, as in an array whose size depends on a template
  // parameter.
  if (is_digit(c)) {
    const char* s = d->cursor;
    while (is_digit(peek(d))) advance(d);
    dim = make_name(d, s, static_cast<int>(d->cursor - s));
    if (dim == nullptr) return nullptr;
  } else if (c != '_') {
    dim = expression(d);
    if (dim == nullptr) return nullptr;
  }
  if (!check_char(d, '_')) return nullptr;
  Node* element = type(d);
  return make_comp(d, DCOMP_ARRAY_TYPE, dim, element);
}

Node* pointer_to_member_type(State* d) {
  if (!check_char(d, 'M')) return nullptr;
  Node* cl = type(d);
  if (cl == nullptr) return nullptr;
  Node* mem = nullptr;
  Node** pmem = cv_qualifiers(d, &mem, true);
  if (pmem == nullptr) return nullptr;
  *pmem = type(d);
  if (*pmem == nullptr) return nullptr;
  // pmem differs from &mem just when qualifiers were read. A qualified data member type is then a
  // candidate of its own, as it would be in type(), but the qualifiers of a member function are
  // not part of a separate type and add nothing.
  if (pmem != &mem && (*pmem)->type != DCOMP_FUNCTION_TYPE && !add_substitution(d, mem))
    return nullptr;
  return make_comp(d, DCOMP_PTRMEM_TYPE, cl, mem);
}

// Reads one type and adds it to the candidates unless it is a builtin or was itself a bare
// substitution. Parts are added before the whole, because the recursive calls finish first:
// "PK3foo" adds foo, then const foo, then the pointer.
Node* type(State* d) {
  DepthGuard guard(d);
  if (!guard.ok) return nullptr;
  char c = peek(d);
  Node* ret;
  switch (c) {
    case 'r': case 'V': case 'K': {
      ret = nullptr;
      Node** pret = cv_qualifiers(d, &ret, false);
      if (pret == nullptr) return nullptr;
      *pret = type(d);
      // A run of qualifiers counts as one step, so "VK3foo" adds foo and the fully qualified type
      // but nothing for const foo alone.
      if (*pret == nullptr || !add_substitution(d, ret)) return nullptr;
      return ret;
    }
    case 'a': case 'b': case 'c': case 'd': case 'e': case 'f': case 'g': case 'h':
    case 'i': case 'j': case 'l': case 'm': case 'n': case 'o': case 's': case 't':
    case 'v': case 'w': case 'x': case 'y': case 'z': {
      advance(d);
      ret = new_node(d);
      if (ret != nullptr) {
        ret->type = DCOMP_BUILTIN_TYPE;
        ret->u.builtin = &cplus_demangle_builtin_types[c - 'a'];
      }
      // Builtin types return before the shared exit below, because a one-letter type is not a
      // candidate.
      return ret;
    }
    case 'u':
      advance(d);
      ret = make_comp(d, DCOMP_VENDOR_TYPE, source_name(d), nullptr);
      break;
    case 'F':
      ret = function_type(d);
      break;
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7':
    case '8': case '9': case 'N': case 'Z':
      ret = name(d);
      break;
    case 'A':
      ret = array_type(d);
      break;
    case 'M':
      ret = pointer_to_member_type(d);
      break;
    case 'T':
      ret = template_param(d);
      if (ret != nullptr && peek(d) == 'I') {
        // For a template template parameter both the parameter and, at the exit below, its
        // instance become candidates.
        if (!add_substitution(d, ret)) return nullptr;
        Node* args = template_args(d);
        ret = make_comp(d, DCOMP_TEMPLATE, ret, args);
      }
      break;
    case 'S': {
      char c2 = peek_next(d);
      // These characters begin a numbered reference; other letters are left to name(), which knows
      // "St" and the standard abbreviations.
      if (is_digit(c2) || c2 == '_' || is_upper(c2)) {
        ret = substitution(d, false);
        // A reference without arguments is in the table already, and adding it again would shift
        // every later number.
        if (ret == nullptr || peek(d) != 'I') return ret;
        Node* args = template_args(d);
        ret = make_comp(d, DCOMP_TEMPLATE, ret, args);
      } else {
        ret = name(d);
        // A bare abbreviation such as "Ss" is not a candidate either, whereas "SaIcE" comes back
        // as a template and is added below.
        if (ret != nullptr && ret->type == DCOMP_SUB_STD) return ret;
      }
      break;
    }
    case 'P': case 'R': case 'O': case 'C': case 'G': {
      advance(d);
      demangle_component_type t = c == 'P'   ? DCOMP_POINTER
                                  : c == 'R' ? DCOMP_REFERENCE
                                  : c == 'O' ? DCOMP_RVALUE_REFERENCE
                                  : c == 'C' ? DCOMP_COMPLEX
                                             : DCOMP_IMAGINARY;
      ret = make_comp(d, t, type(d), nullptr);
      break;
    }
    case 'U': {
      advance(d);
      Node* qual = source_name(d);
      if (qual == nullptr) return nullptr;
      Node* base = type(d);
      ret = make_comp(d, DCOMP_VENDOR_QUAL, base, qual);
      break;
    }
    default:
      return nullptr;
  }
  // The cases that break out leave a null ret unchecked, since add_substitution refuses it here.
  if (!add_substitution(d, ret)) return nullptr;
  return ret;
}

Node* expr_primary(State* d) {
  if (!check_char(d, 'L')) return nullptr;
  Node* ret;
  // "L_Z" begins the name of a function or object used as an argument. Its encoding ends at the
  // 'E' that closes the literal.
  if (peek(d) == '_') {
    if (peek_next(d) != 'Z') return nullptr;
    advance(d, 2);
    ret = encoding(d, false);
  } else {
    Node* t = type(d);
    if (t == nullptr) return nullptr;
    // The value is kept as text and not interpreted: "Li5E" gives int and "5", and "Lin3E" gives
    // int, the negative kind and "3".
    demangle_component_type kind = check_char(d, 'n') ? DCOMP_LITERAL_NEG : DCOMP_LITERAL;
    const char* s = d->cursor;
    while (peek(d) != 'E') {
      if (peek(d) == '\0') return nullptr;
      advance(d);
    }
    ret = make_comp(d, kind, t, make_name(d, s, static_cast<int>(d->cursor - s)));
  }
  if (ret == nullptr || !check_char(d, 'E')) return nullptr;
  return ret;
}

Node* expression(State* d) {
  DepthGuard guard(d);
  if (!guard.ok) return nullptr;
  char c = peek(d);
  if (c == 'L') return expr_primary(d);
  if (c == 'T') return template_param(d);
  // This must come before operator_name, which would consume "sr" as an operator code. It reads a
  // member of a dependent type, optionally with template arguments.
  if (c == 's' && peek_next(d) == 'r') {
    advance(d, 2);
    Node* t = type(d);
    if (t == nullptr) return nullptr;
    Node* member = unqualified_name(d);
    if (member != nullptr && peek(d) == 'I') {
      Node* args = template_args(d);
      member = make_comp(d, DCOMP_TEMPLATE, member, args);
    }
    return make_comp(d, DCOMP_QUAL_NAME, t, member);
  }
  Node* op = operator_name(d);
  if (op == nullptr) return nullptr;
  // "st" is sizeof applied to a type, so its operand is read with type() and not as an expression.
  if (op->type == DCOMP_OPERATOR && std::strcmp(op->u.op->code, "st") == 0)
    return make_comp(d, DCOMP_UNARY, op, type(d));
  int args;
  switch (op->type) {
    case DCOMP_OPERATOR: args = op->u.op->args; break;
    case DCOMP_EXTENDED_OPERATOR: args = op->u.ext_op.args; break;
    case DCOMP_CAST: args = 1; break;
    default: return nullptr;
  }
  if (args == 1) return make_comp(d, DCOMP_UNARY, op, expression(d));
  if (args == 2) {
    // The operands are read into variables first because C++ does not fix the order in which
    // function arguments are evaluated, and the text must be read from left to right.
    Node* left = expression(d);
    if (left == nullptr) return nullptr;
    Node* right = expression(d);
    return make_comp(d, DCOMP_BINARY, op, make_comp(d, DCOMP_BINARY_ARGS, left, right));
  }
  if (args == 3) {
    Node* first = expression(d);
    if (first == nullptr) return nullptr;
    Node* second = expression(d);
    if (second == nullptr) return nullptr;
    Node* third = expression(d);
    // The three operands hang in a chain: the operator's right child holds the first and a tail
    // with the second and third.
    Node* tail = make_comp(d, DCOMP_TRINARY_ARG2, second, third);
    return make_comp(d, DCOMP_TRINARY, op, make_comp(d, DCOMP_TRINARY_ARG1, first, tail));
  }
  return nullptr;
}

Node* template_arg(State* d) {
  switch (peek(d)) {
    case 'L':
      return expr_primary(d);
    // 'X' and 'E' enclose a general expression; a plain literal has its own 'L' and 'E', and
    // everything else is a type.
    case 'X': {
      advance(d);
      Node* ret = expression(d);
      if (ret == nullptr || !check_char(d, 'E')) return nullptr;
      return ret;
    }
    default:
      return type(d);
  }
}

Node* template_args(State* d) {
  DepthGuard guard(d);
  if (!guard.ok) return nullptr;
  // Names inside the arguments must not become the name of a following constructor.
  Node* hold_last_name = d->last_source_name;
  // At least one argument is required, so "IE" is refused.
  if (!check_char(d, 'I') || peek(d) == 'E') return nullptr;
  Node* list = nullptr;
  Node** pal = &list;
  for (;;) {
    Node* a = template_arg(d);
    if (a == nullptr) return nullptr;
    *pal = make_comp(d, DCOMP_TEMPLATE_ARGLIST, a, nullptr);
    if (*pal == nullptr) return nullptr;
    pal = &(*pal)->u.sub.right;
    if (check_char(d, 'E')) break;
  }
  // In "_ZN3fooI3barEC1Ev" the last name is bar at this point; putting foo back makes "C1" the
  // constructor of foo.
  d->last_source_name = hold_last_name;
  return list;
}

Node* encoding(State* d, bool top_level) {
  DepthGuard guard(d);
  if (!guard.ok) return nullptr;
  char c = peek(d);
  // Special names such as vtables and thunks have no parameter list of their own to read.
  if (c == 'G' || c == 'T') return special_name(d);
  Node* dc = name(d);
  // Without parameters the cursor stays before them: "_ZNK3foo3barEv" gives foo::bar with the 'v'
  // unread. A caller that checks for leftover text must allow for this.
  if (dc != nullptr && top_level && (d->options & DEMANGLE_PARAMS) == 0) {
    // Only the name is wanted: drop the qualifiers of the implicit object.
    while (is_this_qualifier(dc)) dc = dc->u.sub.left;
    if (dc->type == DCOMP_LOCAL_NAME) {
      Node* dcr = dc->u.sub.right;
      while (is_this_qualifier(dcr)) dcr = dcr->u.sub.left;
      dc->u.sub.right = dcr;
    }
    return dc;
  }
  c = peek(d);
  // A name with nothing after it is a variable, or a function inside a larger construct that ends
  // here, and is returned without a type.
  if (dc == nullptr || c == '\0' || c == 'E') return dc;
  Node* ft = bare_function_type(d, has_return_type(dc));
  return make_comp(d, DCOMP_TYPED_NAME, dc, ft);
}

}  // namespace

// Sets the state to the start of the text but leaves both arrays null. The caller must supply
// arrays of the two counts given here before parsing; "_Z1fv", five characters long, asks for 10
// nodes and 5 candidates.
void cplus_demangle_init_info(const char* mangled, int options, size_t length, State* di) {
  di->start = mangled;
  di->end = mangled + length;
  di->options = options;
  di->cursor = mangled;
  di->components = nullptr;
  di->next_component = 0;
  di->component_count = static_cast<int>(length > INT_MAX / 2 ? INT_MAX : 2 * length);
  di->substitutions = nullptr;
  di->next_substitution = 0;
  di->substitution_count = static_cast<int>(length > INT_MAX ? INT_MAX : length);
  di->last_source_name = nullptr;
  di->depth = 0;
}

// Answers the tree without checking that the whole text was used; the caller can compare cursor
// with end. top_level lets DEMANGLE_PARAMS decide whether parameters are read.
demangle_component* cplus_demangle_mangled_name(State* di, int top_level) {
  if (!check_char(di, '_') || !check_char(di, 'Z')) return nullptr;
  return encoding(di, top_level != 0);
}

// Reads a bare type such as "PKc", with no "_Z" before it, and like the function above may leave
// text unread.
demangle_component* cplus_demangle_type(State* di) { return type(di); }
