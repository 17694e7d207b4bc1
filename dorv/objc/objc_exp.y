/* The Objective-C expression grammar and its lexer: the C expressions with message
   expressions in square brackets, @selector(...), @"..." string objects, and the class
   names the program's run time knows. The actions write the expression vector in postfix
   order; declarator types are built on the type stack. */

%{
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "dorv/arch/registry.h"
#include "dorv/errors/errors.h"
#include "dorv/shell/completer.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/parser_stacks.h"
#include "dorv/lang/language.h"
#include "dorv/objc/objc_lang.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/text/utils.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/value/findvar.h"

#define parse_type builtin_type(current_dorvarch)

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTACK_USE_ALLOCA 0
#define YYMALLOC parser_stack_alloc
#define YYFREE parser_stack_free
#define YYFPRINTF parser_fprintf

namespace {

struct ttype {
  stoken stoken;
  type* type;
};

struct symtoken {
  stoken stoken;
  symbol* sym;
  int is_a_field_of_this;
};

// A class of the run time: its name, the structure of that tag (or null), its address.
struct objc_class_str {
  stoken stoken;
  type* type;
  CORE_ADDR theclass;
};

struct typed_val_int {
  LONGEST val;
  type* type;
};

struct typed_val_float {
  long double dval;
  type* type;
};

// The selector of the message being parsed and its argument count; the messages it is
// nested in wait on the stack. Each parse starts with both empty.
std::string msglist_sel;
int msglist_len;
std::vector<std::pair<std::string, int>> selname_chain;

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

// A name that no symbol has: a minimal symbol, else the error of the loaded tables.
void write_minimal_or_fail(const char* name) {
  if (minimal_symbol* msymbol = lookup_minimal_symbol(name, nullptr, nullptr))
    write_exp_msymbol(msymbol);
  else if (!have_full_symbols() && !have_partial_symbols())
    error(_("No symbol table is loaded.  Use the \"file\" command."));
  else
    error(_("No symbol \"%s\" in current context."), name);
}

void note_innermost_block() {
  if (innermost_block == nullptr || contained_in(block_found, innermost_block)) innermost_block = block_found;
}

void check_aggregate(type* scope) {
  type* t = check_typedef(scope);
  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION)
    error(_("`%s' is not defined as an aggregate type."), TYPE_NAME(t));
}

}  // namespace

static int parse_number_token(char* p, int len, int parsed_float, void* putithere);
%}

%define api.prefix {objc_}

%union {
  typed_val_int typed_val_int;
  typed_val_float typed_val_float;
  symbol* sym;
  type* tval;
  stoken sval;
  ttype tsym;
  symtoken ssym;
  objc_class_str theclass;
  int voidval;
  const block* bval;
  exp_opcode opcode;
  type** tvec;
  LONGEST lval;
}

%{
int objc_lex();
%}

%type <voidval> exp exp1 type_exp start variable qualified_name lcurly
%type <lval> rcurly
%type <tval> type typebase ptype
%type <tvec> nonempty_typelist
%type <bval> block
%type <lval> array_mod
%type <voidval> abs_decl direct_abs_decl func_mod

%token <typed_val_int> INT
%token <typed_val_float> FLOAT
%token <sval> STRING NSSTRING SELECTOR
%token <ssym> NAME
%token <tsym> TYPENAME
%token <theclass> CLASSNAME
%type <sval> name
%type <ssym> name_not_typename
%type <tsym> typename

%token <ssym> NAME_OR_INT

%token STRUCT UNION ENUM SIZEOF UNSIGNED COLONCOLON
%token ERROR
%token SIGNED_KEYWORD LONG SHORT INT_KEYWORD CONST_KEYWORD VOLATILE_KEYWORD DOUBLE_KEYWORD
%token <voidval> VARIABLE
%token <opcode> ASSIGN_MODIFY

%left ','
%left ABOVE_COMMA
%right '=' ASSIGN_MODIFY
%right '?'
%left OROR
%left ANDAND
%left '|'
%left '^'
%left '&'
%left EQUAL NOTEQUAL
%left '<' '>' LEQ GEQ
%left LSH RSH
%left '@'
%left '+' '-'
%left '*' '/' '%'
%right UNARY INCREMENT DECREMENT
%right ARROW '.' '[' '('
%token <ssym> BLOCKNAME
%left COLONCOLON

%%

start   :	exp1
	|	type_exp
	;

type_exp:	type
			{ write_exp_elt_opcode(OP_TYPE);
			  write_exp_elt_type($1);
			  write_exp_elt_opcode(OP_TYPE); }
	;

exp1	:	exp
	|	exp1 ',' exp
			{ write_exp_elt_opcode(BINOP_COMMA); }
	;

exp	:	'*' exp    %prec UNARY
			{ write_exp_elt_opcode(UNOP_IND); }
	|	'&' exp    %prec UNARY
			{ write_exp_elt_opcode(UNOP_ADDR); }
	|	'-' exp    %prec UNARY
			{ write_exp_elt_opcode(UNOP_NEG); }
	|	'!' exp    %prec UNARY
			{ write_exp_elt_opcode(UNOP_LOGICAL_NOT); }
	|	'~' exp    %prec UNARY
			{ write_exp_elt_opcode(UNOP_COMPLEMENT); }
	|	INCREMENT exp    %prec UNARY
			{ write_exp_elt_opcode(UNOP_PREINCREMENT); }
	|	DECREMENT exp    %prec UNARY
			{ write_exp_elt_opcode(UNOP_PREDECREMENT); }
	|	exp INCREMENT    %prec UNARY
			{ write_exp_elt_opcode(UNOP_POSTINCREMENT); }
	|	exp DECREMENT    %prec UNARY
			{ write_exp_elt_opcode(UNOP_POSTDECREMENT); }
	|	SIZEOF exp       %prec UNARY
			{ write_exp_elt_opcode(UNOP_SIZEOF); }
	;

exp	:	exp ARROW name
			{ write_exp_elt_opcode(STRUCTOP_PTR);
			  write_exp_string($3);
			  write_exp_elt_opcode(STRUCTOP_PTR); }
	|	exp ARROW qualified_name
			{ write_exp_elt_opcode(UNOP_ADDR);
			  write_exp_elt_opcode(STRUCTOP_MPTR); }
	|	exp ARROW '*' exp    %prec UNARY
			{ write_exp_elt_opcode(STRUCTOP_MPTR); }
	|	exp '.' name
			{ write_exp_elt_opcode(STRUCTOP_STRUCT);
			  write_exp_string($3);
			  write_exp_elt_opcode(STRUCTOP_STRUCT); }
	|	exp '.' qualified_name
			{ write_exp_elt_opcode(UNOP_ADDR);
			  write_exp_elt_opcode(STRUCTOP_MEMBER); }
	|	exp '.' '*' exp    %prec UNARY
			{ write_exp_elt_opcode(STRUCTOP_MEMBER); }
	|	exp '[' exp1 ']'
			{ write_exp_elt_opcode(BINOP_SUBSCRIPT); }
	;

/* Message expressions: the receiver, then the arguments, then the call. */
exp	:	'[' TYPENAME
			{ CORE_ADDR theclass = lookup_objc_class(copy_name($2.stoken));
			  if (theclass == 0)
			    error(_("%s is not an ObjC Class"), copy_name($2.stoken));
			  write_constant(parse_type->builtin_int, static_cast<LONGEST>(theclass));
			  start_msglist(); }
		msglist ']'
			{ write_exp_elt_opcode(OP_OBJC_MSGCALL);
			  end_msglist();
			  write_exp_elt_opcode(OP_OBJC_MSGCALL); }
	|	'[' CLASSNAME
			{ write_constant(parse_type->builtin_int, static_cast<LONGEST>($2.theclass));
			  start_msglist(); }
		msglist ']'
			{ write_exp_elt_opcode(OP_OBJC_MSGCALL);
			  end_msglist();
			  write_exp_elt_opcode(OP_OBJC_MSGCALL); }
	|	'[' exp
			{ start_msglist(); }
		msglist ']'
			{ write_exp_elt_opcode(OP_OBJC_MSGCALL);
			  end_msglist();
			  write_exp_elt_opcode(OP_OBJC_MSGCALL); }
	;

msglist	:	name
			{ add_msglist(&$1, 0); }
	|	msgarglist
	;

msgarglist :	msgarg
	|	msgarglist msgarg
	;

msgarg	:	name ':' exp
			{ add_msglist(&$1, 1); }
	|	':' exp
			{ add_msglist(nullptr, 1); }
	|	',' exp
			{ add_msglist(nullptr, 0); }
	;

exp	:	exp '('
			{ start_arglist(); }
		arglist ')'    %prec ARROW
			{ write_exp_elt_opcode(OP_FUNCALL);
			  write_exp_elt_longcst(end_arglist());
			  write_exp_elt_opcode(OP_FUNCALL); }
	;

lcurly	:	'{'
			{ start_arglist(); $$ = 0; }
	;

arglist	:
	|	exp
			{ arglist_len = 1; }
	|	arglist ',' exp   %prec ABOVE_COMMA
			{ arglist_len++; }
	;

rcurly	:	'}'
			{ $$ = end_arglist() - 1; }
	;

exp	:	lcurly arglist rcurly	%prec ARROW
			{ write_exp_elt_opcode(OP_ARRAY);
			  write_exp_elt_longcst(0);
			  write_exp_elt_longcst($3);
			  write_exp_elt_opcode(OP_ARRAY); }
	|	lcurly type rcurly exp  %prec UNARY
			{ write_exp_elt_opcode(UNOP_MEMVAL);
			  write_exp_elt_type($2);
			  write_exp_elt_opcode(UNOP_MEMVAL); }
	|	'(' type ')' exp  %prec UNARY
			{ write_exp_elt_opcode(UNOP_CAST);
			  write_exp_elt_type($2);
			  write_exp_elt_opcode(UNOP_CAST); }
	|	'(' exp1 ')'
			{ }
	;

exp	:	exp '@' exp	{ write_exp_elt_opcode(BINOP_REPEAT); }
	|	exp '*' exp	{ write_exp_elt_opcode(BINOP_MUL); }
	|	exp '/' exp	{ write_exp_elt_opcode(BINOP_DIV); }
	|	exp '%' exp	{ write_exp_elt_opcode(BINOP_REM); }
	|	exp '+' exp	{ write_exp_elt_opcode(BINOP_ADD); }
	|	exp '-' exp	{ write_exp_elt_opcode(BINOP_SUB); }
	|	exp LSH exp	{ write_exp_elt_opcode(BINOP_LSH); }
	|	exp RSH exp	{ write_exp_elt_opcode(BINOP_RSH); }
	|	exp EQUAL exp	{ write_exp_elt_opcode(BINOP_EQUAL); }
	|	exp NOTEQUAL exp	{ write_exp_elt_opcode(BINOP_NOTEQUAL); }
	|	exp LEQ exp	{ write_exp_elt_opcode(BINOP_LEQ); }
	|	exp GEQ exp	{ write_exp_elt_opcode(BINOP_GEQ); }
	|	exp '<' exp	{ write_exp_elt_opcode(BINOP_LESS); }
	|	exp '>' exp	{ write_exp_elt_opcode(BINOP_GTR); }
	|	exp '&' exp	{ write_exp_elt_opcode(BINOP_BITWISE_AND); }
	|	exp '^' exp	{ write_exp_elt_opcode(BINOP_BITWISE_XOR); }
	|	exp '|' exp	{ write_exp_elt_opcode(BINOP_BITWISE_IOR); }
	|	exp ANDAND exp	{ write_exp_elt_opcode(BINOP_LOGICAL_AND); }
	|	exp OROR exp	{ write_exp_elt_opcode(BINOP_LOGICAL_OR); }
	|	exp '?' exp ':' exp	%prec '?'
			{ write_exp_elt_opcode(TERNOP_COND); }
	|	exp '=' exp	{ write_exp_elt_opcode(BINOP_ASSIGN); }
	|	exp ASSIGN_MODIFY exp
			{ write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode($2);
			  write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
	;

exp	:	INT
			{ write_constant($1.type, $1.val); }
	|	NAME_OR_INT
			{ YYSTYPE val;
			  parse_number_token($1.stoken.ptr, $1.stoken.length, 0, &val);
			  write_constant(val.typed_val_int.type, val.typed_val_int.val); }
	|	FLOAT
			{ write_exp_elt_opcode(OP_DOUBLE);
			  write_exp_elt_type($1.type);
			  write_exp_elt_dblcst($1.dval);
			  write_exp_elt_opcode(OP_DOUBLE); }
	|	variable
	|	VARIABLE
			{ /* The lexer has written it. */ }
	|	SELECTOR
			{ write_exp_elt_opcode(OP_OBJC_SELECTOR);
			  write_exp_string($1);
			  write_exp_elt_opcode(OP_OBJC_SELECTOR); }
	|	SIZEOF '(' type ')'	%prec UNARY
			{ write_constant(parse_type->builtin_int, TYPE_LENGTH(check_typedef($3))); }
	|	STRING
			{ /* An array of the characters and a NUL. */
			  for (int i = 0; i < $1.length; i++)
			    write_constant(parse_type->builtin_char, static_cast<signed char>($1.ptr[i]));
			  write_constant(parse_type->builtin_char, 0);
			  write_exp_elt_opcode(OP_ARRAY);
			  write_exp_elt_longcst(0);
			  write_exp_elt_longcst($1.length);
			  write_exp_elt_opcode(OP_ARRAY); }
	|	NSSTRING
			{ write_exp_elt_opcode(OP_OBJC_NSSTRING);
			  write_exp_string($1);
			  write_exp_elt_opcode(OP_OBJC_NSSTRING); }
	;

block	:	BLOCKNAME
			{ if ($1.sym != nullptr && SYMBOL_CLASS($1.sym) == LOC_BLOCK) {
			    $$ = $1.sym->ginfo.value.block;
			  } else {
			    symtab* file = lookup_symtab(copy_name($1.stoken));
			    if (file == nullptr)
			      error(_("No file or function \"%s\"."), copy_name($1.stoken));
			    $$ = BLOCKVECTOR_BLOCK(file->blockvector, STATIC_BLOCK);
			  } }
	|	block COLONCOLON name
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
			{ check_aggregate($1);
			  write_exp_elt_opcode(OP_SCOPE);
			  write_exp_elt_type($1);
			  write_exp_string($3);
			  write_exp_elt_opcode(OP_SCOPE); }
	|	typebase COLONCOLON '~' name
			{ check_aggregate($1);
			  std::string name(copy_name($4));
			  const char* own = type_name_no_tag($1);
			  if (own == nullptr || name != own)
			    error(_("invalid destructor `%s::~%s'"), own != nullptr ? own : "", name.c_str());
			  std::string tilde = "~" + name;
			  stoken tmp{tilde.data(), static_cast<int>(tilde.size())};
			  write_exp_elt_opcode(OP_SCOPE);
			  write_exp_elt_type($1);
			  write_exp_string(tmp);
			  write_exp_elt_opcode(OP_SCOPE); }
	;

variable:	qualified_name
	|	COLONCOLON name
			{ char* name = copy_name($2);
			  if (symbol* sym = lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr, nullptr))
			    write_variable(nullptr, sym);
			  else
			    write_minimal_or_fail(name); }
	;

variable:	name_not_typename
			{ symbol* sym = $1.sym;
			  if (sym != nullptr) {
			    if (symbol_read_needs_frame(sym)) note_innermost_block();
			    write_variable(nullptr, sym);
			  } else if ($1.is_a_field_of_this) {
			    /* A field of the receiver: self->name. */
			    note_innermost_block();
			    write_exp_elt_opcode(OP_OBJC_SELF);
			    write_exp_elt_opcode(OP_OBJC_SELF);
			    write_exp_elt_opcode(STRUCTOP_PTR);
			    write_exp_string($1.stoken);
			    write_exp_elt_opcode(STRUCTOP_PTR);
			  } else {
			    write_minimal_or_fail(copy_name($1.stoken));
			  } }
	;

ptype	:	typebase
	|	typebase CONST_KEYWORD
	|	typebase VOLATILE_KEYWORD
	|	typebase abs_decl
			{ $$ = follow_types($1); }
	|	typebase CONST_KEYWORD abs_decl
			{ $$ = follow_types($1); }
	|	typebase VOLATILE_KEYWORD abs_decl
			{ $$ = follow_types($1); }
	;

abs_decl:	'*'
			{ push_type(tp_pointer); $$ = 0; }
	|	'*' abs_decl
			{ push_type(tp_pointer); $$ = $2; }
	|	'&'
			{ push_type(tp_reference); $$ = 0; }
	|	'&' abs_decl
			{ push_type(tp_reference); $$ = $2; }
	|	direct_abs_decl
	;

direct_abs_decl: '(' abs_decl ')'
			{ $$ = $2; }
	|	direct_abs_decl array_mod
			{ push_type_int(static_cast<int>($2));
			  push_type(tp_array); }
	|	array_mod
			{ push_type_int(static_cast<int>($1));
			  push_type(tp_array);
			  $$ = 0; }
	|	direct_abs_decl func_mod
			{ push_type(tp_function); }
	|	func_mod
			{ push_type(tp_function); }
	;

array_mod:	'[' ']'
			{ $$ = -1; }
	|	'[' INT ']'
			{ $$ = $2.val; }
	;

func_mod:	'(' ')'
			{ $$ = 0; }
	|	'(' nonempty_typelist ')'
			{ xfree($2); $$ = 0; }
	;

type	:	ptype
	;

typebase:	TYPENAME
			{ $$ = $1.type; }
	|	CLASSNAME
			{ if ($1.type == nullptr)
			    error(_("No symbol \"%s\" in current context."), copy_name($1.stoken));
			  $$ = $1.type; }
	|	INT_KEYWORD			{ $$ = parse_type->builtin_int; }
	|	LONG				{ $$ = parse_type->builtin_long; }
	|	SHORT				{ $$ = parse_type->builtin_short; }
	|	LONG INT_KEYWORD		{ $$ = parse_type->builtin_long; }
	|	UNSIGNED LONG INT_KEYWORD	{ $$ = parse_type->builtin_unsigned_long; }
	|	LONG LONG			{ $$ = parse_type->builtin_long_long; }
	|	LONG LONG INT_KEYWORD		{ $$ = parse_type->builtin_long_long; }
	|	UNSIGNED LONG LONG		{ $$ = parse_type->builtin_unsigned_long_long; }
	|	UNSIGNED LONG LONG INT_KEYWORD	{ $$ = parse_type->builtin_unsigned_long_long; }
	|	SHORT INT_KEYWORD		{ $$ = parse_type->builtin_short; }
	|	UNSIGNED SHORT INT_KEYWORD	{ $$ = parse_type->builtin_unsigned_short; }
	|	DOUBLE_KEYWORD			{ $$ = parse_type->builtin_double; }
	|	LONG DOUBLE_KEYWORD		{ $$ = parse_type->builtin_long_double; }
	|	STRUCT name
			{ $$ = lookup_struct(copy_name($2), expression_context_block); }
	|	UNION name
			{ $$ = lookup_union(copy_name($2), expression_context_block); }
	|	ENUM name
			{ $$ = lookup_enum(copy_name($2), expression_context_block); }
	|	UNSIGNED typename
			{ $$ = lookup_unsigned_typename(TYPE_NAME($2.type)); }
	|	UNSIGNED			{ $$ = parse_type->builtin_unsigned_int; }
	|	SIGNED_KEYWORD typename
			{ $$ = lookup_signed_typename(TYPE_NAME($2.type)); }
	|	SIGNED_KEYWORD			{ $$ = parse_type->builtin_int; }
	|	CONST_KEYWORD typebase		{ $$ = $2; }
	|	VOLATILE_KEYWORD typebase	{ $$ = $2; }
	;

typename:	TYPENAME
	|	INT_KEYWORD
			{ $$.stoken.ptr = const_cast<char*>("int");
			  $$.stoken.length = 3;
			  $$.type = parse_type->builtin_int; }
	|	LONG
			{ $$.stoken.ptr = const_cast<char*>("long");
			  $$.stoken.length = 4;
			  $$.type = parse_type->builtin_long; }
	|	SHORT
			{ $$.stoken.ptr = const_cast<char*>("short");
			  $$.stoken.length = 5;
			  $$.type = parse_type->builtin_short; }
	;

nonempty_typelist
	:	type
			{ $$ = static_cast<type**>(xmalloc(sizeof(type*) * 2));
			  $$[0] = reinterpret_cast<type*>(static_cast<intptr_t>(1));
			  $$[1] = $1; }
	|	nonempty_typelist ',' type
			{ intptr_t len = reinterpret_cast<intptr_t>($1[0]) + 1;
			  $$ = static_cast<type**>(xrealloc($1, sizeof(type*) * (len + 1)));
			  $$[0] = reinterpret_cast<type*>(len);
			  $$[len] = $3; }
	;

name	:	NAME { $$ = $1.stoken; }
	|	BLOCKNAME { $$ = $1.stoken; }
	|	TYPENAME { $$ = $1.stoken; }
	|	CLASSNAME { $$ = $1.stoken; }
	|	NAME_OR_INT  { $$ = $1.stoken; }
	;

name_not_typename :	NAME
	|	BLOCKNAME
	;

%%

static int parse_number(char* p, int len, int parsed_float, YYSTYPE* putithere);

static int parse_number_token(char* p, int len, int parsed_float, void* putithere) {
  return parse_number(p, len, parsed_float, static_cast<YYSTYPE*>(putithere));
}

/* Numbers: a long double of the architecture's double type, or an integer of the
   narrowest of int, long and long long that holds it, unsigned when asked for by a 'u'
   or when its high bit is set. */
static int parse_number(char* p, int len, int parsed_float, YYSTYPE* putithere) {
  const builtin_type_set* bt = parse_type;
  if (parsed_float) {
    std::string text(p, len);
    putithere->typed_val_float.dval = strtold(text.c_str(), nullptr);
    putithere->typed_val_float.type = bt->builtin_double;
    return FLOAT;
  }
  int base = static_cast<int>(input_radix);
  if (p[0] == '0' && len > 1) {
    switch (p[1]) {
      case 'x':
      case 'X':
        if (len >= 3) {
          p += 2;
          base = 16;
          len -= 2;
        }
        break;
      case 't':
      case 'T':
      case 'd':
      case 'D':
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
  for (; len > 0; len--) {
    int c = *p++;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base > 10 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c == 'l') {
      ++long_p;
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
    // A value past 64 bits is refused rather than wrapped.
    if (n > (~ULONGEST{0} - digit) / base) error(_("Numeric constant too large."));
    n = n * base + digit;
  }

  int int_bits = dorvarch_int_bit(current_dorvarch);
  int long_bits = dorvarch_long_bit(current_dorvarch);
  ULONGEST high_bit;
  type* signed_type;
  type* unsigned_type;
  if (long_p == 0 && (int_bits >= 64 || (n >> int_bits) == 0)) {
    high_bit = ULONGEST{1} << (int_bits - 1);
    signed_type = bt->builtin_int;
    unsigned_type = bt->builtin_unsigned_int;
  } else if (long_p <= 1 && (long_bits >= 64 || (n >> long_bits) == 0)) {
    high_bit = ULONGEST{1} << (long_bits - 1);
    signed_type = bt->builtin_long;
    unsigned_type = bt->builtin_unsigned_long;
  } else {
    int bits = dorvarch_long_long_bit(current_dorvarch);
    high_bit = ULONGEST{1} << (bits >= 64 ? 63 : bits - 1);
    signed_type = bt->builtin_long_long;
    unsigned_type = bt->builtin_unsigned_long_long;
  }
  putithere->typed_val_int.val = static_cast<LONGEST>(n);
  putithere->typed_val_int.type = (unsigned_p || (n & high_bit) != 0) ? unsigned_type : signed_type;
  return INT;
}

/* The lexer. */

namespace {

struct token {
  const char* op;
  int token;
  exp_opcode opcode;
};

const token tokentab3[] = {{">>=", ASSIGN_MODIFY, BINOP_RSH}, {"<<=", ASSIGN_MODIFY, BINOP_LSH}};

const token tokentab2[] = {
    {"+=", ASSIGN_MODIFY, BINOP_ADD},        {"-=", ASSIGN_MODIFY, BINOP_SUB},
    {"*=", ASSIGN_MODIFY, BINOP_MUL},        {"/=", ASSIGN_MODIFY, BINOP_DIV},
    {"%=", ASSIGN_MODIFY, BINOP_REM},        {"|=", ASSIGN_MODIFY, BINOP_BITWISE_IOR},
    {"&=", ASSIGN_MODIFY, BINOP_BITWISE_AND}, {"^=", ASSIGN_MODIFY, BINOP_BITWISE_XOR},
    {"++", INCREMENT, BINOP_END},            {"--", DECREMENT, BINOP_END},
    {"->", ARROW, BINOP_END},                {"&&", ANDAND, BINOP_END},
    {"||", OROR, BINOP_END},                 {"::", COLONCOLON, BINOP_END},
    {"<<", LSH, BINOP_END},                  {">>", RSH, BINOP_END},
    {"==", EQUAL, BINOP_END},                {"!=", NOTEQUAL, BINOP_END},
    {"<=", LEQ, BINOP_END},                  {">=", GEQ, BINOP_END},
};

const struct {
  const char* text;
  int token;
} keywords[] = {
    {"int", INT_KEYWORD},    {"enum", ENUM},       {"long", LONG},        {"union", UNION},
    {"short", SHORT},        {"const", CONST_KEYWORD}, {"struct", STRUCT}, {"signed", SIGNED_KEYWORD},
    {"sizeof", SIZEOF},      {"double", DOUBLE_KEYWORD}, {"unsigned", UNSIGNED}, {"volatile", VOLATILE_KEYWORD},
};

// The string buffer, reused across calls and grown 64 bytes at a time.
char* tempbuf;
int tempbuf_size;
int tempbuf_used;

void tempbuf_add(char c) {
  if (tempbuf_used + 1 >= tempbuf_size) {
    tempbuf_size += 64;
    tempbuf = static_cast<char*>(xrealloc(tempbuf, tempbuf_size));
  }
  tempbuf[tempbuf_used++] = c;
}

stoken tempbuf_token() {
  tempbuf_add('\0');
  tempbuf_used--;
  return stoken{tempbuf, tempbuf_used};
}

bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_name_char(int c) { return c == '_' || c == '$' || is_letter(c) || is_digit(c); }
bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n'; }

// A double-quoted string from the quote at p, its escapes decoded, into the buffer;
// lexptr moves past it.
stoken read_string(char* p) {
  tempbuf_used = 0;
  for (p++;;) {
    int ch = static_cast<unsigned char>(*p);
    if (ch == '\0') error(_("Unterminated string in expression."));
    if (ch == '"') break;
    if (ch == '\\') {
      p++;
      int val = parse_escape(const_cast<const char**>(&p));
      if (val >= 0) tempbuf_add(static_cast<char>(val));
      continue;
    }
    tempbuf_add(static_cast<char>(ch));
    p++;
  }
  lexptr = p + 1;
  return tempbuf_token();
}

// @selector(...): the text between the parentheses.
int read_selector(char* tokstart) {
  char* p = strchr(tokstart, '(');
  if (p == nullptr) error(_("Missing '(' in @selector(...)"));
  p++;
  tempbuf_used = 0;
  // The first character is taken whatever it is; the text must not be read past its end.
  if (*p == '\0') error(_("Missing ')' in @selector(...)"));
  tempbuf_add(*p++);
  while (*p != ')') {
    if (*p == '\0') error(_("Missing ')' in @selector(...)"));
    tempbuf_add(*p++);
  }
  lexptr = p + 1;
  objc_lval.sval = tempbuf_token();
  return SELECTOR;
}

// A type name followed by "::" and a type nested in it is one type name.
symbol* extend_nested_type(symbol* best, const char* first_name) {
  for (;;) {
    char* p = lexptr;
    while (is_blank(*p)) p++;
    if (p[0] != ':' || p[1] != ':') return best;
    p += 2;
    while (is_blank(*p)) p++;
    char* start = p;
    while (is_name_char(static_cast<unsigned char>(*p))) p++;
    if (p == start) return best;
    std::string nested = std::string(first_name) + "::" + std::string(start, p - start);
    symbol* sym = lookup_symbol(nested.c_str(), expression_context_block, VAR_DOMAIN, nullptr, nullptr);
    if (sym == nullptr || SYMBOL_CLASS(sym) != LOC_TYPEDEF) return best;
    best = sym;
    lexptr = p;
  }
}

int classify_name(char* tokstart, int namelen) {
  stoken name{tokstart, namelen};
  std::string text(tokstart, namelen);
  int is_a_field_of_this = 0;
  symbol* sym = lookup_symbol(text.c_str(), expression_context_block, VAR_DOMAIN, &is_a_field_of_this, nullptr);
  auto as_name = [&](int token) {
    objc_lval.ssym.sym = sym;
    objc_lval.ssym.is_a_field_of_this = is_a_field_of_this;
    objc_lval.ssym.stoken = name;
    return token;
  };
  if ((sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK) || lookup_symtab(text.c_str()) != nullptr)
    return as_name(BLOCKNAME);
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF) {
    char* end_of_name = lexptr;
    symbol* best = extend_nested_type(sym, text.c_str());
    if (lexptr != end_of_name) name.length = static_cast<int>(lexptr - tokstart);
    objc_lval.tsym.type = best->type;
    objc_lval.tsym.stoken = name;
    return TYPENAME;
  }
  if (type* t = language_lookup_primitive_type_by_name(current_language, current_dorvarch, text.c_str())) {
    objc_lval.tsym.type = t;
    objc_lval.tsym.stoken = name;
    return TYPENAME;
  }
  if (sym != nullptr) return as_name(NAME);
  if (CORE_ADDR theclass = lookup_objc_class(text.c_str())) {
    symbol* tag = lookup_struct_typedef(text.c_str(), expression_context_block, 1);
    objc_lval.theclass.stoken = name;
    objc_lval.theclass.type = tag != nullptr ? tag->type : nullptr;
    objc_lval.theclass.theclass = theclass;
    return CLASSNAME;
  }
  int c = static_cast<unsigned char>(tokstart[0]);
  if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  if (c >= 'a' && c < 'a' + static_cast<int>(input_radix) - 10) {
    YYSTYPE newlval;
    if (parse_number(tokstart, namelen, 0, &newlval) == INT) return as_name(NAME_OR_INT);
  }
  return as_name(NAME);
}

// A number from tokstart: its extent by the scanning rules, then its value.
int read_number(char* tokstart) {
  char* p = tokstart;
  int radix = static_cast<int>(input_radix);
  bool hex = radix > 10;
  bool got_dot = false, got_e = false, bad = false;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    p += 2;
    hex = true;
    radix = 16;
  } else if (p[0] == '0' && p[1] != '\0' && strchr("tTdD", p[1]) != nullptr) {
    p += 2;
    hex = false;
    radix = 10;
  }
  for (;; ++p) {
    int c = static_cast<unsigned char>(*p);
    if (!hex && (c == 'e' || c == 'E')) {
      if (got_e) bad = true;
      got_e = true;
    } else if (c == '.') {
      if (got_dot) bad = true;
      got_dot = true;
    } else if (got_e && (p[-1] == 'e' || p[-1] == 'E') && (c == '-' || c == '+')) {
      continue;
    } else if (is_digit(c)) {
      continue;
    } else if (is_letter(c)) {
      int value = (c | 0x20) - 'a' + 10;
      if (!hex || value >= radix) bad = true;
    } else {
      break;
    }
  }
  std::string text(tokstart, p - tokstart);
  if (bad || parse_number(tokstart, static_cast<int>(p - tokstart), got_dot || got_e, &objc_lval) == ERROR)
    error(_("Invalid number \"%s\"."), text.c_str());
  lexptr = p;
  return got_dot || got_e ? FLOAT : INT;
}

}  // namespace

int objc_lex() {
retry:
  prev_lexptr = lexptr;
  char* tokstart = lexptr;
  for (const token& t : tokentab3)
    if (strncmp(tokstart, t.op, 3) == 0) {
      lexptr += 3;
      objc_lval.opcode = t.opcode;
      return t.token;
    }
  for (const token& t : tokentab2)
    if (strncmp(tokstart, t.op, 2) == 0) {
      lexptr += 2;
      objc_lval.opcode = t.opcode;
      return t.token;
    }

  int c = static_cast<unsigned char>(*tokstart);
  switch (c) {
    case 0: return 0;
    case ' ':
    case '\t':
    case '\n':
      lexptr++;
      goto retry;
    case '\'': {
      lexptr++;
      if (*lexptr == '\0') error(_("Unmatched single quote."));
      int ch = static_cast<unsigned char>(*lexptr++);
      if (ch == '\\')
        ch = parse_escape(const_cast<const char**>(&lexptr));
      else if (ch == '\'')
        error(_("Empty character constant."));
      objc_lval.typed_val_int.val = static_cast<signed char>(ch);
      objc_lval.typed_val_int.type = parse_type->builtin_char;
      if (*lexptr == '\'') {
        lexptr++;
        return INT;
      }
      // A quoted name.
      const char* end = skip_quoted(tokstart);
      int namelen = static_cast<int>(end - tokstart);
      if (namelen <= 2) error(_("Invalid character constant."));
      if (end[-1] != '\'') error(_("Unmatched single quote."));
      lexptr = const_cast<char*>(end);
      return classify_name(tokstart + 1, namelen - 2);
    }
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
      if (!is_digit(static_cast<unsigned char>(lexptr[1]))) {
        lexptr++;
        return c;
      }
      return read_number(tokstart);
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9':
      return read_number(tokstart);
    case '@':
      if (strncmp(tokstart, "@selector", 9) == 0) return read_selector(tokstart + 9);
      if (tokstart[1] == '"') {
        objc_lval.sval = read_string(tokstart + 1);
        return NSSTRING;
      }
      lexptr++;
      return c;
    case '"':
      objc_lval.sval = read_string(tokstart);
      return STRING;
    case '!': case '%': case '&': case '*': case '+': case '-': case '/': case ':': case '<': case '=':
    case '>': case '?': case '[': case ']': case '^': case '{': case '|': case '}': case '~':
      lexptr++;
      return c;
    default:
      if (!(c == '_' || c == '$' || is_letter(c))) error(_("Invalid character '%c' in expression."), c);
      break;
  }

  // A name; a '<' in it takes in everything up to the next '>' of the text, or only
  // itself when there is none.
  int namelen = 0;
  for (;;) {
    int ch = static_cast<unsigned char>(tokstart[namelen]);
    if (is_name_char(ch)) {
      namelen++;
    } else if (ch == '<') {
      const char* close = strchr(tokstart + namelen, '>');
      namelen = close != nullptr ? static_cast<int>(close - tokstart) + 1 : namelen + 1;
    } else {
      break;
    }
  }
  // "if" ends the expression: a breakpoint condition follows.
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f') return 0;
  lexptr += namelen;
  for (const auto& k : keywords)
    if (static_cast<int>(strlen(k.text)) == namelen && strncmp(tokstart, k.text, namelen) == 0) return k.token;
  if (*tokstart == '$') {
    write_dollar_variable(stoken{tokstart, namelen});
    return VARIABLE;
  }
  return classify_name(tokstart, namelen);
}

void start_msglist() {
  selname_chain.emplace_back(std::move(msglist_sel), msglist_len);
  msglist_sel.clear();
  msglist_len = 0;
}

// A name alone is the whole selector of a message without arguments: only a colon, or
// the comma of an extra argument, counts one.
void add_msglist(const stoken* str, int addcolon) {
  if (str != nullptr) {
    msglist_sel.append(str->ptr, str->length);
    if (!addcolon) return;
  }
  if (addcolon) msglist_sel += ':';
  msglist_len++;
}

int end_msglist() {
  std::string selector = std::move(msglist_sel);
  int count = msglist_len;
  msglist_sel = std::move(selname_chain.back().first);
  msglist_len = selname_chain.back().second;
  selname_chain.pop_back();
  CORE_ADDR selid = lookup_child_selector(selector.c_str());
  if (selid == 0) error(_("Can't find selector \"%s\""), selector.c_str());
  write_exp_elt_longcst(static_cast<LONGEST>(selid));
  write_exp_elt_longcst(count);
  return count;
}

namespace {

std::string pending_error;

void end_objc_parse(void*) {
  msglist_sel.clear();
  msglist_len = 0;
  selname_chain.clear();
  parser_release_stacks();
}

}  // namespace

void objc_error(const char* msg) {
  // Recorded while the parser unwinds; reported when the driver calls again with null.
  if (msg != nullptr) {
    pending_error = strcmp(msg, "memory exhausted") == 0 ? "parser stack overflow" : msg;
    return;
  }
  std::string what = pending_error.empty() ? "error" : pending_error;
  pending_error.clear();
  if (*lexptr != '\0') error(_("A %s in expression, near `%s'."), what.c_str(), lexptr);
  error(_("A %s near end of expression."), what.c_str());
}

int objc_parse_expression() {
  end_objc_parse(nullptr);
  struct cleanup* back_to = make_cleanup(end_objc_parse, nullptr);
  int result = objc_parse();
  do_cleanups(back_to);
  return result;
}
