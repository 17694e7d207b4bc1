/* The Fortran expression grammar and its lexer. The actions write the expression vector
   in postfix order; declarator types are built on the shared type stack. */

%{
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/parser_stacks.h"
#include "dorv/fortran/f_lang.h"
#include "dorv/lang/language.h"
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

const builtin_f_type_set* f_types() { return builtin_f_type(current_dorvarch); }

struct typed_val {
  LONGEST val;
  type* type;
};

struct symtoken {
  stoken stoken;
  symbol* sym;
  int is_a_field_of_this;
};

struct ttype {
  stoken stoken;
  type* type;
};

// The last string literal, with two apostrophes read as one.
std::string string_literal;

void write_range(int kind) {
  write_exp_elt_opcode(OP_F90_RANGE);
  write_exp_elt_longcst(kind);
  write_exp_elt_opcode(OP_F90_RANGE);
}

void write_binop(exp_opcode op) { write_exp_elt_opcode(op); }

}  // namespace

int f_parse_number(const char* p, int len, bool parsed_float, void* putithere);
%}

%define api.prefix {f_}

%union {
  typed_val typed_val;
  long double dval;
  stoken sval;
  symtoken ssym;
  ttype tsym;
  type* tval;
  int voidval;
  int lval;
  exp_opcode opcode;
}

%{
int f_lex();
%}

%token <typed_val> INT
%token <dval> FLOAT
%token <sval> STRING_LITERAL
%token <lval> BOOLEAN_LITERAL
%token <ssym> NAME
%token <tsym> TYPENAME
%token <ssym> NAME_OR_INT
%token SIZEOF
%token ERROR
%token INT_KEYWORD INT_S2_KEYWORD LOGICAL_S1_KEYWORD LOGICAL_S2_KEYWORD
%token LOGICAL_KEYWORD REAL_KEYWORD REAL_S8_KEYWORD REAL_S16_KEYWORD
%token COMPLEX_S8_KEYWORD COMPLEX_S16_KEYWORD COMPLEX_S32_KEYWORD
%token BOOL_AND BOOL_OR BOOL_NOT
%token <lval> CHARACTER
%token <sval> VARIABLE
%token <opcode> ASSIGN_MODIFY
%token ABOVE_COMMA NOTEQUAL EQUAL GEQ LEQ GREATERTHAN LESSTHAN RSH LSH STARSTAR UNARY

%type <voidval> exp type_exp start variable
%type <tval> type typebase ptype
%type <lval> nonempty_typelist
%type <sval> name
%type <ssym> name_not_typename

%left ','
%left ABOVE_COMMA
%right '=' ASSIGN_MODIFY
%left BOOL_OR
%left BOOL_AND
%left '|'
%left '^'
%left '&'
%left EQUAL NOTEQUAL
%left LESSTHAN GREATERTHAN LEQ GEQ
%left LSH RSH
%left '@'
%left '+' '-'
%left '*' '/'
%right STARSTAR
%right '%'
%right UNARY
%right '('

%%

start	:	exp
	|	type_exp
	;

type_exp:	type
			{ write_exp_elt_opcode(OP_TYPE);
			  write_exp_elt_type($1);
			  write_exp_elt_opcode(OP_TYPE); }
	;

exp	:	'(' exp ')'
			{ }
	;

exp	:	'*' exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_IND); }
	|	'&' exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_ADDR); }
	|	'-' exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_NEG); }
	|	BOOL_NOT exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
	|	'~' exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_COMPLEMENT); }
	|	SIZEOF exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_SIZEOF); }
	;

/* A name followed by a parenthesised list: a call or a subscript, decided when the
   expression is evaluated. */
exp	:	exp '('
			{ start_arglist(); }
		arglist ')'
			{ write_exp_elt_opcode(OP_F77_CALL_OR_SUBSCRIPT);
			  write_exp_elt_longcst(end_arglist());
			  write_exp_elt_opcode(OP_F77_CALL_OR_SUBSCRIPT); }
	;

arglist	:	%empty
	|	exp
			{ arglist_len = 1; }
	|	subrange
			{ arglist_len = 1; }
	|	arglist ',' exp %prec ABOVE_COMMA
			{ arglist_len++; }
	;

subrange:	exp ':' exp %prec ABOVE_COMMA
			{ write_range(3); }
	|	exp ':' %prec ABOVE_COMMA
			{ write_range(2); }
	|	':' exp %prec ABOVE_COMMA
			{ write_range(1); }
	|	':' %prec ABOVE_COMMA
			{ write_range(0); }
	;

complexnum:	exp ',' exp
			{ }
	;

exp	:	'(' complexnum ')'
			{ write_exp_elt_opcode(OP_COMPLEX); }
	;

exp	:	'(' type ')' exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_CAST);
			  write_exp_elt_type($2);
			  write_exp_elt_opcode(UNOP_CAST); }
	;

exp	:	exp '%' name
			{ write_exp_elt_opcode(STRUCTOP_STRUCT);
			  write_exp_string($3);
			  write_exp_elt_opcode(STRUCTOP_STRUCT); }
	;

exp	:	exp '@' exp
			{ write_binop(BINOP_REPEAT); }
	|	exp STARSTAR exp
			{ write_binop(BINOP_EXP); }
	|	exp '*' exp
			{ write_binop(BINOP_MUL); }
	|	exp '/' exp
			{ write_binop(BINOP_DIV); }
	|	exp '+' exp
			{ write_binop(BINOP_ADD); }
	|	exp '-' exp
			{ write_binop(BINOP_SUB); }
	|	exp LSH exp
			{ write_binop(BINOP_LSH); }
	|	exp RSH exp
			{ write_binop(BINOP_RSH); }
	|	exp EQUAL exp
			{ write_binop(BINOP_EQUAL); }
	|	exp NOTEQUAL exp
			{ write_binop(BINOP_NOTEQUAL); }
	|	exp LEQ exp
			{ write_binop(BINOP_LEQ); }
	|	exp GEQ exp
			{ write_binop(BINOP_GEQ); }
	|	exp LESSTHAN exp
			{ write_binop(BINOP_LESS); }
	|	exp GREATERTHAN exp
			{ write_binop(BINOP_GTR); }
	|	exp '&' exp
			{ write_binop(BINOP_BITWISE_AND); }
	|	exp '^' exp
			{ write_binop(BINOP_BITWISE_XOR); }
	|	exp '|' exp
			{ write_binop(BINOP_BITWISE_IOR); }
	|	exp BOOL_AND exp
			{ write_binop(BINOP_LOGICAL_AND); }
	|	exp BOOL_OR exp
			{ write_binop(BINOP_LOGICAL_OR); }
	|	exp '=' exp
			{ write_binop(BINOP_ASSIGN); }
	|	exp ASSIGN_MODIFY exp
			{ write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode($2);
			  write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
	;

exp	:	INT
			{ write_exp_elt_opcode(OP_LONG);
			  write_exp_elt_type($1.type);
			  write_exp_elt_longcst($1.val);
			  write_exp_elt_opcode(OP_LONG); }
	|	NAME_OR_INT
			{ YYSTYPE val;
			  f_parse_number($1.stoken.ptr, $1.stoken.length, false, &val);
			  write_exp_elt_opcode(OP_LONG);
			  write_exp_elt_type(val.typed_val.type);
			  write_exp_elt_longcst(val.typed_val.val);
			  write_exp_elt_opcode(OP_LONG); }
	|	FLOAT
			{ write_exp_elt_opcode(OP_DOUBLE);
			  write_exp_elt_type(f_types()->builtin_real_s8);
			  write_exp_elt_dblcst($1);
			  write_exp_elt_opcode(OP_DOUBLE); }
	|	variable
	|	VARIABLE
			{ }
	|	SIZEOF '(' type ')' %prec UNARY
			{ write_exp_elt_opcode(OP_LONG);
			  write_exp_elt_type(f_types()->builtin_integer);
			  type* t = check_typedef($3);
			  write_exp_elt_longcst(TYPE_LENGTH(t));
			  write_exp_elt_opcode(OP_LONG); }
	|	BOOLEAN_LITERAL
			{ write_exp_elt_opcode(OP_BOOL);
			  write_exp_elt_longcst($1);
			  write_exp_elt_opcode(OP_BOOL); }
	|	STRING_LITERAL
			{ write_exp_elt_opcode(OP_STRING);
			  write_exp_string($1);
			  write_exp_elt_opcode(OP_STRING); }
	;

variable:	name_not_typename
			{ symbol* sym = $1.sym;
			  if (sym != nullptr) {
			    if (symbol_read_needs_frame(sym)) {
			      if (innermost_block == nullptr || contained_in(block_found, innermost_block))
			        innermost_block = block_found;
			    }
			    write_exp_elt_opcode(OP_VAR_VALUE);
			    write_exp_elt_block(nullptr);
			    write_exp_elt_sym(sym);
			    write_exp_elt_opcode(OP_VAR_VALUE);
			  } else {
			    char* arg = copy_name($1.stoken);
			    if (minimal_symbol* msymbol = lookup_minimal_symbol(arg, nullptr, nullptr))
			      write_exp_msymbol(msymbol);
			    else if (!have_full_symbols() && !have_partial_symbols())
			      error(_("No symbol table is loaded.  Use the \"file\" command."));
			    else
			      error(_("No symbol \"%s\" in current context."), arg);
			  } }
	;

type	:	ptype
	;

ptype	:	typebase
	|	typebase abs_decl
			{ $$ = follow_types($1); }
	;

abs_decl:	'*'
			{ push_type(tp_pointer); }
	|	'*' abs_decl
			{ push_type(tp_pointer); }
	|	'&'
			{ push_type(tp_reference); }
	|	'&' abs_decl
			{ push_type(tp_reference); }
	|	direct_abs_decl
	;

direct_abs_decl:	'(' abs_decl ')'
	|	direct_abs_decl func_mod
			{ push_type(tp_function); }
	|	func_mod
			{ push_type(tp_function); }
	;

func_mod:	'(' ')'
	|	'(' nonempty_typelist ')'
	;

typebase:	TYPENAME
			{ $$ = $1.type; }
	|	INT_KEYWORD
			{ $$ = f_types()->builtin_integer; }
	|	INT_S2_KEYWORD
			{ $$ = f_types()->builtin_integer_s2; }
	|	CHARACTER
			{ $$ = f_types()->builtin_character; }
	|	LOGICAL_KEYWORD
			{ $$ = f_types()->builtin_logical; }
	|	LOGICAL_S2_KEYWORD
			{ $$ = f_types()->builtin_logical_s2; }
	|	LOGICAL_S1_KEYWORD
			{ $$ = f_types()->builtin_logical_s1; }
	|	REAL_KEYWORD
			{ $$ = f_types()->builtin_real; }
	|	REAL_S8_KEYWORD
			{ $$ = f_types()->builtin_real_s8; }
	|	REAL_S16_KEYWORD
			{ $$ = f_types()->builtin_real_s16; }
	|	COMPLEX_S8_KEYWORD
			{ $$ = f_types()->builtin_complex_s8; }
	|	COMPLEX_S16_KEYWORD
			{ $$ = f_types()->builtin_complex_s16; }
	|	COMPLEX_S32_KEYWORD
			{ $$ = f_types()->builtin_complex_s32; }
	;

/* The parameter types of a function declarator are read and not kept. */
nonempty_typelist:	type
			{ $$ = 1; }
	|	nonempty_typelist ',' type
			{ $$ = $1 + 1; }
	;

name	:	NAME
			{ $$ = $1.stoken; }
	;

name_not_typename:	NAME
	;

%%

namespace {

bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int to_lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

}  // namespace

// The number of LEN characters at P: a float when PARSED_FLOAT, else an integer with an
// optional radix prefix and one "l" or "u" suffix. INT, FLOAT or ERROR.
int f_parse_number(const char* p, int len, bool parsed_float, void* putithere) {
  auto* out = static_cast<YYSTYPE*>(putithere);
  if (parsed_float) {
    // The exponent letters "d" and "D" read as "e".
    std::string text(p);
    for (char& c : text)
      if (c == 'd' || c == 'D') c = 'e';
    out->dval = strtold(text.c_str(), nullptr);
    return FLOAT;
  }
  int base = static_cast<int>(input_radix);
  if (p[0] == '0' && len > 1) {
    switch (p[1]) {
      case 'x': case 'X':
        if (len >= 3) {
          p += 2;
          base = 16;
          len -= 2;
        }
        break;
      case 't': case 'T': case 'd': case 'D':
        if (len >= 3) {
          p += 2;
          base = 10;
          len -= 2;
        }
        break;
      default: base = 8; break;
    }
  }
  ULONGEST n = 0;
  ULONGEST prevn = 0;
  bool unsigned_p = false;
  bool long_p = false;
  for (int i = 0; i < len; i++) {
    int c = to_lower(static_cast<unsigned char>(p[i]));
    int digit;
    if (is_digit(c)) {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f' && !(i == len - 1 && c == 'l') && c - 'a' + 10 < base) {
      digit = c - 'a' + 10;
    } else if (i == len - 1 && c == 'l') {
      long_p = true;
      continue;
    } else if (i == len - 1 && c == 'u') {
      unsigned_p = true;
      continue;
    } else {
      return ERROR;
    }
    if (digit >= base) return ERROR;
    n = n * base + digit;
    if (n != 0 && static_cast<LONGEST>(n) <= static_cast<LONGEST>(prevn)) unsigned_p = true;
    if (range_check != range_check_off && unsigned_p && n != 0 &&
        static_cast<uint32_t>(n) <= static_cast<uint32_t>(prevn))
      range_error(_("Overflow on numeric constant."));
    prevn = n;
  }
  const builtin_type_set* bt = builtin_type(current_dorvarch);
  int int_bits = dorvarch_int_bit(current_dorvarch);
  int long_bits = dorvarch_long_bit(current_dorvarch);
  ULONGEST high_bit;
  type* signed_type;
  type* unsigned_type;
  if ((int_bits != long_bits && (n >> (int_bits - 1)) >> 1 != 0) || long_p) {
    high_bit = static_cast<ULONGEST>(1) << (long_bits - 1);
    signed_type = bt->builtin_long;
    unsigned_type = bt->builtin_unsigned_long;
  } else {
    high_bit = static_cast<ULONGEST>(1) << (int_bits - 1);
    signed_type = bt->builtin_int;
    unsigned_type = bt->builtin_unsigned_int;
  }
  out->typed_val.val = static_cast<LONGEST>(n);
  out->typed_val.type = unsigned_p || (n & high_bit) != 0 ? unsigned_type : signed_type;
  return INT;
}

namespace {

struct token_entry {
  const char* text;
  int token;
  int value;
};

const token_entry logical_constants[] = {
    {".true.", BOOLEAN_LITERAL, 1}, {".TRUE.", BOOLEAN_LITERAL, 1},
    {".false.", BOOLEAN_LITERAL, 0}, {".FALSE.", BOOLEAN_LITERAL, 0},
};

const token_entry dot_operators[] = {
    {".and.", BOOL_AND, 0},   {".AND.", BOOL_AND, 0},      {".or.", BOOL_OR, 0},     {".OR.", BOOL_OR, 0},
    {".not.", BOOL_NOT, 0},   {".NOT.", BOOL_NOT, 0},      {".eq.", EQUAL, 0},       {".EQ.", EQUAL, 0},
    {".eqv.", EQUAL, 0},      {".NEQV.", NOTEQUAL, 0},     {".neqv.", NOTEQUAL, 0},  {".EQV.", EQUAL, 0},
    {".ne.", NOTEQUAL, 0},    {".NE.", NOTEQUAL, 0},       {".le.", LEQ, 0},         {".LE.", LEQ, 0},
    {".ge.", GEQ, 0},         {".GE.", GEQ, 0},            {".gt.", GREATERTHAN, 0}, {".GT.", GREATERTHAN, 0},
    {".lt.", LESSTHAN, 0},    {".LT.", LESSTHAN, 0},
};

// Any name that merely begins with one of these is that keyword.
const token_entry keyword_prefixes[] = {
    {"complex_16", COMPLEX_S16_KEYWORD, 0}, {"complex_32", COMPLEX_S32_KEYWORD, 0},
    {"character", CHARACTER, 0},            {"integer_2", INT_S2_KEYWORD, 0},
    {"logical_1", LOGICAL_S1_KEYWORD, 0},   {"logical_2", LOGICAL_S2_KEYWORD, 0},
    {"complex_8", COMPLEX_S8_KEYWORD, 0},   {"integer", INT_KEYWORD, 0},
    {"logical", LOGICAL_KEYWORD, 0},        {"real_16", REAL_S16_KEYWORD, 0},
    {"complex", COMPLEX_S8_KEYWORD, 0},     {"sizeof", SIZEOF, 0},
    {"real_8", REAL_S8_KEYWORD, 0},         {"real", REAL_KEYWORD, 0},
};

bool starts_with(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

// A literal between apostrophes at lexptr, two apostrophes standing for one: STRING_LITERAL,
// or 0 when it is unterminated or empty.
int match_string_literal() {
  const char* p = lexptr + 1;
  string_literal.clear();
  for (;; p++) {
    if (*p == '\0') return 0;
    if (*p == '\'') {
      if (p[1] != '\'') break;
      p++;
    }
    string_literal += *p;
  }
  if (string_literal.empty()) return 0;
  f_lval.sval.ptr = string_literal.data();
  f_lval.sval.length = static_cast<int>(string_literal.size());
  lexptr = const_cast<char*>(p + 1);
  return STRING_LITERAL;
}

int lex_number(char* tokstart) {
  char* p = tokstart;
  bool hex = input_radix > 10;
  bool got_dot = false, got_e = false, got_d = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    hex = true;
  } else if (p[0] == '0' && (p[1] == 't' || p[1] == 'T' || p[1] == 'd' || p[1] == 'D')) {
    p += 2;
    hex = false;
  }
  for (;; p++) {
    int c = static_cast<unsigned char>(*p);
    if (!hex && !got_e && (c == 'e' || c == 'E'))
      got_dot = got_e = true;
    else if (!hex && !got_d && (c == 'd' || c == 'D'))
      got_dot = got_d = true;
    else if (!hex && !got_dot && c == '.')
      got_dot = true;
    else if (((got_e && (p[-1] == 'e' || p[-1] == 'E')) || (got_d && (p[-1] == 'd' || p[-1] == 'D'))) &&
             (c == '-' || c == '+'))
      continue;
    else if (!is_digit(c) && !is_letter(c))
      break;
  }
  int toktype = f_parse_number(tokstart, static_cast<int>(p - tokstart), got_dot || got_e || got_d, &f_lval);
  if (toktype == ERROR) error(_("Invalid number \"%s\"."), std::string(tokstart, p - tokstart).c_str());
  lexptr = p;
  return toktype;
}

int classify_name(char* tokstart, int namelen) {
  for (const token_entry& k : keyword_prefixes)
    if (starts_with(tokstart, k.text)) return k.token;
  stoken name{tokstart, namelen};
  if (*tokstart == '$') {
    write_dollar_variable(name);
    return VARIABLE;
  }
  std::string text(tokstart, namelen);
  int is_a_field_of_this = 0;
  bool cplus = current_language->la_language == language_cplus;
  symbol* sym = lookup_symbol(text.c_str(), expression_context_block, VAR_DOMAIN,
                              cplus ? &is_a_field_of_this : nullptr, nullptr);
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF) {
    f_lval.tsym.type = sym->type;
    f_lval.tsym.stoken = name;
    return TYPENAME;
  }
  if (type* primitive = language_lookup_primitive_type_by_name(current_language, current_dorvarch, text.c_str())) {
    f_lval.tsym.type = primitive;
    f_lval.tsym.stoken = name;
    return TYPENAME;
  }
  f_lval.ssym.stoken = name;
  f_lval.ssym.sym = sym;
  f_lval.ssym.is_a_field_of_this = is_a_field_of_this;
  if (sym == nullptr) {
    int c = to_lower(static_cast<unsigned char>(tokstart[0]));
    bool radix_digit = c >= 'a' && c - 'a' + 10 < static_cast<int>(input_radix);
    YYSTYPE ignored;
    if (radix_digit && f_parse_number(tokstart, namelen, false, &ignored) == INT) return NAME_OR_INT;
  }
  return NAME;
}

}  // namespace

int f_lex() {
retry:
  prev_lexptr = lexptr;
  char* tokstart = lexptr;
  if (*tokstart == '.') {
    for (const token_entry& k : logical_constants)
      if (starts_with(tokstart, k.text)) {
        lexptr += strlen(k.text);
        f_lval.lval = k.value;
        return k.token;
      }
  }
  for (const token_entry& k : dot_operators)
    if (starts_with(tokstart, k.text)) {
      lexptr += strlen(k.text);
      f_lval.opcode = OP_NULL;
      return k.token;
    }
  if (tokstart[0] == '*' && tokstart[1] == '*') {
    lexptr += 2;
    f_lval.opcode = BINOP_EXP;
    return STARSTAR;
  }
  int c = static_cast<unsigned char>(*tokstart);
  switch (c) {
    case 0: return 0;
    case ' ': case '\t': case '\n':
      lexptr++;
      goto retry;
    case '\'':
      if (int token = match_string_literal()) return token;
      break;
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
      if (is_digit(static_cast<unsigned char>(tokstart[1]))) return lex_number(tokstart);
      lexptr++;
      return c;
    case '+': case '-': case '*': case '/': case '%': case '|': case '&': case '^': case '~': case '!':
    case '@': case '<': case '>': case '[': case ']': case '?': case ':': case '=': case '{': case '}':
      lexptr++;
      return c;
    default:
      if (is_digit(c)) return lex_number(tokstart);
      break;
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

void f_error(const char* msg) {
  // Reported after the parser has freed its stacks: the driver calls again with null.
  static std::string pending;
  record_or_report_parse_error(pending, msg);
}

namespace {

void end_f_parse(void*) { parser_release_stacks(); }

}  // namespace

int f_parse_expression() {
  struct cleanup* back_to = make_cleanup(end_f_parse, nullptr);
  int result = f_parse();
  do_cleanups(back_to);
  return result;
}
