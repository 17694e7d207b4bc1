/* The Pascal expression grammar and its lexer. The actions write the expression vector
   in postfix order and follow the static type of the operand parsed last, so that a
   field after "." is looked up in the right record, string records can be indexed and
   "/" between integers divides as real numbers. */

%{
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "dorv/arch/dorvarch.h"
#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/parser_stacks.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/pascal/pascal_lang.h"
#include "dorv/print/valprint.h"
#include "dorv/shell/completer.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"
#include "dorv/value/members.h"
#include "dorv/value/value.h"

#define parse_type builtin_type(current_dorvarch)

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTACK_USE_ALLOCA 0
#define YYMALLOC parser_stack_alloc
#define YYFREE parser_stack_free
#define YYFPRINTF parser_fprintf

namespace {

struct typed_val_int {
  LONGEST val;
  type* type;
};

struct typed_val_float {
  long double dval;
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

// The parse state, made afresh for every parse: the static type of the operand reduced
// last (null when unknown), whether the lexer looks the next name up as a field of it,
// whether the left operand of a "/" was integral, and the types saved around an index or
// an argument list.
struct parse_state {
  type* current_type = nullptr;
  bool search_field = false;
  bool leftdiv_is_integer = false;
  std::vector<type*> saved_types;
  // The last string literal or field name, and names re-cased by the lexer (the caller's
  // text is left as it is).
  std::string buffer;
  std::deque<std::string> recased;
};

parse_state state;

void push_current_type() {
  state.saved_types.push_back(state.current_type);
  state.current_type = nullptr;
}

void pop_current_type() {
  if (state.saved_types.empty()) return;
  state.current_type = state.saved_types.back();
  state.saved_types.pop_back();
}

type* target_of_current() {
  return state.current_type != nullptr ? TYPE_TARGET_TYPE(state.current_type) : nullptr;
}

bool integral(type* t) {
  if (t == nullptr) return false;
  switch (TYPE_CODE(check_typedef(t))) {
    case TYPE_CODE_INT: case TYPE_CODE_CHAR: case TYPE_CODE_ENUM: case TYPE_CODE_FLAGS: case TYPE_CODE_BOOL:
    case TYPE_CODE_RANGE:
      return true;
    default: return false;
  }
}

void write_typed(exp_opcode op, type* t) {
  write_exp_elt_opcode(op);
  write_exp_elt_type(t);
  write_exp_elt_opcode(op);
}

void write_string_op(exp_opcode op, stoken s) {
  write_exp_elt_opcode(op);
  write_exp_string(s);
  write_exp_elt_opcode(op);
}

void write_constant(type* t, LONGEST v) {
  write_exp_elt_opcode(OP_LONG);
  write_exp_elt_type(t);
  write_exp_elt_longcst(v);
  write_exp_elt_opcode(OP_LONG);
}

void write_variable(const block* b, symbol* sym) {
  write_exp_elt_opcode(OP_VAR_VALUE);
  write_exp_elt_block(b);
  write_exp_elt_sym(sym);
  write_exp_elt_opcode(OP_VAR_VALUE);
}

void note_innermost_block() {
  if (innermost_block == nullptr || contained_in(block_found, innermost_block)) innermost_block = block_found;
}

// A name no symbol answers: a minimal symbol, or the error.
void write_minimal_symbol(const char* name) {
  if (minimal_symbol* msymbol = lookup_minimal_symbol(name, nullptr, nullptr))
    write_exp_msymbol(msymbol);
  else if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command."));
  else
    error(_("No symbol \"%s\" in current context."), name);
}

}  // namespace

static int parse_number_token(const char* p, int len, int parsed_float, void* putithere);
%}

%define api.prefix {pascal_}

%union {
  typed_val_int typed_val_int;
  typed_val_float typed_val_float;
  type* tval;
  stoken sval;
  ttype tsym;
  symtoken ssym;
  int voidval;
  const block* bval;
  exp_opcode opcode;
  LONGEST lval;
}

%{
int pascal_lex();
%}

%type <voidval> exp exp1 type_exp start normal_start variable qualified_name
%type <tval> type typebase ptype
%type <bval> block

%token <typed_val_int> INT
%token <typed_val_float> FLOAT
%token <sval> STRING FIELDNAME
%token <ssym> NAME
%token <tsym> TYPENAME
%type <sval> name
%type <ssym> name_not_typename
%token <ssym> NAME_OR_INT
%token STRUCT CLASS SIZEOF COLONCOLON
%token ERROR
%token <sval> VARIABLE
%token THIS
%token <lval> TRUEKEYWORD FALSEKEYWORD

%left ','
%left ABOVE_COMMA
%right ASSIGN
%right NOT
%left OR
%left XOR
%left ANDAND
%left '=' NOTEQUAL
%left '<' '>' LEQ GEQ
%left MOD DIV RSH LSH
%left '@'
%left '+' '-'
%left '*' '/'
%right UNARY INCREMENT DECREMENT
%right ARROW '.' '[' '(' '^'
%token <ssym> BLOCKNAME

%%

start	:	{ state.current_type = nullptr;
		  state.search_field = false;
		  state.leftdiv_is_integer = false; }
		normal_start
			{ $$ = 0; }
	;

normal_start	:	exp1
	|	type_exp
	;

type_exp:	type
			{ write_typed(OP_TYPE, $1);
			  state.current_type = $1; }
	;

exp1	:	exp
	|	exp1 ',' exp
			{ write_exp_elt_opcode(BINOP_COMMA); }
	;

exp	:	exp '^'
			{ write_exp_elt_opcode(UNOP_IND);
			  state.current_type = target_of_current(); }
	;

exp	:	'@' exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_ADDR);
			  if (state.current_type != nullptr)
			    state.current_type = TYPE_POINTER_TYPE(state.current_type); }
	;

exp	:	'-' exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_NEG); }
	;

exp	:	NOT exp %prec UNARY
			{ write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
	;

exp	:	INCREMENT '(' exp ')' %prec UNARY
			{ write_exp_elt_opcode(UNOP_PREINCREMENT); }
	;

exp	:	DECREMENT '(' exp ')' %prec UNARY
			{ write_exp_elt_opcode(UNOP_PREDECREMENT); }
	;

exp	:	exp '.' { state.search_field = true; }
		FIELDNAME
			{ write_string_op(STRUCTOP_STRUCT, $4);
			  state.search_field = false;
			  if (state.current_type != nullptr)
			    state.current_type = lookup_struct_elt_type(state.current_type, copy_name($4), 0); }
	;

exp	:	exp '['
			{ const char* arrayname = nullptr;
			  int kind = is_pascal_string_type(state.current_type, nullptr, nullptr, nullptr, nullptr, &arrayname);
			  if (kind != 0) {
			    stoken field{const_cast<char*>(arrayname), static_cast<int>(strlen(arrayname))};
			    write_string_op(STRUCTOP_STRUCT, field);
			    state.current_type = TYPE_FIELD_TYPE(state.current_type, kind - 1);
			  }
			  push_current_type(); }
		exp1 ']'
			{ pop_current_type();
			  write_exp_elt_opcode(BINOP_SUBSCRIPT);
			  state.current_type = target_of_current(); }
	;

exp	:	exp '('
			{ push_current_type();
			  start_arglist(); }
		arglist ')' %prec ARROW
			{ write_exp_elt_opcode(OP_FUNCALL);
			  write_exp_elt_longcst(end_arglist());
			  write_exp_elt_opcode(OP_FUNCALL);
			  pop_current_type();
			  state.current_type = target_of_current(); }
	;

arglist	:	%empty
	|	exp
			{ arglist_len = 1; }
	|	arglist ',' exp %prec ABOVE_COMMA
			{ arglist_len++; }
	;

exp	:	type '(' exp ')' %prec UNARY
			{ type* ct = state.current_type;
			  if (ct != nullptr && TYPE_CODE(ct) == TYPE_CODE_PTR &&
			      TYPE_CODE(TYPE_TARGET_TYPE(ct)) == TYPE_CODE_STRUCT && TYPE_CODE($1) == TYPE_CODE_STRUCT)
			    write_exp_elt_opcode(UNOP_IND);
			  write_typed(UNOP_CAST, $1);
			  state.current_type = $1; }
	;

exp	:	'(' exp1 ')'
			{ }
	;

exp	:	exp '*' exp
			{ write_exp_elt_opcode(BINOP_MUL); }
	;

exp	:	exp '/'
			{ state.leftdiv_is_integer = integral(state.current_type); }
		exp
			{ if (state.leftdiv_is_integer && integral(state.current_type)) {
			    write_typed(UNOP_CAST, parse_type->builtin_long_double);
			    state.current_type = parse_type->builtin_long_double;
			    state.leftdiv_is_integer = false;
			  }
			  write_exp_elt_opcode(BINOP_DIV); }
	;

exp	:	exp DIV exp
			{ write_exp_elt_opcode(BINOP_INTDIV); }
	;

exp	:	exp MOD exp
			{ write_exp_elt_opcode(BINOP_REM); }
	;

exp	:	exp '+' exp
			{ write_exp_elt_opcode(BINOP_ADD); }
	;

exp	:	exp '-' exp
			{ write_exp_elt_opcode(BINOP_SUB); }
	;

exp	:	exp LSH exp
			{ write_exp_elt_opcode(BINOP_LSH); }
	;

exp	:	exp RSH exp
			{ write_exp_elt_opcode(BINOP_RSH); }
	;

exp	:	exp '=' exp
			{ write_exp_elt_opcode(BINOP_EQUAL);
			  state.current_type = parse_type->builtin_bool; }
	;

exp	:	exp NOTEQUAL exp
			{ write_exp_elt_opcode(BINOP_NOTEQUAL);
			  state.current_type = parse_type->builtin_bool; }
	;

exp	:	exp LEQ exp
			{ write_exp_elt_opcode(BINOP_LEQ);
			  state.current_type = parse_type->builtin_bool; }
	;

exp	:	exp GEQ exp
			{ write_exp_elt_opcode(BINOP_GEQ);
			  state.current_type = parse_type->builtin_bool; }
	;

exp	:	exp '<' exp
			{ write_exp_elt_opcode(BINOP_LESS);
			  state.current_type = parse_type->builtin_bool; }
	;

exp	:	exp '>' exp
			{ write_exp_elt_opcode(BINOP_GTR);
			  state.current_type = parse_type->builtin_bool; }
	;

exp	:	exp ANDAND exp
			{ write_exp_elt_opcode(BINOP_BITWISE_AND); }
	;

exp	:	exp XOR exp
			{ write_exp_elt_opcode(BINOP_BITWISE_XOR); }
	;

exp	:	exp OR exp
			{ write_exp_elt_opcode(BINOP_BITWISE_IOR); }
	;

exp	:	exp ASSIGN exp
			{ write_exp_elt_opcode(BINOP_ASSIGN); }
	;

exp	:	TRUEKEYWORD
			{ write_exp_elt_opcode(OP_BOOL);
			  write_exp_elt_longcst($1);
			  write_exp_elt_opcode(OP_BOOL);
			  state.current_type = parse_type->builtin_bool; }
	;

exp	:	FALSEKEYWORD
			{ write_exp_elt_opcode(OP_BOOL);
			  write_exp_elt_longcst($1);
			  write_exp_elt_opcode(OP_BOOL);
			  state.current_type = parse_type->builtin_bool; }
	;

exp	:	INT
			{ write_constant($1.type, $1.val);
			  state.current_type = $1.type; }
	;

exp	:	NAME_OR_INT
			{ YYSTYPE val;
			  parse_number_token($1.stoken.ptr, $1.stoken.length, 0, &val);
			  write_constant(val.typed_val_int.type, val.typed_val_int.val);
			  state.current_type = val.typed_val_int.type; }
	;

exp	:	FLOAT
			{ write_exp_elt_opcode(OP_DOUBLE);
			  write_exp_elt_type($1.type);
			  write_exp_elt_dblcst($1.dval);
			  write_exp_elt_opcode(OP_DOUBLE);
			  state.current_type = $1.type; }
	;

exp	:	variable
	;

exp	:	VARIABLE
			{ /* The lexer has written the elements. */ }
	;

exp	:	SIZEOF '(' type ')' %prec UNARY
			{ type* t = check_typedef($3);
			  write_constant(parse_type->builtin_int, TYPE_LENGTH(t)); }
	;

exp	:	STRING
			{ // An array of the characters and a terminating NUL.
			  for (int i = 0; i < $1.length; i++)
			    write_constant(parse_type->builtin_char, static_cast<signed char>($1.ptr[i]));
			  write_constant(parse_type->builtin_char, 0);
			  write_exp_elt_opcode(OP_ARRAY);
			  write_exp_elt_longcst(0);
			  write_exp_elt_longcst($1.length);
			  write_exp_elt_opcode(OP_ARRAY); }
	;

exp	:	THIS
			{ write_exp_elt_opcode(OP_THIS);
			  write_exp_elt_opcode(OP_THIS);
			  value* self = value_of_this(0);
			  type* t = self != nullptr ? value_type(self) : nullptr;
			  if (t != nullptr && TYPE_CODE(t) == TYPE_CODE_PTR) {
			    t = TYPE_TARGET_TYPE(t);
			    write_exp_elt_opcode(UNOP_IND);
			  }
			  state.current_type = t; }
	;

block	:	BLOCKNAME
			{ if ($1.sym != nullptr) {
			    $$ = $1.sym->ginfo.value.block;
			  } else {
			    char* name = copy_name($1.stoken);
			    ::symtab* file = lookup_symtab(name);
			    if (file == nullptr) error(_("No file or function \"%s\"."), name);
			    $$ = BLOCKVECTOR_BLOCK(file->blockvector, STATIC_BLOCK);
			  } }
	;

block	:	block COLONCOLON name
			{ symbol* tem = lookup_symbol(copy_name($3), $1, VAR_DOMAIN, nullptr, nullptr);
			  if (tem == nullptr || SYMBOL_CLASS(tem) != LOC_BLOCK)
			    error(_("No function \"%s\" in specified context."), copy_name($3));
			  $$ = tem->ginfo.value.block; }
	;

variable:	block COLONCOLON name
			{ symbol* sym = lookup_symbol(copy_name($3), $1, VAR_DOMAIN, nullptr, nullptr);
			  if (sym == nullptr)
			    error(_("No symbol \"%s\" in specified context."), copy_name($3));
			  write_variable(block_found, sym); }
	;

qualified_name:	typebase COLONCOLON name
			{ type* t = $1;
			  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
			    error(_("`%s' is not defined as an aggregate type."), TYPE_NAME(t) != nullptr ? TYPE_NAME(t) : "");
			  write_exp_elt_opcode(OP_SCOPE);
			  write_exp_elt_type(t);
			  write_exp_string($3);
			  write_exp_elt_opcode(OP_SCOPE); }
	;

variable:	qualified_name
	|	COLONCOLON name
			{ char* name = copy_name($2);
			  symbol* sym = lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr, nullptr);
			  if (sym != nullptr)
			    write_variable(nullptr, sym);
			  else
			    write_minimal_symbol(name); }
	;

variable:	name_not_typename
			{ symbol* sym = $1.sym;
			  if (sym != nullptr) {
			    if (symbol_read_needs_frame(sym)) note_innermost_block();
			    /* The selected frame is used, not an inner frame of the same block. */
			    write_variable(nullptr, sym);
			    state.current_type = sym->type;
			  } else if ($1.is_a_field_of_this) {
			    note_innermost_block();
			    write_exp_elt_opcode(OP_THIS);
			    write_exp_elt_opcode(OP_THIS);
			    write_string_op(STRUCTOP_PTR, $1.stoken);
			    value* self = value_of_this(0);
			    state.current_type = self != nullptr
			        ? lookup_struct_elt_type(value_type(self), copy_name($1.stoken), 0)
			        : nullptr;
			  } else {
			    write_minimal_symbol(copy_name($1.stoken));
			  } }
	;

ptype	:	typebase
	;

type	:	ptype
	;

typebase
	:	'^' typebase
			{ $$ = lookup_pointer_type($2); }
	|	TYPENAME
			{ $$ = $1.type; }
	|	STRUCT name
			{ $$ = lookup_struct(copy_name($2), expression_context_block); }
	|	CLASS name
			{ $$ = lookup_struct(copy_name($2), expression_context_block); }
	;

name	:	NAME { $$ = $1.stoken; }
	|	BLOCKNAME { $$ = $1.stoken; }
	|	TYPENAME { $$ = $1.stoken; }
	|	NAME_OR_INT { $$ = $1.stoken; }
	;

name_not_typename :	NAME
	|	BLOCKNAME
	;

%%

static int parse_number(const char* p, int len, int parsed_float, YYSTYPE* putithere);

static int parse_number_token(const char* p, int len, int parsed_float, void* putithere) {
  return parse_number(p, len, parsed_float, static_cast<YYSTYPE*>(putithere));
}

/* Numbers: INT, FLOAT or ERROR. */
static int parse_number(const char* p, int len, int parsed_float, YYSTYPE* putithere) {
  const builtin_type_set* bt = parse_type;
  if (parsed_float) {
    std::string text(p, len);
    char extra;
    if (sscanf(text.c_str(), "%Lg%c", &putithere->typed_val_float.dval, &extra) != 1) return ERROR;
    char last = text.empty() ? '\0' : text.back();
    if (last == 'f' || last == 'F')
      putithere->typed_val_float.type = bt->builtin_float;
    else if (last == 'l' || last == 'L')
      putithere->typed_val_float.type = bt->builtin_long_double;
    else if ((last >= '0' && last <= '9') || last == '.')
      putithere->typed_val_float.type = bt->builtin_double;
    else
      return ERROR;
    return FLOAT;
  }

  int base = static_cast<int>(input_radix);
  if (len > 0 && p[0] == '0') {
    switch (len > 1 ? p[1] : '\0') {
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
  int long_p = 0;
  bool unsigned_p = false;
  bool found_suffix = false;
  for (int i = 0; i < len; i++) {
    int c = static_cast<unsigned char>(p[i]);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base > 10 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c == 'l') {
      long_p++;
      found_suffix = true;
      continue;
    } else if (c == 'u') {
      unsigned_p = true;
      found_suffix = true;
      continue;
    } else {
      return ERROR;
    }
    if (found_suffix || digit >= base) return ERROR;
    // Checked before it wraps: a constant that does not fit in 64 bits.
    if (n > (~ULONGEST{0} - static_cast<ULONGEST>(digit)) / static_cast<ULONGEST>(base))
      error(_("Numeric constant too large."));
    n = n * base + digit;
  }

  int int_bits = dorvarch_int_bit(current_dorvarch);
  int long_bits = dorvarch_long_bit(current_dorvarch);
  int long_long_bits = dorvarch_long_long_bit(current_dorvarch);
  ULONGEST high_bit;
  type* signed_type;
  type* unsigned_type;
  if (long_p == 0 && ((n >> 2) >> (int_bits - 2)) == 0) {
    high_bit = ULONGEST{1} << (int_bits - 1);
    signed_type = bt->builtin_int;
    unsigned_type = bt->builtin_unsigned_int;
  } else if (long_p <= 1 && ((n >> 2) >> (long_bits - 2)) == 0) {
    high_bit = ULONGEST{1} << (long_bits - 1);
    signed_type = bt->builtin_long;
    unsigned_type = bt->builtin_unsigned_long;
  } else {
    high_bit = ULONGEST{1} << (long_long_bits - 1 < 63 ? long_long_bits - 1 : 63);
    signed_type = bt->builtin_long_long;
    unsigned_type = bt->builtin_unsigned_long_long;
  }
  putithere->typed_val_int.val = static_cast<LONGEST>(n);
  putithere->typed_val_int.type = (unsigned_p || (n & high_bit) != 0) ? unsigned_type : signed_type;
  return INT;
}

/* The lexer. */

namespace {

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_name_char(int c) { return c == '_' || c == '$' || is_letter(c) || is_digit(c); }
int to_upper(int c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }
int to_lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

struct token {
  const char* op;
  int token;
};

const token tokentab3[] = {
    {"shr", RSH}, {"shl", LSH}, {"and", ANDAND}, {"div", DIV}, {"not", NOT},
    {"mod", MOD}, {"inc", INCREMENT}, {"dec", DECREMENT}, {"xor", XOR},
};

const token tokentab2[] = {
    {"or", OR}, {"<>", NOTEQUAL}, {"<=", LEQ}, {">=", GEQ}, {":=", ASSIGN}, {"::", COLONCOLON},
};

// An operator of the table at p, ignoring case, that ends where a word would.
int match_operator(const char* p, size_t remaining, const token* table, size_t count, size_t len) {
  if (remaining < len) return 0;
  for (size_t i = 0; i < count; i++) {
    const char* op = table[i].op;
    bool same = true;
    for (size_t k = 0; k < len && same; k++) same = to_lower(static_cast<unsigned char>(p[k])) == op[k];
    if (!same) continue;
    int next = static_cast<unsigned char>(p[len]);
    if (!is_letter(static_cast<unsigned char>(op[0])) || remaining == len || !is_name_char(next) || next == '$')
      return table[i].token;
  }
  return 0;
}

// A copy of length characters with the letters a to z in upper case.
std::string upper_copy(const char* tokstart, int namelen) {
  std::string up(tokstart, namelen);
  for (char& c : up) c = static_cast<char>(to_upper(static_cast<unsigned char>(c)));
  return up;
}

// The end of a name at tokstart: letters, digits, "_" and "$", and a "<" ... ">" group
// when its closing ">" follows.
int name_length(const char* tokstart) {
  int namelen = 0;
  for (int c = static_cast<unsigned char>(tokstart[0]); is_name_char(c) || c == '<';) {
    if (c == '<') {
      int depth = 1;
      int i = namelen + 1;
      for (; tokstart[i] != '\0'; i++) {
        if (tokstart[i] == '<') depth++;
        else if (tokstart[i] == '>' && --depth == 0) break;
      }
      if (tokstart[i] != '>') break;
      namelen = i;
    }
    c = static_cast<unsigned char>(tokstart[++namelen]);
  }
  return namelen;
}

// A typedef name followed by "::" and a name that makes a nested typedef: its type, and
// the input moved past it.
type* nested_type(const char* first, int first_len, type* outer) {
  for (;;) {
    char* p = lexptr;
    while (*p == ' ' || *p == '\t' || *p == '\n') p++;
    if (p[0] != ':' || p[1] != ':') return outer;
    p += 2;
    while (*p == ' ' || *p == '\t' || *p == '\n') p++;
    char* start = p;
    while (is_name_char(static_cast<unsigned char>(*p))) p++;
    if (p == start) return outer;
    std::string chain = std::string(first, first_len) + "::" + std::string(start, p - start);
    symbol* sym = lookup_symbol(chain.c_str(), expression_context_block, VAR_DOMAIN, nullptr, nullptr);
    if (sym == nullptr || SYMBOL_CLASS(sym) != LOC_TYPEDEF) return outer;
    outer = sym->type;
    lexptr = p;
  }
}

// One form of a name: a field of the current type, or a symbol.
struct name_lookup {
  symbol* sym = nullptr;
  bool is_field = false;
  int is_a_field_of_this = 0;
  bool found() const { return sym != nullptr || is_field || is_a_field_of_this != 0; }
};

name_lookup look_up_form(const std::string& form) {
  name_lookup result;
  if (state.search_field && state.current_type != nullptr &&
      lookup_struct_elt_type(state.current_type, form.c_str(), 1) != nullptr) {
    result.is_field = true;
    return result;
  }
  result.sym = lookup_symbol(form.c_str(), expression_context_block, VAR_DOMAIN, &result.is_a_field_of_this, nullptr);
  return result;
}

// A name after the keyword step: a variable, a field, a block, a type or a number.
int classify_name(char* tokstart, int namelen) {
  std::string up = upper_copy(tokstart, namelen);
  switch (namelen) {
    case 6:
      if (up == "OBJECT") return CLASS;
      if (up == "RECORD") return STRUCT;
      if (up == "SIZEOF") return SIZEOF;
      break;
    case 5:
      if (up == "CLASS") return CLASS;
      if (up == "FALSE") {
        pascal_lval.lval = 0;
        return FALSEKEYWORD;
      }
      break;
    case 4:
      if (up == "TRUE") {
        pascal_lval.lval = 1;
        return TRUEKEYWORD;
      }
      if (up == "SELF") {
        int this_field = 0;
        if (lookup_symbol("this", expression_context_block, VAR_DOMAIN, &this_field, nullptr) != nullptr)
          return THIS;
      }
      break;
    default: break;
  }
  stoken name{tokstart, namelen};
  if (*tokstart == '$') {
    write_dollar_variable(name);
    pascal_lval.sval = name;
    return VARIABLE;
  }
  // The name as typed, in upper case, then capitalised.
  std::string form(tokstart, namelen);
  name_lookup found = look_up_form(form);
  for (int attempt = 1; attempt <= 2 && !found.found(); attempt++) {
    std::string other = attempt == 1 ? up : form;
    if (attempt == 2)
      for (size_t i = 0; i < other.size(); i++)
        other[i] = static_cast<char>(i == 0 ? to_upper(static_cast<unsigned char>(other[i]))
                                            : to_lower(static_cast<unsigned char>(other[i])));
    name_lookup again = look_up_form(other);
    if (again.found()) {
      found = again;
      state.recased.push_back(other);
      name.ptr = state.recased.back().data();
    }
  }
  std::string text(name.ptr, namelen);
  if (found.is_field) {
    state.buffer = text;
    pascal_lval.sval = stoken{state.buffer.data(), namelen};
    return FIELDNAME;
  }
  symbol* sym = found.sym;
  if ((sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK) || lookup_symtab(text.c_str()) != nullptr) {
    pascal_lval.ssym = symtoken{name, sym, found.is_a_field_of_this};
    return BLOCKNAME;
  }
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF) {
    pascal_lval.tsym.type = nested_type(name.ptr, namelen, sym->type);
    pascal_lval.tsym.stoken = name;
    return TYPENAME;
  }
  if (type* t = language_lookup_primitive_type_by_name(current_language, current_dorvarch, text.c_str())) {
    pascal_lval.tsym = ttype{name, t};
    return TYPENAME;
  }
  if (sym == nullptr && !found.is_a_field_of_this) {
    int c = to_lower(static_cast<unsigned char>(tokstart[0]));
    if (c >= 'a' && c < 'a' + static_cast<int>(input_radix) - 10) {
      YYSTYPE newlval;
      if (parse_number(tokstart, namelen, 0, &newlval) == INT) {
        pascal_lval.ssym = symtoken{name, nullptr, 0};
        return NAME_OR_INT;
      }
    }
  }
  pascal_lval.ssym = symtoken{name, sym, found.is_a_field_of_this};
  return NAME;
}

// A number at tokstart.
int lex_number(char* tokstart) {
  char* p = tokstart;
  bool hex = input_radix > 10;
  bool got_dot = false;
  bool got_e = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    hex = true;
  } else if (p[0] == '0' && (p[1] == 't' || p[1] == 'T' || p[1] == 'd' || p[1] == 'D')) {
    p += 2;
    hex = false;
  }
  for (;; p++) {
    int c = static_cast<unsigned char>(*p);
    if (!hex && !got_e && (c == 'e' || c == 'E')) {
      got_dot = got_e = true;
    } else if (!got_dot && c == '.') {
      got_dot = true;
    } else if (got_e && p > tokstart && (p[-1] == 'e' || p[-1] == 'E') && (c == '-' || c == '+')) {
      continue;
    } else if (!is_digit(c) && !is_letter(c)) {
      break;
    }
  }
  int toktype = parse_number(tokstart, static_cast<int>(p - tokstart), got_dot || got_e, &pascal_lval);
  if (toktype == ERROR) error(_("Invalid number \"%s\"."), std::string(tokstart, p - tokstart).c_str());
  lexptr = p;
  return toktype;
}

// A character constant, or a name between apostrophes.
int lex_quote(char* tokstart) {
  lexptr++;
  if (*lexptr == '\0') error(_("Unmatched single quote."));
  int c = static_cast<unsigned char>(*lexptr++);
  if (c == '\\')
    c = parse_escape(const_cast<const char**>(&lexptr));
  else if (c == '\'')
    error(_("Empty character constant."));
  pascal_lval.typed_val_int.val = c;
  pascal_lval.typed_val_int.type = parse_type->builtin_char;
  if (*lexptr == '\'') {
    lexptr++;
    return INT;
  }
  const char* end = skip_quoted(tokstart);
  int span = static_cast<int>(end - tokstart);
  if (span < 3) error(_("Invalid character constant."));
  if (end[-1] != '\'') error(_("Unmatched single quote."));
  lexptr = const_cast<char*>(end);
  return classify_name(tokstart + 1, span - 2);
}

// A string literal, its escapes decoded, into the buffer.
int lex_string(char* tokstart) {
  char* p = tokstart + 1;
  state.buffer.clear();
  for (;;) {
    int c = static_cast<unsigned char>(*p);
    if (c == '\0') error(_("Unterminated string in expression."));
    if (c == '"') break;
    if (c == '\\') {
      p++;
      int val = parse_escape(const_cast<const char**>(&p));
      if (val < 0) continue;
      state.buffer += static_cast<char>(val);
      continue;
    }
    state.buffer += static_cast<char>(c);
    p++;
  }
  lexptr = p + 1;
  pascal_lval.sval = stoken{state.buffer.data(), static_cast<int>(state.buffer.size())};
  return STRING;
}

}  // namespace

int pascal_lex() {
retry:
  prev_lexptr = lexptr;
  char* tokstart = lexptr;
  size_t remaining = strlen(tokstart);
  if (int tok = match_operator(tokstart, remaining, tokentab3, sizeof tokentab3 / sizeof tokentab3[0], 3)) {
    lexptr += 3;
    return tok;
  }
  if (int tok = match_operator(tokstart, remaining, tokentab2, sizeof tokentab2 / sizeof tokentab2[0], 2)) {
    lexptr += 2;
    return tok;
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
      if (is_digit(static_cast<unsigned char>(tokstart[1]))) return lex_number(tokstart);
      lexptr++;
      return c;
    case '\'': return lex_quote(tokstart);
    case '"': return lex_string(tokstart);
    case '+': case '-': case '*': case '/': case '|': case '&': case '^': case '~': case '!': case '@':
    case '<': case '>': case '[': case ']': case '?': case ':': case '=': case '{': case '}':
      lexptr++;
      return c;
    default: break;
  }
  if (is_digit(c)) return lex_number(tokstart);
  if (!(c == '$' || c == '_' || is_letter(c))) error(_("Invalid character '%c' in expression."), c);
  int namelen = name_length(tokstart);
  // "if" ends the expression: a breakpoint condition follows.
  if (namelen == 2 && to_upper(static_cast<unsigned char>(tokstart[0])) == 'I' &&
      to_upper(static_cast<unsigned char>(tokstart[1])) == 'F')
    return 0;
  lexptr += namelen;
  return classify_name(tokstart, namelen);
}

void pascal_error(const char* msg) {
  // Reported after the parser has freed its stacks: the driver calls again with null.
  static std::string pending;
  record_or_report_parse_error(pending, msg);
}

namespace {

void end_pascal_parse(void*) {
  state = parse_state();
  parser_release_stacks();
}

}  // namespace

int pascal_parse_expression() {
  state = parse_state();
  struct cleanup* back_to = make_cleanup(end_pascal_parse, nullptr);
  int result = pascal_parse();
  do_cleanups(back_to);
  return result;
}
