// The script grammar, written by hand as recursive descent over the scanner's tokens.
// Mode switches happen where the grammar's actions make them, and a token already looked
// at keeps the form it was scanned in, as the one token of look-ahead of an LR parser
// would. Every error is fatal; a syntax error names the line of the offending token.
#include "vinder/script/parser.h"

#include <pthread.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "vinder/config.h"
#include "vinder/emul/emulation.h"
#include "vinder/messages.h"
#include "vinder/script/lexer.h"
#include "vinder/script/mri.h"
#include "vinder/script/overlay.h"
#include "vinder/script/regions.h"
#include "vinder/script/tokens.h"
#include "vinder/script/tree.h"
#include "vinder/search.h"
#include "vinder/versions.h"

namespace {

// Tokens looked at but not yet taken (at most three).
struct lookahead {
  int token;
  script_token_value value;
};
lookahead pending[3];
// Entries below this count are valid, and pending[0] is the next token to take.
int pending_count;

// Names of the enclosing constructs for messages. The depth goes on counting past the array's end
// so that pushes and pops stay balanced, but those names are not stored.
const char* contexts[20];
int context_depth;

// Expression and list depth, the stand-in for the LR stack's size: the states such a stack
// would hold for what is open (a parenthesis, a pending operand and its operator, ...), of
// the 10000 it may grow to; the statements around the deepest expression hold about ten.
int nesting;
constexpr int max_nesting = 9990;

// Parser-wide state.
int section_type;
// True while the pattern inside KEEP( ) is parsed; input_section_spec_no_keep passes it on with
// each statement it creates.
bool keep_sections;
// The language of the innermost extern block in a version script, or null outside one.
// vers_defn_item saves and restores it around each block.
const char* version_language;
lang_memory_region_type* memory_region;

// Scans as far as position n, which can be at most 2. Tokens are scanned in whatever lexer state
// holds at this moment, so a state change must come before the first peek at a token it is meant
// to affect.
int peek_n(int n) {
  while (pending_count <= n) {
    lookahead& l = pending[pending_count];
    l.token = yylex(&l.value);
    // Lets callers of take() and expect() learn the token code from the value alone.
    l.value.token = l.token;
    ++pending_count;
  }
  return pending[n].token;
}
int peek() { return peek_n(0); }

[[noreturn]] void syntax_error() {
  script_syntax_error("syntax error");
  VINDER_ABORT();
}

// Peeks first, so it also works with nothing pending, then shifts the other two slots down. It
// does not scan the following token, which leaves callers free to switch the lexer state or the
// input right after it.
script_token_value take() {
  peek();
  script_token_value v = pending[0].value;
  pending[0] = pending[1];
  pending[1] = pending[2];
  --pending_count;
  return v;
}

script_token_value expect(int token) {
  if (peek() != token) syntax_error();
  return take();
}

bool accept(int token) {
  if (peek() != token) return false;
  take();
  return true;
}

const char* expect_name() { return expect(NAME).name; }

// Holds `states` more states of the LR stack for as long as it lives.
struct nest {
  // If the report throws, the destructor does not run for this unfinished object and the count
  // stays raised; parse_input zeroes it before the next parse.
  explicit nest(int states = 1) : states(states) {
    nesting += states;
    if (nesting > max_nesting) {
      script_syntax_error("memory exhausted");
      VINDER_ABORT();
    }
  }
  ~nest() { nesting -= states; }
  int states;
};

void push_context(const char* name) {
  if (context_depth < 20) contexts[context_depth] = name;
  ++context_depth;
}
void pop_context() { --context_depth; }

// ---------------------------------------------------------------------------------------
// Expressions.

etree_type* parse_exp();

// A higher number binds tighter, and 0 means that the token is no binary operator and ends the
// operand. '?' is among those, which leaves the conditional to parse_exp.
int binary_precedence(int token) {
  switch (token) {
    case OROR: return 2;
    case ANDAND: return 3;
    case '|': return 4;
    case '^': return 5;
    case '&': return 6;
    case EQ: case NE: return 7;
    case '<': case '>': case LE: case GE: return 8;
    case LSHIFT: case RSHIFT: return 9;
    case '+': case '-': return 10;
    case '*': case '/': case '%': return 11;
    default: return 0;
  }
}

etree_type* parenthesized() {
  expect('(');
  etree_type* e = parse_exp();
  expect(')');
  return e;
}

const char* parenthesized_name() {
  expect('(');
  const char* name = expect_name();
  expect(')');
  return name;
}

// Two expressions in parentheses, separated by a comma. While the second is read, the
// first and the comma are on the LR stack besides the parenthesis.
void two_arguments(etree_type** a, etree_type** b) {
  expect('(');
  *a = parse_exp();
  expect(',');
  {
    nest first_and_comma(2);
    *b = parse_exp();
  }
  expect(')');
}

etree_type* parse_unary() {
  int t = peek();
  etree_type* a;
  etree_type* b;
  // A keyword that takes arguments stays on the LR stack, below its parenthesis, until they
  // are read.
  nest keyword(t == NEXT || t == ABSOLUTE || t == BLOCK || t == DATA_SEGMENT_END || t == ALIGN_K ||
                       t == DATA_SEGMENT_ALIGN || t == MAX_K || t == MIN_K || t == DATA_SEGMENT_RELRO_END ||
                       t == SEGMENT_START || t == ASSERT_K
                   ? 1
                   : 0);
  switch (t) {
    // The operand is again a unary expression, so a prefix binds tighter than the binary
    // operators: -a + b is (-a) + b. Each prefix also counts as a level, which bounds a long run
    // of them.
    case '-': case '!': case '~': {
      take();
      nest guard;
      return expr_unary(t, parse_unary());
    }
    // Unary plus leaves no node in the tree.
    case '+': {
      take();
      nest guard;
      return parse_unary();
    }
    case '(': return parenthesized();
    case NEXT:
      take();
      return expr_unary(NEXT, parenthesized());
    case NAME: return expr_name(NAME, take().name);
    case INT: {
      script_token_value v = take();
      return expr_big_number(v.integer, v.digits);
    }
    case SIZEOF_HEADERS:
      take();
      return expr_name(SIZEOF_HEADERS, nullptr);
    case DEFINED: case ALIGNOF: case SIZEOF: case ADDR: case LOADADDR: case CONSTANT:
    case ORIGIN: case LENGTH:
      take();
      // These take a bare name, not an expression, so SIZEOF(.text) becomes one name node with the
      // keyword as its code.
      return expr_name(t, parenthesized_name());
    case ABSOLUTE:
      take();
      return expr_unary(ABSOLUTE, parenthesized());
    case BLOCK:
      take();
      // BLOCK(x) is the same tree as ALIGN(x) with one argument.
      return expr_unary(ALIGN_K, parenthesized());
    case DATA_SEGMENT_END:
      take();
      return expr_unary(DATA_SEGMENT_END, parenthesized());
    case ALIGN_K: {
      take();
      expect('(');
      a = parse_exp();
      // With one argument the node is unary; with two it is binary, with the value first and the
      // alignment second. Code that handles ALIGN_K has to expect both forms.
      if (accept(',')) {
        nest first_and_comma(2);
        b = parse_exp();
        expect(')');
        return expr_binary(ALIGN_K, a, b);
      }
      expect(')');
      return expr_unary(ALIGN_K, a);
    }
    case DATA_SEGMENT_ALIGN: case MAX_K: case MIN_K:
      take();
      two_arguments(&a, &b);
      return expr_binary(t, a, b);
    case DATA_SEGMENT_RELRO_END:
      take();
      two_arguments(&a, &b);
      // The operands are stored in reverse: DATA_SEGMENT_RELRO_END(x, y) has y on the left and x
      // on the right.
      return expr_binary(DATA_SEGMENT_RELRO_END, b, a);
    case SEGMENT_START: {
      take();
      expect('(');
      const char* segment = expect_name();
      expect(',');
      nest name_and_comma(2);
      a = parse_exp();
      expect(')');
      // Here too the order is turned round: the default value is on the left, and the segment name
      // is on the right as an ordinary name node.
      return expr_binary(SEGMENT_START, a, expr_name(NAME, segment));
    }
    case ASSERT_K: {
      take();
      expect('(');
      a = parse_exp();
      expect(',');
      const char* message = expect_name();
      expect(')');
      return expr_assert(a, message);
    }
    default: syntax_error();
  }
}

// Precedence climbing. The right operand is parsed with the operator's level plus one, so an equal
// operator ends it and is folded in by this loop: a - b - c becomes (a - b) - c. In a + b * c the
// '*' (11) meets the minimum of 11 and stays within the right operand.
etree_type* parse_binary(int min_precedence) {
  etree_type* left = parse_unary();
  for (;;) {
    int op = peek();
    int p = binary_precedence(op);
    if (p == 0 || p < min_precedence) return left;
    take();
    // The left operand and the operator wait on the LR stack for the right operand.
    nest left_and_operator(2);
    etree_type* right = parse_binary(p + 1);
    left = expr_binary(op, left, right);
  }
}

// A full expression, including the conditional. Both branches are full expressions themselves, so
// a ? b : c ? d : e groups as a ? b : (c ? d : e).
etree_type* parse_exp() {
  nest guard;
  etree_type* cond = parse_binary(2);
  if (peek() != '?') return cond;
  take();
  etree_type* then_value;
  {
    nest condition(1);  // and the '?', which the branch's own level stands for
    then_value = parse_exp();
  }
  expect(':');
  etree_type* else_value;
  {
    nest condition_and_branch(3);  // the condition, the '?' and the first branch
    else_value = parse_exp();
  }
  return expr_conditional('?', cond, then_value, else_value);
}

// Parses an expression whose tokens are scanned in the expression state. The caller must not have
// peeked beyond the '=' or '(' before it, or the first token keeps its old form. The token after
// the expression has been peeked at by the time the state is left, so it was scanned as an
// expression token.
etree_type* mustbe_exp() {
  lex_enter_expression_mode();
  etree_type* e = parse_exp();
  lex_leave_mode();
  return e;
}

fill_type* fill_exp() { return expr_fill_value(mustbe_exp(), nullptr, "fill value"); }

// ---------------------------------------------------------------------------------------
// Assignments.

int assign_operator(int token) {
  switch (token) {
    case PLUSEQ: return '+';
    case MINUSEQ: return '-';
    case MULTEQ: return '*';
    case DIVEQ: return '/';
    case LSHIFTEQ: return LSHIFT;
    case RSHIFTEQ: return RSHIFT;
    case ANDEQ: return '&';
    case OREQ: return '|';
    default: return 0;
  }
}

// A name alone does not decide: it may also begin an output section or a file pattern. The second
// token settles it, and is thereby scanned in the state of the caller.
bool starts_assignment() {
  if (peek() == PROVIDE || peek() == PROVIDE_HIDDEN) return true;
  if (peek() != NAME) return false;
  int next = peek_n(1);
  return next == '=' || assign_operator(next) != 0;
}

void parse_assignment() {
  int t = peek();
  if (t == PROVIDE || t == PROVIDE_HIDDEN) {
    take();
    expect('(');
    const char* name = expect_name();
    expect('=');
    etree_type* e = mustbe_exp();
    expect(')');
    lang_append_assignment(expr_provide(name, e, t == PROVIDE_HIDDEN));
    return;
  }
  const char* name = expect_name();
  // The operator is not checked again, because callers get here through starts_assignment.
  int op = take().token;
  etree_type* e = mustbe_exp();
  if (op == '=') {
    lang_append_assignment(expr_assign('=', name, e));
  } else {
    int binop = assign_operator(op);
    // A compound assignment is rewritten with the symbol as left operand: x += 4 is stored as x =
    // x + 4.
    lang_append_assignment(expr_assign('=', name, expr_binary(binop, expr_name(NAME, name), e)));
  }
}

void parse_end() {
  if (!accept(';') && !accept(',')) syntax_error();
}

// The expression state covers everything from '(' to ')', message included, and is left before the
// token after ')' is scanned.
void parse_assert_statement() {
  take();  // ASSERT
  lex_enter_expression_mode();
  expect('(');
  etree_type* e = parse_exp();
  expect(',');
  const char* message = expect_name();
  expect(')');
  lex_leave_mode();
  lang_append_assignment(expr_assert(e, message));
}

// ---------------------------------------------------------------------------------------
// Output-section bodies.

wildcard_spec* new_spec(const char* name, name_list* exclude, sort_type sorted) {
  auto* s = stat_new<wildcard_spec>();
  s->name = name;
  s->exclude_name_list = exclude;
  s->sorted = sorted;
  return s;
}

// A lone * or ? arrives as an operator token and not as a NAME, so both kinds are accepted and
// wildcard_name turns the operator back into text.
bool starts_wildcard_name() { return peek() == NAME || peek() == '*' || peek() == '?'; }

const char* wildcard_name() {
  int t = peek();
  if (t == NAME) return take().name;
  if (t == '*') {
    take();
    return "*";
  }
  if (t == '?') {
    take();
    return "?";
  }
  syntax_error();
}

// Takes one or more names. The list comes out in reverse, with the last name of the script at its
// head.
name_list* exclude_name_list() {
  nest guard;
  name_list* list = nullptr;
  do {
    auto* n = stat_new<name_list>();
    n->name = wildcard_name();
    n->next = list;
    list = n;
  } while (starts_wildcard_name());
  return list;
}

name_list* exclude_file() {
  expect(EXCLUDE_FILE);
  expect('(');
  name_list* list = exclude_name_list();
  expect(')');
  return list;
}

// Parses one pattern with its optional sorting or exclusion. This function handles sorts nested at
// most two deep, and EXCLUDE_FILE may stand inside SORT_BY_NAME but not inside SORT_BY_ALIGNMENT,
// where wildcard_name rejects it.
wildcard_spec* wildcard_spec_rule() {
  int t = peek();
  if (t == EXCLUDE_FILE) {
    name_list* list = exclude_file();
    return new_spec(wildcard_name(), list, sort_none);
  }
  if (t == SORT_BY_NAME || t == SORT_BY_ALIGNMENT) {
    take();
    expect('(');
    wildcard_spec* spec;
    int inner = peek();
    if (inner == SORT_BY_NAME || inner == SORT_BY_ALIGNMENT) {
      take();
      expect('(');
      const char* name = wildcard_name();
      expect(')');
      // The outer keyword is the primary key: SORT_BY_NAME(SORT_BY_ALIGNMENT(x)) gives
      // sort_name_then_alignment. The same keyword twice counts as one.
      sort_type s = t == inner ? (t == SORT_BY_NAME ? sort_name : sort_alignment)
                               : (t == SORT_BY_NAME ? sort_name_then_alignment
                                                    : sort_alignment_then_name);
      spec = new_spec(name, nullptr, s);
    } else if (inner == EXCLUDE_FILE && t == SORT_BY_NAME) {
      name_list* list = exclude_file();
      spec = new_spec(wildcard_name(), list, sort_name);
    } else {
      spec = new_spec(wildcard_name(), nullptr, t == SORT_BY_NAME ? sort_name : sort_alignment);
    }
    expect(')');
    return spec;
  }
  return new_spec(wildcard_name(), nullptr, sort_none);
}

bool starts_wildcard_spec() {
  int t = peek();
  return starts_wildcard_name() || t == EXCLUDE_FILE || t == SORT_BY_NAME || t == SORT_BY_ALIGNMENT;
}

// Reads patterns up to the closer, which is left for the caller to take. Commas between patterns
// are optional, but one directly before the closer is a syntax error. Like the exclusion list, the
// result is in reverse order.
wildcard_list* file_name_list(int closer) {
  nest guard;
  wildcard_list* list = nullptr;
  for (;;) {
    auto* node = stat_new<wildcard_list>();
    node->spec = *wildcard_spec_rule();
    node->next = list;
    list = node;
    if (peek() == closer) return list;
    accept(',');
    if (!starts_wildcard_spec()) syntax_error();
  }
}

// Handles three forms: [sections] without a file pattern, a file name alone, and file(sections).
// The absent half is passed as null.
void input_section_spec_no_keep() {
  if (peek() == '[') {
    take();
    wildcard_list* list = file_name_list(']');
    expect(']');
    lang_new_wildcard_statement(nullptr, list, keep_sections);
    return;
  }
  // The token after the name separates foo.o from foo.o(.text). A lone * is not a NAME, so it goes
  // on to the last form and needs its parenthesis.
  if (peek() == NAME && peek_n(1) != '(') {
    lang_new_wildcard_statement(new_spec(take().name, nullptr, sort_none), nullptr, keep_sections);
    return;
  }
  wildcard_spec* file = wildcard_spec_rule();
  expect('(');
  wildcard_list* list = file_name_list(')');
  expect(')');
  lang_new_wildcard_statement(file, list, keep_sections);
}

void statement() {
  int t = peek();
  // Assignments are tried first, since a NAME could otherwise be taken for a file pattern in the
  // code after the switch.
  if (starts_assignment()) {
    parse_assignment();
    parse_end();
    return;
  }
  switch (t) {
    case CREATE_OBJECT_SYMBOLS:
      take();
      lang_append_object_symbols(lang_object_symbols_statement_enum);
      return;
    case ';': take(); return;
    case CONSTRUCTORS:
      take();
      lang_append_object_symbols(lang_constructors_statement_enum);
      return;
    case SORT_BY_NAME:
      // This is one of the places that need the third look-ahead slot: SORT_BY_NAME ( also begins
      // an ordinary pattern, and the token after the parenthesis tells which it is.
      if (peek_n(1) == '(' && peek_n(2) == CONSTRUCTORS) {
        take();
        take();
        take();
        expect(')');
        constructors_sorted = true;
        lang_append_object_symbols(lang_constructors_statement_enum);
        return;
      }
      break;
    case QUAD: case SQUAD: case LONG: case SHORT: case BYTE: {
      take();
      expect('(');
      etree_type* e = mustbe_exp();
      expect(')');
      // No semicolon is required after a data statement; if there is one, the loop in
      // statement_list_opt reads it as an empty statement.
      lang_append_data(t, e);
      return;
    }
    case FILL: {
      take();
      expect('(');
      fill_type* f = fill_exp();
      expect(')');
      lang_append_fill(f);
      return;
    }
    case ASSERT_K:
      parse_assert_statement();
      parse_end();
      return;
    case KEEP:
      take();
      expect('(');
      // The flag must be cleared again after the pattern, or later patterns would be kept as well.
      keep_sections = true;
      input_section_spec_no_keep();
      expect(')');
      keep_sections = false;
      return;
    default: break;
  }
  if (starts_wildcard_spec() || t == '[') {
    input_section_spec_no_keep();
    return;
  }
  syntax_error();
}

void statement_list_opt() {
  while (peek() != '}') {
    if (peek() == END_OF_INPUT || peek() == END) syntax_error();
    statement();
  }
}

// ---------------------------------------------------------------------------------------
// SECTIONS.

void sec_or_group_p1();
void statement_anywhere();

bool is_section_type(int t) {
  return t == NOLOAD || t == DSECT || t == COPY || t == INFO || t == OVERLAY;
}

// Reads an optional section type and leaves it in section_type, which is reset to normal first so
// that no type carries over from the previous section. An empty () also means normal. NOLOAD gets
// its own type, while DSECT, COPY, INFO and OVERLAY share noalloc_section.
void atype() {
  section_type = normal_section;
  if (peek() != '(') return;
  int next = peek_n(1);
  if (next == ')') {
    take();
    take();
    return;
  }
  if (!is_section_type(next)) return;
  take();
  int t = take().token;
  section_type = t == NOLOAD ? noload_section : noalloc_section;
  expect(')');
}

// opt_exp_with_type: the address, or none.
etree_type* opt_exp_with_type() {
  etree_type* address = nullptr;
  if (peek() == BIND) {
    take();
    address = parenthesized();
    if (peek() == BLOCK) {
      take();
      parenthesized();  // the BLOCK value is dropped
    }
  } else if (peek() != ':' && !(peek() == '(' && (peek_n(1) == ')' || is_section_type(peek_n(1))))) {
    // A '(' can open a type or an address: (NOLOAD) leaves the address null and goes to atype,
    // while (0x1000) is parsed here. The condition looks one token past the parenthesis to decide.
    address = parse_exp();
  }
  atype();
  expect(':');
  return address;
}

etree_type* opt_keyword_exp(int keyword) {
  if (peek() != keyword) return nullptr;
  take();
  return parenthesized();
}

const char* memspec_opt() {
  if (peek() == '>') {
    take();
    return expect_name();
  }
  // An absent region is passed on under this name, whereas an absent AT > region is null;
  // lang_overlay_end and lang_end_output_section receive both conventions.
  return "*default*";
}

const char* memspec_at_opt() {
  // The second token is checked before anything is taken, because AT may also be followed by '('.
  if (peek() == AT && peek_n(1) == '>') {
    take();
    take();
    return expect_name();
  }
  return nullptr;
}

// Each name is put in front, so :text :data gives data, then text.
lang_output_section_phdr_list* phdr_opt() {
  lang_output_section_phdr_list* list = nullptr;
  while (peek() == ':') {
    take();
    auto* n = stat_new<lang_output_section_phdr_list>();
    n->name = expect_name();
    n->next = list;
    list = n;
  }
  return list;
}

fill_type* fill_opt() {
  if (!accept('=')) return nullptr;
  return fill_exp();
}

// What follows the body of an output section or an overlay: > REGION, AT > REGION,
// program headers and the fill, read in the expression state.
struct section_tail {
  const char* region;
  const char* lma_region;
  lang_output_section_phdr_list* phdrs;
  fill_type* fill;
};

// The closing brace is taken while the body's state still holds, and the tail is scanned in the
// expression state. Deciding where the tail ends means peeking one token beyond it, so that token
// has been scanned as an expression token when this returns.
section_tail closing_brace_and_tail() {
  expect('}');
  lex_leave_mode();
  lex_enter_expression_mode();
  section_tail t;
  t.region = memspec_opt();
  t.lma_region = memspec_at_opt();
  t.phdrs = phdr_opt();
  t.fill = fill_opt();
  lex_leave_mode();
  return t;
}

// Parses one output section from its name to an optional trailing comma. The caller's
// starts_assignment has already looked at the token after the name, so that one was scanned before
// the expression state is entered here.
void output_section() {
  const char* name = take().name;
  lex_enter_expression_mode();
  etree_type* address = opt_exp_with_type();
  int type = section_type;
  // Each attribute is tested for once, in this sequence, so a script must write AT, ALIGN and
  // SUBALIGN in the same order.
  etree_type* at = opt_keyword_exp(AT);
  etree_type* align = opt_keyword_exp(ALIGN_K);
  etree_type* subalign = opt_keyword_exp(SUBALIGN);
  lex_leave_mode();
  lex_enter_script_mode();
  int constraint = 0;
  if (peek() == ONLY_IF_RO || peek() == ONLY_IF_RW || peek() == SPECIAL) constraint = take().token;
  expect('{');
  // The section has to be open before the body is parsed, since the statements in the body are
  // appended as they are read. The tail is known later and goes to lang_end_output_section.
  lang_begin_output_section(name, address, type, align, subalign, at, constraint);
  statement_list_opt();
  section_tail tail = closing_brace_and_tail();
  lang_end_output_section(tail.fill, tail.region, tail.phdrs, tail.lma_region);
  accept(',');
}

// Parses the members up to the overlay's closing brace. A member has no address, type or region of
// its own here; it may end with program headers and a fill, for which the state switches from
// script to expression and back.
void overlay_section() {
  while (peek() == NAME) {
    const char* name = take().name;
    lex_enter_script_mode();
    lang_overlay_section_begin(name);
    expect('{');
    statement_list_opt();
    expect('}');
    lex_leave_mode();
    lex_enter_expression_mode();
    lang_output_section_phdr_list* phdrs = phdr_opt();
    fill_type* fill = fill_opt();
    lex_leave_mode();
    lang_overlay_section_end(fill, phdrs);
    accept(',');
  }
}

void overlay() {
  take();  // OVERLAY
  lex_enter_expression_mode();
  etree_type* address = nullptr;
  if (peek() != ':') address = parse_exp();
  expect(':');
  bool nocrossrefs = accept(NOCROSSREFS);
  etree_type* at = opt_keyword_exp(AT);
  etree_type* subalign = opt_keyword_exp(SUBALIGN);
  lex_leave_mode();
  lex_enter_script_mode();
  expect('{');
  // The address and subalignment are needed by each member and are handed over now. The load
  // address waits in at for lang_overlay_end, along with what follows the closing brace.
  lang_overlay_begin(address, subalign);
  overlay_section();
  section_tail tail = closing_brace_and_tail();
  lang_overlay_end(at, nocrossrefs, tail.fill, tail.region, tail.phdrs, tail.lma_region);
  accept(',');
}

void section_group() {
  take();  // GROUP
  lex_enter_expression_mode();
  etree_type* address = opt_exp_with_type();
  lex_leave_mode();
  // The group is not an object of its own: its address becomes an assignment to dot, placed before
  // the members.
  if (address) lang_append_assignment(expr_assign('=', ".", address));
  expect('{');
  sec_or_group_p1();
  expect('}');
}

// Returns at the first token that begins no member and leaves it for the caller, whose expect('}')
// reports anything other than the brace. Groups recurse through here, so the guard counts their
// depth.
void sec_or_group_p1() {
  nest guard;
  for (;;) {
    int t = peek();
    if (t == NAME && !starts_assignment()) output_section();
    else if (t == OVERLAY) overlay();
    else if (t == GROUP) section_group();
    else if (t == ENTRY || t == ASSERT_K || starts_assignment()) statement_anywhere();
    else return;
  }
}

void sections() {
  take();
  expect('{');
  sec_or_group_p1();
  expect('}');
}

// ---------------------------------------------------------------------------------------
// MEMORY and PHDRS.

void memory_spec() {
  memory_region = lang_region_get(expect_name(), true);
  // Attributes may come in several pieces, each with its own '!': (rx!w) sets rx plainly and w
  // inverted.
  if (accept('(')) {
    do {
      bool inverted = accept('!');
      lang_region_set_attributes(memory_region, expect_name(), inverted);
    } while (peek() != ')');
    take();
  }
  expect(':');
  expect(ORIGIN);
  expect('=');
  memory_region->origin = expr_value_or(mustbe_exp(), 0, "origin");
  // The region starts out empty, with its next free address at the origin.
  memory_region->current = memory_region->origin;
  accept(',');
  expect(LENGTH);
  expect('=');
  memory_region->length = expr_value_or(mustbe_exp(), ~static_cast<zel_vma>(0), "length");
}

// At least one region is required, because memory_spec runs before the closing brace is looked
// for. Commas between regions are optional.
void memory() {
  take();
  expect('{');
  memory_spec();
  while (peek() != '}') {
    accept(',');
    memory_spec();
  }
  take();
}

// Parses the type as an expression and then replaces a bare name by its number. A numeric
// expression is returned unchanged, so types without a known name can be written as integers.
etree_type* phdr_type() {
  etree_type* e = parse_exp();
  if (e->type.node_class != etree_name || e->type.node_code != NAME) return e;
  // The index is the ELF segment type, so the order matters: PT_DYNAMIC is at index 2 and yields
  // 2.
  static const char* const names[] = {"PT_NULL", "PT_LOAD", "PT_DYNAMIC", "PT_INTERP",
                                      "PT_NOTE", "PT_SHLIB", "PT_PHDR", "PT_TLS"};
  const char* name = e->name.name;
  for (unsigned i = 0; i < 8; ++i)
    if (strcmp(name, names[i]) == 0) return expr_number(i);
  if (strcmp(name, "PT_REZ_EH_FRAME") == 0) return expr_number(0x6474e550);
  if (strcmp(name, "PT_REZ_STACK") == 0) return expr_number(0x6474e551);
  link_report("%X%P:%S: unknown phdr type `%s' (try integer literal)\n", name);
  return expr_number(0);
}

void phdr() {
  const char* name = take().name;
  lex_enter_expression_mode();
  etree_type* type = phdr_type();
  bool filehdr = false, phdrs = false;
  etree_type* at = nullptr;
  etree_type* flags = nullptr;
  for (;;) {
    if (peek() == AT) {
      take();
      at = parenthesized();
      continue;
    }
    if (peek() != NAME) break;
    // FILEHDR, PHDRS and FLAGS are compared as text because they arrive as names in the expression
    // state. The first two must have no value and FLAGS must have one; a word that breaks this is
    // reported and the loop continues.
    const char* word = take().name;
    etree_type* value = nullptr;
    if (peek() == '(') value = parenthesized();
    if (strcmp(word, "FILEHDR") == 0 && !value) filehdr = true;
    else if (strcmp(word, "PHDRS") == 0 && !value) phdrs = true;
    else if (strcmp(word, "FLAGS") == 0 && value) flags = value;
    else link_report("%X%P:%S: PHDRS syntax error at `%s'\n", word);
  }
  lex_leave_mode();
  expect(';');
  lang_add_program_header(name, type, filehdr, phdrs, at, flags);
}

void phdrs() {
  take();
  expect('{');
  while (peek() == NAME) phdr();
  expect('}');
}

// ---------------------------------------------------------------------------------------
// Version scripts and dynamic lists.

zel_version_expr* vers_defns();

// Puts one pattern, or the whole content of an extern block, in front of list and returns the new
// head.
zel_version_expr* vers_defn_item(zel_version_expr* list) {
  int t = peek();
  if (t == VERS_IDENTIFIER) return vers_new_pattern(list, take().name, version_language, false);
  if (t == NAME) return vers_new_pattern(list, take().name, version_language, true);
  if (t == GLOBAL || t == LOCAL || t == EXTERN) {
    // extern followed by a name opens a language block. Otherwise extern, like global and local,
    // is taken as the name of a symbol.
    if (t == EXTERN && peek_n(1) == NAME) {
      take();
      const char* lang = take().name;
      expect('{');
      const char* saved = version_language;
      version_language = lang;
      zel_version_expr* inner = vers_defns();
      // The semicolon after the last pattern is optional in an extern block, while vers_tag
      // insists on it.
      accept(';');
      expect('}');
      version_language = saved;
      // The inner list followed by the outer one.
      if (!inner) return list;
      zel_version_expr* last = inner;
      while (last->next) last = last->next;
      last->next = list;
      return inner;
    }
    take();
    return vers_new_pattern(list, t == GLOBAL ? "global" : t == LOCAL ? "local" : "extern",
                            version_language, false);
  }
  syntax_error();
}


// A list ends before the ';' that ends it: the next item must follow that ';', and a
// "local" followed by ':' starts the locals instead.
zel_version_expr* vers_defns() {
  nest guard;
  zel_version_expr* list = vers_defn_item(nullptr);
  while (peek() == ';') {
    // In "a; b; local: *;" the list goes on after a, since b follows, and stops after b, since
    // local is followed by a colon. The semicolon after b is still pending and the caller takes
    // it.
    int next = peek_n(1);
    bool more = next == VERS_IDENTIFIER || next == NAME || next == EXTERN ||
                ((next == GLOBAL || next == LOCAL) && peek_n(2) != ':');
    if (!more) break;
    take();
    list = vers_defn_item(list);
  }
  return list;
}

// Accepts an empty body, globals with optional locals after them, locals alone, or a plain list,
// which counts as globals. Locals before globals are a syntax error, because the caller expects
// the brace after them.
zel_version_tree* vers_tag() {
  zel_version_expr* globals = nullptr;
  zel_version_expr* locals = nullptr;
  if (peek() == '}') return vers_new_node(nullptr, nullptr);
  if (peek() == GLOBAL && peek_n(1) == ':') {
    take();
    take();
    globals = vers_defns();
    expect(';');
    if (peek() == LOCAL && peek_n(1) == ':') {
      take();
      take();
      locals = vers_defns();
      expect(';');
    }
  } else if (peek() == LOCAL && peek_n(1) == ':') {
    take();
    take();
    locals = vers_defns();
    expect(';');
  } else {
    globals = vers_defns();
    expect(';');
  }
  return vers_new_node(globals, locals);
}

void vers_node() {
  const char* tag = nullptr;
  if (peek() == VERS_TAG) tag = take().name;
  expect('{');
  zel_version_tree* node = vers_tag();
  expect('}');
  zel_version_deps* deps = nullptr;
  // Only a tagged version may name the versions it depends on; after an untagged one, a tag fails
  // the check for the semicolon.
  if (tag) {
    while (peek() == VERS_TAG) deps = vers_add_dependency(deps, take().name);
  }
  expect(';');
  vers_register_node(tag, node, deps);
}

// Parses at least one version and leaves the closer untaken.
void vers_nodes(int closer) {
  do {
    vers_node();
  } while (peek() != closer);
}

void version_command() {
  // The state is changed while VERSION is the single token read, so the brace after it is already
  // scanned by the version rules. The closing brace is likewise taken before the state is left.
  lex_enter_version_command_mode();
  take();  // VERSION
  expect('{');
  vers_nodes('}');
  take();
  lex_leave_mode();
}

void version_script_file() {
  lex_enter_version_mode();
  push_context("VERSION script");
  vers_nodes(END_OF_INPUT);
  lex_leave_mode();
  pop_context();
}

// Accepts one or more blocks such as { a; b; }; and appends the patterns of each to the dynamic
// list.
void dynamic_list_file() {
  lex_enter_version_mode();
  push_context("dynamic list");
  do {
    expect('{');
    zel_version_expr* patterns = vers_defns();
    expect(';');
    dynlist_append(patterns);
    expect('}');
    expect(';');
  } while (peek() != END_OF_INPUT);
  lex_leave_mode();
  pop_context();
}

// ---------------------------------------------------------------------------------------
// Linker scripts: the top level.

void statement_anywhere() {
  int t = peek();
  if (t == ENTRY) {
    take();
    lang_set_entry(parenthesized_name(), false);
  } else if (t == ASSERT_K) {
    // Unlike in an output section, no semicolon or comma is demanded after the assertion.
    parse_assert_statement();
  } else {
    parse_assignment();
    parse_end();
  }
}

// Commas are optional between entries, but the list cannot begin with one. The caller takes both
// parentheses, which also lets AS_NEEDED call this again for its inner list.
void input_list() {
  nest guard;
  bool first = true;
  while (peek() != ')') {
    if (!first) accept(',');
    first = false;
    int t = peek();
    if (t == NAME) {
      lang_append_input_file(take().name, lang_input_file_is_search_file_enum, nullptr);
    } else if (t == LNAME) {
      lang_append_input_file(take().name, lang_input_file_is_l_enum, nullptr);
    } else if (t == AS_NEEDED) {
      take();
      expect('(');
      // The old value is restored instead of false, so after a nested AS_NEEDED the rest of the
      // outer one still has the flag set.
      bool saved = as_needed;
      as_needed = true;
      input_list();
      expect(')');
      as_needed = saved;
    } else {
      syntax_error();
    }
  }
}

void extern_name_list() {
  lex_enter_expression_mode();
  lang_require_symbol(expect_name());
  while (peek() != ')') {
    accept(',');
    lang_require_symbol(expect_name());
  }
  lex_leave_mode();
}

void ifile_list(int closer);

// Parses one top-level command. A semicolon is a command that does nothing, which makes it
// optional after the others, apart from assignments, which take their own.
void ifile_p1() {
  int t = peek();
  switch (t) {
    case MEMORY: memory(); return;
    case SECTIONS: sections(); return;
    case PHDRS: phdrs(); return;
    case STARTUP:
      take();
      lang_set_startup_file(parenthesized_name());
      return;
    case HLL:
      take();
      expect('(');
      // An empty HLL() still makes one call, with null; the loop below then has nothing to do.
      if (peek() == ')') emulation_hll(nullptr);
      while (peek() != ')') {
        emulation_hll(expect_name());
        accept(',');
      }
      take();
      return;
    case SYSLIB:
      take();
      expect('(');
      while (peek() != ')') {
        emulation_syslib(expect_name());
        accept(',');
      }
      take();
      return;
    case FLOAT: case NOFLOAT: take(); return;
    case VERSIONK: version_command(); return;
    case ';': take(); return;
    case TARGET_K:
      take();
      lang_append_target(parenthesized_name());
      return;
    case SEARCH_DIR:
      take();
      add_search_dir(parenthesized_name(), false);
      return;
    case OUTPUT:
      take();
      lang_set_output_file(parenthesized_name(), true);
      return;
    case OUTPUT_FORMAT: {
      take();
      expect('(');
      const char* name = expect_name();
      // Takes one name or three; with exactly two, the expect for the second comma fails.
      if (accept(',')) {
        const char* big = expect_name();
        expect(',');
        const char* little = expect_name();
        expect(')');
        lang_set_output_format(name, big, little, true);
      } else {
        expect(')');
        lang_set_output_format(name, nullptr, nullptr, true);
      }
      return;
    }
    case OUTPUT_ARCH:
      take();
      set_output_arch_by_name(parenthesized_name(), nullptr);
      return;
    case FORCE_COMMON_ALLOCATION: take(); command_line.define_common = true; return;
    case INHIBIT_COMMON_ALLOCATION: take(); command_line.no_define_common = true; return;
    case INPUT:
      take();
      expect('(');
      input_list();
      expect(')');
      return;
    // At the top level GROUP encloses input files, whereas sec_or_group_p1 gives the same token to
    // section_group.
    case GROUP:
      take();
      lang_open_group();
      expect('(');
      input_list();
      expect(')');
      lang_close_group();
      return;
    case MAP:
      take();
      // The name is checked for syntax and then dropped.
      parenthesized_name();
      return;
    case INCLUDE: {
      take();
      const char* name = expect_name();
      lex_enter_script_mode();
      // No token after the name has been peeked at, so the next one comes from the included file.
      // Its commands are parsed up to END, which is taken before the outer state returns.
      open_script_file(name);
      ifile_list(END);
      take();
      lex_leave_mode();
      return;
    }
    case NOCROSSREFS: {
      take();
      expect('(');
      lang_nocrossref* list = nullptr;
      // Appending through a tail pointer keeps the names in script order.
      lang_nocrossref** tail = &list;
      while (peek() != ')') {
        auto* n = stat_new<lang_nocrossref>();
        n->name = expect_name();
        *tail = n;
        tail = &n->next;
        accept(',');
      }
      take();
      lang_record_nocrossrefs(list);
      return;
    }
    case EXTERN:
      take();
      expect('(');
      extern_name_list();
      expect(')');
      return;
    case ENTRY:
    case ASSERT_K:
      statement_anywhere();
      return;
    default:
      if (starts_assignment()) {
        statement_anywhere();
        return;
      }
      syntax_error();
  }
}

// Leaves the closer pending. An end token of the other kind goes to ifile_p1, which rejects it as
// a syntax error.
void ifile_list(int closer) {
  while (peek() != closer) ifile_p1();
}

void script_file() {
  lex_enter_both_mode();
  ifile_list(END_OF_INPUT);
  lex_leave_mode();
}

// Parses name=expression. The defsym state stays on for the expression, so parse_exp is called
// directly and not through mustbe_exp.
void defsym_expr() {
  lex_enter_defsym_mode();
  const char* name = expect_name();
  expect('=');
  etree_type* e = parse_exp();
  lex_leave_mode();
  lang_append_assignment(expr_assign('=', name, e));
}

// ---------------------------------------------------------------------------------------
// MRI scripts.

void mri_name_list(void (*add)(const char*)) {
  add(expect_name());
  while (peek() == ',') {
    take();
    add(expect_name());
  }
}

// The separator is optional: SECT .text=0x100, SECT .text,0x100 and SECT .text 0x100 mean the
// same.
etree_type* mri_value_after_name() {
  if (peek() == '=' || peek() == ',') take();
  return parse_exp();
}

// Parses one line up to its NEWLINE, which the caller takes; an empty line therefore returns
// without taking anything. CHIP, CASE and TRUNCATE have their operands checked and ignored.
void mri_command() {
  int t = peek();
  switch (t) {
    case NEWLINE: return;
    case CHIP:
      take();
      parse_exp();
      if (accept(',')) parse_exp();
      return;
    case ENDWORD: take(); return;
    case CASE:
      take();
      while (peek() == NAME) {
        take();
        accept(',');
      }
      return;
    case NAME:
      link_report("%P%F: unrecognised keyword in MRI style script '%s'\n", take().name);
      return;
    case LIST:
      take();
      config.map_file_name = "-";
      return;
    case ORDER:
      take();
      while (peek() == NAME) {
        mri_add_order(take().name);
        accept(',');
      }
      return;
    case PUBLIC: {
      take();
      // The name is read in its own statement because C++ does not fix the order in which
      // arguments are evaluated, and the value must be read after it.
      const char* name = expect_name();
      mri_define_public(name, mri_value_after_name());
      return;
    }
    case FORMAT:
      take();
      mri_set_format(expect_name());
      return;
    case SECT: {
      take();
      const char* name = expect_name();
      mri_sect(name, mri_value_after_name());
      return;
    }
    case ALIGN_K:
    case ALIGNMOD: {
      take();
      const char* name = expect_name();
      // Here the '=' or comma is mandatory, in contrast to mri_value_after_name.
      if (!accept('=') && !accept(',')) syntax_error();
      etree_type* e = parse_exp();
      if (t == ALIGN_K) mri_set_align(name, e);
      else mri_set_alignmod(name, e);
      return;
    }
    case ABSOLUTE:
      take();
      mri_name_list(mri_absolute);
      return;
    case LOAD:
      take();
      mri_name_list(mri_load_file);
      return;
    case NAMEWORD:
      take();
      mri_set_output_name(expect_name());
      return;
    case ALIAS: {
      take();
      const char* new_name = expect_name();
      expect(',');
      // A number stands for a section whose name is that number; mri_alias makes the text from it
      // when the old name is null.
      if (peek() == INT) mri_alias(new_name, nullptr, static_cast<int>(take().integer));
      else mri_alias(new_name, expect_name(), 0);
      return;
    }
    case BASE:
      take();
      mri_set_base(parse_exp());
      return;
    case TRUNCATE:
      take();
      expect(INT);
      return;
    case EXTERN:
      take();
      lang_require_symbol(expect_name());
      while (peek() == NAME || peek() == ',') {
        if (peek() == ',') take();
        lang_require_symbol(expect_name());
      }
      return;
    case START:
      take();
      lang_set_entry(expect_name(), false);
      return;
    default: syntax_error();
  }
}

// Each command must be followed by NEWLINE, the last one included. The section statements are
// built after the loop because ORDER, SECT, ALIGN and the like may come in any order.
void mri_script_file() {
  lex_enter_mri_mode();
  push_context("MRI style script");
  while (peek() != END_OF_INPUT) {
    mri_command();
    expect(NEWLINE);
  }
  lex_leave_mode();
  mri_build_statements();
  pop_context();
}

}  // namespace

void script_syntax_error(const char* message) {
  if (assumed_script)
    link_report("%P:%s: file format not recognized; treating as linker script\n", script_file_name);
  // The limit keeps the index within the stored names; at greater depths the message leaves the
  // context out.
  if (context_depth >= 1 && context_depth <= 19)
    link_report("%P%F:%S: %s in %s\n", message, contexts[context_depth - 1]);
  else
    link_report("%P%F:%S: %s\n", message);
}

namespace {

// Runs one complete parse. The first token chooses the grammar, and since nothing after it has
// been scanned, the chosen function can still set the state for the real first token.
void parse_input() {
  pending_count = 0;
  nesting = 0;
  int kind = take().token;
  switch (kind) {
    case INPUT_SCRIPT: script_file(); break;
    case INPUT_MRI_SCRIPT: mri_script_file(); break;
    case INPUT_VERSION_SCRIPT: version_script_file(); break;
    case INPUT_DYNAMIC_LIST: dynamic_list_file(); break;
    case INPUT_DEFSYM: defsym_expr(); break;
    default: VINDER_ABORT();
  }
  // The grammar functions that peeked at the end left it pending, so this takes that same token;
  // for a defsym it also rejects text after the expression.
  expect(END_OF_INPUT);
  pending_count = 0;
}

// Each level of nesting is a few calls deep here, where it is one state of an LR stack:
// the parse runs on a stack of its own, large enough for the deepest nesting the limit
// lets through (an instrumented build's calls take several times the room). The pages
// are only reserved until a deep parse touches them.
constexpr size_t kParseStackSize = 64u << 20;

}  // namespace

void script_parse() {
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) {
    parse_input();  // no thread to be had: the main stack, as deep as it goes
    return;
  }
  // A fatal message that a caller turns into an exception (the unit tests do) reaches the
  // caller as it would on its own stack.
  std::exception_ptr failure;
  // An exception that left a thread's start function would end the program, so it is stored
  // through the data pointer and thrown again after the join.
  auto body = [](void* data) -> void* {
    try {
      parse_input();
    } catch (...) {
      *static_cast<std::exception_ptr*>(data) = std::current_exception();
    }
    return nullptr;
  };
  pthread_t thread;
  bool on_thread = pthread_attr_setstacksize(&attr, kParseStackSize) == 0 &&
                   pthread_create(&thread, &attr, body, &failure) == 0;
  pthread_attr_destroy(&attr);
  // If the stack size is refused or the thread cannot be created, nothing has been parsed yet, so
  // the parse can simply run here.
  if (!on_thread) {
    parse_input();
    return;
  }
  // The caller does nothing but wait, so the parser's and lexer's file-wide variables are used by
  // one thread at a time.
  pthread_join(thread, nullptr);
  if (failure) std::rethrow_exception(failure);
}

// Clears what a parse that ended in an exception may leave behind, such as keep_sections from
// inside a KEEP or a context that was not popped.
static void script_parse_reset() {
  pending_count = 0;
  context_depth = 0;
  nesting = 0;
  keep_sections = false;
  version_language = nullptr;
}

void script_parse_memory(const char* text, unsigned long size, int kind, const char* name) {
  if (kind == input_defsym) {
    // The text is given by length and may lack a terminating NUL, which the string scanner's plain
    // pointer needs. stat_strdup gives it a copy that outlives this block.
    std::string copy(text, size);
    string_input_text = stat_strdup(copy.c_str());
    parsing_defsym = true;
    lex_from_string(string_input_text);
    parser_input_kind = input_defsym;
    script_parse();
    // An exception from the parse skips these two lines; script_state_reset clears the same
    // variables.
    parsing_defsym = false;
    string_input_text = nullptr;
    return;
  }
  static char blank[] = " ";  // an empty text reads as one blank
  FILE* f = size ? fmemopen(const_cast<char*>(text), size, "r") : fmemopen(blank, 1, "r");
  if (!f) VINDER_ABORT();
  lex_push_input_file(f, name);
  parser_input_kind = static_cast<parser_input_kinds>(kind);
  // Closes the stream on the way out, even when script_parse throws.
  struct closer {
    FILE* f;
    ~closer() { fclose(f); }
  } close_at_end{f};
  script_parse();
}

// Puts the parser, the lexer and the MRI lists back to their starting state, so that a new parse
// does not see inputs, states or names from one that was broken off.
void script_state_reset() {
  script_parse_reset();
  lex_reset();
  mri_reset();
  parsing_defsym = false;
  string_input_text = nullptr;
  assumed_script = false;
  script_file_name = nullptr;
  script_line = 1;
}
