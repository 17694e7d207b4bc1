/* The C expression grammar and its lexer. The actions write the expression vector in
   postfix order; declarator types are built on the type stack. */

%{
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "dorv/cplus/cp_support.h"
#include "dorv/arch/registry.h"
#include "dorv/text/charset.h"
#include "dorv/shell/completer.h"
#include "dorv/errors/errors.h"
#include "dorv/errors/exceptions.h"
#include "dorv/cplus/cp_namespace.h"
#include "dorv/expr/c_parse.h"
#include "dorv/expr/expression.h"
#include "dorv/expr/parser_stacks.h"
#include "dorv/lang/language.h"
#include "dorv/objfiles/minsyms.h"
#include "dorv/objfiles/objfiles.h"
#include "dorv/arch/dfp.h"
#include "dorv/print/valprint.h"
#include "dorv/symtab/block.h"
#include "dorv/symtab/lookup.h"
#include "dorv/symtab/symtab.h"
#include "dorv/types/dorvtypes.h"
#include "dorv/text/utils.h"
#include "dorv/value/findvar.h"
#include "dorv/value/members.h"

#define parse_type builtin_type(current_dorvarch)

#define YYINITDEPTH 200
#define YYMAXDEPTH 10000
#define YYSTACK_USE_ALLOCA 0
#define YYMALLOC parser_stack_alloc
#define YYFREE parser_stack_free
#define YYFPRINTF parser_fprintf

void c_parse_release_stacks() { parser_release_stacks(); }

struct ttype {
  stoken stoken;
  type* type;
};

struct symtoken {
  stoken stoken;
  symbol* sym;
  int is_a_field_of_this;
};

struct typed_val_int {
  LONGEST val;
  type* type;
};

struct typed_val_float {
  long double dval;
  type* type;
};

struct typed_val_decfloat {
  unsigned char val[16];
  type* type;
};

static int parse_number_token(char* p, int len, int parsed_float, void* putithere);
%}

%define api.prefix {c_}

%union {
  typed_val_int typed_val_int;
  typed_val_float typed_val_float;
  typed_val_decfloat typed_val_decfloat;
  symbol* sym;
  type* tval;
  stoken sval;
  ttype tsym;
  symtoken ssym;
  int voidval;
  const block* bval;
  exp_opcode opcode;
  type** tvec;
  LONGEST lval;
}

%{
int c_lex();
void c_error(const char* msg);
%}

%type <voidval> exp exp1 type_exp start variable qualified_name lcurly
%type <lval> rcurly
%type <tval> type typebase qualified_type ptype
%type <tvec> nonempty_typelist
%type <bval> block
%type <lval> array_mod
%type <voidval> abs_decl direct_abs_decl func_mod

%token <typed_val_int> INT
%token <typed_val_float> FLOAT
%token <typed_val_decfloat> DECFLOAT
%token <sval> STRING
%token <ssym> NAME
%token <tsym> TYPENAME
%type <sval> name
%type <ssym> name_not_typename
%type <tsym> typename

%token <ssym> NAME_OR_INT

%token STRUCT CLASS UNION ENUM SIZEOF UNSIGNED COLONCOLON
%token TEMPLATE
%token ERROR
%token SIGNED_KEYWORD LONG SHORT INT_KEYWORD CONST_KEYWORD VOLATILE_KEYWORD DOUBLE_KEYWORD
%token <voidval> VARIABLE
%token <opcode> ASSIGN_MODIFY
%token TRUEKEYWORD FALSEKEYWORD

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
%token <bval> FILENAME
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
	|	'+' exp    %prec UNARY
			{ write_exp_elt_opcode(UNOP_PLUS); }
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
	;

exp	:	exp ARROW qualified_name
			{ /* p->T::m is p->*(&T::m). */
			  write_exp_elt_opcode(UNOP_ADDR);
			  write_exp_elt_opcode(STRUCTOP_MPTR); }
	;

exp	:	exp ARROW '*' exp    %prec UNARY
			{ write_exp_elt_opcode(STRUCTOP_MPTR); }
	;

exp	:	exp '.' name
			{ write_exp_elt_opcode(STRUCTOP_STRUCT);
			  write_exp_string($3);
			  write_exp_elt_opcode(STRUCTOP_STRUCT); }
	;

exp	:	exp '.' qualified_name
			{ write_exp_elt_opcode(UNOP_ADDR);
			  write_exp_elt_opcode(STRUCTOP_MEMBER); }
	;

exp	:	exp '.' name COLONCOLON name
			{ /* A member of a base named without its scopes (c.Shape::name): the
			     base is found among the object's own when the value is known. */
			  std::string qualified = std::string($3.ptr, $3.length) + "::" + std::string($5.ptr, $5.length);
			  stoken tmp{qualified.data(), static_cast<int>(qualified.size())};
			  write_exp_elt_opcode(STRUCTOP_STRUCT);
			  write_exp_string(tmp);
			  write_exp_elt_opcode(STRUCTOP_STRUCT); }
	;

exp	:	exp ARROW name COLONCOLON name
			{ std::string qualified = std::string($3.ptr, $3.length) + "::" + std::string($5.ptr, $5.length);
			  stoken tmp{qualified.data(), static_cast<int>(qualified.size())};
			  write_exp_elt_opcode(STRUCTOP_PTR);
			  write_exp_string(tmp);
			  write_exp_elt_opcode(STRUCTOP_PTR); }
	;

exp	:	exp '.' '*' exp    %prec UNARY
			{ write_exp_elt_opcode(STRUCTOP_MEMBER); }
	;

exp	:	exp '[' exp1 ']'
			{ write_exp_elt_opcode(BINOP_SUBSCRIPT); }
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
	;

arglist	:	exp
			{ arglist_len = 1; }
	;

arglist	:	arglist ',' exp   %prec ABOVE_COMMA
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
	;

exp	:	lcurly type rcurly exp  %prec UNARY
			{ write_exp_elt_opcode(UNOP_MEMVAL);
			  write_exp_elt_type($2);
			  write_exp_elt_opcode(UNOP_MEMVAL); }
	;

exp	:	'(' type ')' exp  %prec UNARY
			{ write_exp_elt_opcode(UNOP_CAST);
			  write_exp_elt_type($2);
			  write_exp_elt_opcode(UNOP_CAST); }
	;

exp	:	'(' exp1 ')'
			{ }
	;

exp	:	exp '@' exp
			{ write_exp_elt_opcode(BINOP_REPEAT); }
	;

exp	:	exp '*' exp
			{ write_exp_elt_opcode(BINOP_MUL); }
	;

exp	:	exp '/' exp
			{ write_exp_elt_opcode(BINOP_DIV); }
	;

exp	:	exp '%' exp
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

exp	:	exp EQUAL exp
			{ write_exp_elt_opcode(BINOP_EQUAL); }
	;

exp	:	exp NOTEQUAL exp
			{ write_exp_elt_opcode(BINOP_NOTEQUAL); }
	;

exp	:	exp LEQ exp
			{ write_exp_elt_opcode(BINOP_LEQ); }
	;

exp	:	exp GEQ exp
			{ write_exp_elt_opcode(BINOP_GEQ); }
	;

exp	:	exp '<' exp
			{ write_exp_elt_opcode(BINOP_LESS); }
	;

exp	:	exp '>' exp
			{ write_exp_elt_opcode(BINOP_GTR); }
	;

exp	:	exp '&' exp
			{ write_exp_elt_opcode(BINOP_BITWISE_AND); }
	;

exp	:	exp '^' exp
			{ write_exp_elt_opcode(BINOP_BITWISE_XOR); }
	;

exp	:	exp '|' exp
			{ write_exp_elt_opcode(BINOP_BITWISE_IOR); }
	;

exp	:	exp ANDAND exp
			{ write_exp_elt_opcode(BINOP_LOGICAL_AND); }
	;

exp	:	exp OROR exp
			{ write_exp_elt_opcode(BINOP_LOGICAL_OR); }
	;

exp	:	exp '?' exp ':' exp	%prec '?'
			{ write_exp_elt_opcode(TERNOP_COND); }
	;

exp	:	exp '=' exp
			{ write_exp_elt_opcode(BINOP_ASSIGN); }
	;

exp	:	exp ASSIGN_MODIFY exp
			{ write_exp_elt_opcode(BINOP_ASSIGN_MODIFY);
			  write_exp_elt_opcode($2);
			  write_exp_elt_opcode(BINOP_ASSIGN_MODIFY); }
	;

exp	:	INT
			{ write_exp_elt_opcode(OP_LONG);
			  write_exp_elt_type($1.type);
			  write_exp_elt_longcst($1.val);
			  write_exp_elt_opcode(OP_LONG); }
	;

exp	:	NAME_OR_INT
			{ typed_val_int val;
			  parse_number_token($1.stoken.ptr, $1.stoken.length, 0, &val);
			  write_exp_elt_opcode(OP_LONG);
			  write_exp_elt_type(val.type);
			  write_exp_elt_longcst(val.val);
			  write_exp_elt_opcode(OP_LONG); }
	;

exp	:	FLOAT
			{ write_exp_elt_opcode(OP_DOUBLE);
			  write_exp_elt_type($1.type);
			  write_exp_elt_dblcst($1.dval);
			  write_exp_elt_opcode(OP_DOUBLE); }
	;

exp	:	DECFLOAT
			{ write_exp_elt_opcode(OP_DECFLOAT);
			  write_exp_elt_type($1.type);
			  write_exp_elt_decfloatcst($1.val);
			  write_exp_elt_opcode(OP_DECFLOAT); }
	;

exp	:	variable
	;

exp	:	VARIABLE
			{ /* The lexer has written it. */ }
	;

exp	:	SIZEOF '(' type ')'	%prec UNARY
			{ write_exp_elt_opcode(OP_LONG);
			  write_exp_elt_type(parse_type->builtin_int);
			  write_exp_elt_longcst(TYPE_LENGTH(check_typedef($3)));
			  write_exp_elt_opcode(OP_LONG); }
	;

exp	:	STRING
			{ /* An array of the characters and a NUL. */
			  for (int i = 0; i < $1.length; i++) {
			    write_exp_elt_opcode(OP_LONG);
			    write_exp_elt_type(parse_type->builtin_char);
			    write_exp_elt_longcst(static_cast<signed char>($1.ptr[i]));
			    write_exp_elt_opcode(OP_LONG);
			  }
			  write_exp_elt_opcode(OP_LONG);
			  write_exp_elt_type(parse_type->builtin_char);
			  write_exp_elt_longcst(0);
			  write_exp_elt_opcode(OP_LONG);
			  write_exp_elt_opcode(OP_ARRAY);
			  write_exp_elt_longcst(0);
			  write_exp_elt_longcst($1.length);
			  write_exp_elt_opcode(OP_ARRAY); }
	;

exp	:	TRUEKEYWORD
			{ write_exp_elt_opcode(OP_LONG);
			  write_exp_elt_type(parse_type->builtin_bool);
			  write_exp_elt_longcst(1);
			  write_exp_elt_opcode(OP_LONG); }
	;

exp	:	FALSEKEYWORD
			{ write_exp_elt_opcode(OP_LONG);
			  write_exp_elt_type(parse_type->builtin_bool);
			  write_exp_elt_longcst(0);
			  write_exp_elt_opcode(OP_LONG); }
	;

block	:	BLOCKNAME
			{ if ($1.sym != nullptr)
			    $$ = $1.sym->ginfo.value.block;
			  else
			    error(_("No file or function \"%s\"."), copy_name($1.stoken)); }
	|	FILENAME
			{ $$ = $1; }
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
			  write_exp_elt_opcode(OP_VAR_VALUE);
			  write_exp_elt_block($1);
			  write_exp_elt_sym(sym);
			  write_exp_elt_opcode(OP_VAR_VALUE); }
	;

qualified_name:	typebase COLONCOLON name
			{ type* t = check_typedef($1);
			  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION &&
			      TYPE_CODE(t) != TYPE_CODE_NAMESPACE && TYPE_CODE(t) != TYPE_CODE_ENUM)
			    error(_("`%s' is not defined as an aggregate type."), TYPE_NAME(t));
			  write_exp_elt_opcode(OP_SCOPE);
			  write_exp_elt_type($1);
			  write_exp_string($3);
			  write_exp_elt_opcode(OP_SCOPE); }
	|	typebase COLONCOLON '~' name
			{ type* t = check_typedef($1);
			  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION &&
			      TYPE_CODE(t) != TYPE_CODE_NAMESPACE)
			    error(_("`%s' is not defined as an aggregate type."), TYPE_NAME(t));
			  std::string tilde = "~" + std::string($4.ptr, $4.length);
			  destructor_name_p(tilde.c_str(), $1);
			  stoken tmp{tilde.data(), static_cast<int>(tilde.size())};
			  write_exp_elt_opcode(OP_SCOPE);
			  write_exp_elt_type($1);
			  write_exp_string(tmp);
			  write_exp_elt_opcode(OP_SCOPE); }
	;

variable:	qualified_name
	|	COLONCOLON name
			{ char* name = copy_name($2);
			  symbol* sym = lookup_symbol(name, nullptr, VAR_DOMAIN, nullptr, nullptr);
			  if (sym != nullptr) {
			    write_exp_elt_opcode(OP_VAR_VALUE);
			    write_exp_elt_block(nullptr);
			    write_exp_elt_sym(sym);
			    write_exp_elt_opcode(OP_VAR_VALUE);
			  } else if (minimal_symbol* msymbol = lookup_minimal_symbol(name, nullptr, nullptr)) {
			    write_exp_msymbol(msymbol);
			  } else if (!have_full_symbols() && !have_partial_symbols()) {
			    error(_("No symbol table is loaded.  Use the \"file\" command."));
			  } else {
			    error(_("No symbol \"%s\" in current context."), name);
			  } }
	;

variable:	name_not_typename
			{ symbol* sym = $1.sym;
			  if (sym != nullptr) {
			    if (symbol_read_needs_frame(sym)) {
			      if (innermost_block == nullptr || contained_in(block_found, innermost_block))
			        innermost_block = block_found;
			    }
			    write_exp_elt_opcode(OP_VAR_VALUE);
			    /* The selected frame's block is used. */
			    write_exp_elt_block(nullptr);
			    write_exp_elt_sym(sym);
			    write_exp_elt_opcode(OP_VAR_VALUE);
			  } else if ($1.is_a_field_of_this) {
			    if (innermost_block == nullptr || contained_in(block_found, innermost_block))
			      innermost_block = block_found;
			    write_exp_elt_opcode(OP_THIS);
			    write_exp_elt_opcode(OP_THIS);
			    write_exp_elt_opcode(STRUCTOP_PTR);
			    write_exp_string($1.stoken);
			    write_exp_elt_opcode(STRUCTOP_PTR);
			  } else {
			    char* arg = copy_name($1.stoken);
			    if (minimal_symbol* msymbol = lookup_minimal_symbol(arg, nullptr, nullptr))
			      write_exp_msymbol(msymbol);
			    else if (!have_full_symbols() && !have_partial_symbols())
			      error(_("No symbol table is loaded.  Use the \"file\" command."));
			    else
			      error(_("No symbol \"%s\" in current context."), copy_name($1.stoken));
			  } }
	;

space_identifier : '@' NAME
			{ push_type_address_space(copy_name($2.stoken));
			  push_type(tp_space_identifier); }
	;

const_or_vol_or_space_identifier_noopt: cv_with_space_id
	|	const_or_volatile_noopt
	|	space_identifier
	;

const_or_vol_or_space_identifier:
		const_or_vol_or_space_identifier_noopt
	|
	;

cv_with_space_id : const_or_volatile space_identifier const_or_volatile
	;

const_or_volatile: const_or_volatile_noopt
	|
	;

const_or_volatile_noopt:	const_and_volatile
			{ push_type(tp_const); push_type(tp_volatile); }
	|	CONST_KEYWORD
			{ push_type(tp_const); }
	|	VOLATILE_KEYWORD
			{ push_type(tp_volatile); }
	;

const_and_volatile:	CONST_KEYWORD VOLATILE_KEYWORD
	|	VOLATILE_KEYWORD CONST_KEYWORD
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

typebase
	:	TYPENAME
			{ $$ = $1.type; }
	|	INT_KEYWORD
			{ $$ = parse_type->builtin_int; }
	|	LONG
			{ $$ = parse_type->builtin_long; }
	|	SHORT
			{ $$ = parse_type->builtin_short; }
	|	LONG INT_KEYWORD
			{ $$ = parse_type->builtin_long; }
	|	LONG SIGNED_KEYWORD INT_KEYWORD
			{ $$ = parse_type->builtin_long; }
	|	LONG SIGNED_KEYWORD
			{ $$ = parse_type->builtin_long; }
	|	SIGNED_KEYWORD LONG INT_KEYWORD
			{ $$ = parse_type->builtin_long; }
	|	UNSIGNED LONG INT_KEYWORD
			{ $$ = parse_type->builtin_unsigned_long; }
	|	LONG UNSIGNED INT_KEYWORD
			{ $$ = parse_type->builtin_unsigned_long; }
	|	LONG UNSIGNED
			{ $$ = parse_type->builtin_unsigned_long; }
	|	LONG LONG
			{ $$ = parse_type->builtin_long_long; }
	|	LONG LONG INT_KEYWORD
			{ $$ = parse_type->builtin_long_long; }
	|	LONG LONG SIGNED_KEYWORD INT_KEYWORD
			{ $$ = parse_type->builtin_long_long; }
	|	LONG LONG SIGNED_KEYWORD
			{ $$ = parse_type->builtin_long_long; }
	|	SIGNED_KEYWORD LONG LONG
			{ $$ = parse_type->builtin_long_long; }
	|	SIGNED_KEYWORD LONG LONG INT_KEYWORD
			{ $$ = parse_type->builtin_long_long; }
	|	UNSIGNED LONG LONG
			{ $$ = parse_type->builtin_unsigned_long_long; }
	|	UNSIGNED LONG LONG INT_KEYWORD
			{ $$ = parse_type->builtin_unsigned_long_long; }
	|	LONG LONG UNSIGNED
			{ $$ = parse_type->builtin_unsigned_long_long; }
	|	LONG LONG UNSIGNED INT_KEYWORD
			{ $$ = parse_type->builtin_unsigned_long_long; }
	|	SHORT INT_KEYWORD
			{ $$ = parse_type->builtin_short; }
	|	SHORT SIGNED_KEYWORD INT_KEYWORD
			{ $$ = parse_type->builtin_short; }
	|	SHORT SIGNED_KEYWORD
			{ $$ = parse_type->builtin_short; }
	|	UNSIGNED SHORT INT_KEYWORD
			{ $$ = parse_type->builtin_unsigned_short; }
	|	SHORT UNSIGNED
			{ $$ = parse_type->builtin_unsigned_short; }
	|	SHORT UNSIGNED INT_KEYWORD
			{ $$ = parse_type->builtin_unsigned_short; }
	|	DOUBLE_KEYWORD
			{ $$ = parse_type->builtin_double; }
	|	LONG DOUBLE_KEYWORD
			{ $$ = parse_type->builtin_long_double; }
	|	STRUCT name
			{ $$ = lookup_struct(copy_name($2), expression_context_block); }
	|	CLASS name
			{ $$ = lookup_struct(copy_name($2), expression_context_block); }
	|	UNION name
			{ $$ = lookup_union(copy_name($2), expression_context_block); }
	|	ENUM name
			{ $$ = lookup_enum(copy_name($2), expression_context_block); }
	|	UNSIGNED typename
			{ $$ = lookup_unsigned_typename(TYPE_NAME($2.type)); }
	|	UNSIGNED
			{ $$ = parse_type->builtin_unsigned_int; }
	|	SIGNED_KEYWORD typename
			{ $$ = lookup_signed_typename(TYPE_NAME($2.type)); }
	|	SIGNED_KEYWORD
			{ $$ = parse_type->builtin_int; }
	|	TEMPLATE name '<' type '>'
			{ $$ = lookup_template_type(copy_name($2), $4, expression_context_block); }
	|	const_or_vol_or_space_identifier_noopt typebase
			{ $$ = follow_types($2); }
	|	typebase const_or_vol_or_space_identifier_noopt
			{ $$ = follow_types($1); }
	|	qualified_type
	;

qualified_type: typebase COLONCOLON name
			{ type* t = check_typedef($1);
			  if (TYPE_CODE(t) != TYPE_CODE_STRUCT && TYPE_CODE(t) != TYPE_CODE_UNION &&
			      TYPE_CODE(t) != TYPE_CODE_NAMESPACE)
			    error(_("`%s' is not defined as an aggregate type."), TYPE_NAME(t));
			  char* ncopy = copy_name($3);
			  type* nested = cp_lookup_nested_type(t, ncopy, expression_context_block);
			  if (nested == nullptr)
			    error(_("No type \"%s\" within class or namespace \"%s\"."), ncopy, TYPE_NAME(t));
			  $$ = nested; }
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

ptype	:	typebase
	|	ptype const_or_vol_or_space_identifier abs_decl const_or_vol_or_space_identifier
			{ $$ = follow_types($1); }
	;

name	:	NAME { $$ = $1.stoken; }
	|	BLOCKNAME { $$ = $1.stoken; }
	|	TYPENAME { $$ = $1.stoken; }
	|	NAME_OR_INT  { $$ = $1.stoken; }
	;

name_not_typename :	NAME
	|	BLOCKNAME
	;

%%

static int parse_number(char* p, int len, int parsed_float, YYSTYPE* putithere);

/* Numbers. */
static int parse_number_token(char* p, int len, int parsed_float, void* putithere) {
  return parse_number(p, len, parsed_float, static_cast<YYSTYPE*>(putithere));
}

static int parse_number(char* p, int len, int parsed_float, YYSTYPE* putithere) {
  const builtin_type_set* bt = parse_type;
  if (parsed_float) {
    std::string text(p, len);
    // A decimal floating constant: df, dd or dl after the digits.
    if (len >= 2 && text[len - 2] == 'd' && strchr("fdl", text[len - 1]) != nullptr) {
      int size = text[len - 1] == 'f' ? 4 : text[len - 1] == 'd' ? 8 : 16;
      putithere->typed_val_decfloat.type =
          size == 4 ? bt->builtin_decfloat : size == 8 ? bt->builtin_decdouble : bt->builtin_declong;
      std::string digits = text.substr(0, len - 2);
      decimal_from_string(putithere->typed_val_decfloat.val, size, digits.c_str());
      return DECFLOAT;
    }
    char* end = nullptr;
    errno = 0;
    putithere->typed_val_float.dval = strtold(text.c_str(), &end);
    if (end == text.c_str()) return ERROR;
    std::string suffix(end);
    if (suffix.empty())
      putithere->typed_val_float.type = bt->builtin_double;
    else if (suffix == "f" || suffix == "F")
      putithere->typed_val_float.type = bt->builtin_float;
    else if (suffix == "l" || suffix == "L")
      putithere->typed_val_float.type = bt->builtin_long_double;
    else
      return ERROR;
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
  int unsigned_p = 0;
  bool found_suffix = false;
  while (len-- > 0) {
    int c = *p++;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    int digit;
    if (c >= '0' && c <= '9') {
      if (found_suffix) return ERROR;
      digit = c - '0';
    } else if (base > 10 && c >= 'a' && c <= 'f') {
      if (found_suffix) return ERROR;
      digit = c - 'a' + 10;
    } else if (c == 'l') {
      ++long_p;
      found_suffix = true;
      continue;
    } else if (c == 'u') {
      unsigned_p = 1;
      found_suffix = true;
      continue;
    } else {
      return ERROR;
    }
    if (digit >= base) return ERROR;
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
    high_bit = ULONGEST{1} << 63;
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

bool is_name_char(int c) {
  return c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// A name (already delimited) classified against the symbol tables.
// In C++ a type followed by "::" and the name of a type nested in it is one type name
// (geo::Rect, outer::inner<int>): read as a qualified member, a cast to it would not
// parse. The lexer moves past every nested type name that follows; a name that is not a
// type nested in what comes before it (a member, a function) is left for the grammar.
type* extend_qualified_type(type* outer) {
  for (;;) {
    type* scope = check_typedef(outer);
    if (TYPE_CODE(scope) != TYPE_CODE_STRUCT && TYPE_CODE(scope) != TYPE_CODE_UNION &&
        TYPE_CODE(scope) != TYPE_CODE_NAMESPACE)
      return outer;
    char* p = lexptr;
    while (*p == ' ' || *p == '\t') p++;
    if (p[0] != ':' || p[1] != ':') return outer;
    p += 2;
    while (*p == ' ' || *p == '\t') p++;
    char* start = p;
    if (!(*p == '_' || isalpha(static_cast<unsigned char>(*p)))) return outer;
    while (is_name_char(static_cast<unsigned char>(*p))) p++;
    if (*p == '<') {
      if (char* end = find_template_name_end(p)) p = end;
    }
    std::string nested_name(start, p - start);
    type* nested = cp_lookup_nested_type(scope, nested_name.c_str(), expression_context_block);
    if (nested == nullptr) return outer;
    outer = nested;
    lexptr = p;
  }
}

int classify_name(char* tokstart, int namelen) {
  stoken name{tokstart, namelen};
  if (*tokstart == '$') {
    write_dollar_variable(name);
    return VARIABLE;
  }
  std::string text(tokstart, namelen);
  int is_a_field_of_this = 0;
  bool cplus = current_language->la_language == language_cplus;
  symtab* symtab_found = nullptr;
  // A template instance is named by its arguments as the compiler writes them
  // (take<int const&> of take<const int&>).
  if (cplus && text.find('<') != std::string::npos) {
    if (char* canonical = cp_canonicalize_string(text.c_str())) {
      text = canonical;
      free(canonical);
    }
  }
  symbol* sym = lookup_symbol(text.c_str(), expression_context_block, VAR_DOMAIN,
                              cplus ? &is_a_field_of_this : nullptr, &symtab_found);
  if ((sym != nullptr && SYMBOL_CLASS(sym) == LOC_BLOCK)) {
    c_lval.ssym.sym = sym;
    c_lval.ssym.is_a_field_of_this = is_a_field_of_this;
    c_lval.ssym.stoken = name;
    return BLOCKNAME;
  }
  if (sym == nullptr) {
    if (::symtab* file = lookup_symtab(text.c_str())) {
      c_lval.bval = BLOCKVECTOR_BLOCK(file->blockvector, STATIC_BLOCK);
      return FILENAME;
    }
  }
  if (sym != nullptr && SYMBOL_CLASS(sym) == LOC_TYPEDEF) {
    c_lval.tsym.type = sym->type;
    char* end_of_name = lexptr;
    if (cplus) c_lval.tsym.type = extend_qualified_type(sym->type);
    if (lexptr != end_of_name) name.length = static_cast<int>(lexptr - tokstart);
    c_lval.tsym.stoken = name;
    return TYPENAME;
  }
  if (type* t = language_lookup_primitive_type_by_name(current_language, current_dorvarch, text.c_str())) {
    c_lval.tsym.type = t;
    c_lval.tsym.stoken = name;
    return TYPENAME;
  }
  // A name that also reads as a number of the input radix.
  if (sym == nullptr) {
    int c = tolower(static_cast<unsigned char>(tokstart[0]));
    if (c >= 'a' && c < 'a' + static_cast<int>(input_radix) - 10) {
      YYSTYPE newlval;
      if (parse_number(tokstart, namelen, 0, &newlval) == INT) {
        c_lval.ssym.sym = nullptr;
        c_lval.ssym.is_a_field_of_this = 0;
        c_lval.ssym.stoken = name;
        return NAME_OR_INT;
      }
    }
  }
  c_lval.ssym.sym = sym;
  c_lval.ssym.is_a_field_of_this = is_a_field_of_this;
  c_lval.ssym.stoken = name;
  return NAME;
}

// Whether the C library's whole-word keyword at tokstart matches.
int keyword(const char* tokstart, int namelen) {
  struct kw {
    const char* text;
    int token;
    bool cplus_only;
  };
  static const kw keywords[] = {
      {"int", INT_KEYWORD, false},        {"enum", ENUM, false},         {"long", LONG, false},
      {"union", UNION, false},            {"short", SHORT, false},       {"const", CONST_KEYWORD, false},
      {"struct", STRUCT, false},          {"signed", SIGNED_KEYWORD, false}, {"sizeof", SIZEOF, false},
      {"double", DOUBLE_KEYWORD, false},  {"unsigned", UNSIGNED, false}, {"volatile", VOLATILE_KEYWORD, false},
      {"true", TRUEKEYWORD, true},        {"false", FALSEKEYWORD, true}, {"class", CLASS, true},
      {"template", TEMPLATE, true},
  };
  for (const kw& k : keywords)
    if (static_cast<int>(strlen(k.text)) == namelen && strncmp(tokstart, k.text, namelen) == 0 &&
        (!k.cplus_only || current_language->la_language == language_cplus))
      return k.token;
  return 0;
}

}  // namespace

int c_lex() {
retry:
  // A macro invocation in the user's text is read through its expansion. Only a name can
  // begin one; every other token is the C lexer's alone, with its own errors.
  if (!scanning_macro_expansion() && expression_macro_lookup_func != nullptr &&
      (isalpha(static_cast<unsigned char>(*lexptr)) || *lexptr == '_' || *lexptr == '$')) {
    const char* cursor = lexptr;
    if (char* expansion = macro_expand_next(&cursor, expression_macro_lookup_func, expression_macro_lookup_baton)) {
      lexptr = const_cast<char*>(cursor);
      scan_macro_expansion(expansion);
    }
  }
  prev_lexptr = lexptr;
  char* tokstart = lexptr;
  for (const token& t : tokentab3)
    if (strncmp(tokstart, t.op, 3) == 0) {
      lexptr += 3;
      c_lval.opcode = t.opcode;
      return t.token;
    }
  for (const token& t : tokentab2)
    if (strncmp(tokstart, t.op, 2) == 0) {
      lexptr += 2;
      c_lval.opcode = t.opcode;
      return t.token;
    }

  int c = static_cast<unsigned char>(*tokstart);
  switch (c) {
    case 0:
      if (scanning_macro_expansion()) {
        finished_macro_expansion();
        goto retry;
      }
      return 0;
    case ' ':
    case '\t':
    case '\n':
      lexptr++;
      goto retry;
    case '\'': {
      lexptr++;
      // A quote at the very end opens nothing: the text must not be read past its end.
      if (*lexptr == '\0') error(_("Unmatched single quote."));
      int ch = static_cast<unsigned char>(*lexptr++);
      if (ch == '\\') {
        ch = parse_escape(const_cast<const char**>(&lexptr));
      } else if (ch == '\'') {
        error(_("Empty character constant."));
      } else {
        int target;
        if (!host_char_to_target(ch, &target)) {
          int toklen = lexptr - tokstart;
          error(_("There is no character corresponding to %.*s in the target character set `%s'."), toklen,
                tokstart, target_charset());
        }
        ch = target;
      }
      c_lval.typed_val_int.val = ch;
      c_lval.typed_val_int.type = parse_type->builtin_char;
      if (*lexptr == '\'') {
        lexptr++;
        return INT;
      }
      // A quoted name.
      const char* end = skip_quoted(tokstart);
      int namelen = end - tokstart;
      if (namelen < 3) error(_("Invalid character constant."));
      if (end[-1] != '\'') error(_("Unmatched single quote."));
      lexptr = const_cast<char*>(end);
      int kw = keyword(tokstart + 1, namelen - 2);
      if (kw != 0) return kw;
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
      if (comma_terminates && paren_depth == 0 && !scanning_macro_expansion()) return 0;
      lexptr++;
      return c;
    case '.':
      if (!(lexptr[1] >= '0' && lexptr[1] <= '9')) {
        lexptr++;
        return c;
      }
      [[fallthrough]];
    case '0': case '1': case '2': case '3': case '4': case '5': case '6': case '7': case '8': case '9': {
      char* p = tokstart;
      bool hex = input_radix > 10;
      bool got_dot = false, got_e = false;
      if (c == '0' && (p[1] == 'x' || p[1] == 'X')) {
        p += 2;
        hex = true;
      } else if (c == '0' && strchr("tTdD", p[1]) != nullptr && p[1] != '\0') {
        p += 2;
        hex = false;
      }
      for (;; ++p) {
        // An 'e' is a digit of a hexadecimal number, but a '.' marks a fraction in any
        // radix.
        if (!hex && !got_e && (*p == 'e' || *p == 'E')) {
          got_dot = got_e = true;
        } else if (!got_dot && *p == '.') {
          got_dot = true;
        } else if (got_e && (p[-1] == 'e' || p[-1] == 'E') && (*p == '-' || *p == '+')) {
          continue;
        } else if (!isalnum(static_cast<unsigned char>(*p))) {
          break;
        }
      }
      int toktype = parse_number(tokstart, p - tokstart, got_dot || got_e, &c_lval);
      if (toktype == ERROR) {
        std::string err(tokstart, p - tokstart);
        error(_("Invalid number \"%s\"."), err.c_str());
      }
      lexptr = p;
      return toktype;
    }
    case '+': case '-': case '*': case '/': case '%': case '|': case '&': case '^': case '~': case '!':
    case '@': case '<': case '>': case '[': case ']': case '?': case ':': case '=': case '{': case '}':
      lexptr++;
      return c;
    case '"': {
      tempbuf_used = 0;
      char* p = tokstart + 1;
      for (;;) {
        int ch = static_cast<unsigned char>(*p);
        if (ch == '\0') error(_("Unterminated string in expression."));
        if (ch == '"') {
          // Adjacent literals ("ab" "cd") are one string, as in C.
          char* next = p + 1;
          while (*next == ' ' || *next == '\t' || *next == '\n') next++;
          if (*next != '"') break;
          p = next + 1;
          continue;
        }
        if (ch == '\\') {
          p++;
          int val = parse_escape(const_cast<const char**>(&p));
          if (val == -1) continue;
          if (val == -2) continue;
          tempbuf_add(static_cast<char>(val));
          continue;
        }
        int target;
        if (!host_char_to_target(ch, &target))
          error(_("There is no character corresponding to `%c' in the target character set `%s'."), ch,
                target_charset());
        tempbuf_add(static_cast<char>(target));
        p++;
      }
      tempbuf_add('\0');
      tempbuf_used--;
      c_lval.sval.ptr = tempbuf;
      c_lval.sval.length = tempbuf_used;
      lexptr = p + 1;
      return STRING;
    }
    default:
      if (!(c == '_' || c == '$' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
        error(_("Invalid character '%c' in expression."), c);
      break;
  }

  int namelen = 0;
  for (c = static_cast<unsigned char>(tokstart[namelen]); is_name_char(c) || c == '<';) {
    if (c == '<') {
      char* p = find_template_name_end(tokstart + namelen);
      if (p == nullptr) break;
      namelen = p - tokstart;
      break;
    }
    c = static_cast<unsigned char>(tokstart[++namelen]);
  }
  // "if" ends the expression (a breakpoint condition follows), unless a macro made it.
  if (namelen == 2 && tokstart[0] == 'i' && tokstart[1] == 'f' && !scanning_macro_expansion()) return 0;
  lexptr += namelen;
  int kw = keyword(tokstart, namelen);
  if (kw != 0) return kw;
  return classify_name(tokstart, namelen);
}

void c_error(const char* msg) {
  // Reported at once: the last token may lie in a macro's expansion, which lives only
  // while the parse does.
  report_parse_error(msg);
}
