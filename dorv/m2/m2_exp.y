/* The Modula-2 expression grammar and its lexer. The actions write the expression vector
   in postfix order; no type is tracked while parsing. */

%{
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/parser_stacks.h"
#include "dorv/lang/language.h"
#include "dorv/m2/m2_lang.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTACK_USE_ALLOCA 0
#define YYMALLOC parser_stack_alloc
#define YYFREE parser_stack_free
#define YYFPRINTF parser_fprintf

namespace {

// -1 from the moment a unary minus is read until its negation is reduced: a literal lexed
// in between is a negated INTEGER, any other a CARDINAL. Each parse starts at 1.
int number_sign = 1;

const builtin_m2_type_set* m2_types() { return builtin_m2_type(current_dorvarch); }

// A function name as the lexer found it: its symbol, or none when only a partial symbol
// table of a source file of that name is known.
struct block_name {
  stoken name;
  symbol* sym;
};

void no_set_support() { error(_("Sets are not implemented.")); }

void write_type_group(exp_opcode op, type* t) {
  write_exp_elt_opcode(op);
  write_exp_elt_type(t);
  write_exp_elt_opcode(op);
}

void write_variable(const block* b, symbol* sym) {
  write_exp_elt_opcode(OP_VAR_VALUE);
  write_exp_elt_block(b);
  write_exp_elt_sym(sym);
  write_exp_elt_opcode(OP_VAR_VALUE);
}

void write_constant(type* t, LONGEST v) {
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(t);
  write_exp_elt_longcst(v);
  write_exp_elt_opcode(OP_LONG);
}

}  // namespace
%}

%define api.prefix {m2_}

%union {
  LONGEST lval;
  long double dval;
  stoken sval;
  block_name fsym;
  const block* bval;
  type* tval;
  int voidval;
}

%{
int m2_lex();
%}

%token <lval> INT HEX ERROR
%token <lval> UINT M2_TRUE M2_FALSE CHAR
%token <dval> FLOAT
%token <sval> STRING
%token <sval> NAME BLOCKNAME IDENT VARNAME
%token <sval> TYPENAME
%token SIZE CAP ORD HIGH ABS MIN_FUNC MAX_FUNC FLOAT_FUNC VAL CHR ODD TRUNC
%token TSIZE
%token INC DEC INCL EXCL
%token COLONCOLON
%token <sval> INTERNAL_VAR
%token ABOVE_COMMA ASSIGN IN NOTEQUAL GEQ LEQ OROR LOGICAL_AND MOD DIV UNARY DOT NOT QID

%type <voidval> exp type_exp start set variable
%type <tval> type
%type <bval> block
%type <fsym> fblock

%left ','
%left ABOVE_COMMA
%nonassoc ASSIGN
%left '<' '>' LEQ GEQ '=' NOTEQUAL '#' IN
%left OROR
%left LOGICAL_AND '&'
%left '@'
%left '+' '-'
%left '*' '/' DIV MOD
%right UNARY
%right '^' DOT '[' '('
%right NOT '~'
%left COLONCOLON QID
%token '{' '}' ']' ')'

%%

start	:	exp
	|	type_exp
	;

type_exp:	type
			{ write_type_group(OP_TYPE, $1); }
	;

exp	:	exp '^'
			{ write_exp_elt_opcode(UNOP_IND); }
	;

exp	:	'-'
			{ number_sign = -1; }
		exp %prec UNARY
			{ number_sign = 1;
			  write_exp_elt_opcode(UNOP_NEG); }
	;

exp	:	'+' exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_PLUS); }
	;

exp	:	not_exp exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
	;

not_exp	:	NOT
	|	'~'
	;

exp	:	CAP '(' exp ')'
			{ write_exp_elt_opcode(UNOP_CAP); }
	|	ORD '(' exp ')'
			{ write_exp_elt_opcode(UNOP_ORD); }
	|	ABS '(' exp ')'
			{ write_exp_elt_opcode(UNOP_ABS); }
	|	HIGH '(' exp ')'
			{ write_exp_elt_opcode(UNOP_HIGH); }
	|	MIN_FUNC '(' type ')'
			{ write_type_group(UNOP_MIN, $3); }
	|	MAX_FUNC '(' type ')'
			{ write_type_group(UNOP_MAX, $3); }
	|	FLOAT_FUNC '(' exp ')'
			{ write_exp_elt_opcode(UNOP_FLOAT); }
	|	VAL '(' type ',' exp ')'
			{ write_type_group(BINOP_VAL, $3); }
	|	CHR '(' exp ')'
			{ write_exp_elt_opcode(UNOP_CHR); }
	|	ODD '(' exp ')'
			{ write_exp_elt_opcode(UNOP_ODD); }
	|	TRUNC '(' exp ')'
			{ write_exp_elt_opcode(UNOP_TRUNC); }
	|	TSIZE '(' exp ')'
			{ write_exp_elt_opcode(UNOP_SIZEOF); }
	|	SIZE exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_SIZEOF); }
	;

exp	:	INC '(' exp ')'
			{ write_exp_elt_opcode(UNOP_PREINCREMENT); }
	|	INC '(' exp ',' exp ')'
			{ write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode(BINOP_ADD);
			  write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
	|	DEC '(' exp ')'
			{ write_exp_elt_opcode(UNOP_PREDECREMENT); }
	|	DEC '(' exp ',' exp ')'
			{ write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode(BINOP_SUB);
			  write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
	;

exp	:	exp DOT NAME
			{ write_exp_elt_opcode(STRUCTOP_STRUCT);
			  write_exp_string($3);
			  write_exp_elt_opcode(STRUCTOP_STRUCT); }
	;

exp	:	set
	|	exp IN set
			{ no_set_support(); }
	|	INCL '(' exp ',' exp ')'
			{ no_set_support(); }
	|	EXCL '(' exp ',' exp ')'
			{ no_set_support(); }
	;

set	:	'{' arglist '}'
			{ no_set_support(); }
	|	type '{' arglist '}'
			{ no_set_support(); }
	;

exp	:	exp '[' exp ']'
			{ write_exp_elt_opcode(BINOP_SUBSCRIPT); }
	;

exp	:	exp '('
			{ start_arglist(); }
		arglist ')' %prec DOT
			{ write_exp_elt_opcode(OP_FUNCALL);
			  write_exp_elt_longcst(end_arglist());
			  write_exp_elt_opcode(OP_FUNCALL); }
	;

arglist	:	%empty
	|	exp
			{ arglist_len = 1; }
	|	arglist ',' exp %prec ABOVE_COMMA
			{ arglist_len++; }
	;

exp	:	'{' type '}' exp %prec UNARY
			{ write_type_group(UNOP_MEMVAL, $2); }
	|	type '(' exp ')' %prec UNARY
			{ write_type_group(UNOP_CAST, $1); }
	|	'(' exp ')'
			{ }
	;

exp	:	exp '@' exp
			{ write_exp_elt_opcode(BINOP_REPEAT); }
	|	exp '*' exp
			{ write_exp_elt_opcode(BINOP_MUL); }
	|	exp '/' exp
			{ write_exp_elt_opcode(BINOP_DIV); }
	|	exp DIV exp
			{ write_exp_elt_opcode(BINOP_INTDIV); }
	|	exp MOD exp
			{ write_exp_elt_opcode(BINOP_REM); }
	|	exp '+' exp
			{ write_exp_elt_opcode(BINOP_ADD); }
	|	exp '-' exp
			{ write_exp_elt_opcode(BINOP_SUB); }
	|	exp '=' exp
			{ write_exp_elt_opcode(BINOP_EQUAL); }
	|	exp NOTEQUAL exp
			{ write_exp_elt_opcode(BINOP_NOTEQUAL); }
	|	exp '#' exp
			{ write_exp_elt_opcode(BINOP_NOTEQUAL); }
	|	exp LEQ exp
			{ write_exp_elt_opcode(BINOP_LEQ); }
	|	exp GEQ exp
			{ write_exp_elt_opcode(BINOP_GEQ); }
	|	exp '<' exp
			{ write_exp_elt_opcode(BINOP_LESS); }
	|	exp '>' exp
			{ write_exp_elt_opcode(BINOP_GTR); }
	|	exp LOGICAL_AND exp
			{ write_exp_elt_opcode(BINOP_LOGICAL_AND); }
	|	exp OROR exp
			{ write_exp_elt_opcode(BINOP_LOGICAL_OR); }
	|	exp ASSIGN exp
			{ write_exp_elt_opcode(BINOP_ASSIGN); }
	;

exp	:	M2_TRUE
			{ write_exp_elt_opcode(OP_BOOL);
			  write_exp_elt_longcst($1);
			  write_exp_elt_opcode(OP_BOOL); }
	|	M2_FALSE
			{ write_exp_elt_opcode(OP_BOOL);
			  write_exp_elt_longcst($1);
			  write_exp_elt_opcode(OP_BOOL); }
	|	INT
			{ write_constant(m2_types()->builtin_int, $1); }
	|	UINT
			{ write_constant(m2_types()->builtin_card, $1); }
	|	CHAR
			{ write_constant(m2_types()->builtin_char, $1); }
	|	FLOAT
			{ write_exp_elt_opcode(OP_DOUBLE);
			  write_exp_elt_type(m2_types()->builtin_real);
			  write_exp_elt_dblcst($1);
			  write_exp_elt_opcode(OP_DOUBLE); }
	|	variable
	|	SIZE '(' type ')' %prec UNARY
			{ write_constant(builtin_type(current_dorvarch)->builtin_int, TYPE_LENGTH($3)); }
	|	STRING
			{ write_exp_elt_opcode(OP_M2_STRING);
			  write_exp_string($1);
			  write_exp_elt_opcode(OP_M2_STRING); }
	;

block	:	fblock
			{ if ($1.sym == nullptr || SYMBOL_CLASS($1.sym) != LOC_BLOCK)
			    error(_("No function \"%s\" in specified context."), copy_name($1.name));
			  $$ = $1.sym->ginfo.value.block; }
	;

fblock	:	BLOCKNAME
			{ $$.name = $1;
			  $$.sym = lookup_symbol(copy_name($1), expression_context_block, VAR_DOMAIN, nullptr, nullptr); }
	|	block COLONCOLON BLOCKNAME
			{ symbol* sym = lookup_symbol(copy_name($3), $1, VAR_DOMAIN, nullptr, nullptr);
			  if (sym == nullptr || SYMBOL_CLASS(sym) != LOC_BLOCK)
			    error(_("No function \"%s\" in specified context."), copy_name($3));
			  $$.name = $3;
			  $$.sym = sym; }
	;

variable:	fblock
			{ if ($1.sym == nullptr)
			    error(_("No symbol \"%s\" in current context."), copy_name($1.name));
			  write_variable(nullptr, $1.sym); }
	;

variable:	INTERNAL_VAR
			{ }
	;

variable:	block COLONCOLON NAME
			{ symbol* sym = lookup_symbol(copy_name($3), $1, VAR_DOMAIN, nullptr, nullptr);
			  if (sym == nullptr)
			    error(_("No symbol \"%s\" in specified context."), copy_name($3));
			  write_variable(block_found, sym); }
	;

variable:	NAME
			{ char* name = copy_name($1);
			  symbol* sym = lookup_symbol(name, expression_context_block, VAR_DOMAIN, nullptr, nullptr);
			  if (sym != nullptr) {
			    if (symbol_read_needs_frame(sym)) {
			      if (innermost_block == nullptr || contained_in(block_found, innermost_block))
			        innermost_block = block_found;
			    }
			    write_variable(nullptr, sym);
			  } else if (minimal_symbol* msymbol = lookup_minimal_symbol(name, nullptr, nullptr)) {
			    write_exp_msymbol(msymbol);
			  } else if (!have_full_symbols() && !have_partial_symbols()) {
			    error(_("No symbol table is loaded.  Use the \"symbol-file\" command."));
			  } else {
			    error(_("No symbol \"%s\" in current context."), name);
			  } }
	;

type	:	TYPENAME
			{ $$ = lookup_typename(copy_name($1), expression_context_block, 0); }
	;

%%

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// The number of LEN characters at lexptr: a final "H" makes it hexadecimal, "B" octal,
// "C" an octal character code; a "." makes a decimal one REAL.
int parse_number(int len) {
  const char* p = lexptr;
  int base = static_cast<int>(input_radix);
  bool is_char = false;
  int digits = len;
  if (p[len - 1] == 'H') {
    base = 16;
    digits--;
  } else if (p[len - 1] == 'B' || p[len - 1] == 'C') {
    base = 8;
    is_char = p[len - 1] == 'C';
    digits--;
  }
  for (int i = 0; i < digits; i++) {
    if (p[i] == '.') {
      if (base != 10) error(_("Floating point numbers must be base 10."));
      std::string text(p, len);
      m2_lval.dval = strtold(text.c_str(), nullptr);
      return FLOAT;
    }
    if (base == 10 && !is_digit(p[i])) error(_("Invalid digit '%c' in number."), p[i]);
  }
  bool unsigned_p = number_sign == 1;
  ULONGEST n = 0;
  ULONGEST prevn = 0;
  for (int i = 0; i < digits; i++) {
    int c = p[i];
    if (base == 8 && (c == '8' || c == '9')) error(_("Invalid digit '%c' in octal number."), c);
    int digit;
    if (is_digit(c))
      digit = c - '0';
    else if (base == 16 && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    else
      return ERROR;
    if (digit >= base) return ERROR;
    n = n * base + digit;
    if (range_check != range_check_off && digit != 0 && n != static_cast<ULONGEST>(digit)) {
      bool overflow = unsigned_p ? static_cast<uint32_t>(prevn) >= static_cast<uint32_t>(n)
                                 : -static_cast<LONGEST>(prevn) <= -static_cast<LONGEST>(n);
      if (overflow) range_error(_("Overflow on numeric constant."));
    }
    prevn = n;
  }
  m2_lval.lval = static_cast<LONGEST>(n);
  if (is_char) return CHAR;
  if (unsigned_p) return UINT;
  return INT;
}

namespace {

struct keyword_entry {
  const char* text;
  int token;
};

const keyword_entry keywords[] = {
    {"OR", OROR},     {"IN", IN},           {"AND", LOGICAL_AND}, {"ABS", ABS},       {"CHR", CHR},
    {"DEC", DEC},     {"NOT", NOT},         {"DIV", DIV},         {"INC", INC},       {"MAX", MAX_FUNC},
    {"MIN", MIN_FUNC}, {"MOD", MOD},        {"ODD", ODD},         {"CAP", CAP},       {"ORD", ORD},
    {"VAL", VAL},     {"EXCL", EXCL},       {"HIGH", HIGH},       {"INCL", INCL},     {"SIZE", SIZE},
    {"FLOAT", FLOAT_FUNC}, {"TRUNC", TRUNC}, {"TSIZE", SIZE},
};

const keyword_entry two_char_tokens[] = {
    {"<>", NOTEQUAL}, {":=", ASSIGN}, {"<=", LEQ}, {">=", GEQ}, {"::", COLONCOLON},
};

// A name already delimited: a keyword, a dollar variable, a block, a type or a variable.
int classify_name(char* tokstart, int namelen) {
  for (const keyword_entry& k : keywords)
    if (static_cast<int>(strlen(k.text)) == namelen && strncmp(k.text, tokstart, namelen) == 0) return k.token;
  m2_lval.sval = stoken{tokstart, namelen};
  if (*tokstart == '$') {
    write_dollar_variable(m2_lval.sval);
    return INTERNAL_VAR;
  }
  std::string name(tokstart, namelen);
  if (lookup_partial_symtab(name.c_str()) != nullptr) return BLOCKNAME;
  symbol* sym = lookup_symbol(name.c_str(), expression_context_block, VAR_DOMAIN, nullptr, nullptr);
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK) return BLOCKNAME;
  if (lookup_typename(name.c_str(), expression_context_block, 1) != nullptr) return TYPENAME;
  if (sym != nullptr) {
    switch (SYMBOL_CLASS(sym)) {
      case LOC_STATIC: case LOC_REGISTER: case LOC_ARG: case LOC_REF_ARG: case LOC_REGPARM:
      case LOC_REGPARM_ADDR: case LOC_LOCAL: case LOC_CONST: case LOC_CONST_BYTES: case LOC_LOCAL_ARG:
      case LOC_BASEREG: case LOC_BASEREG_ARG: case LOC_OPTIMIZED_OUT: case LOC_COMPUTED:
      case LOC_COMPUTED_ARG:
        return NAME;
      case LOC_TYPEDEF: return TYPENAME;
      case LOC_BLOCK: return BLOCKNAME;
      case LOC_UNDEF: error(_("internal:  Undefined class in m2lex()"));
      case LOC_LABEL: case LOC_UNRESOLVED: error(_("internal:  Unforseen case in m2lex()"));
      default: error(_("unhandled token in m2lex()"));
    }
  }
  if (strncmp(tokstart, "TRUE", 4) == 0 && namelen >= 4) {
    m2_lval.lval = 1;
    return M2_TRUE;
  }
  if (strncmp(tokstart, "FALSE", 5) == 0 && namelen >= 5) {
    m2_lval.lval = 0;
    return M2_FALSE;
  }
  return NAME;
}

}  // namespace

int m2_lex() {
retry:
  prev_lexptr = lexptr;
  char* tokstart = lexptr;
  for (const keyword_entry& k : two_char_tokens)
    if (tokstart[0] == k.text[0] && tokstart[1] == k.text[1]) {
      lexptr += 2;
      return k.token;
    }
  int c = static_cast<unsigned char>(*tokstart);
  switch (c) {
    case 0: return 0;
    case ' ': case '\t': case '\n':
      lexptr++;
      goto retry;
    case '(':
      paren_depth++;
      lexptr++;
      return c;
    case ')':
      if (paren_depth == 0) return 0;
      paren_depth--;
      lexptr++;
      return c;
    case ',':
      if (comma_terminates && paren_depth == 0) return 0;
      lexptr++;
      return c;
    case '.':
      // A "." before a digit would start a number without its integer part.
      if (!is_digit(static_cast<unsigned char>(tokstart[1]))) {
        lexptr++;
        return DOT;
      }
      break;
    case '+': case '-': case '*': case '/': case '^': case '<': case '>': case '[': case ']': case '=':
    case '{': case '}': case '#': case '@': case '~': case '&':
      lexptr++;
      return c;
    case '\'': case '"': {
      char quote = static_cast<char>(c);
      char* p = tokstart + 1;
      for (; *p != quote; p++) {
        if (*p == '\0') error(_("Unterminated string or character constant."));
        if (*p == '\\') {
          p++;
          if (*p == '\0') error(_("Unterminated string or character constant."));
          if (is_digit(static_cast<unsigned char>(*p)))
            for (int extra = 0; extra < 2 && is_digit(static_cast<unsigned char>(p[1])); extra++) p++;
        }
      }
      lexptr = p + 1;
      int length = static_cast<int>(p - (tokstart + 1));
      if (length == 1) {
        m2_lval.lval = static_cast<signed char>(tokstart[1]);
        return CHAR;
      }
      m2_lval.sval = stoken{tokstart + 1, length};
      return STRING;
    }
    default: break;
  }
  if (is_digit(c)) {
    bool got_dot = false;
    bool got_e = false;
    char* p = tokstart + 1;
    for (;; p++) {
      int ch = static_cast<unsigned char>(*p);
      if (!got_e && (ch == 'e' || ch == 'E'))
        got_dot = got_e = true;
      else if (!got_dot && ch == '.')
        got_dot = true;
      else if (got_e && (p[-1] == 'e' || p[-1] == 'E') && (ch == '-' || ch == '+'))
        continue;
      else if (!is_digit(ch) && !(ch >= 'A' && ch <= 'F') && ch != 'H')
        break;
    }
    int toktype = parse_number(static_cast<int>(p - tokstart));
    if (toktype == ERROR) error(_("Invalid number \"%s\"."), std::string(tokstart, p - tokstart).c_str());
    lexptr = p;
    return toktype;
  }
  if (!(c == '_' || c == '$' || is_letter(c))) error(_("Invalid character '%c' in expression."), c);
  int namelen = 0;
  for (int ch = c; ch == '_' || ch == '$' || is_letter(ch) || is_digit(ch);
       ch = static_cast<unsigned char>(tokstart[++namelen])) {
  }
  // "if" ends the expression: a breakpoint condition follows.
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f') return 0;
  lexptr += namelen;
  return classify_name(tokstart, namelen);
}

void m2_error(const char* msg) {
  // Reported after the parser has freed its stacks: the driver calls again with null.
  static std::string pending;
  record_or_report_parse_error(pending, msg);
}

namespace {

void end_m2_parse(void*) {
  number_sign = 1;
  parser_release_stacks();
}

}  // namespace

int m2_parse_expression() {
  number_sign = 1;
  struct cleanup* back_to = make_cleanup(end_m2_parse, nullptr);
  int result = m2_parse();
  do_cleanups(back_to);
  return result;
}
